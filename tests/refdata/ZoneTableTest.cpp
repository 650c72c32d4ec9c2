/*
 * Tests how CZoneTable parses GBK zone definitions into price and sorting tables, looks up zones
 * by postcode and service, and loads numbered zone files from a folder. Definition builds each
 * text: a header line, the start marker, the type and service keys, any extra keys, then each
 * zone's postcode list between a pair of numbered zone markers. The checks cover postcode
 * normalising, the zone cap, default zones, refusal codes, zone letters, and how a file series
 * ends. The file tests depend on one load per table and on the byte limit given by kMaxFileBytes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/TextCodec.h"
#include "refdata/ZoneTable.h"
#include "server/ServerLink.h"
#include "tests/TempFolder.h"

namespace {

// The zone files' text is GBK, so every Chinese key and marker goes through GbkFromWide.
std::string G(std::u16string_view text) { return GbkFromWide(text); }

// A definition in the files' form; `zones` are the parts between the zone
// markers (each list starts after its first comma).
std::string Definition(std::u16string_view type, std::u16string_view service,
                       std::u16string_view extraKeys, const std::vector<std::string>& zones) {
  // A header line comes before the start marker, so the parser has to search for the marker.
  std::string text = "header text\r\n" + G(u"[定义开始]\r\n类型=") + G(type) + "\r\n" +
                     G(u"快递类别=") + G(service) + "\r\n" + G(extraKeys);
  for (size_t k = 0; k < zones.size(); ++k) {
    // Zone markers count from 1 and the same marker both opens and closes its zone, e.g. k = 0
    // gives <第1区定义.
    const std::string marker = G(u"<第") + std::to_string(k + 1) + G(u"区定义");
    text += marker + zones[k] + marker + "\r\n";
  }
  return text;
}

TEST(ZoneLettersTest, OneLetterUpToZThenTwo) {
  // 27 gives AA and 52 gives AZ; 702 = 26 * 26 + 26 is the last two-letter name, ZZ.
  const std::pair<unsigned, const char*> cases[] = {
      {1, "A"}, {26, "Z"}, {27, "AA"}, {28, "AB"}, {52, "AZ"}, {53, "BA"}, {702, "ZZ"}};
  for (const auto& [zone, letters] : cases) EXPECT_EQ(letters, ZoneLetters(zone)) << zone;
}

TEST(ZoneTableTest, PostcodesMatchWithBlanksAndDashesRemoved) {
  CZoneTable table;
  // Zone 1 lists 200000 and 200001; zone 2's list has a blank after a comma and runs onto a second
  // line.
  ASSERT_EQ(1, table.ParseDefinition(Definition(u"报价", u"EMS", u"",
                                                {",200000,200001", ",100000, 100010\r\n,100020"})));
  // With blanks and dashes removed, "100 010" and "100-010" match zone 2; the five-digit "10001"
  // matches no entry, giving -1; an empty postcode, or one of only blanks and a dash, gives 0.
  const std::pair<const char*, int> cases[] = {
      {"100010", 2}, {"100 010", 2}, {"100-010", 2}, {"200000", 1}, {"10001", -1},
      {"", 0},       {" - ", 0}};
  for (const auto& [postcode, zone] : cases) EXPECT_EQ(zone, table.PriceZone(postcode, "EMS")) << postcode;
  EXPECT_EQ(-1, table.PriceZone("100010", "DHL"));  // no definition for the service
}

TEST(ZoneTableTest, AShortZoneEndsTheList) {
  CZoneTable table;
  ASSERT_EQ(1, table.ParseDefinition(
                   Definition(u"报价", u"EMS", u"", {",100000", ",1234", ",300000,300001"})));
  ASSERT_EQ(1u, table.PriceDefinitions().size());
  EXPECT_EQ(1, table.PriceDefinitions()[0]->zoneCount);
  EXPECT_EQ(-1, table.PriceZone("300000", "EMS"));
}

TEST(ZoneTableTest, NoMoreThan256Zones) {
  std::vector<std::string> zones;
  // Zone k holds 100000 + k, so 100256 lies in zone 256, the last kept, and 100257 is dropped.
  for (int k = 1; k <= 260; ++k) zones.push_back("," + std::to_string(100000 + k));
  CZoneTable table;
  ASSERT_EQ(1, table.ParseDefinition(Definition(u"报价", u"EMS", u"", zones)));
  EXPECT_EQ(256, table.PriceDefinitions()[0]->zoneCount);
  EXPECT_EQ(256, table.PriceZone("100256", "EMS"));
  EXPECT_EQ(-1, table.PriceZone("100257", "EMS"));
}

TEST(ZoneTableTest, DefaultZoneForPostcodesInNoList) {
  CZoneTable table;
  // The extra key gives zone 3 for postcodes in no list; DHL's definition has no such key and
  // gives -1.
  ASSERT_EQ(1, table.ParseDefinition(Definition(u"报价", u"EMS", u"邮编找不到时的分区=3\r\n",
                                                {",100000"})));
  ASSERT_EQ(1, table.ParseDefinition(Definition(u"报价", u"DHL", u"", {",100000"})));
  EXPECT_EQ(3, table.PriceZone("999999", "EMS"));
  EXPECT_EQ(-1, table.PriceZone("999999", "DHL"));
}

TEST(ZoneTableTest, ParseRefusals) {
  CZoneTable table;
  EXPECT_EQ(-1, table.ParseDefinition(G(u"类型=报价\r\n快递类别=EMS\r\n")));  // no marker
  // A type that is neither 报价 nor 分拣 is refused with -1.
  EXPECT_EQ(-1, table.ParseDefinition(Definition(u"其它", u"EMS", u"", {",100000"})));
  EXPECT_EQ(-1, table.ParseDefinition(G(u"[定义开始]\r\n类型=报价\r\n")));  // no service
  EXPECT_EQ(1, table.ParseDefinition(Definition(u"报价", u"EMS", u"", {",100000"})));
  // A second price definition for the same service is refused with -2, while a sorting definition
  // for that service is still accepted.
  EXPECT_EQ(-2, table.ParseDefinition(Definition(u"报价", u"EMS", u"", {",200000"})));
  EXPECT_EQ(1, table.ParseDefinition(Definition(u"分拣", u"EMS", u"", {",200000"})));
  EXPECT_EQ(1, table.PriceZone("100000", "EMS"));  // the first definition stays
  EXPECT_EQ(-1, table.PriceZone("200000", "EMS"));
}

// The start marker counts only where it begins on a character: after the
// byte B0, its [ (5B) is the second byte of the character B0 5B.
TEST(ZoneTableTest, MarkerInsideACharacterIsNoMarker) {
  CZoneTable table;
  std::string text = Definition(u"报价", u"EMS", u"", {",100000"});
  // The inserted B0 pairs with the marker's [ to form one character, so the marker is not found.
  text.insert(text.find(G(u"[定义开始]")), "\xB0");
  EXPECT_EQ(-1, table.ParseDefinition(text));
  EXPECT_EQ(-1, table.PriceZone("100000", "EMS"));
}

TEST(ZoneTableTest, FindZoneFillsTheFlaggedOutputs) {
  std::vector<std::string> sorting;
  for (int k = 1; k <= 28; ++k) sorting.push_back("," + std::to_string(500000 + k));
  CZoneTable table;
  // The sorting definition has 28 zones and sets both extra keys; the DHL price definition puts
  // 500028 in zone 2.
  ASSERT_EQ(1, table.ParseDefinition(
                   Definition(u"分拣", u"DHL", u"备用1数字=1\r\n备用2字母=1\r\n", sorting)));
  ASSERT_EQ(1, table.ParseDefinition(Definition(u"报价", u"DHL", u"", {",100000", ",500028"})));
  ASSERT_EQ(1, table.ParseDefinition(Definition(u"分拣", u"EMS", u"备用2字母=1\r\n", {",500001"})));
  std::string number = "x", letters = "y";
  // 500028 is in sorting zone 28, whose letters are AB, and in price zone 2, which is written as
  // the number.
  EXPECT_EQ(1, table.FindZone("500-028", "DHL", number, letters));
  EXPECT_EQ("2", number);
  EXPECT_EQ("AB", letters);
  number = "x";
  // 500001 has a sorting zone but no DHL price zone, so the number is set to empty rather than
  // left as it was.
  EXPECT_EQ(1, table.FindZone("500001", "DHL", number, letters));
  EXPECT_EQ("", number);  // no price zone
  EXPECT_EQ("A", letters);
  number = "keep";
  EXPECT_EQ(1, table.FindZone("500001", "EMS", number, letters));
  EXPECT_EQ("keep", number);  // number flag off
  letters = "keep";
  // An unknown postcode, an empty one and a service with no definition all return 0 and leave both
  // outputs as they were.
  EXPECT_EQ(0, table.FindZone("999999", "DHL", number, letters));
  EXPECT_EQ(0, table.FindZone("", "DHL", number, letters));
  EXPECT_EQ(0, table.FindZone("500001", "UPS", number, letters));
  EXPECT_EQ("keep", letters);
}

class ZoneFilesTest : public testsupport::TempFolderTest {};

// Without a session the link fetches nothing; the copies from an earlier
// run are read, and each series ends at its first missing file.
TEST_F(ZoneFilesTest, EachSeriesEndsAtItsFirstMissingFile) {
  // The sorting series has no file 0, so none of it is read; the price series reads 0 and 1 and
  // stops at the missing 2, so file 3 is never read.
  Write("Zip_Choice_Zone_1.txt", Definition(u"分拣", u"DHL", u"", {",100000"}));
  Write("Zip_Price_Zone_0.txt", Definition(u"报价", u"DHL", u"", {",100000"}));
  Write("Zip_Price_Zone_1.txt", Definition(u"报价", u"EMS", u"", {",100000"}));
  Write("Zip_Price_Zone_3.txt", Definition(u"报价", u"UPS", u"", {",100000"}));
  CServerLink link;
  CZoneTable table;
  table.LoadFiles(link, folder_.string() + "/");
  EXPECT_TRUE(table.Loaded());
  EXPECT_TRUE(table.SortingDefinitions().empty());
  ASSERT_EQ(2u, table.PriceDefinitions().size());
  EXPECT_EQ("EMS", table.PriceDefinitions()[1]->service);
  // Once only.
  Write("Zip_Choice_Zone_0.txt", Definition(u"分拣", u"DHL", u"", {",100000"}));
  table.LoadFiles(link, folder_.string() + "/");
  EXPECT_TRUE(table.SortingDefinitions().empty());
}

// A zone file is read whole up to 1,048,575 bytes; a longer one is not
// read and ends its series there, as a missing one does.
TEST_F(ZoneFilesTest, AFileOverItsLimitEndsTheSeries) {
  // Spaces pad the text after its last marker to an exact byte size.
  auto padded = [](std::string text, size_t size) {
    text.resize(size, ' ');
    return text;
  };
  struct Case {
    size_t firstSize, secondSize;
    std::vector<std::string> services;  // the price definitions read
  } cases[] = {
      {CZoneTable::kMaxFileBytes, 100, {"DHL", "EMS", "UPS"}},
      {CZoneTable::kMaxFileBytes, CZoneTable::kMaxFileBytes + 1, {"DHL"}},
      {CZoneTable::kMaxFileBytes + 1, 100, {}},
  };
  for (const Case& c : cases) {
    // The folder is emptied for each case, so files from one case do not carry into the next.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    Write("Zip_Price_Zone_0.txt",
          padded(Definition(u"报价", u"DHL", u"", {",100000"}), c.firstSize));
    Write("Zip_Price_Zone_1.txt",
          padded(Definition(u"报价", u"EMS", u"", {",100000"}), c.secondSize));
    Write("Zip_Price_Zone_2.txt", Definition(u"报价", u"UPS", u"", {",100000"}));
    // This checks that the file on disk has exactly the intended size, so the limit is tested at
    // its edge.
    ASSERT_EQ(c.firstSize, std::filesystem::file_size(folder_ / "Zip_Price_Zone_0.txt"));
    CServerLink link;
    CZoneTable table;
    table.LoadFiles(link, folder_.string() + "/");
    std::vector<std::string> services;
    for (const auto& definition : table.PriceDefinitions()) services.push_back(definition->service);
    EXPECT_EQ(c.services, services) << c.firstSize << " " << c.secondSize;
  }
}

}  // namespace
