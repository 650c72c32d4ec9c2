// The manifest's query stage: the statements of each layout and item
// table, sent page by page on the record id, the replies judged and read by
// column position, the two tables' rows merged into the manifest's order.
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
#include "server/PagedList.h"
#include "server/ServerLink.h"

namespace manifest {

namespace {

// The query texts as the server expects them: "%s" first takes the ten
// extension columns, then the master air waybill number.
constexpr char kStandardSql[] =
    "SELECT DISTINCT a.cunitname,a.creceiver,a.caddr,a.ccountry,a.cprovince,a.ccity,a.cpostcode"
    ",a.cphone,a.cnum,a.iitem,a.fweights,a.cgoods,a.csunitname,a.csender,a.csaddr,a.cscountry,a"
    ".csprovince,a.cscity,a.cspostcode,a.csphone,a.idvalue,a.cmoney,a.corigin,a.iquantity,a.ipr"
    "ice,a.ibag,a.cpaydir,a.cbag,a.cserviceno,'',0,a.crno,'',0,'',0,0,a.cmark,a.caddrfrom,a.cde"
    "s,a.cmemo,a.clwh,c.cstation,a.fweight,a.cemskind,c.caccount,a.nitemtype,c.cbrief,c.ckind,a"
    ".ccno,a.ccode,a.cpacking,a.ctransnote,a.iivalue,a.irid,a.ireserve,a.creserve,a.fweightb,a."
    "csemail,a.cremail,0,0,0,0,a.cby1,a.cby2,a.cby3,a.cby4,a.cby5,a.ddate,a.dsysdate,d.cxno,d.c"
    "order,d.chno,d.cfrom,d.cdes,d.cstation,d.cstationd,d.ctype,d.cmark,d.ctransnote,d.cby1,d.c"
    "by2,d.cby3,d.cby4,d.cby5,a.nsendway,a.isid,a.cgoodsa,a.cgcodea,a.cgcodeb,a.cgcodec,a.fgcus"
    "tom,a.fgcrate,'','','','',0,0,a.iids,a.iidr,a.iidi,a.csmsnumber,a.crsms,a.fgoods,a.csidcar"
    "d,a.cridcard,d.fweight,a.fgweight,%s FROM brantle.dbo.client_rec AS a INNER JOIN brantle.d"
    "bo.client_arc AS c ON(a.icid=c.icid) INNER JOIN brantle.dbo.client_rec_xbag_item AS e ON(a"
    ".irid=e.irid AND wpos=1) INNER JOIN brantle.dbo.client_rec_xbag AS d ON(d.ixid=e.ixid) WHE"
    "RE d.cawb='%s'"
;
// One row per bag position of each waybill. The item join takes every position, and the left join
// adds that position's weight-detail piece. Its columns are wrapped in ISNULL, so a position
// without detail still yields a row, with empty texts and zeros. The last column, e.wpos, is read
// as column 120.
constexpr char kPieceSql[] =
    "SELECT a.cunitname,a.creceiver,a.caddr,a.ccountry,a.cprovince,a.ccity,a.cpostcode,a.cphone"
    ",a.cnum,a.iitem,a.fweights,a.cgoods,a.csunitname,a.csender,a.csaddr,a.cscountry,a.csprovin"
    "ce,a.cscity,a.cspostcode,a.csphone,a.idvalue,a.cmoney,a.corigin,a.iquantity,a.iprice,a.iba"
    "g,a.cpaydir,a.cbag,a.cserviceno,ISNULL(b.cno,''),ISNULL(b.ibag,0),a.crno,ISNULL(b.crno,'')"
    " AS cbno,ISNULL(b.iweight,0),ISNULL(b.cgoods,''),ISNULL(b.iquantity,0),ISNULL(b.iprice,0),"
    "a.cmark,a.caddrfrom,a.cdes,a.cmemo,a.clwh,c.cstation,a.fweight,a.cemskind,c.caccount,a.nit"
    "emtype,c.cbrief,c.ckind,a.ccno,a.ccode,a.cpacking,a.ctransnote,a.iivalue,a.irid,a.ireserve"
    ",a.creserve,a.fweightb,a.csemail,a.cremail,ISNULL(b.ilong,0),ISNULL(b.iwidth,0),ISNULL(b.i"
    "height,0),ISNULL(b.npercent,0),a.cby1,a.cby2,a.cby3,a.cby4,a.cby5,a.ddate,a.dsysdate,d.cxn"
    "o,d.corder,d.chno,d.cfrom,d.cdes,d.cstation,d.cstationd,d.ctype,d.cmark,d.ctransnote,d.cby"
    "1,d.cby2,d.cby3,d.cby4,d.cby5,a.nsendway,a.isid,a.cgoodsa,a.cgcodea,a.cgcodeb,a.cgcodec,a."
    "fgcustom,a.fgcrate,ISNULL(b.cgoodsa,''),ISNULL(b.cgcodea,''),ISNULL(b.cgcodeb,''),ISNULL(b"
    ".cgcodec,''),ISNULL(b.fgcustom,0),ISNULL(b.fgcrate,0),a.iids,a.iidr,a.iidi,a.csmsnumber,a."
    "crsms,a.fgoods,a.csidcard,a.cridcard,d.fweight,a.fgweight,%s,e.wpos FROM brantle.dbo.clien"
    "t_rec AS a INNER JOIN brantle.dbo.client_arc AS c ON(a.icid=c.icid) INNER JOIN brantle.dbo"
    ".client_rec_xbag_item AS e ON(a.irid=e.irid) INNER JOIN brantle.dbo.client_rec_xbag AS d O"
    "N(d.ixid=e.ixid) LEFT OUTER JOIN brantle.dbo.client_rec_weight_detail AS b ON(a.irid=b.iri"
    "d AND e.wpos=b.wpos) WHERE d.cawb='%s'"
;
// No goods table is joined here: this layout's goods lines come from a separate paged statement,
// kGoodsLinesSql. a.crno sits at column 29 and the waybill's block starts at 30, so positions
// differ from the standard statements. The sms columns and e.wpos follow the extension columns.
constexpr char kGoodsAcrossSql[] =
    "SELECT a.cunitname,a.creceiver,a.caddr,a.ccountry,a.cprovince,a.ccity,a.cpostcode,a.cphone"
    ",a.cnum,a.iitem,a.fweights,a.cgoods,a.csunitname,a.csender,a.csaddr,a.cscountry,a.csprovin"
    "ce,a.cscity,a.cspostcode,a.csphone,a.idvalue,a.cmoney,a.corigin,a.iquantity,a.iprice,a.iba"
    "g,a.cpaydir,a.cbag,a.cserviceno,a.crno,a.cmark,a.caddrfrom,a.cdes,a.cmemo,a.clwh,c.cstatio"
    "n,a.fweight,a.cemskind,c.caccount,a.nitemtype,c.cbrief,c.ckind,a.ccno,a.ccode,a.cpacking,a"
    ".ctransnote,a.iivalue,a.irid,a.ireserve,a.creserve,a.fweightb,a.csemail,a.cremail,a.cby1,a"
    ".cby2,a.cby3,a.cby4,a.cby5,a.ddate,a.dsysdate,d.cxno,d.corder,d.chno,d.cfrom,d.cdes,d.csta"
    "tion,d.cstationd,d.ctype,d.cmark,d.ctransnote,d.cby1,d.cby2,d.cby3,d.cby4,d.cby5,a.nsendwa"
    "y,a.isid,a.cgoodsa,a.cgcodea,a.cgcodeb,a.cgcodec,a.fgcustom,a.fgcrate,a.iids,a.iidr,a.iidi"
    ",a.csidcard,a.cridcard,d.fweight,a.fgweight,%s,a.csmsnumber,a.crsms,e.wpos FROM brantle.db"
    "o.client_rec AS a INNER JOIN brantle.dbo.client_arc AS c ON(a.icid=c.icid) INNER JOIN bran"
    "tle.dbo.client_rec_xbag_item AS e ON(a.irid=e.irid) INNER JOIN brantle.dbo.client_rec_xbag"
    " AS d ON(d.ixid=e.ixid) WHERE d.cawb='%s'"
;
// Joins the waybill's goods lines, so a waybill gives one row per goods line and bag position.
// ISNULL(b.iquantity,-1) lets the reader tell a row that found no goods line (quantity -1) from
// one whose line has a quantity of 0.
constexpr char kGoodsInRowsSql[] =
    "SELECT a.cunitname,a.creceiver,a.caddr,a.ccountry,a.cprovince,a.ccity,a.cpostcode,a.cphone"
    ",a.cnum,a.iitem,a.fweights,a.cgoods,a.csunitname,a.csender,a.csaddr,a.cscountry,a.csprovin"
    "ce,a.cscity,a.cspostcode,a.csphone,a.idvalue,a.cmoney,a.corigin,a.iquantity,a.iprice,a.iba"
    "g,a.cpaydir,a.cbag,a.cserviceno,a.crno,a.cmark,a.caddrfrom,a.cdes,a.cmemo,a.clwh,c.cstatio"
    "n,a.fweight,a.cemskind,c.caccount,a.nitemtype,c.cbrief,c.ckind,a.ccno,a.ccode,a.cpacking,a"
    ".ctransnote,a.iivalue,a.irid,a.ireserve,a.creserve,a.fweightb,a.csemail,a.cremail,a.cby1,a"
    ".cby2,a.cby3,a.cby4,a.cby5,a.ddate,a.dsysdate,d.cxno,d.corder,d.chno,d.cfrom,d.cdes,d.csta"
    "tion,d.cstationd,d.ctype,d.cmark,d.ctransnote,d.cby1,d.cby2,d.cby3,d.cby4,d.cby5,a.nsendwa"
    "y,a.isid,a.cgoodsa,a.cgcodea,a.cgcodeb,a.cgcodec,a.fgcustom,a.fgcrate,a.iids,a.iidr,a.iidi"
    ",ISNULL(b.cgoods,''),ISNULL(b.iquantity,-1),ISNULL(b.fprice,0),ISNULL(b.cgoodsa,''),ISNULL"
    "(b.cgcodea,''),ISNULL(b.cgcodeb,''),ISNULL(b.cgcodec,''),ISNULL(b.fgcustom,0),ISNULL(b.fgc"
    "rate,0),a.csidcard,a.cridcard,d.fweight,ISNULL(b.fgweight,0),%s,a.csmsnumber,a.crsms,e.wpo"
    "s FROM brantle.dbo.client_rec AS a INNER JOIN brantle.dbo.client_arc AS c ON(a.icid=c.icid"
    ") INNER JOIN brantle.dbo.client_rec_xbag_item AS e ON(a.irid=e.irid) INNER JOIN brantle.db"
    "o.client_rec_xbag AS d ON(d.ixid=e.ixid) LEFT OUTER JOIN brantle.dbo.client_rec_goods AS b"
    " ON(a.irid=b.irid) WHERE d.cawb='%s'"
;

// Fills the first "%s" of each main statement: five real columns, then five text columns. The type
// lists end to match: seven doubles (d.fweight, the net weight, fex1..5), then five texts of 128.
constexpr char kExtensionColumns[] =
    "a.fex1,a.fex2,a.fex3,a.fex4,a.fex5,a.cex1,a.cex2,a.cex3,a.cex4,a.cex5";
// Swapped for kCustomerSender when the settings ask for the customer's sender. Both lists have
// eight columns in the same order, so reading by position is unchanged. Replace changes only the
// first occurrence, and each main statement holds this list once.
constexpr char kWaybillSender[] =
    "a.csunitname,a.csender,a.csaddr,a.cscountry,a.csprovince,a.cscity,a.cspostcode,a.csphone";
constexpr char kCustomerSender[] =
    "c.cunitname,c.csender,c.caddr,c.ccountry,c.cprovince,c.ccity,c.cpostcode,c.cphone";
// The item table's join text; a query of the past item table swaps it for kPastItems. The
// lowest-position subquery names the item tables without " AS e", so the swap cannot land there.
constexpr char kOpenItems[] = "brantle.dbo.client_rec_xbag_item AS e";
constexpr char kPastItems[] = "brantle.dbo.client_rec_xbag_item_u AS e";

// Left open: GoodsLinesSql appends the two irid subqueries joined by UNION, closes the bracket and
// adds the paging condition.
constexpr char kGoodsLinesSql[] =
    "SELECT cgoods,iquantity,fprice,cgoodsa,cgcodea,cgcodeb,cgcodec,fgcustom,fgcrate,irid,fgweight"
    " FROM brantle.dbo.client_rec_goods WHERE irid IN(";
// The waybills on the master air waybill through one item table: the first %s takes kOpenItems or
// kPastItems, the second the waybill number.
constexpr char kGoodsLinesInner[] =
    "SELECT a.irid FROM brantle.dbo.client_rec AS a INNER JOIN %s ON(a.irid=e.irid) INNER JOIN "
    "brantle.dbo.client_rec_xbag AS d ON(d.ixid=e.ixid) WHERE d.cawb='%s'";

// Each type list holds one entry per selected column, in select order, and goes to the query
// service with the statement. C(n) is a text column of size n, kL a long, kD a double, kT a
// timestamp.
uint32_t C(unsigned n) { return AcsTypeEntry(kSqlCChar, n); }
const uint32_t kL = AcsTypeEntry(kSqlCSLong);
const uint32_t kD = AcsTypeEntry(kSqlCDouble);
const uint32_t kT = AcsTypeEntry(kSqlCTimestamp);

// Appends n copies of t; an n of 0 or less adds none. Called with {} to make a run of one type, as
// in Repeat({}, kD, 7).
std::vector<uint32_t> Repeat(std::vector<uint32_t> v, uint32_t t, int n) {
  for (int i = 0; i < n; ++i) v.push_back(t);
  return v;
}

std::vector<uint32_t> Join(std::initializer_list<std::vector<uint32_t>> parts) {
  std::vector<uint32_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// 120 entries, one per column of the standard statement, built once on the first call. The groups
// follow the select list up to the extension columns.
const std::vector<uint32_t>& StandardTypes() {
  static const std::vector<uint32_t> types = Join({
      {C(256), C(64), C(256), C(128), C(64), C(128), C(16), C(64), C(32), kL, kD},
      {C(256), C(128), C(32), C(128), C(64), C(32), C(64), C(16), C(64), kL},
      {C(4), C(4), kL, kL, kL, C(4), C(1024), C(32), C(32), kL, C(32), C(32), kL, C(64), kL, kL},
      {C(16), C(64), C(64), C(256), C(16), C(16), kD, C(16), C(32), kL},
      {C(16), C(16), C(32), C(4), C(16), C(64), kL, kL, kL, C(32), kD, C(64), C(64)},
      {kL, kL, kL, kL, C(64), C(64), C(64), C(64), C(256), kT, kT},
      {C(32), C(16), C(32), C(64), C(64), C(16), C(16), C(16), C(16), C(64), C(64), C(64), C(64),
       C(64), C(256)},
      {kL, kL, C(256), C(64), C(64), C(64), kD, kD, C(64), C(64), C(64), C(64), kD, kD},
      {kL, kL, kL, C(24), C(24), kD, C(32), C(32)},
      Repeat({}, kD, 7), Repeat({}, C(128), 5)});
  return types;
}

// The goods-across list up to a.iidi (86 entries).
std::vector<uint32_t> GoodsHead() {
  // Built anew on each call; GoodsAcrossTypes and GoodsInRowsTypes call it only while building
  // their static lists.
  return Join({
      {C(256), C(64), C(256), C(128), C(64), C(128), C(16), C(64), C(32), kL, kD},
      {C(256), C(128), C(32), C(128), C(64), C(32), C(64), C(16), C(64), kL},
      {C(4), C(4), kL, kL, kL, C(4), C(1024)},
      {C(32), C(32), C(16), C(64), C(64), C(256), C(16), C(16), kD, C(16), C(32), kL},
      {C(16), C(16), C(32), C(4), C(16), C(64), kL, kL, kL, C(32), kD},
      Repeat({}, C(64), 6), {C(256), kT, kT},
      {C(32), C(16), C(32), C(64), C(64), C(16), C(16), C(16), C(16), C(64), C(64), C(64), C(64),
       C(64), C(256)},
      {kL, kL, C(256), C(64), C(64), C(64), kD, kD, kL, kL, kL}});
}

// After a.iidi: the two id cards, seven doubles (d.fweight, a.fgweight, fex1..5), the five
// extension texts and the two sms texts of 24.
const std::vector<uint32_t>& GoodsAcrossTypes() {
  static const std::vector<uint32_t> types =
      Join({GoodsHead(), {C(32), C(32)}, Repeat({}, kD, 7), Repeat({}, C(128), 5), {C(24), C(24)}});
  return types;
}

// Both lists are built once, on the first call, and differ in one entry. Column 88 is b.fprice, a
// double, for goods lines. It is b.iprice, a long, when MainSql swaps in the weight-detail pieces.
const std::vector<uint32_t>& GoodsInRowsTypes(bool pieces) {
  static const auto make = [](uint32_t price) {
    return Join({GoodsHead(), {C(64), kL, price, C(64), C(64), C(64), C(64), kD, kD, C(32), C(32)},
                 Repeat({}, kD, 7), Repeat({}, C(128), 5), {C(24), C(24)}});
  };
  static const std::vector<uint32_t> goods = make(kD);
  static const std::vector<uint32_t> piece = make(kL);
  return pieces ? piece : goods;
}

}  // namespace

using namespace detail;

// ---- Queries ----

namespace {

// " AND d.chno='…'" with the filter, else nothing.
std::string ChnoClause(const char* alias, bool filter, std::u16string_view special) {
  // With the filter, only bags whose chno equals the special value count; without it, every bag of
  // the master air waybill does. The value goes through NarrowFieldFromWide with 60, as the
  // waybill number does.
  if (!filter) return {};
  return std::string(" AND ") + alias + ".chno='" + NarrowFieldFromWide(special, 60, true) + "'";
}

// The lowest position of the waybill a.irid bagged on the master air
// waybill, in a bag of either item table (and of the filter's bags).
std::string LowestPosition(const std::string& number, const std::string& gChno) {
  // A correlated subquery over both item tables (UNION ALL). It is limited to bags of this master
  // air waybill and, through gChno on alias g, to the filter's bags. It yields the smallest wpos
  // of the row's waybill.
  return "(SELECT MIN(f.wpos) FROM (SELECT ixid,irid,wpos FROM brantle.dbo.client_rec_xbag_item"
         " UNION ALL SELECT ixid,irid,wpos FROM brantle.dbo.client_rec_xbag_item_u) AS f INNER"
         " JOIN brantle.dbo.client_rec_xbag AS g ON(g.ixid=f.ixid) WHERE f.irid=a.irid AND "
         "g.cawb='" + number + "'" + gChno + ")";
}

}  // namespace

// Builds one page of the main statement. It picks the layout's text and adjusts it for piece rows,
// swaps the sender columns and the item table, then fills the two "%s" in order. The filter and
// "a.irid>after" extend the WHERE clause that ends every text. ORDER BY leads with a.irid, so a
// page's highest irid is the next page's after. Example: a page ending at irid 5012 makes the next
// statement end "AND a.irid>5012 ORDER BY a.irid,...".
std::string MainSql(Layout layout, const ManifestSettings& s, std::u16string_view awbNumber,
                    bool filter, std::u16string_view special, ItemTable table, int32_t after) {
  const std::string number = NarrowFieldFromWide(awbNumber, 60, true);
  std::string text;
  if (layout == Layout::kStandard) {
    text = s.pieceRows ? kPieceSql : kStandardSql;
    // Without piece rows, the join is narrowed from position 1 to the waybill's lowest position on
    // this master air waybill, counted over both item tables. A waybill bagged at positions 2 and
    // 5 therefore comes only from its row at position 2, and DISTINCT folds identical rows.
    if (!s.pieceRows)
      Replace(text, "ON(a.irid=e.irid AND wpos=1)",
              "ON(a.irid=e.irid AND e.wpos=" + LowestPosition(number, ChnoClause("g", filter, special)) +
                  ")");
  } else if (layout == Layout::kGoodsAcross) {
    text = kGoodsAcrossSql;
  } else {
    text = kGoodsInRowsSql;
    // Piece rows in this layout read the weight-detail pieces in place of goods lines. That means
    // the integer price, and the waybill's own net weight, since the detail table brings none
    // here.
    if (s.pieceRows) {
      Replace(text, "ISNULL(b.fprice,0)", "ISNULL(b.iprice,0)");
      Replace(text, "ISNULL(b.fgweight,0)", "a.fgweight");
      // Each bag item joins its own piece, not every piece of the waybill.
      Replace(text, "brantle.dbo.client_rec_goods AS b ON(a.irid=b.irid)",
              "brantle.dbo.client_rec_weight_detail AS b ON(a.irid=b.irid AND e.wpos=b.wpos)");
    }
  }
  if (s.customerSender) Replace(text, kWaybillSender, kCustomerSender);
  if (table == ItemTable::kPast) Replace(text, kOpenItems, kPastItems);
  // Order matters: kExtensionColumns holds no "%s", so the second Replace lands on the d.cawb
  // placeholder.
  Replace(text, "%s", kExtensionColumns);
  Replace(text, "%s", number);
  text += ChnoClause("d", filter, special);
  text += " AND a.irid>" + std::to_string(after);
  // Piece-wise layouts add e.wpos so a waybill's positions arrive in order within a page.
  const bool byPiece = layout != Layout::kStandard || s.pieceRows;
  text += byPiece ? " ORDER BY a.irid,d.corder,a.cserviceno,e.wpos"
                  : " ORDER BY a.irid,d.corder,a.cserviceno";
  return text;
}

// The types for MainSql's statement with the same layout and pieceRows. The span views a static
// list, so it stays valid after the call.
std::span<const uint32_t> MainTypes(Layout layout, bool pieceRows) {
  if (layout == Layout::kStandard) return StandardTypes();
  if (layout == Layout::kGoodsAcross) return GoodsAcrossTypes();
  return GoodsInRowsTypes(pieceRows);
}

// The goods lines of every waybill on the master air waybill, from either item table; the UNION
// drops an irid listed in both. The chno filter goes into each subquery. The outer "irid>after
// ORDER BY irid" pages on the lines' irid, column 9 of the reply.
std::string GoodsLinesSql(std::u16string_view awbNumber, bool filter, std::u16string_view special,
                          int32_t after) {
  const std::string number = NarrowFieldFromWide(awbNumber, 60, true);
  const std::string chno = ChnoClause("d", filter, special);
  std::string text = kGoodsLinesSql;
  text += Format(kGoodsLinesInner, kOpenItems, number.c_str()) + chno;
  text += " UNION ";
  text += Format(kGoodsLinesInner, kPastItems, number.c_str()) + chno;
  text += ") AND irid>" + std::to_string(after) + " ORDER BY irid";
  return text;
}

// One entry per column of kGoodsLinesSql, with irid a long at 9.
std::span<const uint32_t> GoodsLinesTypes() {
  static const std::vector<uint32_t> types = {C(64), kL, kD, C(64), C(64), C(64), C(64),
                                              kD,    kD, kL, kD};
  return types;
}

// A reply shorter than 10 characters counts as no ReturnValue, no rows and the end of the list.
// INT32_MIN marks an absent ReturnValue. Rows need ReturnValue 1 and a "List" key. bEnd defaults
// to 1, so a reply without it ends the list. Example: {"ReturnValue":1,"bEnd":0,"List":[...]} has
// rows and no end; {"ReturnValue":3} is a refusal with code 3 that ends the list.
ReplyVerdict JudgeReply(std::string_view reply) {
  ReplyVerdict v;
  constexpr int32_t kMissing = INT32_MIN;
  if (reply.size() >= 10) {
    const int32_t value = JsonGetInt("ReturnValue", reply, kMissing);
    v.hasReturnValue = value != kMissing;
    v.returnValue = v.hasReturnValue ? value : 0;
  }
  v.rows = v.hasReturnValue && v.returnValue == 1 && JsonFindKey("List", reply) != kJsonNone;
  v.end = reply.size() < 10 || JsonGetBool("bEnd", reply, 1) != 0;
  return v;
}

// Wraps pagedlist::ReadPages in two callbacks. The first builds the statement for `after`, keeps
// it in `sent` when given, and sends it when a query function is set; it also counts the page and
// judges the reply. The second lets `read` add the page's rows to out.rows and hands back the
// highest record id. Without a query function the reply stays empty and ends the list. A failed
// outcome maps to kFailed and a cut one to kIncomplete. Otherwise out.end keeps PagedRead's
// starting value.
PagedRead ReadPages(const std::function<std::string(int32_t after)>& sqlAfter,
                    std::span<const uint32_t> types,
                    const std::function<int(std::string_view, std::span<const uint32_t>, std::string&)>& query,
                    const std::function<int32_t(std::string_view reply, size_t& rows)>& read,
                    std::vector<std::string>* sent, std::string_view idKey) {
  PagedRead out;
  size_t before = 0;
  const pagedlist::Outcome pages = pagedlist::ReadPages(
      [&](uint32_t after, std::string& reply) {
        const std::string sql = sqlAfter(static_cast<int32_t>(after));
        if (sent != nullptr) sent->push_back(sql);
        if (query) query(sql, types, reply);
        ++out.pages;
        out.verdict = JudgeReply(reply);
        // A reply the server refused is a failure; what else a reply is
        // (a failure, rows, or an empty page that ends the list) the
        // paged read's rule says.
        if (out.verdict.hasReturnValue && out.verdict.returnValue != 1) return 0;
        // A reply without ReturnValue goes on by its length, so an empty reply also returns 0.
        return static_cast<int>(reply.size());
      },
      [&](std::string_view reply) -> uint32_t {
        // Kept so a cut can take this page's count back below.
        before = out.rows;
        const int32_t highest = read(reply, out.rows);
        // A page that read no rows, or whose last irid is 0 or negative, reports 0.
        return highest > 0 ? static_cast<uint32_t>(highest) : 0;
      },
      {}, idKey);
  out.listless = pages.listless;
  if (pages.failed) {
    out.end = ReadEnd::kFailed;
  } else if (pages.cut) {
    // The page that brought no higher record id counts no new rows (a page
    // of one record kept whole was not taken at all).
    if (idKey.empty()) out.rows = before;
    out.end = ReadEnd::kIncomplete;
  }
  return out;
}

// ---- Reading ----

namespace {

// Reads one reply object by column position: column 9's key is the text "9". Missing numbers read
// as 0. Text passes n, 1023 unless given, to GetWString.
struct Reader {
  JsonRowIndex& r;
  std::u16string Text(int column, size_t n = 1023) {
    return r.GetWString(std::to_string(column), n);
  }
  int32_t Int(int column) { return r.GetInt(std::to_string(column), 0); }
  double Real(int column) { return r.GetDouble(std::to_string(column), 0); }
};

// Columns 0..28 are the same in every main query.
void ReadHead(Reader& x, ManifestRow& w) {
  w.cunitname = x.Text(0);
  w.creceiver = x.Text(1);
  w.caddr = x.Text(2);
  w.ccountry = x.Text(3);
  w.cprovince = x.Text(4);
  w.ccity = x.Text(5);
  w.cpostcode = x.Text(6);
  w.cphone = x.Text(7);
  w.cnum = x.Text(8);
  w.iitem = x.Int(9);
  w.fweights = x.Real(10);
  w.cgoods = x.Text(11);
  w.csunitname = x.Text(12);
  w.csender = x.Text(13);
  w.csaddr = x.Text(14);
  w.cscountry = x.Text(15);
  w.csprovince = x.Text(16);
  w.cscity = x.Text(17);
  w.cspostcode = x.Text(18);
  w.csphone = x.Text(19);
  w.idvalue = x.Int(20);
  w.cmoney = x.Text(21);
  w.corigin = x.Text(22);
  w.iquantity = x.Int(23);
  w.iprice = x.Int(24);
  w.ibag = x.Int(25);
  w.cpaydir = x.Text(26);
  w.cbag = x.Text(27);
  w.cserviceno = x.Text(28);
}

// The bag's columns from position p (d.cxno .. d.cby5, 15 columns).
void ReadBag(Reader& x, ManifestRow& w, int p) {
  w.cxno = x.Text(p);
  w.corder = x.Text(p + 1);
  w.chno = x.Text(p + 2);
  w.bagFrom = x.Text(p + 3);
  w.bagDes = x.Text(p + 4);
  w.bagStation = x.Text(p + 5);
  w.bagStationD = x.Text(p + 6);
  w.bagType = x.Text(p + 7);
  w.bagMark = x.Text(p + 8);
  w.bagTransNote = x.Text(p + 9);
  for (int i = 0; i < 5; ++i) w.bagBy[i] = x.Text(p + 10 + i);
}

// Where the waybill's columns start in the main statement's rows.
constexpr int kStandardWaybillAt = 37;
// The goods statements put only a.crno (column 29) before the waybill's block. The standard
// statement has eight columns there, a.crno among seven piece columns.
constexpr int kGoodsWaybillAt = 30;
// a.irid among the waybill's columns.
constexpr int kWaybillIridAt = 17;

// The waybill's columns from position p (a.cmark .. a.cremail, 23 columns).
void ReadWaybill(Reader& x, ManifestRow& w, int p) {
  w.cmark = x.Text(p);
  w.caddrfrom = x.Text(p + 1);
  w.cdes = x.Text(p + 2);
  w.cmemo = x.Text(p + 3);
  w.clwh = x.Text(p + 4);
  w.cstation = x.Text(p + 5);
  w.fweight = x.Real(p + 6);
  w.cemskind = x.Text(p + 7);
  w.caccount = x.Text(p + 8);
  w.nitemtype = x.Int(p + 9);
  w.cbrief = x.Text(p + 10);
  w.ckind = x.Text(p + 11);
  w.ccno = x.Text(p + 12);
  w.ccode = x.Text(p + 13);
  w.cpacking = x.Text(p + 14);
  w.ctransnote = x.Text(p + 15);
  w.iivalue = x.Int(p + 16);
  w.irid = x.Int(p + kWaybillIridAt);
  w.ireserve = x.Int(p + 18);
  w.creserve = x.Text(p + 19);
  w.fweightb = x.Real(p + 20);
  w.csemail = x.Text(p + 21);
  w.cremail = x.Text(p + 22);
}

// From position p: a.cby1..5, the two dates, the bag, then a.nsendway ..
// a.fgcrate (30 columns).
void ReadDatesBagGoods(Reader& x, ManifestRow& w, int p) {
  for (int i = 0; i < 5; ++i) w.cby[i] = x.Text(p + i);
  w.ddate = x.Text(p + 5);
  w.dsysdate = x.Text(p + 6);
  ReadBag(x, w, p + 7);
  w.nsendway = x.Int(p + 22);
  w.isid = x.Int(p + 23);
  w.cgoodsa = x.Text(p + 24);
  w.cgcodea = x.Text(p + 25);
  w.cgcodeb = x.Text(p + 26);
  w.cgcodec = x.Text(p + 27);
  w.fgcustom = x.Real(p + 28);
  w.fgcrate = x.Real(p + 29);
}

// From position p: the two id cards, the bag weight, the net weight and the
// extension columns (14 columns).
void ReadIdsAndExtensions(Reader& x, ManifestRow& w, int p) {
  w.csidcard = x.Text(p);
  w.cridcard = x.Text(p + 1);
  w.bagWeight = x.Real(p + 2);
  w.fgweight = x.Real(p + 3);
  for (int i = 0; i < 5; ++i) w.fex[i] = x.Real(p + 4 + i);
  for (int i = 0; i < 5; ++i) w.cex[i] = x.Text(p + 9 + i);
}

// Reads both standard statements. Without piece rows the piece columns hold the literals '' and 0,
// and hasPiece records which statement it was. Columns 100..102 (a.iids, a.iidr, a.iidi) are not
// read. wpos comes from column 120 only in the piece statement, which alone selects e.wpos;
// otherwise it is 1.
void ReadStandard(Reader& x, ManifestRow& w, bool pieceRows) {
  ReadHead(x, w);
  PieceValues& p = w.piece;
  w.hasPiece = pieceRows;
  p.cno = x.Text(29);
  p.ibag = x.Int(30);
  w.crno = x.Text(31);
  p.crno = x.Text(32);
  p.iweight = x.Int(33);
  p.cgoods = x.Text(34);
  p.iquantity = x.Int(35);
  p.iprice = x.Int(36);
  ReadWaybill(x, w, kStandardWaybillAt);
  // The piece's dimensions sit between the waybill block (37..59) and a.cby1 at 64.
  p.ilong = x.Int(60);
  p.iwidth = x.Int(61);
  p.iheight = x.Int(62);
  p.npercent = x.Int(63);
  ReadDatesBagGoods(x, w, 64);
  p.cgoodsa = x.Text(94);
  p.cgcodea = x.Text(95);
  p.cgcodeb = x.Text(96);
  p.cgcodec = x.Text(97);
  p.fgcustom = x.Real(98);
  p.fgcrate = x.Real(99);
  w.csmsnumber = x.Text(103);
  w.crsms = x.Text(104);
  w.fgoods = x.Real(105);
  // Only the standard statements select a.fgoods (column 105), so only this layout marks it
  // present.
  w.hasGoodsOnDelivery = true;
  ReadIdsAndExtensions(x, w, 106);
  w.wpos = pieceRows ? x.Int(120) : 1;
}

// Columns 29..85 of both goods layouts.
void ReadGoodsMiddle(Reader& x, ManifestRow& w) {
  w.crno = x.Text(29);
  ReadWaybill(x, w, kGoodsWaybillAt);
  ReadDatesBagGoods(x, w, 53);
}

// The waybill's goods are not in these rows. Columns 86..99 are the id cards, weights and
// extensions, followed by the sms texts and e.wpos.
void ReadGoodsAcross(Reader& x, ManifestRow& w) {
  ReadHead(x, w);
  ReadGoodsMiddle(x, w);
  ReadIdsAndExtensions(x, w, 86);
  w.csmsnumber = x.Text(100);
  w.crsms = x.Text(101);
  w.wpos = x.Int(102);
}

void ReadGoodsInRows(Reader& x, ManifestRow& w, bool pieces) {
  ReadHead(x, w);
  ReadGoodsMiddle(x, w);
  JoinedLine& b = w.line;
  b.cgoods = x.Text(86);
  b.iquantity = x.Int(87);
  // A quantity of -1 comes only from the ISNULL default, when the waybill has no line in the
  // joined table.
  b.joined = b.iquantity >= 0;
  // Goods lines carry a real price, turned into hundredths. 12.34 may arrive as 12.3399...; times
  // 100 gives 1233.99..., plus 0.1 gives 1234.09..., cut to 1234. Pieces bring an integer price,
  // read as it stands.
  b.unitPrice = pieces ? x.Int(88) : static_cast<int32_t>(x.Real(88) * 100 + 0.1);
  b.cgoodsa = x.Text(89);
  b.cgcodea = x.Text(90);
  b.cgcodeb = x.Text(91);
  b.cgcodec = x.Text(92);
  b.fgcustom = x.Real(93);
  b.fgcrate = x.Real(94);
  ReadIdsAndExtensions(x, w, 95);
  // Column 98, read into w.fgweight just above, is the joined line's weight (a.fgweight with piece
  // rows), so the line keeps it too.
  b.fgweight = w.fgweight;
  w.csmsnumber = x.Text(109);
  w.crsms = x.Text(110);
  w.wpos = x.Int(111);
}

// Hands each object of the reply's "List" to readRow; false when the reply
// carries no list.
template <typename ReadRow>
bool ReadList(std::string_view reply, ReadRow readRow) {
  // Every object is read through the same index, reset to it first, so readRow must take what it
  // needs before the next object.
  if (reply.size() < 10 || JsonFindKey("List", reply) == kJsonNone) return false;
  std::string_view list = JsonListBody(reply, "List");
  std::string_view object;
  size_t pos = 0;
  JsonRowIndex index;
  while (JsonNextObject(list, pos, object)) {
    index.Reset(object);
    Reader x{index};
    readRow(x);
  }
  return true;
}

}  // namespace

// The reply key of a.irid, by which the paged read finds each row's record id: "54" in the
// standard statements (37 + 17), "47" in the goods ones (30 + 17).
std::string MainIdKey(Layout layout) {
  return std::to_string((layout == Layout::kStandard ? kStandardWaybillAt : kGoodsWaybillAt) + kWaybillIridAt);
}

bool ReadMainRows(std::string_view reply, Layout layout, const ManifestSettings& s,
                  std::vector<ManifestRow>& rows) {
  return ReadList(reply, [&](Reader& x) {
    ManifestRow w;
    if (layout == Layout::kStandard)
      ReadStandard(x, w, s.pieceRows);
    else if (layout == Layout::kGoodsAcross)
      ReadGoodsAcross(x, w);
    else
      ReadGoodsInRows(x, w, s.pieceRows);
    rows.push_back(std::move(w));
  });
}

// Open rows first, then past ones, in one list ordered by bag order, service number, record id
// and, for piece-wise layouts, position. stable_sort keeps rows equal on every key in that order.
// corder and cserviceno compare as text, so "10" sorts before "9".
std::vector<ManifestRow> MergeRows(std::vector<ManifestRow> open, std::vector<ManifestRow> past,
                                   Layout layout, bool pieceRows) {
  const bool byPiece = layout != Layout::kStandard || pieceRows;
  std::vector<ManifestRow> rows = std::move(open);
  rows.reserve(rows.size() + past.size());
  std::move(past.begin(), past.end(), std::back_inserter(rows));
  std::stable_sort(rows.begin(), rows.end(), [byPiece](const ManifestRow& a, const ManifestRow& b) {
    if (a.corder != b.corder) return a.corder < b.corder;
    if (a.cserviceno != b.cserviceno) return a.cserviceno < b.cserviceno;
    if (a.irid != b.irid) return a.irid < b.irid;
    return byPiece && a.wpos < b.wpos;
  });
  if (layout != Layout::kGoodsInRows) return rows;
  // A waybill's rows together, under its first.
  std::unordered_map<int32_t, size_t> first;
  // emplace keeps an irid's first index, and its argument is taken before insertion, so the first
  // waybill gets 0. A waybill in bags of different order can be split by the first sort. Example:
  // irids 7, 9, 7 give {7:0, 9:1}, and the second sort makes them 7, 7, 9, keeping the two rows of
  // 7 in their old order.
  for (const ManifestRow& r : rows) first.emplace(r.irid, first.size());
  std::stable_sort(rows.begin(), rows.end(), [&first](const ManifestRow& a, const ManifestRow& b) {
    return first.at(a.irid) < first.at(b.irid);
  });
  return rows;
}

// The goods lines' irid, their column 9.
constexpr std::string_view kGoodsLineIdKey = "9";

// Positions follow kGoodsLinesSql's select list. Lines are appended in reply order, which the
// statement sorts by irid.
bool ReadGoodsLines(std::string_view reply, std::vector<GoodsLine>& lines) {
  return ReadList(reply, [&](Reader& x) {
    GoodsLine g;
    g.cgoods = x.Text(0);
    g.iquantity = x.Int(1);
    g.fprice = x.Real(2);
    g.cgoodsa = x.Text(3);
    g.cgcodea = x.Text(4);
    g.cgcodeb = x.Text(5);
    g.cgcodec = x.Text(6);
    g.fgcustom = x.Real(7);
    g.fgcrate = x.Real(8);
    g.irid = x.Int(9);
    g.fgweight = x.Real(10);
    lines.push_back(std::move(g));
  });
}

namespace {

// A paged read that did not end with every row, told to the operator:
// the server's refusal, a reply without rows (20005), or a list whose
// pages stopped short.  True when every row arrived.
bool ReadWhole(const PagedRead& read, const ManifestServices& sv) {
  if (read.end == ReadEnd::kComplete) return true;
  std::u16string text;
  if (read.end == ReadEnd::kIncomplete) {
    // The count is what read had added when the pages stopped, less the last page's rows when the
    // read had no id key.
    text = ReplaceAll(TextOf(sv, kIncompleteText), u"%1", F16("%zu", read.rows));
  } else if (read.verdict.hasReturnValue && read.verdict.returnValue != 1) {
    // A refusal shows the server's code. A failure with no ReturnValue, or with ReturnValue 1,
    // falls to the no-reply text.
    text = ReplaceAll(TextOf(sv, kServerErrorText), u"%1", F16("%d", read.verdict.returnValue));
  } else {
    text = TextOf(sv, kNoReplyText);
  }
  // The operator is told only when a message service is set; the result is false either way.
  if (sv.message) sv.message(text);
  return false;
}

}  // namespace

// Reads the open item table, then the past one, each in its own paged read keyed on the last row's
// irid. The first read that does not end whole stops the query, leaving rows untouched and the
// past table unread. No rows, with a list missing in either table, ends with the no-reply message.
// Rows, or empty lists, go on to MergeRows.
bool detail::QueryRows(const ManifestForm& f, const ManifestSettings& s, bool filter,
                       const std::u16string& special, const ManifestServices& sv,
                       ExportOutcome& out, std::vector<ManifestRow>& rows) {
  std::vector<ManifestRow> parts[2];
  bool listless = false;
  const ItemTable tables[2] = {ItemTable::kOpen, ItemTable::kPast};
  for (int i = 0; i < 2; ++i) {
    std::vector<ManifestRow>& part = parts[i];
    const PagedRead read = ReadPages(
        [&](int32_t after) { return MainSql(s.layout, s, f.awbNumber, filter, special, tables[i], after); },
        MainTypes(s.layout, s.pieceRows), sv.query,
        [&](std::string_view reply, size_t& count) {
          // part gathers this table's rows over all pages, and a page's count is its growth. The
          // statement orders by a.irid first, so the last row holds the page's highest record id.
          const size_t before = part.size();
          ReadMainRows(reply, s.layout, s, part);
          count += part.size() - before;
          return part.size() > before ? part.back().irid : 0;
        },
        &out.queries, MainIdKey(s.layout));
    if (!ReadWhole(read, sv)) return false;
    listless = listless || read.listless;
  }
  // An answer without a list is no rows; with none in either table there
  // is nothing to export.
  if (listless && parts[0].empty() && parts[1].empty()) {
    if (sv.message) sv.message(TextOf(sv, kNoReplyText));
    return false;
  }
  rows = MergeRows(std::move(parts[0]), std::move(parts[1]), s.layout, s.pieceRows);
  return true;
}

// One paged read covers both item tables, since the statement unions them. A read that does not
// end whole is reported and returns false, with the lines read so far left in goods.
bool detail::QueryGoodsLines(const ManifestForm& f, bool filter, const std::u16string& special,
                             const ManifestServices& sv, ExportOutcome& out,
                             std::vector<GoodsLine>& goods) {
  const PagedRead read = ReadPages(
      [&](int32_t after) { return GoodsLinesSql(f.awbNumber, filter, special, after); },
      GoodsLinesTypes(), sv.query,
      [&](std::string_view reply, size_t& count) {
        const size_t before = goods.size();
        ReadGoodsLines(reply, goods);
        count += goods.size() - before;
        return goods.size() > before ? goods.back().irid : 0;
      },
      &out.queries, kGoodsLineIdKey);
  return ReadWhole(read, sv);
}

}  // namespace manifest
