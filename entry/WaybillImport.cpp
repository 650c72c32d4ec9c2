/*
 * Imports waybills from a spreadsheet table one row at a time and reports what was saved and what
 * was refused. Run walks the rows. ImportRow turns a row's mapped cells into field texts, checks
 * their lengths, resolves the service kind, numbers, destination, date and payment, prices the
 * waybill and hands it to SaveRow. SaveRow creates the waybill on the server with a procedure
 * call, then sends the fields and goods rows the call has no place for. A row with an empty key
 * right after a saved waybill with a goods name is taken by RunContinuation as more goods lines of
 * that waybill, using the previous-record state SaveRow leaves behind; ImportWorkbook wraps one
 * run in an opened workbook session.
 */
#include "entry/WaybillImport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/DateTime.h"
#include "common/FieldCheck.h"
#include "common/FixedField.h"
#include "common/GbkText.h"
#include "common/GoodsRecord.h"
#include "common/LanguageTable.h"
#include "common/SettingsText.h"
#include "common/TextCodec.h"
#include "common/WideText.h"
#include "entry/QuickEntryImport.h"
#include "office/ExcelSession.h"
#include "office/ImportTable.h"
#include "platform/ProgramEnding.h"
#include "refdata/CountryResolver.h"
#include "refdata/DestinationTable.h"
#include "refdata/ServiceKinds.h"
#include "server/ProcedureCall.h"
#include "server/ServerLink.h"

namespace waybillimport {

namespace {

// Ids of texts in the application's language table; RowText and the report fill their %1, %2 and
// %3 markers with row numbers, counts or failure text.
constexpr int kTextNoChannel = 120066;
constexpr int kTextNoKey = 120067;
constexpr int kTextReferenceUsed = 120070;
constexpr int kTextServerRefused = 120071;
constexpr int kTextNoNumber = 120072;
constexpr int kTextWithErrors = 120064;
constexpr int kTextAllSaved = 120065;
// The rows below an empty key after row 20 that were not read.
constexpr int kTextRowsNotRead = 705000;
// A waybill on the server without some of its rows.
constexpr int kTextPartlyStored = 705001;
// The goods lines of continuation rows.
constexpr int kTextContinuationLines = 705002;
// The continuation run's summaries: the name list in `cGoods`, the quantity
// list in `cTransNote`.
constexpr size_t kGoodsSummaryBytes = 254;
constexpr size_t kQuantitySummaryBytes = 63;
// The import stopped on request, or broken off by a failure.
constexpr int kTextStopped = 714003;
constexpr int kTextCutShort = 714004;

// The goods buffers, in the order they are checked, with their limits.
constexpr int kGoodsFields[] = {23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 68};
// The quantity (24), price (25), customs value (31), customs rate (32) and weight (68) columns may
// hold up to 1022 bytes; the name, second name, code and unit columns may hold up to 4094.
constexpr int GoodsLimit(int field) {
  return field == 24 || field == 25 || field == 31 || field == 32 || field == 68 ? 1022 : 4094;
}

// Renders the decimal digits of `value` as wide text through the GBK widening, so 42 becomes
// u"42".
std::u16string Number(int value) { return WideFromGbk(std::to_string(value)); }

// Fetches text `id` and puts the row number in place of every "%1", so that each refusal names its
// spreadsheet row.
std::u16string RowText(int id, int row) {
  std::u16string text = AppLanguage().Text(id);
  ReplaceAllW(text, u"%1", Number(row));
  return text;
}

// Only trailing spaces and tabs are removed and leading blanks stay, which is why ImportRow and
// KeyOf trim some fields at both ends with TrimW.
std::u16string TrimmedEnd(std::u16string text) {
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.pop_back();
  return text;
}

// Upper-cases ASCII letters only, so u"ab12" gives u"AB12"; every non-ASCII character is kept as
// it is.
std::u16string Upper(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return text;
}

// Negative values become 0 and all others pass unchanged, so a typed "-3" for a weight or price is
// stored as 0.
double NotNegative(double v) { return v < 0 ? 0 : v; }

// A goods item of a row as a goods line of waybill `owner`.
GoodsLine GoodsLineOf(int32_t owner, const GoodsRecord& g) {
  // Copies the item's fields into a line and sets the owner to the waybill id, so the same item
  // can be sent as a server row (SaveRow) or kept in the local goods store (RunContinuation).
  GoodsLine line{};
  line.owner = owner;
  SetFixedText(line.cgoods, g.cgoods);
  SetFixedText(line.cunit, g.cunit);
  line.iquantity = g.iquantity;
  line.fprice = g.fprice;
  SetFixedText(line.cgoodsa, g.cgoodsa);
  SetFixedText(line.cgcodea, g.cgcodea);
  SetFixedText(line.cgcodeb, g.cgcodeb);
  SetFixedText(line.cgcodec, g.cgcodec);
  line.fgcustom = g.fgcustom;
  line.fgcrate = g.fgcrate;
  line.fgweight = g.fgweight;
  return line;
}

// Counts days from the first of January inclusive: the DaysInMonth of each earlier month of
// `year`, plus `day`. For example, month 3, day 5 gives DaysInMonth(year, 1) + DaysInMonth(year,
// 2) + 5.
int DayOfYear(int year, int month, int day) {
  int days = day;
  for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
  return days;
}

}  // namespace

// ---- the report ----

std::u16string ImportReport::Summary() const {
  // With Reported() above zero, it starts with the with-errors text (%1 saved, %2 reported), then
  // the first error, the second when there is one, then "......". Otherwise it starts with the
  // all-saved text and the saved count. The EndLines follow in both cases, one per line.
  const int n = Reported();
  std::u16string text;
  if (n > 0) {
    text = AppLanguage().Text(kTextWithErrors);
    ReplaceAllW(text, u"%1", Number(saved));
    ReplaceAllW(text, u"%2", Number(n));
    text += u"\r\n" + errors[0] + u"\r\n";
    if (n > 1) text += errors[1] + u"\r\n";
    text += u"......";
  } else {
    text = AppLanguage().Text(kTextAllSaved);
    ReplaceAllW(text, u"%1", Number(saved));
  }
  for (const std::u16string& line : EndLines()) text += u"\r\n" + line;
  return text;
}

// Gives zero to three lines in a fixed order: the unread-rows line (stop row, count, first unread
// row) when CountUnreadRows found any, then the stopped line, then the cut-short line with the
// failure text. The last two both name stopRow.
std::vector<std::u16string> ImportReport::EndLines() const {
  std::vector<std::u16string> lines;
  if (unreadRows > 0) {
    std::u16string unread = AppLanguage().Text(kTextRowsNotRead);
    ReplaceAllW(unread, u"%1", Number(stoppedAtRow));
    ReplaceAllW(unread, u"%2", Number(unreadRows));
    ReplaceAllW(unread, u"%3", Number(firstUnreadRow));
    lines.push_back(std::move(unread));
  }
  if (stopped) {
    std::u16string line = AppLanguage().Text(kTextStopped);
    ReplaceAllW(line, u"%1", Number(stopRow));
    lines.push_back(std::move(line));
  }
  if (cutShort) {
    std::u16string line = AppLanguage().Text(kTextCutShort);
    ReplaceAllW(line, u"%1", Number(stopRow));
    ReplaceAllW(line, u"%2", failure);
    lines.push_back(std::move(line));
  }
  return lines;
}

// Unlike Summary, it lists every reported error and then the end lines, each ended by CRLF, with
// no headline; the result is empty when nothing was reported.
std::u16string ImportReport::ClipboardText() const {
  std::u16string text;
  for (int i = 0; i < Reported(); ++i) text += errors[static_cast<size_t>(i)] + u"\r\n";
  for (const std::u16string& line : EndLines()) text += line + u"\r\n";
  return text;
}

// ---- pieces of a row ----

int SplitGoodsColumns(const std::array<std::string, kFieldCount>& t,
                      std::vector<GoodsRecord>& items, std::string& quantityList,
                      double& amount) {
  // The outputs are reset first, so a zero return leaves them empty. A list needs a comma in the
  // quantity cell (24) and at least two items from the shared splitter. For example, quantities
  // "2,3" with prices 1.5 and 4 give total 5, amount 2×1.5 + 3×4 = 15 and quantityList "2,3".
  items.clear();
  quantityList.clear();
  amount = 0;
  if (t[24].find(',') == std::string::npos) return 0;
  GoodsColumns columns(t[23], t[24], t[25]);
  columns.secondNames = t[26];
  columns.codesA = t[27];
  columns.codesB = t[28];
  columns.codesC = t[29];
  columns.customsValues = t[31];
  columns.customsRates = t[32];
  columns.units = t[30];
  columns.weights = t[68];
  if (!::SplitGoodsColumns(std::move(columns), items) || items.size() < 2) {
    items.clear();
    return 0;
  }
  int total = 0;
  quantityList = std::to_string(items.front().iquantity);
  for (size_t i = 0; i < items.size(); ++i) {
    total += items[i].iquantity;
    amount += items[i].iquantity * items[i].fprice;
    // A quantity is added only while the list is at most 54 bytes long, so the last append may
    // pass 54 by one comma and number. Later quantities are left out of the list but still counted
    // in total and amount.
    if (i > 0 && quantityList.size() <= 54) quantityList += "," + std::to_string(items[i].iquantity);
  }
  return total;
}

// Takes the first three digit runs as year, month and day, with any other characters separating
// them, so yyyy/m/d and yyyy-mm-dd hh:mm read alike. Any failed check returns false with `w`
// untouched; ImportRow ignores the result, so the template's date stays.
bool AcceptImportDate(std::string_view text, WaybillRecord& w, const std::tm& today) {
  int numbers[3] = {0, 0, 0};
  size_t at = 0;
  for (int& n : numbers) {
    while (at < text.size() && (text[at] < '0' || text[at] > '9')) ++at;
    if (at >= text.size()) return false;
    long value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
      if (value < 100000) value = value * 10 + (text[at] - '0');
    n = static_cast<int>(value);
  }
  int year = numbers[0];
  const int month = numbers[1], day = numbers[2];
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  // A year under 100 is read as 2000 plus it, so 5 becomes 2005. Only this year or the one before
  // passes the next check.
  if (year < 100) year += 2000;
  const int thisYear = today.tm_year + 1900;
  if (year != thisYear && year != thisYear - 1) return false;
  if (day > DaysInMonth(year, month)) return false;
  // The distance in days back to today, with 365 added across a year end. If today is day 10 and
  // the text names day 359 of last year, the distance is 10 − 359 + 365 = 16, which is accepted; a
  // distance of 0 or above 30 is refused.
  int distance = DayOfYear(thisYear, today.tm_mon + 1, today.tm_mday) - DayOfYear(year, month, day);
  if (year != thisYear) distance += 365;
  if (distance == 0 || distance > 30) return false;
  w.year = static_cast<int16_t>(year);
  w.month = static_cast<uint8_t>(month);
  w.day = static_cast<uint8_t>(day);
  return true;
}

// Builds the statement that rewrites a waybill's goods totals after a continuation run: quantity,
// scaled price, the name summary and the quantity summary, with both texts passed through
// QuoteSqlNarrow.
std::string BuildGoodsTotalsStatement(int32_t irid, const WaybillRecord& w) {
  std::string sql = "UPDATE brantle.dbo.client_rec SET iquantity=";
  sql += std::to_string(w.iQuantity);
  sql += ",iprice=";
  sql += std::to_string(w.iPrice);
  sql += ",cgoods='";
  sql += QuoteSqlNarrow(FixedText(w.cGoods));
  sql += "',ctransnote='";
  sql += QuoteSqlNarrow(FixedText(w.cTransNote));
  sql += "' WHERE irid=";
  sql += std::to_string(irid);
  return sql;
}

// ---- the import ----

CWaybillImport::CWaybillImport(const ImportServices& services, const ImportSetup& setup)
    : services_(services), setup_(setup) {}

// Gives the name used in refusal texts: the mapping's header text when a header row is used (mode
// above 0), otherwise the fixed quick-entry field name at that index.
std::u16string CWaybillImport::Caption(int field) const {
  if (setup_.mapping.mode > 0) return setup_.mapping.headers[static_cast<size_t>(field)];
  return std::u16string(quickentry::ImportFieldNames()[static_cast<size_t>(field)]);
}

// Uses the services' today hook when it is set, otherwise the local time now.
std::tm CWaybillImport::Today() const {
  if (services_.today) return services_.today();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

// A field whose mapped column is 0 or less reads as empty; ReadHeaderRow marks unfound headers as
// -1. Otherwise the cell's wide text is read with 4092 as the limit argument and its trailing
// blanks are removed.
std::u16string CWaybillImport::Cell(CImportTable& table, int field) const {
  const int column = setup_.mapping.columns[static_cast<size_t>(field)];
  if (column <= 0) return {};
  return TrimmedEnd(table.CellWide(column, 4092));
}

// The key is field 2 when it is mapped, else field 17, else field 50, trimmed at both ends. Run
// uses an empty key to spot continuation rows and the end of the data.
std::u16string CWaybillImport::KeyOf(CImportTable& table) const {
  const int field = IsMapped(2) ? 2 : IsMapped(17) ? 17 : 50;
  std::u16string key = Cell(table, field);
  TrimW(key);
  return key;
}

// Every field starts unmapped (-1). Each non-empty trimmed header among the first headerColumns
// cells is matched against every field's header, so one column may serve several fields, and a
// later column with the same header wins.
void CWaybillImport::ReadHeaderRow(CImportTable& table) {
  auto& columns = setup_.mapping.columns;
  columns.fill(-1);
  for (int c = 1; c <= setup_.headerColumns; ++c) {
    std::u16string text = table.CellWide(c, 4092);
    TrimW(text);
    if (text.empty()) continue;
    for (int f = 0; f < kFieldCount; ++f)
      if (setup_.mapping.headers[static_cast<size_t>(f)] == text) columns[static_cast<size_t>(f)] = c;
  }
}

// Records the refusal and returns false, so callers can return its result. `trailing` counts
// consecutive Blank refusals: Blank adds one, DataRow resets it to 0 and Keep leaves it unchanged.
bool CWaybillImport::Refuse(std::u16string entry, Trailing trailing) {
  report_.errors.push_back(std::move(entry));
  if (trailing == Trailing::Blank) ++report_.trailing;
  if (trailing == Trailing::DataRow) report_.trailing = 0;
  return false;
}

// Checks a copy of the field's text against `limit`. On success `out` holds the narrow text; on
// failure `error` holds a message naming the caption and the row.
bool CWaybillImport::CheckPlain(int field, std::string& out, int limit, std::u16string& error) {
  std::u16string text = texts_[static_cast<size_t>(field)];
  return CheckImportFieldLength(text, out, 0, limit, Caption(field), error, row_);
}

// Starts from an empty report. With a header mapping, the first row read is the header row and the
// data begins on the row after it.
ImportReport CWaybillImport::Run(CImportTable& table) {
  report_ = ImportReport{};
  bool have = table.NextRow();
  if (setup_.mapping.mode > 0) {
    if (have) ReadHeaderRow(table);
    have = have && table.NextRow();
  }
  if (!IsMapped(2) && !IsMapped(17) && !IsMapped(50)) {
    // With no key column mapped, the whole file is refused with a text naming the captions of
    // fields 2 and 17, and no data row is read.
    report_.refusal = AppLanguage().Text(120063) + Caption(2) + u" || " + Caption(17) + u"\r\n";
    return report_;
  }
  // Continuation runs need both the goods name column (23) and the quantity column (24) to be
  // mapped.
  goodsColumns_ = IsMapped(23) && IsMapped(24);
  bool runEnded = false;
  while (have) {
    row_ = table.RowNumber();
    // Progress is reported for each row before the stop check, together with the count of waybills
    // saved so far.
    if (services_.progress) services_.progress(row_, report_.saved);
    // The program ending (the lock's close answer) stops it as the stop
    // button does.
    if ((services_.stopRequested && services_.stopRequested()) || platform::ProgramEnding()) {
      report_.stopped = true;
      report_.stopRow = row_;
      break;
    }
    const std::u16string key = KeyOf(table);
    // An empty key starts a continuation run only right after a saved waybill whose goods columns
    // are mapped and when this row has a goods name. previousId_ is cleared by every ImportRow and
    // by a failed run. RunContinuation moves the table on itself and returns whether a row is
    // current, so the loop skips NextRow.
    if (key.empty() && !runEnded && previousId_ > 0 && goodsColumns_ &&
        !Cell(table, 23).empty()) {
      have = RunContinuation(table);
      // A run that broke off on a too-long goods name leaves the table on that same row. This flag
      // keeps a new run from starting there and looping forever, so the row is handled as an
      // ordinary row instead.
      runEnded = true;
      continue;
    }
    runEnded = false;
    // Up to row 20, an empty key goes on to ImportRow and is refused there as having no key. Past
    // row 20 it ends the import, and the rows after it are only counted.
    if (key.empty() && row_ > 20) {
      CountUnreadRows(table, row_);
      break;
    }
    ImportRow(table, key);
    have = table.NextRow();
  }
  return report_;
}

// Reads on to the table's last row without importing anything. A row counts as unread when any
// mapped cell holds text, and the first such row is noted; wholly blank rows are not counted.
void CWaybillImport::CountUnreadRows(CImportTable& table, int stopRow) {
  report_.stoppedAtRow = stopRow;
  const int last = table.LastRow();
  while (table.RowNumber() < last && table.NextRow()) {
    bool blank = true;
    for (int f = 0; f < kFieldCount && blank; ++f)
      if (IsMapped(f) && !Cell(table, f).empty()) blank = false;
    if (blank) continue;
    if (report_.unreadRows++ == 0) report_.firstUnreadRow = table.RowNumber();
  }
}

// Opens the workbook, runs one import over it and returns the report. An open failure returns a
// report holding only openError. `setup` is taken by value, so the header-column count set here
// stays local to this call.
ImportReport ImportWorkbook(CExcelSession& session, std::u16string_view path,
                            const ImportServices& services, ImportSetup setup) {
  // The session is closed whichever way the import ends.
  struct CloseOnExit {
    CExcelSession& session;
    ~CloseOnExit() { session.Close(); }
  } closer{session};
  ImportReport report;
  if (!session.OpenForReading(path)) {
    report.openError = session.LastError();
    return report;
  }
  // With a header mapping, Run compares the header cells of every used column; without one, no
  // header row is read.
  setup.headerColumns = setup.mapping.mode > 0 ? session.UsedColumnCount() : 0;
  // With a header mapping the table starts one row earlier than the mapping's first row (1 for a
  // first row of 2), so Run's first NextRow meets the header row.
  const int firstRow = setup.mapping.mode > 0 ? setup.mapping.firstRow - 1 : setup.mapping.firstRow;
  CExcelImportTable table(session, firstRow);
  CWaybillImport import(services, setup);
  // Builds a report from import.Partial(), marked cut short at the import's current row, or at the
  // first row when none was reached. An exception that is not a std::exception is reported as "?".
  auto brokenOff = [&](std::u16string why) {
    ImportReport partial = import.Partial();
    partial.cutShort = true;
    partial.stopRow = import.Row() > 0 ? import.Row() : firstRow;
    partial.failure = std::move(why);
    return partial;
  };
  try {
    return import.Run(table);
  } catch (const std::exception& e) {
    return brokenOff(WideFromGbk(e.what()));
  } catch (...) {
    return brokenOff(u"?");
  }
}

// Adds the goods rows below a saved waybill to that waybill. `w` refers into previous_, so the new
// totals and summaries stay in the kept record that the saved callback gets. Each line goes to the
// local goods store, when there is one, as it is made; `lines` holds only those the server must
// still receive.
bool CWaybillImport::RunContinuation(CImportTable& table) {
  const int32_t owner = previousId_;
  WaybillRecord& w = previous_.waybill;
  // The lines the server does not hold yet, the first of them at `position`.
  std::vector<GoodsLine> lines;
  int position = 0;
  auto keepLocally = [&](GoodsLine line) {
    if (services_.goodsStore != nullptr) services_.goodsStore->AppendRecord(line);
  };
  auto addLine = [&](std::string_view name, int quantity, double price) {
    GoodsLine line{};
    line.owner = owner;
    SetFixedText(line.cgoods, name);
    line.iquantity = quantity;
    line.fprice = price;
    keepLocally(line);
    lines.push_back(line);
  };
  // The run starts from the waybill's own goods as they were saved: the
  // items of its goods list (their rows are on the server and stay), or
  // its one line (not on the server yet), or nothing when it had no goods.
  std::string names(FixedText(w.cGoods));
  std::string quantities;
  int total = 0;
  double amount = 0;
  // A waybill saved with a goods list already has its items as server rows, so they are only kept
  // locally. `position` is set to their count so the new rows follow them; three items give
  // position 3.
  if (!previousGoods_.empty()) {
    for (const GoodsRecord& g : previousGoods_) {
      keepLocally(GoodsLineOf(owner, g));
      total += g.iquantity;
      amount += g.iquantity * g.fprice;
    }
    quantities = FixedText(w.cTransNote);
    position = static_cast<int>(previousGoods_.size());
  } else if (!names.empty()) {
    GoodsLine own{};
    own.owner = owner;
    SetFixedText(own.cgoods, names);
    SetFixedText(own.cunit, FixedText(w.cGUnit));
    own.iquantity = w.iQuantity;
    // The waybill's price is kept scaled by 100, as ImportRow stores it, so an iPrice of 350 gives
    // a line price of 3.5.
    own.fprice = w.iPrice / 100.0;
    SetFixedText(own.cgoodsa, FixedText(w.cGoodsA));
    SetFixedText(own.cgcodea, FixedText(w.cGCodeA));
    SetFixedText(own.cgcodeb, FixedText(w.cGCodeB));
    SetFixedText(own.cgcodec, FixedText(w.cGCodeC));
    own.fgcustom = w.fGCustom;
    own.fgcrate = w.fGCRate;
    own.fgweight = w.fgWeight;
    keepLocally(own);
    lines.push_back(own);
    quantities = std::to_string(w.iQuantity);
    total = w.iQuantity;
    amount = w.iQuantity * own.fprice;
  }
  // The summaries take the entries while both still fit their fields, and
  // end together at the first that does not; every line goes to the server.
  bool summariesFull = false;
  bool have = true;
  while (true) {
    const std::u16string description = Cell(table, 23);
    if (description.empty()) break;
    // The quantity is at least 1, so an empty or zero cell counts as one piece. The price column
    // is read only when it is mapped; "$" signs are removed and negative prices become 0.
    const int quantity = std::max(1, TypedInteger(Cell(table, 24)));
    double price = 0;
    if (IsMapped(25)) {
      std::u16string text = Cell(table, 25);
      RemoveCharW(text, u'$');
      price = NotNegative(TypedDecimal(text));
    }
    const std::string name = GbkFromWide(description);
    // A name that alone is longer than the summary field ends the run on this row without counting
    // the row or moving on, and Run then handles the row as an ordinary one.
    if (name.size() > kGoodsSummaryBytes) break;
    total += quantity;
    amount += quantity * price;
    const std::string quantityText = std::to_string(quantity);
    const size_t namesAfter = names.size() + (names.empty() ? 0 : 1) + name.size();
    const size_t quantitiesAfter = quantities.size() + (quantities.empty() ? 0 : 1) + quantityText.size();
    // Once either list would overflow, summariesFull stays set, so names and quantities stay
    // paired even when a later short entry would fit. For example, names at 250 bytes take a
    // 2-byte name (253), but the next 2-byte name would make 256 and closes both lists. Each line
    // is still added and counted.
    summariesFull = summariesFull || namesAfter > kGoodsSummaryBytes || quantitiesAfter > kQuantitySummaryBytes;
    if (!summariesFull) {
      names += (names.empty() ? "" : ",") + name;
      quantities += (quantities.empty() ? "" : ",") + quantityText;
    }
    addLine(name, quantity, price);
    have = table.NextRow();
    if (!have) break;
    row_ = table.RowNumber();
    // A row with a key belongs to a new waybill, so it ends the run and is left as the current
    // row. row_ follows each row so that any failure names the right one.
    if (!KeyOf(table).empty()) break;
  }
  // When nothing was counted, because there were no earlier goods and the first name was too long,
  // nothing is updated or sent.
  if (total < 1) return have;
  w.iQuantity = total;
  // The waybill price becomes the average line price. For example, lines of 2 at 1.5 and 3 at 4
  // give 15 / 5 = 3, stored as RoundScaled(3, 100).
  w.iPrice = RoundScaled(amount / total, 100);
  SetFixedText(w.cGoods, names);
  SetFixedText(w.cTransNote, quantities);
  if (CWaybillRecordTable* store = services_.inputStore) {
    // The search runs from the newest record back, and only the newest record with this waybill id
    // is rewritten.
    for (int i = store->GetCount() - 1; i >= 0; --i) {
      InputWaybillRecord stored{};
      if (!store->ReadRecord(i, stored) || stored.waybill.irID != owner) continue;
      stored.waybill.iQuantity = w.iQuantity;
      stored.waybill.iPrice = w.iPrice;
      SetFixedText(stored.waybill.cGoods, names);
      SetFixedText(stored.waybill.cTransNote, quantities);
      store->WriteRecord(i, stored);
      break;
    }
  }
  // The server gets the new lines after those it holds, and the totals; a
  // waybill left without them is named and no longer counted as imported.
  WaybillSaveLink& link = *services_.link;
  // The totals statement is sent only after the rows statement succeeds. `position` makes the new
  // rows follow those the server already holds.
  const bool stored = SendWaybillStatement(link, BuildGoodsRowsStatement(owner, lines, position)) &&
                      SendWaybillStatement(link, BuildGoodsTotalsStatement(owner, w));
  if (!stored) {
    std::u16string entry = AppLanguage().Text(kTextPartlyStored);
    ReplaceAllW(entry, u"%1", WideFromGbk(FixedText(w.cNum)));
    ReplaceAllW(entry, u"%2", AppLanguage().Text(kTextContinuationLines));
    report_.errors.push_back(std::move(entry));
    report_.trailing = 0;
    // SaveRow had counted this waybill as saved, so the count is taken back. previousId_ = -1
    // keeps later empty-key rows from attaching to this waybill.
    --report_.saved;
    previousId_ = -1;
  } else if (services_.saved) {
    services_.saved(previous_);
  }
  return have;
}

// Turns one data row into a waybill and saves it, stopping at the first refusal with one report
// entry for the row. previousId_ is cleared first, so a refused row leaves no waybill for the
// following empty-key rows to continue.
void CWaybillImport::ImportRow(CImportTable& table, const std::u16string& key) {
  // 1. The field texts of the row.
  previousId_ = -1;
  SetImportDefaults(texts_);
  for (int f = 0; f < kFieldCount; ++f)
    if (IsMapped(f)) texts_[static_cast<size_t>(f)] = Cell(table, f);
  // Fields 1, 2 and 3 also lose their leading blanks; the other fields keep them.
  for (int f : {1, 2, 3}) TrimW(texts_[static_cast<size_t>(f)]);
  // A channel name of the mapping file's channel block stands for its
  // service kind; any other text is taken as a kind code.
  for (const ChannelMapEntry& channel : setup_.mapping.channels)
    if (!texts_[3].empty() && channel.first == texts_[3]) {
      // The first channel entry whose name equals the text wins.
      texts_[3] = channel.second;
      break;
    }
  // 2, 3. A channel and a key.
  if (texts_[3].empty()) texts_[3] = WideFromGbk(setup_.defaultKind);
  // A missing channel (even after the default kind) or a missing key is refused as a Blank row,
  // which adds to the trailing count; every later refusal resets the count or keeps it.
  if (texts_[3].empty()) {
    Refuse(RowText(kTextNoChannel, row_), Trailing::Blank);
    return;
  }
  if (key.empty()) {
    Refuse(RowText(kTextNoKey, row_), Trailing::Blank);
    return;
  }
  // 4.
  InputWaybillRecord record = setup_.templ;
  WaybillRecord& w = record.waybill;
  // From here on the row counts as a data row, so the trailing count of blank refusals restarts at
  // 0.
  report_.trailing = 0;
  std::u16string error;
  std::string v;
  auto plain = [&](int field, auto& dest, int limit) {
    if (!CheckPlain(field, v, limit, error)) return false;
    SetFixedText(dest, v);
    return true;
  };
  // The receiver fields and the receiver-country field (20) go through the encoded length check
  // instead of the plain one.
  auto encoded = [&](int field, auto& dest, int limit) {
    std::u16string text = texts_[static_cast<size_t>(field)];
    if (!CheckImportFieldLengthEncoded(text, v, 0, limit, Caption(field), error, row_)) return false;
    SetFixedText(dest, v);
    return true;
  };
  auto fieldRefused = [&] { Refuse(error, Trailing::Keep); };
  // 5. The service kind.
  if (!plain(3, w.cZizKind, 15)) return fieldRefused();
  // Without a kind finder, or with an unknown kind, the row is refused as having no channel. A
  // found kind's code replaces the typed text.
  const CServiceKind* kind = services_.findKind ? services_.findKind(FixedText(w.cZizKind)) : nullptr;
  if (kind == nullptr) {
    Refuse(RowText(kTextNoChannel, row_), Trailing::DataRow);
    return;
  }
  SetFixedText(w.cZizKind, kind->cemskind);
  // 6. The waybill number.
  if (!plain(0, w.cNum, 30)) return fieldRefused();
  // A number shorter than 7 bytes, empty included, is replaced by one fetched from the kind's low
  // series (999 when the kind has none above 0). A fetched number shorter than 7 refuses the row;
  // a longer typed number is kept, with its ASCII letters upper-cased.
  if (FixedText(w.cNum).size() < 7) {
    std::string number;
    const unsigned series = kind->idGenLow > 0 ? static_cast<unsigned>(kind->idGenLow) : 999u;
    if (services_.link->FetchNumber(series, number, kind->cemskind, w.icID) <= 0) number.clear();
    if (number.size() < 7) {
      Refuse(RowText(kTextNoNumber, row_), Trailing::DataRow);
      return;
    }
    SetFixedText(w.cNum, number);
  } else {
    SetFixedText(w.cNum, GbkFromWide(Upper(WideFromGbk(FixedText(w.cNum)))));
  }
  // 7. The business date.
  if (texts_[65].size() >= 8) AcceptImportDate(GbkFromWide(texts_[65]), w, Today());
  // 8. The transfer number.
  if (IsMapped(55) && !plain(55, w.cNo, 30)) return fieldRefused();
  // An empty transfer number is fetched from the kind's high series when it has one distinct from
  // the low series. A failed fetch leaves the number empty and causes no refusal.
  if (FixedText(w.cNo).empty() && kind->idGenHigh > 0 && kind->idGenHigh != kind->idGenLow) {
    std::string number;
    if (services_.link->FetchNumber(static_cast<unsigned>(kind->idGenHigh), number, kind->cemskind,
                                    w.icID) > 0)
      SetFixedText(w.cNo, number);
  }
  // 9, 10. The destination.
  texts_[2] = Upper(texts_[2]);
  if (IsMapped(20) && !encoded(20, w.cRCountry, 126)) return fieldRefused();
  // The destination and its number are cleared first, so the template's destination does not carry
  // over to a row with an empty destination.
  w.nLanguage = 0;
  SetFixedText(w.cDes, "");
  // The destination is looked up by name, code, place and English name, in that order. Failing all
  // four, it is looked up through the Chinese name of the country resolved from field 20 or from
  // the text itself. A match stores the table's name and number; no match, or no destination
  // table, stores the text as typed.
  if (!texts_[2].empty()) {
    const std::string text = GbkFromWide(texts_[2]);
    const DestinationRecord* found = nullptr;
    if (const CDestinationTable* d = services_.destinations) {
      found = d->FindByName(text);
      if (!found) found = d->FindByCode(text);
      if (!found) found = d->ResolvePlace(text);
      if (!found) found = d->FindByEnglishName(text);
      if (!found) {
        const CountryRecord* country = nullptr;
        if (!texts_[20].empty()) country = ResolveCountry(GbkFromWide(texts_[20]), true, "CN");
        if (!country) country = ResolveCountry(text, true, "CN");
        if (country) found = d->FindByName(country->chinese);
      }
    }
    if (found) {
      SetFixedText(w.cDes, found->Name());
      w.nLanguage = found->number;
    } else {
      SetFixedText(w.cDes, text);
    }
  }
  // 11. The item type.
  const std::u16string itemType = Upper(texts_[4]);
  // The texts compared here give 0 and 2; any other text, empty included, gives 1.
  w.nItemType = itemType == u"文件" || itemType == u"DOC" ? 0 : itemType == u"防水袋" ? 2 : 1;
  // 12. Pieces and weight.
  w.iItem = std::max(1, TypedInteger(texts_[5]));
  w.fWeight = NotNegative(TypedDecimal(texts_[6]));
  // 13. The sender.
  if (IsMapped(1) && !plain(1, w.cAddrFrom, 62)) return fieldRefused();
  if (IsMapped(7) && !plain(7, w.cSender, 30)) return fieldRefused();
  if (IsMapped(8) && !plain(8, w.cSUnit, 126)) return fieldRefused();
  auto joinLines = [&](int first) {
    std::u16string joined = texts_[static_cast<size_t>(first)] + u" " +
                            texts_[static_cast<size_t>(first + 1)] + u" " +
                            texts_[static_cast<size_t>(first + 2)];
    return TrimmedEnd(joined);
  };
  // The sender address is field 9 when it is mapped, otherwise fields 47 to 49 joined by single
  // spaces with trailing blanks trimmed, so "A", "", "C" gives "A  C". With neither mapped, the
  // template's address stays.
  if (IsMapped(9)) {
    if (!plain(9, w.cSAddr, 126)) return fieldRefused();
  } else if (IsMapped(47)) {
    texts_[9] = joinLines(47);
    if (!plain(9, w.cSAddr, 126)) return fieldRefused();
  }
  if (IsMapped(10) && !plain(10, w.cSPhone, 62)) return fieldRefused();
  if (IsMapped(11) && !plain(11, w.cSPostcode, 15)) return fieldRefused();
  if (IsMapped(12) && !plain(12, w.cSCountry, 62)) return fieldRefused();
  if (IsMapped(13) && !plain(13, w.cSProvince, 30)) return fieldRefused();
  if (IsMapped(14) && !plain(14, w.cSCity, 63)) return fieldRefused();
  // 14. The receiver.
  if (IsMapped(15) && !encoded(15, w.cReceiver, 62)) return fieldRefused();
  if (IsMapped(16) && !encoded(16, w.cRUnit, 254)) return fieldRefused();
  // The receiver address follows the same rule with field 17 or fields 50 to 52. The joined text
  // becomes the field-17 text that the encoded check reads.
  if (IsMapped(17)) {
    if (!encoded(17, w.cRAddr, 254)) return fieldRefused();
  } else if (IsMapped(50)) {
    texts_[17] = joinLines(50);
    if (!encoded(17, w.cRAddr, 254)) return fieldRefused();
  }
  if (IsMapped(18) && !plain(18, w.cRPhone, 62)) return fieldRefused();
  if (IsMapped(19) && !plain(19, w.cRPostcode, 15)) return fieldRefused();
  if (IsMapped(21) && !encoded(21, w.cRProvince, 62)) return fieldRefused();
  if (IsMapped(22) && !encoded(22, w.cRCity, 126)) return fieldRefused();
  // 15. The goods texts.
  std::array<std::string, kFieldCount> goods;
  // When the goods-name column is mapped, all eleven goods fields are checked against their
  // limits, including unmapped ones holding what SetImportDefaults left. The waybill keeps the
  // first bytes of the name, second name, codes and unit. Without the column, `goods` stays empty
  // and no list is split.
  if (IsMapped(23)) {
    for (int f : kGoodsFields)
      if (!CheckPlain(f, goods[static_cast<size_t>(f)], GoodsLimit(f), error)) return fieldRefused();
    SetFixedText(w.cGoods, GbkCopyN(goods[23], 254));
    SetFixedText(w.cGoodsA, GbkCopyN(goods[26], 254));
    SetFixedText(w.cGCodeA, GbkCopyN(goods[27], 62));
    SetFixedText(w.cGCodeB, GbkCopyN(goods[28], 62));
    SetFixedText(w.cGCodeC, GbkCopyN(goods[29], 62));
    SetFixedText(w.cGUnit, GbkCopyN(goods[30], 15));
  }
  // 16.
  w.iQuantity = std::max(1, TypedInteger(texts_[24]));
  w.iPrice = RoundScaled(NotNegative(TypedDecimal(texts_[25])), 100);
  // 17.
  if (IsMapped(33) && !plain(33, w.cPack, 15)) return fieldRefused();
  // Without a mapped quantity note, a waybill with goods gets its quantity as the note, such as
  // "1".
  if (IsMapped(34)) {
    if (!plain(34, w.cTransNote, 62)) return fieldRefused();
  } else if (!FixedText(w.cGoods).empty()) {
    SetFixedText(w.cTransNote, std::to_string(w.iQuantity));
  }
  // 18, 19.
  w.iDValue = RoundScaled(NotNegative(TypedDecimal(texts_[35])), 100);
  w.iIValue = RoundScaled(NotNegative(TypedDecimal(texts_[36])), 100);
  if (IsMapped(37) && !plain(37, w.cMoney, 3)) return fieldRefused();
  if (IsMapped(38) && !plain(38, w.cOrigin, 3)) return fieldRefused();
  w.fGCustom = TypedDecimal(texts_[31]);
  w.fGCRate = TypedDecimal(texts_[32]);
  w.fgWeight = TypedDecimal(texts_[68]);
  w.fGoods = NotNegative(TypedDecimal(texts_[39]));
  w.fGoodsC = NotNegative(TypedDecimal(texts_[40]));
  // 20. Payment.
  if (IsMapped(41)) {
    std::u16string pay = texts_[41];
    TrimW(pay);
    if (pay == u"月结") {
      SetFixedText(w.cPayDir, "PP");
      w.nPayWay = 0;
    } else if (pay == u"现付") {
      SetFixedText(w.cPayDir, "PP");
      w.nPayWay = 1;
    } else if (pay == u"到付") {
      SetFixedText(w.cPayDir, "CC");
      w.nPayWay = 2;
    }
  }
  // 21.
  if (IsMapped(66) && !plain(66, w.cSIDCard, 30)) return fieldRefused();
  if (IsMapped(67) && !plain(67, w.cRIDCard, 30)) return fieldRefused();
  if (IsMapped(53) && !plain(53, w.cMark, 15)) return fieldRefused();
  if (IsMapped(54) && !plain(54, w.cDepart, 30)) return fieldRefused();
  if (IsMapped(42) && !plain(42, w.cMemo, 254)) return fieldRefused();
  if (IsMapped(43) && !plain(43, w.cSSms, 22)) return fieldRefused();
  if (IsMapped(44) && !plain(44, w.cSEMail, 62)) return fieldRefused();
  if (IsMapped(45) && !plain(45, w.cREMail, 62)) return fieldRefused();
  if (IsMapped(46) && !plain(46, w.cRSms, 22)) return fieldRefused();
  // 22, 23. The reference number, unless the local store has it.
  w.iReserve = TypedInteger(texts_[59]);
  if (IsMapped(56) && !plain(56, w.cRNo, 30)) return fieldRefused();
  if (!FixedText(w.cRNo).empty() && services_.inputStore != nullptr &&
      services_.inputStore->FindByReference(FixedText(w.cRNo)) != nullptr) {
    Refuse(RowText(kTextReferenceUsed, row_), Trailing::Keep);
    return;
  }
  // 24.
  if (IsMapped(57) && !plain(57, w.cCNo, 30)) return fieldRefused();
  if (IsMapped(58) && !plain(58, w.cReserve, 30)) return fieldRefused();
  if (IsMapped(60) && !plain(60, w.cBy1, 62)) return fieldRefused();
  if (IsMapped(61) && !plain(61, w.cBy2, 62)) return fieldRefused();
  if (IsMapped(62) && !plain(62, w.cBy3, 62)) return fieldRefused();
  if (IsMapped(63) && !plain(63, w.cBy4, 62)) return fieldRefused();
  if (IsMapped(64) && !plain(64, w.cBy5, 254)) return fieldRefused();
  // 25. The goods list.
  std::vector<GoodsRecord> items;
  std::string quantityList;
  double amount = 0;
  // A goods list of two or more items overrides the single quantity, the price and the quantity
  // note with its total, its average price and its quantity list.
  const int total = SplitGoodsColumns(goods, items, quantityList, amount);
  if (total > 0) {
    w.iQuantity = total;
    w.iPrice = RoundScaled(amount / total, 100);
    SetFixedText(w.cTransNote, quantityList);
  }
  // 26, 27. The price.
  if (w.fAmount < 0.01 && w.fWeight >= 0.001 && !FixedText(w.cDes).empty()) {
    double price = 0;
    if (PriceWaybill(*services_.link, w, price)) w.fAmount = price;
  }
  w.fAmount += w.faBy;
  w.fAmount += w.faRemote;
  w.fAmount += w.faCheck;
  w.fAmount += w.faPack;
  w.fAmount += w.faSafe;
  w.fAmount += w.faCarry;
  w.fAmount += w.faGet;
  if (w.fAccord < 0.01) w.fAccord = w.fAmount;
  // 28.
  SaveRow(record, items);
}

// Creates the waybill through the save procedure. A negative reply code is a refusal, shown as a
// message when SaveRefusalMessageId knows the code, otherwise as the link's last error. Any other
// code is the new id, and the fields the call lacks, plus the rows of a goods list, follow as
// separate statements.
bool CWaybillImport::SaveRow(InputWaybillRecord& record, const std::vector<GoodsRecord>& goods) {
  WaybillRecord& w = record.waybill;
  WaybillSaveLink& link = *services_.link;
  const std::string sql = BuildWaybillSaveCall(w, 0, link.UserName(), FixedText(w.cZizKind),
                                               setup_.station);
  std::u16string entry = RowText(kTextServerRefused, row_) + u",";
  const uint32_t types[] = {AcsTypeEntry(kSqlCSLong, 0)};
  serverlink::ProcedureResult reply;
  const auto send = [&link](std::string_view text, std::span<const uint32_t> declared,
                            std::string& body) { return link.Execute(text, declared, body); };
  if (!serverlink::CallProcedure(send, sql, types, reply))
    return Refuse(entry + link.LastErrorText(), Trailing::DataRow);
  if (reply.code < 0) {
    const int id = SaveRefusalMessageId(reply.code);
    return Refuse(entry + (id != 0 ? AppLanguage().Text(id) : link.LastErrorText()), Trailing::DataRow);
  }
  const int32_t id = reply.code;
  // The fields the call has no argument for, and the goods rows.
  std::u16string missing;
  if (!SendWaybillStatement(link, BuildWaybillExtrasStatement(id, w)))
    missing = AppLanguage().Text(21353);
  if (goods.size() >= 2) {
    std::vector<GoodsLine> lines;
    for (const GoodsRecord& g : goods) lines.push_back(GoodsLineOf(id, g));
    if (!SendWaybillStatement(link, BuildGoodsRowsStatement(id, lines))) {
      if (!missing.empty()) missing += u", ";
      missing += AppLanguage().Text(21352);
    }
  }
  // The id is set before the saved callback, which gets the record even when part of it failed to
  // arrive. Such a waybill is then refused and not counted in saved; with previousId_ still -1, it
  // takes no continuation rows.
  w.irID = id;
  if (services_.saved) services_.saved(record);
  if (!missing.empty()) {
    std::u16string text = AppLanguage().Text(kTextPartlyStored);
    ReplaceAllW(text, u"%1", WideFromGbk(FixedText(w.cNum)));
    ReplaceAllW(text, u"%2", missing);
    return Refuse(entry + text, Trailing::DataRow);
  }
  // Only a fully stored waybill is counted and becomes the one that later empty-key rows continue.
  // Its goods are kept for such a run only when they formed a list.
  ++report_.saved;
  previousId_ = id;
  previous_ = record;
  previousGoods_ = goods.size() >= 2 ? goods : std::vector<GoodsRecord>{};
  return true;
}

}  // namespace waybillimport
