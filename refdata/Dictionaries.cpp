/*
 * Loads the reference dictionaries from the sys_dict and sp_arc tables through a SqlRunner,
 * reading each list in key-ordered pages with pagedlist. LoadDictionaries fills a
 * ReferenceDictionaries and the caller's DictionaryLoadTargets in a fixed order: numbered settings
 * texts, sender/receiver columns, suppliers, account and control-code lists, currency rates, then
 * currency names and the choice list. Each list is checked with ListCameWhole and dropped if it
 * did not arrive whole. Only a failure of the settings texts makes the whole load return false.
 */
#include "refdata/Dictionaries.h"

#include <cstdlib>

#include "common/FieldCheck.h"
#include "common/Json.h"
#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "refdata/CurrencyTable.h"
#include "server/ServerLink.h"

namespace {

constexpr int64_t kLongestEditPeriodDays = 36500;
constexpr std::string_view kMoneyPrefix = "d_money_";
constexpr int32_t kFirstCurrencyNameId = 20200;
constexpr int32_t kLastCurrencyNameId = 20400;
constexpr size_t kShortTextUnits = 30;

uint32_t Char(unsigned width) { return AcsTypeEntry(kSqlCChar, width); }

using Key = pagedlist::KeyColumn;
// The dictionary rows of a name list, by their names.
constexpr Key kByName[] = {{"dcname", "0", Key::kText, 32}};

// Cuts at the first NUL, then to n bytes without splitting a character.
std::string Cut(std::string_view text, size_t n) {
  // For example, "ab\0cd" with n 8 gives "ab".
  text = text.substr(0, text.find('\0'));
  std::string out(text);
  GbkTruncate(out, n);
  return out;
}

// The number n of a numbered text's name (decimal digits only), or 0.
int TextNumber(std::string_view name) {
  // For example, "5" gives 5 and "012" gives 12, while "12a", "1234" and numbers above kTextCount
  // give 0, which means the row is ignored.
  if (name.empty() || name.size() > 3) return 0;
  int n = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n <= ReferenceDictionaries::kTextCount ? n : 0;
}

// A list of single values ("SELECT dcvalue ... ORDER BY diposition"), read
// by its position and, among values of one position, the value.
void LoadValueList(const SqlRunner& sql, std::string_view name, std::vector<std::u16string>& list,
                   const CLanguageTable& language) {
  static const uint32_t kTypes[] = {pagedlist::KeyTextType(128), AcsTypeEntry(kSqlCSLong)};
  static constexpr Key kKey[] = {{"diposition", "1"}, {"dcvalue", "0", Key::kText, 128}};
  std::string text = "SELECT dcvalue,diposition FROM brantle.dbo.sys_dict WHERE dcname='";
  text += name;
  text += "' ORDER BY diposition,dcvalue";
  size_t rows = 0;
  // rows counts every row, including those with empty values, so the completeness check sees
  // everything the server sent.
  const pagedlist::Outcome outcome = ReadWholeList(sql, text, kTypes, kKey, [&](std::string_view object) {
    ++rows;
    JsonRowIndex row(object);
    std::u16string value = row.GetWString("0", kShortTextUnits);
    if (!value.empty()) list.push_back(std::move(value));
  });
  // An incomplete list is emptied rather than kept in part.
  if (!ListCameWhole(outcome, rows, language)) list.clear();
}

}  // namespace

// ---- the link as a runner ----

SqlRunner LinkSqlRunner(CServerLink& link) {
  // The runner holds the link by reference, so the link must outlive every copy of the runner.
  return [&link](std::string_view sql, std::span<const uint32_t> types, std::string& reply) {
    return link.SqlQuery(sql, types, &reply);
  };
}

void ForEachReplyRow(std::string_view reply, const std::function<void(std::string_view)>& row) {
  // Calls row once for each object in the reply's "List" array, in order.
  std::string_view list = JsonListBody(reply, "List");
  size_t pos = 0;
  std::string_view object;
  while (JsonNextObject(list, pos, object)) row(object);
}

pagedlist::Outcome ReadWholeList(const SqlRunner& sql, std::string_view text, std::span<const uint32_t> types,
                                 std::span<const pagedlist::KeyColumn> key,
                                 const std::function<void(std::string_view row)>& row) {
  // Turns the fixed statement into a builder, so that pagedlist can insert each page's key
  // condition with WithWhere.
  return ReadWholeList(
      sql, types, [text](std::string_view condition) { return pagedlist::WithWhere(text, condition); }, key, row);
}

pagedlist::Outcome ReadWholeList(const SqlRunner& sql, std::span<const uint32_t> types,
                                 const std::function<std::string(std::string_view condition)>& statement,
                                 std::span<const pagedlist::KeyColumn> key,
                                 const std::function<void(std::string_view row)>& row) {
  // Binds the column types to the runner so that ReadByKey only has to supply the statement text.
  return pagedlist::ReadByKey(
      statement, [&](const std::string& text, std::string& reply) { return sql(text, types, reply); }, key, row);
}

bool ListCameWhole(const pagedlist::Outcome& outcome, size_t rows, const CLanguageTable& language) {
  return pagedlist::MayWriteFrom({!outcome.StoppedShort(), static_cast<int>(rows)}, language);
}

// ---- the dictionaries ----

const std::string& ReferenceDictionaries::Text(int n) const {
  static const std::string kEmpty;
  // Texts are numbered from 1, so slot 0 of texts is never returned. Any other out-of-range number
  // gives a shared empty string.
  return n >= 1 && n <= kTextCount ? texts[static_cast<size_t>(n)] : kEmpty;
}

bool ReferenceDictionaries::IsOn(int n) const {
  const std::string& text = Text(n);
  // A setting is on when its text starts with '1', as in "1" or "10". An empty or out-of-range
  // text is off.
  return !text.empty() && text[0] == '1';
}

const SupplierEntry* ReferenceDictionaries::FindSupplier(int32_t isid) const {
  // Searches linearly in load order, so the first supplier with the id wins.
  for (const SupplierEntry& entry : suppliers)
    if (entry.isid == isid) return &entry;
  return nullptr;
}

int32_t DefaultSendRecWidth(int column) {
  static constexpr int32_t kWidths[ReferenceDictionaries::kSendRecColumns] = {
      80, 140, 140, 40, 40, 70, 150, 100, 100, 40, 110, 110, 60, 70, 60, 80, 70, 70, 70, 70, 70, 150};
  // Returns 0 for a column outside the table.
  return column >= 0 && column < ReferenceDictionaries::kSendRecColumns ? kWidths[column] : 0;
}

void ResetSendRecColumns(std::array<ListColumnSetting, ReferenceDictionaries::kSendRecColumns>& columns) {
  // Hides every column at its default width; ApplySendRecColumns afterwards only marks columns as
  // shown.
  for (size_t i = 0; i < columns.size(); ++i) columns[i] = {0, DefaultSendRecWidth(static_cast<int>(i))};
}

void ApplySendRecColumns(std::array<ListColumnSetting, ReferenceDictionaries::kSendRecColumns>& columns,
                         std::string_view value) {
  value = value.substr(0, value.find('\0'));
  // An empty setting shows columns 2 to 10 and leaves the rest as they were.
  if (value.empty()) {
    for (int column = 2; column <= 10; ++column) columns[static_cast<size_t>(column)].shown = 1;
    return;
  }
  size_t start = 0;
  // Each item ends with a comma and reads as "column" or "column|width". For example, "3|120,5,"
  // shows column 3 at width 120 and column 5 at its current width.
  for (size_t comma = value.find(','); comma != std::string_view::npos;
       start = comma + 1, comma = value.find(',', start)) {
    std::string item(value.substr(start, comma - start));
    // atoi reads a non-numeric item as 0, which shows column 0.
    int column = std::atoi(item.c_str());
    // A negative number, like one above 21, ends the list.
    if (column < 0 || column >= ReferenceDictionaries::kSendRecColumns) return;
    ListColumnSetting& setting = columns[static_cast<size_t>(column)];
    setting.shown = 1;
    size_t bar = item.find('|');
    if (bar != std::string::npos) setting.width = std::atoi(item.c_str() + bar + 1);
  }
}

std::optional<std::chrono::seconds> EditPeriodFromText(std::string_view text) {
  std::string digits(text.substr(0, text.find('\0')));
  // For example, "30" gives 30 days, which is 720 hours. "0", "-2" or text without leading digits
  // gives no value, and anything above 36500 days is capped.
  long long days = std::atoll(digits.c_str());
  if (days < 1) return std::nullopt;
  if (days > kLongestEditPeriodDays) days = kLongestEditPeriodDays;
  return std::chrono::hours(24 * days);
}

bool ApplyMoneyRow(CCurrencyTable& currencies, std::string_view name, std::string_view value) {
  // For example, name "d_money_USD" with value "6.5\n6.8" sets USD's default rate to 6.5 and its
  // rate to 6.8. Without a line feed, only the default rate changes.
  if (name.substr(0, kMoneyPrefix.size()) != kMoneyPrefix) return false;
  CurrencyEntry* entry = currencies.Find(name.substr(kMoneyPrefix.size()));
  if (entry == nullptr) return false;
  std::string text(value.substr(0, value.find('\0')));
  entry->defaultRate = std::atof(text.c_str());
  size_t feed = text.find('\n');
  if (feed != std::string::npos) entry->rate = std::atof(text.c_str() + feed + 1);
  return true;
}

void ApplyCurrencyNames(CCurrencyTable& currencies, const CLanguageTable& language) {
  // Stops at the first language id that has no text.
  for (int32_t id = kFirstCurrencyNameId; id <= kLastCurrencyNameId; ++id) {
    std::optional<std::u16string_view> first = language.FirstText(id);
    if (!first) return;
    std::u16string shown = language.Text(id);
    // A shown text longer than kShortTextUnits is skipped, and that currency keeps its name.
    if (shown.size() > kShortTextUnits) continue;
    std::string nameGbk = GbkFromWide(*first);
    for (size_t i = 0; i < currencies.Count(); ++i) {
      const CurrencyEntry& entry = currencies.At(i);
      // A currency is matched by comparing its GBK name with the id's first text and is then
      // renamed through its ISO code. Only the first currency with that name is renamed.
      if (entry.nameGbk != nameGbk) continue;
      if (CurrencyEntry* target = currencies.Find(entry.isoCode)) target->name = shown;
      break;
    }
  }
}

std::vector<std::u16string> CurrencyChoiceList(const CCurrencyTable& currencies) {
  std::vector<std::u16string> items;
  items.reserve(currencies.Count());
  for (size_t i = 0; i < currencies.Count(); ++i) {
    const CurrencyEntry& entry = currencies.At(i);
    // Each choice reads as the ISO code, " - ", then the shown name, in table order.
    items.push_back(WideFromGbk(entry.isoCode) + u" - " + entry.name);
  }
  return items;
}

bool LoadDictionaries(const SqlRunner& sql, ReferenceDictionaries& d, DictionaryLoadTargets targets) {
  // Every list is cleared first, so a failed step never leaves entries from the previous load.
  for (std::string& text : d.texts) text.clear();
  d.suppliers.clear();
  d.supplierNames.clear();
  d.supplierIds.clear();
  d.carrierNames.clear();
  d.carrierIds.clear();
  d.accounts.clear();
  d.controlCodes.clear();
  d.currencyChoices.clear();

  // 1. The numbered settings texts.
  static const uint32_t kPairTypes[] = {pagedlist::KeyTextType(32), Char(128)};
  std::string reply;
  size_t rows = 0;
  pagedlist::Outcome outcome = ReadWholeList(
      sql,
      "SELECT dcname,dcvalue FROM brantle.dbo.sys_dict WHERE diposition=0 AND LEN(dcname)<=3 "
      "ORDER BY dcname",
      kPairTypes, kByName, [&](std::string_view object) {
        ++rows;
        JsonRowIndex row(object);
        // Only names that are numbers from 1 to kTextCount fill a slot; all other rows are read
        // and ignored.
        if (int n = TextNumber(row.GetString("0", 15)); n != 0)
          d.texts[static_cast<size_t>(n)] = Cut(row.GetString("1", ReferenceDictionaries::kTextBytes),
                                                ReferenceDictionaries::kTextBytes);
      });
  // If no reply came at all or the list is incomplete, the texts are cleared and the load ends
  // here, leaving every list empty.
  if (!ListCameWhole(outcome, rows, targets.language) || outcome.replies == 0) {
    for (std::string& text : d.texts) text.clear();
    return false;
  }
  // Text 5 holds the edit period in days. Without a valid number, the caller's period stays as it
  // was.
  if (auto period = EditPeriodFromText(d.texts[5])) targets.editPeriod = *period;

  // 2. The default currency.
  if (targets.defaultCurrency.empty()) targets.defaultCurrency = u"CNY";

  // 3. The sender/receiver list columns.
  ResetSendRecColumns(d.sendRecColumns);
  static const uint32_t kValueTypes[] = {Char(128)};
  std::string sendRec;
  reply.clear();
  // The reply is read only when the call returns more than 10, and then only its first row.
  // Otherwise sendRec stays empty and columns 2 to 10 are shown.
  if (sql("SELECT dcvalue FROM brantle.dbo.sys_dict WHERE dcname='d_sendrec'", kValueTypes, reply) > 10) {
    std::string_view list = JsonListBody(reply, "List");
    size_t pos = 0;
    std::string_view object;
    if (JsonNextObject(list, pos, object))
      sendRec = JsonRowIndex(object).GetString("0", ReferenceDictionaries::kTextBytes);
  }
  ApplySendRecColumns(d.sendRecColumns, sendRec);

  // 4. The suppliers in use.
  static const uint32_t kSupplierTypes[] = {AcsTypeEntry(kSqlCSLong),    pagedlist::KeyTextType(64),
                                            AcsTypeEntry(kSqlCUTinyInt), Char(32),
                                            Char(32),                    AcsTypeEntry(kSqlCSShort),
                                            Char(32),                    AcsTypeEntry(kSqlCUTinyInt)};
  // By name, suppliers of one name by their ids.
  static constexpr Key kSupplierKey[] = {{"cname", "1", Key::kText, 64}, {"isid", "0"}};
  rows = 0;
  outcome = ReadWholeList(
      sql,
      "SELECT isid,cname,nstate,cbank,cbac,nbatch,caccount,ntype FROM brantle.dbo.sp_arc  "
      "WHERE nstate=0 ORDER BY cname,isid",
      kSupplierTypes, kSupplierKey, [&](std::string_view object) {
        ++rows;
        JsonRowIndex row(object);
        SupplierEntry entry;
        entry.isid = row.GetInt("0", 0);
        // Rows with an id below 1 still count toward rows but are not kept.
        if (entry.isid < 1) return;
        entry.cname = row.GetString("1", 63);
        entry.cbank = row.GetString("3", 30);
        entry.cbac = row.GetString("4", 30);
        entry.nbatch = row.GetInt("5", 0);
        entry.caccount = row.GetString("6", 30);
        entry.ntype = row.GetInt("7", 0);
        entry.name = WideFromGbk(entry.cname);
        d.supplierNames.push_back(entry.name);
        d.supplierIds.push_back(entry.isid);
        // supplierNames and supplierIds stay index-parallel to suppliers, and carrierNames stays
        // parallel to carrierIds, which hold only suppliers with a positive type.
        if (entry.ntype > 0) {
          d.carrierNames.push_back(entry.name);
          d.carrierIds.push_back(entry.isid);
        }
        d.suppliers.push_back(std::move(entry));
      });
  // An incomplete supplier list clears all five supplier lists, but the load continues.
  if (!ListCameWhole(outcome, rows, targets.language)) {
    d.suppliers.clear();
    d.supplierNames.clear();
    d.supplierIds.clear();
    d.carrierNames.clear();
    d.carrierIds.clear();
  }

  // 5. The account and control-code lists.
  LoadValueList(sql, "d_account", d.accounts, targets.language);
  LoadValueList(sql, "d_ctrlcode", d.controlCodes, targets.language);

  // 6. Currency rates, applied once read whole.
  std::vector<std::pair<std::string, std::string>> money;
  // Rates are first gathered into money and applied only when the whole list arrived, so no
  // currency takes rates from a partial read.
  outcome = ReadWholeList(sql,
                          "SELECT dcname,dcvalue FROM brantle.dbo.sys_dict WHERE dcname LIKE 'd_money_%' "
                          "ORDER BY dcname",
                          kPairTypes, kByName, [&](std::string_view object) {
                            JsonRowIndex row(object);
                            money.emplace_back(row.GetString("0", 30),
                                               row.GetString("1", ReferenceDictionaries::kTextBytes));
                          });
  if (ListCameWhole(outcome, money.size(), targets.language)) {
    for (const auto& [name, value] : money)
      if (!name.empty()) ApplyMoneyRow(targets.currencies, name, value);
  }

  // 7. and 8. Currency names and the choice list.
  ApplyCurrencyNames(targets.currencies, targets.language);
  // Built after ApplyCurrencyNames, so the choices carry the renamed currencies.
  d.currencyChoices = CurrencyChoiceList(targets.currencies);
  // Returns true even when later lists were dropped, because only the settings texts decide the
  // result.
  return true;
}
