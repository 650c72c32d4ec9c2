// The unbagged-record picker's list of 200,000 rows through the link and the
// stand-in on loopback: the date query of 50,000 waybills of four pieces
// without piece rows, read page by page, each waybill made into its four
// piece rows, and the pieces of the 5,000 partly bagged waybills dropped
// (their positions read at once), with and without the picker's grid filled
// with them in one block; beside the same SELECTs stepped straight on the
// stand-in's SQLite database in the same run.
//
// The program starts its own stand-in (brantle-server from the build folder)
// on a free loopback port with a fresh database in a temporary folder, adds
// the waybills and one open bag holding a piece of each partly bagged one,
// and stops it before it ends.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QApplication>
#include <QDate>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/BenchSqlite.h"
#include "bench/BenchStandIn.h"
#include "common/TextCodec.h"
#include "consolidation/UnbaggedPicker.h"
#include "server/ServerLink.h"
#include "ui/ListGrid.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWaybills = 50000;
constexpr int kPieces = 4;
constexpr int kPartlyBagged = 5000;
constexpr int kRows = kWaybills * kPieces - kPartlyBagged;
constexpr int kFirstId = 500001;

struct Environment {
  fs::path root;
  std::unique_ptr<StandInServer> server;
  CServerLink link;
  sqlite3* db = nullptr;
  std::u16string query;
};
Environment* env = nullptr;

bool Exec(const std::string& sql) {
  return sqlite3_exec(env->db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool SetUp() {
  env = new Environment;
  env->root = fs::temp_directory_path() / ("brantle-pickerbench-" + std::to_string(::getpid()));
  if (!benchsupport::StartStandIn(env->root, env->server)) return false;
  if (!benchsupport::LogInToStandIn(*env->server, env->root / "program", env->link)) return false;
  if (sqlite3_open(env->server->Database().c_str(), &env->db) != SQLITE_OK) return false;
  sqlite3_busy_timeout(env->db, 5000);
  if (!benchsupport::RegisterTsqlCollation(env->db)) return false;
  // Every tenth waybill has its first piece in the bag.
  const std::string n = std::to_string(kWaybills), first = std::to_string(kFirstId - 1);
  if (!Exec("BEGIN") ||
      !Exec("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM n WHERE x<" + n + ") "
            "INSERT INTO client_rec(irid,icid,cnum,cserviceno,iitem,fweight,fweights,caddr,cdes,cemskind,"
            "cgoods,clwh,cawb,ngstate,ixbag,ddate,idvalue,cmoney,cmark,creserve,ccity) SELECT " + first +
            "+x,1,printf('PK-B%06d',x),printf('SV-P%06d',x)," + std::to_string(kPieces) +
            ",8,8,'Address','JFK','ZIZ国际','包',CASE WHEN x%3=0 THEN '40*30*20' ELSE '' END,'',0,"
            "CASE WHEN x%10=0 THEN 1 ELSE 0 END,datetime('now','localtime'),4000,'USD','','','纽约' FROM n") ||
      !Exec("INSERT INTO client_rec_xbag(ixid,cxno,cfrom,cdes,cstation,cstationd,nstate,ntype,nshare,cawb,"
            "dsysdate,cinput,iitem,fweight,il,iw,ih,icub,dpack,daddawb,dunpack) VALUES(59999,'PKBENCH',"
            "'PEK','JFK','SZ','BJ',0,0,2,'',datetime('now','localtime'),'管理员'," +
            std::to_string(kPartlyBagged) +
            ",0,0,0,0,0,'1900-01-01 00:00:00','1900-01-01 00:00:00','1900-01-01 00:00:00')") ||
      !Exec("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM n WHERE x<" + n + ") "
            "INSERT INTO client_rec_xbag_item(ixid,irid,wpos,cinput,ddate) SELECT 59999," + first +
            "+x,1,'管理员',datetime('now','localtime') FROM n WHERE x%10=0") ||
      !Exec("COMMIT"))
    return false;
  env->query = UnbaggedDateQuery({}, WideFromGbk(env->link.Session().station), QDate::currentDate());
  return true;
}

void TearDown() {
  if (!env) return;
  sqlite3_close(env->db);
  env->server.reset();
  fs::remove_all(env->root);
  delete env;
  env = nullptr;
}

PieceWeightRules Rules() {
  PieceWeightRules rules;
  rules.parseDimensions = [](std::string_view text, int32_t& l, int32_t& w, int32_t& h) {
    l = w = h = 0;
    if (std::sscanf(std::string(text).c_str(), "%d*%d*%d", &l, &w, &h) != 3) l = w = h = 0;
    return '\0';
  };
  rules.volumetricWeight = [](int32_t l, int32_t w, int32_t h, char) {
    return static_cast<int32_t>(static_cast<int64_t>(l) * w * h / 6);
  };
  return rules;
}

void BM_PickerListOf200000RowsThroughTheLink(benchmark::State& state) {
  const PieceWeightRules rules = Rules();
  std::vector<UnbaggedRow> rows;
  for (auto _ : state) {
    if (LoadUnbaggedRows(env->link, env->query, false, rules, rows) != UnbaggedResult::kLoaded ||
        rows.size() != static_cast<size_t>(kRows)) {
      state.SkipWithError(("the list did not load whole: " + std::to_string(rows.size())).c_str());
      return;
    }
  }
  state.counters["rows"] = kRows;
}
BENCHMARK(BM_PickerListOf200000RowsThroughTheLink)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same list put into the picker's grid as the dialog puts it: the
// grid emptied, then the rows appended in one block.
void BM_PickerListOf200000RowsIntoTheGrid(benchmark::State& state) {
  const PieceWeightRules rules = Rules();
  std::vector<UnbaggedRow> rows;
  CListGrid grid;
  for (int c = 0; c < kUnbaggedColumns; ++c) grid.InsertColumn(c, 60, u"", kGridAlignLeft);
  for (auto _ : state) {
    if (LoadUnbaggedRows(env->link, env->query, false, rules, rows) != UnbaggedResult::kLoaded) {
      state.SkipWithError("the list did not load whole");
      return;
    }
    grid.DeleteAllRows();
    AppendUnbaggedRows(grid, rows);
    if (grid.RowCount() != kRows) {
      state.SkipWithError(("the grid is not whole: " + std::to_string(grid.RowCount())).c_str());
      return;
    }
  }
  state.counters["rows"] = kRows;
}
BENCHMARK(BM_PickerListOf200000RowsIntoTheGrid)->Unit(benchmark::kMillisecond)->UseRealTime();

// The date query and the bagged positions of its partly bagged waybills,
// each row's columns read, straight in SQLite.
void BM_SameSelectsStraightInSqlite(benchmark::State& state) {
  // The stand-in's SQL dialect of the query: ISNULL is SQLite's ifnull.
  std::string list = benchsupport::LocalTables(GbkFromWide(env->query));
  for (size_t at = list.find("ISNULL("); at != std::string::npos; at = list.find("ISNULL("))
    list.replace(at, 7, "ifnull(");
  list.replace(list.find("TOP 50000 "), 10, "");
  // and its dates are written with dashes.
  const size_t date = list.find("a.ddate>='") + 10;
  for (size_t k = date; k < date + 10; ++k)
    if (list[k] == '.') list[k] = '-';
  list += " LIMIT 50000";
  const std::string positions =
      "SELECT irid,wpos FROM client_rec_xbag_item WHERE irid IN (SELECT irid FROM client_rec WHERE "
      "ixbag>0 AND irid>=" + std::to_string(kFirstId) + ") ORDER BY irid";
  for (auto _ : state) {
    const int64_t rows = benchsupport::StepAllRows(env->db, list);
    const int64_t bagged = benchsupport::StepAllRows(env->db, positions);
    if (rows < 0 || bagged < 0) {
      state.SkipWithError(sqlite3_errmsg(env->db));
      return;
    }
    if (rows != kWaybills || bagged != kPartlyBagged) {
      state.SkipWithError("not every row came");
      return;
    }
  }
  state.counters["rows"] = kWaybills;
}
BENCHMARK(BM_SameSelectsStraightInSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return benchsupport::RunBenchmarks(argc, argv, "consolidation_unbagged_picker_bench", SetUp, TearDown);
}
