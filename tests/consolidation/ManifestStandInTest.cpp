// The manifest queries run on the stand-in as sent, against the sample
// master air waybill 123-45-6 and a master air waybill of 3,000 waybills
// the test makes: in every layout the waybills written are exactly the
// waybills on board, each once in the per-waybill layouts, and the totals
// row equals sums computed straight on the stand-in's database (bags past
// state 2 included); the special-control filter keeps to its bags; the
// goods lines of the goods layouts come once per waybill; the statements
// are read page by page, whether the stand-in cuts its replies at its
// byte limit or after ten rows, and a refused statement writes nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/TextCodec.h"
#include "consolidation/AwbManifest.h"
#include "office/ExcelSession.h"
#include "print/TemplateModel.h"
#include "server/ServerLink.h"
#include "tests/consolidation/ManifestSink.h"
#include "tests/server/StandInDatabase.h"
#include "tests/server/StandInLinkSuite.h"

namespace {

using namespace manifest;
using testsupport::CountOnDatabase;

std::u16string U(const char* utf8) { return QString::fromUtf8(utf8).toStdU16String(); }

// Every bag item of the bags on a master air waybill, whatever the bag's
// state (the number compared without the server's collation).
std::string Items(const std::string& awb) {
  return "(SELECT ixid,irid,wpos FROM client_rec_xbag_item UNION ALL "
         "SELECT ixid,irid,wpos FROM client_rec_xbag_item_u) AS e "
         "JOIN client_rec_xbag AS d ON d.ixid=e.ixid WHERE d.cawb||''='" + awb + "'";
}

// The master air waybill of 3,000 waybills (ids 900001..903000, numbers
// "BIG…"): five bags in states 0 to 4 (the last two keep their items in
// client_rec_xbag_item_u); waybill i has 1 + i % 3 pieces in bag i % 5,
// but every seventh waybill's piece 2 lies in the next bag and every
// eleventh waybill's piece 1 is in no bag; every fourth waybill has two
// goods lines, the one after it one.  Long addresses make the standard
// statement's reply pass the stand-in's 2,000,000 bytes.
constexpr char kBigAwb[] = "777-30-3000";
constexpr char kBigAwbSql[] = R"SQL(
INSERT INTO client_rec_xbag(ixid,cxno,cfrom,cdes,cstation,cstationd,cmark,ctype,ctransnote,cmemo,
  nstate,ntype,nshare,corder,chorder,chno,cawb,dsysdate,cinput,iitem,fweight,cby1,cby2,cby3,cby4,cby5)
WITH RECURSIVE b(k) AS (SELECT 0 UNION ALL SELECT k+1 FROM b WHERE k<4)
SELECT 900001+k,'BIGBAG'||k,'PEK','JFK','SZ','NY','','','','',k,0,0,'0'||k,'','','777-30-3000',
  '2024-05-06 09:00:00','admin',0,1+k,'','','','','' FROM b;
INSERT INTO client_rec(irid,icid,cnum,cserviceno,crno,iitem,fweights,fweight,fweightb,nitemtype,
  cpaydir,cmoney,idvalue,iivalue,cgoods,iquantity,iprice,clwh,cbag,ibag,nsendway,isid,csaddr,cdes,cmemo)
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<3000)
SELECT 900000+i,46001,'BIG'||i,printf('SVB-%05d',i),'',1+i%3,0.25+(i%10)*0.125,0.5+(i%7)*0.25,
  (i%5)*0.5,i%3,'PP','USD',i*10,0,'goods '||i,1,100,'','',0,0,0,
  printf('%.200c',65+i%26)||' Road '||i,'纽约','' FROM n;
UPDATE client_rec SET cunitname='Receiver Co ' || irid, creceiver='Mr Receiver',
  caddr=printf('%.200c',66+irid%20)||' Avenue', ccountry='USA', cprovince='NY', ccity='New York',
  cpostcode='10001', cphone='212-000-0000', crsms='', cremail='r@example.com', cridcard='',
  csunitname='', csender='Chen Sender', cscountry='China', csprovince='Guangdong', cscity='Shenzhen',
  cspostcode='518046', csphone='0755-46460001', csmsnumber='', csemail='s@example.com',
  csidcard='', cgoodsa='', cgcodea='', cgcodeb='', cgcodec='', fgcustom=0, fgcrate=0,
  fgweight=0.25, corigin='CN', fgoods=0, cmark='', ccno='', ccode='', cpacking='', ctransnote='',
  ireserve=0, creserve='', cby1='', cby2='', cby3='', cby4='', cby5='',
  ddate='2024-05-06 10:00:00', dsysdate='2024-05-06 10:05:00', caddrfrom='SZX', cemskind='ZIZ国际',
  iids=0, iidr=0, iidi=0, fex1=0, fex2=0, fex3=0, fex4=0, fex5=0, cex1='', cex2='', cex3='',
  cex4='', cex5='', bpay=0, ifid=0, npayway=0, nstate=0, cinput='admin', cawb=''
  WHERE irid BETWEEN 900001 AND 903000;
CREATE TEMP TABLE big_items AS
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<3000),
p(w) AS (SELECT 1 UNION ALL SELECT w+1 FROM p WHERE w<3)
SELECT 900001+(i+(CASE WHEN w=2 AND i%7=0 THEN 1 ELSE 0 END))%5 AS ixid,900000+i AS irid,w AS wpos
  FROM n JOIN p ON w<=1+i%3 WHERE NOT (w=1 AND i%11=0 AND 1+i%3>=2);
INSERT INTO client_rec_xbag_item(ixid,irid,wpos,cinput,ddate)
  SELECT ixid,irid,wpos,'admin','2024-05-06 10:10:00' FROM big_items WHERE ixid<900004;
INSERT INTO client_rec_xbag_item_u(ixid,irid,wpos,cinput,ddate)
  SELECT ixid,irid,wpos,'admin','2024-05-06 10:10:00' FROM big_items WHERE ixid>=900004;
INSERT INTO client_rec_goods(wpos,irid,cgoods,cunit,iquantity,fprice,cgoodsa,cgcodea,cgcodeb,
  cgcodec,fgcustom,fgcrate,fgweight)
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<3000),
g(k) AS (SELECT 1 UNION ALL SELECT 2)
SELECT k,900000+i,'line '||k,'pcs',k,1.5,'','','','',0,0,0.1 FROM n JOIN g
  ON (i%4=0) OR (i%4=1 AND k=1);
)SQL";

// What a layout's totals row must say, summed on the database: the
// per-waybill layouts count each waybill on board once with its own pieces
// (the goods layouts at least 1) and weights; piece rows count the bag
// items, each with its piece's weight or its share of the waybill's.
struct Sums {
  int64_t waybills = 0, pieces = 0;
  double weights[3] = {};
};

bool ReadSums(const std::string& database, const std::string& sql, Sums& out) {
  sqlite3* db = nullptr;
  bool ok = false;
  if (sqlite3_open(database.c_str(), &db) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
      out.waybills = sqlite3_column_int64(st, 0);
      out.pieces = sqlite3_column_int64(st, 1);
      for (int i = 0; i < 3; ++i) out.weights[i] = sqlite3_column_double(st, 2 + i);
      ok = true;
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return ok;
}

std::string SumsSql(const std::string& awb, bool pieceRows, bool atLeastOne) {
  if (pieceRows)
    return "SELECT COUNT(*),COUNT(*),"
           "SUM(CASE WHEN b.iweight>=1 THEN b.iweight*0.001 ELSE a.fweights/MAX(a.iitem,1) END),"
           "SUM(CASE WHEN b.iweight>=1 THEN b.iweight*0.001 ELSE a.fweight/MAX(a.iitem,1) END),"
           "SUM(CASE WHEN b.iweight>=1 THEN b.iweight*0.001 ELSE a.fweightb/MAX(a.iitem,1) END) FROM "
           "(SELECT e.irid,e.wpos FROM " + Items(awb) + ") AS i JOIN client_rec AS a ON a.irid=i.irid"
           " LEFT JOIN client_rec_weight_detail AS b ON b.irid=i.irid AND b.wpos=i.wpos";
  return std::string("SELECT COUNT(*),SUM(") + (atLeastOne ? "MAX(a.iitem,1)" : "a.iitem") +
         "),SUM(a.fweights),SUM(a.fweight),SUM(a.fweightb) FROM client_rec AS a WHERE a.irid IN"
         " (SELECT e.irid FROM " + Items(awb) + ")";
}

// The suites: the stand-in as it starts (replies cut at 2,000,000 bytes),
// and one that cuts every reply after two rows.
template <typename Suite>
class ManifestStandInBase : public testsupport::StandInLinkSuite<Suite> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(this->OpenLink("01", "PC-MF46"));
    ASSERT_GT(this->link_.Login(u"admin", u"admin123", 0), 0);
  }
  std::string Database() { return this->server_->Database(); }

  // The export up to the office (no session is made): the statements sent
  // and what the rows wrote, with the messages shown.
  ExportOutcome Export(const std::string& awb, const char* templateText, const std::u16string& special,
                       std::vector<std::string>* messages = nullptr) {
    CTemplateModel model(GbkFromWide(kTemplateKind), "t");
    model.SetText(GbkFromWide(U(templateText)));
    model.SetWorkbook("a workbook");
    ManifestServices sv;
    sv.findTemplate = [&](std::string_view) -> const CTemplateModel* { return &model; };
    sv.query = [this](std::string_view sql, std::span<const uint32_t> types, std::string& reply) {
      return this->link_.SqlQuery(sql, types, &reply);
    };
    sv.askYesNo = [](const std::u16string&) { return true; };
    sv.makeSession = [] { return std::unique_ptr<CExcelSession>(); };
    sv.message = [messages](const std::u16string& t) {
      if (messages != nullptr) messages->push_back(Utf8FromWide(t));
    };
    sv.text = [](int32_t id) { return QString::number(id).toStdU16String() + u" %1"; };
    sv.programFolder = this->folder_.string() + "/";
    ManifestForm form;
    form.awbNumber = QString::fromStdString(awb).toStdU16String();
    form.templateName = u"t";
    form.specialNumber = special;
    return RunManifestExport(form, sv);
  }

  // Every layout on a master air waybill: the waybills written, each once
  // where the layout writes a row per waybill, and the totals against the
  // database's sums.
  void CheckEveryLayout(const std::string& awb, size_t minQueries) {
    struct Case {
      const char* what;
      const char* text;
      bool pieceRows;   // the totals count bag items
      bool atLeastOne;  // a waybill without a piece count counts 1
    };
    const Case cases[] = {
        {"per waybill", "", false, false},
        {"per piece", "一票多件分列=1\n", true, false},
        {"goods across", "多件物品横列=3\n<列表定义开始>\n内单号=A2\n①组物品描述=B2\n<列表定义结束>\n", false, true},
        {"goods in rows, goods lines", "多件物品分列=1\n", false, true},
        {"goods in rows, pieces", "多件物品分列=1\n一票多件分列=1\n", false, true},
    };
    const int64_t onBoard = CountOnDatabase(Database(), "SELECT COUNT(DISTINCT e.irid) FROM " + Items(awb));
    ASSERT_GT(onBoard, 0);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      std::vector<std::string> messages;
      const ExportOutcome out = Export(awb, c.text, {}, &messages);
      EXPECT_TRUE(messages.empty()) << messages.front();
      EXPECT_GE(out.queries.size(), minQueries);
      const ManifestTotals& t = out.totals;
      const std::set<int32_t> distinct(t.waybills.begin(), t.waybills.end());
      EXPECT_EQ(static_cast<int64_t>(distinct.size()), onBoard);
      if (!c.pieceRows) {
        EXPECT_EQ(t.waybills.size(), distinct.size());  // each once
      }
      Sums want;
      ASSERT_TRUE(ReadSums(Database(), SumsSql(awb, c.pieceRows, c.atLeastOne), want));
      EXPECT_EQ(t.dataRows, want.waybills);
      EXPECT_EQ(t.pieces, want.pieces);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(t.weights[i], want.weights[i], 1e-6) << i;
    }
  }
};

class ManifestStandIn : public ManifestStandInBase<ManifestStandIn> {
 public:
  static constexpr const char* kRootName = "brantle-manifest-standin";

 protected:
  std::vector<ManifestRow> Rows(Layout layout, const ManifestSettings& s, bool filter,
                                const std::u16string& special) {
    std::vector<ManifestRow> parts[2];
    const ItemTable tables[2] = {ItemTable::kOpen, ItemTable::kPast};
    for (int i = 0; i < 2; ++i) {
      std::string reply;
      const std::string sql = MainSql(layout, s, u"123-45-6", filter, special, tables[i]);
      link_.SqlQuery(sql, MainTypes(layout, s.pieceRows), &reply);
      EXPECT_TRUE(ReadMainRows(reply, layout, s, parts[i])) << sql << "\n" << reply.substr(0, 300);
    }
    return MergeRows(std::move(parts[0]), std::move(parts[1]), layout, s.pieceRows);
  }
};

class ManifestPagedStandIn : public ManifestStandInBase<ManifestPagedStandIn> {
 public:
  static constexpr const char* kRootName = "brantle-manifest-paged";
  static std::vector<std::string> StandInOptions() { return {"--page-rows", "10"}; }
};

// The sample: waybills 46001..46008 on board (46003 by its pieces 2 and 3
// only, 46004 and 46005 in the state-3 bag), over one reply per statement.
TEST_F(ManifestStandIn, EveryLayoutListsWhatIsOnBoardOnce) {
  CheckEveryLayout("123-45-6", 2);
  RecordingSink sink;
  CTemplateModel model(GbkFromWide(kTemplateKind), "t");
  model.SetText(GbkFromWide(u"<列表定义开始>\n内单号=A2\n<列表定义结束>\n"));
  const ManifestSettings s = ReadSettings(model);
  ManifestForm form;
  const ManifestTotals t = WriteManifest(sink, model, s, form, DerivedValues{}, HeaderValues{},
                                         Rows(Layout::kStandard, s, false, {}), nullptr, ManifestLookups{});
  EXPECT_EQ(t.waybills, (std::vector<int32_t>{46001, 46002, 46007, 46003, 46006, 46008, 46004, 46005}));
}

// 3,000 waybills: the statements' replies pass the stand-in's byte limit
// and are paged on; every waybill is on the manifest once and the totals
// add up.
TEST_F(ManifestStandIn, ThreeThousandWaybillsCrossAReplyBoundary) {
  ASSERT_TRUE(testsupport::ExecOnDatabase(Database(), kBigAwbSql));
  ASSERT_EQ(CountOnDatabase(Database(), "SELECT COUNT(DISTINCT e.irid) FROM " + Items(kBigAwb)), 3000);
  // The per-waybill statement of the open bags alone needs two replies.
  const ExportOutcome out = Export(kBigAwb, "", {});
  EXPECT_GE(out.queries.size(), 3u);
  EXPECT_EQ(out.totals.dataRows, 3000);
  CheckEveryLayout(kBigAwb, 3);
}

// Replies of ten rows (a waybill's rows, nine at most here, always share a
// reply with another waybill's): the statements page on, and the manifest
// is the same as from whole replies.
TEST_F(ManifestPagedStandIn, EveryLayoutPagedInTens) {
  CheckEveryLayout("123-45-6", 2);
  const ExportOutcome out = Export("123-45-6", "", {});
  EXPECT_EQ(out.totals.waybills, (std::vector<int32_t>{46001, 46002, 46007, 46003, 46006, 46008, 46004, 46005}));
  // The filter pages too: bag "A123" only.
  const ExportOutcome filtered = Export("123-45-6", "多件物品横列=3\n", u"A123");
  EXPECT_EQ(filtered.totals.waybills, (std::vector<int32_t>{46001, 46002, 46007}));
}

// The closed bags' statement of the piece rows refused by the server (its
// table gone behind its back) after the open bags' was read: the export stops with the server's ReturnValue and writes
// nothing, instead of a manifest without the closed bags.
TEST_F(ManifestStandIn, RefusedClosedBagsStopTheExport) {
  ASSERT_TRUE(testsupport::ExecOnDatabase(Database(), "ALTER TABLE client_rec_xbag_item_u RENAME TO kept_u"));
  std::vector<std::string> messages;
  const ExportOutcome out = Export("123-45-6", "一票多件分列=1\n", {}, &messages);
  ASSERT_TRUE(testsupport::ExecOnDatabase(Database(), "ALTER TABLE kept_u RENAME TO client_rec_xbag_item_u"));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].substr(0, 6), "20023 ");
  EXPECT_NE(messages[0], "20023 1");
  EXPECT_EQ(out.queries.size(), 2u);
  EXPECT_EQ(out.totals.dataRows, 0);
  EXPECT_EQ(out.sessions, 0);
}

// Every "AWB导出" sample template has its workbook and its text.
TEST_F(ManifestStandIn, SampleTemplatesAreWhole) {
  EXPECT_GE(CountOnDatabase(Database(), "SELECT COUNT(*) FROM sys_model WHERE ckind||''='AWB导出'"), 7);
  EXPECT_EQ(CountOnDatabase(Database(), "SELECT COUNT(*) FROM sys_model WHERE ckind||''='AWB导出' AND "
                                        "(length(vdata)<100 OR length(ctext)<20)"),
            0);
}

// The bags past state 2 come from client_rec_xbag_item_u: without them
// waybills 46004 and 46005 would be missing.
TEST_F(ManifestStandIn, BagsPastStateTwoAreRead) {
  ManifestSettings s;
  std::string reply;
  link_.SqlQuery(MainSql(Layout::kStandard, s, u"123-45-6", false, {}, ItemTable::kPast),
                 MainTypes(Layout::kStandard, false), &reply);
  std::vector<ManifestRow> rows;
  ASSERT_TRUE(ReadMainRows(reply, Layout::kStandard, s, rows));
  std::vector<int32_t> ids;
  for (const auto& r : rows) ids.push_back(r.irid);
  EXPECT_EQ(ids, (std::vector<int32_t>{46004, 46005}));
  EXPECT_EQ(rows[0].chno, u"");
  EXPECT_EQ(rows[0].cxno, u"MF46B003");
}

// "A123" keeps to bag 46001, both in the main query and in the goods query;
// the rows come in bag order, transfer number and piece.
TEST_F(ManifestStandIn, FilterAndOrder) {
  CTemplateModel model(GbkFromWide(kTemplateKind), "t");
  model.SetText(GbkFromWide(u"多件物品横列=3\n"));
  const ManifestSettings s = ReadSettings(model);
  const std::vector<ManifestRow> rows = Rows(Layout::kGoodsAcross, s, true, u"A123");
  std::vector<std::string> got;
  for (const auto& r : rows)
    got.push_back(std::to_string(r.irid) + "/" + std::to_string(r.wpos) + " " + GbkFromWide(r.chno));
  EXPECT_EQ(got, (std::vector<std::string>{"46001/1 A123", "46002/1 A123", "46002/2 A123", "46007/1 A123"}));

  std::string reply;
  link_.SqlQuery(GoodsLinesSql(u"123-45-6", true, u"A123"), GoodsLinesTypes(), &reply);
  std::vector<GoodsLine> lines;
  ASSERT_TRUE(ReadGoodsLines(reply, lines)) << reply;
  std::vector<int32_t> ids;
  for (const auto& g : lines) ids.push_back(g.irid);
  EXPECT_EQ(ids, (std::vector<int32_t>{46002, 46002, 46002}));
  // Unfiltered: the state-3 bag's waybill 46004 too.
  reply.clear();
  link_.SqlQuery(GoodsLinesSql(u"123-45-6", false, {}), GoodsLinesTypes(), &reply);
  lines.clear();
  ASSERT_TRUE(ReadGoodsLines(reply, lines));
  ids.clear();
  for (const auto& g : lines) ids.push_back(g.irid);
  EXPECT_EQ(ids, (std::vector<int32_t>{46002, 46002, 46002, 46003, 46004, 46004}));
  EXPECT_EQ(lines[1].cgoods, u"doll");
  EXPECT_DOUBLE_EQ(lines[1].fprice, 10);
}

// Goods in rows with pieces: each bag item joins its own piece, so waybill
// 46002 (three pieces on board) gives one first and two following rows,
// and 46003 (pieces 2 and 3) one first and one following row.
TEST_F(ManifestStandIn, PiecesJoinTheirOwnItem) {
  CTemplateModel model(GbkFromWide(kTemplateKind), "t");
  model.SetText(GbkFromWide(u"多件物品分列=1\n一票多件分列=1\n"));
  const ManifestSettings s = ReadSettings(model);
  const std::vector<ManifestRow> rows = Rows(Layout::kGoodsInRows, s, false, {});
  std::vector<std::string> got;
  for (const auto& r : rows)
    if (r.irid == 46002 || r.irid == 46003)
      got.push_back(std::to_string(r.irid) + "/" + std::to_string(r.wpos) + " " +
                    GbkFromWide(r.line.cgoods) + " " + std::to_string(r.line.iquantity));
  EXPECT_EQ(got, (std::vector<std::string>{"46002/1 robot 4", "46002/2 doll 3", "46002/3  0",
                                           "46003/2  0", "46003/3  0"}));
}

}  // namespace
