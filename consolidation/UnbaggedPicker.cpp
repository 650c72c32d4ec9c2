/*
 * Builds the picker's date and number-list queries, reads them from the server page by page, and
 * turns each reply row into grid rows. LoadUnbaggedRows drives the flow: each page's JSON objects
 * go through ReadSource into AddUnbaggedRows, which fills the rows and notes multi-piece waybills
 * that already have pieces in bags. Those ids feed BaggedPositionsQueries, and DropBaggedPieces
 * removes the rows of the pieces those queries return. UnbaggedPageQuery rewrites a statement for
 * each page, and AppendUnbaggedRows later copies the finished rows into the grid in one block.
 */
#include "consolidation/UnbaggedPicker.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include "common/FieldCheck.h"
#include "common/Json.h"
#include "common/TextCodec.h"
#include "consolidation/PagedQuery.h"
#include "print/PrintText.h"
#include "server/ServerLink.h"
#include "server/ServerLinkSupport.h"
#include "ui/ListGrid.h"
#include "ui/ListGridModel.h"

namespace {

// The date query reaches back this many days from the given day, compared on the date part only.
constexpr int kDaysBack = 60;

// The column order fixes the reply keys "0" to "23" that ReadSource reads, and it must stay in
// step with kTypes; ordering by a.irid,c.wpos keeps a waybill's piece rows together.
constexpr char16_t kColumns[] =
    u"a.irid,a.cnum,a.cserviceno,a.iitem,a.fweights,a.cemskind,a.cdes,a.cgoods,a.idvalue,"
    u"a.ddate,a.cmark,c.cno,a.ccity,c.ilong,c.iwidth,c.iheight,c.iweight,a.clwh,c.iquantity,"
    u"c.iprice,c.cgoods,ISNULL(c.wpos,0),a.creserve,a.ixbag";

// The left outer join keeps waybills that have no weight-detail rows; their c columns come back
// null, and their position comes back as 0 through ISNULL, which AddUnbaggedRows takes as "no
// piece rows".
constexpr char16_t kTables[] =
    u" FROM brantle.dbo.client_rec AS a INNER JOIN brantle.dbo.client_arc AS b "
    u"ON(a.icid=b.icid) LEFT OUTER JOIN brantle.dbo.client_rec_weight_detail AS c "
    u"ON(a.irid=c.irid)";

// One entry per column of kColumns, in the same order: 24 entries.
const uint32_t kTypes[] = {
    AcsTypeEntry(kSqlCSLong),     AcsTypeEntry(kSqlCChar, 32),  AcsTypeEntry(kSqlCChar, 32),
    AcsTypeEntry(kSqlCSLong),     AcsTypeEntry(kSqlCDouble),    AcsTypeEntry(kSqlCChar, 16),
    AcsTypeEntry(kSqlCChar, 64),  AcsTypeEntry(kSqlCChar, 256), AcsTypeEntry(kSqlCSLong),
    AcsTypeEntry(kSqlCTimestamp), AcsTypeEntry(kSqlCChar, 16),  AcsTypeEntry(kSqlCChar, 32),
    AcsTypeEntry(kSqlCChar, 128), AcsTypeEntry(kSqlCSLong),     AcsTypeEntry(kSqlCSLong),
    AcsTypeEntry(kSqlCSLong),     AcsTypeEntry(kSqlCSLong),     AcsTypeEntry(kSqlCChar, 16),
    AcsTypeEntry(kSqlCSLong),     AcsTypeEntry(kSqlCSLong),     AcsTypeEntry(kSqlCChar, 256),
    AcsTypeEntry(kSqlCSLong),     AcsTypeEntry(kSqlCChar, 32),  AcsTypeEntry(kSqlCSLong)};

// The two columns (irid, wpos) of the bagged-positions queries.
const uint32_t kPositionTypes[] = {AcsTypeEntry(kSqlCSLong), AcsTypeEntry(kSqlCSLong)};

std::u16string StationCondition(std::u16string_view station) {
  // The station is cut to 15 characters before quoting; when the quoted text is empty no condition
  // is added, and the query is not limited to any station.
  const std::u16string quoted = QuoteSql(station.substr(0, 15));
  return quoted.empty() ? std::u16string() : u" AND b.cstation='" + quoted + u"'";
}

std::u16string Cut(const std::u16string& text, size_t room) { return text.substr(0, room); }

}  // namespace

std::u16string UnbaggedDateQuery(const UnbaggedFilter& filter, std::u16string_view station,
                                 QDate today) {
  const QDate start = today.addDays(-kDaysBack);
  // UnbaggedPageQuery finds this exact "SELECT TOP " prefix and rewrites the cap on each page.
  std::u16string sql = u"SELECT TOP 50000 ";
  sql += kColumns;
  sql += kTables;
  sql += Printf16(" WHERE a.ddate>='%04d.%02d.%02d'", start.year(), start.month(), start.day());
  // An empty cawb means not on a master air waybill; ixbag counts bagged pieces, so a 3-piece
  // waybill with 2 in bags still qualifies and one with 3 does not.
  sql += u" AND a.cawb='' AND (a.ixbag IS NULL OR a.ixbag<a.iitem)";
  sql += StationCondition(station);
  // Each filter is cut to its column room before quoting, and a filter that comes out empty adds
  // no condition.
  if (auto kind = QuoteSql(Cut(filter.serviceKind, 15)); !kind.empty())
    sql += u" AND a.cemskind='" + kind + u"'";
  if (auto destination = QuoteSql(Cut(filter.destination, 63)); !destination.empty())
    sql += u" AND a.cdes='" + destination + u"'";
  if (auto reserve = MakeSqlLikePattern(Cut(filter.reserve, 30), 2); !reserve.empty())
    sql += u" AND a.creserve LIKE '" + reserve + u"'";
  if (auto label = MakeSqlLikePattern(Cut(filter.label, 15), 2); !label.empty())
    sql += u" AND a.cmark LIKE '" + label + u"'";
  // UnbaggedPageQuery locates this exact ORDER BY with rfind and inserts the page condition before
  // it, so the text must end this way.
  sql += u" ORDER BY a.irid,c.wpos";
  return sql;
}

std::u16string UnbaggedNumberListQuery(const std::vector<std::u16string>& numbers,
                                       bool waybillNumbers, std::u16string_view station) {
  // Numbers that quote to empty are skipped; with none left the query is empty, and
  // LoadUnbaggedRows then answers kUnchanged without asking the server.
  std::u16string list;
  for (const std::u16string& number : numbers) {
    const std::u16string quoted = QuoteSql(number);
    if (quoted.empty()) continue;
    if (!list.empty()) list += u',';
    list += u"'" + quoted + u"'";
  }
  if (list.empty()) return {};
  // No TOP cap here, so paging only adds the id condition and the row limit of AddUnbaggedRows
  // bounds the list.
  std::u16string sql = u"SELECT ";
  sql += kColumns;
  sql += kTables;
  sql += u"WHERE a.cawb='' AND (a.ixbag IS NULL OR a.ixbag<a.iitem)";
  sql += StationCondition(station);
  sql += waybillNumbers ? u" AND a.cnum IN(" : u" AND a.cserviceno IN(";
  sql += list + u") ORDER BY a.irid,c.wpos";
  return sql;
}

PieceWeight PieceWeights(const PieceWeightRules& rules, int32_t length, int32_t width,
                         int32_t height, int32_t grams, std::u16string_view dimensionText,
                         double weight, int32_t pieces) {
  PieceWeight result;
  // parseDimensions fills l, w and h from the GBK dimension text and returns a letter that is
  // handed on to volumetricWeight.
  const std::string text = GbkFromWide(dimensionText);
  int32_t l = 0, w = 0, h = 0;
  const char letter = rules.parseDimensions ? rules.parseDimensions(text, l, w, h) : 0;
  // The rule's result is divided by 1000 to give kg; without a rule the volumetric weight is 0.
  auto volumetric = [&](int32_t a, int32_t b, int32_t c) {
    return rules.volumetricWeight ? rules.volumetricWeight(a, b, c, letter) / 1000.0 : 0.0;
  };
  double share = weight;
  // For several pieces each row weighs its share: a 9 kg waybill of 3 pieces has a share of 3 kg.
  // A piece without full dimensions but with 2500 grams gets 2.5 kg for both weights, and its
  // chargeable weight is then raised to 3 kg.
  if (pieces > 1) {
    share = weight / pieces;
    if (length < 1 || width < 1 || height < 1) {
      result.chargeable = result.actual = grams >= 1 ? grams / 1000.0 : share;
    } else {
      result.chargeable = volumetric(length, width, height);
      result.actual = grams / 1000.0;
      // A piece's own dimensions replace any parsed from the text; without them the parsed values
      // stay and still fill the dimension text.
      l = length;
      w = width;
      h = height;
    }
  } else {
    result.actual = weight;
    // A single piece takes its volumetric weight from the waybill's dimension text, and only when
    // that text is longer than 4 characters.
    result.chargeable = dimensionText.size() > 4 ? volumetric(l, w, h) : 0;
  }
  result.chargeable = std::max(result.chargeable, share);
  // The dimension text is filled only when all three sides are positive.
  if (l > 0 && w > 0 && h > 0) result.dimensions = Printf16("%d*%d*%d", l, w, h);
  return result;
}

std::u16string PieceKey(int32_t waybillId, int32_t position) {
  // For example, id 4521 at position 2 gives 0000004521002.
  return Printf16("%010u%03u", static_cast<unsigned>(waybillId), static_cast<unsigned>(position));
}

std::u16string UnbaggedRow::Cell(int column) const {
  // Unfolded rows share one set of texts, so their piece and key cells are computed from the row's
  // position; other cells come from the texts, or are empty without texts or for an out-of-range
  // column.
  if (unfolded && column == kUnbaggedPieceColumn) return Printf16("%d", position);
  if (unfolded && column == kUnbaggedKeyColumn) return PieceKey(waybillId, position);
  return texts && column >= 0 && column < kUnbaggedColumns ? (*texts)[static_cast<size_t>(column)]
                                                           : std::u16string();
}

void AppendUnbaggedRows(CListGrid& grid, const std::vector<UnbaggedRow>& rows) {
  GridTextRows block(kUnbaggedColumns);
  block.Reserve(rows.size(), rows.size() * 8 * kUnbaggedColumns);
  for (const UnbaggedRow& r : rows) {
    for (int c = 0; c < kUnbaggedColumns; ++c) {
      if (r.unfolded && (c == kUnbaggedPieceColumn || c == kUnbaggedKeyColumn)) {
        block.AddCell(QStringView(r.Cell(c)));
      } else if (r.texts) {
        block.AddCell(QStringView((*r.texts)[static_cast<size_t>(c)]));
      } else {
        block.AddCell(QStringView());
      }
    }
    // The waybill id becomes the grid row's id, so all the unfolded rows of a waybill share one
    // id.
    block.EndRow(r.waybillId);
  }
  grid.AppendRows(std::move(block));
}

void AddUnbaggedRows(const UnbaggedSource& s, bool perWaybillItems, const PieceWeightRules& rules,
                     std::vector<UnbaggedRow>& rows, std::vector<int32_t>& partlyBagged) {
  auto note = [&](int32_t id) {
    // An id is added only when it differs from the last one noted; replies come ordered by irid,
    // so a waybill with several reply rows is noted once.
    if (partlyBagged.empty() || partlyBagged.back() != id) partlyBagged.push_back(id);
  };
  // Once the limit is reached, further reply rows are dropped; LoadUnbaggedRows still counts them
  // in taken.
  if (static_cast<int>(rows.size()) >= kUnbaggedRowLimit) return;
  if (s.waybillId < 1) return;
  // A piece count of 0 or below counts as 1, which also keeps the value and weight divisions away
  // from zero.
  const int32_t n = std::max(s.pieces, 1);
  auto texts = std::make_shared<UnbaggedCells>();
  auto& c = *texts;
  c[0] = Printf16("%d", s.waybillId);
  c[2] = s.number;
  c[3] = s.transferNumber;
  c[5] = Printf16("%d", s.pieces);
  c[10] = s.serviceKind;
  c[11] = s.destination;
  c[12] = s.city;
  c[13] = s.pieceGoods.empty() ? s.goods : s.pieceGoods;
  // The value is in hundredths: quantity 2 at price 1550 gives 3100, shown as "31.00"; without
  // both, a declared 10000 over 4 pieces gives 2500, "25.00" (integer division).
  const int64_t value = s.quantity >= 1 && s.price >= 1
                            ? static_cast<int64_t>(s.quantity) * s.price
                            : s.declaredValue / n;
  c[14] = Printf16("%.2f", static_cast<double>(value) / 100.0);
  c[15] = s.date.substr(0, 10);
  c[16] = s.label;
  c[17] = s.reserve;
  const PieceWeight pw =
      PieceWeights(rules, s.length, s.width, s.height, s.grams, s.dimensionText, s.weight, n);
  c[7] = Printf16("%.3f", pw.chargeable);
  c[8] = Printf16("%.3f", pw.actual);
  c[9] = pw.dimensions;
  UnbaggedRow row;
  row.waybillId = s.waybillId;
  // A multi-piece waybill without piece rows unfolds into n rows with positions 1 to n that share
  // one set of texts; keyed and unfolded let DropBaggedPieces match them and Cell compute their
  // piece and key.
  if (!perWaybillItems && n > 1 && s.piecePosition == 0) {
    c[1].assign(1, u'-');
    c[6] = Printf16("%.3f", s.weight / n);
    row.texts = std::move(texts);
    row.keyed = row.unfolded = true;
    // The limit can stop partway through a waybill's pieces.
    for (int32_t k = 1; k <= n && static_cast<int>(rows.size()) < kUnbaggedRowLimit; ++k) {
      row.position = k;
      rows.push_back(row);
    }
    // Some of its pieces are in bags, so their positions are fetched later and those rows are
    // dropped.
    if (s.bagged > 0) note(s.waybillId);
    return;
  }
  // This covers a piece row, or a waybill shown as one item; a position of 0 is shown as 1.
  c[1] = s.pieceNumber.empty() ? s.transferNumber : s.pieceNumber;
  c[4] = Printf16("%d", std::max(s.piecePosition, 1));
  c[6] = Printf16("%.3f", s.weight);
  // Only a multi-piece waybill's rows carry a key and are keyed, so a single-piece row is never
  // matched by DropBaggedPieces.
  if (n > 1) {
    c[18] = PieceKey(s.waybillId, s.piecePosition);
    row.keyed = true;
    row.position = s.piecePosition;
  }
  // With per-waybill items on, nothing is noted, so no row is dropped for pieces already in bags.
  if (!perWaybillItems && n > 1 && s.bagged > 0) note(s.waybillId);
  row.texts = std::move(texts);
  rows.push_back(std::move(row));
}

void DropBaggedPieces(std::vector<UnbaggedRow>& rows, const std::vector<BaggedPiece>& bagged) {
  if (bagged.empty()) return;
  // Each bagged piece takes out the first row of its key: counted by key,
  // the rows dropped in one pass.
  auto key = [](int32_t waybillId, int32_t position) {
    // The id fills the high 32 bits and the position the low 32. The casts go through uint32_t, so
    // a negative value cannot sign-extend into the other half.
    return static_cast<uint64_t>(static_cast<uint32_t>(waybillId)) << 32 |
           static_cast<uint32_t>(position);
  };
  std::unordered_map<uint64_t, int> left;
  left.reserve(bagged.size());
  // A piece listed twice counts twice and removes two rows of its key.
  for (const BaggedPiece& piece : bagged) ++left[key(piece.waybillId, piece.position)];
  std::erase_if(rows, [&](const UnbaggedRow& row) {
    if (!row.keyed) return false;
    const auto it = left.find(key(row.waybillId, row.position));
    if (it == left.end() || it->second == 0) return false;
    --it->second;
    return true;
  });
}

// The page condition uses the last waybill id of the previous page; TOP is cut by the reply rows
// taken so far.
std::string UnbaggedPageQuery(const std::string& query, uint32_t lastId, size_t taken) {
  std::string sql = query;
  // A list capped by TOP keeps its cap over all its pages.
  static const std::string top = "SELECT TOP ";
  if (sql.starts_with(top)) {
    // digits is the position of the space that ends the cap number.
    const size_t digits = sql.find(' ', top.size());
    const long cap = std::strtol(sql.c_str() + top.size(), nullptr, 10);
    // The cap never goes below 1: a cap of 50000 with 12000 taken asks for 38000, and with 50000
    // taken it asks for 1.
    const long rest = std::max<long>(cap - static_cast<long>(taken), 1);
    sql.replace(top.size(), digits - top.size(), std::to_string(rest));
  }
  static const std::string order = " ORDER BY a.irid,c.wpos";
  const size_t at = sql.rfind(order);
  const std::string condition = " AND a.irid>" + std::to_string(lastId);
  // Without the ORDER BY text no id condition is added.
  if (at != std::string::npos) sql.insert(at, condition);
  return sql;
}

std::vector<std::string> BaggedPositionsQueries(const std::vector<int32_t>& waybillIds) {
  std::vector<std::string> queries;
  // The ids are split into chunks of 2000: 4500 ids give queries of 2000, 2000 and 500 ids, and no
  // ids give no queries.
  for (size_t from = 0; from < waybillIds.size(); from += kBaggedIdsPerQuery) {
    std::string sql = "SELECT irid,wpos FROM brantle.dbo.client_rec_xbag_item WHERE irid IN (";
    const size_t to = std::min(waybillIds.size(), from + kBaggedIdsPerQuery);
    for (size_t i = from; i < to; ++i) {
      if (i > from) sql += ',';
      sql += std::to_string(static_cast<uint32_t>(waybillIds[i]));
    }
    sql += ')';
    queries.push_back(std::move(sql));
  }
  return queries;
}

namespace {

// The keys are the positions in kColumns; each text cap is one below its char width in kTypes,
// except the date, which is a timestamp.
UnbaggedSource ReadSource(JsonRowIndex& r) {
  UnbaggedSource s;
  s.waybillId = r.GetInt("0", 0);
  s.number = r.GetWString("1", 31);
  s.transferNumber = r.GetWString("2", 31);
  s.pieces = r.GetInt("3", 0);
  s.weight = r.GetDouble("4", 0);
  s.serviceKind = r.GetWString("5", 15);
  s.destination = r.GetWString("6", 63);
  s.goods = r.GetWString("7", 255);
  s.declaredValue = r.GetInt("8", 0);
  s.date = r.GetWString("9", 31);
  s.label = r.GetWString("10", 15);
  s.pieceNumber = r.GetWString("11", 31);
  s.city = r.GetWString("12", 127);
  s.length = r.GetInt("13", 0);
  s.width = r.GetInt("14", 0);
  s.height = r.GetInt("15", 0);
  s.grams = r.GetInt("16", 0);
  s.dimensionText = r.GetWString("17", 15);
  s.quantity = r.GetInt("18", 0);
  s.price = r.GetInt("19", 0);
  s.pieceGoods = r.GetWString("20", 255);
  s.piecePosition = r.GetInt("21", 0);
  s.reserve = r.GetWString("22", 31);
  s.bagged = r.GetInt("23", 0);
  return s;
}

}  // namespace

UnbaggedResult LoadUnbaggedRows(CServerLink& link, const std::u16string& query,
                                bool perWaybillItems, const PieceWeightRules& rules,
                                std::vector<UnbaggedRow>& rows) {
  // The rows are cleared first, so every return leaves either no rows or the rows of this query.
  rows.clear();
  if (query.empty()) return UnbaggedResult::kUnchanged;
  const std::string statement = GbkFromWide(query);
  // The list page by page: the server decides how many rows a reply holds.
  // Each reply row becomes its rows at once; the picker's own count of
  // reply rows holds a TOP cap across the pages.
  size_t taken = 0;
  std::vector<int32_t> partlyBagged;
  const paged::Outcome listed = paged::Read(
      [&link](const std::string& sql, std::string& reply) { return link.SqlQuery(sql, kTypes, &reply); },
      [&](uint32_t last) { return UnbaggedPageQuery(statement, last, taken); },
      [&](std::string_view reply) {
        // A reply without a "List" key is refused by returning false.
        if (JsonFindKey("List", reply) == kJsonNone) return false;
        const std::string_view list = JsonListBody(reply, "List");
        size_t pos = 0;
        std::string_view object;
        JsonRowIndex r;
        while (JsonNextObject(list, pos, object)) {
          r.Reset(object);
          AddUnbaggedRows(ReadSource(r), perWaybillItems, rules, rows, partlyBagged);
          ++taken;
        }
        return true;
      },
      "0");  // a waybill's piece rows come whole
  // A first page cut is no answer to keep the old rows for: the list is
  // said incomplete, empty.
  if (listed.pages == 0 && !listed.cut) {
    rows.clear();
    return UnbaggedResult::kUnchanged;
  }
  // A failed bagged-positions read below marks the result incomplete but keeps the rows.
  bool complete = listed.complete;
  // The bagged pieces of every partly bagged waybill, a few thousand
  // waybills to a query.
  std::vector<BaggedPiece> bagged;
  for (const std::string& sql : BaggedPositionsQueries(partlyBagged)) {
    const paged::Outcome read = paged::Read(
        [&link](const std::string& text, std::string& reply) {
          return link.SqlQuery(text, kPositionTypes, &reply);
        },
        [&sql](uint32_t last) { return sql + " AND irid>" + std::to_string(last) + " ORDER BY irid"; },
        [&bagged](std::string_view reply) {
          if (JsonFindKey("List", reply) == kJsonNone) return false;
          const std::string_view items = JsonListBody(reply, "List");
          size_t at = 0;
          std::string_view object;
          while (JsonNextObject(items, at, object))
            bagged.push_back({JsonGetInt("0", object, 0), JsonGetInt("1", object, 0)});
          return true;
        },
        "0");  // a waybill's bagged pieces come whole
    complete = complete && read.complete;
  }
  // This runs even when a read was incomplete, so the pieces that were found are still left out.
  DropBaggedPieces(rows, bagged);
  return complete ? UnbaggedResult::kLoaded : UnbaggedResult::kIncomplete;
}
