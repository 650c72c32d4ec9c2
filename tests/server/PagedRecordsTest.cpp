// Lists whose records own several rows: a reply that ends inside a record's
// rows never leaves the rest of that record unread.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/PagedList.h"
#include "tests/server/ScriptedPages.h"

namespace {

// A reply of rows {"0":id,"1":"tag"}; "bEnd" as told.
std::string Reply(const std::vector<std::pair<int, std::string>>& rows, bool end) {
  // Rows are joined with commas inside "List", and "iTotal" is the count of rows, not of records:
  // Reply({{1,"a"},{2,"a"}}, false) gives "iTotal":2 with two objects in the list.
  std::string list;
  for (const auto& [id, tag] : rows)
    list += (list.empty() ? "" : ",") + std::string(R"({"0":)") + std::to_string(id) + R"(,"1":")" + tag + "\"}";
  return R"({"ReturnValue":1,"iTotal":)" + std::to_string(rows.size()) + R"(,"bEnd":)" +
         (end ? "true" : "false") + R"(,"List":[)" + list + "]}";
}

// One scripted read: the replies served, an optional row limit and what must come out. Each entry
// in `taken` is the id and tag run together and then a space, such as "1a ", and `failed` and
// `cut` are the outcome's two flags.
struct Case {
  const char* name;
  std::vector<std::string> replies;  // in the order asked; "" answers -5
  size_t limit;                      // 0: none
  std::vector<uint32_t> asked;       // `after` of each request
  std::string taken;                 // the rows taken, "id tag" each
  bool failed;
  bool cut;
};

TEST(PagedRecords, ARecordComesWhole) {
  // In the first case record 2 is still open at the end of the first reply, so only 1a is taken
  // from it, and the next request asks after 1, one below the cut record. The second case asks
  // after 6 and 8 for records 7 and 9 in the same way. The limit case stops once 1a and 1b make
  // two rows, so 3a is never taken.
  const Case cases[] = {
      {"a record cut at the reply's end comes again whole",
       {Reply({{1, "a"}, {2, "a"}, {2, "b"}}, false), Reply({{2, "a"}, {2, "b"}, {2, "c"}, {3, "a"}}, true)},
       0, {0, 1}, "1a 2a 2b 2c 3a ", false, false},
      {"three replies, each ending inside a record",
       {Reply({{4, "a"}, {4, "b"}, {7, "a"}}, false), Reply({{7, "a"}, {7, "b"}, {9, "a"}}, false),
        Reply({{9, "a"}, {9, "b"}}, true)},
       0, {0, 6, 8}, "4a 4b 7a 7b 9a 9b ", false, false},
      {"the last reply is taken as it comes", {Reply({{5, "a"}, {5, "b"}}, true)}, 0, {0}, "5a 5b ", false,
       false},
      {"a first reply of one record with more behind: cut, nothing taken",
       {Reply({{5, "a"}, {5, "b"}}, false)}, 0, {0}, "", false, true},
      {"a later reply of one record with more behind: cut, the earlier records stay",
       {Reply({{1, "a"}, {2, "a"}}, false), Reply({{2, "a"}, {2, "b"}}, false)}, 0, {0, 1}, "1a ", false, true},
      {"a failure after a page: the whole records read stay",
       {Reply({{1, "a"}, {2, "a"}}, false), ""}, 0, {0, 1}, "1a ", true, false},
      {"the list's limit ends it after the whole records",
       {Reply({{1, "a"}, {1, "b"}, {3, "a"}}, false)}, 2, {0}, "1a 1b ", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> asked;
    std::string taken;
    size_t rows = 0;
    size_t next = 0;
    const pagedlist::Outcome outcome = pagedlist::ReadPages(
        testsupport::ScriptedPages(c.replies, asked, next),
        [&](std::string_view reply) {
          size_t at = 0;
          uint32_t highest = 0;
          // Each row is found by its "{"0":" opening, stoi reads the id digits after it, and the
          // tag runs up to the next quote. The highest id is returned, or 0 when the text holds no
          // row.
          while ((at = reply.find("{\"0\":", at)) != std::string_view::npos) {
            at += 5;
            const int id = std::stoi(std::string(reply.substr(at)));
            const size_t tag = reply.find("\"1\":\"", at) + 5;
            taken += std::to_string(id) + std::string(reply.substr(tag, reply.find('"', tag) - tag)) + " ";
            highest = std::max(highest, static_cast<uint32_t>(id));
            ++rows;
          }
          return highest;
        },
        c.limit == 0 ? std::function<bool()>() : [&] { return rows >= c.limit; }, "0");
    EXPECT_EQ(c.asked, asked);
    EXPECT_EQ(c.taken, taken);
    EXPECT_EQ(c.failed, outcome.failed);
    EXPECT_EQ(c.cut, outcome.cut);
    // ScriptedPages takes replies with at(), so a request past the script would throw; this checks
    // that every scripted reply was also asked for.
    EXPECT_EQ(c.replies.size(), next);  // nothing asked beyond the script
  }
}

TEST(PagedRecords, SettingARecordAsideKeepsTheReplyReadable) {
  using Text = std::optional<std::string>;
  // The rows of record 2 go and the row before them stays, while "iTotal" keeps its 3 unchanged.
  EXPECT_EQ(Text(R"({"ReturnValue":1,"iTotal":3,"bEnd":false,"List":[{"0":1,"1":"a"}]})"),
            pagedlist::WithoutRecord(Reply({{1, "a"}, {2, "a"}, {2, "b"}}, false), "0", 2));
  EXPECT_EQ(Text(R"({"ReturnValue":1,"List": []})"),
            pagedlist::WithoutRecord(R"({"ReturnValue":1,"List": [{"3":7}]})", "3", 7));
  // Another key than the first column, and a row without it stays.
  EXPECT_EQ(Text(R"({"List":[{"0":"x","9":4},{"0":"y"}],"bEnd":false})"),
            pagedlist::WithoutRecord(R"({"List":[{"0":"x","9":4},{"0":"z","9":5},{"0":"y"}],"bEnd":false})",
                                     "9", 5));
  // A list that is no array, or one the reply does not close: nothing to
  // write back.
  EXPECT_EQ(Text(), pagedlist::WithoutRecord(R"({"List":{"0":5}})", "0", 5));
  EXPECT_EQ(Text(), pagedlist::WithoutRecord(R"({"List":[{"0":5},{"0":6})", "0", 5));
  EXPECT_EQ(Text(), pagedlist::WithoutRecord(R"({"ReturnValue":1})", "0", 5));
}

}  // namespace
