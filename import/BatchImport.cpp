/*
 * Imports waybill rows from a spreadsheet into a server, one stored-procedure call a row, and
 * reports the outcome. RunTrackWorkbook and RunTransferWorkbook open the workbook and map row 1's
 * header names to column numbers with MapHeaderColumns. They then hand the sheet to RunTrackRows
 * or RunTransferRows. Each row takes its mapped cells over the settings' defaults and is skipped
 * when a required text is empty or refused when a text exceeds its field. Otherwise it is sent as
 * SQL from TrackCallSql or TransferCallSql through the ImportLink. The ImportReport gathers
 * counts, failure lines and stored rows.
 */
#include "import/BatchImport.h"

#include <array>
#include <cstdio>

#include "common/Base64.h"
#include "common/FieldCheck.h"
#include "common/Json.h"
#include "common/LanguageTable.h"
#include "common/TemplateFolder.h"
#include "common/TextCodec.h"
#include "common/WideText.h"
#include "office/ExcelSession.h"
#include "office/ImportTable.h"
#include "platform/ProgramEnding.h"
#include "server/ProcedureCall.h"
#include "server/ServerLink.h"

namespace batchimport {

namespace {

// Header names and widths of the track sheet. MapHeaderColumns returns column indexes in this
// order, and RunTrackRows fills number, date-time, place and event text in the same order.
constexpr std::array<HeaderColumn, 4> kTrackHeaders = {{
    {u"运单号", 110}, {u"日期时间", 150}, {u"服务地点", 100}, {u"详细信息", 300}}};
// The transfer sheet's seven headers, in the order of RunTransferRows' texts; index 6 is the
// optional kind column.
constexpr std::array<HeaderColumn, 7> kTransferHeaders = {{{u"运单号", 110},
                                                           {u"换单号", 110},
                                                           {u"日期时间", 150},
                                                           {u"服务地点", 100},
                                                           {u"详细信息", 300},
                                                           {u"参考号", 110},
                                                           {u"快递类别", 110}}};

std::u16string Trimmed(std::u16string text) {
  TrimW(text);
  return text;
}

// The cell of a mapped column, trimmed; empty for an unmapped one.
std::u16string Cell(CImportTable& table, int column) {
  // MapHeaderColumns leaves 0 for a header it did not find, so such a text keeps its default.
  if (column <= 0) return {};
  return Trimmed(table.CellWide(static_cast<size_t>(column), 1022));
}

uint32_t LongColumn() { return AcsTypeEntry(kSqlCSLong, 0); }

// Sends a call of two long result columns.  False when the reply does not
// count (the run stops).
bool SendCall(const ImportLink& link, const std::string& sql, serverlink::ProcedureResult& out) {
  const uint32_t types[] = {LongColumn(), LongColumn()};
  // Without a send function the call counts as a failed reply, which stops the run.
  if (!link.send) return false;
  return serverlink::CallProcedure(link.send, sql, types, out);
}

void Stop(ImportReport& report, const ImportLink& link) {
  report.stopped = true;
  report.stopText = link.errorText ? link.errorText() : std::u16string();
}

// An empty or missing first output gives 0, and strtol stops at the first non-digit, so "12x"
// gives 12.
int32_t OutputId(const serverlink::ProcedureResult& result) {
  if (result.outputs.empty() || result.outputs[0].empty()) return 0;
  return static_cast<int32_t>(std::strtol(result.outputs[0].c_str(), nullptr, 10));
}

// Moves to the next row to run: a row without column 1 counts as skipped.
// False after the last row.
bool NextNumberedRow(CImportTable& table, int last, ImportReport& report, int& sheetRow) {
  // A `last` below 0 sets no end row. Every row read sets sheetRow, skipped ones included, so
  // failure lines carry the sheet's own row number.
  while (table.NextRow()) {
    sheetRow = table.RowNumber();
    if (last >= 0 && sheetRow > last) return false;
    if (!Cell(table, 1).empty()) return true;
    ++report.skipped;
  }
  return false;
}

// The mapped cells that are not empty replace the texts' defaults.
template <size_t N>
void TakeCells(CImportTable& table, const std::vector<int>& columns, std::u16string* (&texts)[N]) {
  // texts[i] pairs with columns[i]: extra columns are ignored, and texts past columns.size() or
  // with an empty cell keep their defaults.
  for (size_t i = 0; i < N && i < columns.size(); ++i) {
    std::u16string cell = Cell(table, columns[i]);
    if (!cell.empty()) *texts[i] = std::move(cell);
  }
}

enum class Sent { kStored, kRefused, kStopped };

// Sends a row's call: a failed reply stops the run, a negative code is the
// row's refusal (one failure line); a stored row takes the id, the result
// and the sheet row.
Sent SendRow(const ImportLink& link, const std::string& sql, bool transfer, int sheetRow,
             const std::u16string& number, ImportReport& report, StoredRow& stored) {
  serverlink::ProcedureResult result;
  if (!SendCall(link, sql, result)) {
    Stop(report, link);
    return Sent::kStopped;
  }
  if (result.code < 0) {
    ++report.refused;
    report.failures += FailureLine(transfer, sheetRow, number, result.code);
    return Sent::kRefused;
  }
  // Number and texts are left to the caller, which fills them after any kind update.
  stored.id = OutputId(result);
  stored.result = result.code;
  stored.sheetRow = sheetRow;
  return Sent::kStored;
}

// A row with a text too long for its field is refused before it is sent:
// true after its failure line was added.
bool RefusedTooLong(ImportReport& report, bool transfer, int sheetRow,
                    std::u16string_view number, std::span<const RowText> texts) {
  const std::u16string_view caption = TooLongCaption(texts);
  if (caption.empty()) return false;
  ++report.refused;
  report.failures += FailureLine(transfer, sheetRow, number, TooLongReason(caption));
  return true;
}

// Row 1, columns 1 .. n, as they stand.
std::vector<std::u16string> HeaderCells(CExcelSession& session, int n) {
  // Only the first n columns of row 1 are read, so a header standing further right is never found.
  std::vector<std::u16string> cells;
  for (int c = 1; c <= n; ++c) cells.push_back(session.CellTextTo(1, c, 256));
  return cells;
}

// Closes the session however the run ends.
struct SessionCloser {
  CExcelSession& session;
  // Runs on every return of the function that made it, including the early refusals.
  ~SessionCloser() { session.Close(); }
};

}  // namespace

std::span<const HeaderColumn> TrackHeaders() { return kTrackHeaders; }
std::span<const HeaderColumn> TransferHeaders() { return kTransferHeaders; }

// The comparison is exact and untrimmed. If cell index 2 equals headers[1].name, columns[1]
// becomes 3. A header matched by two cells keeps the right-hand one, since only the inner loop
// breaks.
std::vector<int> MapHeaderColumns(const std::vector<std::u16string>& cells,
                                  std::span<const HeaderColumn> headers) {
  std::vector<int> columns(headers.size(), 0);
  for (size_t c = 0; c < cells.size(); ++c)
    for (size_t h = 0; h < headers.size(); ++h)
      if (cells[c] == headers[h].name) {
        columns[h] = static_cast<int>(c) + 1;
        break;
      }
  return columns;
}

// Drops everything from the first space, then parses the rest as GBK text. It returns the negation
// of ParseDateText's count, or kNotADate when the text is refused.
int DaysFromToday(std::u16string_view dateTime, std::chrono::local_seconds now) {
  std::u16string text(dateTime);
  TrimW(text);
  const size_t blank = text.find(u' ');
  if (blank != std::u16string::npos) text.resize(blank);
  const int past = ParseDateText(GbkFromWide(text), now);
  if (past == kBadDateText) return kNotADate;
  return -past;
}

// The same steps, with ParseDateText's one-argument form in place of a given `now`.
int DaysFromToday(std::u16string_view dateTime) {
  std::u16string text(dateTime);
  TrimW(text);
  const size_t blank = text.find(u' ');
  if (blank != std::u16string::npos) text.resize(blank);
  const int past = ParseDateText(GbkFromWide(text));
  if (past == kBadDateText) return kNotADate;
  return -past;
}

// Keeps 16 characters but never splits a number: when character 16 is a digit, the cut moves back
// over the digits just before it. Fourteen letters then "12345" cut to 14 characters, and 16
// leading digits cut to an empty text.
std::u16string CutDateTime(std::u16string text) {
  if (text.size() <= 16) return text;
  auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
  size_t cut = 16;
  if (digit(text[16]))
    while (cut > 0 && digit(text[cut - 1])) --cut;
  text.resize(cut);
  return text;
}

// Narrows to the field's byte size with FieldTextFromWide, then quotes for a SQL literal.
std::string SqlText(std::u16string_view text, size_t bytes) {
  return QuoteSqlNarrow(FieldTextFromWide(text, bytes));
}

// Texts with a null pointer, such as an unmapped kind column, are passed over. The first too-long
// text's caption is returned, empty when all texts fit.
std::u16string_view TooLongCaption(std::span<const RowText> texts) {
  for (const RowText& t : texts)
    if (t.text != nullptr && FieldTextTooLong(*t.text, t.bytes)) return t.caption;
  return {};
}

std::string TrackCallSql(const TrackRow& row, std::string_view user, int version, int position,
                         int numberKind) {
  // An ODBC call escape with a return value; version 1 selects the procedure with _en in its name.
  std::string sql = "{?=CALL brantle.dbo.cp_check_detail";
  sql += version == 1 ? "_en" : "";
  sql += "_add_excel(?,";
  for (const std::u16string* text : {&row.number, &row.dateTime, &row.place, &row.eventText})
    sql += "'" + SqlText(*text, 255) + "',";
  sql += "'" + QuoteSqlNarrow(user) + "','EXCEL'";
  // Position 1 gives 50, 2 gives 200 and any other 0. So position 2 with numberKind 3 ends the
  // call in ",200,3)}".
  const int start = position == 1 ? 50 : position == 2 ? 200 : 0;
  char tail[48];
  std::snprintf(tail, sizeof tail, ",%d,%d)}", start, numberKind);
  return sql + tail;
}

std::string TransferCallSql(const TransferRow& row, bool withEvent, std::string_view user,
                            int version, int numberKind, bool mixed) {
  // A reference selects the _r procedure and adds a last argument limited to 30 bytes. withEvent
  // passes 0 and its absence passes 1; mixed passes 1 or 0.
  const bool withReference = !row.reference.empty();
  std::string sql = "{?=CALL brantle.dbo.cp_check_detail";
  sql += version == 1 ? "_en" : "";
  sql += "_add_excel_no";
  sql += withReference ? "_r" : "";
  sql += "(?,";
  sql += withEvent ? "0," : "1,";
  for (const std::u16string* text :
       {&row.number, &row.transfer, &row.dateTime, &row.place, &row.eventText})
    sql += "'" + SqlText(*text, 255) + "',";
  sql += "'" + QuoteSqlNarrow(user) + "','EXCEL',";
  char tail[48];
  std::snprintf(tail, sizeof tail, "%d,%s", numberKind, mixed ? "1" : "0");
  sql += tail;
  if (withReference) sql += ",'" + SqlText(row.reference, 30) + "'";
  return sql + ")}";
}

// The id goes in as a number; only the kind code is a quoted literal.
std::string KindUpdateSql(std::string_view code, int32_t waybillId) {
  return "UPDATE brantle.dbo.client_rec SET cemskind='" + QuoteSqlNarrow(code) +
         "' WHERE irid=" + std::to_string(waybillId);
}

std::u16string TransferLogText(int stored, int kindChanges) {
  std::u16string text = AppLanguage().TextWithNumber(kTransferLogStored, stored);
  if (kindChanges > 0) text += u"," + AppLanguage().TextWithNumber(kTransferLogKinds, kindChanges);
  return text;
}

// Codes -1 and -4 have a text of their own for each sheet kind, and -2 has one shared text. Any
// other code, -3 included, gets kOtherRefusal.
std::u16string FailureLine(bool transfer, int sheetRow, std::u16string_view number, int32_t code) {
  int32_t reason = kOtherRefusal;
  if (code == -1) reason = transfer ? kTransferRefusedMinus1 : kTrackRefusedMinus1;
  if (code == -2) reason = kNoSuchWaybill;
  if (code == -4) reason = transfer ? kTransferRefusedMinus4 : kTrackRefusedMinus4;
  return FailureLine(transfer, sheetRow, number, AppLanguage().Text(reason));
}

std::u16string FailureLine(bool transfer, int sheetRow, std::u16string_view number,
                           std::u16string_view reason) {
  // The localized prefix with the sheet row, then the number, the reason and CR LF, so failure
  // lines concatenate into one text.
  std::u16string line =
      AppLanguage().TextWithNumber(transfer ? kTransferFailureLine : kTrackFailureLine, sheetRow);
  line += number;
  line += u", ";
  line += reason;
  line += u"\r\n";
  return line;
}

std::u16string TooLongReason(std::u16string_view caption) {
  std::u16string reason = AppLanguage().Text(kCellTooLong);
  ReplaceAllW(reason, u"%1", caption);
  return reason;
}

ImportReport RunTrackRows(CImportTable& table, const std::vector<int>& columns,
                          const TrackSettings& settings, const ImportLink& link) {
  ImportReport report;
  // Defaults are trimmed once; each row starts from them, and a non-empty mapped cell replaces
  // one.
  const std::u16string eventDefault = Trimmed(settings.eventText);
  const std::u16string placeDefault = Trimmed(settings.place);
  const int last = table.LastRow();
  int sheetRow = 0;
  while (!platform::ProgramEnding() && NextNumberedRow(table, last, report, sheetRow)) {
    TrackRow row{{}, Trimmed(settings.dateTime), placeDefault, eventDefault};
    std::u16string* texts[] = {&row.number, &row.dateTime, &row.place, &row.eventText};
    TakeCells(table, columns, texts);
    // Only place may stay empty. A missing number, date-time or event text counts the row as
    // skipped, not refused.
    if (row.number.empty() || row.dateTime.empty() || row.eventText.empty()) {
      ++report.skipped;
      continue;
    }
    // Cut before the length check, so the check sees the text that is sent.
    row.dateTime = CutDateTime(row.dateTime);
    // A text its field cannot hold is never sent in part or as nothing:
    // the row is refused whole.
    const std::span<const HeaderColumn> headers = TrackHeaders();
    const RowText fields[] = {{&row.number, 255, headers[0].name},
                             {&row.dateTime, 255, headers[1].name},
                             {&row.place, 255, headers[2].name},
                             {&row.eventText, 255, headers[3].name}};
    if (RefusedTooLong(report, false, sheetRow, row.number, fields)) continue;
    StoredRow stored;
    const Sent sent = SendRow(link,
                              TrackCallSql(row, link.user, settings.version, settings.position,
                                           settings.numberKind),
                              false, sheetRow, row.number, report, stored);
    // A failed reply ends the run with the counts so far, and later rows are neither read nor
    // counted.
    if (sent == Sent::kStopped) return report;
    if (sent == Sent::kRefused) continue;
    stored.number = row.number;
    stored.dateTime = row.dateTime;
    stored.place = row.place;
    stored.eventText = row.eventText;
    stored.version = settings.version == 1 ? u"_en" : u"";
    report.stored.push_back(std::move(stored));
  }
  return report;
}

ImportReport RunTransferRows(CImportTable& table, const std::vector<int>& columns,
                             const TransferSettings& settings, const ImportLink& link) {
  ImportReport report;
  const std::u16string eventDefault = Trimmed(settings.eventText);
  const std::u16string placeDefault = Trimmed(settings.place);
  const int last = table.LastRow();
  // Without a mapped seventh column, the kind is left out of the length check and no kind update
  // is tried.
  const bool kindMapped = columns.size() > 6 && columns[6] > 0;
  int sheetRow = 0;
  while (!platform::ProgramEnding() && NextNumberedRow(table, last, report, sheetRow)) {
    TransferRow row;
    row.dateTime = Trimmed(settings.dateTime);
    row.place = placeDefault;
    row.eventText = eventDefault;
    std::u16string* texts[] = {&row.number, &row.transfer,  &row.dateTime, &row.place,
                               &row.eventText, &row.reference, &row.kind};
    TakeCells(table, columns, texts);
    if (row.number.empty() || row.transfer.empty()) {
      ++report.skipped;
      continue;
    }
    // Without both a date-time and an event text, the row is sent with flag 1 and its date-time is
    // not cut.
    const bool withEvent = !row.dateTime.empty() && !row.eventText.empty();
    if (withEvent) row.dateTime = CutDateTime(row.dateTime);
    const std::span<const HeaderColumn> headers = TransferHeaders();
    const RowText fields[] = {{&row.number, 255, headers[0].name},
                             {&row.transfer, 255, headers[1].name},
                             {&row.dateTime, 255, headers[2].name},
                             {&row.place, 255, headers[3].name},
                             {&row.eventText, 255, headers[4].name},
                             {&row.reference, 30, headers[5].name},
                             {kindMapped ? &row.kind : nullptr, 15, headers[6].name}};
    if (RefusedTooLong(report, true, sheetRow, row.number, fields)) continue;
    StoredRow stored;
    const Sent sent = SendRow(link,
                              TransferCallSql(row, withEvent, link.user, settings.version,
                                              settings.numberKind, settings.mixed),
                              true, sheetRow, row.number, report, stored);
    if (sent == Sent::kStopped) return report;
    if (sent == Sent::kRefused) continue;
    // Needs a stored id above 0, which the update addresses the waybill by, and a code findKind
    // knows. findKind gives the code that is sent and the name kept in the row.
    if (kindMapped && !row.kind.empty() && stored.id > 0 && link.findKind) {
      std::string code = FieldTextFromWide(row.kind, 15);
      if (auto kind = link.findKind(code)) {
        // The change is counted only when the server took it; a refusal is
        // listed with its row.
        std::string reply;
        // No send function counts as a failure. The reply must arrive with a positive result and
        // carry a positive ReturnValue.
        const int sent = link.send ? link.send(KindUpdateSql(kind->first, stored.id), {}, reply) : 0;
        if (sent > 0 && JsonGetInt("ReturnValue", reply, 0) > 0) {
          ++report.kindChanges;
          stored.kindName = kind->second;
        } else {
          ++report.kindFailures;
          // The text carries the sheet row; %2 takes the number and %3 the kind code widened from
          // GBK.
          std::u16string line = AppLanguage().TextWithNumber(kKindChangeFailed, sheetRow);
          ReplaceAllW(line, u"%2", row.number);
          ReplaceAllW(line, u"%3", WideFromGbk(kind->first));
          report.failures += line + u"\r\n";
        }
      }
    }
    stored.number = row.number;
    stored.transfer = row.transfer;
    stored.reference = row.reference;
    // The texts as they were sent, with an event or without one.
    stored.dateTime = row.dateTime;
    stored.place = row.place;
    stored.eventText = row.eventText;
    report.stored.push_back(std::move(stored));
  }
  return report;
}

namespace {

template <typename Settings, typename Rows>
ImportReport RunWorkbook(CExcelSession& session, std::u16string_view path,
                         std::span<const HeaderColumn> headers, int32_t noNumberText,
                         const Settings& settings, const ImportLink& link, Rows rows) {
  // Closes the session on every path, including the open failure.
  SessionCloser closer{session};
  ImportReport report;
  if (!session.OpenForReading(path)) {
    report.refusal = session.LastError();
    return report;
  }
  const std::vector<int> columns =
      MapHeaderColumns(HeaderCells(session, static_cast<int>(headers.size())), headers);
  // Without a number column no row is read, and the report holds only a refusal text.
  if (columns[0] <= 0) {
    session.Close();
    report.refusal = AppLanguage().Text(noNumberText);
    return report;
  }
  CExcelImportTable table(session, 2);
  // The row runner's report replaces the empty one above, which served only the refusals.
  ImportReport r = rows(table, columns, settings, link);
  session.Close();
  return r;
}

}  // namespace

ImportReport RunTrackWorkbook(CExcelSession& session, std::u16string_view path,
                              const TrackSettings& settings, const ImportLink& link) {
  return RunWorkbook(session, path, TrackHeaders(), kTrackNoNumberColumn, settings, link,
                     RunTrackRows);
}

ImportReport RunTransferWorkbook(CExcelSession& session, std::u16string_view path,
                                 const TransferSettings& settings, const ImportLink& link) {
  return RunWorkbook(session, path, TransferHeaders(), kTransferNoNumberColumn, settings, link,
                     RunTransferRows);
}

std::u16string TemplatePath(std::u16string_view desktop, std::u16string_view programFolder) {
  return TemplateFolder(desktop, programFolder) + u"/Fmt_Import_No.xls";
}

// Writes the headers into row 1 with their widths, the names MapHeaderColumns looks for, so a
// filled template maps every column.
bool WriteHeaderTemplate(CExcelSession& session, std::u16string_view path,
                         std::span<const HeaderColumn> headers, std::u16string& error) {
  SessionCloser closer{session};
  session.SetOverwriteQuestion(false);
  if (!session.CreateWorkbook(u"Import_No", path, {}, false)) {
    error = session.LastError();
    return false;
  }
  for (size_t c = 0; c < headers.size(); ++c) {
    session.SetCellText(1, static_cast<int>(c) + 1, headers[c].name);
    session.SetColumnWidth(static_cast<int>(c) + 1, headers[c].width);
  }
  if (!session.SaveAndClose()) {
    error = session.LastError();
    return false;
  }
  return true;
}

std::u16string DecimalText(long long value) {
  // Digits and the minus sign are ASCII, so widening each byte gives the same text.
  const std::string s = std::to_string(value);
  return std::u16string(s.begin(), s.end());
}

std::u16string SummaryText(const ImportReport& report) {
  // %2 and %3 take the refused and skipped counts. Skipped includes rows with an empty column 1
  // and rows missing a required text.
  std::u16string text = AppLanguage().TextWithNumber(kImportSummary, static_cast<int>(report.stored.size()));
  ReplaceAllW(text, u"%2", DecimalText(report.refused));
  ReplaceAllW(text, u"%3", DecimalText(report.skipped));
  return text;
}

}  // namespace batchimport
