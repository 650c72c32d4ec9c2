#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/GbkText.h"
#include "common/Json.h"
#include "common/TextCodec.h"
#include "tests/fuzz/FuzzBytes.h"

namespace {

using fuzz::ExactBlock;

const char* const kKeys[] = {"a", "List", "ReturnValue", "cName", "v", "0", "x", ""};

// Every reader on one text, in the encoding the pick gives; results are
// checked against their limits.
void ReadEverything(std::string_view text, uint32_t pick) {
  const char* key = kKeys[pick % std::size(kKeys)];
  size_t n = pick % 70;
  const JsonEncoding e = pick & 4 ? JsonEncoding::kUtf8 : JsonEncoding::kGbk;
  std::string narrow = JsonGetString(key, text, n, pick & 1, e);
  ASSERT_LE(narrow.size(), n);
  std::u16string wide = JsonGetWString(key, text, n, e);
  ASSERT_LE(wide.size(), n);
  JsonGetInt(key, text, 1, e);
  JsonGetDouble(key, text, 1.0, e);
  JsonGetBool(key, text, 2, e);
  JsonGetByte(key, text, 3, e);
  JsonGetShort(key, text, 4, e);
  std::string bytes;
  size_t hex = JsonGetHex(key, text, bytes, 16, e);
  ASSERT_LE(hex, 16u);
  ASSERT_EQ(bytes.size(), hex);
  int b64 = JsonGetBase64(key, text, bytes, 40, e);
  ASSERT_LT(b64, 40);
  std::vector<uint32_t> values;
  int count = JsonGetIntArray(key, text, values, -5, 1000, e);
  ASSERT_TRUE(count == -1 || count == static_cast<int>(values.size()));
  size_t found = JsonFindKey(key, text, e);
  ASSERT_TRUE(found == kJsonNone || found < text.size());

  std::string_view list = JsonListBody(text, key, e);
  size_t pos = 0;
  std::string_view object;
  int guard = 0;
  while (JsonNextObject(list, pos, object, e) && ++guard < 10000) {
    ASSERT_GE(object.data(), list.data());
    ASSERT_LE(object.data() + object.size(), list.data() + list.size());
    ASSERT_EQ(object.front(), '{');
    ASSERT_EQ(object.back(), '}');
    JsonGetString("0", object, 20, true, e);
    JsonGetInt("1", object, 0, e);
  }
  JsonListReader reader(text, key, e);
  JsonRowIndex row;
  for (guard = 0; reader.Next(row) && guard < 10000; ++guard) {
    ASSERT_EQ(row.Text().front(), '{');
    ASSERT_EQ(row.Text().back(), '}');
    ASSERT_LE(row.GetString("0", n, pick & 1).size(), n);
    ASSERT_LE(row.GetWString("1", n).size(), n);
  }
  for (size_t p : {size_t{0}, text.size() / 2, text.size()}) {
    size_t start = JsonObjectStart(text, p, e);
    ASSERT_TRUE(start == kJsonNone || (start < text.size() && text[start] == '{'));
    size_t end = JsonObjectEnd(text, start == kJsonNone ? p : start, e);
    ASSERT_TRUE(end == kJsonNone || (end < text.size() && text[end] == '}'));
  }
  ASSERT_LE(JsonDecodeNarrow(text, n, pick & 2, e).size(), n);
  ASSERT_LE(JsonDecodeW(text, n, e).size(), n);
  JsonSkipBlanks(text, pick % (text.size() + 1));
  const size_t end = FindJsonStringEnd(text, pick % (text.size() + 1), e);
  ASSERT_TRUE(end == kJsonNone || (end < text.size() && text[end] == '"'));
  FindNumberStart(text, pick % (text.size() + 1));
  JsonUnescapeSpecial(text);
  JsonEscapeNarrow(text);
}

const std::string kReplies[] = {
    R"({"ReturnValue":1,"List":[{"0":"a\u0022b","1":12,"2":"12.5"},{"0":"\u4E2D","1":-3,"2":null}],"bEnd":1})",
    R"({"v":"0aFF","x":"QUJD","a":[3,-1,7],"cName":"\xE4\xB8\xAD\u00e9\\x41\n","0":true})",
    R"({"List" : [ {"0":"{","1":"}"} , {"0":{"a":[1,{"b":"]"}]}} ],"GoodsList":[{"0":"z"}]})",
    "{\"a\":\"\\u12\\x\\u00\",\"v\":\"\\xZZ\\u004\",\"cName\":\"\xD6\xD0\xCE\xC4\\u00E9\"}",
    // GBK second bytes that are backslashes: 鈴淺 (E2 8F 9C 5C), 運 (DF 5C).
    "{\"List\":[{\"0\":\"\xE2\x8F\x9C\x5C\",\"1\":\"\xDF\x5C\"},{\"0\":\"\xDF\x5C\\n\"}],\"a\":[1]}",
};

TEST(JsonFuzz, RandomBytesIntoEveryReader) {
  fuzz::Bytes gen(104);
  const std::string_view alphabet = "{}[]\":,\\ux0123456789aAfFn %20-.\xE4\xB8\xAD\x9C\xDF";
  for (int i = 0; i < fuzz::kRounds; ++i) {
    std::string input = i % 2 ? gen.Random(96) : gen.From(alphabet, 96);
    ExactBlock block(input);
    ReadEverything(block.View(), gen.Next());
  }
}

TEST(JsonFuzz, MutatedRepliesIntoEveryReader) {
  fuzz::Bytes gen(1104);
  for (int i = 0; i < fuzz::kRounds; ++i) {
    std::string input = gen.Mutate(kReplies[i % std::size(kReplies)]);
    if (i % 3 == 0) input = gen.Mutate(input);
    ExactBlock block(input);
    ReadEverything(block.View(), gen.Next());
  }
}

// Rows as a server writing standard JSON sends them, whose values are often
// the names of the row's own keys or hold quotes and brackets: every key
// reads its own value.
TEST(JsonFuzz, EveryKeyOfAStandardRowReadsItsOwnValue) {
  fuzz::Bytes gen(3104);
  const char* const values[] = {"0", "1", "2", "3", "4", "List", "a\"2", "2\"", "\"2\":", "{", "}",
                                "[", "]", ":", ",", "x y", "a\\b", ""};
  for (int i = 0; i < fuzz::kRounds / 4; ++i) {
    nlohmann::ordered_json row = nlohmann::ordered_json::object();
    std::vector<std::string> expected;
    const int keys = 1 + static_cast<int>(gen.Next() % 5);
    for (int k = 0; k < keys; ++k) {
      std::string value = values[gen.Next() % std::size(values)];
      const std::string key = std::to_string(k);
      switch (gen.Next() % 4) {
        case 0:  // the value beside a nested array of key names
          row["n" + key] = nlohmann::ordered_json::array({value, key, "0"});
          break;
        case 1:  // the value beside a nested object whose keys are not this row's
          row["o" + key] = {{"s" + key, value}};
          break;
        default:
          break;
      }
      row[key] = value;
      expected.push_back(value);
    }
    const std::string text = row.dump();
    for (int k = 0; k < keys; ++k) {
      ASSERT_EQ(JsonGetString(std::to_string(k), text, 40), expected[k]) << text;
    }
    std::string list = R"({"ReturnValue":1,"List":[)" + text + "," + text + "]}";
    ASSERT_EQ(JsonGetInt("ReturnValue", list, 0), 1) << list;
  }
}

// Random GBK texts, second bytes of 0x5C among them, as string values of a
// GBK reply (their quotes written as escapes): each
// reads back exactly as it was, through the free readers, the row index and
// the list reader, and the values after it are not disturbed.
TEST(JsonFuzz, GbkTextsReadBackAsTheyWere) {
  fuzz::Bytes gen(5104);
  const auto text = [&gen] {
    std::string t;
    const size_t characters = gen.Next() % 12;
    for (size_t i = 0; i < characters; ++i) {
      const uint32_t r = gen.Next();
      if (r % 3 == 0) {
        // ASCII, a quote written as its escape (no backslash of its own:
        // an escaped backslash before "u" would read as an escape again).
        const char c = static_cast<char>(0x20 + r / 3 % 0x5F);
        if (c == '"')
          t += "\\u0022";
        else
          t += c == '\\' ? '/' : c;
      } else {
        // A lead byte, then a second byte, often 0x5C (as in 淺 9C 5C).
        t += static_cast<char>(0x81 + r / 3 % 0x7E);
        const uint32_t second = r / 381 % 0xBF;
        t += r % 2 ? '\\' : static_cast<char>(second == 0x3F ? 0x40 : 0x40 + second);
      }
    }
    return t;
  };
  const auto plain = [](std::string t) {
    for (size_t at = GbkFind(t, "\\u0022"); at != std::string::npos; at = GbkFind(t, "\\u0022"))
      t.replace(at, 6, 1, '"');
    return t;
  };
  for (int i = 0; i < fuzz::kRounds / 4; ++i) {
    const std::string a = text(), b = text();
    const std::string reply = "{\"ReturnValue\":1,\"List\":[{\"0\":\"" + a + "\",\"1\":\"" + b +
                              "\",\"2\":7},{\"0\":\"" + b + "\",\"2\":8}],\"a\":\"" + a + "\",\"n\":9}";
    ExactBlock block(reply);
    const std::string_view r = block.View();
    SCOPED_TRACE(reply);
    ASSERT_EQ(JsonGetString("a", r, 100), plain(a));
    ASSERT_EQ(JsonGetWString("a", r, 100), WideFromGbk(plain(a)));
    ASSERT_EQ(JsonGetInt("n", r, -1), 9);
    JsonListReader list(r, "List");
    JsonRowIndex row;
    ASSERT_TRUE(list.Next(row));
    ASSERT_EQ(row.GetString("0", 100), plain(a));
    ASSERT_EQ(row.GetString("1", 100), plain(b));
    ASSERT_EQ(row.GetInt("2", -1), 7);
    ASSERT_TRUE(list.Next(row));
    ASSERT_EQ(row.GetWString("0", 100), WideFromGbk(plain(b)));
    ASSERT_EQ(row.GetInt("2", -1), 8);
    ASSERT_FALSE(list.Next(row));
  }
}

TEST(JsonFuzz, RandomTextsThroughTheWriters) {
  fuzz::Bytes gen(2104);
  for (int i = 0; i < fuzz::kRounds / 4; ++i) {
    std::string narrow = gen.Random(48);
    std::u16string wide = gen.Wide(24);
    std::string out;
    JsonPutString(out, "s", std::string_view(narrow), true, 936, i & 1);
    JsonPutWString(out, "w", std::u16string_view(wide), true, i & 2);
    JsonPutHex(out, "h", narrow, true);
    JsonPutBase64(out, "b", narrow, true);
    JsonPutDouble(out, "d", static_cast<double>(gen.Next()) / 7.0, static_cast<int>(i % 9), false,
                  i & 1, i & 2);
    ASSERT_LE(JsonGetString("s", out, 50).size(), 50u);
    // A UTF-16 text reads back as written (up to a NUL unit).
    if (!(i & 2)) {
      std::u16string wback = JsonGetWString("w", out, 500);
      ASSERT_EQ(wback, wide.substr(0, wide.find(u'\0')));
    }
  }
}

}  // namespace
