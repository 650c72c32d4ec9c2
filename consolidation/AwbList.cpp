/*
 * Builds the master air waybill list query, reads its JSON reply into plain rows away from the
 * window's thread, and sends the state-save and fee-apportionment procedure calls. ListSql and
 * ColumnTypes feed Load. Load runs one request through a caller-supplied Request and passes the
 * reply to ReadRows and ReadRow. It returns either rows or a failure text. SaveStatus and
 * Apportion wrap the caller's sender in KeepingSender, so a failure is explained from that
 * request's own result and reply rather than from shared link state.
 */
#include "consolidation/AwbList.h"

#include <cstdio>

#include "common/Json.h"
#include "common/LanguageTable.h"
#include "common/SettingsText.h"
#include "common/TextCodec.h"
#include "platform/ProgramEnding.h"
#include "server/ServerLink.h"
#include "ui/QuickSearchQueries.h"
#include "ui/RequestFailure.h"

namespace awblist {

namespace {

// The fixed head of the SELECT. Its twelve columns are read back by position, as keys "0" to "11"
// in ReadRow, and typed by Types(), so all three must keep the same order. ListSql appends the
// conditions straight after the WHERE clause.
constexpr std::u16string_view kHead =
    u"SELECT TOP 5000 cawb,cairline,cfrom,cdes,ipcs,itweight,cflightno,ddate,dfdate,nstate,detd,"
    u"deta FROM brantle.dbo.client_rec_pack WHERE ntype IN(0,1)";

uint32_t Char(unsigned width) { return AcsTypeEntry(kSqlCChar, width); }

// One type entry per selected column, in the SELECT's order. It is built once on first use and
// lives for the program's run, so ColumnTypes can hand out a span over it.
const std::array<uint32_t, kColumns>& Types() {
  static const std::array<uint32_t, kColumns> types = {
      Char(32),
      Char(32),
      Char(64),
      Char(64),
      AcsTypeEntry(kSqlCSLong),
      AcsTypeEntry(kSqlCSLong),
      Char(16),
      AcsTypeEntry(kSqlCTimestamp),
      AcsTypeEntry(kSqlCTimestamp),
      AcsTypeEntry(kSqlCUTinyInt),
      AcsTypeEntry(kSqlCTimestamp),
      AcsTypeEntry(kSqlCTimestamp)};
  return types;
}

// Widens each byte to one UTF-16 unit, so it suits only ASCII text such as the numbers ReadRow
// formats.
std::u16string Ascii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

// The first n characters of a date, or nothing when it does not begin with
// "2" or above (the server's 1900-01-01 stands for no date).
std::u16string DateIfSet(std::u16string text, size_t n) {
  // An empty text or one starting below '2' gives an empty cell. A text of n characters or fewer
  // is kept whole.
  if (text.empty() || text[0] < u'2') return {};
  if (text.size() > n) text.resize(n);
  return text;
}

// The single return value of the {?=CALL ...} statements, read as a signed long into the result's
// code.
const std::array<uint32_t, 1> kResultTypes = {AcsTypeEntry(kSqlCSLong)};

}  // namespace

std::u16string ListSql(const AwbQueryConditions& conditions, std::u16string_view anyRoute) {
  // The rows come newest ddate first, so the TOP 5000 cap keeps the most recent ones.
  return std::u16string(kHead) + AwbQueryConditionsSql(conditions, anyRoute) +
         u" ORDER BY ddate DESC";
}

std::span<const uint32_t> ColumnTypes() { return Types(); }

Row ReadRow(std::string_view object) {
  JsonRowIndex index(object);
  Row row;
  row.cells[0] = index.GetWString("0", 30);
  // The id hashes the number exactly as read, up to 30 characters, the same way PointRecordAt
  // hashes a saved number, so the page can match the two.
  row.id = static_cast<int32_t>(HashText30(row.cells[0]));
  row.cells[1] = index.GetWString("1", 30);
  row.cells[2] = index.GetWString("2", 63);
  row.cells[3] = index.GetWString("3", 63);
  row.cells[4] = Ascii(std::to_string(index.GetInt("4", 0)));
  char weight[48];
  // Column 5 arrives as an integer in thousandths and is shown with three decimals: 12345 becomes
  // "12.345".
  std::snprintf(weight, sizeof weight, "%.3f", index.GetInt("5", 0) / 1000.0);
  row.cells[5] = Ascii(weight);
  row.cells[6] = index.GetWString("6", 15);
  // Column 7 keeps only its first ten characters and, unlike columns 8, 10 and 11, is not blanked
  // when it starts below '2'.
  std::u16string date = index.GetWString("7", 30);
  if (date.size() > 10) date.resize(10);
  row.cells[7] = date;
  row.cells[8] = DateIfSet(index.GetWString("8", 30), 16);
  // Only the numeric state is kept; cells[9] stays empty for the page to fill.
  row.state = index.GetInt("9", 0);
  row.cells[10] = DateIfSet(index.GetWString("10", 30), 16);
  row.cells[11] = DateIfSet(index.GetWString("11", 30), 16);
  return row;
}

bool ReadRows(std::string_view reply, std::vector<Row>& rows) {
  // Both early returns leave rows untouched.
  if (JsonGetInt("iTotal", reply, 0) <= 0 || JsonFindKey("List", reply) == kJsonNone) return false;
  const std::string_view list = JsonListBody(reply, "List");
  // Rows are gathered locally and moved in at the end, so rows is only ever replaced whole.
  std::vector<Row> read;
  std::string_view object;
  size_t pos = 0;
  while (JsonNextObject(list, pos, object)) read.push_back(ReadRow(object));
  rows = std::move(read);
  return true;
}

LoadResult Load(const Request& request, const std::u16string& sql) {
  LoadResult result;
  std::string reply;
  const int sent = request(GbkFromWide(sql), reply);
  // A link result of 9 or less, an unreadable reply and an empty list all fall through. rows is
  // cleared and failure comes from the same reply. An empty failure then means the server found
  // nothing.
  if (sent > 9 && ReadRows(reply, result.rows) && !result.rows.empty()) {
    // A missing "bEnd" counts as 1, so only an explicit false marks the list as cut.
    result.cut = JsonGetBool("bEnd", reply, 1) == 0;
    return result;
  }
  result.rows.clear();
  result.failure = RequestFailureText(sent, reply);
  return result;
}

std::u16string FailureText(int sent, std::string_view reply) {
  std::u16string text = RequestFailureText(sent, reply);
  if (!text.empty()) return text;
  // A reply without "ReturnValue" shows 0 here.
  return AppLanguage().TextWithNumber(kServerErrorText, JsonGetInt("ReturnValue", reply, 0));
}

serverlink::ProcedureSender KeepingSender(const serverlink::ProcedureSender& send, KeptReply& kept) {
  // The closure keeps kept by reference, so the returned sender must not outlive it. Each call
  // overwrites both fields, so after CallProcedure kept holds the last request's result and reply.
  return [send, &kept](std::string_view sql, std::span<const uint32_t> types, std::string& reply) {
    kept.sent = send(sql, types, reply);
    kept.reply = reply;
    return kept.sent;
  };
}

// The true flag narrows the number to 30 bytes with quotes doubled, so a quote inside it cannot
// end the literal.
std::string StatusSql(int state, std::u16string_view number) {
  return "{?=CALL brantle.dbo.cp_client_rec_pack_status(" + std::to_string(state) + ",'" +
         NarrowFieldFromWide(number, 30, true) + "')}";
}

void PointRecordAt(AwbStatusRecord& record, std::u16string_view savedNumber) {
  record.number = std::u16string(savedNumber);
  record.rowKey = static_cast<int32_t>(HashText30(record.number));
}

SaveResult SaveStatus(const serverlink::ProcedureSender& send, int32_t rowKey, int state,
                      std::u16string_view number) {
  SaveResult result;
  // The check narrows without quoting. A row key of 0 or below, or a number that narrows to
  // nothing, returns kNothingSent without any request.
  if (rowKey <= 0 || NarrowFieldFromWide(number, 30, false).empty()) return result;
  KeptReply kept;
  serverlink::ProcedureResult reply;
  if (!serverlink::CallProcedure(KeepingSender(send, kept), StatusSql(state, number), kResultTypes,
                                 reply)) {
    result.outcome = SaveOutcome::kFailed;
    result.failure = FailureText(kept.sent, kept.reply);
    return result;
  }
  // A code of 0 or above counts as saved. -2 means the server did not know the number. Any other
  // negative code is a failure explained from the kept reply.
  if (reply.code >= 0) {
    result.outcome = SaveOutcome::kSaved;
  } else if (reply.code == -2) {
    result.outcome = SaveOutcome::kUnknownAwb;
  } else {
    result.outcome = SaveOutcome::kFailed;
    result.failure = FailureText(kept.sent, kept.reply);
  }
  return result;
}

std::string ApportionSql(std::u16string_view number) {
  return "{?=CALL brantle.dbo.cp_a_awb_fee_apportion('" + NarrowFieldFromWide(number, 30, true) +
         "')}";
}

ApportionResult Apportion(const serverlink::ProcedureSender& send,
                          const std::vector<std::u16string>& numbers) {
  ApportionResult result;
  for (const std::u16string& number : numbers) {
    // Checked before each number, so a closing program ends the run between requests; the result
    // then holds the work done so far, with stopped still false.
    if (platform::ProgramEnding()) break;
    KeptReply kept;
    serverlink::ProcedureResult reply;
    // The attempt is counted before it is made, so a stopped run's sent includes the failing
    // request.
    ++result.sent;
    if (!serverlink::CallProcedure(KeepingSender(send, kept), ApportionSql(number), kResultTypes,
                                   reply)) {
      result.stopped = true;
      result.failure = FailureText(kept.sent, kept.reply);
      return result;
    }
    // Only positive codes count: results 3, 0 and 5 give a count of 2 and a total of 8.
    if (reply.code > 0) {
      ++result.count;
      result.total += static_cast<uint32_t>(reply.code);
    }
  }
  return result;
}

}  // namespace awblist
