// The type-ahead searches behind the suggestion popups, one keystroke per
// iteration, over 100,000 clients, 100,000 destinations and 100,000 cities,
// each beside a plain linear scan of the same data for the same text in the
// same run:
//   client      CClientListCache::FindByPrefix (code and name indexes)
//   destination CDestinationTable::Lookup
//   city        CAddressLibrary::FindByNameSubstring with 5 (the city
//               popup), FindByName and FindByZip (the world city dialog)
// The keystrokes type a known code or name letter by letter, so every
// length of prefix is timed.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "common/GbkText.h"
#include "common/Json.h"
#include "refdata/AddressLibrary.h"
#include "refdata/ClientListCache.h"
#include "refdata/DestinationTable.h"
#include "refdata/PlaceSamples.h"

namespace fs = std::filesystem;

namespace {

// Every table gets 100,000 records, and Code takes record numbers modulo this, so each code has
// five digits, from 00000 to 99999.
constexpr int kRecords = 100000;

// Made once in SetUp and shared by every benchmark: the three searchable tables, the city sources
// the city file is built from, and the texts the keystrokes type.
struct Environment {
  fs::path folder;
  CClientListCache clients;
  CDestinationTable destinations;
  CAddressLibrary cities;
  std::vector<CitySource> citySources;
  std::vector<std::string> clientKeys, destinationKeys, cityNames, cityZips;
};
// Null until SetUp runs; each benchmark reads it without a check, so it relies on SetUp having
// returned true.
Environment* env = nullptr;

// Made-up codes and names: letters and digits from the record number.
std::string Code(int i, const char* prefix) {
  char text[32];
  // 7919 shares no factor with 100,000, so record numbers 1 to 100,000 map to distinct codes. For
  // example, 17 gives 134,623 % 100,000 = 34623, which becomes "K34623". Record 100,000 gives
  // "K00000". The largest product, 791,900,000, still fits in an int.
  std::snprintf(text, sizeof text, "%s%05d", prefix, (i * 7919) % kRecords);
  return text;
}

std::string Reply(const char* highestKey, const std::string& list) {
  // Wraps a list in the shape of a server reply: ReturnValue 1, the field named by highestKey set
  // to kRecords, bEnd true and an empty iDel.
  return std::string("{\"ReturnValue\":1,\"") + highestKey + "\":" + std::to_string(kRecords) +
         ",\"dLast\":\"2026-01-01 00:00:00\",\"bEnd\":true,\"iDel\":[],\"List\":[" + list + "]}";
}

bool SetUp() {
  env = new Environment;
  env->folder = fs::temp_directory_path() / ("brantle_typeahead_bench_" + std::to_string(::getpid()));
  fs::create_directories(env->folder);

  std::string clients, destinations;
  // Records are numbered from 1, and a comma goes before every row except the first.
  for (int i = 1; i <= kRecords; ++i) {
    std::string row = "{\"i\":" + std::to_string(i) + ",";
    JsonPutString(row, "a", Code(i, "K"), false);
    JsonPutString(row, "n", "CLIENT " + Code(i, "N"), true);
    clients += (i > 1 ? "," : "") + row + "}";
    row = "{\"i\":" + std::to_string(i) + ",\"a\":3,\"t\":4,";
    JsonPutString(row, "c", Code(i, "D"), false);
    JsonPutString(row, "n", "PLACE " + Code(i, "P"), true);
    JsonPutString(row, "e", "ENGLISH " + Code(i, "E"), true);
    // Each zip is stored as the text of 100000 + i, so every zip is six digits.
    JsonPutString(row, "z", std::to_string(100000 + i), true);
    destinations += (i > 1 ? "," : "") + row + "}";
  }
  // Each table is filled from its reply first, and only then are its indexes built.
  env->clients.ApplyReply(Reply("icIDx", clients));
  env->clients.BuildIndexes();
  env->destinations.ApplyReply(Reply("iIDx", destinations));
  env->destinations.BuildIndexes();

  env->citySources = GeneratedCities(kRecords, 7);
  const std::string id = CAddressLibrary::IdentificationText();
  const std::string path = (env->folder / "city.dat").string();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << BuildAddressLibraryFile(env->citySources, id, CAddressLibrary::KeyOf(id));
  }
  // SetUp fails here and prints the load error; the key passed is derived from the same
  // identification text used to build the file.
  if (!env->cities.Load(path, id, CAddressLibrary::KeyOf(id))) {
    std::fprintf(stderr, "city.dat: %s\n", env->cities.LoadError().c_str());
    return false;
  }

  // What the operator types: codes and names present in the data.
  for (int i : {17, 4242, 77777, 99999}) {
    env->clientKeys.push_back(Code(i, "K"));
    env->destinationKeys.push_back(Code(i, "D"));
    const CitySource& c = env->citySources[static_cast<size_t>(i)];
    env->cityNames.push_back(c.name);
    env->cityZips.push_back(c.zipB);
  }
  // Setup succeeds only when both tables hold exactly kRecords records.
  return env->clients.Records().size() == static_cast<size_t>(kRecords) &&
         env->destinations.Records().size() == static_cast<size_t>(kRecords);
}

void TearDown() {
  if (!env) return;
  // Uses the error_code overload, so a failed removal does not throw during teardown.
  std::error_code ec;
  fs::remove_all(env->folder, ec);
  delete env;
  env = nullptr;
}

// The texts of typing each key letter by letter, in turn.
std::vector<std::string> Keystrokes(const std::vector<std::string>& keys) {
  // For example, "K34623" yields K, K3, K34, K346, K3462 and K34623, and the next key follows in
  // the same way.
  std::vector<std::string> texts;
  for (const std::string& key : keys)
    for (size_t n = 1; n <= key.size(); ++n) texts.push_back(key.substr(0, n));
  return texts;
}

template <typename Search>
void Typing(benchmark::State& state, const std::vector<std::string>& keys, Search search) {
  const std::vector<std::string> texts = Keystrokes(keys);
  // k walks round the texts modulo their count. hits sums every result and is passed to
  // DoNotOptimize, so no search can be dropped as unused.
  size_t k = 0, hits = 0;
  for (auto _ : state) {
    // Each text is copied into a fresh string, and that copy is timed together with the search.
    std::string text = texts[k++ % texts.size()];
    hits += search(text);
  }
  benchmark::DoNotOptimize(hits);
  state.SetLabel("per keystroke");
}

// ---- clients ----

void BM_ClientPopup(benchmark::State& state) {
  Typing(state, env->clientKeys, [](std::string& text) {
    // The array has five slots; a keystroke counts as a hit when the first slot was filled.
    const ClientEntry* rows[5] = {};
    env->clients.FindByPrefix(rows, text);
    return rows[0] ? 1 : 0;
  });
}
BENCHMARK(BM_ClientPopup);

void BM_ClientLinearScan(benchmark::State& state) {
  Typing(state, env->clientKeys, [](std::string& text) {
    size_t n = 0;
    // The reference checks every record, counting codes that start with the text, ignoring case.
    for (const ClientEntry& e : env->clients.Records()) n += GbkStartsWithNoCase(e.Code(), text);
    return n;
  });
}
BENCHMARK(BM_ClientLinearScan);

// ---- destinations ----

void BM_DestinationPopup(benchmark::State& state) {
  Typing(state, env->destinationKeys, [](std::string& text) {
    CDestinationTable::Rows rows{};
    env->destinations.Lookup(rows, text);
    return rows[0] ? 1 : 0;
  });
}
BENCHMARK(BM_DestinationPopup);

void BM_DestinationLinearScan(benchmark::State& state) {
  Typing(state, env->destinationKeys, [](std::string& text) {
    size_t n = 0;
    for (const DestinationRecord& d : env->destinations.Records()) n += GbkStartsWithNoCase(d.Code(), text);
    return n;
  });
}
BENCHMARK(BM_DestinationLinearScan);

// ---- cities ----

void BM_CityPopup(benchmark::State& state) {
  Typing(state, env->cityNames, [](std::string& text) {
    std::vector<const AddressEntry*> rows;
    // The typed text is upper-cased before the search, at most five matches are asked for, and the
    // search's own return value is summed.
    return env->cities.FindByNameSubstring(GbkUpper(text), rows, 5);
  });
}
BENCHMARK(BM_CityPopup);

void BM_CityNameLinearScan(benchmark::State& state) {
  Typing(state, env->cityNames, [](std::string& text) {
    size_t n = 0;
    for (const AddressEntry& e : env->cities.Entries()) n += GbkFind(e.Name(), text) != std::string_view::npos;
    return n;
  });
}
BENCHMARK(BM_CityNameLinearScan);

void BM_CityExactName(benchmark::State& state) {
  Typing(state, env->cityNames, [](std::string& text) { return env->cities.FindByName(text) ? 1 : 0; });
}
BENCHMARK(BM_CityExactName);

void BM_CityExactNameLinearScan(benchmark::State& state) {
  Typing(state, env->cityNames, [](std::string& text) {
    for (const AddressEntry& e : env->cities.Entries())
      if (GbkCompareNoCase(e.Name(), text) == 0) return 1;
    return 0;
  });
}
BENCHMARK(BM_CityExactNameLinearScan);

void BM_CityPostcode(benchmark::State& state) {
  Typing(state, env->cityZips, [](std::string& text) {
    std::vector<const AddressEntry*> hits;
    return env->cities.FindByZip(text, hits);
  });
}
BENCHMARK(BM_CityPostcode);

void BM_CityPostcodeLinearScan(benchmark::State& state) {
  Typing(state, env->cityZips, [](std::string& text) {
    size_t n = 0;
    for (const AddressEntry& e : env->cities.Entries())
      n += e.zipB.size() == text.size() && e.zipB <= text && text <= e.zipE;
    return n;
  });
}
BENCHMARK(BM_CityPostcodeLinearScan);

}  // namespace

int main(int argc, char** argv) {
  // SetUp runs before the benchmarks and TearDown after them; both are handed to the shared
  // runner.
  return benchsupport::RunBenchmarks(argc, argv, "refdata_typeahead_bench", SetUp, TearDown);
}
