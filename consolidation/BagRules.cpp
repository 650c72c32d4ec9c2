/*
 * Parses a settings text into a CBagRuleSet: five mask groups, a create-by-number flag, and bag
 * definitions from comma-separated lines between a start and an end marker. Parse resets
 * everything first, so the set reflects only the last text given. FindDefinition picks the first
 * definition whose number length equals the code's and whose prefix matches. ClassifyCode returns
 * the index of the first mask group holding a matching mask. Reference masks are separate:
 * ParseReferenceMasks reads them, and MatchReferenceMasks upper-cases a scan and tests it against
 * the masks of the same length.
 */
#include "consolidation/BagRules.h"

#include <cstdlib>

#include "common/GbkText.h"
#include "common/SettingsText.h"
#include "common/TextCodec.h"
#include "refdata/BarcodeNormalizer.h"

namespace {

// The keys and markers are compared against GBK text, so they are turned into GBK bytes.
std::string Key(std::u16string_view text) { return GbkFromWide(text); }

// The value cut on a whole character to the slot (capacity - 1 bytes).
std::string Slot(const std::string& value, size_t capacity) {
  std::string out = value;
  // The capacity counts a terminator, so capacity 16 keeps at most 15 bytes. The capacity must be
  // at least 1.
  GbkTruncate(out, capacity - 1);
  return out;
}

int32_t ShareModeOf(const std::string& field) {
  // Both keys are built once, on the first call. Any other field, empty included, is exclusive.
  static const std::string shared = Key(u"共享");
  static const std::string station = Key(u"站内");
  if (field == shared) return kBagShareShared;
  if (field == station) return kBagShareStation;
  return kBagShareExclusive;
}

// One line of the definitions section, or none.
std::unique_ptr<BagDefinition> ReadDefinition(std::string_view line) {
  const std::vector<std::string> f = SplitToStringArray(line, ',', 0, 255, false);
  // Lines with fewer than 17 fields are dropped.
  if (f.size() < 17) return nullptr;
  if (f[0].empty() || f[0].size() > 15) return nullptr;
  // A non-numeric length reads as 0, so the 7 to 30 range check rejects it.
  const long length = std::strtol(f[1].c_str(), nullptr, 10);
  if (length < 7 || length > 30) return nullptr;
  auto d = std::make_unique<BagDefinition>();
  d->prefix = f[0];
  d->numberLength = static_cast<int32_t>(length);
  d->departureAirport = Slot(f[2], BagDefinition::kAirportCapacity);
  d->destinationAirport = Slot(f[3], BagDefinition::kAirportCapacity);
  d->departureStation = Slot(f[4], BagDefinition::kStationCapacity);
  d->destinationStation = Slot(f[5], BagDefinition::kStationCapacity);
  d->specialNumber = Slot(f[6], BagDefinition::kSpecialCapacity);
  d->shareMode = ShareModeOf(f[7]);
  d->bagType = Slot(f[8], BagDefinition::kTypeCapacity);
  d->label = Slot(f[9], BagDefinition::kLabelCapacity);
  d->consignmentNote = Slot(f[10], BagDefinition::kNoteCapacity);
  d->operationMemo = Slot(f[11], BagDefinition::kMemoCapacity);
  // Fields 12 to 15 fill spares 0 to 3. Field 16 fills the fifth spare, which has its own
  // capacity.
  for (size_t i = 0; i < 4; ++i) d->spares[i] = Slot(f[12 + i], BagDefinition::kSpareCapacity);
  d->spares[4] = Slot(f[16], BagDefinition::kSpare5Capacity);
  // The check column is an optional 18th field. A non-number gives 0.
  if (f.size() > 17) d->checkColumn = static_cast<int32_t>(std::strtol(f[17].c_str(), nullptr, 10));
  return d;
}

// The rest of the line from `from` (to its CR or LF or the text's end).
std::string RestOfLine(std::string_view text, size_t from) {
  size_t to = text.find_first_of("\r\n", from);
  if (to == std::string_view::npos) to = text.size();
  return std::string(text.substr(from, to - from));
}

// The value of a mask key at a line start, the whole rest of its line
// trimmed: a mask is made of '#', so the settings reader's comment rule
// (a tab or two blanks before '#') would cut a mask list short.  Empty
// unless 4 to 340 bytes.
std::string MaskLineValue(std::string_view key, std::string_view text) {
  // A hit not at a line start (not preceded by CR or LF) is skipped, and the search resumes one
  // byte on. The first hit at a line start decides: a value outside 4 to 340 bytes gives empty and
  // stops the search, so a later line is not tried. For example, a 2-byte value gives empty.
  for (size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
    if (at != 0 && text[at - 1] != '\r' && text[at - 1] != '\n') continue;
    std::string value = RestOfLine(text, at + key.size());
    GbkTrim(value);
    return value.size() >= 4 && value.size() <= 340 ? value : std::string();
  }
  return {};
}

}  // namespace

BagMaskGroup SplitBagMasks(std::string_view value) {
  BagMaskGroup group = SplitToStringArray(value, ',', 4, 30, false);
  // Masks beyond kBagMaskSlots are dropped.
  if (group.size() > kBagMaskSlots) group.resize(kBagMaskSlots);
  return group;
}

void CBagRuleSet::Parse(std::string_view text) {
  sectionPresent = false;
  createByNumber = false;
  for (BagMaskGroup& g : masks) g.clear();
  definitions.clear();

  static const std::string start = Key(u"<装袋定义开始>");
  static const std::string end = Key(u"<装袋定义结束>");
  const size_t begin = text.find(start);
  // Without the start marker nothing is read, masks and flag included, so the set stays empty.
  if (begin == std::string_view::npos) return;

  static const std::string keys[5] = {Key(u"特控号掩码="), Key(u"备1掩码="), Key(u"备2掩码="),
                                      Key(u"备3掩码="), Key(u"备4掩码=")};
  // Mask keys are looked up anywhere in the text, not only inside the section. An empty value
  // leaves its group empty.
  for (size_t g = 0; g < 5; ++g) {
    const std::string value = MaskLineValue(keys[g], text);
    if (!value.empty()) masks[g] = SplitBagMasks(value);
  }
  static const std::string createKey = Key(u"判断袋号建袋=");
  // Only the value 1 turns creating by number on. A missing key gives 0.
  createByNumber = GetKeyInt(createKey, text, 0) == 1;

  const size_t first = begin + start.size() + 1;  // the byte after the marker is passed over
  // A marker ending the text leaves first past the end; that counts as no end marker.
  const size_t stop = first <= text.size() ? text.find(end, first) : std::string_view::npos;
  // With no end marker, sectionPresent stays false and there are no definitions, but the masks and
  // the flag read above are kept.
  if (stop == std::string_view::npos) return;
  sectionPresent = true;
  size_t pos = first;
  while (pos < stop) {
    // Bytes 1 to 32 are skipped, so blank lines, indentation and the CR of CRLF never start a
    // definition.
    while (pos < stop && static_cast<unsigned char>(text[pos]) >= 1 &&
           static_cast<unsigned char>(text[pos]) <= 32)
      ++pos;
    if (pos >= stop) break;
    size_t lineEnd = text.find('\n', pos);
    // A last line without a newline runs up to the end marker.
    if (lineEnd == std::string_view::npos || lineEnd > stop) lineEnd = stop;
    // Invalid lines are dropped silently. File order is kept, and it decides which definition
    // FindDefinition returns first.
    if (auto d = ReadDefinition(text.substr(pos, lineEnd - pos))) definitions.push_back(std::move(d));
    pos = lineEnd + 1;
  }
}

const BagDefinition* CBagRuleSet::FindDefinition(std::string_view code) const {
  const size_t n = code.size();
  // No definition is shorter than 7, so shorter codes cannot match.
  if (n < 7) return nullptr;
  for (const auto& d : definitions) {
    if (static_cast<size_t>(d->numberLength) != n) continue;
    const size_t k = d->prefix.size();
    if (k > n) continue;
    // A prefix as long as the code is matched as a mask; a shorter one must equal the code's
    // start. For example, length 10 with prefix "AB" matches "AB12345678".
    if (k == n ? MatchMask(code, d->prefix) : code.substr(0, k) == d->prefix) return d.get();
  }
  return nullptr;
}

const BagDefinition* CBagRuleSet::FindDefinitionForNewBag(std::string_view code) const {
  // Returns null unless the create-by-number flag was read as 1.
  return createByNumber ? FindDefinition(code) : nullptr;
}

int CBagRuleSet::ClassifyCode(std::string_view code) const {
  // Codes under 4 bytes are never classified. Groups are tried in key order, so the lowest
  // matching group wins.
  if (code.size() < 4) return -1;
  for (size_t g = 0; g < masks.size(); ++g)
    for (const std::string& mask : masks[g])
      if (MatchMask(code, mask)) return static_cast<int>(g);
  return -1;
}

BagMaskGroup ParseReferenceMasks(std::string_view text) {
  static const std::string key = Key(u"参考号掩码=");
  // Unlike the mask keys, this key is found anywhere in the text and needs no definitions section.
  const size_t at = GbkFind(text, key);
  if (at == std::string_view::npos) return {};
  std::string value = RestOfLine(text, at + key.size());
  TrimBlanksIdeo(value);
  return SplitBagMasks(value);
}

bool MatchReferenceMasks(const BagMaskGroup& masks, std::string_view scan) {
  std::string code(scan);
  // Only ASCII letters are upper-cased.
  for (char& c : code)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const std::string& mask : masks)
    if (mask.size() == code.size() && MatchBarcodeMask(code, mask) == 1) return true;
  return false;
}
