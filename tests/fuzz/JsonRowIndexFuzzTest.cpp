// The row index against the plain key search: for random and awkward texts
// and every key that could be asked, each indexed read gives exactly what the
// free reader gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/Json.h"
#include "tests/fuzz/FuzzBytes.h"

namespace {

using fuzz::ExactBlock;

// Keys to ask: fixed ones, and every quoted piece of the text (so that keys
// that occur, twice or nested or as values, are asked as well).
std::vector<std::string> KeysOf(std::string_view text) {
  std::set<std::string> keys = {"", "0", "1", "2", "v", "a", "b", "List", "missing", "a\"2",
                                "C:\\\\", "x y"};
  for (size_t open = text.find('"'); open != std::string_view::npos;
       open = text.find('"', open + 1)) {
    const size_t close = text.find('"', open + 1);
    if (close == std::string_view::npos) break;
    if (close - open <= 70) keys.insert(std::string(text.substr(open + 1, close - open - 1)));
  }
  return {keys.begin(), keys.end()};
}

// In both encodings: the index reads in its own as the free readers do.
void ExpectSameReadsIn(std::string_view text, JsonEncoding e) {
  JsonRowIndex index(text, e);
  // The keys asked in sorted order, then backwards: each read starts its
  // search where the one before left off.
  std::vector<std::string> keys = KeysOf(text);
  const size_t asked = keys.size();
  keys.insert(keys.end(), keys.rbegin(), keys.rbegin() + static_cast<std::ptrdiff_t>(asked));
  for (const std::string& key : keys) {
    SCOPED_TRACE(testing::Message() << (e == JsonEncoding::kGbk ? "GBK" : "UTF-8") << " key ["
                                    << key << "] in [" << std::string(text) << "]");
    ASSERT_EQ(index.FindKey(key), JsonFindKey(key, text, e));
    for (size_t n : {0, 3, 63}) {
      ASSERT_EQ(index.GetString(key, n), JsonGetString(key, text, n, false, e));
      ASSERT_EQ(index.GetString(key, n, true), JsonGetString(key, text, n, true, e));
      ASSERT_EQ(index.GetWString(key, n), JsonGetWString(key, text, n, e));
      // The raw body decodes to what the wide reader gives.
      const std::optional<std::string_view> body = index.GetStringBody(key);
      ASSERT_EQ(body ? JsonDecodeW(*body, n, e) : std::u16string(), JsonGetWString(key, text, n, e));
    }
    ASSERT_EQ(index.GetInt(key, -7), JsonGetInt(key, text, -7, e));
    const double d1 = index.GetDouble(key, -7.5), d2 = JsonGetDouble(key, text, -7.5, e);
    ASSERT_TRUE(d1 == d2 || (d1 != d1 && d2 != d2)) << d1 << " " << d2;
    ASSERT_EQ(index.GetBool(key, 5), JsonGetBool(key, text, 5, e));
    ASSERT_EQ(index.GetByte(key, 9), JsonGetByte(key, text, 9, e));
    ASSERT_EQ(index.GetShort(key, 9), JsonGetShort(key, text, 9, e));
    std::string a = "x", b = "y";
    ASSERT_EQ(index.GetHex(key, a, 4), JsonGetHex(key, text, b, 4, e));
    ASSERT_EQ(a, b);
    ASSERT_EQ(index.GetBase64(key, a, 40), JsonGetBase64(key, text, b, 40, e));
    ASSERT_EQ(a, b);
    std::vector<uint32_t> va{1}, vb{1};
    ASSERT_EQ(index.GetIntArray(key, va, -5, 1000), JsonGetIntArray(key, text, vb, -5, 1000, e));
    ASSERT_EQ(va, vb);
  }
}

void ExpectSameReads(std::string_view text) {
  ExpectSameReadsIn(text, JsonEncoding::kGbk);
  ExpectSameReadsIn(text, JsonEncoding::kUtf8);
}

// Texts that pin the search's odd cases: first occurrence, a first
// occurrence without its colon, nested objects, string values equal to keys,
// arrays, escaped quotes and backslashes, "%20" blanks, NULs and open ends.
const char* const kTricky[] = {
    R"({"a":"b","b":5})",
    R"({"0":"2","1":"x","2":77})",
    R"({"0" : "2" , "2" : 77})",
    R"({"0":%20"2","2":%2077})",
    R"({"a":["2","x"],"2":77})",
    R"(["v",{"v":12}])",
    R"({"a":"\"2","2":77})",
    R"({"a":"x\"2\":5","2":77})",
    R"({"a":"C:\\","2":77})",
    R"({"a":"C:\\\\","C:\\\\":3})",
    R"({"x":{"2":3},"2":4})",
    R"({"L":[{"0":"a","2":"b"}],"2":"c"})",
    R"({"x":[["2"],{"2":6}]})",
    R"({"2" 1,"2":2})",
    R"({"2":1,"2":2,"2" :3})",
    R"("2":5)",
    R"({"a":"2")",
    R"({"a":"2,"2":1})",
    R"({"v":"QUJD","h":"0aFF","n":[3,-1,7],"w":"\u4E2D\u6587","b":true,"d":-1e999})",
    R"({"v":null,"w":"","x":" 7x","y":"12","z":99999999999,"t":TRUE,"f":"0"})",
    R"({"v" : [ 1 , 2 ] , "w":"a b","x":"\xE4\xB8\xAD","y":"\x41"})",
    R"({}}}{"v":1]]],"w":[[[{"v":2})",
    R"(:"v":"v":"v":1)",
    // GBK characters whose second byte is a backslash (運 DF 5C, 淺 9C 5C),
    // one right before a closing quote, one before "n", one after a UTF-8
    // looking start (鈴 E2 8F).
    "{\"a\":\"\xDF\x5C\",\"b\":\"\xE2\x8F\x9C\x5C\",\"c\":\"\xDF\x5Cn\",\"v\":\"\xDF\x5C\\\"\"}",
    "{\"List\":[{\"0\":\"\xE2\x8F\x9C\x5C\"},{\"0\":\"x\"}],\"1\":\"\xDF\x5C\\u0041\"}",
};

TEST(JsonRowIndexFuzz, TrickyTextsReadAsTheKeySearchReadsThem) {
  for (const char* text : kTricky) ExpectSameReads(ExactBlock(text).View());
  // A NUL ends the text for both.
  const std::string withNul("{\"a\":1}\0{\"b\":2}", 15);
  ExpectSameReads(ExactBlock(withNul).View());
}

TEST(JsonRowIndexFuzz, WideRowsUseTheTableAndStillFindTheFirstKey) {
  // More keys than a row is searched straight through, with repeats, keys
  // sharing long heads and values naming keys.
  for (int width : {10, 47, 48, 49, 200}) {
    std::string text = "{";
    for (int k = 0; k < width; ++k) {
      const std::string key = k % 3 ? "cGoodsName" + std::to_string(k) : std::to_string(k % 17);
      text += "\"" + key + "\":" + (k % 4 ? std::to_string(k) : "\"" + std::to_string(k + 1) + "\"");
      text += ",";
    }
    text += "\"end\":1}";
    ExpectSameReads(ExactBlock(text).View());
  }
}

TEST(JsonRowIndexFuzz, RandomAndMutatedTextsReadAsTheKeySearchReadsThem) {
  fuzz::Bytes gen(1204);
  const std::string_view alphabet = "{}[]\":,\\ 0123abvx%2u\xE4\xB8\xAD";
  for (int i = 0; i < fuzz::kRounds / 10; ++i) {
    std::string input;
    switch (i % 3) {
      case 0: input = gen.From(alphabet, 80); break;
      case 1: input = gen.Mutate(kTricky[gen.Next() % std::size(kTricky)]); break;
      default: input = gen.Random(60);
    }
    ExpectSameReads(ExactBlock(input).View());
    if (HasFailure()) return;
  }
}

// Walking a list with ResetNext gives the objects JsonNextObject gives, each
// indexed as Reset indexes it.
void ExpectSameWalkIn(std::string_view list, JsonEncoding e) {
  size_t pos = 0, walked = 0;
  std::string_view object;
  JsonRowIndex index(e);
  while (JsonNextObject(list, pos, object, e)) {
    SCOPED_TRACE(testing::Message() << (e == JsonEncoding::kGbk ? "GBK" : "UTF-8") << " object ["
                                    << std::string(object) << "] of [" << std::string(list) << "]");
    ASSERT_TRUE(index.ResetNext(list, walked));
    ASSERT_EQ(walked, pos);
    ASSERT_EQ(index.Text(), object);
    JsonRowIndex plain(object, e);
    for (const std::string& key : KeysOf(object)) {
      ASSERT_EQ(index.FindKey(key), plain.FindKey(key)) << key;
      ASSERT_EQ(index.GetString(key, 63), plain.GetString(key, 63)) << key;
      ASSERT_EQ(index.GetStringBody(key), plain.GetStringBody(key)) << key;
      ASSERT_EQ(index.GetWString(key, 63), plain.GetWString(key, 63)) << key;
      ASSERT_EQ(index.GetInt(key, -7), plain.GetInt(key, -7)) << key;
    }
  }
  const size_t before = walked;
  ASSERT_FALSE(index.ResetNext(list, walked)) << std::string(list);
  ASSERT_EQ(walked, before);
}

void ExpectSameWalk(std::string_view list) {
  ExpectSameWalkIn(list, JsonEncoding::kGbk);
  ExpectSameWalkIn(list, JsonEncoding::kUtf8);
}

TEST(JsonRowIndexFuzz, ResetNextWalksAListAsJsonNextObject) {
  for (const char* text : kTricky) ExpectSameWalk(ExactBlock(text).View());
  const char* const lists[] = {
      R"({"0":1,"1":"a"},{"0":2,"1":"b\"}"},{"0":3})",
      R"({"a":"x\\"},{"b":"\\\""}, {"c":[1,{"d":2}],"e":{"f":"}"}})",
      R"(  {"a":1} , [ {"b":2} ] {"c":"open)",
      R"({"a":{"b":{"c":1}}},{"a":%20"2" ,"a":3})",
  };
  for (const char* text : lists) ExpectSameWalk(ExactBlock(text).View());
  const std::string withNul("{\"a\":\"x\0y\"},{\"b\":1}", 19);
  ExpectSameWalk(ExactBlock(withNul).View());
  fuzz::Bytes gen(2207);
  const std::string alphabet("{}[]\":,\\ 01ab%2\0\xDF", 17);
  for (int i = 0; i < fuzz::kRounds / 10; ++i) {
    const std::string input = i % 2 ? gen.From(alphabet, 90) : gen.Mutate(lists[gen.Next() % std::size(lists)]);
    ExpectSameWalk(ExactBlock(input).View());
    if (HasFailure()) return;
  }
}

// Reading a list with JsonListReader gives the objects ResetNext gives over
// JsonListBody, the same text (where it stands in the reply) each indexed
// alike.
void ExpectSameListReadIn(std::string_view text, JsonEncoding e) {
  const std::string_view list = JsonListBody(text, "List", e);
  JsonListReader reader(text, "List", e);
  JsonRowIndex general(e), read;
  size_t pos = 0;
  for (;;) {
    const bool more = general.ResetNext(list, pos);
    SCOPED_TRACE(testing::Message() << (e == JsonEncoding::kGbk ? "GBK" : "UTF-8") << " list of ["
                                    << std::string(text) << "] at " << pos);
    ASSERT_EQ(reader.Next(read), more);
    if (!more) break;
    ASSERT_EQ(read.Text().data(), general.Text().data());
    ASSERT_EQ(read.Text(), general.Text());
    for (const std::string& key : KeysOf(general.Text())) {
      ASSERT_EQ(read.FindKey(key), general.FindKey(key)) << key;
      ASSERT_EQ(read.GetString(key, 63), general.GetString(key, 63)) << key;
      ASSERT_EQ(read.GetStringBody(key), general.GetStringBody(key)) << key;
      ASSERT_EQ(read.GetStringBody(key), JsonRowIndex(general.Text(), e).GetStringBody(key)) << key;
    }
  }
  // Past the end it stays at the end.
  ASSERT_FALSE(reader.Next(read));
}

void ExpectSameListRead(std::string_view text) {
  ExpectSameListReadIn(text, JsonEncoding::kGbk);
  ExpectSameListReadIn(text, JsonEncoding::kUtf8);
}

TEST(JsonRowIndexFuzz, ListReaderReadsAListAsJsonListBodyAndResetNext) {
  const char* const replies[] = {
      R"({"ReturnValue":1,"iTotal":3,"bEnd":true,"List":[{"0":1,"1":"a"},{"0":2,"1":"b]"},{"0":3}]})",
      R"({"List":[]})",
      R"({"List": [ {"a":1} , {"b":[1,[2]]},{"c":"x\"}, {"d":"\""} ]  ,"List2":[{"e":5}]})",
      R"({"List":%20[{"a":1}],"x":[{"b":2}]})",
      R"({"List":[{"a":1]},{"b":2}],"z":[{"c":3}]})",
      R"({"List":[{"a":[1}],{"b":2}]})",
      R"({"List":[{"a":1},"s",{"b":2}],"t":{"c":3}})",
      R"({"List":[{"a":1},[{"b":2}],{"c":3}]})",
      R"({"List":[{"a":1}{"b":2}]})",
      R"({"List":[{":":1},{"b":2}],"c":{"d":3}})",
      R"({"List":[{}]":{"x":1}})",
      R"({"List":[{"a":"open)",
      R"({"List":[{"a":1},{"b":2})",
      R"({"List":{"a":1},{"b":2}})",
      R"({"List":5,"x":{"a":1}})",
      R"({"Other":[{"a":1}]})",
      R"("List":[{"a":1}],{"b":2})",
      "{\"List\":[{\"a\":\"\xE2\x8F\x9C\x5C\"},{\"b\":\"\xDF\x5C\"}],\"c\":[{\"d\":1}]}",
  };
  for (const char* text : replies) ExpectSameListRead(ExactBlock(text).View());
  const std::string withNul("{\"List\":[{\"a\":1},{\"b\":\"x\0\"},{\"c\":3}]}", 37);
  ExpectSameListRead(ExactBlock(withNul).View());
  fuzz::Bytes gen(3301);
  const std::string alphabet("{}[]\":,\\ 01ab%2\0\xDF", 18);
  for (int i = 0; i < fuzz::kRounds / 10; ++i) {
    std::string input;
    switch (i % 3) {
      case 0: input = "{\"List\":[" + gen.From(alphabet, 90); break;
      case 1: input = gen.Mutate(replies[gen.Next() % std::size(replies)]); break;
      default: input = "{\"List\":" + gen.Mutate(replies[gen.Next() % std::size(replies)]);
    }
    ExpectSameListRead(ExactBlock(input).View());
    if (HasFailure()) return;
  }
}

// Wide rows one after another through one index, as a list reply's rows
// come: the same keys again (the table kept), a key twice, the same keys in
// another order, a long key, a narrow row between wide ones; each row reads
// as the plain search reads it.
TEST(JsonRowIndexFuzz, WideRowsInARowReadAsTheKeySearchReadsThem) {
  auto row = [](int width, int seed, const std::string& extra, bool reversed) {
    std::vector<std::string> pairs;
    for (int k = 0; k < width; ++k)
      pairs.push_back("\"" + std::to_string(k) + "\":" +
                      (k % 2 ? std::to_string(k * seed) : "\"v" + std::to_string(k + seed) + "\""));
    if (reversed) std::reverse(pairs.begin(), pairs.end());
    std::string text = "{";
    for (const std::string& pair : pairs) text += pair + ",";
    return text + extra + "\"end\":" + std::to_string(seed) + "}";
  };
  const std::string rows[] = {
      row(62, 1, "", false),
      row(62, 2, "", false),
      row(62, 3, "\"5\":\"again\",", false),
      row(62, 4, "", false),
      row(62, 5, "", true),
      row(62, 6, "\"cGoodsName\":\"long\",", false),
      row(62, 7, "\"cGoodsName\":\"long\",", false),
      row(62, 8, "\"cGoodsNamf\":\"long\",", false),
      row(3, 9, "", false),
      row(62, 10, "", false),
      row(61, 11, "\"61\":1,", false),
      row(62, 12, "", false),
      row(49, 13, "", false),
      row(62, 14, "", false),
      // Two long keys alike in their first seven bytes, then the first twice.
      row(62, 15, "\"cGoodsName\":\"a\",\"cGoodsNamf\":\"b\",", false),
      row(62, 16, "\"cGoodsName\":\"a\",\"cGoodsName\":\"b\",", false),
  };
  fuzz::Bytes gen(4409);
  for (int round = 0; round < 40; ++round) {
    std::string list;
    for (int n = 0; n < 12; ++n) {
      // The rows in order first, then in random orders.
      const std::string& r = rows[round == 0 ? n % std::size(rows) : gen.Next() % std::size(rows)];
      list += (n ? "," : "") + r;
    }
    JsonRowIndex index;
    size_t pos = 0;
    for (int n = 0; n < 12; ++n) {
      ASSERT_TRUE(index.ResetNext(list, pos));
      const std::string_view object = index.Text();
      for (const std::string& key : KeysOf(object)) {
        SCOPED_TRACE(testing::Message() << "key [" << key << "] in [" << std::string(object) << "]");
        ASSERT_EQ(index.FindKey(key), JsonFindKey(key, object));
        // Twice: the second read starts where the first found its key.
        for (int again = 0; again < 2; ++again)
          ASSERT_EQ(index.GetString(key, 63), JsonGetString(key, object, 63));
        const std::optional<std::string_view> body = index.GetStringBody(key);
        ASSERT_EQ(body ? JsonDecodeW(*body, 63) : std::u16string(), JsonGetWString(key, object, 63));
        ASSERT_EQ(body, JsonRowIndex(object).GetStringBody(key));
        ASSERT_EQ(index.GetInt(key, -7), JsonGetInt(key, object, -7));
      }
    }
    ASSERT_FALSE(index.ResetNext(list, pos));
  }
}

TEST(JsonRowIndexFuzz, ResetReusesTheIndexForTheNextRow) {
  const std::string reply =
      R"({"List":[{"0":"a","1":2,"2":"x"},{"1":5,"0":"b"},{"2":"1","0":"c","1":7},{}]})";
  std::string_view list = JsonListBody(reply, "List");
  size_t pos = 0;
  std::string_view object;
  JsonRowIndex index;
  std::vector<std::string> read;
  while (JsonNextObject(list, pos, object)) {
    index.Reset(object);
    read.push_back(index.GetString("0", 10) + "/" + std::to_string(index.GetInt("1", -1)) + "/" +
                   index.GetString("2", 10));
    ExpectSameReads(object);
  }
  EXPECT_EQ(read, (std::vector<std::string>{"a/2/x", "b/5/", "c/7/1", "/-1/"}));
}

}  // namespace
