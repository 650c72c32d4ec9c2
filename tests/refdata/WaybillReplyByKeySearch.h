#pragma once
// The waybill reply read the way the cache read it before it indexed the
// reply: one search of the whole reply (or of the line's object) per key.
// Kept for the tests only, as the yardstick the indexed reading must match
// value for value.

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/Json.h"
#include "refdata/RecordStores.h"
#include "refdata/WaybillCache.h"
#include "refdata/WaybillLayout.h"

namespace keysearch {

enum class Kind { Int, Byte, Double, Text };

struct Field {
  const char* key;
  size_t offset;
  Kind kind;
  size_t capacity;  // text bytes without the terminator
  bool fieldMode;   // characters outside GBK kept in the narrow-field form
};

// The record's keyed fields from its layout: the key is the field's name,
// texts are cut to their capacity less one.  The texts that may hold
// characters outside GBK keep their narrow-field form.
inline bool KeepsFieldForm(std::string_view name) {
  static const std::string_view kNames[] = {
      "cMName", "cTaker", "cTrans", "cBearer", "dTDate", "dADate", "cSign", "cLwh",
      "cRAddr", "cRUnit", "cRCity", "cRCountry", "cReceiver", "cRProvince"};
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

inline std::vector<Field> KeyedFields(std::span<const LayoutField> layout,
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

inline const std::vector<Field>& RecordFields() {
  static const std::vector<Field> fields =
      KeyedFields(WaybillRecordLayout(), {"month", "day", "goodsLineCount", "pieceLineCount",
                                          "listMark", "localStatus", "orderTime"});
  return fields;
}

inline const std::vector<Field>& PieceFields() {
  static const std::vector<Field> fields = KeyedFields(PieceLineLayout(), {"id", "owner"});
  return fields;
}

inline const Field kGoodsFields[] = {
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

// Fills the fields of a packed record from the object's keys (the record
// is cleared by the caller; a missing key leaves its field zero).
inline void ReadFields(std::span<const Field> fields, std::string_view object, void* record) {
  char* base = static_cast<char*>(record);
  for (const Field& f : fields) {
    char* at = base + f.offset;
    switch (f.kind) {
      case Kind::Int: {
        const int32_t v = JsonGetInt(f.key, object, 0);
        std::memcpy(at, &v, sizeof v);
        break;
      }
      case Kind::Byte: *reinterpret_cast<uint8_t*>(at) = JsonGetByte(f.key, object, 0); break;
      case Kind::Double: {
        const double v = JsonGetDouble(f.key, object, 0);
        std::memcpy(at, &v, sizeof v);
        break;
      }
      case Kind::Text: {
        const std::string v = JsonGetString(f.key, object, f.capacity, f.fieldMode);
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
  const std::string_view list = JsonListBody(reply, key);
  size_t pos = 0;
  std::string_view object;
  while (!list.empty() && JsonNextObject(list, pos, object)) {
    auto line = std::make_unique<Line>();
    std::memset(line.get(), 0, sizeof(Line));
    ReadFields(fields, object, line.get());
    lines.push_back(std::move(line));
  }
}

inline void ReadReplyByKeySearch(std::string_view reply, InputWaybillRecord& record,
                                 CWaybillCache::PieceList& pieces,
                                 CWaybillCache::GoodsList& goods) {
  std::memset(&record, 0, sizeof record);
  WaybillRecord& w = record.waybill;
  w.irID = JsonGetInt("irID", reply, 0);
  w.icID = JsonGetInt("icID", reply, 0);
  const std::string date = JsonGetString("dDate", reply, 30, true);
  // "yyyy-mm-dd..."; anything shorter counts as no date.
  if (date.size() >= 10) {
    w.year = static_cast<int16_t>(std::atoi(date.c_str()));
    w.month = static_cast<uint8_t>(std::atoi(date.c_str() + 5));
    w.day = static_cast<uint8_t>(std::atoi(date.c_str() + 8));
  }
  ReadFields(RecordFields(), reply, &w);
  ReadList(reply, "WeightList", PieceFields(), pieces);
  ReadList(reply, "GoodsList", kGoodsFields, goods);
}

// Whether the cache's reading of the reply gives byte for byte the record
// and the lines the key search gives (a record or line filled with a pattern
// first, so a byte either way leaves untouched shows).
inline testing::AssertionResult SameAsKeySearch(std::string_view reply) {
  InputWaybillRecord expected, actual;
  std::memset(&expected, 0x5A, sizeof expected);
  std::memset(&actual, 0xA5, sizeof actual);
  CWaybillCache::PieceList expectedPieces, actualPieces;
  CWaybillCache::GoodsList expectedGoods, actualGoods;
  ReadReplyByKeySearch(reply, expected, expectedPieces, expectedGoods);
  CWaybillCache::ReadReply(reply, actual, actualPieces, actualGoods);
  if (std::memcmp(&expected, &actual, sizeof expected) != 0) {
    size_t at = 0;
    const auto* a = reinterpret_cast<const unsigned char*>(&expected);
    const auto* b = reinterpret_cast<const unsigned char*>(&actual);
    while (a[at] == b[at]) ++at;
    return testing::AssertionFailure() << "the record differs from byte " << at;
  }
  if (expectedPieces.size() != actualPieces.size())
    return testing::AssertionFailure() << expectedPieces.size() << " pieces by key search, "
                                       << actualPieces.size() << " read";
  for (size_t k = 0; k < expectedPieces.size(); ++k)
    if (std::memcmp(expectedPieces[k].get(), actualPieces[k].get(), sizeof(PieceLine)) != 0)
      return testing::AssertionFailure() << "piece " << k << " differs";
  if (expectedGoods.size() != actualGoods.size())
    return testing::AssertionFailure() << expectedGoods.size() << " goods lines by key search, "
                                       << actualGoods.size() << " read";
  for (size_t k = 0; k < expectedGoods.size(); ++k)
    if (std::memcmp(expectedGoods[k].get(), actualGoods[k].get(), sizeof(GoodsLine)) != 0)
      return testing::AssertionFailure() << "goods line " << k << " differs";
  return testing::AssertionSuccess();
}

}  // namespace keysearch
