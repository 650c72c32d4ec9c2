// The stand-in's text helpers on the reply path: JSON strings written in
// runs, texts cut to a number of GBK bytes, and the server's text collation.

#include <gtest/gtest.h>

#include <string>

#include "localserver/Database.h"
#include "localserver/Wire.h"

namespace localserver {
namespace {

TEST(JsonOutText, PlainRunsAndEscapesInOneString) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", R"("")"},
      {"BN80000001 United States", R"("BN80000001 United States")"},
      // Quote, backslash, slash, control bytes and DEL are escaped; plain
      // runs around them stay as they are.
      {"a/b\"c\\d\x01" "e\x7F" "f", R"("a\u002Fb\u0022c\u005Cd\u0001e\u007Ff")"},
      {"\x1F" "x", R"("\u001Fx")"},
      // Characters beyond ASCII as UTF-16 units, four-byte ones as a pair.
      {"收件人12", R"("\u6536\u4EF6\u4EBA12")"},
      {"x\xF0\x9F\x98\x80y", R"("x\uD83D\uDE00y")"},
      // A malformed sequence becomes U+FFFD, the run goes on after it.
      {"ab\xE4\xB8" "cd", R"("ab\uFFFD\uFFFDcd")"},
  };
  for (const auto& c : cases) {
    std::string out = "[";
    JsonOut::AppendString(out, c.in);
    EXPECT_EQ(out, "[" + c.out) << c.in;
  }
}

// Texts longer than 16 KiB are written in slices; a slice never ends inside
// a sequence, well formed or not, so they read as a short text does.
TEST(JsonOutText, LongTextsReadTheSameAcrossTheirSlices) {
  const std::string a16383(16383, 'a');
  std::string ffffs;
  for (int k = 0; k < 5; ++k) ffffs += R"(\uFFFD)";
  std::string chinese, chineseOut;
  for (int k = 0; k < 20000; ++k) {
    chinese += "收";
    chineseOut += R"(\u6536)";
  }
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {std::string(40000, 'x'), std::string(40000, 'x')},
      // A three-byte character across the first slice's end.
      {a16383 + "收b", a16383 + R"(\u6536b)"},
      // A four-byte character: its lead byte two before the end.
      {std::string(16382, 'a') + "\xF0\x9F\x98\x80y", std::string(16382, 'a') + R"(\uD83D\uDE00y)"},
      // A sequence cut short right at the end, and one followed by more
      // continuation bytes than it takes.
      {a16383 + "\xE4\xB8" "cd", a16383 + ffffs.substr(0, 12) + "cd"},
      {std::string(16380, 'a') + "\xE4" + std::string(6, '\x80') + "z",
       std::string(16380, 'a') + R"(\u4000)" + ffffs.substr(0, 24) + "z"},
      // Stray continuation bytes on both sides of the end.
      {a16383 + std::string(5, '\x80') + "z", a16383 + ffffs + "z"},
      {chinese, chineseOut},
      // Escapes of the ASCII specials up to the end of a slice.
      {std::string(16384, '/'), [] {
         std::string o;
         for (int k = 0; k < 16384; ++k) o += R"(\u002F)";
         return o;
       }()},
  };
  for (const auto& c : cases) {
    std::string out = "[";
    JsonOut::AppendString(out, c.in);
    EXPECT_EQ(out, "[\"" + c.out + "\"") << c.in.size();
  }
}

// The SQL of every request comes in Base64: strict groups of four, padding
// only at the very end.
TEST(Base64Text, DecodedGroupByGroupAndRefusedWhole) {
  const struct {
    std::string in;
    bool ok;
    std::string out;
  } cases[] = {
      {"", true, ""},
      {"QUJD", true, "ABC"},
      {"QUI=", true, "AB"},
      {"QQ==", true, "A"},
      {"AP8A/+7/", true, std::string("\x00\xFF\x00\xFF\xEE\xFF", 6)},
      {"+/+/", true, "\xFB\xFF\xBF"},
      {"5Lit5paH", true, "中文"},
      {"QUJDRA==", true, "ABCD"},
      // Wrong lengths, characters outside the alphabet, padding anywhere but
      // at the end of the last group.
      {"QUJ", false, ""},
      {"QUJDR", false, ""},
      {"QU=D", false, ""},
      {"Q===", false, ""},
      {"====", false, ""},
      {"QQ==QUJD", false, ""},
      {"QUI=QUJD", false, ""},
      {"QUJ-", false, ""},
      {"QU D", false, ""},
      {"QUJ\n", false, ""},
      {std::string("QU\0D", 4), false, ""},
      {"QUJ\xC3", false, ""},
      {"QQ=A", false, ""},
  };
  for (const auto& c : cases) {
    std::string out = "left over";
    EXPECT_EQ(Base64Decode(c.in, out), c.ok) << c.in;
    EXPECT_EQ(out, c.out) << c.in;
  }
  // Every byte value through the encoder and back.
  std::string all;
  for (int k = 0; k < 256; ++k) all += static_cast<char>(k);
  for (size_t cut = 0; cut < 4; ++cut) {
    std::string back;
    const std::string bytes = all.substr(cut);
    ASSERT_TRUE(Base64Decode(Base64Encode(bytes), back));
    EXPECT_EQ(back, bytes);
  }
}

TEST(GbkCut, TextsAreCutToWholeCharactersOfGbkBytes) {
  const struct {
    std::string in;
    size_t bytes;
    std::string out;
  } cases[] = {
      {"BR16000001", 31, "BR16000001"},
      {"BR16000001", 10, "BR16000001"},
      {"BR16000001", 4, "BR16"},
      {"", 0, ""},
      // Three Chinese characters: nine UTF-8 bytes, six GBK bytes.
      {"收件人", 6, "收件人"},
      {"收件人", 5, "收件"},
      {"收件人", 9, "收件人"},
      {"a收件人", 4, "a收"},
      // A character without a GBK code counts as one byte ('?').
      {"\xF0\x9F\x98\x80" "ab", 3, "\xF0\x9F\x98\x80" "ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(CutToGbkBytes(c.in, c.bytes), c.out) << c.in << " " << c.bytes;
}

TEST(TsqlCollation, AsciiCaseAndTrailingBlanksIgnoredOtherBytesAsTheyAre) {
  Database db(":memory:");
  const struct {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"BR16000001", "br16000001", 0}, {"abc  ", "ABC", 0},     {"abc", "abd", -1},
      {"Abd", "abc", 1},               {"ab", "abc", -1},       {"[x", "Zx", -1},
      {"收件人", "收件人 ", 0},         {"收件人", "收件", 1},     {"É", "é", -1},
      {"a_", "A_", 0},                 {"@", "`", -1},
  };
  for (const auto& c : cases) {
    const std::string sql = std::string("SELECT CASE WHEN '") + c.a + "' < '" + c.b +
                            "' COLLATE TSQL THEN -1 WHEN '" + c.a + "' = '" + c.b +
                            "' COLLATE TSQL THEN 0 ELSE 1 END";
    EXPECT_EQ(db.Scalar(sql).AsInt(), c.sign) << c.a << " / " << c.b;
  }
}

}  // namespace
}  // namespace localserver
