/*
 * Runs the multibyte text helpers from common/SettingsText.h through GoogleTest. These cover key
 * lookup in settings text, integer reading, splitting that respects double-byte characters,
 * dimension and mask parsing, pipe-delimited field building, pinyin initials, small file-name and
 * display helpers, and the splitting of comma-joined goods columns into merged records. Most tests
 * run a table of cases through one call and stream the input into the failure message so a failing
 * row can be identified. Code page 936 input is built with G, so expectations can be written as
 * UTF-16 literals.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "common/SettingsText.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"

namespace {

// Encodes UTF-16 text to code page 936 bytes, the multibyte form that many cases below feed to the
// helpers.
std::string G(std::u16string_view wide) { return platform::EncodeCodePage(936, wide); }

// The cases show that a key counts only at the start of the text or right after a CR or LF. A
// value ends at a line break, at its closing quote, or at a "#" preceded by two blanks or a tab.
// When trimming is off, one of those two blanks stays in the value, so "value  #x" gives "value ".
TEST(GetKeyValue, LineStartKeysQuotesAndComments) {
  struct Case {
    std::string text;
    bool trim;
    std::string value;
  } cases[] = {
      {"PORT= 8080\r\nHOST=x", true, "8080"},
      {"A=1 PORT=80\nX=2", true, ""},                 // key in the middle of a line
      {"x PORT=1\nPORT=2", true, "2"},                // later occurrence at a line start
      {"X=1\rPORT=80", true, "80"},
      {"PORT='quoted value' # comment", true, "quoted value"},
      {"PORT=\"a\\\"b\" rest", true, "a\\\"b"},        // escaped quote stays in the value
      {"PORT='unclosed\nnext", true, "unclosed"},
      {"PORT='\x95\x5C' tail", true, "\x95\x5C"},     // 5C as a trail byte escapes nothing
      {"PORT=value #x", true, "value #x"},            // one blank keeps the "#"
      {"PORT=value  #x", true, "value"},              // two blanks start a comment
      {"PORT=value  #x", false, "value "},
      {"PORT=value\t#x", false, "value"},
      {"PORT=a b\r\n", false, "a b"},
      {"PORT=", true, ""},
      {"", true, ""},
  };
  // Each case looks up "PORT=" from offset 0, with a value limit of 63 bytes.
  for (const auto& c : cases)
    EXPECT_EQ(GetKeyValue("PORT=", c.text, 0, 63, c.trim), c.value) << c.text;

  // A value longer than the 63-byte limit yields an empty result rather than a cut one, while
  // exactly 63 bytes comes back whole.
  EXPECT_EQ(GetKeyValue("HOST=", "HOST=" + std::string(70, 'h'), 0, 63, true), "");
  EXPECT_EQ(GetKeyValue("HOST=", "HOST=" + std::string(63, 'h'), 0, 63, true), std::string(63, 'h'));
  // Starting the search at offset 3 passes over the key at the text's start, and an empty key
  // never matches.
  EXPECT_EQ(GetKeyValue("HOST=", "HOST=ab", 3, 63, true), "");
  EXPECT_EQ(GetKeyValue("", "=x", 0, 63, true), "");
}

// The default comes back only when the key is absent; a key with no digits after it gives 0.
TEST(GetKeyInt, ReadsTheNumberAfterTheKey) {
  EXPECT_EQ(GetKeyInt("PORT=", "HOST=a\nPORT= 8080\n", 80), 8080);
  EXPECT_EQ(GetKeyInt("PORT=", "HOST=a\n", 80), 80);
  EXPECT_EQ(GetKeyInt("PORT=", "PORT=abc", 80), 0);
  // Reading stops at the first non-digit, and out-of-range numbers clamp to the int limits instead
  // of wrapping.
  EXPECT_EQ(GetKeyInt("PORT=", "PORT=-12x", 80), -12);
  EXPECT_EQ(GetKeyInt("PORT=", "PORT=99999999999999", 80), INT_MAX);
  EXPECT_EQ(GetKeyInt("PORT=", "PORT=-99999999999999", 80), INT_MIN);
  // "XPORT=" does not count as a "PORT=" key at a line start, so the default of 80 stands.
  EXPECT_EQ(GetKeyInt("PORT=", "XPORT=5", 80), 80);
}

// The arguments after the separator are an empty-part flag (1 drops empty parts), a cap on part
// length in bytes, and a trim flag.
TEST(SplitToStringArray, PartsLimitsAndDoubleByteCharacters) {
  using V = std::vector<std::string>;
  EXPECT_EQ(SplitToStringArray("a,b,,c", ',', 0, 100, false), (V{"a", "b", "", "c"}));
  EXPECT_EQ(SplitToStringArray("a,b,,c", ',', 1, 100, false), (V{"a", "b", "c"}));
  EXPECT_EQ(SplitToStringArray(" a , b \t,c\r\n", ',', 0, 100, true), (V{"a", "b", "c"}));
  EXPECT_EQ(SplitToStringArray(" a , b \t,c\r\n", ',', 0, 100, false), (V{" a ", " b \t", "c\r\n"}));
  // With a cap of 2, the three-byte part "abc" is left out rather than cut, leaving only "de".
  EXPECT_EQ(SplitToStringArray("abc,de", ',', 0, 2, false), (V{"de"}));
  EXPECT_EQ(SplitToStringArray("a,", ',', 0, 10, false), (V{"a", ""}));
  // Empty text yields one empty part, unless empty parts are dropped, in which case it yields
  // none.
  EXPECT_EQ(SplitToStringArray("", ',', 0, 10, false), (V{""}));
  EXPECT_EQ(SplitToStringArray("", ',', 1, 10, false), (V{}));
  // 81 7C is one character whose trail byte is "|": never split.
  EXPECT_EQ(SplitToStringArray("a|\x81\x7C|b", '|', 0, 10, false), (V{"a", "\x81\x7C", "b"}));
  EXPECT_EQ(SplitToStringArray("\x81\x7C", '|', 0, 10, false), (V{"\x81\x7C"}));
  // A lone lead byte at the end does not run past the text.
  EXPECT_EQ(SplitToStringArray("a|\x81", '|', 0, 10, false), (V{"a", "\x81"}));
  // A comma is never a trail byte: a stray lead byte before it does not hide it.
  EXPECT_EQ(SplitToStringArray("\xB1,abc", ',', 0, 10, false), (V{"\xB1", "abc"}));
  // The lead byte just before the first comma stays in its part, and the following pair stays
  // whole, giving three parts.
  EXPECT_EQ(SplitToStringArray("x\xD6,\xD6\xD0,y", ',', 0, 10, false),
            (V{"x\xD6", "\xD6\xD0", "y"}));
}

// The cases show that a parse reads three numbers joined by "*", with blanks allowed around each
// "*" and text allowed before and after. It fails when the third number is missing or any number
// is zero.
TEST(Dimensions, ParseAndClassLetters) {
  struct Case {
    std::string text;
    bool ok;
    int l, w, h;
  } cases[] = {
      {"30*20*10", true, 30, 20, 10},
      {"L:30*20*10cm W", true, 30, 20, 10},
      {"30 * 20 * 10", true, 30, 20, 10},
      {"30*20", false, 30, 20, -1},
      {"30*0*10", false, 30, 0, 10},
      {"abc", false, -1, -1, -1},
      {"", false, -1, -1, -1},
  };
  for (const auto& c : cases) {
    // Starting each output at -1 shows which outputs a failed parse still wrote: "30*20" fills
    // two, and "30*0*10" fills all three yet fails.
    int l = -1, w = -1, h = -1;
    EXPECT_EQ(ParseDimensions(c.text, l, w, h), c.ok) << c.text;
    EXPECT_EQ(l, c.l) << c.text;
    EXPECT_EQ(w, c.w) << c.text;
    EXPECT_EQ(h, c.h) << c.text;
  }
  // The table below shows 'S' and 'X' are codes too, yet the later letter is the one expected in
  // each string. Lowercase letters give 0.
  EXPECT_EQ(FindVolumeDivisorCode("30*20*10S D"), 'D');
  EXPECT_EQ(FindVolumeDivisorCode("X T"), 'T');
  EXPECT_EQ(FindVolumeDivisorCode("sdw"), 0);
  EXPECT_EQ(FindVolumeDivisorCode("\x81\x44"), 0);  // "D" as a trail byte
  // Unknown codes, the null character and lowercase letters all fall back to a divisor of 6, the
  // same as 'A'.
  for (auto [code, divisor] : {std::pair{'D', 5}, {'E', 8}, {'S', 7}, {'T', 3}, {'W', 12},
                               {'X', 10}, {'A', 6}, {'\0', 6}, {'d', 6}})
    EXPECT_EQ(VolumeDivisorFromCode(code), divisor) << code;
}

// The cases show that "@" takes a letter of either case, "#" a digit, "*" any single byte, and any
// other mask character only itself. A mask of a different length fails, except an empty mask,
// which accepts any code.
TEST(MatchMask, PositionsMustMatch) {
  struct Case {
    const char* code;
    const char* mask;
    bool match;
  } cases[] = {
      {"AB12", "@@##", true}, {"ab12", "@@##", true}, {"AB12", "@@#", false},
      {"AB12", "", true},     {"", "", true},         {"AB1C", "@@##", false},
      {"ab-1", "@@-#", true}, {"ab+1", "@@-#", false}, {"x\xD6\xD0", "***", true},
      {"1B12", "@@##", false},
  };
  // The mask "***" matches a code of three bytes even though its last two bytes form one
  // character, so matching goes byte by byte.
  for (const auto& c : cases) EXPECT_EQ(MatchMask(c.code, c.mask), c.match) << c.code << " " << c.mask;
}

// A field drops "|", CR and LF from the text and is cut to the width in bytes without splitting a
// double-byte character. It is then padded with blanks when asked, and closed with "|".
TEST(AppendPipeField, CleansCutsAndPads) {
  struct Case {
    std::string text;
    size_t width;
    bool pad;
    std::string field;
  } cases[] = {
      {"a|b", 5, false, "ab|"},
      {"ab", 5, true, "ab   |"},
      {"a\r\nb", 5, false, "ab|"},
      {"abcdef", 4, true, "abcd|"},
      {"", 3, true, "   |"},
      {"", 3, false, "|"},
      {"\xD6\xD0\xCE\xC4", 3, false, "\xD6\xD0|"},     // never half a character
      {"\xD6\xD0\xCE\xC4", 3, true, "\xD6\xD0 |"},
      {"\x81\x7C" "a", 5, false, "\x81\x7C" "a|"},     // a trail byte "|" stays
      {std::string(10000, 'x'), 5, false, "xxxxx|"},
      // UTF-8 text is cut on its own character boundaries, judged on the
      // whole text: 中文字 in UTF-8 cut to 3 bytes keeps 中.
      {"\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97", 3, false, "\xE4\xB8\xAD|"},
      {"\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97", 5, true, "\xE4\xB8\xAD  |"},
  };
  for (const auto& c : cases) {
    // Starting from "head|" shows that the field is appended after existing text, not written over
    // it.
    std::string dest = "head|";
    AppendPipeField(dest, c.text, c.width, c.pad);
    EXPECT_EQ(dest, "head|" + c.field) << c.text.substr(0, 20);
  }
  std::string dest;
  // The last flag decides whether a character outside code page 936 is written as a decimal
  // character reference; "|" inside the text is still dropped.
  AppendPipeFieldW(dest, u"a|中", 10, false, false);
  EXPECT_EQ(dest, "a" + G(u"中") + "|");
  dest.clear();
  AppendPipeFieldW(dest, u"aก", 10, false, true);
  EXPECT_EQ(dest, "a&#3585;|");
}

// Leading ASCII is skipped; initials then come from consecutive level-1 characters and stop at the
// first character that is not one.
TEST(MakePinyinInitials, LevelOneCharactersOnly) {
  EXPECT_EQ(MakePinyinInitials(G(u"北京")), "bj");
  EXPECT_EQ(MakePinyinInitials("abc" + G(u"北京") + "1"), "bj");
  EXPECT_EQ(MakePinyinInitials(G(u"上海市")), "shs");
  EXPECT_EQ(MakePinyinInitials(G(u"北亍京")), "b");      // level-2 character ends it
  EXPECT_EQ(MakePinyinInitials(G(u"北，京")), "b");      // so does a symbol
  EXPECT_EQ(MakePinyinInitials(G(u"啊座")), "az");       // first and last of level 1
  // A character outside GB2312 is stepped over whole: its trail byte never
  // pairs with the next character's lead byte.
  EXPECT_EQ(MakePinyinInitials("\x81\xB1" + G(u"京")), "j");
  // Empty input gives empty initials.
  EXPECT_EQ(MakePinyinInitials(""), "");
}

TEST(FileNamesAndDisplay, SmallHelpers) {
  // The extension comes back only when it is shorter than the second argument: "txt" passes with 4
  // but not with 3.
  EXPECT_EQ(GetFileExtension("a.txt", 4), "txt");
  EXPECT_EQ(GetFileExtension("a.txt", 3), "");
  EXPECT_EQ(GetFileExtension("noext", 5), "");
  EXPECT_EQ(GetFileExtension("a.b.c", 5), "c");

  std::u16string name = u"a/b\\c:d*e?f\"g>h<i|j+k中";
  EXPECT_EQ(SanitizeFileName(name), u"a_b_c_d_e_f_g_h_i_j_k中");

  // Text that fits the width comes back unchanged, with each CJK character counting two columns,
  // so "中文中" exactly fills 6. Wider text is shortened and ends in "...".
  struct Case {
    std::u16string text;
    int width;
    std::u16string out;
  } cases[] = {
      {u"abcdefghijklmnopqrst", 10, u"abcde..."},
      {u"abcdefghij", 10, u"abcdefghij"},
      {u"中文中文中文", 6, u"..."},
      {u"中文中", 6, u"中文中"},
      {u"abcdefghijk中", 11, u"abcdef..."},
      {u"", 0, u""},
  };
  for (auto c : cases) EXPECT_EQ(EllipsizeText(c.text, c.width), c.out);

  // FlattenLines edits its argument in place and returns it; a CRLF pair becomes a single blank
  // and a lone LF also becomes a blank.
  std::u16string buffer = u"a\r\nb\n";
  EXPECT_EQ(FlattenLines(buffer), u"a b ");
  EXPECT_EQ(buffer, u"a b ");
  std::u16string onlyCr = u"\r";
  EXPECT_EQ(FlattenLines(onlyCr), u"");
  EXPECT_EQ(onlyCr, u"\r");

  EXPECT_EQ(WideBufferFromGbk(G(u"中文a")), u"中文a");
}

// The recording service is installed only for this scope, so the call records its text and flags
// instead of showing a dialog.
TEST(MessageBoxGbk, ShowsTheTextConverted) {
  platform::RecordingMessageBoxService boxes;
  platform::ScopedMessageBoxService scope(&boxes);
  EXPECT_EQ(MessageBoxGbk(G(u"提示")), platform::kIdOk);
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.LastText(), u"提示");
  EXPECT_EQ(boxes.Messages()[0].flags, platform::kMbOk);
}

TEST(CharacterTests, DigitsHexAndHash) {
  // An empty string counts as all digits.
  EXPECT_TRUE(IsAllDigits(""));
  EXPECT_TRUE(IsAllDigits("0123"));
  EXPECT_FALSE(IsAllDigits("12a"));
  EXPECT_TRUE(IsHexDigit('f'));
  EXPECT_TRUE(IsHexDigit('F'));
  EXPECT_FALSE(IsHexDigit('g'));

  // IsHexText trims its argument in place, including the leading two-byte sequence in the third
  // case. Text that is empty after trimming is not hex.
  struct HexCase {
    std::string in;
    bool hex;
    std::string trimmed;
  } cases[] = {
      {"", false, ""},
      {" 0aFF ", true, "0aFF"},
      {"\xA1\xA1" "0A\t", true, "0A"},
      {"abc", false, "abc"},
      {"zz", false, "zz"},
      {"   ", false, ""},          // nothing left after trimming
  };
  for (auto c : cases) {
    EXPECT_EQ(IsHexText(c.in), c.hex) << c.in;
    // Checks the trimmed argument, which IsHexText edited through its reference.
    EXPECT_EQ(c.in, c.trimmed);
  }

  const uint32_t values[] = {3, 7, 0xFFFFFFFF};
  EXPECT_TRUE(DWordArrayContains(7, values));
  EXPECT_TRUE(DWordArrayContains(0xFFFFFFFF, values));
  EXPECT_FALSE(DWordArrayContains(4, values));
  // An empty array never contains a value.
  EXPECT_FALSE(DWordArrayContains(4, {}));

  // The hash adds each code unit times a weight for its position: the first weight is 1 and the
  // second 101, so "AB" gives 65 + 66 × 101.
  EXPECT_EQ(HashText30(u""), 0u);
  EXPECT_EQ(HashText30(u"A"), 65u);
  EXPECT_EQ(HashText30(u"AB"), 65u + 66u * 101u);
  // The 23rd weight is 4474.
  EXPECT_EQ(HashText30(std::u16string(22, u'\0') + u"\x01"), 4474u);
  EXPECT_EQ(HashText30(std::u16string(29, u'\0') + u"\x01"), 85607u);
  // Code units after the 30th do not count.
  std::u16string thirty(30, u'Z');
  EXPECT_EQ(HashText30(thirty + u"more"), HashText30(thirty));
}

// Returns the first record whose name matches, or nullptr if there is none.
const GoodsRecord* Find(const std::vector<GoodsRecord>& v, const std::string& name) {
  for (const auto& r : v)
    if (r.cgoods == name) return &r;
  return nullptr;
}

// The three constructor columns are names, quantities and prices; optional columns such as codes
// and units are set afterwards. Each comma-separated part goes to the record at the same position.
TEST(SplitGoodsColumns, SeveralRecordsDistributedAndMerged) {
  std::vector<GoodsRecord> out;
  GoodsColumns cols{"Shoes,Hats", "2,3", "10,20"};
  cols.codesA = "X1,Y2";
  cols.units = "pair,piece";
  ASSERT_TRUE(SplitGoodsColumns(cols, out));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].cgoods, "Shoes");
  EXPECT_EQ(out[0].iquantity, 2);
  EXPECT_DOUBLE_EQ(out[0].fprice, 10);
  EXPECT_EQ(out[0].cgcodea, "X1");
  EXPECT_EQ(out[0].cunit, "pair");
  EXPECT_EQ(out[1].cgoods, "Hats");
  EXPECT_EQ(out[1].iquantity, 3);
  EXPECT_DOUBLE_EQ(out[1].fprice, 20);
  EXPECT_EQ(out[1].cunit, "piece");

  // A column of three bytes or fewer is not distributed.
  out.clear();
  // The price column "10" is two bytes, within the three-byte rule, so no record gets a price and
  // both read 0.
  ASSERT_TRUE(SplitGoodsColumns(GoodsColumns{"Shoes,Hats", "2,3", "10"}, out));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].fprice, 0);
  EXPECT_EQ(out[1].fprice, 0);

  // Equal records merge; a price that differs (0 and 20 too) keeps them apart.
  out.clear();
  // The two "Shoes" lines agree on price, so they merge into one record with quantity 2 + 3 = 5.
  ASSERT_TRUE(SplitGoodsColumns(GoodsColumns{"Shoes,Shoes", "2,3", "20,20"}, out));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].iquantity, 5);
  EXPECT_DOUBLE_EQ(out[0].fprice, 20);
  out.clear();
  ASSERT_TRUE(SplitGoodsColumns(GoodsColumns{"Shoes,Shoes", "2,3", "0,20"}, out));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].iquantity, 2);
  EXPECT_DOUBLE_EQ(out[0].fprice, 0);
  EXPECT_EQ(out[1].iquantity, 3);
  EXPECT_DOUBLE_EQ(out[1].fprice, 20);

  // Different weights keep them apart.
  out.clear();
  GoodsColumns weighted{"A,A", "1,1", "5,5"};
  weighted.weights = "1.5,2.5";
  ASSERT_TRUE(SplitGoodsColumns(weighted, out));
  EXPECT_EQ(out.size(), 2u);

  // Trailing commas and blanks after separators; a full-width comma works too.
  out.clear();
  // Trailing commas are ignored and blanks after a separator are skipped, so " \t2" reads as 2.
  ASSERT_TRUE(SplitGoodsColumns(GoodsColumns{"A,B,", "1, \t2,,", "1.5,2.5"}, out));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].iquantity, 2);
  out.clear();
  // The full-width comma, encoded in code page 936, splits the columns like an ASCII comma.
  ASSERT_TRUE(SplitGoodsColumns(GoodsColumns{"A" + G(u"，") + "B", "1" + G(u"，") + "2", ""}, out));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_NE(Find(out, "B"), nullptr);

  // A sum beyond the quantity's range keeps the lines apart: no item lost.
  out.clear();
  // Merging would add 5 to INT32_MAX and overflow, so the two lines stay as separate records.
  ASSERT_TRUE(SplitGoodsColumns(GoodsColumns{"A,A", "2147483647,5", ""}, out));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].iquantity, INT32_MAX);
  EXPECT_EQ(out[1].iquantity, 5);
}

// Lines of one name merge only when every value of theirs agrees (a merge
// adds the quantities and keeps the values); what the lines come to is what
// the sheet's columns come to.
TEST(SplitGoodsColumns, LinesMergeOnlyWhenEveryValueAgrees) {
  struct Line {
    std::string name;
    int quantity;
    double price, customs, rate;
  };
  struct Case {
    const char* why;
    GoodsColumns cols;
    std::vector<Line> lines;
    double amount;  // quantity x price over the lines
  };
  // Sets the customs columns only when given, so nullptr leaves them at their defaults.
  auto with = [](GoodsColumns c, const char* customs, const char* rates) {
    if (customs) c.customsValues = customs;
    if (rates) c.customsRates = rates;
    return c;
  };
  const Case cases[] = {
      {"prices differ", with({"SHIRT,SHIRT,HAT", "2,3,1", "10,20,5"}, "20,60,5", nullptr),
       {{"SHIRT", 2, 10, 20, 0}, {"SHIRT", 3, 20, 60, 0}, {"HAT", 1, 5, 5, 0}}, 85.0},
      {"customs values differ", with({"SHIRT,SHIRT", "2,3", "10,10"}, "20,30", nullptr),
       {{"SHIRT", 2, 10, 20, 0}, {"SHIRT", 3, 10, 30, 0}}, 50.0},
      {"customs rates differ", with({"SHIRT,SHIRT", "2,3", "10,10"}, nullptr, "0.05,0.10"),
       {{"SHIRT", 2, 10, 0, 0.05}, {"SHIRT", 3, 10, 0, 0.10}}, 50.0},
      {"all alike", with({"SHIRT,HAT,SHIRT", "2,1,3", "10,5,10"}, "7,8,7", "0.05,0.1,0.05"),
       {{"SHIRT", 5, 10, 7, 0.05}, {"HAT", 1, 5, 8, 0.1}}, 55.0},
  };
  for (const Case& c : cases) {
    std::vector<GoodsRecord> out;
    ASSERT_TRUE(SplitGoodsColumns(c.cols, out)) << c.why;
    ASSERT_EQ(c.lines.size(), out.size()) << c.why;
    double amount = 0;
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(c.lines[i].name, out[i].cgoods) << c.why << " line " << i;
      EXPECT_EQ(c.lines[i].quantity, out[i].iquantity) << c.why << " line " << i;
      EXPECT_DOUBLE_EQ(c.lines[i].price, out[i].fprice) << c.why << " line " << i;
      EXPECT_DOUBLE_EQ(c.lines[i].customs, out[i].fgcustom) << c.why << " line " << i;
      EXPECT_DOUBLE_EQ(c.lines[i].rate, out[i].fgcrate) << c.why << " line " << i;
      // Summing quantity × price over the output must equal the same sum over the expected lines;
      // merging must not change the total.
      amount += out[i].iquantity * out[i].fprice;
    }
    EXPECT_DOUBLE_EQ(c.amount, amount) << c.why;
  }
}

// The cases show that tags are stripped from the name, blanks around the quantity are trimmed, the
// unit is cut to 15 bytes and the second code to 63.
TEST(SplitGoodsColumns, OneRecord) {
  std::vector<GoodsRecord> out;
  GoodsColumns cols{"<b>Shoes</b>", " 2 ", "9.5"};
  cols.units = "a-very-long-unit-text";
  cols.customsValues = "12.25";
  cols.notes = "note";
  cols.codesB = std::string(70, 'c');
  ASSERT_TRUE(SplitGoodsColumns(cols, out));
  ASSERT_EQ(out.size(), 1u);
  const GoodsRecord& r = out[0];
  EXPECT_EQ(r.cgoods, "Shoes");
  EXPECT_EQ(r.iquantity, 2);
  EXPECT_DOUBLE_EQ(r.fprice, 9.5);
  EXPECT_DOUBLE_EQ(r.fgcustom, 12.25);
  EXPECT_EQ(r.cunit, "a-very-long-uni");
  EXPECT_EQ(r.cgcodeb, std::string(63, 'c'));
  EXPECT_EQ(r.note, "note");
}

// In each case below the columns are refused. The empty middle name in "A,,B" ends the names after
// "A", leaving one name against two quantities.
TEST(SplitGoodsColumns, RefusedColumns) {
  struct Case {
    const char* why;
    GoodsColumns cols;
  } cases[] = {
      {"three names, two quantities", {"A,B,C", "1,2", ""}},
      {"a zero quantity", {"A,B", "2,0", ""}},
      {"quantity 0", {"A", "0", ""}},
      {"no digit", {"A", "abc", ""}},
      {"empty names", {"", "1", ""}},
      {"empty quantities", {"A", ",,", ""}},
      {"name of 64 bytes", {std::string(64, 'n'), "1", ""}},
      {"part of 63 bytes", {"A," + std::string(63, 'n'), "1,2", ""}},
      {"empty part ends the names", {"A,,B", "1,2", ""}},
  };
  for (const auto& c : cases) {
    // The output starts with one record, so the size check shows a refusal leaves it untouched.
    std::vector<GoodsRecord> out(1);
    EXPECT_FALSE(SplitGoodsColumns(c.cols, out)) << c.why;
    EXPECT_EQ(out.size(), 1u) << c.why;
  }
}

}  // namespace
