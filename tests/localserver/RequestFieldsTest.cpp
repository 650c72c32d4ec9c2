// The reader of plain requests: what it takes it reads exactly as the JSON
// library does; everything else it leaves to the library.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "localserver/RequestFields.h"

using namespace localserver;

namespace {

struct Case {
  const char* body;
  bool taken;  // by the plain reader
};

// The members of both readings, compared one by one.
void ExpectSameAsLibrary(const std::string& body, const RequestFields& fast) {
  RequestFields slow;
  ASSERT_TRUE(FieldsFromJson(nlohmann::json::parse(body), slow)) << body;
  ASSERT_EQ(fast.members.size(), slow.members.size()) << body;
  for (const auto& [key, value] : slow.members) {
    const RequestValue* v = fast.Find(key);
    ASSERT_NE(v, nullptr) << key << " in " << body;
    EXPECT_TRUE(*v == value) << key << " in " << body;
  }
}

TEST(RequestFields, PlainShapesAreReadAsTheLibraryReadsThem) {
  const Case cases[] = {
      {R"({"RequestName":"sSqlQuery","TimeStamp":1712345678,"cUserAc":"admin","iRand":1234,)"
       R"("nCRC":4294967295,"acsType":[65568,-16,4293918720,0],"xSql":"AB+/CD=="})", true},
      {R"({})", true},
      {R"(  {  "a" : "" , "b" : null , "c" : true , "d" : false , "e" : [ ] }  )", true},
      {R"({"q":"it's 'quoted' / [x] {y}: z,"})", true},
      {R"({"n":0,"m":-0,"k":-123456789012345678,"l":123456789012345678})", true},
      {R"({"":"empty key"})", true},
      // Left to the library: escapes, text beyond ASCII, DEL, numbers with
      // a fraction, an exponent or more than 18 digits, keys sent twice,
      // nested objects and arrays, arrays of texts.
      {R"({"a":"\"quoted\""})", false},
      {R"({"a":"\u5f20"})", false},
      {"{\"a\":\"\xd5\xc5\"}", false},        // GBK bytes
      {"{\"a\":\"\xe5\xbc\xa0\"}", false},    // UTF-8
      {"{\"a\":\"\x7f\"}", false},
      {R"({"w":2.5})", false},
      {R"({"w":1e3})", false},
      {R"({"w":1234567890123456789})", false},
      {R"({"w":18446744073709551616})", false},
      {R"({"a":1,"a":2})", false},
      {R"({"o":{"x":1}})", false},
      {R"({"t":[[1]]})", false},
      {R"({"t":["x"]})", false},
      {R"({"t":[1.5]})", false},
      {"\xef\xbb\xbf{\"a\":1}", false},        // byte order mark
      // Not JSON at all: the library's error stands.
      {R"({"a":01})", false},
      {R"({"a":-})", false},
      {R"({"a":1,})", false},
      {R"({"a":1} x)", false},
      {R"({"a" 1})", false},
      {R"({"a":tru})", false},
      {R"([1])", false},
      {R"("a")", false},
      {"", false},
  };
  for (const Case& c : cases) {
    RequestFields fast;
    const bool taken = ReadPlainRequest(c.body, fast);
    EXPECT_EQ(taken, c.taken) << c.body;
    if (taken) ExpectSameAsLibrary(c.body, fast);
  }
}

TEST(RequestFields, ValuesOfTheReadRequest) {
  RequestFields f;
  ASSERT_TRUE(ReadPlainRequest(
      R"({"RequestName":"sSqlQuery","iRand":-7,"nCRC":4294967295,"acsType":[65568,-16],"x":null,"s":""})",
      f));
  ASSERT_NE(f.Find("RequestName"), nullptr);
  EXPECT_EQ(f.Find("RequestName")->kind, RequestValue::String);
  EXPECT_EQ(f.Find("RequestName")->s, "sSqlQuery");
  EXPECT_EQ(f.Find("iRand")->kind, RequestValue::Integer);
  EXPECT_EQ(f.Find("iRand")->i, -7);
  EXPECT_EQ(f.Find("nCRC")->kind, RequestValue::Unsigned);
  EXPECT_EQ(f.Find("nCRC")->u, 4294967295u);
  const RequestValue* acs = f.Find("acsType");
  ASSERT_EQ(acs->kind, RequestValue::Array);
  ASSERT_EQ(acs->items.size(), 2u);
  EXPECT_EQ(acs->items[0].u, 65568u);
  EXPECT_EQ(acs->items[1].i, -16);
  EXPECT_EQ(f.Find("x")->kind, RequestValue::Null);
  EXPECT_EQ(f.Find("s")->kind, RequestValue::String);
  EXPECT_EQ(f.Find("s")->s, "");
  EXPECT_EQ(f.Find("missing"), nullptr);
}

// The library's reading keeps the last of a key sent twice, and copies its
// texts: they outlive the parsed tree.
TEST(RequestFields, LibraryReadingKeepsTheLastValueAndOwnsItsTexts) {
  RequestFields f;
  {
    const nlohmann::json j = nlohmann::json::parse(R"({"a":"first","a":"\u5f20","w":2.5,"o":{"x":1}})");
    ASSERT_TRUE(FieldsFromJson(j, f));
  }
  ASSERT_EQ(f.members.size(), 3u);
  EXPECT_EQ(f.Find("a")->s, "\xe5\xbc\xa0");
  EXPECT_EQ(f.Find("w")->kind, RequestValue::Float);
  EXPECT_EQ(f.Find("w")->d, 2.5);
  EXPECT_EQ(f.Find("o")->kind, RequestValue::Object);
  EXPECT_FALSE(FieldsFromJson(nlohmann::json::array({1}), f));
}

}  // namespace
