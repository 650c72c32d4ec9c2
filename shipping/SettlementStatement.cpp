/*
 * Builds the settlement statement's column layout, its query text and its paged form, then turns
 * the server's JSON reply into numbered grid rows plus a totals row, and reads the customer's
 * balances. CStatementColumns holds two parallel vectors, the layout entries and their catalogue
 * definitions. AddColumn always appends to both together, so index k of one matches index k of the
 * other, and SelectList, Types and the readers walk them in that shared order. In a reply row the
 * keys "0".."n-1" are the statement columns, "n" the irid and "n+1" the date of a page query.
 * FormatOf picks one display format per column number for both the row cells and the totals row.
 */
#include "shipping/SettlementStatement.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/FieldCheck.h"
#include "common/GbkText.h"
#include "common/Json.h"
#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "server/ServerLink.h"

namespace settlement {

namespace {

// Each byte becomes one code unit with the same value, which gives the right text only for ASCII
// input such as digits and column names.
std::u16string Ascii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

// Formats one double into a 64-byte buffer; snprintf cuts anything longer.
std::u16string Printf(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return Ascii(buffer);
}

std::u16string Int(int64_t value) { return Ascii(std::to_string(value)); }

// How a number column shows its value.
enum Format { kNone, kItemTypeText, kPayWayText, kPickupWayText, kDate10, kWeight3, kMoney2,
              kHundredths, kMillionths, kCount, kPlainInt, kRate4 };

// Maps a catalogue column number to how its cell is shown. Numbers not listed get kNone, which
// leaves a non-text cell empty in ReadStatementRows and keeps the column out of the totals.
Format FormatOf(int32_t number) {
  switch (number) {
    case 10: return kItemTypeText;
    case 46: return kPayWayText;
    case 68: return kPickupWayText;
    case 18: case 45: return kDate10;
    case 11: case 44: case 100: return kWeight3;
    case 12: case 23: case 53: case 54: case 55: case 58: case 59: case 60: case 61:
    case 64: case 65: case 66: case 67: case 72: case 95: case 151: case 152: case 153:
    case 154: case 155: case 185: case 186: case 187:
      return kMoney2;
    // Prices kept in hundredths (as the save sends them).
    case 96: case 97: case 108: return kHundredths;
    // The value is stored as an integer in millionths and shown with four decimals, e.g. 1234567
    // becomes 1.2346.
    case 175: return kMillionths;
    case 50: case 109: case 161: case 162: case 163: case 164: case 165: return kCount;
    case 115: return kPlainInt;
    case 62: return kRate4;
    default: return kNone;
  }
}

// The cell of a value in a format (the totals use it too).
std::u16string FormatValue(Format format, double value) {
  // kHundredths shares the two-decimal format because the caller has already divided by 100.
  // kCount and kPlainInt cast to int64_t, which drops any fraction. Text and date formats return
  // empty here, since those cells are filled elsewhere.
  switch (format) {
    case kWeight3: return Printf("%.3f", value);
    case kMoney2: case kHundredths: return Printf("%.2f", value);
    case kMillionths: case kRate4: return Printf("%.4f", value);
    case kCount: case kPlainInt: return Int(static_cast<int64_t>(value));
    default: return {};
  }
}

}  // namespace

// Looks the number up in the catalogue and, only when it is found, appends the layout entry and a
// copy of its definition, keeping columns_ and defs_ the same length and order. An unknown number
// changes nothing.
bool CStatementColumns::AddColumn(int32_t number, int32_t alignment, int32_t width, int32_t flag) {
  const ColumnDef* def = catalog_->WaybillColumn(number);
  if (def == nullptr) return false;
  columns_.push_back({alignment, width, number, flag});
  defs_.push_back(*def);
  return true;
}

void CStatementColumns::SetDefaultColumns() {
  // Each entry is {alignment, width, number, flag} in StatementColumn's field order, so the first
  // default column is number 18, left aligned and 80 pixels wide.
  static constexpr StatementColumn kDefaults[] = {
      {0, 80, 18, 0}, {0, 100, 19, 0}, {0, 100, 28, 0}, {0, 90, 43, 0},
      {0, 100, 13, 0}, {1, 80, 11, 1}, {1, 80, 23, 1}, {1, 80, 12, 1},
      {0, 90, 16, 0}, {2, 60, 10, 0}, {0, 90, 88, 0}, {0, 200, 24, 0},
  };
  // Entries the catalogue lacks are skipped by AddColumn, so the default layout can end up with
  // fewer than its twelve entries.
  for (const StatementColumn& c : kDefaults) AddColumn(c.number, c.alignment, c.width, c.flag);
}

// Returns 0 without touching the columns when the text has fewer than 18 line breaks or no begin
// marker after them. Columns added before a malformed line stay added.
int CStatementColumns::LoadLayout(std::string_view value) {
  // The block is looked for from the start of the 19th line.
  size_t from = 0;
  // After the loop, `from` is the offset just past the 18th newline, which is the start of the
  // 19th line.
  for (int line = 0; line < 18; ++line) {
    const size_t nl = value.find('\n', from);
    if (nl == std::string_view::npos) return 0;
    from = nl + 1;
  }
  static constexpr std::string_view kBegin = "_ColBegin_\n";
  static constexpr std::string_view kEnd = "_ColEnd_\n";
  // The search runs on the text after `from`, so its result is relative and is shifted back by
  // `from` on the next line.
  size_t at = GbkFind(value.substr(from), kBegin);
  if (at == std::string_view::npos) return 0;
  at += from + kBegin.size();
  int added = 0;
  // Stops at the end marker or at the end of the text, and (below) at a line without a newline or
  // with fewer than three tabs. A well-formed line naming an unknown column is skipped, and
  // parsing goes on.
  while (at < value.size() && value.substr(at, kEnd.size()) != kEnd) {
    const size_t nl = value.find('\n', at);
    if (nl == std::string_view::npos) break;
    const std::string line(value.substr(at, nl - at));
    // Four fields, three tabs.
    size_t tabs[3];
    size_t p = 0;
    bool whole = true;
    for (size_t& t : tabs) {
      t = line.find('\t', p);
      if (t == std::string::npos) { whole = false; break; }
      p = t + 1;
    }
    if (!whole) break;
    // The flag is 1 whenever the first character is '1' (so "10" also gives 1), otherwise 0.
    const int32_t flag = !line.empty() && line[0] == '1' ? 1 : 0;
    // atoi reads the digits right after each tab and stops at the next tab, e.g. "1\t12\t1\t80"
    // gives number 12, alignment 1 and width 80. A non-numeric field reads as 0.
    const int32_t number = std::atoi(line.c_str() + tabs[0] + 1);
    const int32_t alignment = std::atoi(line.c_str() + tabs[1] + 1);
    const int32_t width = std::atoi(line.c_str() + tabs[2] + 1);
    if (AddColumn(number, alignment, width, flag)) ++added;
    at = nl + 1;
  }
  return added;
}

// Linear search returning a 1-based grid position, since grid column 0 is the row number. With a
// duplicate number the first occurrence wins.
int CStatementColumns::Position(int32_t number) const {
  for (size_t i = 0; i < columns_.size(); ++i)
    if (columns_[i].number == number) return static_cast<int>(i) + 1;
  return -1;
}

std::u16string CStatementColumns::SelectList() const {
  std::u16string list;
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (i > 0) list += u',';
    // Numbers below kCustomerColumnCount belong to the customer table joined as b, and the rest to
    // the waybill table a, matching the aliases StatementSql uses.
    list += columns_[i].number < CColumnCatalog::kCustomerColumnCount ? u"b." : u"a.";
    list += Ascii(defs_[i].name);
  }
  return list;
}

std::vector<uint32_t> CStatementColumns::Types() const {
  std::vector<uint32_t> types;
  types.reserve(defs_.size() + 1);
  for (const ColumnDef& d : defs_) types.push_back(AcsTypeForColumnType(d.type));
  // The trailing SLONG matches the a.irid that StatementSql appends after the selected columns.
  types.push_back(AcsTypeEntry(kSqlCSLong));
  return types;
}

namespace {
constexpr int kDateColumnType = 9;  // the catalogue's date and time type
}  // namespace

std::vector<uint32_t> CStatementColumns::PageTypes() const {
  std::vector<uint32_t> types = Types();
  // This extra type lines up with the a.ddate that StatementPageSql inserts right after a.irid.
  types.push_back(AcsTypeForColumnType(kDateColumnType));
  return types;
}

std::string LayoutSql(std::string_view accountGbk) {
  return "SELECT cvalue FROM brantle.dbo.man_set WHERE cname='ps_print' AND caccount='" +
         QuoteSqlNarrow(accountGbk) + "'";
}

std::vector<std::u16string> TickedKinds(int32_t selectedKindCount,
                                        const std::vector<int32_t>& selectedRows,
                                        const std::vector<std::u16string>& kindNames) {
  std::vector<std::u16string> kinds;
  if (selectedKindCount <= 0) return kinds;
  // Row indices outside kindNames are dropped, so the result can be shorter than selectedRows.
  for (int32_t row : selectedRows)
    if (row >= 0 && static_cast<size_t>(row) < kindNames.size())
      kinds.push_back(kindNames[static_cast<size_t>(row)]);
  return kinds;
}

// Selects the columns in SelectList order and then a.irid, so each reply key is a column position
// and the irid key equals the column count.
std::u16string StatementSql(const CStatementColumns& columns, const StatementConditions& c) {
  std::u16string sql = u"SELECT TOP ";
  sql += Int(kStatementRowLimit);
  sql += u' ';
  sql += columns.SelectList();
  sql += u",a.irid FROM brantle.dbo.client_rec a WITH (NOLOCK) INNER JOIN brantle.dbo.client_arc b "
         u"ON(a.icid=b.icid) WHERE a.icid=";
  sql += Int(c.customerId);
  sql += u" AND a.";
  sql += c.dateColumn;
  sql += u" BETWEEN '";
  sql += QuoteSql(c.dateFrom);
  sql += u"' AND '";
  sql += QuoteSql(c.dateTo);
  sql += u"'";
  // Packs the three pay-way boxes into a bit mask. 0 (none ticked) and 7 (all ticked) fall to the
  // default and add no pay-way filter. For example, monthly plus collect gives 1|4 = 5 and the
  // filter npayway IN(0,2).
  const int ways = (c.payMonthly ? 1 : 0) | (c.payCash ? 2 : 0) | (c.payCollect ? 4 : 0);
  switch (ways) {
    case 1: sql += u" AND a.npayway=0"; break;
    case 2: sql += u" AND a.npayway=1"; break;
    case 4: sql += u" AND a.npayway=2"; break;
    case 3: sql += u" AND a.npayway IN(0,1)"; break;
    case 6: sql += u" AND a.npayway IN(1,2)"; break;
    case 5: sql += u" AND a.npayway IN(0,2)"; break;
    default: break;
  }
  // With both or neither of settled and unsettled ticked, no ifid filter is added.
  if (c.unsettled && !c.settled) sql += u" AND a.ifid=0";
  if (c.settled && !c.unsettled) sql += u" AND a.ifid>0";
  // States 0..10 pick one state, and 12, 13 and 14 pick a range. Any other value, 11 by default,
  // adds no state filter.
  if (c.state >= 0 && c.state <= 10) {
    sql += u" AND a.nstate=";
    sql += Int(c.state);
  } else if (c.state == 12) {
    sql += u" AND a.nstate>0";
  } else if (c.state == 13) {
    sql += u" AND a.nstate<3";
  } else if (c.state == 14) {
    sql += u" AND a.nstate>3";
  }
  // Each text condition is escaped first and added only when the escaped text is non-empty. Tag
  // and reserve match anywhere in the field through LIKE '%...%'.
  const std::u16string department = QuoteSql(c.department);
  if (!department.empty()) sql += u" AND a.cdepart='" + department + u"'";
  const std::u16string tag = QuoteSql(c.tag);
  if (!tag.empty()) sql += u" AND a.cmark LIKE '%" + tag + u"%'";
  const std::u16string reserve = QuoteSql(c.reserve);
  if (!reserve.empty()) sql += u" AND a.creserve LIKE '%" + reserve + u"%'";
  if (!c.kinds.empty()) {
    sql += u" AND a.cemskind IN(";
    for (size_t i = 0; i < c.kinds.size(); ++i) {
      if (i > 0) sql += u',';
      sql += u'\'';
      sql += QuoteSql(c.kinds[i]);
      sql += u'\'';
    }
    sql += u')';
  }
  const std::u16string code = QuoteSql(c.controlCode);
  if (!code.empty()) sql += u" AND a.ccode='" + code + u"'";
  // This ORDER BY must stay exactly this text at the very end, because StatementPageSql recognises
  // and strips it by suffix.
  sql += u" ORDER BY a.ddate,a.irid";
  return sql;
}

// Rewrites a StatementSql text: it adds a.ddate after a.irid, drops the trailing date order, and
// pages by irid instead. When either marker text is absent, that replacement or removal is
// skipped.
std::u16string StatementPageSql(std::u16string_view statement, uint32_t afterIrid) {
  static constexpr std::u16string_view kIrid = u",a.irid FROM ";
  static constexpr std::u16string_view kOrder = u" ORDER BY a.ddate,a.irid";
  std::u16string sql(statement);
  const size_t from = sql.find(kIrid);
  if (from != std::u16string::npos) sql.replace(from, kIrid.size(), u",a.irid,a.ddate FROM ");
  if (sql.size() >= kOrder.size() && sql.compare(sql.size() - kOrder.size(), kOrder.size(), kOrder) == 0)
    sql.resize(sql.size() - kOrder.size());
  // The TOP limit of the statement still applies, so a page holds at most kStatementRowLimit rows
  // with irid above afterIrid, in ascending irid order. ReadStatementRows returns the highest irid
  // read, which is the afterIrid for the following page.
  sql += u" AND a.irid>" + Int(static_cast<int64_t>(afterIrid)) + u" ORDER BY a.irid";
  return sql;
}

void SortStatementRows(std::vector<StatementRow>& rows) {
  // Dates are compared as strings, so the order follows the date only while every date text has
  // the same fixed-width layout. Ties fall back to irid.
  std::stable_sort(rows.begin(), rows.end(), [](const StatementRow& a, const StatementRow& b) {
    if (a.date != b.date) return a.date < b.date;
    return a.irid < b.irid;
  });
  int number = 1;
  for (StatementRow& row : rows) {
    // A row without cells gets one so column 0 can be written. Numbers restart at 1 after sorting
    // and replace those given page by page.
    if (row.cells.empty()) row.cells.resize(1);
    row.cells[0] = Int(number++);
  }
}

std::u16string PeriodText(std::u16string_view from, std::u16string_view to) {
  // Keeps the first ten characters of each bound, which is the date part of a "yyyy-mm-dd hh:..."
  // text; shorter bounds are kept whole.
  return std::u16string(from.substr(0, 10)) + u" - " + std::u16string(to.substr(0, 10));
}

// Only weight, money, hundredths, millionths and count columns are summed. kPlainInt and kRate4
// columns are shown per row but never totalled, and column 108 is left out explicitly.
bool IsTotalled(int32_t number) {
  switch (FormatOf(number)) {
    case kWeight3: case kMoney2: case kHundredths: case kMillionths: case kCount:
      return number != 108;  // the unit price is not summed
    default: return false;
  }
}

uint32_t ReadStatementRows(const CStatementColumns& columns, std::string_view list,
                           const CLanguageTable& language, int firstNumber,
                           std::vector<StatementRow>& rows) {
  const size_t n = columns.Count();
  // The key strings "0".."n+1" are made once and reused for every row lookup.
  std::vector<std::string> keys(n + 2);
  for (size_t i = 0; i <= n + 1; ++i) keys[i] = std::to_string(i);
  uint32_t highest = 0;
  size_t pos = 0;
  std::string_view object;
  JsonRowIndex index;
  int number = firstNumber;
  // Each JSON object in the list is one reply row; JsonNextObject advances pos until no object
  // remains.
  while (JsonNextObject(list, pos, object)) {
    index.Reset(object);
    StatementRow row;
    row.irid = index.GetInt(keys[n], 0);
    // Key n+1 holds the date only in the reply of a page query.
    row.date = index.GetString(keys[n + 1], 31);
    if (static_cast<uint32_t>(row.irid) > highest) highest = static_cast<uint32_t>(row.irid);
    row.cells.resize(n + 1);
    row.cells[0] = Int(number++);
    for (size_t k = 0; k < n; ++k) {
      const ColumnDef& def = columns.Defs()[k];
      const int32_t num = columns.Columns()[k].number;
      std::u16string& cell = row.cells[k + 1];
      // Text columns are read as text of up to 255 characters, whatever their number; the other
      // columns go by FormatOf.
      if (IsTextColumnType(def.type)) {
        cell = index.GetWString(keys[k], 255);
        continue;
      }
      const Format format = FormatOf(num);
      switch (format) {
        case kItemTypeText: cell = language.ItemTypeText(index.GetInt(keys[k], 0)); break;
        case kPayWayText: cell = language.PayWayText(index.GetInt(keys[k], 0)); break;
        case kPickupWayText: cell = language.PickupWayText(index.GetInt(keys[k], 0)); break;
        case kDate10: cell = index.GetWString(keys[k], 10); break;
        // For example, a stored 12345 shows as 123.45.
        case kHundredths: cell = FormatValue(format, index.GetInt(keys[k], 0) / 100.0); break;
        case kMillionths: cell = FormatValue(format, index.GetInt(keys[k], 0) / 1000000.0); break;
        case kCount: case kPlainInt: cell = FormatValue(format, index.GetInt(keys[k], 0)); break;
        case kWeight3: case kMoney2: case kRate4:
          cell = FormatValue(format, index.GetDouble(keys[k], 0));
          break;
        default: break;
      }
    }
    rows.push_back(std::move(row));
  }
  return highest;
}

// Sums by parsing each row's formatted cell back into a number, so the total uses the shown,
// rounded values. For example, money cells 1.25 and 2.50 give 3.75, which is formatted again with
// the column's own format.
StatementRow TotalsRow(const CStatementColumns& columns, const std::vector<StatementRow>& rows,
                       const CLanguageTable& language) {
  const size_t n = columns.Count();
  StatementRow totals;
  totals.cells.resize(n + 1);
  totals.cells[0] = language.Text(20034);
  for (size_t k = 0; k < n; ++k) {
    const int32_t num = columns.Columns()[k].number;
    if (IsTextColumnType(columns.Defs()[k].type) || !IsTotalled(num)) continue;
    double sum = 0;
    for (const StatementRow& row : rows) {
      // Every row must have the full n+1 cells that ReadStatementRows gives, since this index is
      // not bounds-checked.
      const std::u16string& cell = row.cells[k + 1];
      sum += std::strtod(GbkFromWide(cell).c_str(), nullptr);
    }
    totals.cells[k + 1] = FormatValue(FormatOf(num), sum);
  }
  return totals;
}

std::string DepositSql(int32_t customerId) {
  return "SELECT fdeposit,fPay0+fPay1 FROM brantle.dbo.client_arc WHERE icid=" +
         std::to_string(customerId);
}

// Returns false, leaving both outputs unchanged, when iTotal is not positive or the List has no
// object. Column 0 is the deposit and column 1 the fPay0+fPay1 sum from DepositSql, so the
// available amount is, e.g., 500 - 120 = 380.
bool ReadDeposit(std::string_view reply, double& deposit, double& available) {
  if (JsonGetInt("iTotal", reply, 0) <= 0) return false;
  std::string_view list = JsonListBody(reply, "List");
  size_t pos = 0;
  std::string_view row;
  if (!JsonNextObject(list, pos, row)) return false;
  JsonRowIndex index(row);
  deposit = index.GetDouble("0", 0);
  available = deposit - index.GetDouble("1", 0);
  return true;
}

}  // namespace settlement
