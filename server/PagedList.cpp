#include "server/PagedList.h"

#include "common/FieldCheck.h"
#include "common/Json.h"
#include "common/LanguageTable.h"
#include "platform/MessageBox.h"
#include "server/ServerLink.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

uint32_t KeyTextType(unsigned width) { return AcsTypeEntry(kSqlCChar, width + 2); }

namespace {

// A reply's timestamp ("2024-03-05 10:00:00", any separators, a fraction
// or none) in the form the client's statements write dates in.
std::string TimeLiteral(std::string_view text) {
  int parts[6] = {};
  std::string fraction = "0";
  size_t k = 0, i = 0;
  while (i < text.size() && k <= 6) {
    if (text[i] < '0' || text[i] > '9') {
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (k < 6) parts[k] = std::atoi(std::string(text.substr(start, std::min<size_t>(i - start, 9))).c_str());
    else fraction = std::string(text.substr(start, std::min<size_t>(i - start, 3)));
    ++k;
  }
  char out[64];
  std::snprintf(out, sizeof out, "%d.%02d.%02d %02d:%02d:%02d.%s", parts[0], parts[1], parts[2], parts[3],
                parts[4], parts[5], fraction.c_str());
  return out;
}

std::string Literal(const KeyColumn& column, const std::string& value) {
  switch (column.kind) {
    case KeyColumn::kText: return "'" + QuoteSqlNarrow(value) + "'";
    case KeyColumn::kTime: return "'" + TimeLiteral(value) + "'";
    case KeyColumn::kNumber: break;
  }
  return std::to_string(std::strtoll(value.c_str(), nullptr, 10));
}

// A text as the server's collation compares it: ASCII case and trailing
// blanks aside.
std::string Collated(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool SameKey(std::span<const KeyColumn> key, const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (size_t i = 0; i < key.size(); ++i)
    if (key[i].kind == KeyColumn::kText ? Collated(a[i]) != Collated(b[i]) : a[i] != b[i]) return false;
  return true;
}

// Whether a text of the key came longer than its column: the reply may
// have cut it.
bool MayBeCut(std::span<const KeyColumn> key, const std::vector<std::string>& values) {
  for (size_t i = 0; i < key.size(); ++i)
    if (key[i].kind == KeyColumn::kText && values[i].size() > key[i].width) return true;
  return false;
}

// The key's values joined as one text (a unit separator between them).
std::string Joined(const std::vector<std::string>& values) {
  std::string out;
  for (const std::string& v : values) {
    out += v;
    out += '\x1f';
  }
  return out;
}

}  // namespace

std::string AfterKey(std::span<const KeyColumn> key, std::span<const std::string> values, bool from) {
  std::string out, close;
  for (size_t i = 0; i < key.size() && i < values.size(); ++i) {
    const std::string name(key[i].name);
    const std::string literal = Literal(key[i], values[i]);
    const char* after = key[i].descending ? "<" : ">";
    if (i + 1 == key.size()) {
      out += name + after + (from ? "=" : "") + literal;
      break;
    }
    out += "(" + name + after + literal + " OR (" + name + "=" + literal + " AND ";
    close += "))";
  }
  return out + close;
}

std::string WithWhere(std::string_view sql, std::string_view condition) {
  if (condition.empty()) return std::string(sql);
  if (sql.find(" WHERE ") != std::string_view::npos) return WithCondition(sql, condition);
  return Insert<char>(sql, condition, " ORDER BY ", " WHERE ");
}

Outcome ReadByKey(const std::function<std::string(std::string_view condition)>& statement,
                  const std::function<int(const std::string& sql, std::string& reply)>& ask,
                  std::span<const KeyColumn> key, const std::function<void(std::string_view row)>& take) {
  Outcome outcome;
  if (key.empty()) return outcome;
  const bool textLast = key.back().kind == KeyColumn::kText;
  std::set<std::string> read;
  std::string condition;
  for (;;) {
    const std::string sql = statement(condition);
    if (sql.empty()) return outcome;
    std::string reply;
    const int length = ask(sql, reply);
    if (!RowsCame(length, reply, outcome)) return outcome;
    const bool more = MoreRows(reply);
    std::vector<std::string_view> rows;
    std::vector<std::vector<std::string>> keys;
    const std::string_view list = JsonListBody(reply, "List");
    size_t pos = 0;
    std::string_view object;
    while (JsonNextObject(list, pos, object)) {
      rows.push_back(object);
      std::vector<std::string>& values = keys.emplace_back();
      for (const KeyColumn& column : key) values.push_back(JsonGetString(column.field, object, 65535));
    }
    if (more && rows.empty()) {
      outcome.cut = true;
      return outcome;
    }
    // The rows that end the reply with its last key may go on in the next
    // one: they come again with it.  A reply of that key's rows alone is
    // taken, and the next one asked for after it (the server keeps such keys
    // apart where they must be told apart: in a column unique under its
    // collation, no two differ in case alone).
    size_t end = rows.size();
    if (more && textLast)
      while (end > 0 && SameKey(key, keys[end - 1], keys.back())) --end;
    if (end == 0) end = rows.size();
    std::vector<std::string> joined(end);
    for (size_t k = 0; k < end; ++k) {
      joined[k] = Joined(keys[k]);
      if (read.contains(joined[k])) {
        outcome.cut = true;
        return outcome;
      }
    }
    for (size_t k = 0; k < end; ++k) {
      read.insert(std::move(joined[k]));
      take(rows[k]);
    }
    if (!more) return outcome;
    const bool setAside = end < rows.size();
    const std::vector<std::string>& next = setAside ? keys[end] : keys[end - 1];
    if (MayBeCut(key, next)) {
      outcome.cut = true;
      return outcome;
    }
    condition = AfterKey(key, next, setAside);
  }
}

}  // namespace pagedlist
