/*
 * Builds the SQL for an air waybill's or a bag's parcel list, reads the JSON replies into
 * ParcelRow cells, and derives each row's value and its chargeable and actual weights. ParcelSums
 * keeps running totals of those rows. ReadParcelList sends the whole-list query first. When the
 * reply says more rows remain, it reads the list again in pages keyed by record id and sorts the
 * result back into loading order. Each column type array must match its SELECT list column for
 * column. The file also builds the bag-item delete calls and the report of multi-piece waybills
 * that lack pieces.
 */
#include "consolidation/AwbParcels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "common/FieldCheck.h"
#include "common/GbkText.h"
#include "common/Json.h"
#include "common/TextCodec.h"
#include "refdata/SqlRunner.h"
#include "server/PagedList.h"
#include "server/ServerLink.h"

namespace awb {

namespace {

// A text column's type: bit 16 set and the width in the low 16 bits, e.g. C(32) is 65568.
constexpr uint32_t C(unsigned width) { return (1u << 16) + width; }
const uint32_t kL = AcsTypeEntry(kSqlCSLong);
const uint32_t kD = AcsTypeEntry(kSqlCDouble);
const uint32_t kT = AcsTypeEntry(kSqlCTimestamp);

// 34 types: the 32 columns of kParcelColumnsSql, then c.cnum, then d.daddawb, as AwbParcelSql
// selects them when pastLoading is false.
const std::array<uint32_t, 34> kParcelTypes = {
    kL,    C(32), C(32), kL,    kD,    C(16), C(64), C(256), C(256), C(4),  kL,    C(4),
    kT,    C(16), C(256), kL,   C(32), kT,    C(32), C(128), kL,     kL,    kL,    kL,
    C(16), kL,    kL,    C(256), kL,   C(32), C(32), C(32), C(32),  kT};
// The past-loading query drops c.cnum, so the same first 32 types are followed directly by the
// timestamp of d.daddawb.
const std::array<uint32_t, 33> kParcelTypesPast = [] {
  std::array<uint32_t, 33> t{};
  std::copy(kParcelTypes.begin(), kParcelTypes.begin() + 32, t.begin());
  t[32] = kT;
  return t;
}();
// One type for each of the six columns that MultiPieceSql selects.
const std::array<uint32_t, 6> kMultiPieceTypes = {kL, C(32), C(32), kL, kL, C(32)};

const char kParcelColumnsSql[] =
    "SELECT a.irid,a.cnum,a.cserviceno,a.iitem,a.fweights,a.cemskind,a.cdes,a.caddr,a.cgoods,a.cmoney,"
    "a.idvalue,a.cpaydir,a.ddate,a.cmark,a.cmemo,b.wpos,b.cinput,b.ddate AS dbd,c.cno,a.ccity,c.ilong,"
    "c.iwidth,c.iheight,c.iweight,a.clwh,c.iquantity,c.iprice,c.cgoods,d.ixid,d.cxno,a.ccno,a.crno";
const char kParcelJoinSql[] =
    " AS b ON(a.irid=b.irid) INNER JOIN brantle.dbo.client_rec_xbag AS d ON(d.ixid=b.ixid) LEFT OUTER JOIN "
    "brantle.dbo.client_rec_weight_detail AS c ON(a.irid=c.irid AND b.wpos=c.wpos)";

// Widens each byte on its own, which keeps only ASCII text such as Printf's output intact.
std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Output longer than 127 characters is cut by snprintf.
std::u16string Printf(const char* format, auto... values) {
  char text[128];
  std::snprintf(text, sizeof text, format, values...);
  return Ascii(text);
}

std::u16string Cut(std::u16string text, size_t n) {
  if (text.size() > n) text.resize(n);
  return text;
}

// The waybill number converted to GBK, cut to 30 bytes and quoted for the WHERE clause.
std::string Number(std::u16string_view awbNumber) {
  return QuoteSqlNarrow(GbkCopyN(GbkFromWide(awbNumber), 30));
}

}  // namespace

const std::array<ParcelColumnSpec, kParcelColumns> kParcelListColumns = {{
    {30076, 50, false},  {370010, 85, false}, {30002, 85, false},  {30003, 85, false},
    {30045, 85, false},  {30041, 85, false},  {30026, 60, false},  {30111, 50, false},
    {30031, 80, true},   {370011, 50, true},  {30072, 50, true},   {370012, 80, true},
    {370013, 80, true},  {370014, 80, true},  {370015, 80, true},  {30073, 85, false},
    {30001, 85, false},  {30013, 85, false},  {30011, 85, false},  {30113, 52, false},
    {30070, 75, false},  {30040, 60, false},  {30022, 85, false},  {420010, 85, false},
    {360046, 110, false}, {30083, 85, false}, {0, 0, true}}};

void ParcelSums::Add(const ParcelRow& r) {
  ++rows;
  pieces += r.pieces;
  value += r.value;
  chargeable += r.chargeable;
  volumetricPart += r.volumetricPart;
  actualPart += r.actualPart;
  actual += r.actual;
}

// The row count never goes below zero, while the sums are subtracted whatever the count.
void ParcelSums::Remove(const ParcelRow& r) {
  if (rows > 0) --rows;
  pieces -= r.pieces;
  value -= r.value;
  chargeable -= r.chargeable;
  volumetricPart -= r.volumetricPart;
  actualPart -= r.actualPart;
  actual -= r.actual;
  // Sums of rows that are all gone are exactly 0, not a rounding residue.
  if (rows == 0) *this = ParcelSums{};
}

// Chargeable kilograms rounded to whole grams, e.g. 2.5 kg gives 2500.
int32_t ParcelSums::ChargeableGrams() const {
  return static_cast<int32_t>(std::llround(chargeable * 1000));
}

// With afterIrid at 0 or above, this is a page query: only record ids above it, ordered by irid
// and wpos so a waybill's rows stay together. With -1 it is the whole list in bag-loading then
// bagging order. pastLoading switches to the _u item table and omits c.cnum.
std::string AwbParcelSql(std::u16string_view awbNumber, bool pastLoading, int32_t afterIrid) {
  std::string sql = kParcelColumnsSql;
  if (!pastLoading) sql += ",c.cnum";
  sql += ",d.daddawb FROM brantle.dbo.client_rec AS a INNER JOIN brantle.dbo.";
  sql += pastLoading ? "client_rec_xbag_item_u" : "client_rec_xbag_item";
  sql += kParcelJoinSql;
  sql += " WHERE d.cawb='" + Number(awbNumber) + "'";
  if (afterIrid >= 0) return sql + " AND a.irid>" + std::to_string(afterIrid) + " ORDER BY a.irid,b.wpos";
  return sql + " ORDER BY d.daddawb,b.ddate";
}

std::span<const uint32_t> AwbParcelTypes(bool pastLoading) {
  if (pastLoading) return kParcelTypesPast;
  return kParcelTypes;
}

// Selects neither c.cnum nor d.daddawb, so its rows match BagParcelTypes' 32 types.
std::string BagParcelSql(int32_t bagId, int32_t afterIrid) {
  std::string sql = kParcelColumnsSql;
  sql += " FROM brantle.dbo.client_rec AS a INNER JOIN brantle.dbo.client_rec_xbag_item";
  sql += kParcelJoinSql;
  sql += " WHERE d.ixid=";
  sql += std::to_string(bagId);
  if (afterIrid >= 0) {
    sql += " AND a.irid>";
    sql += std::to_string(afterIrid);
    sql += " ORDER BY a.irid,b.wpos";
    return sql;
  }
  sql += " ORDER BY b.ddate";
  return sql;
}

// Fills rows and reports whether the list came back whole, came back cut, or does not exist.
ParcelListRead ReadParcelList(const ParcelQuery& query, const std::function<std::string(int32_t afterIrid)>& sqlOf,
                              std::span<const uint32_t> types, bool withPieceNumber, const DimensionRules& rules,
                              std::vector<ParcelRow>& rows) {
  auto ask = [&](int32_t after, std::string& reply) {
    // Without a query function the length is 0, and that is what ReadReply classifies.
    return query ? query(sqlOf(after), types, reply) : 0;
  };
  std::string reply;
  const int length = ask(-1, reply);
  switch (pagedlist::ReadReply(length, reply)) {
    case pagedlist::Reply::kFailed:
    // A failed reply and a cut reply are both reported as kCut, and nothing is added to rows.
    case pagedlist::Reply::kCut: return ParcelListRead::kCut;
    case pagedlist::Reply::kEmpty: return ParcelListRead::kNoList;
    case pagedlist::Reply::kRows: break;
  }
  // The first reply already holds every row, so it is parsed directly in its own order.
  if (!pagedlist::MoreRows(reply)) {
    ReadParcelRows(reply, withPieceNumber, rules, rows);
    return ParcelListRead::kWhole;
  }
  // Cut: the whole list again, page by page of record ids, each waybill's
  // rows in one page (a reply may end inside them).
  std::vector<ParcelRow> paged;
  // The first reply's rows are not kept here; the list is reread from id 0. Each page's highest
  // waybill id becomes the next page's starting point.
  const pagedlist::Outcome pages = pagedlist::ReadPages(
      [&](uint32_t after, std::string& page) { return ask(static_cast<int32_t>(after), page); },
      [&](std::string_view page) -> uint32_t {
        const size_t before = paged.size();
        ReadParcelRows(page, withPieceNumber, rules, paged);
        uint32_t highest = 0;
        for (size_t i = before; i < paged.size(); ++i)
          highest = std::max(highest, static_cast<uint32_t>(std::max(paged[i].waybillId, 0)));
        return highest;
      },
      {}, "0");
  // Restores the whole-list order by comparing the timestamp texts as strings. The sort is stable,
  // so ties keep the irid and wpos order of the pages.
  std::stable_sort(paged.begin(), paged.end(), [](const ParcelRow& a, const ParcelRow& b) {
    if (a.bagLoadedAt != b.bagLoadedAt) return a.bagLoadedAt < b.bagLoadedAt;
    return a.itemBaggedAt < b.itemBaggedAt;
  });
  rows.insert(rows.end(), std::make_move_iterator(paged.begin()), std::make_move_iterator(paged.end()));
  return pages.failed || pages.cut ? ParcelListRead::kCut : ParcelListRead::kWhole;
}

// The first 32 entries of kParcelTypes, matching BagParcelSql's columns.
std::span<const uint32_t> BagParcelTypes() { return std::span<const uint32_t>(kParcelTypes.data(), 32); }

// pieces is at least 1. Value in hundredths comes from the piece's quantity times price when both
// are positive; otherwise the declared value is split per piece with integer division, e.g. 1000
// over 3 pieces gives 333.
void ApplyParcelRules(const ParcelValues& v, const DimensionRules& rules, ParcelRow& row) {
  row.pieces = std::max(v.iitem, 1);
  if (v.iquantity > 0 && v.iprice > 0)
    row.value = static_cast<int64_t>(v.iquantity) * v.iprice;
  else
    row.value = v.idvalue / row.pieces;
  int32_t l = 0, w = 0, h = 0;
  char letter = 0;
  if (rules.parse) letter = rules.parse(v.clwh, l, w, h);
  auto volumetric = [&rules](int32_t a, int32_t b, int32_t c, char k) {
    return rules.volumetric ? rules.volumetric(a, b, c, k) : 0;
  };
  row.volumetricPart = row.actualPart = 0;
  // A single-piece row uses the volumetric grams only when clwh is longer than 4 characters.
  // Chargeable is the larger of that and the actual weight, e.g. 6000 g volumetric and 4.5 kg
  // actual give 6.000, counted as the volumetric part.
  if (v.iitem <= 1) {
    double vol = 0;
    if (v.clwh.size() > 4) {
      vol = volumetric(l, w, h, letter) * 0.001;
      row.volumetricPart = vol;
    } else {
      row.actualPart = v.fweights;
    }
    row.actual = v.fweights;
    row.chargeable = std::max(vol, v.fweights);
  } else {
    const int32_t pieceVol =
        v.ilong > 0 && v.iwidth > 0 && v.iheight > 0 ? volumetric(v.ilong, v.iwidth, v.iheight, letter) : 0;
    if (v.ilong > 0 && v.iwidth > 0 && v.iheight > 0 && pieceVol > v.iweight) {
      row.chargeable = pieceVol * 0.001;
      row.volumetricPart = row.chargeable;
      row.actual = v.iweight / 1000.0;
    } else if (v.iweight > 0) {
      row.chargeable = row.actual = v.iweight / 1000.0;
      row.actualPart = row.chargeable;
    } else {
      row.chargeable = row.actual = v.fweights / row.pieces;
      row.actualPart = row.chargeable;
    }
  }
  // These cells are rewritten from the derived values, e.g. value 12345 shows as 123.45.
  row.cells[kParcelValue] = Printf("%.2f", row.value / 100.0);
  row.cells[kParcelCharge] = Printf("%.3f", row.chargeable);
  row.cells[kParcelActual] = Printf("%.3f", row.actual);
}

// Column numbers are positions in the SELECT list. Position 32 is c.cnum only when withPieceNumber
// is set, which moves the bag-loading timestamp from 32 to 33.
void ReadParcelRows(std::string_view reply, bool withPieceNumber, const DimensionRules& rules,
                    std::vector<ParcelRow>& rows) {
  ForEachReplyRow(reply, [&](std::string_view object) {
    JsonRowIndex r(object);
    auto text = [&r](int column, size_t n) { return r.GetWString(std::to_string(column), n); };
    auto integer = [&r](int column) { return r.GetInt(std::to_string(column), 0); };
    ParcelRow row;
    row.waybillId = integer(0);
    row.position = integer(15);
    row.bagId = integer(28);
    ParcelValues v;
    v.iitem = integer(3);
    v.fweights = r.GetDouble("4", 0);
    v.idvalue = integer(10);
    v.ilong = integer(20);
    v.iwidth = integer(21);
    v.iheight = integer(22);
    v.iweight = integer(23);
    v.clwh = r.GetString("24", 15);
    v.iquantity = integer(25);
    v.iprice = integer(26);
    auto& c = row.cells;
    const std::u16string serviceNo = text(2, 31);
    c[kParcelPiece] = text(18, 31);
    if (c[kParcelPiece].empty() && withPieceNumber) c[kParcelPiece] = text(32, 31);
    // A row with no piece number falls back to the service number when it has fewer than two
    // items, and to "-" otherwise.
    if (c[kParcelPiece].empty()) c[kParcelPiece] = v.iitem < 2 ? serviceNo : u"-";
    c[kParcelNum] = text(1, 31);
    c[kParcelServiceNo] = serviceNo;
    c[4] = text(30, 31);
    c[5] = text(31, 31);
    // The piece's own goods text (c.cgoods) wins, and the waybill's a.cgoods fills in when it is
    // empty.
    c[6] = text(27, 255);
    if (c[6].empty()) c[6] = text(8, 255);
    c[7] = text(9, 3);
    c[kParcelPosition] = Printf("%d", row.position);
    c[kParcelItems] = Printf("%d", v.iitem);
    c[11] = Printf("%.3f", v.fweights);
    c[14] = text(24, 15);
    c[15] = text(5, 15);
    c[16] = text(6, 63);
    c[17] = text(19, 127);
    c[18] = text(7, 255);
    c[19] = text(11, 3);
    // Dates are cut to 10 characters and the item's bagged time to 16, while itemBaggedAt keeps
    // the full 30 for sorting.
    c[20] = Cut(text(12, 30), 10);
    c[21] = text(13, 15);
    c[22] = text(14, 255);
    c[kParcelBagNo] = text(29, 31);
    c[24] = Cut(text(17, 30), 16);
    c[25] = text(16, 31);
    row.itemBaggedAt = text(17, 30);
    row.bagLoadedAt = text(withPieceNumber ? 33 : 32, 30);
    c[kParcelBagId] = Printf("%d", row.bagId);
    ApplyParcelRules(v, rules, row);
    rows.push_back(std::move(row));
  });
}

// The whole-waybill call uses the itemm procedure and passes no position. The user name is
// narrowed to 30 characters and quoted.
std::string PullSql(bool wholeWaybill, int32_t bagId, int32_t waybillId, int32_t position,
                    std::u16string_view userName) {
  const std::string user = "'" + NarrowFieldFromWide(userName, 30, true) + "'";
  if (wholeWaybill)
    return "{?=CALL brantle.dbo.cp_client_rec_xbag_itemm_del(" + std::to_string(bagId) + "," +
           std::to_string(waybillId) + "," + user + ",1)}";
  return "{?=CALL brantle.dbo.cp_client_rec_xbag_item_del(" + std::to_string(bagId) + "," +
         std::to_string(waybillId) + "," + std::to_string(position) + "," + user + ",1)}";
}

// Maps a delete call's refusal code to a text id: -2 and -3 share one, and any other code gives 0.
int32_t PullRefusalText(int32_t code) {
  switch (code) {
    case -5: return 410116;
    case -4: return 410115;
    case -3:
    case -2: return 360062;
    default: return 0;
  }
}

// Only waybills with more than one item are selected. Unlike the other page queries, the id filter
// applies only for afterIrid above 0.
std::string MultiPieceSql(std::u16string_view awbNumber, bool pastLoading, int32_t afterIrid) {
  return std::string("SELECT a.irid,a.cnum,a.cserviceno,a.iitem,b.wpos,d.cxno FROM brantle.dbo.client_rec AS a "
                     "INNER JOIN brantle.dbo.") +
         (pastLoading ? "client_rec_xbag_item_u" : "client_rec_xbag_item") +
         " AS b ON(a.irid=b.irid) INNER JOIN brantle.dbo.client_rec_xbag AS d ON(d.ixid=b.ixid) WHERE d.cawb='" +
         Number(awbNumber) + "' AND a.iitem>1" +
         (afterIrid > 0 ? " AND a.irid>" + std::to_string(afterIrid) : std::string()) + " ORDER BY a.irid,b.wpos";
}

// The record id of the reply's last row, or 0 when it has none.
int32_t LastReplyIrid(std::string_view reply) {
  int32_t last = 0;
  ForEachReplyRow(reply, [&last](std::string_view object) { last = JsonRowIndex(object).GetInt("0", 0); });
  return last;
}

std::span<const uint32_t> MultiPieceTypes() { return kMultiPieceTypes; }

// Right-aligned in three places with a leading blank, e.g. 7 gives "  7".
std::u16string Count3(uint32_t value) { return Printf("% 3u", value); }

// Rows from every reply are grouped by record id, and found counts the bag items seen for each.
// Replies of 9 bytes or fewer, or without a "List" key, are skipped. With no rows at all the
// report is left untouched and false is returned.
bool BuildMultiPieceReport(const std::vector<std::string>& replies,
                           const std::function<std::u16string(const std::u16string&, const std::u16string&,
                                                              const std::u16string&, const std::u16string&)>& lineText,
                           MultiPieceReport& report) {
  struct Group {
    std::u16string number;
    uint32_t pieces = 0, found = 0;
  };
  std::map<int32_t, Group> groups;
  for (const std::string& reply : replies) {
    if (reply.size() <= 9 || JsonFindKey("List", reply) == kJsonNone) continue;
    ForEachReplyRow(reply, [&groups](std::string_view object) {
      JsonRowIndex r(object);
      Group& g = groups[r.GetInt("0", 0)];
      g.number = r.GetWString("1", 30);
      g.pieces = static_cast<uint32_t>(std::max(r.GetInt("3", 0), 0));
      ++g.found;
    });
  }
  if (groups.empty()) return false;
  report = MultiPieceReport{};
  for (const auto& [id, g] : groups) {
    ++report.groups;
    // A waybill with all its pieces found only counts as a group. Otherwise it adds a line, e.g. 3
    // pieces with 2 found gives a missing count of 1.
    if (g.found >= g.pieces) continue;
    ++report.incomplete;
    report.lines += lineText(g.number, Count3(g.pieces), Count3(g.found), Count3(g.pieces - g.found));
  }
  return true;
}

// Volumetric part plus actual part with their sum, e.g. "6.000+4.500=10.500".
std::u16string WeightPartsText(const ParcelSums& s) {
  return Printf("%.3f+%.3f=%.3f", s.volumetricPart, s.actualPart, s.volumetricPart + s.actualPart);
}

}  // namespace awb
