#include "entry/FullFormPageRows.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <cstring>

#include "common/Json.h"
#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "refdata/RecordStores.h"
#include "server/ServerLink.h"
#include "ui/ListGridModel.h"

namespace {

constexpr int L = kGridAlignLeft, R = kGridAlignRight, C = kGridAlignCenter;

const WaybillListColumn kColumns[kWaybillListColumns] = {
    {30076, 40, L},  {30078, 120, L}, {30203, 80, L},  {30070, 80, L},  {30002, 110, L},
    {30003, 110, L}, {30074, 60, C},  {30072, 40, R},  {30004, 60, R},  {30064, 80, L},
    {30005, 60, R},  {30001, 100, L}, {30073, 80, L},  {30071, 52, L},  {30006, 60, L},
    {30046, 70, L},  {30007, 60, L},  {30011, 200, L}, {30012, 80, L},  {30014, 80, L},
    {30013, 100, L}, {30010, 60, L},  {30040, 60, L},  {30026, 200, L}, {30030, 100, L},
    {30027, 40, R},  {30028, 60, R},  {30031, 75, R},  {30041, 110, L}, {30045, 110, L},
    {30050, 60, L},  {30022, 200, L}, {30052, 100, L}, {30053, 100, L}, {30054, 100, L},
    {30055, 100, L}, {30056, 200, L}};

// Reply key and longest text (characters) of the text columns; -1 numbers.
struct Source {
  int key;
  int chars;
};
const Source kTexts[kWaybillListColumns] = {
    {-1, 0},  {59, 63}, {58, 30},  {4, 10},  {6, 30},  {19, 30}, {-1, 0},  {-1, 0},
    {-1, 0},  {60, 15}, {-1, 0},   {1, 63},  {11, 15}, {-1, 0},  {12, 30}, {13, 30},
    {14, 63}, {28, 255}, {44, 127}, {45, 63}, {46, 127}, {29, 15}, {8, 15}, {15, 255},
    {35, 63}, {-1, 0},  {-1, 0},   {-1, 0},  {20, 30}, {21, 30}, {37, 30}, {30, 255},
    {39, 63}, {40, 63}, {41, 63},  {42, 63}, {43, 255}};

std::string Key(int k) { return std::to_string(k); }

std::u16string Cut(std::u16string text, size_t chars) {
  if (text.size() > chars) text.resize(chars);
  return text;
}

std::u16string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return WideFromGbk(text);
}

std::u16string Enum(int base, int n) {
  return n >= 0 && n < 3 ? AppLanguage().Text(base + n) : std::u16string(u"未知");
}

template <size_t N>
std::u16string Gbk(const char (&field)[N]) {
  return WideFromGbk(std::string_view(field, strnlen(field, N)));
}

template <size_t N>
std::u16string Decoded(const char (&field)[N], size_t chars) {
  return Cut(WideFromFieldText(std::string_view(field, strnlen(field, N)), 4000), chars);
}

}  // namespace

const WaybillListColumn& WaybillListColumnAt(int column) { return kColumns[column]; }

std::u16string WaybillListSelect() {
  return u"a.nitemtype,a.cdes,a.fweight,a.famount,a.ddate,a.ifid,a.cnum,a.iitem,a.cmark,a.npayway,"
         u"a.irid,a.cemskind,a.csender,a.cdepart,a.creceiver,a.cgoods,a.nstate,a.csign,a.dadate,"
         u"a.cserviceno,a.crno,a.ccno,a.caddrfrom,a.cphone,a.fgoods,a.fgoodsc,a.cpaydir,"
         u"a.cunitname,a.caddr,a.cpostcode,a.cmemo,a.iquantity,a.iprice,a.cmoney,a.cpacking,"
         u"a.ctransnote,a.ireserve,a.creserve,a.dsysdate,a.cby1,a.cby2,a.cby3,a.cby4,a.cby5,"
         u"a.ccountry,a.cprovince,a.ccity,a.iivalue,a.idvalue,a.cgoodsa,a.cgcodea,a.cgcodeb,"
         u"a.cgcodec,a.fgcustom,a.fgcrate,a.csidcard,a.cridcard,a.icid,b.caccount,b.cunitname,"
         u"a.clwh";
}

std::u16string WaybillListDateHead() {
  return u"SELECT TOP %d %s,0 AS ilen FROM brantle.dbo.client_rec a WITH (NOLOCK) INNER JOIN "
         u"brantle.dbo.client_arc b ON(a.icid=b.icid) WHERE a.%s BETWEEN '%s' AND '%s'";
}

std::vector<uint32_t> WaybillListTypes() {
  const uint32_t u8 = AcsTypeEntry(kSqlCUTinyInt), d = AcsTypeEntry(kSqlCDouble),
                 ts = AcsTypeEntry(kSqlCTimestamp), sl = AcsTypeEntry(kSqlCSLong);
  auto ch = [](unsigned w) { return AcsTypeEntry(kSqlCChar, w); };
  return {u8,      ch(64),  d,       d,       ts,      sl,      ch(32),  sl,      ch(16),
          u8,      sl,      ch(16),  ch(32),  ch(32),  ch(64),  ch(256), u8,      ch(32),
          ts,      ch(32),  ch(32),  ch(32),  ch(64),  ch(64),  d,       d,       ch(4),
          ch(256), ch(256), ch(16),  ch(256), sl,      sl,      ch(4),   ch(16),  ch(64),
          sl,      ch(32),  ts,      ch(64),  ch(64),  ch(64),  ch(64),  ch(256), ch(128),
          ch(64),  ch(128), sl,      sl,      ch(256), ch(64),  ch(64),  ch(64),  d,
          d,       ch(32),  ch(32),  sl,      ch(32),  ch(64),  ch(16),  sl};
}

std::u16string DimensionsShown(std::u16string text) {
  if (!text.empty() && text.back() >= u'A' && text.back() <= u'Z') text.pop_back();
  return text;
}

int32_t WaybillRowId(std::string_view object) { return JsonGetInt("10", object, 0); }

WaybillListRow WaybillRowFromReply(std::string_view o) {
  WaybillReplyReader reader;
  int32_t id = 0;
  const std::vector<QString> cells = reader.Cells(o, id);
  WaybillListRow row;
  for (int c = 0; c < kWaybillListColumns; ++c) row[c] = cells[static_cast<size_t>(c)].toStdU16String();
  return row;
}

namespace {

QString Q(const std::u16string& text) {
  return text.empty() ? QString() : QString::fromStdU16String(text);
}

// The digits of "%.2f" or "%.3f" for a value of at most 12 integer digits:
// the value scaled and rounded to an integer, when the scaled value stands
// clear of a half (the one rounding of the product cannot move it across
// one, so the exact value rounds the same way); none for any other value.
std::optional<size_t> ScaledFixed(double value, int decimals, char* out) {
  const double magnitude = std::fabs(value);
  if (!(magnitude < 1e12)) return std::nullopt;  // also NaN
  const double scaled = magnitude * (decimals == 3 ? 1000.0 : 100.0);
  const double whole = std::floor(scaled);
  const double fraction = scaled - whole;
  if (std::fabs(fraction - 0.5) <= scaled * 1e-15 + 1e-300) return std::nullopt;
  uint64_t units = static_cast<uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
  char digits[24];
  size_t n = 0;
  for (int d = 0; d < decimals; ++d, units /= 10) digits[n++] = static_cast<char>('0' + units % 10);
  digits[n++] = '.';
  do {
    digits[n++] = static_cast<char>('0' + units % 10);
    units /= 10;
  } while (units > 0);
  size_t length = 0;
  if (std::signbit(value)) out[length++] = '-';
  while (n > 0) out[length++] = digits[--n];
  return length;
}

// Format("%.2f" or "%.3f", value) as the row's cell: the digits as snprintf
// writes them into 64 bytes.
void AddFixed(GridTextRows& rows, double value, int decimals) {
  char text[64];
  if (const std::optional<size_t> n = ScaledFixed(value, decimals, text)) {
    rows.AddLatin1(std::string_view(text, *n));
    return;
  }
  const std::to_chars_result r =
      std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, decimals);
  if (r.ec == std::errc()) {
    rows.AddLatin1(std::string_view(text, static_cast<size_t>(r.ptr - text)));
    return;
  }
  std::snprintf(text, sizeof text, decimals == 3 ? "%.3f" : "%.2f", value);
  rows.AddLatin1(text);
}

// "%d" as the row's cell.
void AddInt(GridTextRows& rows, int32_t value) {
  char text[16];
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
  rows.AddLatin1(std::string_view(text, static_cast<size_t>(r.ptr - text)));
}

// The longest text of a column (kTexts) fits in this many units.
constexpr size_t kCellRoom = 256;

// The units of a string body made of plain ASCII and \uXXXX escapes of units
// that have a GBK pair, at most `chars` (up to kCellRoom) of them written to
// `out`: what reading it as GBK text of at most 1024 bytes, widening and
// cutting gives.  Such a body reads as GBK unit by unit (each pair reads back
// as its unit), and the first 255 units fit within 1024 bytes whatever the
// rest.  The count written, or none for a body of any other form.
std::optional<size_t> GbkUnitsOf(std::string_view body, size_t chars, char16_t* out) {
  chars = std::min(chars, kCellRoom);
  size_t units = 0;
  for (size_t i = 0; i < body.size(); ++units) {
    const unsigned char c = static_cast<unsigned char>(body[i]);
    if (c == 0 || c >= 0x80) return std::nullopt;
    if (c != '\\') {
      if (units < chars) out[units] = c;
      ++i;
      continue;
    }
    if (i + 6 > body.size() || body[i + 1] != 'u') return std::nullopt;
    unsigned unit = 0;
    for (size_t k = i + 2; k < i + 6; ++k) {
      const char h = body[k];
      const int digit = h >= '0' && h <= '9'   ? h - '0'
                        : h >= 'a' && h <= 'f' ? h - 'a' + 10
                        : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                               : -1;
      if (digit < 0) return std::nullopt;
      unit = unit << 4 | static_cast<unsigned>(digit);
    }
    std::array<char, 2> pair;
    if (unit < 0x80 || GbkPairOf(static_cast<char16_t>(unit), pair) != 2) return std::nullopt;
    if (units < chars) out[units] = static_cast<char16_t>(unit);
    i += 6;
  }
  return std::min(units, chars);
}

// The reply's text keys "0" .. "61".
const std::array<std::string, 62>& ReplyKeys() {
  static const std::array<std::string, 62> keys = [] {
    std::array<std::string, 62> k;
    for (size_t i = 0; i < k.size(); ++i) k[i] = Key(static_cast<int>(i));
    return k;
  }();
  return keys;
}

}  // namespace

WaybillReplyReader::WaybillReplyReader() {
  for (int n = 0; n < 4; ++n) {
    itemTypes_[n] = Q(Enum(20090, n));
    payWays_[n] = Q(Enum(20060, n));
  }
}

std::vector<QString> WaybillReplyReader::ScratchCells(int32_t& id) {
  scratch_.Clear();
  AddCells(scratch_, {});
  std::vector<QString> cells(kWaybillListColumns);
  for (int c = 0; c < kWaybillListColumns; ++c) {
    const QStringView text = scratch_.Cell(0, c);
    if (!text.isEmpty()) cells[static_cast<size_t>(c)] = text.toString();
  }
  id = scratch_.Id(0);
  return cells;
}

std::vector<QString> WaybillReplyReader::Cells(std::string_view o, int32_t& id) {
  index_.Reset(o);
  return ScratchCells(id);
}

bool WaybillReplyReader::Next(JsonListReader& list, std::vector<QString>& cells, int32_t& id) {
  if (!list.Next(index_)) return false;
  cells = ScratchCells(id);
  return true;
}

bool WaybillReplyReader::Next(JsonListReader& list, GridTextRows& rows, QStringView firstCell) {
  if (!list.Next(index_)) return false;
  AddCells(rows, firstCell);
  return true;
}

void WaybillReplyReader::AddCells(GridTextRows& rows, QStringView firstCell) {
  const auto& keys = ReplyKeys();
  // The text columns in the order of their reply keys: read in that order,
  // each key is found where the index looked last.
  static const std::array<int, kWaybillListColumns> order = [] {
    std::array<int, kWaybillListColumns> o;
    for (int c = 0; c < kWaybillListColumns; ++c) o[static_cast<size_t>(c)] = c;
    std::stable_sort(o.begin(), o.end(), [](int a, int b) { return kTexts[a].key < kTexts[b].key; });
    return o;
  }();
  // The bodies kept member by member: a copy of the whole returned value
  // would read back, at once, what the call stored in parts, and wait.
  std::array<const char*, kWaybillListColumns> bodyData{};
  std::array<size_t, kWaybillListColumns> bodySize{};
  std::array<bool, kWaybillListColumns> hasBody{};
  for (const int c : order) {
    if (kTexts[c].key < 0) continue;
    const std::optional<std::string_view> body = index_.GetStringBody(keys[static_cast<size_t>(kTexts[c].key)]);
    hasBody[static_cast<size_t>(c)] = body.has_value();
    if (body) {
      bodyData[static_cast<size_t>(c)] = body->data();
      bodySize[static_cast<size_t>(c)] = body->size();
    }
  }
  const int32_t itemType = index_.GetInt(keys[0], -1);
  const double weight = index_.GetDouble(keys[2], 0);
  const double amount = index_.GetDouble(keys[3], 0);
  const int32_t pieces = index_.GetInt(keys[7], 0);
  const int32_t payWay = index_.GetInt(keys[9], -1);
  const int32_t id = index_.GetInt(keys[10], 0);
  const int32_t quantity = index_.GetInt(keys[31], 0);
  const int32_t price = index_.GetInt(keys[32], 0);
  const int32_t declared = index_.GetInt(keys[48], 0);

  auto named = [](const QString (&names)[4], int n) -> QStringView { return names[n >= 0 && n < 3 ? n : 3]; };
  rows.AddCell(firstCell);
  for (int c = 1; c < kWaybillListColumns; ++c) {
    switch (c) {
      case 6: rows.AddCell(named(itemTypes_, itemType)); continue;
      case 7: AddInt(rows, pieces); continue;
      case 8: AddFixed(rows, weight, 3); continue;
      case 10: AddFixed(rows, amount, 2); continue;
      case 13: rows.AddCell(named(payWays_, payWay)); continue;
      case 25: AddInt(rows, std::max(quantity, 1)); continue;
      // Hundredths, as the save sends them.
      case 26: AddFixed(rows, price / 100.0, 2); continue;
      case 27: AddFixed(rows, declared / 100.0, 2); continue;
      default: break;
    }
    const Source& s = kTexts[c];
    const std::optional<std::string_view> body =
        hasBody[static_cast<size_t>(c)]
            ? std::optional<std::string_view>(std::string_view(bodyData[static_cast<size_t>(c)], bodySize[static_cast<size_t>(c)]))
            : std::nullopt;
    Last& last = last_[static_cast<size_t>(c)];
    char16_t room[kCellRoom];
    std::u16string_view text;
    if (body && last.body && *body == *last.body) {
      // A value standing exactly as in the row before reads as it did.
      text = last.cell;
    } else {
      // A string value of plain ASCII reads as itself through both the GBK
      // and the wide conversion (checked and copied in one pass), one of
      // ASCII and escapes of GBK characters as those characters; any other
      // value takes the general way.
      std::optional<size_t> units;
      if (body) {
        const size_t chars = static_cast<size_t>(s.chars);
        const char* const bytes = body->data();
        size_t i = 0;
        for (; i < body->size(); ++i) {
          const unsigned char ch = static_cast<unsigned char>(bytes[i]);
          if (ch >= 0x80 || ch == '\\') break;
          if (i < chars) room[i] = ch;
        }
        units = i == body->size() ? std::min(i, chars) : GbkUnitsOf(*body, chars, room);
      }
      if (units) {
        last.cell.assign(room, *units);
      } else {
        last.cell = Cut(WideFromGbk(index_.GetString(keys[static_cast<size_t>(s.key)], 1024)),
                        static_cast<size_t>(s.chars));
      }
      last.body = body;
      text = last.cell;
    }
    // The dimensions shown: a last upper-case letter dropped.
    if (c == 9 && !text.empty() && text.back() >= u'A' && text.back() <= u'Z') text.remove_suffix(1);
    rows.AddCell(QStringView(text.data(), static_cast<qsizetype>(text.size())));
  }
  rows.EndRow(id);
}

WaybillListRow WaybillRowFromRecord(const WaybillRecord& w, std::u16string_view customerName,
                                    std::u16string_view customerCode,
                                    std::u16string_view itemTypeName,
                                    std::u16string_view payWayName) {
  WaybillListRow row;
  char date[32];
  std::snprintf(date, sizeof date, "%d-%02d-%02d", w.year, w.month, w.day);
  row[1] = customerName;
  row[2] = customerCode;
  row[3] = WideFromGbk(date);
  row[4] = Gbk(w.cNum);
  row[5] = Gbk(w.cNo);
  row[6] = itemTypeName;
  row[7] = WideFromGbk(std::to_string(w.iItem));
  row[8] = Format("%.3f", w.fWeight);
  row[9] = DimensionsShown(Gbk(w.cLwh));
  row[10] = Format("%.2f", w.fAmount);
  row[11] = Gbk(w.cDes);
  row[12] = Gbk(w.cZizKind);
  row[13] = payWayName;
  row[14] = Gbk(w.cSender);
  row[15] = Gbk(w.cDepart);
  row[16] = Decoded(w.cReceiver, 254);
  row[17] = Decoded(w.cRAddr, 254);
  row[18] = Decoded(w.cRCountry, 126);
  row[19] = Decoded(w.cRProvince, 62);
  row[20] = Decoded(w.cRCity, 126);
  row[21] = Gbk(w.cRPostcode);
  row[22] = Gbk(w.cMark);
  row[23] = Gbk(w.cGoods);
  row[24] = Gbk(w.cTransNote);
  row[25] = WideFromGbk(std::to_string(w.iQuantity));
  row[26] = Format("%.2f", w.iPrice / 100.0);
  row[27] = Format("%.2f", w.iDValue / 100.0);
  row[28] = Gbk(w.cRNo);
  row[29] = Gbk(w.cCNo);
  row[30] = Gbk(w.cReserve);
  row[31] = Gbk(w.cMemo);
  row[32] = Gbk(w.cBy1);
  row[33] = Gbk(w.cBy2);
  row[34] = Gbk(w.cBy3);
  row[35] = Gbk(w.cBy4);
  row[36] = Gbk(w.cBy5);
  return row;
}
