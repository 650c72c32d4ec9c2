/*
 * Builds the company's bag and master air waybill defaults in two passes: ParseBagDefaults reads
 * the GBK settings text, splitting it at the two section markers into a head, a bag section and a
 * waybill section and reading each field's key from its own section, then ApplyBagDictionary
 * overrides fields with the server dictionary's "xbag_N" rows. Row numbers map to fields through
 * DictionaryRowNumber and the switch in ApplyBagDictionaryRow. Dictionary rows are applied to a
 * copy that replaces the defaults only after a whole read, and LoadBagDefaults runs the two passes
 * in that order.
 */
#include "refdata/BagDefaults.h"

#include <algorithm>
#include <cstdlib>

#include "common/GbkText.h"
#include "common/Json.h"
#include "common/SettingsText.h"
#include "common/TextCodec.h"
#include "refdata/SqlRunner.h"
#include "server/ServerLink.h"

namespace {

// Longest number value, in bytes, that ReadNumber accepts from the settings text.
constexpr size_t kNumberLongest = 255;
// Rows xbag_0 to xbag_27; any higher number is rejected by DictionaryRowNumber.
constexpr int kDictionaryRows = 28;
// Only the first 15 bytes of a dictionary name are looked at, before trailing blanks are trimmed.
constexpr size_t kDictionaryNameMax = 15;
constexpr size_t kDictionaryValueMax = 127;

// The value of a key of the section, trimmed, when it has 1 to `longest`
// bytes; empty otherwise.
std::string SectionValue(std::u16string_view key, std::string_view section, size_t longest) {
  return GetKeyValue(GbkFromWide(key), section, 1, longest, true);
}

void ReadText(std::string& field, std::u16string_view key, std::string_view section,
              size_t longest) {
  // The field is overwritten even when the key is missing or too long, so such a text becomes
  // empty rather than keeping an earlier value.
  field = SectionValue(key, section, longest);
}

void ReadNumber(int32_t& field, std::u16string_view key, std::string_view section) {
  std::string value = SectionValue(key, section, kNumberLongest);
  // Unlike ReadText, a missing or empty value leaves the field unchanged; a value atoi cannot
  // read, such as "abc", sets it to 0.
  if (!value.empty()) field = static_cast<int32_t>(std::atoi(value.c_str()));
}

void ReadFlag(int32_t& field, std::u16string_view key, std::string_view section) {
  int32_t number = 0;
  ReadNumber(number, key, section);
  // Only a value reading exactly as 1 turns the flag on: "2", "0" or a missing key all give 0.
  field = number == 1 ? 1 : 0;
}

// The dictionary value cut to a field of `capacity` bytes.
void CopyCut(std::string& field, std::string_view value, size_t capacity) {
  field = std::string(value);
  // Keeps at most capacity - 1 bytes without splitting a GBK character; with kCustomsCodeCapacity
  // 4, "ABCD" becomes "ABC".
  GbkTruncate(field, capacity - 1);
}

// N of a name "xbag_N" (decimal digits only), or -1.  A name padded with
// blanks to its column's width reads as the name without them.
int DictionaryRowNumber(std::string_view name) {
  constexpr std::string_view kPrefix = "xbag_";
  if (name.size() > kDictionaryNameMax) name = name.substr(0, kDictionaryNameMax);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (name.substr(0, kPrefix.size()) != kPrefix) return -1;
  std::string_view digits = name.substr(kPrefix.size());
  // One or two digits only, so "xbag_05" gives 5, "xbag_123" and "xbag_" give -1, and "xbag_12   "
  // (blank-padded) gives 12.
  if (digits.empty() || digits.size() > 2) return -1;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  // "xbag_28" to "xbag_99" parse as digits but are rejected here.
  return n < kDictionaryRows ? n : -1;
}

}  // namespace

std::string_view BagSectionMarker() {
  // Built once from the wide text and kept, so every call returns a view of the same GBK bytes.
  static const std::string marker = GbkFromWide(u"<装袋默认值配置开始>");
  return marker;
}

std::string_view AwbSectionMarker() {
  static const std::string marker = GbkFromWide(u"<总单默认值配置开始>");
  return marker;
}

std::unique_ptr<BagDefaults> ParseBagDefaults(std::string_view settingsText) {
  // Anything after the first NUL byte is ignored, so a buffer padded with zeros reads only its
  // text.
  std::string_view text = settingsText.substr(0, settingsText.find('\0'));
  size_t bagAt = GbkFind(text, BagSectionMarker());
  size_t awbAt = GbkFind(text, AwbSectionMarker());
  // Both markers are required; a text with only one section gives no defaults at all.
  if (bagAt == std::string_view::npos || awbAt == std::string_view::npos) return nullptr;

  // Each section runs from the end of its marker to the next marker or the
  // end of the text; the head is what stands before the first marker.
  std::string_view head = text.substr(0, std::min(bagAt, awbAt));
  // A section ends at the other marker only when that marker comes after it. For example, with the
  // bag marker at 100 and the waybill marker at 300, each 20 bytes long, the head is bytes 0 to
  // 99, the bag section 120 to 299 and the waybill section 320 to the end.
  auto sectionAfter = [&](size_t at, size_t other) {
    size_t start = at + (at == bagAt ? BagSectionMarker() : AwbSectionMarker()).size();
    size_t end = other > at ? other : text.size();
    return text.substr(start, end - start);
  };
  std::string_view bag = sectionAfter(bagAt, awbAt);
  std::string_view awb = sectionAfter(awbAt, bagAt);

  auto defaults = std::make_unique<BagDefaults>();
  BagDefaults& d = *defaults;
  // The head keys are read with ReadNumber, so absent keys keep the struct's default of 0.
  ReadNumber(d.bagCodeDigits, u"袋编码位数=", head);
  ReadNumber(d.bagSequenceFormat, u"袋序格式=", head);
  ReadNumber(d.multiPieceColumns, u"一票多件分列=", head);

  // Texts are taken with at most their field's longest value in bytes.
  ReadText(d.departureAirport, u"出发机场=", bag, 62);
  ReadText(d.destinationAirport, u"目的机场=", bag, 62);
  ReadText(d.departureStation, u"出发站点=", bag, 15);
  ReadText(d.destinationStation, u"目的站点=", bag, 15);
  ReadText(d.bagType, u"装袋类型=", bag, 15);
  // The key "标签=" occurs in both sections; reading each from its own section keeps bagLabel and
  // waybillLabel apart.
  ReadText(d.bagLabel, u"标签=", bag, 15);
  ReadText(d.spare1, u"备用1=", bag, 62);
  ReadText(d.spare2, u"备用2=", bag, 62);
  ReadFlag(d.checkAirport, u"检查机场=", bag);
  ReadFlag(d.checkCustomerBalance, u"检查客户余额=", bag);
  ReadFlag(d.checkWeights, u"检查出入重=", bag);
  ReadNumber(d.shared, u"共享=", bag);

  ReadText(d.firstFlight, u"首航班=", awb, 15);
  ReadText(d.airport, u"机场=", awb, 7);
  ReadText(d.origin, u"出发地=", awb, 62);
  ReadText(d.destination, u"目的地=", awb, 62);
  ReadText(d.waybillLabel, u"标签=", awb, 15);
  ReadText(d.transportMode, u"运输方式=", awb, 15);
  ReadText(d.tradeMode, u"贸易方式=", awb, 15);
  ReadText(d.packing, u"包装=", awb, 30);
  ReadText(d.consignmentMemo, u"托运备注=", awb, 62);
  ReadText(d.customsCode, u"海关三字代码=", awb, 3);
  ReadNumber(d.type, u"类型=", awb);
  return defaults;
}

bool ApplyBagDictionaryRow(BagDefaults& d, std::string_view name, std::string_view value) {
  int n = DictionaryRowNumber(name);
  if (n < 0) return false;
  // The value is cut at a NUL and then to at most 127 bytes without splitting a character, before
  // any field's own cut.
  value = value.substr(0, value.find('\0'));
  value = value.substr(0, GbkCopyLength(value, kDictionaryValueMax));
  // Only the first byte decides a switch, so "1", "10" and "1x" turn it on, while "", "0" and " 1"
  // turn it off.
  bool on = !value.empty() && value[0] == '1';
  auto number = [&] { return static_cast<int32_t>(std::atoi(std::string(value).c_str())); };
  switch (n) {
    case 0: CopyCut(d.firstFlight, value, BagDefaults::kFlightCapacity); break;
    case 1: CopyCut(d.airport, value, BagDefaults::kAwbAirportCapacity); break;
    case 2: CopyCut(d.origin, value, BagDefaults::kPlaceCapacity); break;
    case 3: CopyCut(d.destination, value, BagDefaults::kPlaceCapacity); break;
    case 4: CopyCut(d.customsCode, value, BagDefaults::kCustomsCodeCapacity); break;
    case 5: CopyCut(d.transportMode, value, BagDefaults::kModeCapacity); break;
    case 6: CopyCut(d.tradeMode, value, BagDefaults::kModeCapacity); break;
    case 7: d.type = number(); break;
    case 8: CopyCut(d.departureAirport, value, BagDefaults::kAirportCapacity); break;
    case 9: CopyCut(d.destinationAirport, value, BagDefaults::kAirportCapacity); break;
    case 10: CopyCut(d.departureStation, value, BagDefaults::kStationCapacity); break;
    case 11: CopyCut(d.destinationStation, value, BagDefaults::kStationCapacity); break;
    case 12: CopyCut(d.bagType, value, BagDefaults::kBagTypeCapacity); break;
    case 13: d.shared = number(); break;
    case 14: d.checkAirport = on; break;
    case 15: d.checkCustomerBalance = on; break;
    case 16: d.checkWeights = on; break;
    case 17: d.switch17 = on; break;
    case 18: d.switch18 = on; break;
    case 19: d.switch19 = on; break;
    case 20: d.switch20 = on; break;
    case 21: d.switch21 = on; break;
    case 22: d.switch22 = on; break;
    case 23: d.switch23 = on; break;
    case 24: d.switch24 = on; break;
    case 25: d.switch25 = on; break;
    case 26: d.switch26 = on; break;
    case 27: d.switch27 = on; break;
    // Not reached, since DictionaryRowNumber gives only -1 or 0 to 27, but it keeps every case
    // explicit.
    default: return false;
  }
  return true;
}

int ApplyBagDictionary(CServerLink& link, BagDefaults& defaults, pagedlist::ListState* read) {
  return ApplyBagDictionary(LinkSqlRunner(link), defaults, read);
}

int ApplyBagDictionary(const SqlRunner& sql, BagDefaults& defaults, pagedlist::ListState* read) {
  static const std::array<uint32_t, 2> kTypes = {pagedlist::KeyTextType(32), AcsTypeEntry(kSqlCChar, 128)};
  static constexpr pagedlist::KeyColumn kKey[] = {{"dcname", "0", pagedlist::KeyColumn::kText, 32}};
  // The rows go into a copy: rows read in part change nothing.
  BagDefaults applied = defaults;
  int rows = 0;
  int taken = 0;
  const pagedlist::Outcome outcome = ReadWholeList(
      sql, "SELECT dcname,dcvalue FROM brantle.dbo.sys_dict WHERE dcname LIKE 'xbag_%' ORDER BY dcname", kTypes, kKey,
      [&](std::string_view object) {
        JsonRowIndex row(object);
        // Counts every row the server returned, while taken counts only names that mapped to a
        // field, so taken can be smaller.
        ++rows;
        std::string name = row.GetString("0", 31);
        std::string value = row.GetString("1", kDictionaryValueMax);
        if (ApplyBagDictionaryRow(applied, name, value)) ++taken;
      });
  // `read` is filled even when the defaults are left untouched, so a caller can tell an empty list
  // from one cut short.
  if (read != nullptr) *read = {!outcome.StoppedShort(), rows};
  // No reply leaves the defaults as they are and gives 0, and a read cut short gives -1, so
  // `defaults` only ever changes as a whole.
  if (outcome.replies == 0 || outcome.StoppedShort()) return outcome.StoppedShort() ? -1 : 0;
  defaults = applied;
  return taken;
}

std::unique_ptr<BagDefaults> LoadBagDefaults(CServerLink& link, std::string_view settingsText,
                                             pagedlist::ListState* dictionary) {
  std::unique_ptr<BagDefaults> defaults = ParseBagDefaults(settingsText);
  // The dictionary's result is not checked: when it fails, the values from the text stand, and
  // `dictionary` is the only report.
  if (defaults) ApplyBagDictionary(link, *defaults, dictionary);
  return defaults;
}
