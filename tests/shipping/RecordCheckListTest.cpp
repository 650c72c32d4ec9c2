// The record check list without widgets: the chunked load against a query
// that answers from memory, the rows read from a reply, the state colours,
// the days column and the statements.

#include <gtest/gtest.h>

#include <QString>

#include <string>
#include <vector>

#include "common/LanguageTable.h"
#include "shipping/RecordCheck.h"
#include "shipping/RecordCheckList.h"
#include "server/ServerLink.h"
#include "tests/refdata/RepositoryLanguage.h"

namespace {

// A reply row with the given irid, state and dates.
std::string Row(int id, int state = 1, const char* ddate = "2024-03-01 08:00:00",
                const char* dadate = "1900-01-01 00:00:00", int price = 1234) {
  // Builds one reply row as a JSON object keyed by column index strings, setting only the keys the
  // tests read. Key 10 carries the id and key 6 the number "BR<id>", so Row(7) yields number
  // "BR7". Key 16 is the state, keys 4 and 18 the two dates, and key 32 the unit price in
  // hundredths.
  return "{\"0\":1,\"1\":\"US\",\"2\":1.5,\"3\":12.5,\"4\":\"" + std::string(ddate) +
         "\",\"5\":0,\"6\":\"BR" + std::to_string(id) + "\",\"7\":2,\"10\":" +
         std::to_string(id) + ",\"11\":\"DHL\",\"16\":" + std::to_string(state) +
         ",\"18\":\"" + dadate + "\",\"32\":" + std::to_string(price) + "}";
}

// Builds a reply whose rows carry ids from through from+count-1, with iTotal equal to count and
// bEnd set from end; Reply(5001, 5000, false) covers ids 5001 to 10000 and says more remain.
std::string Reply(int from, int count, bool end) {
  std::string list;
  // Each row but the first is preceded by a comma, so the list stays valid JSON.
  for (int i = 0; i < count; ++i) list += (i ? "," : "") + Row(from + i);
  return "{\"ReturnValue\":1,\"iTotal\":" + std::to_string(count) + ",\"bEnd\":" +
         (end ? "true" : "false") + ",\"List\":[" + list + "]}";
}

// Every test starts with language "01" loaded, so the failure texts compared below are that
// language's texts.
class RecordCheckListTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(refdatatest::LoadRepositoryLanguage(AppLanguage(), "01")); }
};

// Two full chunks of 5000 rows that say more remain, then 7 rows that say end, give 10007 rows in
// 3 requests.
TEST_F(RecordCheckListTest, ChunksContinueAboveTheHighestIdUntilTheServerSaysEnd) {
  const std::string statement =
      "SELECT TOP 5000 a.irid,0 AS ilen FROM brantle.dbo.client_rec a WHERE a.ddate BETWEEN "
      "'2024.3.1 0:0:0.0' AND '2024.3.31 23:59:59.998' ORDER BY a.irid";
  std::vector<std::string> sent;
  // The fake answers by call count and records each statement. Its result is the reply's length, a
  // positive count, while the failure test shows that negative results end the load.
  auto query = [&](const std::string& sql, std::string& reply) {
    sent.push_back(sql);
    if (sent.size() == 1) reply = Reply(1, 5000, false);
    else if (sent.size() == 2) reply = Reply(5001, 5000, false);
    else reply = Reply(10001, 7, true);
    return static_cast<int>(reply.size());
  };
  std::vector<int32_t> ids;
  // The callback receives each chunk's rows as one vector, so ids gathers them in the order the
  // chunks arrive.
  RecordCheckLoad load = RunRecordCheckLoad(query, statement, [&](std::vector<RecordCheckRow> rows) {
    for (const auto& r : rows) ids.push_back(r.id);
  });
  EXPECT_EQ(10007, load.rows);
  EXPECT_EQ(3, load.chunks);
  ASSERT_EQ(3u, sent.size());
  EXPECT_EQ(statement, sent[0]);
  // Each later statement puts a bound above the highest id seen so far (5000, then 10000) ahead of
  // the original condition, leaving the rest of the statement as it was.
  EXPECT_NE(std::string::npos, sent[1].find(" WHERE a.irid>5000 AND a.ddate BETWEEN")) << sent[1];
  EXPECT_NE(std::string::npos, sent[2].find(" WHERE a.irid>10000 AND a.ddate")) << sent[2];
  // The ids run 1, 2, … 10007 with no gap or repeat, so each chunk's rows are handed over exactly
  // once and in order.
  for (size_t i = 0; i < ids.size(); ++i) ASSERT_EQ(static_cast<int32_t>(i + 1), ids[i]);
}

TEST_F(RecordCheckListTest, LoadsEndOnEmptyRepliesAndOnChunksThatBringNoHigherId) {
  struct Case {
    std::vector<std::string> replies;
    int rows;
    int chunks;
    bool empty;
    // cut is compared with whether the load ended with a failure text.
    bool cut = false;  // said to stop short
  };
  // Cases in order: an empty reply that says end gives one empty chunk; an answer of iTotal 0
  // without List ends the load after 3 rows; a second chunk repeating ids 1–3 still hands its 3
  // rows over (6 in all) but stops the load as cut; a count with no List is cut, not empty; an
  // empty List with bEnd true ends cleanly; a reply without bEnd ends after its one row.
  const Case cases[] = {
      {{"{\"ReturnValue\":1,\"iTotal\":0,\"bEnd\":true}"}, 0, 1, true},
      {{Reply(1, 3, false), "{\"ReturnValue\":1,\"iTotal\":0}"}, 3, 2, false},
      {{Reply(1, 3, false), Reply(1, 3, false), Reply(1, 3, false)}, 6, 2, false, true},
      // Rows counted and no "List": the list stops short, it is not empty.
      {{"{\"ReturnValue\":1,\"iTotal\":2}"}, 0, 1, false, true},
      {{Reply(1, 3, false), R"({"ReturnValue":1,"iTotal":0,"bEnd":true,"List":[]})"}, 3, 2, false},
      {{"{\"ReturnValue\":1,\"iTotal\":2,\"List\":[" + Row(4) + "]}"}, 1, 1,
       false},  // "bEnd" missing counts as the end
  };
  for (const Case& c : cases) {
    size_t n = 0;
    auto query = [&](const std::string&, std::string& reply) {
      // Calls walk the replies in order and repeat the last one once they run out; std::min keeps
      // the index inside the vector.
      reply = c.replies[std::min(n++, c.replies.size() - 1)];
      return static_cast<int>(reply.size());
    };
    int rows = 0;
    RecordCheckLoad load = RunRecordCheckLoad(query, "SELECT x FROM t WHERE y=1",
                                              [&](std::vector<RecordCheckRow> r) {
                                                rows += static_cast<int>(r.size());
                                              });
    EXPECT_EQ(c.rows, rows);
    EXPECT_EQ(c.chunks, load.chunks);
    EXPECT_EQ(c.empty, load.empty);
    EXPECT_EQ(c.cut, !load.failure.empty());
  }
}

// A request that failed ends the load with its reason; a reply without
// rows is no failure.
TEST_F(RecordCheckListTest, AFailedRequestEndsTheLoadWithItsReason) {
  ASSERT_TRUE(refdatatest::LoadRepositoryLanguage(AppLanguage(), "01"));
  // The first three cases fail in different ways: -1001 is a negative send result,
  // kServerRequestTooLarge has a text of its own, and ReturnValue -3 gives the server's cError
  // text. The fourth is a good reply without rows, so it has no failure text and is only empty.
  const struct {
    int sent;
    std::string reply;
    const char16_t* failure;
    bool empty;
  } cases[] = {
      {-1001, "", u"The query failed: connection error -1001", true},
      {kServerRequestTooLarge, "", u"The query failed: the request is too large and was not sent",
       true},
      {30, R"({"ReturnValue":-3,"cError":"timeout expired"})", u"The query failed: timeout expired",
       true},
      {30, R"({"ReturnValue":1,"iTotal":0,"bEnd":true})", u"", true},
  };
  for (const auto& c : cases) {
    auto query = [&](const std::string&, std::string& reply) {
      reply = c.reply;
      // The fake returns the case's send result as it is, ignoring the statement.
      return c.sent;
    };
    RecordCheckLoad load = RunRecordCheckLoad(query, "SELECT x FROM t WHERE y=1",
                                              [](std::vector<RecordCheckRow>) {});
    // An empty char16_t literal gives an empty u16string, which is the expected failure text for a
    // success.
    EXPECT_EQ(std::u16string(c.failure), load.failure);
    EXPECT_EQ(c.empty, load.empty);
    EXPECT_EQ(0, load.rows);
  }
}

// A later chunk that fails, that brings nothing new, or that brings no rows
// but says more remain, leaves the list said to be incomplete with the rows
// it holds, never whole.
TEST_F(RecordCheckListTest, ALaterFailedChunkLeavesTheListIncomplete) {
  ASSERT_TRUE(refdatatest::LoadRepositoryLanguage(AppLanguage(), "01"));
  // The first chunk is always rows 1–3 with more to come. Rows from a refused reply (ReturnValue 0
  // with Row(9)) are not handed over, so three stay. "nothing new" hands over its repeated rows,
  // which makes six. The message counts the rows handed over.
  const struct {
    const char* what;
    std::string second;
    int rows;  // handed over
  } cases[] = {
      {"refused", R"({"ReturnValue":-1})", 3},
      {"refused with rows", R"({"ReturnValue":0,"iTotal":1,"bEnd":true,"List":[)" + Row(9) + "]}", 3},
      {"nothing new", Reply(1, 3, false), 6},
      {"no rows, more remain", R"({"ReturnValue":1,"iTotal":0,"bEnd":false,"List":[]})", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    size_t n = 0;
    auto query = [&](const std::string&, std::string& reply) {
      // n++ is read before it rises, so only the first call gets the three fresh rows.
      reply = n++ == 0 ? Reply(1, 3, false) : c.second;
      return static_cast<int>(reply.size());
    };
    int rows = 0;
    const RecordCheckLoad load = RunRecordCheckLoad(
        query, "SELECT x FROM t WHERE y=1", [&](std::vector<RecordCheckRow> r) { rows += static_cast<int>(r.size()); });
    EXPECT_EQ(c.rows, rows);
    EXPECT_EQ(2, load.chunks);
    EXPECT_FALSE(load.empty);
    EXPECT_EQ(u"The list is incomplete: it holds " + QString::number(c.rows).toStdU16String() +
                  u" rows, and the server has more.",
              load.failure);
  }
}

TEST_F(RecordCheckListTest, StatesColourTheRows) {
  // States 1 to 4 and 10 each have a colour, with 10 the same red as 4. States 0 and 11, outside
  // those, both fall to the grey (30,30,30).
  const std::pair<int, GridColor> cases[] = {
      {1, GridRgb(0, 0, 0)},     {2, GridRgb(0, 128, 128)}, {3, GridRgb(0, 128, 0)},
      {4, GridRgb(255, 0, 0)},   {10, GridRgb(255, 0, 0)},  {0, GridRgb(30, 30, 30)},
      {11, GridRgb(30, 30, 30)},
  };
  // Streaming the state names which case failed.
  for (const auto& [state, colour] : cases) EXPECT_EQ(colour, RecordCheckStateColor(state)) << state;
}

// Days are whole days. From 03-01 08:00 to now, 03-11 09:00, gives 10 days, the extra hour
// dropped. The arrival 1900-01-01 counts as no arrival and runs to now, while the arrival 03-04
// 20:00 gives 3 days, the extra 12 hours dropped.
TEST_F(RecordCheckListTest, DaysRunToTheArrivalDateOrToNow) {
  const QDateTime business = QDateTime::fromString("2024-03-01 08:00:00", "yyyy-MM-dd HH:mm:ss");
  const QDateTime now = QDateTime::fromString("2024-03-11 09:00:00", "yyyy-MM-dd HH:mm:ss");
  EXPECT_EQ(10, RecordCheckDays(business, QDateTime::fromString("1900-01-01", "yyyy-MM-dd"), now));
  EXPECT_EQ(3, RecordCheckDays(business,
                               QDateTime::fromString("2024-03-04 20:00:00", "yyyy-MM-dd HH:mm:ss"),
                               now));

  std::vector<RecordCheckRow> rows;
  uint32_t highest = 0;
  // The row with id 7 comes first and has state 0, an arrival 03-06 08:00 and a price of 1999. Row
  // 5 keeps the defaults.
  const std::string reply = "{\"iTotal\":2,\"List\":[" +
                            Row(7, 0, "2024-03-01 08:00:00", "2024-03-06 08:00:00", 1999) + "," +
                            Row(5) + "]}";
  // highest ends at 7 although 7 is read first, so it keeps the largest id and not the last one.
  // The rows keep the reply's order.
  ASSERT_TRUE(ReadRecordCheckRows(reply, now, rows, highest));
  EXPECT_EQ(7u, highest);
  ASSERT_EQ(2u, rows.size());
  ASSERT_EQ(static_cast<size_t>(RecordCheckColumnCount()), rows[0].cells.size());
  // The days column is the last cell: 5 days from 03-01 08:00 to the arrival 03-06 08:00. Row 5
  // has no arrival, so it counts 10 days to now.
  EXPECT_EQ(u"5", rows[0].cells.back());
  EXPECT_EQ(u"10", rows[1].cells.back());
  // The date cell keeps the date part only.
  EXPECT_EQ(u"2024-03-01", rows[0].cells[1]);
  EXPECT_EQ(u"BR7", rows[0].cells[4]);
  EXPECT_EQ(u"19.99", rows[0].cells[32]) << "unit prices are hundredths";
  // State 0 gives the same grey as in the colour table.
  EXPECT_EQ(GridRgb(30, 30, 30), rows[0].textColor);
}

TEST_F(RecordCheckListTest, TheReloadSelectsTheListsKindColumn) {
  // The reload statement for one id selects a.cemskind, never cemskindc, and ends with that id's
  // equality condition.
  const std::string reload = RecordCheckReloadStatement(42);
  EXPECT_EQ(std::string::npos, reload.find("cemskindc"));
  EXPECT_NE(std::string::npos, reload.find(",a.irid,a.cemskind,a.csender,"));
  EXPECT_TRUE(reload.ends_with(" WHERE a.irid=42"));
  EXPECT_EQ(63u, RecordCheckColumnTypes().size());
}

TEST_F(RecordCheckListTest, CheckNumbersNeedFourCharacters) {
  // Surrounding whitespace is trimmed before the length check: "  AB1 " leaves 3 characters and
  // gives no value, while " AB12\t" leaves "AB12".
  EXPECT_FALSE(PrepareCheckNumber(u"  AB1 ", nullptr));
  EXPECT_EQ("AB12", PrepareCheckNumber(u" AB12\t", nullptr).value_or(""));
}

TEST_F(RecordCheckListTest, ACheckPrintsEveryTimeAndLooksUpByTheNumberMode) {
  std::vector<std::string> log;
  // Each service logs its call. find gives id 9 only for BR10000001 looked up as an internal
  // number, and 0 for everything else.
  RecordCheckServices s;
  s.find = [&](std::string_view n, bool transfer) {
    log.push_back(std::string(transfer ? "find transfer " : "find ") + std::string(n));
    return n == "BR10000001" && !transfer ? 9 : 0;
  };
  s.printWaybill = [&](int32_t id) { log.push_back("waybill " + std::to_string(id)); };
  s.printInvoice = [&](int32_t id, int c) {
    log.push_back("invoice " + std::to_string(id) + "x" + std::to_string(c));
  };
  s.show = [&](int32_t id) { log.push_back("show " + std::to_string(id)); };
  s.message = [&](int id) { log.push_back("message " + std::to_string(id)); };
  CRecordChecker checker(s);
  checker.printWaybill = true;
  checker.invoiceCopies = 2;
  // The same number checked twice prints and shows both times, since the checker does not skip a
  // record it has already seen. The expected log shows the default mode looks numbers up as
  // internal numbers.
  EXPECT_EQ(9, checker.CheckRecord("BR10000001", true));
  EXPECT_EQ(9, checker.CheckRecord("BR10000001", true));
  checker.numberMode = 0;
  // In mode 0 the lookup is by transfer number. The second argument decides whether a miss shows
  // message 20005: true shows it, false stays silent.
  EXPECT_EQ(0, checker.CheckRecord("BR10000001", true));
  EXPECT_EQ(0, checker.CheckRecord("BR10000001", false));
  const std::vector<std::string> expected = {
      "find BR10000001", "waybill 9", "invoice 9x2", "show 9",
      "find BR10000001", "waybill 9", "invoice 9x2", "show 9",
      "find transfer BR10000001", "message 20005", "find transfer BR10000001"};
  EXPECT_EQ(expected, log);
  // The failed lookups leave lastRecordId at the last record found.
  EXPECT_EQ(9, checker.lastRecordId);
}

}  // namespace
