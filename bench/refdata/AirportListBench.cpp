// The airport list of 12,000 codes read whole through the stand-in on
// loopback, from a stand-in that cuts every reply at 1,000 rows (each later
// request asking for the codes after the last one read) beside the same
// list in one reply from a stand-in that does not cut, in the same run: the
// ratio shows what reading by key across replies costs.
//
// The program starts its own two stand-ins (brantle-server from the build
// folder) on free loopback ports with fresh databases in a temporary
// folder, writes the airports straight into both databases, and stops them
// before it ends.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "refdata/AirlineTable.h"
#include "server/ServerLink.h"
#include "bench/BenchMain.h"
#include "bench/BenchStandIn.h"
#include "tests/server/StandInDatabase.h"

namespace fs = std::filesystem;

namespace {

constexpr int kAirports = 12000;
constexpr int kRowsPerReply = 1000;

// Codes of a digit and two letters or digits: none of the sample codes.
constexpr const char* kAirportRows =
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<11999) "
    "INSERT INTO sys_airport(cportcode,ccitycode,ccountrycode,cportname) "
    "SELECT substr('0123456789',i/1296+1,1)||substr('0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ',i/36%36+1,1)||"
    "substr('0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ',i%36+1,1),'CTY','CN','Airport '||i FROM n";

struct Side {
  std::unique_ptr<StandInServer> server;
  CServerLink link;
  SqlRunner runner;
  int requests = 0;
};

struct Environment {
  fs::path root;
  Side whole, cut;
  int airports = 0;  // the whole list, samples included
};
Environment* env = nullptr;

bool Start(Side& side, const std::string& name, const std::vector<std::string>& options) {
  side.server = std::make_unique<StandInServer>(BRANTLE_BINARY_DIR "/localserver/brantle-server",
                                                env->root / name, options);
  if (!side.server->Ready()) {
    std::fprintf(stderr, "the stand-in did not start:\n%s\n", side.server->Log().c_str());
    return false;
  }
  if (!testsupport::ExecOnDatabase(side.server->Database(), kAirportRows)) return false;
  if (!benchsupport::LogInToStandIn(*side.server, env->root / (name + "-program"), side.link)) return false;
  SqlRunner inner = LinkSqlRunner(side.link);
  side.runner = [inner, &side](std::string_view sql, std::span<const uint32_t> types, std::string& reply) {
    ++side.requests;
    return inner(sql, types, reply);
  };
  return true;
}

bool SetUp() {
  env = new Environment;
  env->root = fs::temp_directory_path() / ("brantle-airportbench-" + std::to_string(::getpid()));
  fs::remove_all(env->root);
  if (!Start(env->whole, "whole", {}) ||
      !Start(env->cut, "cut",
             {"--page-rows", std::to_string(kRowsPerReply), "--record-cut-bytes", "0"}))
    return false;
  CAirlineTable table(env->whole.runner);
  env->airports = table.LoadAirports();
  return env->airports >= kAirports;
}

void TearDown() {
  if (!env) return;
  env->whole.server.reset();
  env->cut.server.reset();
  fs::remove_all(env->root);
  delete env;
  env = nullptr;
}

void ReadAirports(benchmark::State& state, Side& side) {
  side.requests = 0;
  for (auto _ : state) {
    CAirlineTable table(side.runner);
    if (table.LoadAirports() != env->airports) {
      state.SkipWithError("the airport list did not come whole");
      break;
    }
  }
  state.counters["rows"] = env->airports;
  state.counters["requests"] = state.iterations() ? static_cast<double>(side.requests) / state.iterations() : 0;
}

void BM_AirportsInRepliesOf1000(benchmark::State& state) { ReadAirports(state, env->cut); }
BENCHMARK(BM_AirportsInRepliesOf1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AirportsInOneReply(benchmark::State& state) { ReadAirports(state, env->whole); }
BENCHMARK(BM_AirportsInOneReply)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return benchsupport::RunBenchmarks(argc, argv, "airport list benchmark", SetUp, TearDown);
}
