// Reading a list across replies: the statements of later replies, where a
// read stops, and what it says of a list that stops short.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "common/Json.h"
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

// The condition of the rows after a key: one term per column, a later
// column only where the earlier ones are equal; the last one from the key on
// when asked so; texts quoted, times in the statements' date form.
TEST(PagedList, ConditionOfTheRowsAfterAKey) {
  using Column = pagedlist::KeyColumn;
  const Column one[] = {{"cportcode", "0", Column::kText, 4}};
  const Column two[] = {{"cname", "1", Column::kText, 64}, {"isid", "0"}};
  const Column three[] = {{"a.cemskind", "12", Column::kText, 16}, {"a.ipos", "5"}, {"a.isid", "1"}};
  const Column newest[] = {{"dpdate", "3", Column::kTime, 0, true}, {"ifid", "0", Column::kNumber, 0, true}};
  struct KeyCase {
    std::span<const Column> key;
    std::vector<std::string> values;
    bool from;
    const char* condition;
  };
  const KeyCase cases[] = {
      {one, {"PEK"}, false, "cportcode>'PEK'"},
      {one, {"O'H"}, true, "cportcode>='O''H'"},
      {two, {"Acme", "12"}, false, "(cname>'Acme' OR (cname='Acme' AND isid>12))"},
      {three, {"DHL", "3", "7"}, false,
       "(a.cemskind>'DHL' OR (a.cemskind='DHL' AND (a.ipos>3 OR (a.ipos=3 AND a.isid>7))))"},
      {newest, {"2024-03-05 09:07:03", "41"}, false,
       "(dpdate<'2024.03.05 09:07:03.0' OR (dpdate='2024.03.05 09:07:03.0' AND ifid<41))"},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(c.condition, pagedlist::AfterKey(c.key, c.values, c.from));
  EXPECT_EQ("SELECT a FROM t WHERE a>1 ORDER BY b", pagedlist::WithWhere("SELECT a FROM t ORDER BY b", "a>1"));
  EXPECT_EQ("SELECT a FROM t WHERE c=3 AND a>1 ORDER BY b",
            pagedlist::WithWhere("SELECT a FROM t WHERE c=3 ORDER BY b", "a>1"));
  EXPECT_EQ("SELECT a FROM t ORDER BY b", pagedlist::WithWhere("SELECT a FROM t ORDER BY b", ""));
}

// A reply of rows {"0":<text>}; "bEnd" as told.
std::string TextReply(const std::vector<std::string>& keys, bool end) {
  std::string list;
  for (const std::string& key : keys) list += (list.empty() ? "" : ",") + std::string(R"({"0":")") + key + "\"}";
  return R"({"ReturnValue":1,"iTotal":)" + std::to_string(keys.size()) + R"(,"bEnd":)" +
         (end ? "true" : "false") + R"(,"List":[)" + list + "]}";
}

// A list read by its key: each later request asks for the rows after the
// last one read, by that row's key alone; rows that end a reply with one
// text key (case aside) come again from that key on; a reply with nothing
// after the last key, a row read before or a key longer than its column
// ends the read cut.
TEST(PagedList, ReadsByTheKeyOfTheLastRow) {
  using Column = pagedlist::KeyColumn;
  const Column byNumber[] = {{"k", "0"}};
  const Column byText[] = {{"k", "0", Column::kText, 4}};
  struct KeyCase {
    const char* name;
    std::span<const Column> key;
    std::vector<std::string> replies;  // "" answers -5 with no reply
    std::vector<std::string> asked;    // the conditions asked with
    std::vector<std::string> taken;
    bool failed, cut;
  };
  const KeyCase cases[] = {
      {"one reply", byNumber, {Reply({1, 2}, true)}, {""}, {"1", "2"}, false, false},
      {"three replies", byNumber, {Reply({2, 7, 9}, false), Reply({11, 12}, false), Reply({30}, true)},
       {"", "k>9", "k>12"}, {"2", "7", "9", "11", "12", "30"}, false, false},
      {"a later request fails", byNumber, {Reply({5}, false), ""}, {"", "k>5"}, {"5"}, true, false},
      {"a reply that brings a row read before", byNumber, {Reply({5, 6}, false), Reply({6, 7}, false)},
       {"", "k>6"}, {"5", "6"}, false, true},
      {"more said, no rows", byNumber, {Reply({}, false)}, {""}, {}, false, true},
      {"more said, no rows after the key", byNumber, {Reply({5}, false), Reply({}, false)}, {"", "k>5"}, {"5"},
       false, true},
      {"an empty page after rows", byNumber, {Reply({5}, false), R"({"ReturnValue":1,"iTotal":0})"}, {"", "k>5"},
       {"5"}, false, false},
      {"texts equal but for case and blanks come again from their key",
       byText, {TextReply({"AAA", "bb", "BB "}, false), TextReply({"BB ", "bb", "cc"}, true)},
       {"", "k>='bb'"}, {"AAA", "BB ", "bb", "cc"}, false, false},
      {"a reply of one text key only", byText, {TextReply({"bb", "BB"}, false), TextReply({"cc"}, true)},
       {"", "k>'BB'"}, {"bb", "BB", "cc"}, false, false},
      {"a key longer than its column", byText, {TextReply({"AAA", "BBBBB"}, false)}, {""}, {"AAA"}, false, true},
      {"a key as long as its column", byText, {TextReply({"A", "AAAA"}, false), TextReply({"AAAA", "BBBB"}, true)},
       {"", "k>='AAAA'"}, {"A", "AAAA", "BBBB"}, false, false},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> asked;
    std::vector<std::string> taken;
    size_t next = 0;
    const pagedlist::Outcome outcome = pagedlist::ReadByKey(
        [](std::string_view condition) { return "SELECT k FROM t" + std::string(condition.empty() ? "" : " WHERE ") +
                                                std::string(condition); },
        [&](const std::string& sql, std::string& reply) {
          asked.push_back(sql.substr(std::min(sql.size(), sql.find("WHERE ") == std::string::npos
                                                               ? sql.size()
                                                               : sql.find("WHERE ") + 6)));
          const std::string& r = c.replies.at(next++);
          if (r.empty()) return -5;
          reply = r;
          return static_cast<int>(r.size());
        },
        c.key, [&](std::string_view row) { taken.push_back(JsonGetString("0", row, 64)); });
    EXPECT_EQ(c.asked, asked);
    EXPECT_EQ(c.taken, taken);
    EXPECT_EQ(c.failed, outcome.failed);
    EXPECT_EQ(c.cut, outcome.cut);
    EXPECT_EQ(c.replies.size(), next);
  }
}

}  // namespace
