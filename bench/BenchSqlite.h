#pragma once
// What a benchmark's reference needs to run statements straight on the
// stand-in's SQLite file: the server's text collation "TSQL" that its text
// columns are declared with (ASCII letters without case, trailing blanks
// ignored, every other byte as it is), so that comparisons of text columns
// prepare and compare as they do in the stand-in; and the reading of a
// statement's rows that the references time.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace benchsupport {

inline int CompareTsqlText(void*, int n1, const void* p1, int n2, const void* p2) {
  const auto* a = static_cast<const unsigned char*>(p1);
  const auto* b = static_cast<const unsigned char*>(p2);
  while (n1 > 0 && a[n1 - 1] == ' ') --n1;
  while (n2 > 0 && b[n2 - 1] == ' ') --n2;
  auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  const int n = n1 < n2 ? n1 : n2;
  for (int k = 0; k < n; ++k) {
    const int x = fold(a[k]), y = fold(b[k]);
    if (x != y) return x < y ? -1 : 1;
  }
  return n1 == n2 ? 0 : (n1 < n2 ? -1 : 1);
}

// Registers "TSQL" on a connection of the benchmark's own.
inline bool RegisterTsqlCollation(sqlite3* db) {
  return sqlite3_create_collation(db, "TSQL", SQLITE_UTF8, nullptr, CompareTsqlText) == SQLITE_OK;
}

// A client statement on the stand-in's own tables: without the
// "brantle.dbo." names.
inline std::string LocalTables(std::string sql) {
  const std::string prefix = "brantle.dbo.";
  for (size_t at = sql.find(prefix); at != std::string::npos; at = sql.find(prefix))
    sql.erase(at, prefix.size());
  return sql;
}

// Steps `sql` to its end and reads every column of every row as text, as a
// client reads a reply's rows: the count of rows, or -1 when the statement
// does not prepare (sqlite3_errmsg says why).
inline int64_t StepAllRows(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    sqlite3_finalize(st);
    return -1;
  }
  int64_t rows = 0;
  const int columns = sqlite3_column_count(st);
  while (sqlite3_step(st) == SQLITE_ROW) {
    for (int c = 0; c < columns; ++c) benchmark::DoNotOptimize(sqlite3_column_text(st, c));
    ++rows;
  }
  sqlite3_finalize(st);
  return rows;
}

}  // namespace benchsupport
