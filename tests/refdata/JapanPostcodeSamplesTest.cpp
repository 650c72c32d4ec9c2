// The sample Japan postcode book the sample tool writes into a new program
// folder: the program's book loads it and finds every sample postcode with
// its address in both languages; a book already in the folder is kept.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "refdata/JapanPostcodeBook.h"
#include "refdata/JapanPostcodeSamples.h"
#include "tests/TempFolder.h"

namespace {

class JapanPostcodeSamplesTest : public testsupport::TempFolderTest {
 protected:
  std::string Folder() const { return folder_.string() + "/"; }
};

TEST_F(JapanPostcodeSamplesTest, TheSampleBookLoadsWithTokyoAndOsaka) {
  ASSERT_TRUE(WriteSampleJapanPostcodeBook(Folder()));
  CJapanPostcodeBook book;
  ASSERT_EQ(1, book.AllocPools());
  ASSERT_EQ(1, book.Load(Folder()));
  EXPECT_EQ(2u, book.Prefectures().size());
  EXPECT_EQ(4u, book.Cities().size());
  EXPECT_EQ(6u, book.Postcodes().size());

  struct Case {
    int32_t number;
    int index;
    const char16_t* japanese;
    const char16_t* romanised;
    const char16_t* prefecture;  // romanised
    const char16_t* city;        // romanised
  };
  const Case cases[] = {
      {1000001, 0, u"東京都\r\n千代田区\r\n千代田", u"TOKYO TO\r\nCHIYODA KU\r\nCHIYODA", u"TOKYO-TO",
       u"CHIYODA KU"},
      {1000005, 1, u"東京都\r\n千代田区\r\n丸の内", u"TOKYO TO\r\nCHIYODA KU\r\nMARUNOUCHI", u"TOKYO-TO",
       u"CHIYODA KU"},
      {1600022, 2, u"東京都\r\n新宿区\r\n新宿", u"TOKYO TO\r\nSHINJUKU KU\r\nSHINJUKU", u"TOKYO-TO",
       u"SHINJUKU KU"},
      {1600023, 3, u"東京都\r\n新宿区\r\n西新宿", u"TOKYO TO\r\nSHINJUKU KU\r\nNISHISHINJUKU",
       u"TOKYO-TO", u"SHINJUKU KU"},
      {5300001, 4, u"大阪府\r\n大阪市北区\r\n梅田", u"OSAKA FU\r\nOSAKA SHI KITA KU\r\nUMEDA", u"OSAKA-FU",
       u"OSAKA SHI KITA KU"},
      {5420076, 5, u"大阪府\r\n大阪市中央区\r\n難波", u"OSAKA FU\r\nOSAKA SHI CHUO KU\r\nNAMBA",
       u"OSAKA-FU", u"OSAKA SHI CHUO KU"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    ASSERT_EQ(c.index, book.FindPostcode(c.number));
    std::u16string address, postcode, country, prefecture, city;
    ASSERT_EQ(1, book.FormatAddress(address, postcode, country, prefecture, city, c.index, true));
    EXPECT_EQ(c.japanese, address);
    EXPECT_EQ(u"日本", country);
    ASSERT_EQ(1, book.FormatAddress(address, postcode, country, prefecture, city, c.index, false));
    EXPECT_EQ(c.romanised, address);
    EXPECT_EQ(std::u16string(c.prefecture), prefecture);
    EXPECT_EQ(std::u16string(c.city), city);
    EXPECT_EQ(u"Japan", country);
  }
  // The cities of each prefecture follow its first city, the postcodes of
  // each city its first postcode.
  EXPECT_EQ(0, book.Prefectures()[0].first);
  EXPECT_EQ(2, book.Prefectures()[1].first);
  EXPECT_EQ(4, book.Cities()[2].number);
  EXPECT_EQ(1, book.Cities()[3].first);
}

TEST_F(JapanPostcodeSamplesTest, ABookInTheFolderIsKept) {
  {
    std::ofstream(folder_ / "addr_jp.dat", std::ios::binary) << "own book";
  }
  ASSERT_TRUE(WriteSampleJapanPostcodeBook(Folder()));
  std::ifstream in(folder_ / "addr_jp.dat", std::ios::binary);
  EXPECT_EQ("own book", std::string(std::istreambuf_iterator<char>(in), {}));
}

}  // namespace
