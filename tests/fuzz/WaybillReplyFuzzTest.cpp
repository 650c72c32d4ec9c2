// The waybill reply reader against the key search it replaced: random
// replies put together from the record's and the lines' keys with awkward
// values in any order and nesting, and mutated copies of them, read into the
// same record and lines byte for byte.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "refdata/WaybillLayout.h"
#include "tests/fuzz/FuzzBytes.h"
#include "tests/refdata/WaybillReplyByKeySearch.h"

namespace {

using fuzz::ExactBlock;

// Values include out-of-range and non-finite numbers, date strings, escapes, multibyte text, and
// strings that look like keys or list members.
const char* const kValues[] = {
    "0", "1", "-1", "255", "256", "99999999999", "-2147483649", "1.5", "-0.0", "1e400", "nan",
    "\"12\"", "\" 7x\"", "\"\"", "null", "true", "\"2026-12-08 10:30:00\"", "\"2026-1\"",
    "\"\\u674E\\uAE40\\uBBFC\"", "\"\xE6\x9D\x8E\xE5\x85\x88\xE7\x94\x9F\"",
    "\"\xEA\xB9\x80\xEB\xAF\xBC\xEC\x88\x98\"", "\"a\\u0022b\\u005C\"", "\"x\\\\\"",
    "\"\\\"cNum\\\":\\\"v\\\"\"", "\"WeightList\"", "\"GoodsList\":[{\"ixQuantity\":9}]",
    "\"\xE4\xB8\xAD\xE5\x9B\xBD\xE4\xB8\xAD\xE5\x9B\xBD\xE4\xB8\xAD\xE5\x9B\xBD\xE4\xB8\xAD"
    "\xE5\x9B\xBD\xE4\xB8\xAD\xE5\x9B\xBD\xE4\xB8\xAD\xE5\x9B\xBD\"",
    "[1,2]", "{\"cNum\":\"deep\"}"};

class ReplyMaker {
 public:
  // The keys are the field names of both layouts plus extra keys, so members can hit record
  // fields, line fields or neither. The same key may appear more than once.
  explicit ReplyMaker(uint32_t seed) : gen_(seed) {
    for (std::span<const LayoutField> layout : {WaybillRecordLayout(), PieceLineLayout()})
      for (const LayoutField& f : layout) keys_.push_back(f.name);
    for (const char* key : {"dDate", "ixQuantity", "fxPrice", "fxgWeight", "cxGUnit", "cxGoods",
                            "WeightList", "GoodsList", "ReturnValue"})
      keys_.push_back(key);
  }

  std::string Reply() {
    std::string out = "{";
    // Each reply gets 1 to 40 members.
    const int members = 1 + static_cast<int>(gen_.Next() % 40);
    for (int m = 0; m < members; ++m) {
      if (m) out += Pick(", ", ",", " ,\r\n", ",%20");
      // Draw 0 adds a WeightList, draw 1 a GoodsList, and the other 8 in 10 add a single key.
      const uint32_t what = gen_.Next() % 10;
      if (what == 0) {
        out += "\"WeightList\":" + List();
      } else if (what == 1) {
        out += "\"GoodsList\":" + List();
      } else {
        out += "\"" + keys_[gen_.Next() % keys_.size()] + "\"" + Pick(":", " : ", ":%20", " ") +
               kValues[gen_.Next() % std::size(kValues)];
      }
    }
    return out + (gen_.Next() % 8 ? "}" : "");
  }

  fuzz::Bytes& Gen() { return gen_; }

 private:
  std::string List() {
    std::string out = "[";
    // A list holds 0 to 3 objects.
    const int objects = static_cast<int>(gen_.Next() % 4);
    for (int n = 0; n < objects; ++n) {
      out += n ? "," : "";
      out += "{";
      const int members = static_cast<int>(gen_.Next() % 8);
      for (int m = 0; m < members; ++m)
        out += std::string(m ? "," : "") + "\"" + keys_[gen_.Next() % keys_.size()] + "\":" +
               kValues[gen_.Next() % std::size(kValues)];
      // One object in 10 closes with "]}", a bracket that does not match.
      out += gen_.Next() % 10 ? "}" : "]}";
    }
    // One list in 10 is left unclosed.
    return out + (gen_.Next() % 10 ? "]" : "");
  }

  // Here a is returned in 3 of 6 draws and b, c and d in one each, unlike the station test's
  // split.
  const char* Pick(const char* a, const char* b, const char* c, const char* d) {
    const char* const all[] = {a, a, a, b, c, d};
    return all[gen_.Next() % std::size(all)];
  }

  fuzz::Bytes gen_;
  std::vector<std::string> keys_;
};

TEST(WaybillReplyFuzz, RandomRepliesReadAsTheKeySearchReadsThem) {
  ReplyMaker maker(5309);
  for (int i = 0; i < fuzz::kRounds / 10; ++i) {
    std::string reply = maker.Reply();
    // Odd rounds read a mutated copy.
    if (i % 2) reply = maker.Gen().Mutate(reply);
    SCOPED_TRACE(reply);
    // The reply stays in the trace when the readers disagree.
    ASSERT_TRUE(keysearch::SameAsKeySearch(ExactBlock(reply).View()));
  }
}

TEST(WaybillReplyFuzz, RandomBytesReadAsTheKeySearchReadsThem) {
  fuzz::Bytes gen(8111);
  const std::string_view alphabet = "{}[]\":,\\ 01cNumicIDWeightListGoodsList%2\xE4\xB8\xAD";
  for (int i = 0; i < fuzz::kRounds / 10; ++i) {
    // Odd rounds draw 120 characters from the alphabet; even rounds use 80 arbitrary bytes.
    const std::string reply = i % 2 ? gen.From(alphabet, 120) : gen.Random(80);
    SCOPED_TRACE(reply);
    ASSERT_TRUE(keysearch::SameAsKeySearch(ExactBlock(reply).View()));
  }
}

}  // namespace
