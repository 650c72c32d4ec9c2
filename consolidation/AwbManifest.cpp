// The manifest's values: the template's settings, the values derived from
// the form, the smaller per-row rules (weights, package numbers, item
// types, sender and receiver blocks), the header texts and the output path;
// and the run of an export through its stages (the query stage in
// AwbManifestQuery.cpp, the sheet writer in AwbManifestWriter.cpp).
#include "consolidation/AwbManifest.h"


#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <unordered_map>

#include "common/DateTime.h"
#include "common/FieldCheck.h"
#include "common/GbkText.h"
#include "common/Json.h"
#include "common/LanguageTable.h"
#include "common/Md5.h"
#include "common/SafeFileName.h"
#include "common/SettingsText.h"
#include "common/TextCodec.h"
#include "common/WideText.h"
#include "consolidation/AwbEditor.h"
#include "consolidation/AwbManifestParts.h"
#include "office/ExcelSession.h"
#include "print/TemplateModel.h"
#include "refdata/AwbBagLists.h"
#include "refdata/DestinationTable.h"
#include "server/ServerLink.h"

namespace manifest {

namespace detail {

// Formats into a 2048-byte stack buffer; vsnprintf cuts longer output at that size, so the
// returned string never exceeds 2047 bytes.
std::string Format(const char* format, ...) {
  char buffer[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// Widens byte by byte with no decoding: each char becomes the code unit of the same unsigned
// value, so only ASCII text keeps its meaning.
std::u16string Ascii(std::string_view text) {
  std::u16string out;
  for (char c : text) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return out;
}

// Same as Format but with a 512-byte buffer, then widened by Ascii; it is used for numbers and for
// narrow texts built around them.
std::u16string F16(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return Ascii(buffer);
}

// Replaces only the first occurrence of the pattern; the text is unchanged when the pattern is
// absent.
void Replace(std::string& text, std::string_view pattern, std::string_view with) {
  const size_t at = text.find(pattern);
  if (at != std::string::npos) text.replace(at, pattern.size(), with);
}

// Truncates to at most n UTF-16 code units, so a surrogate pair can be split at the cut.
std::u16string Cut(std::u16string text, size_t n) {
  if (text.size() > n) text.resize(n);
  return text;
}

// Only ASCII a-z are raised; any other character passes through unchanged.
std::u16string Upper(std::u16string text, bool on) {
  if (on)
    for (char16_t& c : text)
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return text;
}

std::u16string Trimmed(std::u16string text) { return TrimW(text); }

// When on, carriage returns are dropped and each line feed becomes one blank, so "a\r\nb" gives "a
// b".
std::u16string Blanks(std::u16string text, bool on) {
  if (!on) return text;
  RemoveCharW(text, u'\r');
  for (char16_t& c : text)
    if (c == u'\n') c = u' ';
  return text;
}

std::u16string ReplaceAll(std::u16string text, std::u16string_view pattern,
                          std::u16string_view with) {
  ReplaceAllW(text, pattern, with);
  return text;
}

// The integer at the start of a text (digits after an optional sign).
int32_t LeadingInt(std::u16string_view text) {
  // Leading blanks and tabs are skipped, and parsing stops at the first non-digit; for example "
  // -42kg" gives -42 and "x7" gives 0.
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    // The running value is clamped at INT32_MAX, so a long digit run cannot overflow; a negative
    // result is at least -INT32_MAX.
    if (value > INT32_MAX) value = INT32_MAX;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

// Length, width and height from the start of a.clwh and after its first
// and second "*" (a missing part stays 0).
void DimensionsOf(std::u16string_view lwh, int32_t dims[3]) {
  // Zeroed first, so the early return and any missing part leave 0.
  dims[0] = dims[1] = dims[2] = 0;
  // A text shorter than 5 code units (the shortest "l*w*h" form) yields all zeros.
  if (lwh.size() < 5) return;
  size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    // Each part is read from just past the previous "*"; for "30*20*10" the three reads start at
    // offsets 0, 3 and 6 and give 30, 20 and 10.
    dims[i] = LeadingInt(lwh.substr(at));
    const size_t star = lwh.find(u'*', at);
    if (star == std::u16string_view::npos) break;
    at = star + 1;
  }
}

std::u16string TodayText(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // Local time, formatted into a 32-byte buffer and widened as ASCII.
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, format, &local);
  return Ascii(text);
}

std::u16string TextOf(const ManifestServices& sv, int32_t id) {
  // An empty text when no text service is wired.
  return sv.text ? sv.text(id) : std::u16string();
}

}  // namespace detail

using namespace detail;

// ---- Settings and derived values ----

ManifestSettings ReadSettings(const CTemplateModel& m) {
  ManifestSettings s;
  // Goods-in-rows wins over goods-across when both switches are set; otherwise any across value of
  // 1 or more picks goods-across.
  const bool rows = m.GetInt(u"多件物品分列") == 1;
  const int32_t across = m.GetInt(u"多件物品横列");
  s.layout = rows ? Layout::kGoodsInRows : across >= 1 ? Layout::kGoodsAcross : Layout::kStandard;
  s.pieceRows = m.GetInt(u"一票多件分列") == 1;
  s.customerSender = m.GetInt(u"发件人使用客户中文信息") == 1;
  s.insertRows = m.GetInt(u"列表行插入模式") == 1;
  s.lineFeedsToBlanks = m.GetInt(u"换行转空格") == 1;
  s.pounds = m.GetInt(u"重量转换为磅") == 1;
  s.grams = m.GetInt(u"重量转换为克") == 1;
  s.upper = m.GetInt(u"全部转换大写") == 1;
  s.rangePackageNumber = m.GetInt(u"包号格式") == 1;
  const int32_t width = m.GetInt(u"地址分段长度");
  // Below 10 falls back to 25 and above 42 is capped at 42; for example 5 gives 25 and 60 gives
  // 42.
  s.addressWidth = width < 10 ? 25 : std::min(width, 42);
  const int32_t shift = m.GetInt(u"多件物品横列平移栏数");
  // Clamped to 1..20, with anything below 1 giving 1.
  s.groupShift = shift < 1 ? 1 : std::min(shift, 20);
  const int32_t groups = m.GetInt(u"多件物品横列组数");
  // Clamped to 2..15, with anything below 2 giving 2.
  s.groupCount = groups < 2 ? 2 : std::min(groups, 15);
  static constexpr const char16_t* kItemKeys[3] = {u"文件显示", u"包裹显示", u"防水袋显示"};
  for (int i = 0; i < 3; ++i) s.itemTypeTexts[i] = m.GetString(kItemKeys[i]);
  static constexpr const char16_t* kPayKeys[7] = {u"PP", u"CC", u"COD", u"DP", u"MTH", u"AEM", u"OTH"};
  for (int i = 0; i < 7; ++i)
    s.paymentTexts[i] = CLanguageTable::AwbPaymentCodeText(m.GetString(kPayKeys[i]), i);
  s.weightUnit = m.GetString(u"重量单位");
  s.senderBlock = m.GetBlock(u"发件人定义");
  s.receiverBlock = m.GetBlock(u"收件人定义");
  return s;
}

DerivedValues DeriveValues(const ManifestForm& f, bool rangePackageNumber,
                           std::u16string_view today) {
  DerivedValues d;
  // Split at the first "-": "784-12345678" gives prefix "784" and main number "12345678"; with no
  // dash the prefix stays empty.
  const size_t dash = f.awbNumber.find(u'-');
  if (dash == std::u16string::npos) {
    d.mainNumber = f.awbNumber;
  } else {
    d.prefix = f.awbNumber.substr(0, dash);
    d.mainNumber = f.awbNumber.substr(dash + 1);
  }
  auto letter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
  size_t n = 0;
  while (n < f.airport.size() && letter(f.airport[n])) ++n;
  d.departure = f.airport.substr(0, n);
  // The arrival comes from the last airport only when it has at least 3 code units; otherwise it
  // comes from the first airport's trailing letters.
  const std::u16string& last = f.airport2.size() < 3 ? f.airport : f.airport2;
  size_t from = last.size();
  while (from > 0 && letter(last[from - 1])) --from;
  d.arrival = last.substr(from);
  // The last flight is used when it has at least 4 code units; the chosen number is upper-cased.
  d.flightNumber = Upper(f.flight2.size() >= 4 ? f.flight2 : f.flight, true);
  size_t split = 0;
  while (split < d.flightNumber.size() && d.flightNumber[split] >= 65) ++split;
  d.flightPrefix = Cut(d.flightNumber.substr(0, split), 15);
  d.flightDigits = Cut(d.flightNumber.substr(split), 15);
  // Day and month come from the last flight date; only when that split returns a negative value is
  // the first flight date tried.
  if (SplitDateEnglishMonth(f.flightDate2, d.day, d.month) < 0)
    SplitDateEnglishMonth(f.flightDate, d.day, d.month);
  if (rangePackageNumber) {
    // A first flight date of at least 10 units is read as yyyy-mm-dd, and the month and day digits
    // at offsets 5 and 8 are wrapped in dashes; a shorter date uses the caller's month-day text.
    if (f.flightDate.size() >= 10)
      d.packageDate = u"-" + f.flightDate.substr(5, 2) + f.flightDate.substr(8, 2) + u"-";
    else
      d.packageDate = u"-" + std::u16string(today) + u"-";
  }
  return d;
}

ManifestForm FormFromHeader(const awb::AwbHeader& h, std::u16string_view awbNumber,
                            std::u16string_view templateName, std::u16string_view special,
                            bool openFile, int bagRows) {
  ManifestForm f;
  f.awbNumber = awbNumber;
  f.templateName = templateName;
  f.specialNumber = special;
  f.openFile = openFile;
  f.flight = h.cflightno;
  f.flightDate = h.dfdate;
  f.airport = h.cairport;
  f.flight2 = h.cflightno2;
  f.flightDate2 = h.dfdate2;
  f.airport2 = h.cairport2;
  f.origin = h.cfrom;
  f.destination = h.cdes;
  f.label = h.cmark;
  f.consignmentNote = h.ctransnote;
  f.operationNote = h.cmemo;
  f.consigneeAccount = h.creceiver;
  f.clearanceConsignee = h.cagent;
  f.pickupPhone = h.cphone;
  f.customsBroker = h.cbroker;
  f.etd = h.detd;
  f.eta = h.deta;
  f.pickupIndex = h.nsendway;
  f.quoteKindIndex = h.nptype;
  f.payWay = h.cpayway;
  f.goodsCode = h.cgtype;
  f.goodsDescription = h.cgoods;
  f.settlementNote = h.cpaynote;
  f.shipperName = h.csname;
  f.shipperAddress = h.csaddr;
  f.shipperPhone = h.csphone;
  f.shipperPostcode = h.cspostcode;
  // The values the form's check reads (the export stops before this when a
  // box is refused).
  awb::HeaderNumbers numbers;
  awb::NumberRefusal refusal;
  // The numbers are read whatever the refusal says; this function never looks at the refusal.
  awb::ReadHeaderNumbers(h, numbers, refusal);
  f.grossKg = numbers.grossKg;
  f.enteredPieces = numbers.pieces;
  f.declarationNo = h.ccno;
  f.declarationDate = h.dcdate;
  f.customsCode = h.cccode;
  f.transportMode = h.ctranstype;
  f.tradeMode = h.ctradetype;
  f.bagRows = bagRows;
  return f;
}

// ---- Smaller rules ----

std::u16string WeightText(double kilograms, const ManifestSettings& s) {
  // Grams win over pounds: the kilograms are scaled by 1000, rounded by RoundScaled and printed as
  // an integer.
  if (s.grams) return F16("%d", RoundScaled(kilograms, 1000));
  return FormatWeight(kilograms, s.pounds);
}

std::u16string PackageNumber(const ManifestRow& w, const ManifestSettings& s,
                             std::u16string_view date, int32_t before, int32_t n) {
  const std::u16string bag = w.cbag;
  // The package date is narrowed to GBK so it can pass through the %s of the narrow format.
  const std::string f = GbkFromWide(date);
  if (s.rangePackageNumber) {
    // When the bag text is a comma list and range numbering is on, the range runs from the row's
    // bag to the number after the last comma; for example ibag 3, bag "3,7", date "-D-", before 2
    // and n 4 give "3-D-3 - 7-D-6".
    if (!bag.empty() && bag.find(u',') != std::u16string::npos) {
      const int32_t last = LeadingInt(std::u16string_view(bag).substr(bag.rfind(u',') + 1));
      return F16("%d%s%d - %d%s%d", w.ibag, f.c_str(), before + 1, last, f.c_str(), before + n);
    }
    if (!bag.empty()) {
      const int32_t b = LeadingInt(bag);
      // A single bag with two or more pieces repeats the bag number on both ends of the range;
      // with one piece only the first position is written.
      if (n >= 2) return F16("%d%s%d - %d%s%d", b, f.c_str(), before + 1, b, f.c_str(), before + n);
      return F16("%d%s%d", b, f.c_str(), before + 1);
    }
    // With no bag text the row's bag number is used together with the last position, before + n.
    return F16("%d%s%d", w.ibag, f.c_str(), before + n);
  }
  int32_t number = w.ibag;
  // A piece row's own bag number, when it is at least 1, replaces the waybill's.
  if (w.hasPiece && w.piece.ibag >= 1) number = w.piece.ibag;
  // A positive number is printed alone only when the bag text has no comma; otherwise the bag text
  // is returned as it stands, even when empty.
  if (number >= 1 && bag.find(u',') == std::u16string::npos) return F16("%d", number);
  return bag;
}

std::u16string ItemTypeText(int t, const ManifestSettings& s, const ManifestLookups& l) {
  // The template's own text for types 0 to 2 comes first, then the language lookup when the
  // customer-sender switch is on; after that 0 gives D, 1 gives P and any other value gives W.
  if (t >= 0 && t <= 2 && !s.itemTypeTexts[t].empty()) return s.itemTypeTexts[t];
  if (s.customerSender && l.itemTypeText) return l.itemTypeText(t);
  return t == 0 ? u"D" : t == 1 ? u"P" : u"W";
}

std::u16string Signature(std::u16string_view awbNumber, std::string_view dictionary45) {
  // The narrowing takes the number into a field of at most 60 bytes, followed by "QJW" and at most
  // 127 bytes of the dictionary entry; the lowercase or uppercase form of the hex is whatever
  // Md5HexDigest gives.
  std::string text = NarrowFieldFromWide(awbNumber, 60, false);
  text += "QJW";
  text += GbkCopyN(std::string(dictionary45), 127);
  return Ascii(Md5HexDigest(std::string_view(text)));
}

std::u16string SenderBlock(const ManifestRow& w, const ManifestSettings& s) {
  std::u16string t = s.senderBlock;
  // An empty sender template gives an empty block, with no placeholder work done.
  if (t.empty()) return t;
  // Only the address has its line feeds turned to blanks; each other field is just cut to its own
  // length before substitution.
  t = ReplaceAll(t, u"[地址]", Blanks(Cut(w.csaddr, 127), s.lineFeedsToBlanks));
  t = ReplaceAll(t, u"[发件人]", Cut(w.csender, 30));
  t = ReplaceAll(t, u"[单位]", Cut(w.csunitname, 127));
  t = ReplaceAll(t, u"[电话]", Cut(w.csphone, 63));
  t = ReplaceAll(t, u"[短信]", Cut(w.csmsnumber, 30));
  t = ReplaceAll(t, u"[邮编]", Cut(w.cspostcode, 15));
  t = ReplaceAll(t, u"[国家]", Cut(w.cscountry, 63));
  t = ReplaceAll(t, u"[省州]", Cut(w.csprovince, 30));
  t = ReplaceAll(t, u"[城市]", Cut(w.cscity, 63));
  // Upper-casing happens before trimming, and the trim applies to the whole block rather than to
  // each field.
  return Trimmed(Upper(t, s.upper));
}

std::u16string ReceiverBlock(const ManifestRow& w, const ManifestSettings& s) {
  std::u16string t = s.receiverBlock;
  // Carriage returns are removed from the template first; unlike the sender block, an empty
  // template is still processed and the result is not trimmed.
  RemoveCharW(t, u'\r');
  t = ReplaceAll(t, u"[电话]", Cut(w.cphone, 255));
  t = ReplaceAll(t, u"[短信]", Cut(w.crsms, 255));
  t = ReplaceAll(t, u"[邮编]", Cut(w.cpostcode, 255));
  t = ReplaceAll(t, u"[国家]", Cut(w.ccountry, 255));
  t = ReplaceAll(t, u"[省州]", Cut(w.cprovince, 255));
  t = ReplaceAll(t, u"[城市]", Cut(w.ccity, 255));
  t = ReplaceAll(t, u"[收件人]", Cut(w.creceiver, 255));
  t = ReplaceAll(t, u"[单位]", Cut(w.cunitname, 255));
  t = ReplaceAll(t, u"[地址]", Blanks(Cut(w.caddr, 255), s.lineFeedsToBlanks));
  return Upper(t, s.upper);
}

std::u16string HeaderText(std::u16string_view text, const ManifestForm& f, const DerivedValues& d,
                          const HeaderValues& h, const ManifestTotals& t,
                          const ManifestLookups& l) {
  // A cell whose whole text is exactly the signature placeholder is replaced by the MD5 signature;
  // embedded occurrences are not.
  if (text == u"[数字签名]") return Signature(f.awbNumber, h.dictionary45);
  std::u16string out(text);
  const std::u16string pickup =
      l.pickupWayText ? l.pickupWayText(f.pickupIndex) : std::u16string();
  // Quote kinds 0 to 6 map to the letters A to G, and any other index gives X.
  const std::u16string quoteKind(
      1, f.quoteKindIndex >= 0 && f.quoteKindIndex <= 6 ? static_cast<char16_t>(u'A' + f.quoteKindIndex)
                                                        : u'X');
  const std::pair<const char16_t*, std::u16string> table[] = {
      {u"[总单号]", f.awbNumber},
      {u"[总单前置码]", d.prefix},
      {u"[总单主单号]", d.mainNumber},
      {u"[特控号]", h.special},
      {u"[首航班号]", f.flight},
      {u"[操作备注]", f.operationNote},
      {u"[未航班号]", f.flight2.empty() ? f.flight : f.flight2},
      {u"[日期]", h.today},
      {u"[首航班日期]", f.flightDate},
      {u"[未航班日期]", f.flightDate2},
      {u"[出发地]", f.origin},
      {u"[目的地]", f.destination},
      {u"[标签]", f.label},
      {u"[托运备注]", f.consignmentNote},
      {u"[接货人帐号]", f.consigneeAccount},
      {u"[清关接货人]", f.clearanceConsignee},
      {u"[制单人]", h.userName},
      {u"[提货电话]", f.pickupPhone},
      {u"[报关承运人]", f.customsBroker},
      {u"[ＥＴＤ]", f.etd},
      {u"[ＥＴＡ]", f.eta},
      {u"[提货方式]", pickup},
      {u"[付款方式]", f.payWay},
      {u"[商品代号]", f.goodsCode},
      {u"[商品描述]", f.goodsDescription},
      {u"[结算备注]", f.settlementNote},
      {u"[托运姓名]", f.shipperName},
      {u"[托运地址]", f.shipperAddress},
      {u"[托运电话]", f.shipperPhone},
      {u"[托运邮编]", f.shipperPostcode},
      {u"[报价种类]", quoteKind},
      {u"[毛重]", F16("%.2f", f.grossKg)},
      {u"[录件数]", F16("%d", f.enteredPieces)},
      {u"[总重量]", F16("%.2f", t.weights[0])},
      {u"[总入重]", F16("%.2f", t.weights[1])},
      {u"[总称重]", F16("%.2f", t.weights[2])},
      {u"[总票数]", F16("%d", t.dataRows)},
      {u"[总件数]", F16("%d", t.pieces)},
      {u"[总包数]", F16("%d", f.bagRows)},
      {u"[总袋数]", F16("%d", f.bagRows)},
      {u"[总价值]", F16("%.2f", t.value)},
      {u"[总声明价]", F16("%.2f", static_cast<double>(t.declared) / 100)},
  };
  // Each placeholder is replaced at every occurrence, in table order.
  for (const auto& [pattern, value] : table) out = ReplaceAll(out, pattern, value);
  return out;
}

std::string OutputPath(const std::string& programFolder, std::u16string_view templateName,
                       std::u16string_view awbNumber, bool filter, std::u16string_view special) {
  // Both parts pass through SafeFileNameW; the special number is also sanitised first, and it is
  // added only when the filter is on.
  std::u16string name = SafeFileNameW(templateName) + u"_" + SafeFileNameW(awbNumber);
  if (filter) {
    std::u16string cleaned(special);
    SanitizeFileName(cleaned);
    name += u"_" + SafeFileNameW(cleaned);
  }
  name += u".xls";
  // The name is UTF-8 under "DATA_TEMP/", directly after the folder, which is expected to end with
  // "/".
  return programFolder + "DATA_TEMP/" + Utf8FromWide(name);
}

// ---- The export ----

namespace {

// The cells recorded in order, played into the office session later.
struct RecordedCell {
  // The kind selects how Play writes the cell; text holds the string kinds and number the kInteger
  // value.
  enum Kind { kValue, kRecordText, kLiteral, kInteger, kText, kTrimmed, kInsert } kind;
  int row, column;
  std::u16string text;
  int32_t number;
};

// Collects every cell the writer produces, so the whole sheet is known before the office session
// is opened and can then be replayed in the same order.
class RecordingSink : public CellSink {
 public:
  void Value(int r, int c, const std::u16string& t) override { cells.push_back({RecordedCell::kValue, r, c, t, 0}); }
  void RecordText(int r, int c, const std::u16string& t) override {
    cells.push_back({RecordedCell::kRecordText, r, c, t, 0});
  }
  void Literal(int r, int c, const std::u16string& t) override {
    cells.push_back({RecordedCell::kLiteral, r, c, t, 0});
  }
  void Integer(int r, int c, int32_t v) override { cells.push_back({RecordedCell::kInteger, r, c, {}, v}); }
  void Text(int r, int c, std::u16string_view t) override {
    cells.push_back({RecordedCell::kText, r, c, std::u16string(t), 0});
  }
  void Trimmed(int r, int c, std::u16string_view t) override {
    cells.push_back({RecordedCell::kTrimmed, r, c, std::u16string(t), 0});
  }
  void InsertRow(int r) override { cells.push_back({RecordedCell::kInsert, r, 0, {}, 0}); }
  std::vector<RecordedCell> cells;
};

// A value the sheet would read as a plain decimal number ("-12", "1500.00",
// "0.250"): its number, so the cell is written with the rows' block as the
// number typing would have stored it, not typed in cell by cell.  Dates,
// percentages, fractions and anything longer are left to the typing.
bool PlainNumber(std::u16string_view text, double& value) {
  // An optional leading minus, then digits with at most one point that has a digit on each side;
  // ".5", "5." and "1e3" are all rejected.
  size_t i = text.size() > 0 && text[0] == u'-' ? 1 : 0;
  size_t digits = 0, point = 0;
  for (size_t k = i; k < text.size(); ++k) {
    const char16_t c = text[k];
    if (c >= u'0' && c <= u'9') {
      ++digits;
    } else if (c == u'.' && point == 0 && k > i && k + 1 < text.size()) {
      point = k;
    } else {
      return false;
    }
  }
  // More than 15 digits is refused, which keeps the value within a double's exact decimal range.
  if (digits == 0 || digits > 15) return false;
  // Every code unit was checked to be ASCII above, so narrowing each unit to a char keeps the text
  // exact.
  const std::string narrow(text.begin(), text.end());
  std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
  // Comparing -0.0 with 0 is true, so a negative zero is stored as a plain 0.
  if (value == 0) value = 0;  // "-0.00" reads as 0
  return true;
}

void Play(const std::vector<RecordedCell>& cells, CExcelSession& x) {
  for (const RecordedCell& c : cells) {
    double number = 0;
    switch (c.kind) {
      case RecordedCell::kValue:
      case RecordedCell::kRecordText:
        // A plain decimal number is a number.  Otherwise the program's
        // values and the header cells are read as typed but never as a
        // formula, and a record's text stays as it stands.
        if (PlainNumber(c.text, number))
          x.SetCell(c.row, c.column, CellValue(number));
        else if (c.kind == RecordedCell::kRecordText)
          x.SetCellText(c.row, c.column, c.text);
        else
          x.SetCellInput(c.row, c.column, c.text);
        // For example, "1500.00" is stored as the number 1500, while "05-06" falls through to the
        // text or typed-input path.
        break;
      case RecordedCell::kLiteral: x.SetCell(c.row, c.column, CellValue(c.text)); break;
      case RecordedCell::kInteger: x.SetCell(c.row, c.column, CellValue(static_cast<double>(c.number))); break;
      case RecordedCell::kText: x.SetCellText(c.row, c.column, c.text); break;
      // The text is trimmed here at playback, not when the cell is recorded.
      case RecordedCell::kTrimmed: x.SetCellString(c.row, c.column, Trimmed(c.text)); break;
      case RecordedCell::kInsert: x.InsertRow(c.row); break;
    }
  }
}

ExportOutcome RunLayout(const ManifestForm& f, const CTemplateModel& model, bool filter,
                        const ManifestServices& sv) {
  ExportOutcome out;
  out.filter = filter;
  // The settings are read again here from the model, so the layout recorded in the outcome is the
  // template's own.
  const ManifestSettings s = ReadSettings(model);
  out.layout = s.layout;
  std::u16string special = f.specialNumber;
  // The same trimmed special number feeds the queries, the header and the output path.
  TrimW(special);
  std::vector<ManifestRow> rows;
  // A failed row query returns the outcome as filled so far, with no path and no session.
  if (!QueryRows(f, s, filter, special, sv, out, rows)) return out;
  std::vector<GoodsLine> goods;
  bool haveGoods = false;
  // The goods query is made only for goods-across templates that define group columns and only
  // when the main query gave rows; otherwise the writer receives null goods.
  if (s.layout == Layout::kGoodsAcross && HasGroupColumns(model) && !rows.empty()) {
    if (!QueryGoodsLines(f, filter, special, sv, out, goods)) return out;
    haveGoods = true;
  }

  // The services' clocks are preferred over the system clock.
  const std::u16string monthDay = sv.todayMonthDay ? sv.todayMonthDay() : TodayText("%m%d");
  const DerivedValues d = DeriveValues(f, s.rangePackageNumber, monthDay);
  HeaderValues h;
  // The special number appears in the header only when the filter is on.
  h.special = filter ? special : std::u16string();
  h.userName = sv.userName;
  h.today = sv.today ? sv.today() : TodayText("%m-%d-%Y");
  h.dictionary45 = sv.dictionary45;
  RecordingSink sink;
  // All rows, the totals row and the header cells are recorded here, before any office work
  // starts.
  out.totals = WriteManifest(sink, model, s, f, d, h, rows, haveGoods ? &goods : nullptr, sv.lookups);

  const std::string path = OutputPath(sv.programFolder, f.templateName, f.awbNumber, filter, special);
  std::error_code ec;
  // Errors go into ec rather than throwing.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::u16string failure;
  bool saved = false;
  auto work = [&] {
    // A test can supply its own session; a null session leaves the export unsaved and silent,
    // since failure stays empty.
    std::unique_ptr<CExcelSession> x = sv.makeSession ? sv.makeSession() : std::make_unique<CExcelSession>();
    if (x == nullptr) return;
    // The counter is raised only after a session exists, so the outcome's session count matches
    // the sessions actually made.
    ++out.sessions;
    // Closed (and the suite released) on every way out of here.
    struct Release {
      CExcelSession& session;
      ExportOutcome& out;
      ~Release() {
        session.Close();
        // The close count is read after Close, so the outcome reflects this closing.
        out.sessionCloses = session.CloseCount();
      }
    } release{*x, out};
    // Existing files of the same name are overwritten without a question to the operator.
    x->SetOverwriteQuestion(false);
    const std::string& book = model.Workbook();
    if (x->CreateFromTemplateData(u"data4list", WideFromNarrow(path, 65001), book.data(), book.size(),
                                  false) == 0) {
      failure = x->LastError();
      return;
    }
    Play(sink.cells, *x);
    // Success is a return value of exactly 1; any other value takes the session's last error.
    saved = x->SaveAndClose() == 1;
    if (!saved) failure = x->LastError();
  };
  // The office work runs through the caller's runner when one is given; otherwise it runs on this
  // thread.
  if (sv.runOffice)
    sv.runOffice(work);
  else
    work();
  if (!saved) {
    // A failed save is reported only when there is both a message service and a non-empty error.
    if (sv.message && !failure.empty()) sv.message(failure);
    return out;
  }
  out.path = path;
  // When the open switch is set the file is opened, and no message is shown; when it is off the
  // saved path is reported.
  if (f.openFile) {
    if (sv.openFile) sv.openFile(path);
  } else if (sv.message) {
    sv.message(u"文件保存在:\r\n" + WideFromNarrow(path, 65001));
  }
  return out;
}

}  // namespace

ExportOutcome RunGoodsAcross(const ManifestForm& f, const CTemplateModel& model, bool filter,
                             const ManifestServices& sv) {
  // Both goods layouts only forward to RunLayout, which reads the layout from the template again.
  return RunLayout(f, model, filter, sv);
}

ExportOutcome RunGoodsInRows(const ManifestForm& f, const CTemplateModel& model, bool filter,
                             const ManifestServices& sv) {
  return RunLayout(f, model, filter, sv);
}

ExportOutcome RunManifestExport(const ManifestForm& f, const ManifestServices& sv) {
  ExportOutcome out;
  // An empty AWB number returns a blank outcome without looking up the template.
  if (f.awbNumber.empty()) return out;
  // The template name is narrowed to a 60-byte field for the lookup; a template that is not found
  // ends the export silently.
  const std::string name = NarrowFieldFromWide(f.templateName, 60, false);
  const CTemplateModel* model = sv.findTemplate ? sv.findTemplate(name) : nullptr;
  if (model == nullptr) return out;
  // A template without its workbook or its text writes nothing: said, with
  // the template's name.
  if (!model->HasWorkbook() || !model->HasText()) {
    // A missing workbook takes precedence over missing text when the message is chosen.
    const int32_t id = !model->HasWorkbook() ? kNoWorkbookText : kNoTemplateText;
    if (sv.message) sv.message(ReplaceAll(TextOf(sv, id), u"%1", f.templateName));
    return out;
  }
  std::u16string special = f.specialNumber;
  TrimW(special);
  bool filter = false;
  // The question is asked only for a trimmed special number of 4 or more code units; without an
  // ask service, or on a No answer, the filter stays off.
  if (special.size() >= 4) {
    out.asked = true;
    const std::u16string question = ReplaceAll(TextOf(sv, kFilterQuestionText), u"%1", special);
    filter = sv.askYesNo && sv.askYesNo(question);
  }
  const ManifestSettings s = ReadSettings(*model);
  // The settings are read here only to pick the run; the chosen run reads them again.
  ExportOutcome run = s.layout == Layout::kGoodsInRows   ? RunGoodsInRows(f, *model, filter, sv)
                      : s.layout == Layout::kGoodsAcross ? RunGoodsAcross(f, *model, filter, sv)
                                                         : RunLayout(f, *model, filter, sv);
  // The run returns its own outcome, so whether the question was asked is copied over from this
  // function's outcome.
  run.asked = out.asked;
  return run;
}

}  // namespace manifest
