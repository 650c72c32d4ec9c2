/*
 * Reads the service kinds and their related tables from the server into CServiceKind objects, and
 * supplies the default box layout and entry-field limits they use. LoadServiceKinds runs its
 * queries in a fixed order: kinds first, then field lists, supplier rates, sender defaults and
 * areas. Each later row is attached to an already loaded kind by its code, so rows for unknown
 * codes are dropped. Rates and areas are kept sorted inside each kind as they are added, which
 * FindArea's binary search relies on. A list that stops short clears the whole result.
 */
#include "refdata/ServiceKinds.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "common/FieldCheck.h"
#include "common/GbkText.h"
#include "common/Json.h"
#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "platform/MessageBox.h"
#include "refdata/StationCacheSync.h"
#include "server/PagedList.h"
#include "server/ServerLink.h"

namespace {

// Text numbers in the language table; caption k of the entry-field kinds is number
// kFirstFieldCaption + k.
constexpr int32_t kOutOfMemoryText = 20020;
constexpr int32_t kFirstFieldCaption = 30000;

// Column type entries for the list reader; Char carries the buffer width of a text column.
uint32_t Char(unsigned width) { return AcsTypeEntry(kSqlCChar, width); }
uint32_t SLong() { return AcsTypeEntry(kSqlCSLong); }
uint32_t Byte() { return AcsTypeEntry(kSqlCUTinyInt); }
uint32_t Double() { return AcsTypeEntry(kSqlCDouble); }

// The key of column n of a reply row.
std::string Key(int n) { return std::to_string(n); }

// Ranges are inclusive at both ends: {{46, 51}} holds 46 and 51.
bool InList(int n, std::initializer_list<std::pair<int, int>> ranges) {
  for (auto [low, high] : ranges)
    if (n >= low && n <= high) return true;
  return false;
}

// Box defaults: width, height, label width.
struct BoxSize {
  int32_t width, height, label;
};

// The first matching group wins. For example, n = 35 gives {250, 60, 16}, while n = 5 matches no
// group and gets the default {80, 16, 36}.
BoxSize DefaultBoxSize(int n) {
  if (InList(n, {{1, 1}, {9, 9}, {46, 51}, {99, 99}, {110, 113}})) return {150, 16, 36};
  if (InList(n, {{2, 2}, {10, 10}, {114, 114}})) return {150, 48, 20};
  if (InList(n, {{3, 3}, {11, 11}, {21, 25}})) return {120, 16, 16};
  if (InList(n, {{34, 34}, {56, 57}, {60, 66}, {79, 79}, {83, 97}, {100, 102}, {115, 119}}))
    return {90, 16, 36};
  if (n == 35) return {250, 60, 16};
  if (InList(n, {{52, 55}, {80, 82}})) return {60, 16, 36};
  return {80, 16, 36};
}

// Whether `marker` stands in `text` on a character boundary at byte 4 or
// later; its position or npos.
size_t FindMarkerFrom4(std::string_view text, std::string_view marker) {
  // The index steps over both bytes of a GBK character, so a match can only begin on a character
  // start. The first 4 bytes are still walked, to keep that alignment, but never match.
  for (size_t i = 0; i + marker.size() <= text.size();) {
    if (i >= 4 && text.compare(i, marker.size(), marker) == 0) return i;
    i += IsGbkLead(text[i]) && i + 1 < text.size() ? 2 : 1;
  }
  return std::string_view::npos;
}

// A timestamp text kept only when it begins with a year above 2000.
std::string DateFromYear2001(std::string text) {
  // At most 16 bytes are kept. A text whose first four bytes are not all digits, or whose
  // four-digit number is 2000 or less, gives an empty string.
  if (text.size() > 16) text.resize(16);
  int year = 0;
  size_t i = 0;
  for (; i < text.size() && i < 4 && text[i] >= '0' && text[i] <= '9'; ++i)
    year = year * 10 + (text[i] - '0');
  return i == 4 && year > 2000 ? text : std::string();
}

}  // namespace

// ---- the kind ----

KindLayout::KindLayout() {
  // Each box is offset by its index (left 250 + n, top 230 + n), takes its size from
  // DefaultBoxSize, and gets flag 1 only for the nine numbers listed.
  for (int n = 0; n < static_cast<int>(boxes.size()); ++n) {
    KindFieldBox& box = boxes[static_cast<size_t>(n)];
    BoxSize size = DefaultBoxSize(n);
    box.left = 250 + n;
    box.top = 230 + n;
    box.width = size.width;
    box.height = size.height;
    box.labelWidth = size.label;
    box.flag = (n == 8 || n == 9 || n == 10 || n == 12 || n == 14 || n == 15 || n == 46 ||
                n == 47 || n == 48)
                   ? 1
                   : 0;
  }
}

CServiceKind::CServiceKind(std::string_view code)
    : wideCode(WideFromGbk(code)), cemskind(code), cemskindd(code), cemskindi(code) {
  fieldKinds.fill(kNoField);
}

bool CServiceKind::AddArea(ServiceArea area) {
  // Areas stay sorted by carea in byte order. upper_bound lands after any equal name, so checking
  // the element before it refuses a duplicate and returns false.
  auto at = std::upper_bound(areas.begin(), areas.end(), area.carea,
                             [](const std::string& name, const ServiceArea& a) { return name < a.carea; });
  if (at != areas.begin() && std::prev(at)->carea == area.carea) return false;
  areas.insert(at, std::move(area));
  return true;
}

bool CServiceKind::AddSupplierRate(SupplierRate rate) {
  // Rates are ordered by ipos taken as uint16, so a negative ipos sorts last (-1 becomes 65535).
  // Equal positions keep their arrival order, and no rate is refused.
  const uint16_t position = static_cast<uint16_t>(rate.ipos);
  auto at = std::upper_bound(rates.begin(), rates.end(), position,
                             [](uint16_t p, const SupplierRate& r) { return p < static_cast<uint16_t>(r.ipos); });
  rates.insert(at, std::move(rate));
  return true;
}

const ServiceArea* CServiceKind::FindArea(std::string_view name) const {
  // Exact, case-sensitive match by binary search over the order AddArea keeps.
  auto at = std::lower_bound(areas.begin(), areas.end(), name,
                             [](const ServiceArea& a, std::string_view n) { return a.carea < n; });
  return at != areas.end() && at->carea == name ? &*at : nullptr;
}

uint8_t CServiceKind::AreaNumber(std::string_view name) const {
  const ServiceArea* area = FindArea(name);
  return area ? area->narea : 0;
}

std::u16string CServiceKind::SingleAreaName() const {
  // Empty unless the kind has exactly one area.
  return areas.size() == 1 ? WideFromGbk(areas.front().carea) : std::u16string();
}

bool CServiceKind::HasArea(std::string_view name) const {
  if (FindArea(name)) return true;
  // After the exact match fails, names of 9 bytes or more are cut after a place marker and tried
  // once more.
  if (name.size() < 9) return false;
  // Destination names are at most 63 bytes, the width of their field.
  std::string copy(name);
  GbkTruncate(copy, 63);
  // The markers are converted to GBK once, on first use.
  static const std::vector<std::string> markers = [] {
    std::vector<std::string> list;
    for (std::u16string_view m : {u"路", u"弄", u"巷", u"镇", u"市", u"街", u"村", u"区", u"楼",
                                  u"室", u"号"}) {
      list.push_back(GbkFromWide(m));
    }
    return list;
  }();
  // Markers are looked for on character boundaries only, so a trail byte
  // and the next lead byte never pass for one.
  for (const std::string& marker : markers) {
    // The markers are tried in list order, not by their position in the name. The first marker
    // found anywhere from byte 4 decides the single retry, even when another marker comes earlier
    // in the text.
    size_t at = FindMarkerFrom4(copy, marker);
    if (at == std::string::npos) continue;
    copy.resize(at + marker.size());
    return FindArea(copy) != nullptr;
  }
  return false;
}

const SupplierRate* CServiceKind::FindSupplierRate(int32_t isid) const {
  // A linear scan that returns the first rate with this supplier id.
  for (const SupplierRate& rate : rates)
    if (rate.isid == isid) return &rate;
  return nullptr;
}

bool CServiceKind::MatchesMask(std::string_view mask, std::string_view number) {
  // An empty mask accepts any number. Otherwise the lengths must be equal: '*' takes any byte, '#'
  // a digit, '@' an uppercase A-Z, and any other byte only itself, so "@@#" takes "AB1" but not
  // "ab1".
  if (mask.empty()) return true;
  if (mask.size() != number.size()) return false;
  for (size_t i = 0; i < mask.size(); ++i) {
    const char m = mask[i];
    const char c = number[i];
    if (m == '*') continue;
    if (m == '#' ? (c < '0' || c > '9') : m == '@' ? (c < 'A' || c > 'Z') : c != m) return false;
  }
  return true;
}

void CServiceKind::SplitMemo() {
  // Old lines and boxes 21-25 are cleared first, so a shorter memo leaves no stale lines.
  for (std::string& line : memoLines) line.clear();
  for (int box = 21; box <= 25; ++box) layout.boxes[static_cast<size_t>(box)].text.clear();
  std::string_view rest = cmemo;
  for (size_t n = 0; n < memoLines.size() && !rest.empty(); ++n) {
    // A line ends at CR or LF. Line breaks and blanks between lines are skipped, so only a memo
    // that begins with a line break gives an empty first line and stops at once.
    const size_t end = std::min(rest.find_first_of("\r\n"), rest.size());
    std::string line(rest.substr(0, end));
    if (line.empty()) break;
    // A line over 63 bytes is cut back to 60 on a character boundary.
    if (line.size() > 63) GbkTruncate(line, 60);
    memoLines[n] = line;
    layout.boxes[21 + n].text = line;
    rest.remove_prefix(end);
    while (!rest.empty() && (rest.front() == '\r' || rest.front() == '\n' || rest.front() == ' '))
      rest.remove_prefix(1);
  }
}

void CServiceKind::SetFieldKinds(std::string_view list) {
  fieldKinds.fill(kNoField);
  size_t slot = 0;
  size_t start = 0;
  // Slots beyond the list's room are dropped: the count never exceeds it.
  for (size_t comma = list.find(','); comma != std::string_view::npos && slot < kFieldSlots;
       comma = list.find(',', start)) {
    const std::string number(list.substr(start, comma - start));
    const long value = std::strtol(number.c_str(), nullptr, 10);
    // A value outside 0..68 still takes its slot, as kNoField.
    fieldKinds[slot++] = value >= 0 && value < 69 ? static_cast<uint8_t>(value) : kNoField;
    start = comma + 1;
  }
  fieldKindCount = static_cast<int32_t>(slot);
}

// ---- entry-field kinds ----

int32_t EntryFieldKinds::MaxLength(int kind) {
  struct Group {
    int32_t length;
    std::initializer_list<std::pair<int, int>> kinds;
  };
  static const Group groups[] = {
      {15, {{10, 10}, {29, 29}, {35, 35}, {40, 40}, {44, 44}, {46, 46}, {64, 65}}},
      {20, {{19, 20}}},
      {22, {{42, 42}, {49, 49}}},
      {30, {{2, 6}, {15, 18}, {21, 21}, {23, 25}, {31, 32}, {38, 38}, {41, 41}, {43, 43},
            {45, 45}, {50, 51}, {57, 57}, {62, 63}, {66, 68}}},
      {62, {{7, 7}, {14, 14}, {27, 27}}},
      {63, {{0, 1}, {8, 8}, {30, 30}, {33, 33}, {37, 37}, {39, 39}, {47, 48}, {52, 55}, {59, 61}}},
      {126, {{12, 13}, {28, 28}}},
      {127, {{34, 34}, {36, 36}}},
      {254, {{9, 9}, {11, 11}, {22, 22}, {26, 26}, {56, 56}, {58, 58}}},
  };
  // The first group holding the kind gives its length; a kind in no group, such as 69 or above,
  // gets 0.
  for (const Group& g : groups)
    if (InList(kind, g.kinds)) return g.length;
  return 0;
}

void EntryFieldKinds::Load(CLanguageTable& language) {
  captions.clear();
  maxLengths.clear();
  for (int k = 0; k < kCount; ++k) {
    // Captions come from consecutive text numbers, one for each kind index 0 .. kCount - 1, kept
    // in step with maxLengths.
    captions.push_back(language.Text(kFirstFieldCaption + k));
    maxLengths.push_back(MaxLength(k));
  }
}

// ---- the load ----

CServiceKind* FindServiceKind(std::vector<CServiceKind>& kinds, std::string_view code) {
  for (CServiceKind& kind : kinds)
    if (kind.cemskind.size() == code.size() && GbkCompareNoCase(kind.cemskind, code) == 0) return &kind;
  return nullptr;
}

namespace {

void ReadKind(JsonRowIndex& row, CServiceKind& kind) {
  // Columns are addressed by position in the SELECT. The number given to text caps the length
  // kept; numbers fall back to 0 when absent.
  auto text = [&row](int column, size_t n) { return row.GetString(Key(column), n); };
  auto byte = [&row](int column) { return row.GetByte(Key(column), 0); };
  auto int32 = [&row](int column) { return row.GetInt(Key(column), 0); };
  auto real = [&row](int column) { return row.GetDouble(Key(column), 0.0); };
  kind.narea = byte(1);
  kind.idocweighte = int32(2);
  kind.ibagweighte = int32(3);
  kind.nstate = byte(4);
  kind.cmemo = text(5, 255);
  kind.fcustoms = real(6);
  kind.faddons = real(7);
  // b1price falls back to 1 when the column is missing.
  kind.b1price = row.GetBool(Key(8), 1);
  kind.cmname = text(9, 255);
  kind.ctaker = text(10, 255);
  kind.ctrans = text(11, 255);
  kind.cbearer = text(12, 255);
  kind.nextra = byte(13);
  if (std::string alt = text(14, 15); !alt.empty()) kind.cemskindd = alt;
  kind.nclient = byte(15);
  kind.nsp = byte(16);
  kind.nweights = byte(17);
  kind.nsmtake = byte(18);
  kind.nsmsend = byte(19);
  kind.nsmsign = byte(20);
  kind.nsmerror = byte(21);
  kind.nsmdays = byte(22);
  kind.ckey = text(23, 63);
  if (std::string alt = text(24, 15); !alt.empty()) kind.cemskindi = alt;
  kind.ninput = byte(25);
  kind.idiscount = int32(26);
  kind.ncost = byte(27);
  kind.cmaskno = text(28, 30);
  kind.cmasknum = text(29, 30);
  kind.ntrackbit = byte(30);
  kind.nbusitype = byte(31);
  kind.fscustoms = real(32);
  kind.fsaddons = real(33);
  kind.ncuball = byte(34);
  kind.nnoprice = byte(35);
  kind.cstation = text(36, 15);
  kind.ndiscountc = byte(37);
  kind.ndiscounts = byte(38);
  kind.nallcustoms = byte(39);
  kind.npubprice = byte(40);
  kind.crmtkind = text(41, 7);
  kind.ipubdis = int32(42);
  kind.cekgroup = text(43, 15);
  const uint8_t typeC = byte(44);
  const uint8_t typeS = byte(45);
  // The low 5 bits hold the type and the top 3 the subtype: 0x45 gives type 5, subtype 2.
  kind.weightTypeC = typeC & 0x1F;
  kind.weightSubTypeC = static_cast<uint8_t>(typeC >> 5);
  kind.weightTypeS = typeS & 0x1F;
  kind.weightSubTypeS = static_cast<uint8_t>(typeS >> 5);
  const int32_t idGen = int32(46);
  // The id setting is split at 10000: 1230045 gives low 45 and high 123.
  kind.idGenLow = idGen % 10000;
  kind.idGenHigh = idGen / 10000;
  // The memo is split only after cmemo is set, filling memoLines and boxes 21-25.
  kind.SplitMemo();
}

SupplierRate ReadRate(JsonRowIndex& row) {
  SupplierRate rate;
  std::string discounts;
  row.GetHex(Key(7), discounts, 4);
  // vdiscount holds up to 4 bytes; missing ones are padded with zero so every index below is
  // valid.
  discounts.resize(4, '\0');
  // A discount is the byte column times 100 plus the matching vdiscount byte: 85 and 50 give 8550.
  auto discount = [&](int column, size_t byte) {
    return static_cast<uint16_t>(row.GetByte(Key(column), 0) * 100 +
                                 static_cast<unsigned char>(discounts[byte]));
  };
  rate.cname = row.GetString(Key(0), 63);
  rate.isid = row.GetInt(Key(1), 0);
  rate.docDiscount = discount(2, 0);
  rate.bagDiscount = discount(3, 1);
  rate.heavyBagDiscount = discount(4, 2);
  rate.ipos = row.GetInt(Key(5), 0);
  rate.nextra = row.GetByte(Key(6), 0);
  rate.beginWeight = row.GetInt(Key(8), 0);
  rate.addedWeight = row.GetInt(Key(9), 0);
  rate.fsrate = row.GetDouble(Key(10), 0.0);
  rate.fprate = row.GetDouble(Key(11), 0.0);
  rate.nstate = row.GetByte(Key(13), 0);
  rate.cinput = row.GetString(Key(14), 30);
  // The timestamp is kept only when it starts with a four-digit year above 2000, cut to 16 bytes.
  rate.ddate = DateFromYear2001(row.GetString(Key(15), 19));
  rate.fother = row.GetDouble(Key(16), 0.0);
  return rate;
}

}  // namespace

bool LoadServiceKinds(const SqlRunner& sql, std::vector<CServiceKind>& kinds,
                      std::vector<std::u16string>& codes, CLanguageTable& language,
                      platform::MessageBoxService& boxes) {
  JsonRowIndex row;
  // Each list is read to its end however the server cuts its replies.  One
  // that stops short is said (text 20970 with its rows) and nothing of the
  // load is kept: the desk does not take waybills on kinds, rates or areas
  // read in part.
  auto stoppedShort = [&](const pagedlist::Outcome& outcome, size_t rows) {
    // Only a list that stopped short shows the warning; a complete but empty list returns false
    // from here without one.
    if (!outcome.StoppedShort()) return false;
    boxes.Show(language.TextWithNumber(kListIncompleteText, static_cast<int>(rows)), u"",
               platform::kMbOk | platform::kMbIconWarning);
    kinds.clear();
    codes.clear();
    return true;
  };

  // 1-3. The kinds.
  static const std::vector<uint32_t> kindTypes = [] {
    // One type per selected column, in SELECT order: 47 columns, the first being the key text.
    std::vector<uint32_t> t = {pagedlist::KeyTextType(16), Byte(), SLong(), SLong(), Byte(), Char(256), Double(),
                               Double(), AcsTypeEntry(kSqlCBit), Char(256), Char(256), Char(256),
                               Char(256), Byte(), Char(16)};
    t.insert(t.end(), 8, SLong());
    t.insert(t.end(), {Char(64), Char(16), SLong(), SLong(), SLong(), Char(32), Char(32), Byte(),
                       Byte(), Double(), Double(), Byte(), Byte(), Char(16), Byte(), Byte(),
                       Byte(), Byte(), Char(8), SLong(), Char(16), Byte(), Byte(), SLong()});
    return t;
  }();
  // Each list by the key it is ordered by; the code is unique in each
  // table but the rates, where a kind's supplier names the row.
  using Column = pagedlist::KeyColumn;
  // Each key names the column in SQL and its position in the reply row; text keys carry their
  // width. The keys follow each query's ORDER BY.
  static constexpr Column kKindKey[] = {{"idocweighte", "2"}, {"cemskind", "0", Column::kText, 16}};
  static constexpr Column kEditKey[] = {{"cemskind", "1", Column::kText, 16}};
  static constexpr Column kRateKey[] = {{"a.cemskind", "12", Column::kText, 16},
                                        {"a.ipos", "5"},
                                        {"b.cname", "0", Column::kText, 64},
                                        {"a.isid", "1"}};
  static constexpr Column kSenderKey[] = {{"cemskind", "0", Column::kText, 16}};
  static constexpr Column kAreaKey[] = {{"carea", "0", Column::kText, 32}};
  bool outOfMemory = false;
  pagedlist::Outcome listed;
  // Only the kinds list is guarded against running out of memory; the kinds and codes read so far
  // are dropped and text 20020 is shown.
  try {
    listed = ReadWholeList(
        sql,
        "SELECT cemskind,narea,idocweighte,ibagweighte,nstate,cmemo,fcustoms,faddons,b1price,cmname,"
        "ctaker,ctrans,cbearer,nextra,cemskindd,nclient,nsp,nweights,nsmtake,nsmsend,nsmsign,nsmerror,"
        "nsmdays,ckey,cemskindi,ninput,idiscount,ncost,cmaskno,cmasknum,ntrackbit,nbusitype,fscustoms,"
        "fsaddons,ncuball,nnoprice,cstation,ndiscountc,ndiscounts,nallcustoms,npubprice,crmtkind,"
        "ISNULL(ipubdis,0),ISNULL(cekgroup,''),ISNULL(nwtypec,0),ISNULL(nwtypes,0),ISNULL(iidgen,0) "
        "FROM brantle.dbo.ziz_kind ORDER BY idocweighte,cemskind",
        kindTypes, kKindKey, [&](std::string_view object) {
          row.Reset(object);
          std::string code = row.GetString(Key(0), 15);
          // Rows with an empty code are skipped; codes stays parallel to kinds, one entry for each
          // kept kind.
          if (!code.empty()) {
            CServiceKind kind(code);
            ReadKind(row, kind);
            codes.push_back(kind.wideCode);
            kinds.push_back(std::move(kind));
          }
        });
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  }
  if (outOfMemory) {
    kinds.clear();
    codes.clear();
    boxes.Show(language.Text(kOutOfMemoryText), u"", platform::kMbOk | platform::kMbIconWarning);
    return false;
  }
  // A list that got no reply at all, or that yielded no kind, ends the load without a message.
  if (stoppedShort(listed, kinds.size()) || listed.replies == 0) return false;
  if (kinds.empty()) return false;

  // 4. Field lists.
  static const uint32_t editTypes[] = {Char(256), pagedlist::KeyTextType(16)};
  size_t rows = 0;
  listed = ReadWholeList(sql, "SELECT citem,cemskind FROM brantle.dbo.ziz_edit ORDER BY cemskind", editTypes,
                         kEditKey, [&](std::string_view object) {
                           ++rows;
                           row.Reset(object);
                           // Rows for unknown kinds are ignored; a kind with several rows keeps
                           // the field list of the last one.
                           if (CServiceKind* kind = FindServiceKind(kinds, row.GetString(Key(1), 15)))
                             kind->SetFieldKinds(row.GetString(Key(0), 255));
                         });
  if (stoppedShort(listed, rows)) return false;

  // 5. Suppliers, grouped by kind.
  static const uint32_t rateTypes[] = {
      pagedlist::KeyTextType(64), SLong(), Byte(), Byte(), Byte(), SLong(), Byte(), AcsTypeEntry(kSqlCBinary, 4),
      SLong(), SLong(), Double(), Double(), pagedlist::KeyTextType(16), Byte(), Char(32),
      AcsTypeEntry(kSqlCTimestamp), Double()};
  std::string lastCode;
  CServiceKind* rateKind = nullptr;
  rows = 0;
  listed = ReadWholeList(
      sql,
      "SELECT b.cname,a.isid,a.ndocdiscount,a.nbagdiscount,a.nwbagdiscount,a.ipos,a.nextra,"
      "a.vdiscount,a.ibweight,a.iaddweight,a.fsrate,a.fprate,a.cemskind,a.nstate,a.cinput,"
      "a.ddate,a.fother FROM brantle.dbo.ziz_sp a,brantle.dbo.sp_arc b WHERE a.isid=b.isid "
      "ORDER BY a.cemskind,a.ipos,b.cname,a.isid",
      rateTypes, kRateKey, [&](std::string_view object) {
        ++rows;
        row.Reset(object);
        std::string code = row.GetString(Key(12), 15);
        // Rows arrive ordered by kind code, so the kind is looked up only when the code changes.
        // The exact comparison here may look up again for a code differing only in case, which
        // FindServiceKind treats as the same kind.
        if (rateKind == nullptr || code != lastCode) {
          rateKind = FindServiceKind(kinds, code);
          lastCode = code;
        }
        if (rateKind != nullptr) rateKind->AddSupplierRate(ReadRate(row));
      });
  if (stoppedShort(listed, rows)) return false;

  // 6. Sender defaults.
  static const uint32_t senderTypes[] = {pagedlist::KeyTextType(16), Char(128), Char(256), Char(16), Char(32),
                                         Char(64), Char(256), Char(64),  Char(64), Char(64),
                                         Char(64), Char(256)};
  rows = 0;
  listed = ReadWholeList(
      sql,
      "SELECT cemskind,cclient,cfrom,cpostcode,cphone,ccity,creturn,cby1,cby2,cby3,cby4,cby5 "
      "FROM brantle.dbo.ziz_kind_ex ORDER BY cemskind",
      senderTypes, kSenderKey, [&](std::string_view object) {
        ++rows;
        row.Reset(object);
        CServiceKind* kind = FindServiceKind(kinds, row.GetString(Key(0), 15));
        // Unknown kinds are skipped; a later row for the same kind overwrites every field.
        if (kind == nullptr) return;
        kind->cclient = row.GetString(Key(1), 127);
        kind->cfrom = row.GetString(Key(2), 255);
        kind->cpostcode = row.GetString(Key(3), 15);
        kind->cphone = row.GetString(Key(4), 30);
        kind->ccity = row.GetString(Key(5), 63);
        kind->creturn = row.GetString(Key(6), 255);
        kind->cby1 = row.GetString(Key(7), 63);
        kind->cby2 = row.GetString(Key(8), 63);
        kind->cby3 = row.GetString(Key(9), 63);
        kind->cby4 = row.GetString(Key(10), 63);
        kind->cby5 = row.GetString(Key(11), 255);
      });
  if (stoppedShort(listed, rows)) return false;

  // 7. Areas, only for the two kinds that keep a list (the code compared
  // byte for byte).
  static const std::string kAreaKinds[] = {GbkFromWide(u"ZIZ国际"), "DHL"};
  static const uint32_t areaTypes[] = {pagedlist::KeyTextType(32), Char(64), Byte(), Byte(), Char(8)};
  for (CServiceKind& kind : kinds) {
    if (std::find(std::begin(kAreaKinds), std::end(kAreaKinds), kind.cemskind) == std::end(kAreaKinds))
      continue;
    // The kind code is quoted for SQL before it is placed in the text of the query.
    const std::string text = "SELECT carea,careae,narea,ntype,ccode FROM brantle.dbo.ziz_area WHERE cemskind='" +
                             QuoteSqlNarrow(kind.cemskind) + "' ORDER BY carea";
    listed = ReadWholeList(sql, text, areaTypes, kAreaKey, [&](std::string_view object) {
      row.Reset(object);
      ServiceArea area;
      area.carea = row.GetString(Key(0), 30);
      area.careae = row.GetString(Key(1), 63);
      area.narea = row.GetByte(Key(2), 0);
      area.ntype = row.GetByte(Key(3), 0);
      const std::string code = row.GetString(Key(4), 8);
      // ccode "12,34" gives first 12 and second 34; without a comma second is 0, and a non-numeric
      // part reads as 0.
      area.codeFirst = std::atoi(code.c_str());
      const size_t comma = code.find(',');
      area.codeSecond = comma == std::string::npos ? 0 : std::atoi(code.c_str() + comma + 1);
      kind.AddArea(std::move(area));
    });
    // The count passed is the areas kept, which can be lower than the rows read, since AddArea
    // refuses duplicate names.
    if (stoppedShort(listed, kind.areas.size())) return false;
  }
  // Every list was read in full; kinds and codes hold the loaded result.
  return true;
}
