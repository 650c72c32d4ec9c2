// Damaged and random replies into a paged read that keeps records whole:
// the rows set aside are gone from what is taken, and every read ends.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Json.h"
#include "server/PagedList.h"
#include "tests/fuzz/FuzzBytes.h"

namespace {

// Seeds to mutate: the first two share id 2 across a page break, the third mixes key order, a
// string id and nested objects, and the fourth repeats id 5.
const char* const kReplies[] = {
    R"({"ReturnValue":1,"iTotal":3,"bEnd":false,"List":[{"0":1,"1":"a"},{"0":2,"1":"b"},{"0":2,"1":"c"}]})",
    R"({"ReturnValue":1,"iTotal":2,"bEnd":true,"List":[{"0":2,"1":"b"},{"0":3,"1":"d"}]})",
    R"({"ReturnValue":1,"bEnd":0,"List":[{"1":"x","0":7},{"0":"7"},{"0":8,"2":[1,{"0":9}]}]})",
    R"({"ReturnValue":1,"bEnd":false,"List":[{"0":5},{"0":5}]})",
};

TEST(PagedRecordsFuzz, DamagedRepliesEndTheReadAndLoseTheSetAsideRows) {
  fuzz::Bytes gen(0x5eed0074);
  for (int i = 0; i < fuzz::kRounds; ++i) {
    std::vector<std::string> script;
    for (int k = 0; k < 6; ++k) {
      std::string reply = gen.Mutate(kReplies[(i + k) % std::size(kReplies)]);
      // Every fifth script slot, counted by i+k, is replaced by a random body, so some rounds
      // carry replies that do not parse at all.
      if ((i + k) % 5 == 0) reply = gen.From("{}[]\":,0123456789bEndListfalse", 120);
      script.push_back(std::move(reply));
    }
    size_t next = 0;
    uint32_t lastAfter = 0;
    const pagedlist::Outcome outcome = pagedlist::ReadPages(
        [&](uint32_t after, std::string& reply) {
          // Every request after the first asks further on.
          if (next > 0) {
            EXPECT_GT(after, lastAfter);
          }
          lastAfter = after;
          // Past the six scripted replies the request returns -5 instead of a reply, so each read
          // stops within the script.
          if (next >= script.size()) return -5;
          reply = script[next++];
          return static_cast<int>(reply.size());
        },
        [&](std::string_view reply) {
          const std::string_view list = JsonListBody(reply, "List");
          size_t pos = 0;
          std::string_view object;
          uint32_t highest = 0;
          while (JsonNextObject(list, pos, object)) {
            const int32_t id = JsonGetInt("0", object, 0);
            if (id > 0) highest = std::max(highest, static_cast<uint32_t>(id));
          }
          return highest;
        },
        {}, "0");
    EXPECT_LE(outcome.replies, script.size());

    // The record set aside leaves no row behind.
    const std::string& reply = script[0];
    // The id is 2 when Random(1) yields no bytes, else 5; both ids repeat within the seeds.
    const uint32_t id = static_cast<uint32_t>(gen.Random(1).empty() ? 2 : 5);
    const std::optional<std::string> without = pagedlist::WithoutRecord(reply, "0", id);
    if (!without) continue;
    const std::string_view list = JsonListBody(*without, "List");
    size_t pos = 0;
    std::string_view object;
    while (JsonNextObject(list, pos, object)) {
      const int32_t left = JsonGetInt("0", object, 0);
      // Negative ids are clamped to 0 before comparing, so they can never match the removed id.
      ASSERT_NE(static_cast<uint32_t>(left > 0 ? left : 0), id) << *without;
    }
  }
}

}  // namespace
