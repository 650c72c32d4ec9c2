// The waybill reply read through the reply's index against the key search
// it replaced: for replies shaped as the server sends them and for hostile
// ones, the record and the lines are the same byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/Json.h"
#include "common/TextCodec.h"
#include "refdata/RecordStores.h"
#include "refdata/WaybillCache.h"
#include "refdata/WaybillLayout.h"
#include "tests/refdata/WaybillReplyByKeySearch.h"

namespace {

// Reads a fixed char field up to its first NUL or its full size, so a text filled to capacity with
// no terminator still yields only its own bytes.
std::string Text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// UTF-8 of a wide text, as the server writes strings.
std::string U8(std::u16string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    // A high surrogate is joined with the unit after it into one code point, e.g. D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; a high surrogate in the last place is not joined
    // and is written as three bytes.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    // One to four bytes chosen by range, e.g. 0x674E takes the three-byte branch and gives E6 9D
    // 8E.
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// `"key":value` for every keyed field of a layout, each kind with a value
// of its own (texts long enough to be cut, Chinese, Korean and escapes).
std::string Members(std::span<const LayoutField> layout, int seed) {
  std::string out;
  // Each field takes the next k from the seed, so two calls with different seeds give different
  // values for the same keys.
  int k = seed;
  for (const LayoutField& f : layout) {
    const std::string key = std::string("\"") + f.name + "\":";
    ++k;
    switch (f.type) {
      // Small k gives negative values, e.g. seed 0 and the first field give 1 * 1009 - 40000 =
      // -38991.
      case LayoutType::Int32: out += key + std::to_string(k * 1009 - 40000) + ","; break;
      // Every fifth k writes 300, more than a byte holds, so the readers' handling of an
      // out-of-range byte is compared too.
      case LayoutType::Byte: out += key + std::to_string(k % 5 == 0 ? 300 : k) + ","; break;
      // Written as k, a point, k % 7 and a 5, e.g. k = 9 gives 9.25.
      case LayoutType::Double: out += key + std::to_string(k) + "." + std::to_string(k % 7) + "5,"; break;
      case LayoutType::Text:
        switch (k % 5) {
          case 0: out += key + "\"" + U8(u"李先生 김민수 ") + std::string(f.size, 'x') + "\","; break;
          case 1: out += key + "\"\\u674E\\uAE40 a\\u0022b\\u005Cc\\u002F\","; break;
          case 2: out += key + "\"" + U8(u"上海市浦东新区世纪大道一百号某某大厦二十三楼") + "\","; break;
          case 3: out += key + "null,"; break;
          default: out += key + "\"T-" + std::to_string(k) + "\","; break;
        }
        break;
      // The date and the reserved areas get no key here.
      default: break;
    }
  }
  return out;
}

std::string List(std::span<const LayoutField> layout, int objects, int seed) {
  std::string out = "[";
  for (int n = 0; n < objects; ++n) {
    // Objects step the seed by 3, so neighbouring objects hold different values and a line read
    // from the wrong object shows.
    std::string members = Members(layout, seed + n * 3);
    // Members leaves a trailing comma, which is dropped so the object closes with a valid "}".
    members.pop_back();
    out += (n ? ",{" : "{") + members + "}";
  }
  return out + "]";
}

// The goods lines as the server names their keys.
std::string GoodsList(int objects) {
  std::string out = "[";
  for (int n = 0; n < objects; ++n) {
    // The quantity is n + 2; the unit is longer than its 15 bytes so it is cut; the goods text
    // holds brackets and braces inside a string, which must not end the object.
    out += std::string(n ? "," : "") + "{\"ixQuantity\":" + std::to_string(n + 2) +
           ",\"fxPrice\":12.5,\"fxGCRate\":0.13,\"fxGCustom\":4.25,\"fxgWeight\":1.75,"
           "\"cxGUnit\":\"PCS-LONGER-THAN-SIXTEEN\",\"cxGoods\":\"" +
           U8(u"棉质T恤 [cotton] }{") + "\",\"cxGoodsA\":\"tee\",\"cxGCodeA\":\"6109100000\","
           "\"cxGCodeB\":\"B\",\"cxGCodeC\":\"C\"}";
  }
  return out + "]";
}

// A reply as the server sends it: the return value, the record's keys, the
// goods list, then the piece list.
std::string ServerReply(int pieces, int goods) {
  // Members ends with a comma, so dDate follows it directly; the piece list uses seed 40 so its
  // values differ from the record's.
  return "{\"ReturnValue\":1," + Members(WaybillRecordLayout(), 0) +
         "\"dDate\":\"2026-12-08 10:30:00\",\"GoodsList\":" + GoodsList(goods) +
         ",\"WeightList\":" + List(PieceLineLayout(), pieces, 40) + "}";
}

struct Case {
  const char* name;
  std::string reply;
};

std::vector<Case> Cases() {
  const std::string server = ServerReply(2, 2);
  // Half the reply breaks off in the middle of a value, leaving strings and lists open.
  std::string cut = server.substr(0, server.size() / 2);
  std::string withNul = server;
  // The opening quote of the "cMemo" key becomes a NUL byte; the string keeps its full length, so
  // the keys after the NUL still reach the readers.
  withNul[server.find("\"cMemo\"")] = '\0';
  return {
      {"empty", ""},
      {"not JSON", "garbage \x01\xff"},
      {"only the return value", R"({"ReturnValue":1})"},
      {"server reply", server},
      {"server reply, no lines", ServerReply(0, 0)},
      {"server reply, many lines", ServerReply(30, 25)},
      {"server reply cut in half", cut},
      {"server reply with a NUL", withNul},
      {"lists first", "{\"WeightList\":" + List(PieceLineLayout(), 2, 7) +
                          ",\"GoodsList\":" + GoodsList(1) + "," +
                          Members(WaybillRecordLayout(), 3) + "\"dDate\":\"2026-01-02\"}"},
      // Keys of the record inside the lines' objects, before the record's own.
      {"record keys in a piece first",
       R"({"WeightList":[{"cNum":"PIECE","icID":5,"fWeight":9.5,"nState":3,"cxNo":"P1"}],)"
       R"("cNum":"REC","icID":7,"fWeight":1.5,"nState":1})"},
      {"record keys in a deeper object first",
       R"({"x":{"y":{"cNum":"DEEP","irID":3}},"cNum":"REC","irID":4})"},
      {"duplicate keys", R"({"cNum":"FIRST","cNum":"SECOND","iItem":1,"iItem":2,"fWeight":3,"fWeight":4})"},
      {"first occurrence without a colon", R"({"a":["cNum"],"cNum" "x","cNum":"y","iItem" 5,"iItem":6})"},
      {"key in a string value",
       R"({"cMemo":"\"cNum\":\"VALUE\",\"GoodsList\":[{\"cxGoods\":\"no\"}]","cNum":"REC","GoodsList":[{"cxGoods":"yes"}]})"},
      {"keys as values", R"({"cNum":"cSender","cSender":"cNum","WeightList":"WeightList"})"},
      {"escapes and backslash endings",
       R"({"cMemo":"a\\","cNum":"b\"c\\\"d","cSender":"\u0000x","cReceiver":"\uD83D\uDE00 \uAE40","cMName":"\uAE40\uBBFC"})"},
      {"numbers out of range",
       R"({"irID":99999999999,"icID":-99999999999,"nState":256,"nFrom":-1,"nItemType":"7","fWeight":1e400,"fAmount":"-0","iItem":"12abc","nLanguage":" 3"})"},
      {"bare and null values", R"({"cNum":12345,"cSender":true,"cReceiver":null,"iItem":null,"fWeight":"x"})"},
      {"blanks and %20", "{ \"cNum\" : \"A\" ,\t\"iItem\"%20:%205 ,\r\n\"dDate\" : \"2025-03-04\" }"},
      {"short and odd dates", R"({"dDate":"2026-1-2"})"},
      {"odd date", R"({"dDate":"abcd-ef-ghij"})"},
      {"lists not arrays", R"({"WeightList":{"ixLong":4},"GoodsList":"[{\"fxPrice\":1}]","cNum":"A"})"},
      {"list left open", R"({"cNum":"A","WeightList":[{"ixLong":4},{"ixLong":)"},
      {"object with nested array", R"({"WeightList":[{"ixLong":1,"a":[1,{"ixLong":2}],"ixWidth":3},{"ixLong":5}],"GoodsList":[]})"},
      {"unbalanced brackets in a line", R"({"WeightList":[{"ixLong":1,"a":]},{"ixLong":2}],"GoodsList":[{"ixQuantity":1]}]})"},
      {"list text twice", R"({"GoodsList":[{"ixQuantity":1}],"GoodsList":[{"ixQuantity":2}]})"},
      {"top-level array", R"([{"cNum":"A"},{"cNum":"B"}])"},
      {"text exactly at capacity", "{\"cMoney\":\"USD\",\"cPayDir\":\"ABCD\",\"cOrigin\":\"" +
                                       U8(u"中国") + "\",\"cZizKind\":\"" + U8(u"国际特快专递服务八个") + "\"}"},
  };
}

// Each case is traced by its name, so a failure names the reply it came from.
TEST(WaybillReplyReadTest, SameAsTheKeySearchForEveryCase) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(keysearch::SameAsKeySearch(c.reply));
  }
}

// What the key search gives where keys repeat or nest, so a reader that
// keeps only the record's own keys would show here.
TEST(WaybillReplyReadTest, FirstOccurrenceAtAnyDepthWins) {
  struct Expect {
    const char* reply;
    const char* cNum;
    int32_t icID;
    size_t pieces;
  };
  // A piece's cNum and icID come before the record's and win, and the one piece is still read; the
  // first of duplicate keys wins; a key inside a string value does not count; a "cNum" found with
  // no colon after it yields an empty text even though "cNum":"y" follows; a list given as a
  // string yields no pieces.
  const Expect cases[] = {
      {R"({"WeightList":[{"cNum":"PIECE","icID":5}],"cNum":"REC","icID":7})", "PIECE", 5, 1},
      {R"({"cNum":"FIRST","cNum":"SECOND","icID":1,"icID":2})", "FIRST", 1, 0},
      {R"({"cMemo":"\"cNum\":\"VALUE\"","cNum":"REC"})", "REC", 0, 0},
      {R"({"a":["cNum"],"cNum" "x","cNum":"y"})", "", 0, 0},
      {R"({"WeightList":"WeightList","cNum":"A"})", "A", 0, 0},
  };
  for (const Expect& e : cases) {
    SCOPED_TRACE(e.reply);
    InputWaybillRecord record;
    CWaybillCache::PieceList pieces;
    CWaybillCache::GoodsList goods;
    CWaybillCache::ReadReply(e.reply, record, pieces, goods);
    // Text stops at the field's size, so an unterminated field compares by its bytes alone.
    EXPECT_EQ(e.cNum, Text(record.waybill.cNum, sizeof record.waybill.cNum));
    EXPECT_EQ(e.icID, record.waybill.icID);
    EXPECT_EQ(e.pieces, pieces.size());
  }
}

// The index given by the caller serves the record and stays usable for the
// caller's own keys afterwards.
TEST(WaybillReplyReadTest, CallersIndexReadsTheSame) {
  const std::string reply = ServerReply(2, 3);
  // The index is built once over the reply; ReadReply reads from it, and the caller's own lookups
  // below use the same index.
  JsonRowIndex index(reply);
  InputWaybillRecord record, expected;
  CWaybillCache::PieceList pieces, expectedPieces;
  CWaybillCache::GoodsList goods, expectedGoods;
  CWaybillCache::ReadReply(index, record, pieces, goods);
  keysearch::ReadReplyByKeySearch(reply, expected, expectedPieces, expectedGoods);
  EXPECT_EQ(0, std::memcmp(&record, &expected, sizeof record));
  ASSERT_EQ(2u, pieces.size());
  ASSERT_EQ(3u, goods.size());
  EXPECT_EQ(0, std::memcmp(pieces[1].get(), expectedPieces[1].get(), sizeof(PieceLine)));
  EXPECT_EQ(0, std::memcmp(goods[2].get(), expectedGoods[2].get(), sizeof(GoodsLine)));
  // The third goods line has quantity 2 + 2 = 4.
  EXPECT_EQ(4, goods[2]->iquantity);
  // Keys ReadReply does not read, such as ReturnValue, are still answered by the index after it.
  EXPECT_EQ(1, index.GetInt("ReturnValue", 0));
  EXPECT_EQ("2026-12-08 10:30:00", index.GetString("dDate", 30));
  // Both lookups use the same default, -3, so the index must agree with a plain key search whether
  // or not the reply holds iFid.
  EXPECT_EQ(JsonGetInt("iFid", reply, -3), index.GetInt("iFid", -3));
}

}  // namespace
