/*
 * Value-level helpers for what quick entry fields do as they are keyed. They cover the text a slot
 * keeps on leaving, the scale weight, dimensions with volume and chargeable weight, and the goods
 * summary. They also build customer defaults, the status line, and the fill from a pre-input
 * order. Each takes texts, records or a WaybillEntry and returns or writes results, with no form
 * state of its own. TakePreInputReply reuses LeaveSlotText and ApplyDimensions, so an order's
 * values are normalized exactly as if keyed.
 */
#include "entry/QuickEntryReactions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "common/DateTime.h"
#include "common/FieldCheck.h"
#include "common/Json.h"
#include "common/LanguageTable.h"
#include "common/SettingsText.h"
#include "common/TextCodec.h"
#include "common/WideText.h"
#include "refdata/ClientListCache.h"
#include "refdata/WaybillCache.h"

namespace quickentry {

namespace {

// snprintf into 64 bytes, then widened; for example "%.3f" with 1.5 gives "1.500".
std::u16string Formatted(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return WideFromGbk(text);
}

// strtod reads the leading number only, so "12kg" gives 12 and text with no number gives 0.
double Decimal(std::u16string_view text) {
  const std::string narrow = GbkFromWide(text);
  return std::strtod(narrow.c_str(), nullptr);
}

// Only ASCII a-z are raised; other characters are left as they are.
std::u16string Upper(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return text;
}

// strnlen bounded by N keeps a char array with no terminator from being read past its end.
template <size_t N>
std::u16string FieldText(const char (&field)[N]) {
  return WideFromFieldText(std::string_view(field, strnlen(field, N)), 4000);
}

// "L*W*H" (a class letter may follow): each side the integer at the start
// of its part; a missing part gives 0.
void ReadSides(std::u16string_view dimensions, int64_t (&sides)[3]) {
  // Text of 4 bytes or fewer gives all zeros. "30*20*15E" gives 30, 20, 15, because strtoll stops
  // at the letter. "30*20" gives 30, 20, 0: no '*' follows the second part, so the rest are
  // zeroed.
  const std::string text = GbkFromWide(dimensions);
  sides[0] = sides[1] = sides[2] = 0;
  if (text.size() <= 4) return;
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    sides[i] = std::strtoll(text.c_str() + start, nullptr, 10);
    const size_t star = text.find('*', start);
    if (star == std::string::npos) {
      for (int j = i + 1; j < 3; ++j) sides[j] = 0;
      return;
    }
    start = star + 1;
  }
}

}  // namespace

bool IsShownOnlyKind(int kind) { return kind == 19 || kind == 20 || kind == 21 || kind == 44; }

std::u16string LeaveSlotText(int kind, std::u16string_view text) {
  std::u16string t(text);
  TrimW(t);
  // Every slot text is capped at 254 characters after trimming.
  if (t.size() > 254) t.resize(254);
  // A number field keeps a text that is no number as typed: the save
  // refuses it rather than taking 0.
  if ((kind == 4 || kind == 25 || kind == 5 || kind == 43 || kind == 23) && !IsTypedNumber(t, false))
    return t;
  // For example kind 4 "1.5" becomes "1.500", kind 5 "2" becomes "2.00", and kind 23 "12.7"
  // becomes the integer TypedInteger reads.
  switch (kind) {
    case 2:
    case 3:
    case 41:
      return Upper(std::move(t));
    case 4:
    case 25:
      return Formatted("%.3f", Decimal(t));
    case 5:
    case 43:
      return Formatted("%.2f", Decimal(t));
    case 19:
    case 20:
      return NormalizeDateTimeText(t);
    case 23:
      return WideFromGbk(std::to_string(TypedInteger(t)));
    default:
      return t;
  }
}

// True only for kinds 2 and 3.
bool LeaveSlotShowsText(int kind) { return kind == 2 || kind == 3; }

// With rounding -1 the grams are shown as kilograms to three places. Otherwise rounding is added
// and the sum truncated to tens of grams: 1234 g with rounding 5 gives 1239 / 10 = 123, shown as
// "1.23".
std::u16string ScaleWeightText(int32_t grams, int32_t rounding) {
  if (rounding == -1) return Formatted("%.3f", grams * 0.001);
  const int64_t tens = (static_cast<int64_t>(grams) + rounding) / 10;
  return Formatted("%.2f", static_cast<double>(tens) * 0.01);
}

// Class codes 1..6 choose a letter, and code 2 gives a space; any other code keeps the current
// letter.
char VolumeLetterOfClass(uint8_t classCode, char current) {
  switch (classCode) {
    case 1: return 'D';
    case 2: return ' ';
    case 3: return 'E';
    case 4: return 'T';
    case 5: return 'S';
    case 6: return 'W';
    default: return current;
  }
}

DimensionsOutcome ApplyDimensions(std::u16string_view dimensions, std::u16string_view weight,
                                  char letter, const ChargeableWeightFn& chargeable) {
  // Defaults stand for invalid input: when any side is not in 1..kLongestSide, nothing is filled.
  DimensionsOutcome out;
  int64_t sides[3];
  ReadSides(dimensions, sides);
  for (int64_t side : sides)
    if (side <= 0 || side > kLongestSide) return out;
  const int32_t l = static_cast<int32_t>(sides[0]), w = static_cast<int32_t>(sides[1]),
                h = static_cast<int32_t>(sides[2]);
  out.valid = true;
  char text[48];
  std::snprintf(text, sizeof text, "%u*%u*%u", static_cast<unsigned>(l), static_cast<unsigned>(w),
                static_cast<unsigned>(h));
  out.dimensions = WideFromGbk(text);
  const double current = Decimal(weight);
  // Cubic centimetres in 64 bits: the largest sides give 10^12.
  const int64_t v = static_cast<int64_t>(l) * w * h;
  // The volume is rounded to whole litres and then shown in cubic metres. For example 30*20*15 =
  // 9000 gives (9000 + 500) / 1000 = 9, shown as "0.009". Below 500 it would round to zero, so
  // volume stays empty.
  if (v > 499) out.volume = Formatted("%.3f", static_cast<double>((v + 500) / 1000) / 1000.0);
  if (chargeable) {
    // The current weight goes in as grams. The weight is replaced only when the chargeable weight
    // exceeds it, and without a callback weight stays empty.
    const int32_t grams = chargeable(l, w, h, RoundScaled(current, 1000), letter);
    const double kg = grams / 1000.0;
    if (kg > current) out.weight = Formatted("%.3f", kg);
  }
  return out;
}

// Takes at most the first 100 lines. For lines (2 at 3.50) and (3 at 1.00): names and quantities
// are comma-joined ("2,3"), the total is 5, declared is 2*3.50 + 3*1.00 = 10.00, and the unit
// price is 10.00 / 5 = 2.00, rounded to cents.
GoodsSummary SummarizeGoods(std::span<const GoodsLine> goods) {
  GoodsSummary s;
  if (goods.empty()) return s;
  s.any = true;
  std::u16string names, quantities;
  int64_t total = 0;
  double value = 0;
  const size_t n = std::min<size_t>(goods.size(), 100);
  for (size_t i = 0; i < n; ++i) {
    const GoodsLine& g = goods[i];
    if (i > 0) names += u',';
    names += WideFromGbk(std::string_view(g.cgoods, strnlen(g.cgoods, sizeof g.cgoods)));
    if (i > 0) quantities += u',';
    quantities += WideFromGbk(std::to_string(g.iquantity));
    total += g.iquantity;
    value += g.iquantity * g.fprice;
  }
  // Overlong names are cut to 250 characters plus "..." before the final length limit.
  if (names.size() > 254) {
    names.resize(250);
    names += u"...";
  }
  // A zero total becomes 1, which avoids dividing by zero and also makes the shown total quantity
  // "1".
  if (total == 0) total = 1;
  EllipsizeText(names, 254);
  EllipsizeText(quantities, 62);
  s.names = names;
  s.quantities = quantities;
  s.totalQuantity = WideFromGbk(std::to_string(static_cast<uint32_t>(total)));
  s.declared = Formatted("%.2f", value);
  s.unitPrice = Formatted("%.2f", std::round(value / static_cast<double>(total) * 100.0) / 100.0);
  return s;
}

void ApplyGoodsSummary(const GoodsSummary& s, WaybillEntry& entry) {
  // With no goods lines, slots 26, 27, 28, 30 and 31 keep their texts.
  if (!s.any) return;
  entry.texts[30] = s.quantities;
  entry.texts[26] = s.names;
  entry.texts[27] = s.totalQuantity;
  entry.texts[31] = s.declared;
  entry.texts[28] = s.unitPrice;
}

void ApplyCustomerDefaults(const ClientDetail& d, WaybillRecord& w) {
  auto fill = [](auto& field, const std::string& value) {
    // A value is written only into an empty field, truncated to the array's size - 1 and
    // terminated.
    if (field[0] != 0 || value.empty()) return;
    const size_t n = std::min(value.size(), sizeof field - 1);
    std::copy_n(value.data(), n, field);
    field[n] = 0;
  };
  fill(w.cMName, d.manager);
  fill(w.cTaker, d.taker);
  fill(w.cTrans, d.transport);
  fill(w.cBearer, d.bearer);
}

// Pay ways 0 and 1 give "PP"; every other pay way gives "CC".
std::u16string PayDirOfPayWay(int payWay) { return payWay == 0 || payWay == 1 ? u"PP" : u"CC"; }

std::u16string StatusLineText(const StatusLine& st) {
  CLanguageTable& lang = AppLanguage();
  // ◆ marks a loaded waybill and ● a new one. Then come the state, pay way and the three codes,
  // each separated by '|', then the direction arrow and the kind code.
  std::u16string text = st.loaded ? u"◆" : u"●";
  text += lang.WaybillStateText(st.state);
  text += u"|";
  text += lang.PayWayText(st.payWay);
  text += u"|" + st.payDir + u"|" + st.money + u"|" + st.origin;
  // With upUnlessZero any non-zero delivery way points up; otherwise only way 1 does.
  const bool up = st.upUnlessZero ? st.deliveryWay != 0 : st.deliveryWay == 1;
  text += up ? u"↑" : u"↓";
  text += st.kindCode;
  return text;
}

bool AsksPreInput(int kind, std::u16string_view text, bool loaded, bool orderTaken) {
  if (kind != 2 && kind != 3 && kind != 41) return false;
  // Asked only for kinds 2, 3 and 41, on a new waybill with no order taken yet, and once at least
  // 6 characters are typed.
  return !loaded && !orderTaken && text.size() >= 6;
}

bool PreInputFillsKind(int kind) {
  // Kinds outside 0..68, and those listed below, keep the form's value when an order is taken.
  if (kind < 0 || kind > 68) return false;
  switch (kind) {
    case 5: case 15: case 16: case 17: case 18: case 19: case 20: case 21: case 24: case 25:
    case 44: case 51: case 57:
      return false;
    default:
      return true;
  }
}

void TakePreInputReply(std::string_view reply, WaybillEntry& entry) {
  InputWaybillRecord record{};
  CWaybillCache::PieceList pieces;
  CWaybillCache::GoodsList goods;
  CWaybillCache::ReadReply(reply, record, pieces, goods);
  const WaybillRecord& w = record.waybill;

  // What the order does not carry keeps the form's value (the customer's
  // pay way, the default codes), so that no code is saved empty.
  const std::u16string date = WideFromGbk(JsonGetString("dDate", reply, 30, false)).substr(0, 15);
  if (!date.empty()) entry.dateText = date;
  auto number = [&](const char* key, auto& value) {
    // A missing key reads as -1, and any negative value leaves the form's number unchanged.
    const int32_t v = JsonGetInt(key, reply, -1);
    if (v >= 0) value = static_cast<std::remove_reference_t<decltype(value)>>(v);
  };
  number("iItem", entry.itemCount);
  number("nItemType", entry.itemType);
  number("nLanguage", entry.language);
  number("nPayWay", entry.payWay);
  number("nState", entry.state);
  auto code = [](const std::u16string& text, std::u16string& value) {
    if (!text.empty()) value = Upper(text);
  };
  // An empty code in the order keeps the form's code; a present one is upper-cased.
  code(FieldText(w.cPayDir), entry.payDir);
  code(FieldText(w.cOrigin), entry.origin);
  code(FieldText(w.cMoney), entry.money);

  auto& t = entry.texts;
  // Kinds missing here are exactly those PreInputFillsKind rejects, so those slots keep the form's
  // text. Money fields come in cents: iPrice 350 becomes "3.50".
  const std::pair<int, std::u16string> texts[] = {
      {0, FieldText(w.cAddrFrom)}, {1, FieldText(w.cDes)}, {2, FieldText(w.cNum)},
      {3, FieldText(w.cNo)}, {4, Formatted("%.3f", w.fWeight)}, {6, FieldText(w.cSender)},
      {7, FieldText(w.cReceiver)}, {8, FieldText(w.cRPhone)}, {9, FieldText(w.cRUnit)},
      {10, FieldText(w.cRPostcode)}, {11, FieldText(w.cRAddr)}, {12, FieldText(w.cRCountry)},
      {13, FieldText(w.cRCity)}, {14, FieldText(w.cRProvince)}, {22, FieldText(w.cMemo)},
      {23, WideFromGbk(std::to_string(w.iReserve))}, {26, FieldText(w.cGoods)},
      {27, WideFromGbk(std::to_string(w.iQuantity))}, {28, Formatted("%.2f", w.iPrice / 100.0)},
      {29, FieldText(w.cPack)}, {30, FieldText(w.cTransNote)},
      {31, Formatted("%.2f", w.iDValue / 100.0)}, {32, Formatted("%.2f", w.iIValue / 100.0)},
      {33, FieldText(w.cSPhone)}, {34, FieldText(w.cSUnit)}, {35, FieldText(w.cSPostcode)},
      {36, FieldText(w.cSAddr)}, {37, FieldText(w.cSCountry)}, {38, FieldText(w.cSProvince)},
      {39, FieldText(w.cSCity)}, {40, FieldText(w.cMark)}, {41, FieldText(w.cRNo)},
      {42, FieldText(w.cSSms)}, {43, Formatted("%.2f", w.fGoods)}, {45, FieldText(w.cCNo)},
      {46, FieldText(w.cDepart)}, {47, FieldText(w.cSEMail)}, {48, FieldText(w.cREMail)},
      {49, FieldText(w.cRSms)}, {50, FieldText(w.cReserve)}, {52, FieldText(w.cBy1)},
      {53, FieldText(w.cBy2)}, {54, FieldText(w.cBy3)}, {55, FieldText(w.cBy4)},
      {56, FieldText(w.cBy5)}, {58, FieldText(w.cGoodsA)}, {59, FieldText(w.cGCodeA)},
      {60, FieldText(w.cGCodeB)}, {61, FieldText(w.cGCodeC)},
      {62, Formatted("%.2f", w.fGCustom)}, {63, Formatted("%.4f", w.fGCRate)},
      {64, FieldText(w.cLwh)}, {65, FieldText(w.cGUnit)}, {66, Formatted("%.3f", w.fgWeight)},
      {67, FieldText(w.cSIDCard)}, {68, FieldText(w.cRIDCard)},
  };
  for (const auto& [kind, text] : texts) {
    if (kind == 64) {
      // The order's dimensions are free text: only real dimensions are taken.
      const DimensionsOutcome d = ApplyDimensions(text, u"", 0, nullptr);
      t[64] = d.valid ? d.dimensions : std::u16string();
      continue;
    }
    // Each text is normalized as if the operator had left its slot.
    t[kind] = LeaveSlotText(kind, text);
  }
  // Payment codes hold at most three characters.
  for (std::u16string* code : {&entry.payDir, &entry.origin, &entry.money})
    if (code->size() > 3) code->resize(3);

  // The order's goods lines replace the form's.
  entry.goods.clear();
  for (const auto& g : goods) entry.goods.push_back(*g);
  // The order's goods lines are the waybill's: they are saved with it.
  entry.goodsChanged = !entry.goods.empty();

  // The record the order gives the new waybill (it stays new: no loaded
  // id): tied to the order by its id, from a pre-input order (nFrom 2),
  // with the order's surcharges, which no field of the form holds.  The
  // save keeps these (KeepPreInputOrder).
  entry.loaded = InputWaybillRecord{};
  WaybillRecord& order = entry.loaded.waybill;
  order = w;
  // The order's id comes from "iID" (0 when absent). irID is reset so the record belongs to no
  // saved waybill.
  order.iPiid = JsonGetInt("iID", reply, 0);
  order.nFrom = 2;
  order.icID = entry.customerId;
  order.irID = 0;
}

}  // namespace quickentry
