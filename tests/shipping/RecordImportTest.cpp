// The field update and fee imports: the values they write, the rows they
// refuse, against a link that records every statement, and a CSV file of
// 1,000 rows against the local stand-in server.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>

#include <QString>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "common/CsvReader.h"
#include "common/GoodsRecord.h"
#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "shipping/RecordImport.h"
#include "tests/refdata/RepositoryLanguage.h"
#include "tests/server/StandInLinkSuite.h"

namespace {

// Gives the GBK bytes of a UTF-8 literal, for comparison with the narrow statements the import
// sends, which carry GBK text.
std::string G(const char* utf8) { return GbkFromWide(QString::fromUtf8(utf8).toStdU16String()); }
std::u16string W(const char* utf8) { return QString::fromUtf8(utf8).toStdU16String(); }
std::string U8(const std::u16string& w) { return QString::fromStdU16String(w).toStdString(); }

// Statements straight on the stand-in's database, with the server's text
// collation stood in by a plain byte comparison (enough for equality).
sqlite3* OpenDatabase(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_busy_timeout(db, 5000);
  sqlite3_create_collation(db, "TSQL", SQLITE_UTF8, nullptr,
                           [](void*, int n1, const void* a, int n2, const void* b) {
                             // On a shared prefix the shorter text sorts first. For example, "ab"
                             // against "abc" gets 0 from memcmp, then 2 - 3 = -1.
                             int c = std::memcmp(a, b, static_cast<size_t>(std::min(n1, n2)));
                             return c ? c : n1 - n2;
                           });
  return db;
}

// sqlite3_exec runs every statement in the text in turn, so one call can both insert rows and
// create a trigger. It stops at the first statement that fails.
bool ExecDb(const std::string& path, const std::string& sql) {
  sqlite3* db = OpenDatabase(path);
  bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  if (!ok) ADD_FAILURE() << sqlite3_errmsg(db);
  sqlite3_close(db);
  return ok;
}

// Returns -1, with a recorded test failure, when the statement does not prepare or yields no row.
int64_t CountDb(const std::string& path, const std::string& sql) {
  sqlite3* db = OpenDatabase(path);
  sqlite3_stmt* st = nullptr;
  int64_t n = -1;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    n = sqlite3_column_int64(st, 0);
  else
    ADD_FAILURE() << sqlite3_errmsg(db) << " in " << sql;
  sqlite3_finalize(st);
  sqlite3_close(db);
  return n;
}

// Answers look-ups from a table of numbers and records every statement.
class FakeLink : public RecordImportLink {
 public:
  // Maps a waybill number to its irid. Any number not listed answers 0, and the cases expect such
  // a row to be refused and logged.
  std::map<std::string, int32_t> ids;
  // Holds every statement handed to Execute, in order, including the system log call.
  std::vector<std::string> sent;
  // When set, decides the reply to each statement. The cases use it to refuse or fail chosen rows
  // by matching text such as "irid=3".
  std::function<ImportExecResult(const std::string&)> answer;

  // The bool argument is ignored; the answer depends on the number alone.
  int32_t FindWaybillId(std::string_view number, bool) override {
    auto it = ids.find(std::string(number));
    return it == ids.end() ? 0 : it->second;
  }
  ImportExecResult Execute(std::string_view sql, std::span<const uint32_t>) override {
    sent.emplace_back(sql);
    if (answer) return answer(sent.back());
    // By default, sent 20 and a return value of 1 mean the statement ran. A statement beginning
    // "{?=" also gets a result list whose first column is 2.
    ImportExecResult r;
    r.sent = 20;
    r.returnValue = 1;
    r.hasList = sql.substr(0, 3) == "{?=";
    r.firstColumn = 2;
    return r;
  }
  // A GBK user name; it shows up as an argument of the fee procedure call.
  std::string UserName() override { return G("管理员"); }

  int Count(std::string_view prefix) const {
    int n = 0;
    // rfind(prefix, 0) can only match at position 0, so this counts the statements that start with
    // prefix.
    for (const auto& s : sent) n += s.rfind(prefix, 0) == 0;
    return n;
  }
};

class RecordImportTest : public ::testing::Test {
 protected:
  // Every case uses the same language table and points the import context at link_. Cases that
  // need another link repoint context_.link themselves.
  void SetUp() override {
    ASSERT_TRUE(refdatatest::LoadRepositoryLanguage(AppLanguage(), "01"));
    context_.link = &link_;
  }
  // Builds a field choice from the header captions alone; the cases change options such as
  // overwrite on the returned value.
  FieldUpdateChoice Choice(std::vector<std::u16string> header) {
    FieldUpdateChoice c;
    MapFieldUpdateHeader(header, c);
    return c;
  }
  FakeLink link_;
  RecordImportContext context_;
};

// One field entry check: the field index, the cell text, the overwrite option, and the expected
// SET fragment.
struct EntryCase {
  int index;
  const char* value;
  bool overwrite;
  const char* expected;  // null: not written
};

TEST_F(RecordImportTest, FieldEntriesFollowTheirKindAndThreshold) {
  // Empty or zero cells are written only with overwrite. Texts are cut to their field before
  // quotes are doubled, so "O'Neil label too long" keeps 15 characters. Money fields go to
  // hundredths (12.34 gives 1234, 7 gives 700, 0.001 gives nothing), and decimals keep their
  // field's places. +3, " .5 " and 1.2E+1 all parse as numbers.
  const EntryCase cases[] = {
      {3, "", false, nullptr},
      {3, "", true, "cmark=''"},
      {3, "O'Neil label too long", false, "cmark='O''Neil label to'"},
      {5, "0", false, nullptr},
      {5, "0", true, "ireserve=0"},
      {5, "12.9", false, "ireserve=12"},
      {34, "0", false, nullptr},
      {35, "12.34", false, "iprice=1234"},
      {35, "0.001", false, nullptr},
      {43, "7", false, "idvalue=700"},
      {44, "0", true, "iivalue=0"},
      {41, "0.004", false, nullptr},
      {41, "0.004", true, "fgcustom=0.00"},
      {42, "0.125", false, "fgcrate=0.1250"},
      {47, "0.01", false, "fgoods=0.01"},
      {54, "1.5", false, "fgweight=1.500"},
      {58, "USDX", false, "cmoney='USD'"},
      {47, "+3", false, "fgoods=3.00"},
      {35, " .5 ", false, "iprice=50"},
      {54, "1.2E+1", false, "fgweight=12.000"},
  };
  for (const EntryCase& c : cases) {
    FieldUpdateValue v;
    v.text = c.value;
    auto entry = FieldUpdateEntry(c.index, v, c.overwrite);
    if (c.expected) {
      ASSERT_TRUE(entry) << c.index << " " << c.value;
      EXPECT_EQ(c.expected, *entry);
    } else {
      EXPECT_FALSE(entry) << c.index << " " << c.value << " gave " << entry.value_or("");
    }
  }
  // A GBK text is cut without splitting a character.
  FieldUpdateValue chinese;
  // Eighteen two-byte characters make 36 bytes. The cut keeps 15 whole characters (30 bytes)
  // rather than ending halfway through a character.
  chinese.text = G("一二三四五六七八九十一二三四五六七八");  // 36 bytes
  EXPECT_EQ("csender='" + G("一二三四五六七八九十一二三四五") + "'",
            *FieldUpdateEntry(11, chinese, false));
  // Cells that are not wholly one finite number written with a point are
  // refused, never written by their leading digits.
  for (const std::string& bad : {std::string("inf"), std::string("nan"), std::string("1e999"),
                                 std::string("1,200.50"), G("12.5元"), std::string("1.5kg"),
                                 std::string("0x10"), std::string("+-3"), std::string("1.2.3"),
                                 std::string("1,5"), G("１２")}) {
    bool badNumber = false;
    FieldUpdateValue v;
    v.text = bad;
    // The fourth argument is an out flag that tells a refused number apart from a value that is
    // merely left unwritten.
    EXPECT_FALSE(FieldUpdateEntry(47, v, true, &badNumber));
    EXPECT_TRUE(badNumber) << bad;
  }
}

TEST_F(RecordImportTest, SettingsFileKeepsOnlyValuesWithinTheirLengths) {
  // Lines before the start marker and after the end marker are ignored, so LATE never replaces
  // FEE. An empty value stays empty.
  std::string text = G("前言\r\n<定义开始>\r\n快递类别=FEE\r\n内单号后缀=-F\r\n固定目的地=\r\n"
                       "固定标签=附费\r\n<定义结束>\r\n快递类别=LATE\r\n");
  FeeImportSettings s = ParseFeeImportSettings(text);
  EXPECT_EQ("FEE", s.serviceKind);
  EXPECT_EQ("-F", s.suffix);
  EXPECT_EQ("", s.destination);
  EXPECT_EQ(G("附费"), s.label);
  EXPECT_TRUE(s.FeeImportReady());

  // An eight-character suffix is dropped as too long, and without a suffix the settings are not
  // ready for a fee import.
  s = ParseFeeImportSettings(G("<定义开始>\n快递类别=FEE\n内单号后缀=12345678\n<定义结束>"));
  EXPECT_EQ("", s.suffix);
  EXPECT_FALSE(s.FeeImportReady());

  // Without the start and end markers nothing is read, so the settings are not ready.
  s = ParseFeeImportSettings(G("快递类别=FEE\n内单号后缀=-F\n"));
  EXPECT_FALSE(s.FeeImportReady());
}

// A header with only the waybill column leaves nothing to write, so not even the system log
// statement is sent.
TEST_F(RecordImportTest, OnlyTheKeyColumnChangesNothing) {
  link_.ids["BR10000001"] = 1;
  CMemoryImportTable table({{u"BR10000001"}}, false);
  RecordImportReport r = RunFieldUpdate(Choice({W("运单号")}), table, context_);
  EXPECT_EQ(0, r.updated);
  EXPECT_EQ(0, r.errors);
  EXPECT_TRUE(link_.sent.empty());
}

TEST_F(RecordImportTest, RowsAreRefusedWithTheirReasonAndNeverCountedAsUpdated) {
  // Sheet rows start at 2 after the header, so the seven data rows are logged as rows 2 to 8. Row
  // 2 is the only one that gets written.
  link_.ids = {{"BR10000001", 1}, {"BR10000002", 2}, {"BR10000003", 3}, {"BR10000004", 4}};
  // Refuses only the statement for irid 3, returning a negative value and an error text that must
  // reach the log.
  link_.answer = [](const std::string& sql) {
    ImportExecResult r;
    r.sent = 20;
    r.returnValue = sql.find("irid=3") != std::string::npos ? -406 : 1;
    if (r.returnValue < 0) r.error = "constraint failed";
    return r;
  };
  CMemoryImportTable table(
      {
          {u"BR10000001", W("张三"), u"5"},
          {u"BR10000001", u"again", u"5"},      // the same waybill twice
          {u"BR1000'0002", u"quote", u"1"},     // a quote in the number
          {u"BR10000003", u"refused", u"1"},    // the server refuses
          {u"BR10000004", u"", u"0"},           // nothing to write
          {u"XX99999999", u"nobody", u"1"},     // no such waybill
          {u"BR10000002", u"x", u"inf"},        // not a number
      },
      false);
  // Both the changed callback and changedIds see only irid 1; refused and skipped rows never reach
  // them.
  std::vector<int32_t> told;
  context_.changed = [&](int32_t id) { told.push_back(id); };
  RecordImportReport r = RunFieldUpdate(Choice({W("运单号"), W("收件人"), W("物品数量")}),
                                        table, context_);
  // The six errors include the row with nothing to write: an empty receiver and a quantity of 0
  // without overwrite give no entry.
  EXPECT_EQ(1, r.updated);
  EXPECT_EQ(6, r.errors);
  EXPECT_EQ(std::vector<int32_t>{1}, told);
  EXPECT_EQ(std::vector<int32_t>{1}, r.changedIds);
  const std::string log = U8(r.log);
  EXPECT_NE(std::string::npos, log.find("Row 3 BR10000001")) << log;
  EXPECT_NE(std::string::npos, log.find("Row 4 BR1000'0002")) << log;
  EXPECT_NE(std::string::npos, log.find("constraint failed")) << log;
  EXPECT_NE(std::string::npos, log.find("Row 7 XX99999999")) << log;
  EXPECT_NE(std::string::npos, log.find("Row 8 BR10000002")) << log;
  // The receiver of a workbook is kept as its narrow-field text.
  EXPECT_EQ("UPDATE brantle.dbo.client_rec SET creceiver='" + G("张三") +
                "',iquantity=5 WHERE irid=1",
            link_.sent[0]);
  // One system log statement follows the rows. It names the fields in brackets and ends with the
  // number of rows updated, here _1.
  EXPECT_EQ(1, link_.Count("{CALL brantle.dbo.cp_sys_log_add("));
  EXPECT_NE(std::string::npos,
            link_.sent.back().find(G("导入[收件人,物品数量]_1"))) << link_.sent.back();
  // The summary counts every data row read: seven in all, of which one is done and six are
  // refused.
  EXPECT_NE(std::string::npos, ImportSummaryText(r).find(u"7 rows, 1 done, 6 refused"));
}

TEST_F(RecordImportTest, ATransportFailureStopsTheImport) {
  link_.ids = {{"BR10000001", 1}, {"BR10000002", 2}};
  // A negative sent count for irid 2 is a transport failure. This differs from a negative return
  // value, which only refuses the row.
  link_.answer = [](const std::string& sql) {
    ImportExecResult r;
    r.sent = sql.find("irid=2") != std::string::npos ? -5 : 20;
    r.returnValue = 1;
    return r;
  };
  CMemoryImportTable table({{u"BR10000001", u"a"}, {u"BR10000002", u"b"}, {u"BR10000001", u"c"}},
                           false);
  RecordImportReport r = RunFieldUpdate(Choice({W("运单号"), W("备注")}), table, context_);
  // The import stops at sheet row 3, so the third data row is never written even though it is
  // valid, and updated stays 1.
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(1, r.updated);
  EXPECT_NE(std::string::npos, U8(r.stopReason).find("Row 3 BR10000002"));
}

TEST_F(RecordImportTest, AddressLinesJoinOnlyWhenTheAddressIsEmpty) {
  link_.ids = {{"BR10000001", 1}, {"BR10000002", 2}};
  // Row 1 has an empty address column, so lines L1 and L2 are joined with CR LF and the empty
  // third line adds nothing. Row 2 keeps Main St and ignores its lines.
  CMemoryImportTable table({{u"BR10000001", u"", u"L1", u"L2", u""},
                            {u"BR10000002", u"Main St", u"L1", u"L2", u"L3"}},
                           false);
  RecordImportReport r = RunFieldUpdate(
      Choice({W("运单号"), W("收件地址"), W("收件地址1"), W("收件地址2"), W("收件地址3")}),
      table, context_);
  EXPECT_EQ(2, r.updated);
  EXPECT_EQ("UPDATE brantle.dbo.client_rec SET caddr='L1\r\nL2' WHERE irid=1", link_.sent[0]);
  EXPECT_EQ("UPDATE brantle.dbo.client_rec SET caddr='Main St' WHERE irid=2", link_.sent[1]);
}

// A receiver text its field cannot hold, in GBK or in the "?B?" form,
// refuses its row with the field's caption, with and without the overwrite
// option: nothing of that row is sent, never an empty text in its place.
TEST_F(RecordImportTest, AReceiverTextTooLongForItsFieldRefusesItsRow) {
  const std::u16string name40(40, u'张');       // 80 bytes: over creceiver's 62 either way
  const std::u16string line100(100, u'路');     // two lines: over caddr's 254 either way
  for (const bool overwrite : {false, true}) {
    SCOPED_TRACE(overwrite ? "overwrite" : "keep");
    link_.sent.clear();
    link_.ids = {{"BR10000001", 1}, {"BR10000002", 2}, {"BR10000003", 3}};
    // The third row fits and is written, so a refused row does not stop the rows after it.
    CMemoryImportTable table({{u"BR10000001", name40, u"L1", u""},
                              {u"BR10000002", W("李四"), line100, line100},
                              {u"BR10000003", W("王五"), u"L1", u""}},
                             false);
    FieldUpdateChoice choice = Choice({W("运单号"), W("收件人"), W("收件地址1"), W("收件地址2")});
    choice.overwrite = overwrite;
    const RecordImportReport r = RunFieldUpdate(choice, table, context_);
    EXPECT_EQ(1, r.updated);
    EXPECT_EQ(2, r.errors);
    EXPECT_EQ(std::vector<int32_t>{3}, r.changedIds);
    EXPECT_EQ(W("\r\nRow 2 BR10000001: the 收件人 cell is too long for its field; the row was not "
                "updated.\r\nRow 3 BR10000002: the 收件地址 cell is too long for its field; the row "
                "was not updated."),
              r.log);
    // Only the third row's UPDATE and the system log call are sent; the refused rows send nothing
    // at all.
    ASSERT_EQ(2u, link_.sent.size());
    EXPECT_EQ("UPDATE brantle.dbo.client_rec SET creceiver='" + G("王五") +
                  "',caddr='L1' WHERE irid=3",
              link_.sent[0]);
    EXPECT_EQ(0u, link_.sent[1].rfind("{CALL brantle.dbo.cp_sys_log_add(", 0));
  }
}

TEST_F(RecordImportTest, SeveralGoodsItemsReplaceTheGoodsLinesByADeleteThenAnInsert) {
  link_.ids = {{"BR10000001", 1}, {"BR10000002", 2}};
  // Commas split the goods cells into items: the first row has two items, the second has one.
  CMemoryImportTable table({{u"BR10000001", u"Cap,T'shirt", u"1,2", u"3.5,4"},
                            {u"BR10000002", u"Cap", u"1", u"3.5"}},
                           false);
  RecordImportReport r =
      RunFieldUpdate(Choice({W("运单号"), W("物品描述"), W("物品数量"), W("物品单价")}), table,
                     context_);
  EXPECT_EQ(2, r.updated);
  EXPECT_EQ(0, r.errors);
  // Row 1 sends its field UPDATE first, then the DELETE, then the INSERT. Row 2 sends a single
  // UPDATE.
  ASSERT_EQ(5u, link_.sent.size());  // and the system log line last
  EXPECT_EQ("DELETE brantle.dbo.client_rec_goods WHERE irid=1", link_.sent[1]);
  // One INSERT carries every item through union all, with wpos counting from 0. The quote in
  // T'shirt is doubled, prices keep two places, and the unset numeric columns are written as zeros
  // with their places.
  EXPECT_EQ("INSERT INTO brantle.dbo.client_rec_goods(wpos,irid,cgoods,cunit,iquantity,fprice,"
            "cgoodsa,cgcodea,cgcodeb,cgcodec,fgcustom,fgcrate,fgweight)  select 0,1,'Cap','',1,"
            "3.50,'','','','',0.00,0.0000,0.000  union all select 1,1,'T''shirt','',2,4.00,'',"
            "'','','',0.00,0.0000,0.000 ",
            link_.sent[2]);
  // A single item is written onto the waybill row, so 3.5 becomes iprice 350.
  EXPECT_EQ("UPDATE brantle.dbo.client_rec SET cgoods='Cap',iquantity=1,iprice=350 WHERE irid=2",
            link_.sent[3]);
}

// What the server answers to the DELETE and to the INSERT, and what the row
// then comes to: a refused DELETE keeps the old lines and sends no INSERT; a
// refused INSERT after the DELETE names the row as one to import again.
TEST_F(RecordImportTest, ARefusedGoodsStatementIsLoggedWithWhatItLeft) {
  struct Case {
    bool deleteRuns, insertRuns;
    size_t statements;
    const char* log;
  } cases[] = {
      {true, true, 4, ""},  // with the system log line
      {false, true, 2,
       "\r\nRow 2 BR10000001: fields updated, goods lines not replaced: no delete"},
      {true, false, 3,
       "\r\nRow 2 BR10000001: the old goods lines were deleted but the new ones were not "
       "stored (no insert); import this row again."},
  };
  // Each case gets its own FakeLink and repoints context_.link to it. That pointer is only valid
  // within this iteration.
  for (const Case& c : cases) {
    FakeLink link;
    link.ids = {{"BR10000001", 1}};
    // Refuses by how the statement starts, so the field UPDATE always runs and only the DELETE or
    // the INSERT can fail.
    link.answer = [&c](const std::string& sql) {
      ImportExecResult r;
      r.sent = 20;
      r.returnValue = 1;
      if ((sql.rfind("DELETE", 0) == 0 && !c.deleteRuns) ||
          (sql.rfind("INSERT", 0) == 0 && !c.insertRuns)) {
        r.returnValue = -1;
        r.error = sql.rfind("DELETE", 0) == 0 ? "no delete" : "no insert";
      }
      return r;
    };
    context_.link = &link;
    CMemoryImportTable table({{u"BR10000001", u"Cap,Hat", u"1,2"}}, false);
    RecordImportReport r =
        RunFieldUpdate(Choice({W("运单号"), W("物品描述"), W("物品数量")}), table, context_);
    // A refused DELETE ends the row after 2 statements, and a refused INSERT after 3. Neither
    // leaves an updated row, so no system log call follows.
    EXPECT_EQ(c.statements, link.sent.size()) << c.log;
    EXPECT_EQ(std::string(c.log), U8(r.log));
    EXPECT_EQ(c.deleteRuns && c.insertRuns ? 1 : 0, r.updated) << c.log;
    // irid 1 is reported changed in all three cases because its field UPDATE went through before
    // the goods statements.
    EXPECT_EQ((std::vector<int32_t>{1}), r.changedIds) << c.log;
    EXPECT_FALSE(r.stopped);
  }
}

TEST_F(RecordImportTest, FiftyOneShortRowsEndTheFile) {
  link_.ids = {{"BR10000001", 1}, {"BR10000002", 2}};
  std::vector<std::vector<std::u16string>> rows = {{u"BR10000001", u"a"}};
  // Thirty rows with an empty number count as short rows, but reading goes on past them.
  for (int i = 0; i < 30; ++i) rows.push_back({u"", u"x"});
  rows.push_back({u"BR10000002", u"b"});  // still read: 30 short rows so far
  // "123" also counts as a short row. The count runs over the whole file, and the BR10000002 row
  // in between does not reset it, so these 21 bring the total to 51.
  for (int i = 0; i < 21; ++i) rows.push_back({u"123", u"x"});
  rows.push_back({u"BR10000003", u"c"});  // after 51 short rows: never read
  link_.ids["BR10000003"] = 3;
  CMemoryImportTable table(rows, false);
  RecordImportReport r = RunFieldUpdate(Choice({W("运单号"), W("备注")}), table, context_);
  // Only the first two numbers are written. BR10000003 lies after the fifty-first short row, so it
  // is never read even though its id is known.
  EXPECT_EQ(2, r.updated);
  EXPECT_EQ((std::vector<int32_t>{1, 2}), r.changedIds);
}

TEST_F(RecordImportTest, FeeRowsFollowTheAmountThresholdAndTheResultCodes) {
  link_.ids = {{"BR10000001", 1}, {"BR10000002", 2}, {"BR10000003", 3}};
  // The first list column carries the fee procedure's result: 77 accepts the row, and -1 is logged
  // as an existing fee waybill.
  link_.answer = [](const std::string& sql) {
    ImportExecResult r;
    r.sent = 20;
    r.returnValue = 1;
    r.hasList = true;
    r.firstColumn = sql.find("'BR10000002'") != std::string::npos ? -1 : 77;
    return r;
  };
  FeeImportSettings s;
  s.serviceKind = "F'K";
  s.suffix = "-'F";
  s.label = "L";
  // Row 3 (0.009) is under the amount threshold, and row 5 repeats a waybill already updated, so
  // neither sends anything.
  CMemoryImportTable table({{u"BR10000001", u"0.01", u"1.5", u"note'1"},
                            {u"BR10000003", u"0.009", u"1", u""},
                            {u"BR10000002", u"5", u"1", u""},
                            {u"BR10000001", u"5", u"1", u""}},
                           false);
  RecordImportReport r = RunFeeImport(s, table, context_);
  EXPECT_EQ(1, r.updated);
  EXPECT_EQ(3, r.errors);
  // Only two procedure calls go out: the accepted first row, and BR10000002, which is answered -1.
  // No system log call is sent here.
  ASSERT_EQ(2u, link_.sent.size());
  // Quotes in the kind, the fee waybill number and the memo are doubled. The weight keeps three
  // places (1.5 becomes 1.500), and the user name comes from the link.
  EXPECT_EQ(G("{?=CALL brantle.dbo.cp_client_rec_add_4fee('BR10000001','BR10000001-''F','F''K',"
              "0.01,1.500,'','L','管理员','note''1')}"),
            link_.sent[0]);
  const std::string log = U8(r.log);
  EXPECT_NE(std::string::npos, log.find("Row 3 BR10000003: the amount")) << log;
  EXPECT_NE(std::string::npos, log.find("Row 4 BR10000002: the fee waybill exists")) << log;
  EXPECT_NE(std::string::npos, log.find("Row 5 BR10000001: the waybill was updated")) << log;
}

// A money or weight cell that is not wholly a number refuses its row with
// the import's text for it; nothing of that row is sent.
TEST_F(RecordImportTest, FeeCellsThatAreNotWhollyANumberRefuseTheirRow) {
  link_.ids = {{"BR10000001", 1}, {"BR10000002", 2}, {"BR10000003", 3}, {"BR10000004", 4}};
  FeeImportSettings s;
  s.serviceKind = "F";
  s.suffix = "-F";
  CMemoryImportTable table({{u"BR10000001", u"1,200.50", u"1"},
                            {u"BR10000002", W("12.5元"), u"1"},
                            {u"BR10000003", u"12.5", u"1,5"},
                            {u"BR10000004", u"1200.50", u"2.25"}},
                           false);
  RecordImportReport r = RunFeeImport(s, table, context_);
  EXPECT_EQ(1, r.updated);
  EXPECT_EQ(3, r.errors);
  // A bad amount is logged with its own text. A bad weight names its column by number, 3.
  EXPECT_EQ("\r\nRow 2 BR10000001: the amount is not valid."
            "\r\nRow 3 BR10000002: the amount is not valid."
            "\r\nRow 4 BR10000003: not a number (3).",
            U8(r.log));
  ASSERT_EQ(1u, link_.sent.size());
  // Amounts keep two places and weights three, so 2.25 is sent as 2.250. The empty destination,
  // label and memo are each sent as ''.
  EXPECT_EQ(G("{?=CALL brantle.dbo.cp_client_rec_add_4fee('BR10000004','BR10000004-F','F',"
              "1200.50,2.250,'','','管理员','')}"),
            link_.sent[0]);
}

// A field-update row is done only when its statement ran (ReturnValue 1);
// any other answer refuses the row and leaves it out of the count and the
// log entry.  A money cell with a thousands comma refuses its row.
TEST_F(RecordImportTest, AFieldUpdateRowIsDoneOnlyWhenItsStatementRan) {
  link_.ids = {{"BR10000001", 1}, {"BR10000002", 2}, {"BR10000003", 3}, {"BR10000004", 4}};
  link_.answer = [](const std::string& sql) {
    ImportExecResult r;
    r.sent = 20;
    // Only irid 1 gets a return value of 1. Both 0 and 3 refuse their rows, because a row counts
    // only when the value is exactly 1.
    r.returnValue = sql.find("irid=1") != std::string::npos   ? 1
                    : sql.find("irid=2") != std::string::npos ? 0
                                                              : 3;
    return r;
  };
  CMemoryImportTable table({{u"BR10000001", u"1200.50"},
                            {u"BR10000002", u"5"},
                            {u"BR10000003", u"6"},
                            {u"BR10000004", u"1,200.50"}},
                           false);
  std::vector<int32_t> told;
  context_.changed = [&](int32_t id) { told.push_back(id); };
  RecordImportReport r = RunFieldUpdate(Choice({W("运单号"), W("代收货款")}), table, context_);
  EXPECT_EQ(1, r.updated);
  EXPECT_EQ(3, r.errors);
  EXPECT_EQ(std::vector<int32_t>{1}, told);
  EXPECT_EQ(std::vector<int32_t>{1}, r.changedIds);
  EXPECT_EQ(U8(W("\r\nRow 3 BR10000002: the server refused the update: ReturnValue 0"
                 "\r\nRow 4 BR10000003: the server refused the update: ReturnValue 3"
                 "\r\nRow 5 BR10000004: not a number (代收货款).")),
            U8(r.log));
  // Three UPDATEs and the system log call are sent; the comma cell of row 5 sends nothing.
  ASSERT_EQ(4u, link_.sent.size());
  EXPECT_EQ("UPDATE brantle.dbo.client_rec SET fgoods=1200.50 WHERE irid=1", link_.sent[0]);
  // The log line counts only the one row that ran, not all three UPDATEs that were sent.
  EXPECT_NE(std::string::npos, link_.sent[3].find(G("导入[代收货款]_1"))) << link_.sent[3];
}

TEST_F(RecordImportTest, AFeeResultOfZeroStopsTheImport) {
  link_.ids = {{"BR10000001", 1}, {"BR10000002", 2}};
  // A result of 0 in the first list column stops the import at once, so the second row's procedure
  // is never called.
  link_.answer = [](const std::string&) {
    ImportExecResult r;
    r.sent = 20;
    r.returnValue = 1;
    r.hasList = true;
    r.firstColumn = 0;
    return r;
  };
  FeeImportSettings s;
  s.serviceKind = "F";
  s.suffix = "F";
  CMemoryImportTable table({{u"BR10000001", u"1"}, {u"BR10000002", u"1"}}, false);
  RecordImportReport r = RunFeeImport(s, table, context_);
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(1u, link_.sent.size());
}

// ---- Against the stand-in ----

class RecordImportStandIn : public testsupport::StandInLinkSuite<RecordImportStandIn> {
 public:
  static constexpr const char* kRootName = "brantle-record-import";

 protected:
  // Logs in to the test server and wraps its link, so the imports run real statements against its
  // database.
  void SetUp() override {
    ASSERT_TRUE(refdatatest::LoadRepositoryLanguage(AppLanguage(), "01"));
    ASSERT_NO_FATAL_FAILURE(OpenLink("01", "PC-IMPORT"));
    ASSERT_GT(link_.Login(u"admin", u"admin123", 0), 0);
    importLink_ = MakeServerRecordImportLink(link_);
    context_.link = importLink_.get();
  }
  int64_t Count(const std::string& sql) {
    return CountDb(server_->Database(), sql);
  }
  std::unique_ptr<RecordImportLink> importLink_;
  RecordImportContext context_;
};

TEST_F(RecordImportStandIn, AThousandRowCsvFileUpdatesWhatTheServerAccepts) {
  // Seeds BR16000001 to BR16001000 with a recursive count. It also adds a trigger that aborts any
  // update setting cmemo to REFUSE, which gives the server's refusal.
  ASSERT_TRUE(ExecDb(
      server_->Database(),
      "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM n WHERE x<1000) "
      "INSERT INTO client_rec(icid,cnum,ddate) SELECT 1,printf('BR16%06d',x),"
      "'2024-03-01 00:00:00' FROM n;"
      "CREATE TRIGGER refuse_memo BEFORE UPDATE ON client_rec WHEN NEW.cmemo='REFUSE' "
      "BEGIN SELECT RAISE(ABORT,'memo refused'); END;"));

  // Rows 2..1001 of the file; every 100th kind of fault once per hundred.
  std::u16string text = W("运单号,收件人,备注,代收货款,物品数量,收件地址1,收件地址2\r\n");
  int expectedUpdated = 0, expectedRefused = 0;
  for (int i = 1; i <= 1000; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "BR16%06d", i);
    std::u16string n = QString::fromLatin1(number).toStdU16String();
    std::u16string memo = u"memo " + QString::number(i).toStdU16String();
    std::u16string amount = u"12.5";
    // Each fault hits ten times over the 1000 rows. Cases 7, 13, 21 and 33 give 40 refused rows,
    // case 45 gives 10 short rows that count as neither, and the remaining 950 rows are updates.
    switch (i % 100) {
      // Inserting at index 4 gives BR16'000007, the number the log is checked for below.
      case 7: n.insert(4, u"'"); ++expectedRefused; break;           // a quote in the number
      case 13: n = u"ZZ" + n.substr(2); ++expectedRefused; break;    // matches nothing
      case 21: memo = u"REFUSE"; ++expectedRefused; break;           // the server refuses
      case 33: amount = u"1e999"; ++expectedRefused; break;          // not a number
      // An empty number makes a short row; the ten such rows stay under the limit that ends the
      // file.
      case 45: n.clear(); break;                                     // a short row
      default: ++expectedUpdated;
    }
    text += n + u"," + W("收件人") + QString::number(i).toStdU16String() + u"," + memo + u"," +
            amount + u"," + QString::number(i % 5).toStdU16String() + u",\"L1, " +
            QString::number(i).toStdU16String() + u"\",L2\r\n";
  }
  // BR16000001 was already updated by its first row, so this row is refused and its memo x is
  // never written.
  text += u"BR16000001,again,x,1,1,,\r\n";  // the same waybill again
  ++expectedRefused;
  const std::filesystem::path file = folder_ / "update.csv";
  // The whole file, header included, is written as GBK bytes.
  std::ofstream(file, std::ios::binary) << GbkFromWide(text);

  CCsvReader reader(54936);
  ASSERT_TRUE(reader.LoadFile(file));
  CCsvImportTable table(reader, 1);
  FieldUpdateChoice choice;
  choice.csv = true;
  MapFieldUpdateHeader({W("运单号"), W("收件人"), W("备注"), W("代收货款"), W("物品数量"),
                        W("收件地址1"), W("收件地址2")},
                       choice);
  RecordImportReport r = RunFieldUpdate(choice, table, context_);

  EXPECT_FALSE(r.stopped) << U8(r.stopReason);
  EXPECT_EQ(expectedUpdated, r.updated);
  EXPECT_EQ(expectedRefused, r.errors) << U8(r.log);
  // Each updated row carries the memo "memo i", so the memo count equals the number of updates.
  // The trigger kept every REFUSE memo out.
  EXPECT_EQ(expectedUpdated, Count("SELECT count(*) FROM client_rec WHERE cmemo LIKE 'memo %'"));
  EXPECT_EQ(0, Count("SELECT count(*) FROM client_rec WHERE cmemo='REFUSE'"));
  EXPECT_EQ(1, Count("SELECT count(*) FROM client_rec WHERE cnum='BR16000005' AND "
                     "creceiver='收件人5' AND fgoods=12.5 AND iquantity=0 AND "
                     "caddr='L1, 5'||char(13)||char(10)||'L2'"));
  EXPECT_EQ(1, Count("SELECT count(*) FROM client_rec WHERE cnum='BR16000006' AND iquantity=1"));
  EXPECT_EQ(1, Count("SELECT count(*) FROM client_rec WHERE cnum='BR16000001' AND "
                     "cmemo='memo 1'"));
  // The row whose number carried a quote was never matched, so its seeded record keeps no memo.
  EXPECT_EQ(0, Count("SELECT count(*) FROM client_rec WHERE cnum='BR16000007' AND cmemo<>''"));
  // The log text lists three field captions, in the import's own order rather than the header's,
  // followed by "..." and the number of rows updated.
  EXPECT_EQ(1, Count("SELECT count(*) FROM sys_log WHERE ckind='修改' AND "
                     "ctext='导入[收件人,物品数量,代收货款...]_" +
                     std::to_string(expectedUpdated) + "'"));
  const std::string log = U8(r.log);
  EXPECT_NE(std::string::npos, log.find("memo refused")) << log;
  EXPECT_NE(std::string::npos, log.find("BR16'000007: no such waybill")) << log;
}

TEST_F(RecordImportStandIn, GoodsLinesGoThroughTwoStatementsAndFeesThroughTheirProcedure) {
  const int64_t id = Count("SELECT irid FROM client_rec WHERE cnum='BR10000003'");
  // The goods checks are keyed on this irid, so the case stops here if the waybill is missing.
  ASSERT_GT(id, 0);
  CMemoryImportTable goods({{u"BR10000003", W("帽子,T'恤"), u"1,2", u"3.5,4"}}, false);
  FieldUpdateChoice choice;
  MapFieldUpdateHeader({W("运单号"), W("物品描述"), W("物品数量"), W("物品单价")}, choice);
  RecordImportReport r = RunFieldUpdate(choice, goods, context_);
  EXPECT_EQ(1, r.updated) << U8(r.log);
  const std::string where = " FROM client_rec_goods WHERE irid=" + std::to_string(id);
  EXPECT_EQ(2, Count("SELECT count(*)" + where));
  // The check's doubled quote stands for a single one, so the item is stored as T'恤.
  EXPECT_EQ(1, Count("SELECT count(*)" + where + " AND wpos=1 AND cgoods='T''恤' AND "
                     "iquantity=2 AND fprice=4"));

  EXPECT_EQ(1, Count("SELECT count(*)" + where + " AND wpos=0 AND cgoods='帽子' AND "
                     "iquantity=1 AND fprice=3.5"));

  // The server refuses the INSERT after the DELETE went through: the
  // operator is told the row lost its goods lines and is to be imported
  // again.
  ASSERT_TRUE(ExecDb(server_->Database(),
                     "CREATE TRIGGER refuse_goods BEFORE INSERT ON client_rec_goods "
                     "BEGIN SELECT RAISE(ABORT,'goods refused'); END;"));
  CMemoryImportTable refused({{u"BR10000003", W("鞋,袜"), u"1,3", u"9,1"}}, false);
  // The DELETE runs and the trigger aborts the INSERT. The row counts as an error, not as a stop.
  r = RunFieldUpdate(choice, refused, context_);
  EXPECT_EQ(0, r.updated);
  EXPECT_EQ(1, r.errors);
  EXPECT_FALSE(r.stopped);
  EXPECT_EQ((std::vector<int32_t>{static_cast<int32_t>(id)}), r.changedIds);
  // No goods lines remain for the waybill, yet the combined description is still written onto the
  // waybill row.
  EXPECT_EQ(0, Count("SELECT count(*)" + where));
  EXPECT_EQ(1, Count("SELECT count(*) FROM client_rec WHERE irid=" + std::to_string(id) +
                     " AND cgoods='鞋,袜'"));
  const std::string log = U8(r.log);
  // The log opens with the row's message and ends with the server's error text inside the
  // parentheses.
  EXPECT_EQ(0u, log.find("\r\nRow 2 BR10000003: the old goods lines were deleted but the new "
                         "ones were not stored (")) << log;
  EXPECT_NE(std::string::npos, log.find("goods refused")) << log;
  EXPECT_EQ(log.size() - std::string("); import this row again.").size(),
            log.rfind("); import this row again.")) << log;
  // Drops the trigger so that the fee part of the case runs without it.
  ASSERT_TRUE(ExecDb(server_->Database(), "DROP TRIGGER refuse_goods;"));

  FeeImportSettings s = ParseFeeImportSettings(
      G("<定义开始>\n快递类别=FEE\n内单号后缀=-F'1\n固定标签=附费\n<定义结束>\n"));
  ASSERT_TRUE(s.FeeImportReady());
  // Row 2 is under the amount threshold and BR99999999 has no waybill, which gives the two errors.
  CMemoryImportTable fees({{u"BR10000003", u"8.5", u"0.5", W("附费'说明")},
                           {u"BR10000004", u"0.009", u"1", u""},
                           {u"BR99999999", u"1", u"1", u""}},
                          false);
  r = RunFeeImport(s, fees, context_);
  EXPECT_FALSE(r.stopped) << U8(r.stopReason);
  EXPECT_EQ(1, r.updated);
  EXPECT_EQ(2, r.errors);
  EXPECT_EQ(1, Count("SELECT count(*) FROM client_rec WHERE cnum='BR10000003-F''1' AND "
                     "famount=8.5 AND cmark='附费' AND cmemo='附费''说明'"));
  // The same fee again: the fee waybill exists.
  CMemoryImportTable again({{u"BR10000003", u"8.5", u"0.5", u""}}, false);
  r = RunFeeImport(s, again, context_);
  EXPECT_EQ(0, r.updated);
  EXPECT_NE(std::string::npos, U8(r.log).find("exists already"));
}

}  // namespace
