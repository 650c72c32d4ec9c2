// The rules of the two imports as tables: the sheet headers, the panel's
// date, the date and time cut, the calls built for a row, the report of a
// run against a link that records what is sent and answers as told.

#include <gtest/gtest.h>

#include <QString>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "import/BatchImport.h"
#include "office/ImportTable.h"
#include "tests/refdata/RepositoryLanguage.h"

namespace {

using namespace batchimport;

// Turns a UTF-8 literal into UTF-16 through QString, the form the import functions take.
std::u16string W(const char* utf8) { return QString::fromUtf8(utf8).toStdU16String(); }

class Rules : public ::testing::Test {
 protected:
  // The language table is loaded once per suite with code 01, and the English messages checked
  // below come from it.
  static void SetUpTestSuite() { ASSERT_TRUE(refdatatest::LoadRepositoryLanguage(AppLanguage(), "01")); }
};

TEST_F(Rules, HeadersAreMatchedExactlyAndALaterColumnReplacesAnEarlierOne) {
  struct Case {
    std::vector<const char*> cells;
    std::vector<int> track;
  } cases[] = {
      {{"运单号", "日期时间", "服务地点", "详细信息"}, {1, 2, 3, 4}},
      {{"详细信息", "运单号"}, {2, 0, 0, 1}},
      {{" 运单号", "运单号码", "日期时间 "}, {0, 0, 0, 0}},  // untrimmed, exact
      {{"运单号", "服务地点", "运单号", "服务地点"}, {3, 0, 4, 0}},
      {{}, {0, 0, 0, 0}},
  };
  // MapHeaderColumns gives, for each expected header, the 1-based column holding it, or 0; with
  // the track headers 运单号, 日期时间, 服务地点, 详细信息, the row 详细信息, 运单号 gives 2, 0, 0, 1, and in the fourth
  // case the second 运单号 and the second 服务地点 win, giving 3, 0, 4, 0.
  for (const Case& c : cases) {
    std::vector<std::u16string> cells;
    for (const char* t : c.cells) cells.push_back(W(t));
    EXPECT_EQ(c.track, MapHeaderColumns(cells, TrackHeaders())) << (c.cells.empty() ? "" : c.cells[0]);
  }
  std::vector<std::u16string> seven = {W("快递类别"), W("参考号"), W("详细信息"), W("服务地点"),
                                       W("日期时间"), W("换单号"), W("运单号")};
  // The seven transfer headers given in reverse come back as 7 down to 1, which fixes their
  // expected order.
  EXPECT_EQ((std::vector<int>{7, 6, 5, 4, 3, 2, 1}), MapHeaderColumns(seven, TransferHeaders()));
  EXPECT_EQ(4u, TrackHeaders().size());
  // The widths belong to the last track header and to the last transfer header.
  EXPECT_EQ(300, TrackHeaders()[3].width);
  EXPECT_EQ(110, TransferHeaders()[6].width);
}

TEST_F(Rules, TheDateAndTimeIsCutAt16CharactersBackToTheStartOfADigitRun) {
  const std::pair<const char*, const char*> cases[] = {
      {"2026-12-11 10:30", "2026-12-11 10:30"},
      {"2026-12-11 10:30:45", "2026-12-11 10:30"},   // 17th is ':'
      {"2026-12-11 10:305", "2026-12-11 10:"},       // 17th a digit: back to "305"
      {"2026-12-11  10:30", "2026-12-11  10:"},      // "30" starts at 15
      {"20261211103045678", ""},                      // one run from the start
      {"abc", "abc"},
      {"", ""},
  };
  // CutDateTime keeps 16 characters, and when the 17th is a digit it backs up to where that digit
  // run starts: in 2026-12-11 10:305 the run 305 starts at index 14, so 14 characters stay; with
  // two spaces the run 30 starts at 15; a run from index 0 leaves nothing; shorter texts stay
  // whole.
  for (const auto& [in, out] : cases) EXPECT_EQ(W(out), CutDateTime(W(in))) << in;
}

TEST_F(Rules, NoQuestionFromMinus3To2Days) {
  using namespace std::chrono;
  // Now: 2026-12-11 10:30 local.
  const local_seconds now = local_days(year(2026) / 12 / 11) + hours(10) + minutes(30);
  const struct {
    const char* text;
    int days;
    bool asks;
  } cases[] = {
      {"2026-12-11 08:00", 0, false},  {"2026-12-08 23:59", -3, false},
      {"2026-12-07 10:00", -4, true},  {"2026-12-13 00:00", 1, false},
      {"2026-12-14 09:00", 2, false},  {"2026-12-15 09:00", 3, true},
      {" 2026-12-10 ", -1, false},     {"2026.12.10 7:00", -1, false},
  };
  for (const auto& c : cases) {
    // Days are counted between calendar dates, not in 24-hour steps, so 2026-12-08 23:59, under 59
    // hours before now, still counts -3; surrounding spaces, dots and a one-digit hour are
    // accepted, and DateNeedsQuestion is false from -3 to 2 and true at -4 and 3.
    const int days = DaysFromToday(W(c.text), now);
    EXPECT_EQ(c.days, days) << c.text;
    EXPECT_EQ(c.asks, DateNeedsQuestion(days)) << c.text;
  }
  EXPECT_EQ(kNotADate, DaysFromToday(W("下午三点"), now));
  EXPECT_EQ(kNotADate, DaysFromToday(W(""), now));
}

TEST_F(Rules, TrackCallsCarryTheInfixThePositionTailAndQuotedTexts) {
  // A track row of number, date and time, place and event text, where the place holds an
  // apostrophe.
  TrackRow row{W("BR1"), W("2026-12-11 10:30"), W("O'Hare"), W("到达")};
  const struct {
    int version, position, kind;
    const char* sql;
  } cases[] = {
      {0, 0, 0, "{?=CALL brantle.dbo.cp_check_detail_add_excel(?,'BR1','2026-12-11 10:30','O''Hare','\xb5\xbd\xb4\xef','u''s','EXCEL',0,0)}"},
      {1, 1, 2, "{?=CALL brantle.dbo.cp_check_detail_en_add_excel(?,'BR1','2026-12-11 10:30','O''Hare','\xb5\xbd\xb4\xef','u''s','EXCEL',50,2)}"},
      {0, 2, 1, "{?=CALL brantle.dbo.cp_check_detail_add_excel(?,'BR1','2026-12-11 10:30','O''Hare','\xb5\xbd\xb4\xef','u''s','EXCEL',200,1)}"},
  };
  // Version 1 adds _en to the procedure name, and positions 0, 1 and 2 put 0, 50 and 200 before
  // the kind, which goes last; every text is quoted with its apostrophes doubled, the user u's
  // included, and the event text goes out as narrow bytes.
  for (const auto& c : cases) EXPECT_EQ(c.sql, TrackCallSql(row, "u's", c.version, c.position, c.kind));
}

TEST_F(Rules, ATextInTheBase64FormKeepsItsQuoteOnce) {
  // Characters outside GBK, too long for the reference form in 255 bytes.
  std::u16string text = u"O'Neil ";
  for (int i = 0; i < 40; ++i) text += u"\U0001F600";
  // 255 is the field's byte limit; these characters have no GBK form and the reference form would
  // exceed the limit, so the text takes the form starting ?B?.
  const std::string narrow = FieldTextFromWide(text, 255);
  ASSERT_EQ(0u, narrow.rfind("?B?", 0));
  EXPECT_EQ(narrow, SqlText(text, 255));  // no quote in the Base64 form
  // Read back, the ?B? text gives the original characters, apostrophe included.
  EXPECT_EQ(text, StringFromFieldText(SqlText(text, 255)));
  // A GBK text: converted, then the quote doubled.
  EXPECT_EQ("O''Neil &#55357;&#56832;", SqlText(u"O'Neil \U0001F600", 255));
}

TEST_F(Rules, TransferCallsCarryTheEventFlagAndTheReferenceForm) {
  // The last two fields start empty and are filled in further down.
  TransferRow row{W("BR1"), W("TR'9"), W("2026-12-11 10:30"), W("深圳"), W("已转单"), {}, {}};
  // With the second argument true the flag after the placeholder is 0; both numbers are 0 and no
  // reference is passed, so the plain _no procedure is called.
  EXPECT_EQ(
      "{?=CALL brantle.dbo.cp_check_detail_add_excel_no(?,0,'BR1','TR''9','2026-12-11 10:30','\xc9\xee\xdb\xda','\xd2\xd1\xd7\xaa\xb5\xa5','admin','EXCEL',0,0)}",
      TransferCallSql(row, true, "admin", 0, 0, false));
  row.eventText.clear();
  row.reference = W("R'1");
  // With the second argument false the flag is 1, version 1 gives the _en name, the two numbers
  // come out as 2,1 in the tail, and the reference switches to _no_r with R''1 last; the cleared
  // event text goes out as ''.
  EXPECT_EQ(
      "{?=CALL brantle.dbo.cp_check_detail_en_add_excel_no_r(?,1,'BR1','TR''9','2026-12-11 10:30','\xc9\xee\xdb\xda','','admin','EXCEL',2,1,'R''1')}",
      TransferCallSql(row, false, "admin", 1, 2, true));
  // KindUpdateSql doubles the apostrophe in the kind code and names the waybill by its id.
  EXPECT_EQ("UPDATE brantle.dbo.client_rec SET cemskind='A''B' WHERE irid=47",
            KindUpdateSql("A'B", 47));
}

TEST_F(Rules, TheLogTextWithAndWithoutKindChanges) {
  // The kind-change clause is added only for a nonzero count, after a comma with no space.
  EXPECT_EQ(u"Transfer numbers imported: 12", TransferLogText(12, 0));
  EXPECT_EQ(u"Transfer numbers imported: 12,service kinds changed: 3", TransferLogText(12, 3));
}

// ---- runs against a recording link ----

struct Reply {
  // Returned as field 0 of the reply's single list row; the run stores it as the row's result.
  int code;
  // Returned as field 1; the run stores it as the row's id.
  int id;
};

// Plays the server for the run functions: it keeps every SQL text sent and answers a procedure
// call by the waybill number found in it; the link's lambdas capture this object, so it must
// outlive every run that uses Link().
class RecordingLink {
 public:
  std::vector<std::string> sent;
  // Answers by the call's number text; a missing number: failed reply.
  std::map<std::string, Reply> answers;
  // When set, every statement sent without parameter types gets -108 instead of a success reply.
  bool kindUpdateFails = false;

  ImportLink Link() {
    ImportLink link;
    link.user = "admin";
    link.send = [this](std::string_view sql, std::span<const uint32_t> types, std::string& reply) {
      sent.emplace_back(sql);
      // Here a statement without parameter types is treated as a kind update and never looked up
      // in answers.
      if (types.empty()) {
        reply = kindUpdateFails ? R"({"ReturnValue":-108})" : R"({"ReturnValue":1,"iTotal":0})";
        return static_cast<int>(reply.size());
      }
      // A number is matched right after the placeholder, where track calls place it, or between
      // two quoted texts after a comma, where transfer calls place it after their flag.
      for (const auto& [number, r] : answers)
        if (sql.find("(?,'" + number + "'") != std::string_view::npos ||
            sql.find(",'" + number + "','") != std::string_view::npos) {
          // A success is ReturnValue 2 with one list row holding the code as field 0 and the id as
          // field 1.
          reply = "{\"ReturnValue\":2,\"iTotal\":1,\"List\":[{\"0\":" + std::to_string(r.code) +
                  ",\"1\":" + std::to_string(r.id) + "}]}";
          return static_cast<int>(reply.size());
        }
      // A call with no answer gets ReturnValue -3, a failed reply, and errorText then supplies the
      // stop text.
      reply = R"({"ReturnValue":-3})";
      return static_cast<int>(reply.size());
    };
    link.errorText = [] { return std::u16string(u"server error -3"); };
    link.findKind = [](std::string_view code) -> std::optional<std::pair<std::string, std::u16string>> {
      // Both spellings of the one known kind map to the code IMP75B; any other code is unknown.
      if (code == "imp75b" || code == "IMP75B") return std::make_pair(std::string("IMP75B"), std::u16string(u"IMP75B"));
      return std::nullopt;
    };
    return link;
  }
};

using Rows = std::vector<std::vector<std::u16string>>;

TEST_F(Rules, TrackRowsTakeDefaultsSkipRowsWithoutTextsAndListRefusals) {
  RecordingLink rec;
  // A1 succeeds with result 5 and id 901; -2, -4, -1 and -7 are refusals whose texts appear in the
  // failure list below, with -7 falling to the generic Error.
  rec.answers = {{"A1", {5, 901}}, {"A2", {-2, 0}}, {"A3", {-4, 0}}, {"A4", {-1, 0}}, {"A5", {-7, 0}}};
  // Sheet rows start at 2; the second row has no number and is skipped, and the one-cell rows
  // leave the date to the default.
  CMemoryImportTable table(Rows{{u"A1", u""},
                                {u"", u"x"},            // row 3: column 1 empty
                                {u"A2", u"2026-12-11 09:00:59"},
                                {u"A3"},
                                {u"A4"},
                                {u"A5"}},
                           false);
  TrackSettings s{u"2026-12-11 10:30", u"  默认  ", u" 深圳 ", 0, 1, 2};
  // Only number and date columns are mapped, so every row takes the settings' place and event
  // text, both trimmed.
  ImportReport r = RunTrackRows(table, {1, 2, 0, 0}, s, rec.Link());
  ASSERT_EQ(1u, r.stored.size());
  EXPECT_EQ(901, r.stored[0].id);
  EXPECT_EQ(5, r.stored[0].result);
  EXPECT_EQ(2, r.stored[0].sheetRow);
  EXPECT_EQ(u"默认", r.stored[0].eventText);
  EXPECT_EQ(u"深圳", r.stored[0].place);
  EXPECT_EQ(u"_en", r.stored[0].version);
  EXPECT_EQ(4, r.refused);
  EXPECT_EQ(1, r.skipped);
  EXPECT_EQ(u"Row 4: A2, The waybill number does not exist\r\n"
            u"Row 5: A3, no free event position in the range\r\n"
            u"Row 6: A4, the date and time is not valid\r\n"
            u"Row 7: A5, Error\r\n",
            r.failures);
  // Five calls, A1 to A5, since the skipped row is never sent: A1 takes the settings' date, A2's
  // seconds are cut, and the settings give the _en name and the ,200,0 tail.
  ASSERT_EQ(5u, rec.sent.size());
  EXPECT_NE(std::string::npos, rec.sent[1].find("'A2','2026-12-11 09:00'"));
  EXPECT_NE(std::string::npos, rec.sent[0].find("cp_check_detail_en_add_excel(?,'A1','2026-12-11 10:30'"));
  EXPECT_NE(std::string::npos, rec.sent[0].find(",200,0)}"));

  // Without a default event text every row lacks its text: all skipped.
  RecordingLink none;
  CMemoryImportTable again(Rows{{u"A1"}, {u"A2"}}, false);
  s.eventText.clear();
  // With no default event text and no text column no row has its text, so all are skipped and
  // nothing is sent.
  ImportReport empty = RunTrackRows(again, {1, 0, 0, 0}, s, none.Link());
  EXPECT_TRUE(empty.stored.empty());
  EXPECT_EQ(2, empty.skipped);
  EXPECT_TRUE(none.sent.empty());
}

TEST_F(Rules, AFailedReplyStopsWithWhatWasStoredAndRefusedBefore) {
  RecordingLink rec;
  rec.answers = {{"B1", {0, 11}}, {"B2", {-2, 0}}};  // B3 has no answer: the reply fails
  CMemoryImportTable table(Rows{{u"B1", u"T1"}, {u"B2", u"T2"}, {u"B3", u"T3"}, {u"B4", u"T4"}}, false);
  TransferSettings s{u"2026-12-11 10:30:15", u"", u"深圳", 0, 0, false};
  // Only the number and transfer columns are mapped; the date, place and empty event text come
  // from the settings.
  ImportReport r = RunTransferRows(table, {1, 2, 0, 0, 0, 0, 0}, s, rec.Link());
  // B3's failed reply ends the run, leaving B1 stored and B2 refused, with the stop text taken
  // from errorText.
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(u"server error -3", r.stopText);
  ASSERT_EQ(1u, r.stored.size());
  EXPECT_EQ(u"B1", r.stored[0].number);
  EXPECT_EQ(1, r.refused);
  EXPECT_EQ(u"Row 3: B2, The waybill number does not exist\r\n", r.failures);
  EXPECT_EQ(3u, rec.sent.size());  // B4 never sent
  // No event text: flag 1; the row is listed with the date and time (not
  // cut), the place and the empty text it was sent with.
  EXPECT_NE(std::string::npos, rec.sent[0].find("add_excel_no(?,1,'B1','T1','2026-12-11 10:30:15','"));
  EXPECT_EQ(u"2026-12-11 10:30:15", r.stored[0].dateTime);
  EXPECT_EQ(u"深圳", r.stored[0].place);
  EXPECT_EQ(u"", r.stored[0].eventText);
}

TEST_F(Rules, AnUnknownKindLeavesTheWaybillAndAFailedKindChangeIsListed) {
  RecordingLink rec;
  // C4 succeeds with id 0, so its kind is not changed even though it names a known one.
  rec.answers = {{"C1", {0, 21}}, {"C2", {0, 22}}, {"C3", {0, 23}}, {"C4", {0, 0}}};
  Rows rows{{u"C1", u"T1", u"", u"", u"", u"", u"imp75b"},
            {u"C2", u"T2", u"", u"", u"", u"", u"NOKIND"},
            {u"C3", u"T3", u"", u"", u"", u"R3", u""},
            {u"C4", u"T4", u"", u"", u"", u"", u"IMP75B"}};  // waybill id 0: no change
  CMemoryImportTable table(rows, false);
  TransferSettings s{u"2026-12-11 10:30", u"到", u"", 1, 0, true};
  // All seven columns are mapped, and the settings give the event text every row is sent with.
  ImportReport r = RunTransferRows(table, {1, 2, 3, 4, 5, 6, 7}, s, rec.Link());
  ASSERT_EQ(4u, r.stored.size());
  EXPECT_EQ(u"IMP75B", r.stored[0].kindName);
  EXPECT_EQ(u"", r.stored[1].kindName);
  EXPECT_EQ(1, r.kindChanges);
  EXPECT_EQ(0, r.refused);
  // Four calls and one update: C1's known kind sends the UPDATE straight after its call, making it
  // the second statement; C2's unknown kind leaves the waybill as it was, and C3's reference picks
  // the _no_r procedure.
  ASSERT_EQ(5u, rec.sent.size());
  EXPECT_EQ("UPDATE brantle.dbo.client_rec SET cemskind='IMP75B' WHERE irid=21", rec.sent[1]);
  EXPECT_NE(std::string::npos, rec.sent[3].find("add_excel_no_r(?,0,'C3','T3','2026-12-11 10:30','','\xb5\xbd','admin','EXCEL',1,1,'R3')}"));

  RecordingLink failing;
  failing.kindUpdateFails = true;
  failing.answers = {{"C1", {0, 21}}};
  CMemoryImportTable one(Rows{rows[0]}, false);
  // A failed update neither stops the run nor refuses the row: the row is stored without a kind
  // name, counted as a kind failure and listed in its own Row n number: form.
  ImportReport f = RunTransferRows(one, {1, 2, 3, 4, 5, 6, 7}, s, failing.Link());
  EXPECT_FALSE(f.stopped);
  EXPECT_EQ(0, f.skipped) << failing.sent.size() << " " << f.refused;
  ASSERT_EQ(1u, f.stored.size());
  EXPECT_EQ(0, f.kindChanges);
  EXPECT_EQ(1, f.kindFailures);
  EXPECT_EQ(u"", f.stored[0].kindName);
  EXPECT_EQ(u"Row 2 C1: the service kind IMP75B was not written.\r\n", f.failures);
}

// A cell its field cannot hold, as GBK or in the "?B?" form, would go out
// as '': its row is listed as failed with the column's header and nothing
// of it is sent.  A text that just fits goes out whole.
TEST_F(Rules, ACellTooLongForItsFieldRefusesItsRowAndNothingOfItIsSent) {
  const std::u16string event128(128, u'运');  // 256 bytes
  const std::u16string event127(127, u'运');  // 254 bytes: fits
  const std::u16string place128(128, u'深');
  RecordingLink rec;
  rec.answers = {{"A1", {0, 11}}, {"A2", {0, 12}}, {"A3", {0, 13}}};
  CMemoryImportTable table(Rows{{u"A1", u"", u"", event128},
                                {u"A2", u"", u"", event127},
                                {u"A3", u"", place128, u"x"}},
                           false);
  TrackSettings s{u"2026-12-11 10:30", u"", u"", 0, 0, 0};
  const ImportReport r = RunTrackRows(table, {1, 2, 3, 4}, s, rec.Link());
  // A1 and A3 are refused before sending, each line naming the header of the column that
  // overflowed, while A2's 254 bytes fit and go out whole.
  EXPECT_EQ(2, r.refused);
  EXPECT_EQ(W("Row 2: A1, the 详细信息 cell is too long for its field; the row was not sent\r\n"
              "Row 4: A3, the 服务地点 cell is too long for its field; the row was not sent\r\n"),
            r.failures);
  ASSERT_EQ(1u, r.stored.size());
  EXPECT_EQ(u"A2", r.stored[0].number);
  EXPECT_EQ(event127, r.stored[0].eventText);
  ASSERT_EQ(1u, rec.sent.size());
  // The event text goes out as its GBK bytes, directly before the user.
  EXPECT_NE(std::string::npos, rec.sent[0].find("'" + GbkFromWide(event127) + "','admin'"));

  // Page 6: the reference is held in 30 bytes, the service kind in 15.
  const std::u16string ref32 = u"ORDER-0123456789-0123456789-ABCD";
  const std::u16string ref30 = ref32.substr(0, 30);
  RecordingLink transfer;
  transfer.answers = {{"B1", {0, 21}}, {"B2", {0, 22}}, {"B3", {0, 23}}, {"B4", {0, 24}}};
  // B1's 32-character reference, B3's 16-letter kind and B4's 256-byte event text each overflow,
  // while B2's 30-character reference fits.
  CMemoryImportTable sheet(Rows{{u"B1", u"T1", u"", u"", u"", ref32, u""},
                                {u"B2", u"T2", u"", u"", u"", ref30, u""},
                                {u"B3", u"T3", u"", u"", u"", u"", u"ABCDEFGHIJKLMNOP"},
                                {u"B4", u"T4", u"", u"", event128, u"", u""}},
                           false);
  TransferSettings t{u"2026-12-11 10:30", u"", u"", 0, 0, false};
  const ImportReport f = RunTransferRows(sheet, {1, 2, 3, 4, 5, 6, 7}, t, transfer.Link());
  EXPECT_EQ(3, f.refused);
  EXPECT_EQ(W("Row 2: B1, the 参考号 cell is too long for its field; the row was not sent\r\n"
              "Row 4: B3, the 快递类别 cell is too long for its field; the row was not sent\r\n"
              "Row 5: B4, the 详细信息 cell is too long for its field; the row was not sent\r\n"),
            f.failures);
  ASSERT_EQ(1u, f.stored.size());
  EXPECT_EQ(ref30, f.stored[0].reference);
  ASSERT_EQ(1u, transfer.sent.size());
  EXPECT_NE(std::string::npos, transfer.sent[0].find("_add_excel_no_r(?,1,'B2','T2'"));
  // B2 goes out with flag 1, since it has no event text, and its full 30-character reference after
  // the two zero numbers.
  EXPECT_NE(std::string::npos, transfer.sent[0].find(",0,0,'ORDER-0123456789-0123456789-AB')}"));
}

// The desktop when it is a folder that exists; else (none known, or a
// desktop folder the machine does not have) DATA_TEMP of the program
// folder, made when missing.
TEST_F(Rules, TheTemplateGoesToTheDesktopElseToDataTemp) {
  namespace fs = std::filesystem;
  // A folder named by the process id, cleared first so an earlier run leaves nothing behind.
  const fs::path root = fs::temp_directory_path() / ("brantle_template_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "Desktop");
  const std::u16string program = (root / "prog").u16string();
  const std::u16string inTemp = (root / "prog" / "DATA_TEMP" / "Fmt_Import_No.xls").u16string();
  // The desktop folder exists, so the template goes there.
  EXPECT_EQ((root / "Desktop" / "Fmt_Import_No.xls").u16string(),
            TemplatePath((root / "Desktop").u16string() + u"/", program + u"/"));
  // An empty desktop path falls back to DATA_TEMP under the program folder, with or without the
  // trailing slash, and so does a desktop path that does not exist.
  EXPECT_EQ(inTemp, TemplatePath(u"", program + u"/"));
  EXPECT_EQ(inTemp, TemplatePath(u"", program));
  EXPECT_EQ(inTemp, TemplatePath((root / "NoDesktop").u16string(), program));
  // The fallback folder was created along the way.
  EXPECT_TRUE(fs::is_directory(root / "prog" / "DATA_TEMP"));
  fs::remove_all(root);
}

TEST_F(Rules, TheSummaryCountsStoredRefusedAndSkippedRows) {
  ImportReport r;
  r.stored.resize(3);
  r.refused = 2;
  r.skipped = 5;
  // SummaryText fills in the number of stored rows and the refused and skipped counters.
  EXPECT_EQ(u"3 rows stored, 2 refused, 5 skipped (a required cell was empty).", SummaryText(r));
}

}  // namespace
