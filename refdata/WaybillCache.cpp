/*
 * Turns the server's JSON reply for a waybill into a packed InputWaybillRecord with its piece and
 * goods lines, and keeps the last one fetched. Field tables map each JSON key to a byte offset and
 * a kind. ReadFields writes the values into a zeroed record, and ReadList does the same for each
 * object of a named array. CWaybillCache::Load serves deep copies from the cache when the id
 * matches; otherwise it fetches, parses and replaces the cache. ApplySortingZones writes
 * CZoneTable's sorting result into a stored record.
 */
#include "refdata/WaybillCache.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <initializer_list>
#include <span>
#include <string_view>

#include "common/GbkText.h"
#include "common/Json.h"
#include "refdata/WaybillLayout.h"
#include "refdata/ZoneTable.h"
#include "server/ServerLink.h"

namespace {

// Decides how ReadFields reads and stores a value: a 4-byte int, a single byte, an 8-byte double,
// or text bytes.
enum class Kind { Int, Byte, Double, Text };

struct Field {
  std::string_view key;
  size_t offset;
  Kind kind;
  size_t capacity;  // text bytes without the terminator
  bool fieldMode;   // characters outside GBK kept in the narrow-field form
};

// The record's keyed fields from its layout: the key is the field's name,
// texts are cut to their capacity less one.  The texts that may hold
// characters outside GBK keep their narrow-field form.
bool KeepsFieldForm(std::string_view name) {
  // The names whose text is read with fieldMode set.
  static const std::string_view kNames[] = {
      "cMName", "cTaker", "cTrans", "cBearer", "dTDate", "dADate", "cSign", "cLwh",
      "cRAddr", "cRUnit", "cRCity", "cRCountry", "cReceiver", "cRProvince"};
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// Skips the unkeyed names and any layout type other than the four kinds; a text's capacity is its
// size less one, so a 64-byte field takes at most 63 bytes and keeps a zero terminator.
std::vector<Field> KeyedFields(std::span<const LayoutField> layout,
                               std::initializer_list<std::string_view> unkeyed) {
  std::vector<Field> fields;
  for (const LayoutField& f : layout) {
    if (std::find(unkeyed.begin(), unkeyed.end(), std::string_view(f.name)) != unkeyed.end())
      continue;
    switch (f.type) {
      case LayoutType::Int32: fields.push_back({f.name, f.member, Kind::Int, 0, false}); break;
      case LayoutType::Byte: fields.push_back({f.name, f.member, Kind::Byte, 0, false}); break;
      case LayoutType::Double: fields.push_back({f.name, f.member, Kind::Double, 0, false}); break;
      case LayoutType::Text:
        fields.push_back({f.name, f.member, Kind::Text, f.size - 1, KeepsFieldForm(f.name)});
        break;
      default: break;  // the date and the reserved areas
    }
  }
  return fields;
}

const std::vector<Field>& RecordFields() {
  // Built once, on the first call; the excluded fields are not read by key, and ReadReply sets
  // month and day from dDate.
  static const std::vector<Field> fields =
      KeyedFields(WaybillRecordLayout(), {"month", "day", "goodsLineCount", "pieceLineCount",
                                          "listMark", "localStatus", "orderTime"});
  return fields;
}

const std::vector<Field>& PieceFields() {
  // A piece line's id and owner are not read from the reply.
  static const std::vector<Field> fields = KeyedFields(PieceLineLayout(), {"id", "owner"});
  return fields;
}

// Goods texts take at most 15 or 63 bytes each.
const Field kGoodsFields[] = {
    {"ixQuantity", offsetof(GoodsLine, iquantity), Kind::Int, 0, false},
    {"fxPrice", offsetof(GoodsLine, fprice), Kind::Double, 0, false},
    {"fxGCRate", offsetof(GoodsLine, fgcrate), Kind::Double, 0, false},
    {"fxGCustom", offsetof(GoodsLine, fgcustom), Kind::Double, 0, false},
    {"fxgWeight", offsetof(GoodsLine, fgweight), Kind::Double, 0, false},
    {"cxGUnit", offsetof(GoodsLine, cunit), Kind::Text, 15, false},
    {"cxGoods", offsetof(GoodsLine, cgoods), Kind::Text, 63, false},
    {"cxGoodsA", offsetof(GoodsLine, cgoodsa), Kind::Text, 63, false},
    {"cxGCodeA", offsetof(GoodsLine, cgcodea), Kind::Text, 63, false},
    {"cxGCodeB", offsetof(GoodsLine, cgcodeb), Kind::Text, 63, false},
    {"cxGCodeC", offsetof(GoodsLine, cgcodec), Kind::Text, 63, false},
};

// Fills the fields of a packed record from the keys of the indexed text
// (the record is cleared by the caller; a missing key leaves its field zero).
void ReadFields(std::span<const Field> fields, JsonRowIndex& object, void* record) {
  char* base = static_cast<char*>(record);
  for (const Field& f : fields) {
    char* at = base + f.offset;
    switch (f.kind) {
      case Kind::Int: {
        const int32_t v = object.GetInt(f.key, 0);
        // memcpy writes the value without an aligned access into the packed record.
        std::memcpy(at, &v, sizeof v);
        break;
      }
      case Kind::Byte: *reinterpret_cast<uint8_t*>(at) = object.GetByte(f.key, 0); break;
      case Kind::Double: {
        const double v = object.GetDouble(f.key, 0);
        std::memcpy(at, &v, sizeof v);
        break;
      }
      case Kind::Text: {
        const std::string v = object.GetString(f.key, f.capacity, f.fieldMode);
        // Copies no terminator; the zero byte already after the text ends it, which is why the
        // record must be zeroed first.
        std::memcpy(at, v.data(), std::min(v.size(), f.capacity));
        break;
      }
    }
  }
}

// Appends one line per object of the list, reading only to the list's "]".
template <typename Line>
void ReadList(std::string_view reply, std::string_view key, std::span<const Field> fields,
              std::vector<std::unique_ptr<Line>>& lines) {
  JsonListReader list(reply, key);
  JsonRowIndex object;
  while (list.Next(object)) {
    auto line = std::make_unique<Line>();
    // The zeroing gives missing keys their zero and gives texts their terminator, as ReadFields
    // needs.
    std::memset(line.get(), 0, sizeof(Line));
    ReadFields(fields, object, line.get());
    lines.push_back(std::move(line));
  }
}

template <typename Line>
void AppendCopies(const std::vector<std::unique_ptr<Line>>& from,
                  std::vector<std::unique_ptr<Line>>& to) {
  // Deep copies: the caller's lines and the cached lines are separate objects.
  for (const auto& line : from) to.push_back(std::make_unique<Line>(*line));
}

}  // namespace

// Starts zeroed, so CachedId is 0; since Load rejects ids of 0 and below, no request matches an
// empty cache.
CWaybillCache::CWaybillCache() : cached_(std::make_unique<InputWaybillRecord>()) {
  std::memset(cached_.get(), 0, sizeof(InputWaybillRecord));
}

CWaybillCache::~CWaybillCache() = default;

void CWaybillCache::ReadReply(std::string_view reply, InputWaybillRecord& record,
                              PieceList& pieces, GoodsList& goods) {
  JsonRowIndex index(reply);
  ReadReply(index, record, pieces, goods);
}

void CWaybillCache::ReadReply(JsonRowIndex& reply, InputWaybillRecord& record, PieceList& pieces,
                              GoodsList& goods) {
  std::memset(&record, 0, sizeof record);
  WaybillRecord& w = record.waybill;
  w.irID = reply.GetInt("irID", 0);
  w.icID = reply.GetInt("icID", 0);
  const std::string date = reply.GetString("dDate", 30, true);
  // "yyyy-mm-dd..."; anything shorter counts as no date.
  if (date.size() >= 10) {
    w.year = static_cast<int16_t>(std::atoi(date.c_str()));
    w.month = static_cast<uint8_t>(std::atoi(date.c_str() + 5));
    w.day = static_cast<uint8_t>(std::atoi(date.c_str() + 8));
  }
  // The record fields exclude month and day, so the values taken from dDate stay.
  ReadFields(RecordFields(), reply, &w);
  // Both arrays are searched for in the whole reply text.
  ReadList(reply.Text(), "WeightList", PieceFields(), pieces);
  ReadList(reply.Text(), "GoodsList", kGoodsFields, goods);
}

int32_t CWaybillCache::Load(CServerLink& link, int32_t id, InputWaybillRecord& record,
                            PieceList& pieces, GoodsList& goods) {
  if (id <= 0) return 0;
  if (id == cached_->waybill.irID) {
    record = *cached_;
    // Appended to the caller's lists, which are not cleared first.
    AppendCopies(pieces_, pieces);
    AppendCopies(goods_, goods);
    return id;
  }
  std::string reply;
  {
    // The guard holds the link's reply while the fetch runs and its text is copied; it is released
    // before parsing.
    CServerLink::ReplyGuard guard = link.LockReply();
    // On a failed fetch, the caller's data and the cache are left unchanged.
    if (link.FetchRecord(id, std::nullopt, {}) < 1) return 0;
    reply = guard.Text();
  }
  JsonRowIndex index(reply);
  // A reply without a positive icID counts as no waybill.
  if (index.GetInt("icID", 0) < 1) return 0;
  auto loaded = std::make_unique<InputWaybillRecord>();
  PieceList newPieces;
  GoodsList newGoods;
  // Parsed into fresh objects so the caller gets copies while the cache keeps the originals.
  ReadReply(index, *loaded, newPieces, newGoods);
  record = *loaded;
  AppendCopies(newPieces, pieces);
  AppendCopies(newGoods, goods);
  cached_ = std::move(loaded);
  pieces_ = std::move(newPieces);
  goods_ = std::move(newGoods);
  // Returns the irID the reply carried.
  return record.waybill.irID;
}

void CWaybillCache::Invalidate(int32_t id) {
  // Any id of 0 or below, or the cached id, clears the cache; any other id leaves it.
  if (id > 0 && id != cached_->waybill.irID) return;
  std::memset(cached_.get(), 0, sizeof(InputWaybillRecord));
  pieces_.clear();
  goods_.clear();
}

bool ApplySortingZones(CWaybillRecordTable& store, const CZoneTable& zones, int32_t id) {
  const auto* found = static_cast<const unsigned char*>(store.FindById(id));
  if (found == nullptr) return false;
  const auto* first = static_cast<const unsigned char*>(store.GetAt(0));
  // The index comes from the distance to record 0: a record three record sizes after it has index
  // 3.
  const int index = static_cast<int>((found - first) / store.RecordSize());
  InputWaybillRecord record{};
  if (!store.ReadRecord(index, record)) return false;
  WaybillRecord& w = record.waybill;
  // Reads up to the field's size, so a field that fills its bytes without a terminator is still
  // read.
  auto text = [](const char* field, size_t size) { return std::string(field, strnlen(field, size)); };
  const std::string postcode = text(w.cRPostcode, sizeof w.cRPostcode);
  if (postcode.empty()) return false;
  std::string number, letters;
  // cZizKind is passed as the service; with no sorting zone, nothing is written.
  if (zones.FindZone(postcode, text(w.cZizKind, sizeof w.cZizKind), number, letters) == 0)
    return false;
  // When both fields already hold the zone, the store is not written.
  if (text(w.cBy1, sizeof w.cBy1) == number && text(w.cBy2, sizeof w.cBy2) == letters) return false;
  auto put = [](char* field, const std::string& value) {
    if (value.empty()) return;
    // An empty value leaves its field as it was; otherwise 64 bytes are cleared and at most 63
    // bytes copied, their length set by GbkCopyLength.
    std::memset(field, 0, 64);
    std::memcpy(field, value.data(), GbkCopyLength(value, 63));
  };
  put(w.cBy1, number);
  put(w.cBy2, letters);
  // True only when WriteRecord reports success.
  return store.WriteRecord(index, record) != 0;
}
