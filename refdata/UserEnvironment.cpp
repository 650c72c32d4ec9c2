/*
 * Loads the logged-in account's ps_envi settings and the staff list through a SqlRunner.
 * LoadUserEnvironment resets the defaults, reads the first row's text and hands it to
 * ApplyUserEnvironment, which overwrites one slot per line. LoadStaff builds its statement with
 * StaffQuery and reads every page through ReadWholeList, keyed on mode, name and account. A staff
 * list that did not come whole is emptied, so callers never get part of one.
 */
#include "refdata/UserEnvironment.h"

#include <cstdlib>

#include "common/FieldCheck.h"
#include "common/Json.h"
#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "server/ServerLink.h"

namespace {

// ApplyUserEnvironment reports success only when at least this many lines were read.
constexpr int kShortestValueLines = 5;
// From this grade up, StaffQuery also takes the staff whose station is empty.
constexpr int32_t kHeadOfficeGrade = 128;

// Returns a copy cut by GbkTruncate to at most n bytes.
std::string Cut(std::string text, size_t n) {
  GbkTruncate(text, n);
  return text;
}

}  // namespace

void UserEnvironment::SetDefaults() {
  // Zeroes index 0 and every line before the few defaults below are set.
  values.fill(0);
  values[1] = 1;
  values[6] = 1;
  values[3] = 1;
  values[4] = 1;
  values[22] = 4;
  lockMinutes = kDefaultLockMinutes;
  values[kLockLine] = lockMinutes;
  // With the default 15 minutes this is 15 * 60000 = 900000.
  lockMilliseconds = static_cast<uint32_t>(lockMinutes) * 60000u;
}

bool ApplyUserEnvironment(UserEnvironment& env, std::string_view value) {
  // A NUL ends the text, so anything after it in the value is ignored.
  value = value.substr(0, value.find('\0'));
  int lines = 0;
  size_t start = 0;
  // Stops after kLines lines or at the end of the text; a trailing newline adds no empty line,
  // because start then equals the size.
  while (lines < UserEnvironment::kLines && start < value.size()) {
    size_t end = value.find('\n', start);
    std::string line(value.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    // Lines count from 1, matching their index in values.
    int n = ++lines;
    // A flag is on only when its line starts with '1'; an empty line is off.
    bool on = !line.empty() && line[0] == '1';
    switch (n) {
      case 3: case 4: case 5: case 7:
        // Text that is not a number gives 0.
        env.values[static_cast<size_t>(n)] = static_cast<int32_t>(std::atol(line.c_str()));
        break;
      case UserEnvironment::kLockLine: {
        long minutes = std::atol(line.c_str());
        // A line of "0" or "abc" gives 15 minutes, and "1500" gives 999, which is 59940000
        // milliseconds.
        if (minutes <= 0) minutes = UserEnvironment::kDefaultLockMinutes;
        if (minutes > UserEnvironment::kLongestLockMinutes) minutes = UserEnvironment::kLongestLockMinutes;
        env.lockMinutes = static_cast<int32_t>(minutes);
        env.values[static_cast<size_t>(n)] = env.lockMinutes;
        env.lockMilliseconds = static_cast<uint32_t>(minutes) * 60000u;
        break;
      }
      case 22:
        env.values[22] = on ? 5 : 4;
        break;
      default:
        env.values[static_cast<size_t>(n)] = on ? 1 : 0;
        break;
    }
    // A last line without a newline is still applied before the loop ends.
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // A value such as "1\n0\n3" gives false, yet its three lines have already been written into env.
  return lines >= kShortestValueLines;
}

std::string UserEnvironmentQuery(std::string_view accountGbk) {
  return "SELECT cvalue FROM brantle.dbo.man_set WHERE cname='ps_envi' AND caccount='" +
         QuoteSqlNarrow(accountGbk) + "'";
}

bool LoadUserEnvironment(const SqlRunner& sql, std::string_view accountGbk, UserEnvironment& env) {
  env.SetDefaults();
  static const uint32_t kTypes[] = {AcsTypeEntry(kSqlCChar, 128)};
  std::string reply;
  // A runner result below 10 counts as no usable reply, and the defaults stay in place.
  if (sql(UserEnvironmentQuery(accountGbk), kTypes, reply) < 10) return false;
  std::string value;
  bool found = false;
  ForEachReplyRow(reply, [&](std::string_view object) {
    // Only the first row's value is used.
    if (found) return;
    found = true;
    value = JsonRowIndex(object).GetString("0", 128);
  });
  if (value.empty()) return false;
  return ApplyUserEnvironment(env, value);
}

std::string StaffQuery(std::string_view stationGbk, int32_t grade) {
  std::string sql =
      "SELECT mcaccount,mcname,mcpost,mcdepartment,mvright,mcmode,mccomway,mcsmphone,mcstation,"
      "mcheadship,cmsn FROM brantle.dbo.man_main ";
  // An empty station adds no WHERE, so the whole staff table is read.
  if (!stationGbk.empty()) {
    std::string station = QuoteSqlNarrow(stationGbk);
    if (grade < kHeadOfficeGrade)
      sql += "WHERE mcstation='" + station + "' ";
    else
      sql += "WHERE mcstation IN('" + station + "','') ";
  }
  // This order must match kKey below so that ReadWholeList can continue after the last key read.
  sql += "ORDER BY mcmode,mcname,mcaccount";
  return sql;
}

bool LoadStaff(const SqlRunner& sql, std::string_view stationGbk, int32_t grade,
               std::vector<StaffEntry>& staff) {
  staff.clear();
  auto text = [](unsigned width) { return AcsTypeEntry(kSqlCChar, width); };
  // One entry per selected column, in order; the three key columns use KeyTextType.
  const uint32_t types[] = {pagedlist::KeyTextType(32), pagedlist::KeyTextType(32), text(16), text(32),
                            AcsTypeEntry(kSqlCBinary, 16), pagedlist::KeyTextType(2), text(64), text(32),
                            text(16), text(16), text(64)};
  // In the statement's order, people of one name by their accounts.
  using Column = pagedlist::KeyColumn;
  // Each key names its column in the statement and its index in the reply row: mcmode is "5",
  // mcname "1", mcaccount "0".
  static constexpr Column kKey[] = {{"mcmode", "5", Column::kText, 2},
                                    {"mcname", "1", Column::kText, 32},
                                    {"mcaccount", "0", Column::kText, 32}};
  size_t rows = 0;
  const pagedlist::Outcome outcome =
      ReadWholeList(sql, StaffQuery(stationGbk, grade), types, kKey, [&](std::string_view object) {
        // Counts every delivered row, including those skipped below, for ListCameWhole.
        ++rows;
        JsonRowIndex row(object);
        StaffEntry entry;
        entry.mcaccount = row.GetString("0", 30);
        // A row without an account is dropped.
        if (entry.mcaccount.empty()) return;
        entry.mcname = Cut(row.GetString("1", 31), 31);
        entry.mcpost = Cut(row.GetString("2", 15), 15);
        entry.mcdepartment = Cut(row.GetString("3", 31), 31);
        std::string mode = row.GetString("5", 2);
        // Only mode 'A' gives notModeA 0; an empty mode gives 0 and notModeA 1.
        entry.mode = mode.empty() ? 0 : mode[0];
        entry.notModeA = entry.mode == 'A' ? 0 : 1;
        entry.mccomway = Cut(row.GetString("6", 44), 44);
        entry.mcsmphone = Cut(row.GetString("7", 22), 22);
        entry.mcstation = Cut(row.GetString("8", 15), 15);
        entry.mcheadship = Cut(row.GetString("9", 15), 15);
        entry.cmsn = Cut(row.GetString("10", 63), 63);
        staff.push_back(std::move(entry));
      });
  // A list that ListCameWhole rejects is cleared, so LoadStaff then returns false.
  if (!ListCameWhole(outcome, rows, AppLanguage())) staff.clear();
  return !staff.empty();
}
