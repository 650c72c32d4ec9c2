// Reading a list across replies: the statements of later replies, where a
// read stops, and what it says of a list that stops short.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/PagedList.h"
#include "tests/server/ScriptedPages.h"

namespace {

TEST(PagedList, ConditionGoesBeforeTheLastOrderBy) {
  EXPECT_EQ("SELECT ixid FROM t WHERE a=1 AND ixid>7 ORDER BY ixid",
            pagedlist::WithCondition("SELECT ixid FROM t WHERE a=1 ORDER BY ixid", "ixid>7"));
  // A quoted text that reads like an order comes before the statement's own.
  EXPECT_EQ(u"SELECT a.irid FROM t a WHERE a.cmark LIKE '% ORDER BY x%' AND a.irid>9 ORDER BY a.irid",
            pagedlist::WithCondition(
                u"SELECT a.irid FROM t a WHERE a.cmark LIKE '% ORDER BY x%' ORDER BY a.irid",
                u"a.irid>9"));
  EXPECT_EQ("SELECT irid FROM t WHERE a=1 AND irid>3",
            pagedlist::WithCondition("SELECT irid FROM t WHERE a=1", "irid>3"));
}

TEST(PagedList, EndFlag) {
  EXPECT_TRUE(pagedlist::MoreRows(R"({"ReturnValue":1,"iTotal":1,"bEnd":false,"List":[]})"));
  EXPECT_TRUE(pagedlist::MoreRows(R"({"ReturnValue":1,"bEnd":0,"List":[]})"));
  EXPECT_FALSE(pagedlist::MoreRows(R"({"ReturnValue":1,"bEnd":true,"List":[]})"));
  EXPECT_FALSE(pagedlist::MoreRows(R"({"ReturnValue":1,"List":[]})"));  // no flag: the end
}

// What one reply is: failed, the end without rows, rows, or cut (no row
// brought where more are said to remain or rows are counted).
TEST(PagedList, WhatAReplyIs) {
  using pagedlist::Reply;
  struct Case {
    const char* reply;
    Reply kind;
  };
  const Case cases[] = {
      {R"({"ReturnValue":-1,"iTotal":1,"List":[{"0":1}]})", Reply::kFailed},
      {R"({"ReturnValue":0,"iTotal":0,"bEnd":true})", Reply::kFailed},
      {R"({"iTotal":0,"bEnd":true,"List":[]})", Reply::kFailed},
      {R"({"ReturnValue":1,"iTotal":0,"bEnd":true})", Reply::kEmpty},
      {R"({"ReturnValue":1,"iTotal":0})", Reply::kEmpty},
      {R"({"ReturnValue":1,"iTotal":0,"bEnd":true,"List":[]})", Reply::kRows},
      {R"({"ReturnValue":1,"iTotal":1,"bEnd":false,"List":[{"0":1}]})", Reply::kRows},
      {R"({"ReturnValue":1,"iTotal":1,"bEnd":true,"List": [ {"0":1}]})", Reply::kRows},
      // More said to remain, or rows counted, and none brought.
      {R"({"ReturnValue":1,"iTotal":3,"bEnd":false})", Reply::kCut},
      {R"({"ReturnValue":1,"iTotal":0,"bEnd":false})", Reply::kCut},
      {R"({"ReturnValue":1,"iTotal":2,"bEnd":true})", Reply::kCut},
      {R"({"ReturnValue":1,"iTotal":2})", Reply::kCut},
      {R"({"ReturnValue":1,"iTotal":2,"bEnd":true,"List":[]})", Reply::kCut},
      {R"({"ReturnValue":1,"bEnd":false,"List":[ ]})", Reply::kCut},
      {R"({"ReturnValue":1,"iTotal":2,"bEnd":false,"cMsg":""List":[{"})", Reply::kCut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    const std::string reply = c.reply;
    EXPECT_EQ(static_cast<int>(c.kind), static_cast<int>(pagedlist::ReadReply(static_cast<int>(reply.size()), reply)));
  }
  EXPECT_EQ(static_cast<int>(Reply::kFailed), static_cast<int>(pagedlist::ReadReply(-5, R"({"ReturnValue":1,"iTotal":0})")));
}

// A reply of the given ids; "bEnd" as told.
std::string Reply(const std::vector<int>& ids, bool end) {
  std::string list;
  for (int id : ids) list += (list.empty() ? "" : ",") + std::string(R"({"0":)") + std::to_string(id) + "}";
  return R"({"ReturnValue":1,"iTotal":)" + std::to_string(ids.size()) + R"(,"bEnd":)" +
         (end ? "true" : "false") + R"(,"List":[)" + list + "]}";
}

struct Case {
  const char* name;
  std::vector<std::string> replies;  // in the order asked; "" answers -5 with no reply
  size_t limit;                      // 0: none
  std::vector<uint32_t> asked;       // the ids each request asked after
  std::vector<int> taken;
  bool failed;
  bool cut;
};

TEST(PagedList, ReadsUntilTheEnd) {
  const Case cases[] = {
      {"one reply", {Reply({1, 2, 3}, true)}, 0, {0}, {1, 2, 3}, false, false},
      {"three replies",
       {Reply({1, 2}, false), Reply({5, 8}, false), Reply({9}, true)},
       0, {0, 2, 8}, {1, 2, 5, 8, 9}, false, false},
      {"the first request fails", {""}, 0, {0}, {}, true, false},
      {"a later request fails: the rows read stay",
       {Reply({1, 2}, false), ""}, 0, {0, 2}, {1, 2}, true, false},
      {"a reply without a list", {Reply({4}, false), R"({"ReturnValue":-9,"cErr":"x"})"},
       0, {0, 4}, {4}, true, false},
      {"a reply that brings nothing higher", {Reply({3, 4}, false), Reply({4}, false)},
       0, {0, 4}, {3, 4, 4}, false, true},
      {"the list's limit", {Reply({1, 2}, false), Reply({3, 4}, false)}, 3, {0, 2}, {1, 2, 3, 4},
       false, false},
      // A refused reply is a failure, list or none; a positive one without a
      // list is an empty page: the end, with what was read before it.
      {"a later reply refused", {Reply({1, 2}, false), R"({"ReturnValue":-1})"}, 0, {0, 2}, {1, 2}, true, false},
      {"a later reply refused with rows", {Reply({1, 2}, false), R"({"ReturnValue":0,"iTotal":1,"List":[{"0":5}]})"},
       0, {0, 2}, {1, 2}, true, false},
      {"an empty answer", {R"({"ReturnValue":1,"iTotal":0,"bEnd":true})"}, 0, {0}, {}, false, false},
      {"an empty page after rows", {Reply({1, 2}, false), R"({"ReturnValue":1,"iTotal":0})"}, 0, {0, 2}, {1, 2},
       false, false},
      // A reply that brings no row where more are said to remain, or rows
      // are counted, is cut: never the end of the list.
      {"a later reply without a list that says more remain",
       {Reply({1, 2}, false), R"({"ReturnValue":1,"iTotal":2,"bEnd":false})"}, 0, {0, 2}, {1, 2}, false, true},
      {"a later reply that counts rows and lists none",
       {Reply({1, 2}, false), R"({"ReturnValue":1,"iTotal":1,"bEnd":true,"List":[]})"}, 0, {0, 2}, {1, 2}, false,
       true},
      {"a first reply without a list that says more remain", {R"({"ReturnValue":1,"iTotal":3,"bEnd":false})"}, 0,
       {0}, {}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> asked;
    std::vector<int> taken;
    size_t next = 0;
    const pagedlist::Outcome outcome = pagedlist::ReadPages(
        testsupport::ScriptedPages(c.replies, asked, next),
        [&](std::string_view reply) {
          uint32_t highest = 0;
          size_t at = 0;
          while ((at = reply.find("{\"0\":", at)) != std::string_view::npos) {
            at += 5;
            const int id = std::stoi(std::string(reply.substr(at)));
            taken.push_back(id);
            highest = std::max(highest, static_cast<uint32_t>(id));
          }
          return highest;
        },
        c.limit == 0 ? std::function<bool()>() : [&] { return taken.size() >= c.limit; });
    EXPECT_EQ(c.asked, asked);
    EXPECT_EQ(c.taken, taken);
    EXPECT_EQ(c.failed, outcome.failed);
    EXPECT_EQ(c.cut, outcome.cut);
    EXPECT_EQ(c.replies.size(), next);  // nothing asked beyond the script
  }
}

// A list not ordered by a record id is asked again without the rows read,
// each left out by its own condition, after the statement's WHERE or as its
// WHERE; a reply that says more remain and brings nothing new is cut.
TEST(PagedList, ReadsAgainLeavingOutTheRowsRead) {
  EXPECT_EQ("SELECT a FROM t WHERE a<>1 AND a<>2 ORDER BY b",
            pagedlist::LeavingOut("SELECT a FROM t ORDER BY b", "a<>1 AND a<>2"));
  EXPECT_EQ("SELECT a FROM t WHERE c=3 AND a<>1 ORDER BY b",
            pagedlist::LeavingOut("SELECT a FROM t WHERE c=3 ORDER BY b", "a<>1"));
  EXPECT_EQ("SELECT a FROM t WHERE a<>1", pagedlist::LeavingOut("SELECT a FROM t", "a<>1"));
  EXPECT_EQ("SELECT a FROM t ORDER BY b", pagedlist::LeavingOut("SELECT a FROM t ORDER BY b", ""));
  struct LeaveOutCase {
    const char* name;
    std::vector<std::string> replies;  // "" answers -5 with no reply
    std::vector<std::string> asked;    // the conditions asked with
    std::vector<int> taken;
    bool failed, cut;
  };
  const LeaveOutCase cases[] = {
      {"one reply", {Reply({1, 2}, true)}, {""}, {1, 2}, false, false},
      {"three replies",
       {Reply({7, 2, 9}, false), Reply({4, 1, 8}, false), Reply({3}, true)},
       {"", "k<>2 AND k<>7 AND k<>9", "k<>1 AND k<>2 AND k<>4 AND k<>7 AND k<>8 AND k<>9"},
       {7, 2, 9, 4, 1, 8, 3}, false, false},
      {"a later request fails", {Reply({5}, false), ""}, {"", "k<>5"}, {5}, true, false},
      {"a reply that brings nothing new", {Reply({5, 6}, false), Reply({6}, false)}, {"", "k<>5 AND k<>6"},
       {5, 6, 6}, false, true},
      {"more said, no rows", {Reply({}, false)}, {""}, {}, false, true},
      {"an empty page after rows", {Reply({5}, false), R"({"ReturnValue":1,"iTotal":0})"}, {"", "k<>5"}, {5},
       false, false},
  };
  for (const LeaveOutCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> asked;
    std::vector<int> taken;
    size_t next = 0;
    const pagedlist::Outcome outcome = pagedlist::ReadLeavingOut(
        [](std::string_view condition) { return std::string(condition); },
        [&](const std::string& sql, std::string& reply) {
          asked.push_back(sql);
          const std::string& r = c.replies.at(next++);
          if (r.empty()) return -5;
          reply = r;
          return static_cast<int>(r.size());
        },
        [&](std::string_view reply, std::vector<std::string>& leaveOut) {
          size_t at = 0;
          while ((at = reply.find("{\"0\":", at)) != std::string_view::npos) {
            at += 5;
            const int id = std::stoi(std::string(reply.substr(at)));
            taken.push_back(id);
            leaveOut.push_back("k<>" + std::to_string(id));
          }
        });
    EXPECT_EQ(c.asked, asked);
    EXPECT_EQ(c.taken, taken);
    EXPECT_EQ(c.failed, outcome.failed);
    EXPECT_EQ(c.cut, outcome.cut);
    EXPECT_EQ(c.failed || c.cut, outcome.StoppedShort());
    EXPECT_EQ(c.replies.size(), next);
  }
}

}  // namespace
