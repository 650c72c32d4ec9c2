#include "server/PagedList.h"

#include "common/Json.h"
#include "common/LanguageTable.h"
#include "platform/MessageBox.h"

#include <algorithm>
#include <cstdint>
#include <set>

namespace pagedlist {

bool MoreRows(std::string_view reply) { return JsonGetBool("bEnd", reply, 1) == 0; }

bool HoldsRows(std::string_view reply) {
  // "List": then "[" and a first "{", blanks between; the rows themselves
  // are not walked.
  const size_t key = JsonFindKey("List", reply);
  if (key == kJsonNone) return false;
  const size_t colon = reply.find(':', key);
  if (colon == std::string_view::npos) return false;
  const size_t open = JsonSkipBlanks(reply, colon + 1);
  if (open >= reply.size() || reply[open] != '[') return false;
  const size_t first = JsonSkipBlanks(reply, open + 1);
  return first < reply.size() && reply[first] == '{';
}

Reply ReadReply(int length, std::string_view reply) {
  if (length <= 9 || reply.size() <= 9 || JsonGetInt("ReturnValue", reply, 0) <= 0) return Reply::kFailed;
  if (!HoldsRows(reply) && (MoreRows(reply) || JsonGetInt("iTotal", reply, 0) > 0)) return Reply::kCut;
  return JsonFindKey("List", reply) == kJsonNone ? Reply::kEmpty : Reply::kRows;
}

namespace {

template <typename Char>
std::basic_string<Char> Insert(std::basic_string_view<Char> sql,
                               std::basic_string_view<Char> condition,
                               std::basic_string_view<Char> orderBy,
                               std::basic_string_view<Char> andWord) {
  const size_t at = sql.rfind(orderBy);
  const size_t cut = at == std::basic_string_view<Char>::npos ? sql.size() : at;
  std::basic_string<Char> out(sql.substr(0, cut));
  out += andWord;
  out += condition;
  out += sql.substr(cut);
  return out;
}

// The record id of a row (0 when it has none).
uint32_t RowId(std::string_view object, std::string_view idKey) {
  const int32_t id = JsonGetInt(idKey, object, 0);
  return id > 0 ? static_cast<uint32_t>(id) : 0;
}

// Notes a reply of a paged read in `outcome`: false when the read ends on
// it (an empty page, the end; a cut reply; or a failed request), true for
// a reply with rows.
bool RowsCame(int length, std::string& reply, Outcome& outcome) {
  const Reply kind = ReadReply(length, reply);
  if (kind == Reply::kEmpty) {
    outcome.listless = true;
    return false;
  }
  if (kind == Reply::kCut) {
    outcome.cut = true;
    return false;
  }
  if (kind == Reply::kFailed) {
    outcome.failed = true;
    outcome.failedLength = length;
    outcome.failedReply = std::move(reply);
    return false;
  }
  ++outcome.replies;
  return true;
}

}  // namespace

bool MayWriteFrom(const ListState& list, const CLanguageTable& language) {
  if (list.whole) return true;
  platform::ShowMessageBox(language.TextWithNumber(kListIncompleteText, list.rows), {},
                           platform::kMbOk | platform::kMbIconWarning);
  return false;
}

std::optional<std::string> WithoutRecord(std::string_view reply, std::string_view idKey, uint32_t id) {
  // The list must be an array closed in the reply: its rows are then
  // written back without those of the record.
  const std::string_view list = JsonListBody(reply, "List");
  if (list.empty()) return std::nullopt;
  const size_t start = static_cast<size_t>(list.data() - reply.data());
  const size_t open = JsonSkipBlanks(list, 0);
  const size_t close = start + list.size();
  if (open >= list.size() || list[open] != '[' || close >= reply.size() || reply[close] != ']')
    return std::nullopt;
  std::string out(reply.substr(0, start + open + 1));
  size_t pos = 0;
  bool first = true;
  std::string_view object;
  while (JsonNextObject(list, pos, object)) {
    if (RowId(object, idKey) == id) continue;
    if (!first) out += ',';
    out += object;
    first = false;
  }
  out += reply.substr(close);
  return out;
}

std::string WithCondition(std::string_view sql, std::string_view condition) {
  return Insert<char>(sql, condition, " ORDER BY ", " AND ");
}

std::u16string WithCondition(std::u16string_view sql, std::u16string_view condition) {
  return Insert<char16_t>(sql, condition, u" ORDER BY ", u" AND ");
}

Outcome ReadPages(const std::function<int(uint32_t after, std::string& reply)>& ask,
                  const std::function<uint32_t(std::string_view reply)>& take,
                  const std::function<bool()>& enough, std::string_view idKey) {
  Outcome outcome;
  uint32_t after = 0;
  for (;;) {
    std::string reply;
    const int length = ask(after, reply);
    if (!RowsCame(length, reply, outcome)) return outcome;
    if (!idKey.empty() && MoreRows(reply)) {
      // The last record may go on in the next reply: its rows come again
      // with it, whole.
      const std::string_view list = JsonListBody(reply, "List");
      size_t pos = 0;
      std::string_view object;
      uint32_t highest = 0;
      bool others = false;
      uint32_t firstId = 0;
      bool any = false;
      while (JsonNextObject(list, pos, object)) {
        const uint32_t id = RowId(object, idKey);
        if (!any) firstId = id;
        others = others || id != firstId;
        any = true;
        highest = std::max(highest, id);
      }
      const std::optional<std::string> whole =
          others && highest > 0 && highest - 1 > after ? WithoutRecord(reply, idKey, highest) : std::nullopt;
      if (!whole) {
        outcome.cut = true;
        return outcome;
      }
      take(*whole);
      if (enough && enough()) return outcome;
      after = highest - 1;
      continue;
    }
    const uint32_t highest = take(reply);
    if (!MoreRows(reply)) return outcome;
    if (enough && enough()) return outcome;
    // A reply that brings no higher id would ask for itself again.
    if (highest <= after) {
      outcome.cut = true;
      return outcome;
    }
    after = highest;
  }
}

std::string LeavingOut(std::string_view sql, std::string_view condition) {
  if (condition.empty()) return std::string(sql);
  if (sql.find(" WHERE ") != std::string_view::npos) return WithCondition(sql, condition);
  return Insert<char>(sql, condition, " ORDER BY ", " WHERE ");
}

Outcome ReadLeavingOut(const std::function<std::string(std::string_view condition)>& statement,
                       const std::function<int(const std::string& sql, std::string& reply)>& ask,
                       const std::function<void(std::string_view reply, std::vector<std::string>& leaveOut)>& take) {
  Outcome outcome;
  std::vector<std::string> leaveOut;
  std::set<std::string> read;
  std::string condition;
  for (;;) {
    std::string reply;
    const int length = ask(statement(condition), reply);
    if (!RowsCame(length, reply, outcome)) return outcome;
    const size_t before = leaveOut.size();
    take(reply, leaveOut);
    size_t fresh = 0;
    for (size_t k = before; k < leaveOut.size(); ++k) fresh += read.insert(leaveOut[k]).second ? 1 : 0;
    if (!MoreRows(reply)) return outcome;
    if (fresh == 0) {
      outcome.cut = true;
      return outcome;
    }
    condition.clear();
    for (const std::string& term : read) {
      if (!condition.empty()) condition += " AND ";
      condition += term;
    }
  }
}

}  // namespace pagedlist
