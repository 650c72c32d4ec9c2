/*
 * Applies a table of waybill changes, read from a CSV file or a workbook, to the server one row at
 * a time. The field update maps the table's headers onto the fixed field table, then for each row
 * finds the waybill, builds an UPDATE SET list from the mapped cells, may replace the goods lines,
 * and ends with one log call. The fee import reads fixed columns and sends one stored-procedure
 * call per row, using the settings parsed from a settings file. Both go through a
 * RecordImportLink, which is a CServerLink for real runs. Both fill a RecordImportReport with the
 * log, the counts, the changed ids and any stop reason.
 */
#include "shipping/RecordImport.h"

#include <QString>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "common/CsvReader.h"
#include "common/FieldCheck.h"
#include "common/GoodsRecord.h"
#include "common/HtmlText.h"
#include "common/Json.h"
#include "common/LanguageTable.h"
#include "common/SettingsText.h"
#include "common/TextCodec.h"
#include "common/WideText.h"
#include "office/ExcelSession.h"
#include "platform/ProgramEnding.h"
#include "refdata/BarcodeNormalizer.h"
#include "server/ServerLink.h"
#include "server/ServerLinkSupport.h"

namespace {

// Turns a UTF-8 source literal into UTF-16 through QString; Gbk takes it on to the GBK text that
// the statements are built from.
std::u16string Wide(const char* utf8) { return QString::fromUtf8(utf8).toStdU16String(); }
std::string Gbk(const char* utf8) { return GbkFromWide(Wide(utf8)); }

std::string Quoted(std::string_view text) { return QuoteSqlNarrow(text); }

// Strips only spaces, tabs, CR and LF from both ends; a blank text comes back empty.
std::string TrimNarrow(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t' || text[b] == '\r' || text[b] == '\n')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\r' ||
                   text[e - 1] == '\n'))
    --e;
  return std::string(text.substr(b, e - b));
}

// Formats a single double into a 512-byte buffer; snprintf cuts longer output short, which the
// fixed formats used here never reach.
std::string Printf(const char* format, double value) {
  char text[512];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// A number cell: its value, or none unless the whole cell is one finite
// number written with a point ("1,200.50", "12.5元", "inf", "1e999" are
// none).  An empty cell reads 0.  The desktop's locale plays no part.
std::optional<double> ReadNumber(const std::string& text) {
  const std::string t = TrimNarrow(text);
  if (t.empty()) return 0.0;
  const char* first = t.data();
  const char* const last = first + t.size();
  // from_chars takes no leading '+', so one is skipped unless a '-' follows it: "+12.5" reads
  // 12.5, while "+-3" and a lone "+" stay as written and fail.
  if (*first == '+' && last - first > 1 && first[1] != '-') ++first;
  double value = 0;
  // end != last refuses trailing text ("1,200.50" stops at the comma), "1e999" returns an
  // out-of-range error, and "inf" parses but fails the isfinite check.
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last || !std::isfinite(value)) return std::nullopt;
  return value;
}

// A number field's cell: a goods field may list several items' values
// ("2,3"), of which the field takes the first item's.
std::optional<double> ReadFieldNumber(const FieldUpdateField& f, const std::string& text) {
  // "2,3" reads as 2; without a comma, find gives npos and the whole cell is read.
  return ReadNumber(f.goods ? text.substr(0, text.find(',')) : text);
}

// Texts of the rows' messages: %1 the row number, %2 the number as read.
std::u16string RowMessage(int textId, int row, std::string_view number,
                          std::u16string_view reason = {}) {
  // A missing reason replaces %3 with nothing.
  std::u16string text = AppLanguage().Text(textId);
  ReplaceAllW(text, u"%1", QString::number(row).toStdU16String());
  ReplaceAllW(text, u"%2", WideFromGbk(number));
  ReplaceAllW(text, u"%3", reason);
  return text;
}

// Each refusal starts on a new line after CRLF, so the log begins with a line break; every call
// counts one error.
void Refuse(RecordImportReport& report, std::u16string message) {
  report.log += u"\r\n";
  report.log += message;
  ++report.errors;
}

// The reason of a refused statement: the server's own text, else its code.
std::u16string RefusalReason(const ImportExecResult& r) {
  // With no cError text, for example on a non-negative ReturnValue, the code itself is shown
  // instead.
  if (!r.error.empty()) return WideFromGbk(r.error);
  return u"ReturnValue " + QString::number(r.returnValue).toStdU16String();
}

// A plain statement ran when the server answered ReturnValue 1, as the
// waybill save checks its piece and goods rows.
bool StatementRan(const ImportExecResult& r) { return r.sent > 0 && r.returnValue == 1; }

// Works on a copy; with no normaliser the number comes back as it was.
std::string NormalizedNumber(std::string number, CBarcodeNormalizer* barcodes) {
  if (barcodes) barcodes->Normalize(number);
  return number;
}

// Language ids of this system's own messages beside the ones the imports
// share with the record update dialog.
constexpr int kTextNotFound = 320015;
constexpr int kTextDuplicate = 320016;
constexpr int kTextNothingToWrite = 320017;
constexpr int kTextSummary = 320018;
constexpr int kTextAmountTooSmall = 160101;
constexpr int kTextFeeRefused = 160102;
constexpr int kTextServerRefused = 22501;   // %1 row, %2 number, %3 the server's reason
constexpr int kTextBadNumber = 22502;       // %1 row, %2 number, %3 the field caption
constexpr int kTextGoodsRefused = 22503;    // %1 row, %2 number, %3 the server's reason
constexpr int kTextTransportStop = 22504;   // %1 row, %2 number, %3 the transport code
constexpr int kTextGoodsLost = 630000;      // %1 row, %2 number, %3 the reason
constexpr int kTextFeeStop = 22505;         // %1 row, %2 number, %3 the result
constexpr int kTextTooLong = 22520;         // %1 row, %2 number, %3 the field caption

}  // namespace

// ---- Field table ----

const std::array<FieldUpdateField, kFieldUpdateFieldCount>& FieldUpdateFields() {
  using K = FieldKind;
  // Built once on first call. RunFieldUpdate relies on the positions: 0 is the key, 25 caddr, 33
  // to 35 goods description, quantity and price, 60 to 62 the address lines, whose null column
  // keeps them out of any SET list.
  static const std::array<FieldUpdateField, kFieldUpdateFieldCount> kFields = {{
      {"运单号", "cnum", K::Key, 0, false},
      {"参考号", "crno", K::Text, 30, false},
      {"报关号", "ccno", K::Text, 30, false},
      {"标签", "cmark", K::Text, 15, false},
      {"留用串", "creserve", K::Text, 30, false},
      {"留用数", "ireserve", K::Integer, 0, false},
      {"备用一", "cby1", K::Text, 63, false},
      {"备用二", "cby2", K::Text, 63, false},
      {"备用三", "cby3", K::Text, 63, false},
      {"备用四", "cby4", K::Text, 63, false},
      {"备用五", "cby5", K::Text, 254, false},
      {"发件人", "csender", K::Text, 30, false},
      {"发件单位", "csunitname", K::Text, 126, false},
      {"发件地址", "csaddr", K::Text, 126, false},
      {"发件国家", "cscountry", K::Text, 63, false},
      {"发件省州", "csprovince", K::Text, 30, false},
      {"发件城市", "cscity", K::Text, 63, false},
      {"发件邮编", "cspostcode", K::Text, 15, false},
      {"发件电话", "csphone", K::Text, 63, false},
      {"短信电话", "csmsnumber", K::Text, 22, false},
      {"发件邮箱", "csemail", K::Text, 63, false},
      {"所属部门", "cdepart", K::Text, 30, false},
      {"目的地", "cdes", K::Text, 63, false},
      {"收件人", "creceiver", K::WideText, 62, false},
      {"收件单位", "cunitname", K::WideText, 254, false},
      {"收件地址", "caddr", K::WideText, 254, false},
      {"收件国家", "ccountry", K::WideText, 126, false},
      {"收件省州", "cprovince", K::WideText, 62, false},
      {"收件城市", "ccity", K::WideText, 126, false},
      {"收件邮编", "cpostcode", K::Text, 15, false},
      {"收件电话", "cphone", K::Text, 63, false},
      {"收件短信", "crsms", K::Text, 22, false},
      {"收件邮箱", "cremail", K::Text, 63, false},
      {"物品描述", "cgoods", K::Text, 254, true},
      {"物品数量", "iquantity", K::Integer, 0, true},
      {"物品单价", "iprice", K::Hundredths, 0, true},
      {"物品别名", "cgoodsa", K::Text, 254, true},
      {"物品甲码", "cgcodea", K::Text, 62, true},
      {"物品乙码", "cgcodeb", K::Text, 62, true},
      {"物品丙码", "cgcodec", K::Text, 62, true},
      {"物品单位", "cunit", K::Text, 15, true},
      {"物品关税", "fgcustom", K::Fixed2, 0, true},
      {"物品税率", "fgcrate", K::Fixed4, 0, true},
      {"声明价值", "idvalue", K::Hundredths, 0, false},
      {"投保价值", "iivalue", K::Hundredths, 0, false},
      {"托运备注", "ctransnote", K::Text, 62, false},
      {"物品包装", "cpacking", K::Text, 15, false},
      {"代收货款", "fgoods", K::Fixed2, 0, false},
      {"回收货款", "fgoodsr", K::Fixed2, 0, false},
      {"返客货款", "fgoodsc", K::Fixed2, 0, false},
      {"经办人", "cmname", K::Text, 30, false},
      {"取件人", "ctaker", K::Text, 30, false},
      {"中转人", "ctrans", K::Text, 30, false},
      {"派件人", "cbearer", K::Text, 30, false},
      {"物品净重", "fgweight", K::Fixed3, 0, true},
      {"发件证照号", "csidcard", K::Text, 30, false},
      {"收件证照号", "cridcard", K::Text, 30, false},
      {"备注", "cmemo", K::Text, 255, false},
      {"币种", "cmoney", K::Text, 3, false},
      {"产地", "corigin", K::Text, 3, false},
      {"收件地址1", nullptr, K::Line, 254, false},
      {"收件地址2", nullptr, K::Line, 254, false},
      {"收件地址3", nullptr, K::Line, 254, false},
  }};
  return kFields;
}

// columns receives 1-based cell positions (-1 for unmapped) and lastHeaderPosition the 0-based
// index of the last matched header. When a header appears twice, the later column wins.
void MapFieldUpdateHeader(const std::vector<std::u16string>& headers, FieldUpdateChoice& choice) {
  const auto& fields = FieldUpdateFields();
  choice.columns.fill(-1);
  choice.lastHeaderPosition = 0;
  for (size_t c = 0; c < headers.size(); ++c) {
    std::u16string h = headers[c];
    TrimW(h);
    if (h.empty()) continue;
    for (int i = 0; i < kFieldUpdateFieldCount; ++i) {
      // Headers must match a field's header exactly after trimming; a header matching no field is
      // ignored.
      if (h != Wide(fields[static_cast<size_t>(i)].header)) continue;
      choice.columns[static_cast<size_t>(i)] = static_cast<int>(c) + 1;
      choice.lastHeaderPosition = std::max(choice.lastHeaderPosition, static_cast<int>(c));
      break;
    }
  }
}

// Names at most three mapped fields after the key, joined by commas. "..." follows once more than
// two are mapped, so three mapped give "A,B,C...". An empty title means only the key is mapped.
std::u16string FieldUpdateLogTitle(const FieldUpdateChoice& choice) {
  std::u16string title;
  int mapped = 0;
  for (int i = 1; i < kFieldUpdateFieldCount; ++i) {
    if (choice.columns[static_cast<size_t>(i)] <= 0) continue;
    if (++mapped <= 3) {
      if (!title.empty()) title += u",";
      title += Wide(FieldUpdateFields()[static_cast<size_t>(i)].header);
    }
  }
  if (mapped > 2) title += u"...";
  return title;
}

// ---- The link ----

namespace {

class ServerRecordImportLink : public RecordImportLink {
 public:
  explicit ServerRecordImportLink(CServerLink& link) : link_(link) {}

  int32_t FindWaybillId(std::string_view number, bool transferNumber) override {
    // The leading 0 goes to the server link unchanged.
    return link_.FindWaybillId(0, number, transferNumber);
  }

  ImportExecResult Execute(std::string_view sql, std::span<const uint32_t> types) override {
    ImportExecResult r;
    // The reply lock is held until everything is read, so the reply text parsed here is the one
    // this statement produced.
    auto guard = link_.LockReply();
    r.sent = link_.SqlExecute(sql, types);
    // On a send failure only sent is set; ReturnValue, error and list stay at their defaults.
    if (r.sent < 0) return r;
    const std::string& reply = guard.Text();
    r.returnValue = serverlink::ReplyInt(reply, "ReturnValue", 0);
    // The server's error text, up to 1023 bytes, is read only when ReturnValue is negative.
    if (r.returnValue < 0) r.error = serverlink::ReplyString(reply, "cError", 1023, false);
    r.hasList = JsonFindKey("List", reply) != std::string::npos;
    // The first column is read only when the reply carries a List; the fee call relies on this.
    if (r.hasList) r.firstColumn = serverlink::ReplyFirstColumnInt(reply, 0);
    return r;
  }

  std::string UserName() override { return link_.Session().userName; }

 private:
  CServerLink& link_;
};

}  // namespace

std::unique_ptr<RecordImportLink> MakeServerRecordImportLink(CServerLink& link) {
  return std::make_unique<ServerRecordImportLink>(link);
}

// ---- Statements ----

std::optional<std::string> FieldUpdateEntry(int index, const FieldUpdateValue& value,
                                            bool overwrite, bool* badNumber) {
  if (badNumber) *badNumber = false;
  const FieldUpdateField& f = FieldUpdateFields()[static_cast<size_t>(index)];
  std::string entry = std::string(f.column) + "=";
  switch (f.kind) {
    case FieldKind::Text:
    case FieldKind::WideText: {
      std::string text = value.text;
      // Text already fitted by FieldTextFromWide keeps its bytes; any other text is cut to the
      // field's byte width here.
      if (!value.unicodeSafe) GbkTruncate(text, f.bytes);
      // Without overwrite, a blank cell adds no entry, so the stored value stays.
      if (text.empty() && !overwrite) return std::nullopt;
      return entry + "'" + Quoted(text) + "'";
    }
    case FieldKind::Integer:
    case FieldKind::Hundredths: {
      auto number = ReadFieldNumber(f, value.text);
      if (!number) {
        if (badNumber) *badNumber = true;
        return std::nullopt;
      }
      int32_t n = 0;
      if (f.kind == FieldKind::Integer) {
        double d = std::trunc(*number);
        // Integer fields truncate toward zero and clamp to the int32 range: "12.9" gives 12,
        // "-3.7" gives -3, and 3e9 gives 2147483647.
        n = d > 2147483647.0 ? 2147483647 : d < -2147483648.0 ? INT32_MIN : static_cast<int32_t>(d);
      } else {
        // Hundredths fields are stored scaled by 100, so 12.5 becomes 1250.
        n = RoundScaled(*number, 100);
      }
      // Without overwrite a zero is skipped; negative values are still written.
      if (n == 0 && !overwrite) return std::nullopt;
      return entry + std::to_string(n);
    }
    case FieldKind::Fixed2:
    case FieldKind::Fixed3:
    case FieldKind::Fixed4: {
      auto number = ReadFieldNumber(f, value.text);
      if (!number) {
        if (badNumber) *badNumber = true;
        return std::nullopt;
      }
      // Without overwrite, anything below 0.01 is skipped, negatives included.
      if (*number < 0.01 && !overwrite) return std::nullopt;
      // The decimals follow the kind, so 3.14159 goes out as "3.14", "3.142" or "3.1416".
      const char* format = f.kind == FieldKind::Fixed2 ? "%.2f"
                           : f.kind == FieldKind::Fixed3 ? "%.3f" : "%.4f";
      return entry + Printf(format, *number);
    }
    // Key and Line fields never produce an entry.
    default:
      return std::nullopt;
  }
}

std::string BuildFieldUpdateStatement(std::string_view setList, int32_t recordId) {
  return "UPDATE brantle.dbo.client_rec SET " + std::string(setList) +
         " WHERE irid=" + std::to_string(recordId);
}

std::string BuildGoodsLinesDelete(int32_t recordId) {
  return "DELETE brantle.dbo.client_rec_goods WHERE irid=" + std::to_string(recordId);
}

// All items go in one INSERT with SELECTs joined by UNION ALL. wpos counts from 0, so two items
// give " select 0,id,... union all select 1,id,...". No items give an empty string.
std::string BuildGoodsLinesInsert(int32_t recordId, std::span<const GoodsRecord> items) {
  if (items.empty()) return {};
  std::string sql =
      "INSERT INTO brantle.dbo.client_rec_goods(wpos,irid,cgoods,cunit,iquantity,fprice,cgoodsa,"
      "cgcodea,cgcodeb,cgcodec,fgcustom,fgcrate,fgweight) ";
  int position = 0;
  for (const GoodsRecord& g : items) {
    // Appends a comma and then the quoted text.
    auto text = [&](const std::string& t) { sql += ",'" + Quoted(t) + "'"; };
    sql += position > 0 ? " union all select " : " select ";
    sql += std::to_string(position++) + "," + std::to_string(recordId);
    text(g.cgoods);
    text(g.cunit);
    sql += "," + std::to_string(g.iquantity);
    sql += "," + Printf("%.2f", g.fprice);
    text(g.cgoodsa);
    text(g.cgcodea);
    text(g.cgcodeb);
    text(g.cgcodec);
    sql += "," + Printf("%.2f", g.fgcustom);
    sql += "," + Printf("%.4f", g.fgcrate);
    sql += "," + Printf("%.3f", g.fgweight) + " ";
  }
  return sql;
}

// The log entry carries the user, the bracketed title and the count of rows updated, all in GBK.
std::string BuildImportLogCall(std::string_view userName, std::u16string_view title, int updated) {
  return Gbk("{CALL brantle.dbo.cp_sys_log_add('修改','") + Quoted(userName) + Gbk("','导入[") +
         Quoted(GbkFromWide(title)) + "]_" + std::to_string(updated) + "',0,1)}";
}

std::string BuildFeeCall(std::string_view number, const FeeImportSettings& settings, double amount,
                         double weight, std::string_view userName, std::string_view note) {
  // The second argument is the number with the settings' suffix appended. The amount goes out with
  // two decimals and the weight with three.
  std::string sql = "{?=CALL brantle.dbo.cp_client_rec_add_4fee('" + Quoted(number) + "','" +
                    Quoted(std::string(number) + settings.suffix) + "','" +
                    Quoted(settings.serviceKind) + "'," + Printf("%.2f", amount) + "," +
                    Printf("%.3f", weight) + ",'" + Quoted(settings.destination) + "','" +
                    Quoted(settings.label) + "','" + Quoted(userName) + "','" + Quoted(note) +
                    "')}";
  return sql;
}

// ---- Settings file ----

FeeImportSettings ParseFeeImportSettings(std::string_view fileText) {
  FeeImportSettings s;
  // Only the first 8000 bytes are searched. Without both markers, in order, the settings stay at
  // their defaults.
  std::string_view text = fileText.substr(0, std::min<size_t>(fileText.size(), 8000));
  const std::string begin = Gbk("<定义开始>");
  const std::string end = Gbk("<定义结束>");
  size_t b = text.find(begin);
  if (b == std::string_view::npos) return s;
  b += begin.size();
  size_t e = text.find(end, b);
  if (e == std::string_view::npos) return s;
  std::string_view body = text.substr(b, e - b);
  s.serviceKind = GetKeyValue(Gbk("快递类别="), body, 1, 15, true);
  s.suffix = GetKeyValue(Gbk("内单号后缀="), body, 1, 7, true);
  s.destination = GetKeyValue(Gbk("固定目的地="), body, 0, 63, true);
  s.label = GetKeyValue(Gbk("固定标签="), body, 1, 15, true);
  return s;
}

// ---- Field update ----

namespace {

// The key of a row: GBK, normalised.  CSV keys are taken as they are; a
// workbook's key cell first goes through the application's clean-up.
std::string RowNumberText(CImportTable& table, int column, const RecordImportContext& context) {
  std::string number;
  if (table.IsCsv()) {
    number = table.CellNarrow(column);
  } else {
    // The context's clean-up, when set, runs before the GBK conversion and the barcode normaliser.
    std::u16string cell = table.CellWide(column, 1022);
    if (context.normalizeNumber) cell = context.normalizeNumber(cell);
    number = GbkFromWide(cell);
  }
  return NormalizedNumber(std::move(number), context.barcodes);
}

}  // namespace

// Expects a choice filled by MapFieldUpdateHeader and a non-null context.link. With no key column,
// or no other mapped field, it returns an empty report and sends nothing.
RecordImportReport RunFieldUpdate(const FieldUpdateChoice& choice, CImportTable& table,
                                  const RecordImportContext& context) {
  RecordImportReport report;
  const auto& fields = FieldUpdateFields();
  auto col = [&](int i) { return choice.columns[static_cast<size_t>(i)]; };
  if (col(0) <= 0) return report;
  const std::u16string title = FieldUpdateLogTitle(choice);
  if (title.empty()) return report;
  RecordImportLink& link = *context.link;
  const bool csv = table.IsCsv();

  // Holds the ids already written in this run, so a second row for the same waybill is refused as
  // a duplicate.
  std::set<int32_t> done;
  int shortRows = 0;
  // A one-entry type list holding 0, passed with each statement whose reply is read only for its
  // ReturnValue.
  const uint32_t noTypes[] = {0};
  // shortRows counts every short key in the run, not only consecutive ones; reaching
  // kShortRowLimit ends the loop, as do program shutdown and the table's end.
  while (shortRows < kShortRowLimit && !platform::ProgramEnding() && table.NextRow()) {
    const int row = table.RowNumber();
    const std::string number = RowNumberText(table, col(0), context);
    // Keys under 5 bytes are skipped without a log line.
    if (number.size() < 5) {
      ++shortRows;
      continue;
    }
    const int32_t id = link.FindWaybillId(number, choice.transferNumber);
    if (id <= 0) {
      Refuse(report, RowMessage(kTextNotFound, row, number));
      continue;
    }
    if (done.count(id)) {
      Refuse(report, RowMessage(kTextDuplicate, row, number));
      continue;
    }

    // Values of the mapped fields.  A receiver text that fits its field in
    // neither narrow form would go out empty: the row is refused instead
    // (tooLong names the field).
    std::array<FieldUpdateValue, kFieldUpdateFieldCount> values{};
    // Holds the three address lines, indexed as field index minus 60.
    std::array<std::u16string, 3> lines;
    // Keeps each goods cell before truncation, so the item lists can be split later.
    std::array<std::string, kFieldUpdateFieldCount> goodsTexts{};
    int tooLong = 0;
    for (int i = 1; i < kFieldUpdateFieldCount; ++i) {
      if (col(i) <= 0) continue;
      const FieldUpdateField& f = fields[static_cast<size_t>(i)];
      FieldUpdateValue& v = values[static_cast<size_t>(i)];
      if (csv) {
        // CSV cells are taken raw, with no trimming or HTML stripping; FieldUpdateEntry cuts them
        // to width later.
        v.text = table.CellNarrow(col(i));
        if (f.kind == FieldKind::Line) lines[static_cast<size_t>(i - 60)] = WideFromGbk(v.text);
        continue;
      }
      if (f.kind == FieldKind::WideText) {
        std::u16string cell = table.CellWide(col(i), 1022);
        TrimW(cell);
        if (!cell.empty()) {
          bool over = false;
          v.text = FieldTextFromWide(cell, f.bytes, &over);
          v.unicodeSafe = true;
          // Only the first field that overflows is kept for the message.
          if (over && tooLong == 0) tooLong = i;
        }
      } else if (f.kind == FieldKind::Line) {
        std::u16string cell = table.CellWide(col(i), 254);
        lines[static_cast<size_t>(i - 60)] = TrimW(cell);
      } else {
        // Other workbook cells are stripped of HTML and cut to 254 bytes; FieldUpdateEntry then
        // cuts them to the field's own width.
        std::string text = GbkFromWide(table.CellWide(col(i), 1022));
        StripHtml(text, false);
        if (f.goods) goodsTexts[static_cast<size_t>(i)] = text;
        GbkTruncate(text, 254);
        v.text = std::move(text);
      }
    }

    // The receiver address from its lines.
    const bool fromLines = col(60) > 0;
    // A filled caddr cell wins over the lines. Empty second or third lines are skipped, so "A",
    // "", "C" give "A\r\nC".
    if (fromLines && values[25].text.empty()) {
      if (csv) {
        std::string address = values[60].text;
        if (!values[61].text.empty()) address += "\r\n" + values[61].text;
        if (!values[62].text.empty()) address += "\r\n" + values[62].text;
        // The CSV form is cut to 254 bytes with no overflow check, so it never refuses the row.
        values[25].text = GbkTruncate(address, 254);
      } else {
        std::u16string address = lines[0];
        if (!lines[1].empty()) address += u"\r\n" + lines[1];
        if (!lines[2].empty()) address += u"\r\n" + lines[2];
        bool over = false;
        values[25].text = FieldTextFromWide(address, 254, &over);
        values[25].unicodeSafe = true;
        if (over && tooLong == 0) tooLong = 25;
      }
    }
    // Refused before anything is sent, so the waybill is untouched.
    if (tooLong) {
      Refuse(report, RowMessage(kTextTooLong, row, number,
                                Wide(fields[static_cast<size_t>(tooLong)].header)));
      continue;
    }

    // The SET list.
    std::string setList;
    int badField = 0;
    // Stops before 60, so the line fields never enter the list. Field 25 is included whenever
    // lines are mapped, even when caddr has no column.
    for (int i = 1; i < 60; ++i) {
      if (col(i) <= 0 && !(i == 25 && fromLines)) continue;
      bool bad = false;
      auto entry = FieldUpdateEntry(i, values[static_cast<size_t>(i)], choice.overwrite, &bad);
      // The first unreadable number refuses the whole row; entries gathered so far are dropped.
      if (bad) {
        badField = i;
        break;
      }
      if (!entry) continue;
      if (!setList.empty()) setList += ",";
      setList += *entry;
    }
    if (badField) {
      Refuse(report, RowMessage(kTextBadNumber, row, number,
                                Wide(fields[static_cast<size_t>(badField)].header)));
      continue;
    }
    if (setList.empty()) {
      Refuse(report, RowMessage(kTextNothingToWrite, row, number));
      continue;
    }

    // If the update cannot be delivered, the whole import stops with the send code, and later rows
    // are not read.
    const ImportExecResult update = link.Execute(BuildFieldUpdateStatement(setList, id), noTypes);
    if (!update.Delivered()) {
      report.stopped = true;
      report.stopReason =
          RowMessage(kTextTransportStop, row, number, QString::number(update.sent).toStdU16String());
      break;
    }
    // A refused update is logged without marking the id done, so a later row with the same number
    // can still try.
    if (!StatementRan(update)) {
      Refuse(report, RowMessage(kTextServerRefused, row, number, RefusalReason(update)));
      continue;
    }

    // Goods lines (workbooks only): several items replace the old lines.
    if (!csv && goodsTexts[33].find(',') != std::string::npos &&
        goodsTexts[34].find(',') != std::string::npos) {
      GoodsColumns columns(goodsTexts[33], goodsTexts[34], goodsTexts[35]);
      auto optional = [&](int i) -> std::optional<std::string> {
        if (col(i) <= 0 || goodsTexts[static_cast<size_t>(i)].empty()) return std::nullopt;
        return goodsTexts[static_cast<size_t>(i)];
      };
      columns.secondNames = optional(36);
      columns.codesA = optional(37);
      columns.codesB = optional(38);
      columns.codesC = optional(39);
      columns.customsValues = optional(41);
      columns.customsRates = optional(42);
      columns.units = optional(40);
      columns.weights = optional(54);
      std::vector<GoodsRecord> items;
      // A split that yields a single item leaves the goods lines alone.
      if (SplitGoodsColumns(std::move(columns), items) && items.size() > 1) {
        // The server takes one statement a request: the old lines go first,
        // the new ones only when that succeeded.  A refused DELETE leaves the
        // old lines; a refused INSERT after it leaves none, which the log
        // names so the row can be imported again.
        const ImportExecResult removed = link.Execute(BuildGoodsLinesDelete(id), noTypes);
        std::optional<ImportExecResult> inserted;
        if (removed.Delivered() && StatementRan(removed))
          inserted = link.Execute(BuildGoodsLinesInsert(id, items), noTypes);
        // Whichever statement was sent last decides the outcome: the INSERT when it was sent, else
        // the DELETE.
        const ImportExecResult& failed = inserted ? *inserted : removed;
        if (!failed.Delivered()) {
          report.stopped = true;
          report.stopReason = RowMessage(inserted ? kTextGoodsLost : kTextTransportStop, row,
                                         number, QString::number(failed.sent).toStdU16String());
          // When the INSERT was lost after the DELETE ran, the stop reason is also logged as an
          // error.
          if (inserted) Refuse(report, report.stopReason);
          break;
        }
        // The goods failure counts as an error while the id is still reported changed, though
        // updated is not raised.
        if (!StatementRan(failed)) {
          // The fields were written either way.
          Refuse(report, RowMessage(inserted ? kTextGoodsLost : kTextGoodsRefused, row, number,
                                    RefusalReason(failed)));
          done.insert(id);
          report.changedIds.push_back(id);
          if (context.changed) context.changed(id);
          continue;
        }
      }
    }

    done.insert(id);
    report.changedIds.push_back(id);
    ++report.updated;
    if (context.changed) context.changed(id);
  }

  // One log call covers the whole run, sent only when something was updated; its result is not
  // checked.
  if (report.updated > 0)
    link.Execute(BuildImportLogCall(link.UserName(), title, report.updated), noTypes);
  return report;
}

// ---- Fee import ----

RecordImportReport RunFeeImport(const FeeImportSettings& settings, CImportTable& table,
                                const RecordImportContext& context) {
  // Reads fixed columns: 1 the number, 2 the amount, 3 the weight and 4 a note of up to 254
  // characters.
  RecordImportReport report;
  RecordImportLink& link = *context.link;
  const std::string user = link.UserName();
  std::set<int32_t> done;
  int shortRows = 0;
  // One long-typed column entry, so the procedure's result row is read as an integer.
  const uint32_t slong[] = {AcsTypeEntry(kSqlCSLong)};
  while (shortRows < kShortRowLimit && !platform::ProgramEnding() && table.NextRow()) {
    const int row = table.RowNumber();
    const std::string number = RowNumberText(table, 1, context);
    if (number.size() < 5) {
      ++shortRows;
      continue;
    }
    const auto amount = ReadNumber(table.CellNarrow(2));
    // An amount that cannot be read, or is below 0.01, refuses the row; an empty cell reads 0 and
    // is refused too.
    if (!amount || *amount < 0.01) {
      Refuse(report, RowMessage(kTextAmountTooSmall, row, number));
      continue;
    }
    const auto weight = ReadNumber(table.CellNarrow(3));
    if (!weight) {
      // "3" names the weight column in the message.
      Refuse(report, RowMessage(kTextBadNumber, row, number, u"3"));
      continue;
    }
    std::u16string noteWide = table.CellWide(4, 254);
    const std::string note = GbkFromWide(noteWide);

    const int32_t id = link.FindWaybillId(number, false);
    if (id <= 0) {
      Refuse(report, RowMessage(kTextNotFound, row, number));
      continue;
    }
    if (done.count(id)) {
      Refuse(report, RowMessage(kTextDuplicate, row, number));
      continue;
    }
    // The id is marked done before the call; a failed call stops the import anyway.
    done.insert(id);

    const ImportExecResult r =
        link.Execute(BuildFeeCall(number, settings, *amount, *weight, user, note), slong);
    // A delivery failure, a ReturnValue other than 1, or a reply without List stops the whole
    // import.
    if (!r.Delivered() || r.returnValue != 1 || !r.hasList) {
      report.stopped = true;
      report.stopReason =
          RowMessage(kTextFeeStop, row, number,
                     !r.Delivered() ? QString::number(r.sent).toStdU16String()
                                    : RefusalReason(r));
      break;
    }
    // A positive first column is the changed record's id; -1 and -2 refuse the row; 0 or any other
    // negative value stops the import.
    if (r.firstColumn > 0) {
      report.changedIds.push_back(r.firstColumn);
      ++report.updated;
      if (context.changed) context.changed(r.firstColumn);
    } else if (r.firstColumn == -1) {
      Refuse(report, RowMessage(kTextFeeRefused, row, number));
    } else if (r.firstColumn == -2) {
      Refuse(report, RowMessage(kTextNotFound, row, number));
    } else {
      report.stopped = true;
      report.stopReason = RowMessage(kTextFeeStop, row, number,
                                     QString::number(r.firstColumn).toStdU16String());
      break;
    }
  }
  return report;
}

// %1 is the rows counted, updated plus errors: 8 updated and 2 errors show 10, 8 and 2. A
// goods-line failure counts only under errors.
std::u16string ImportSummaryText(const RecordImportReport& report) {
  std::u16string text = AppLanguage().Text(kTextSummary);
  ReplaceAllW(text, u"%1", QString::number(report.updated + report.errors).toStdU16String());
  ReplaceAllW(text, u"%2", QString::number(report.updated).toStdU16String());
  ReplaceAllW(text, u"%3", QString::number(report.errors).toStdU16String());
  return text;
}
