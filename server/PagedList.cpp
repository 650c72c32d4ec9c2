#include "server/PagedList.h"

#include "common/Json.h"

namespace pagedlist {

bool MoreRows(std::string_view reply) { return JsonGetBool("bEnd", reply, 1) == 0; }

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

}  // namespace

std::string WithCondition(std::string_view sql, std::string_view condition) {
  return Insert<char>(sql, condition, " ORDER BY ", " AND ");
}

std::u16string WithCondition(std::u16string_view sql, std::u16string_view condition) {
  return Insert<char16_t>(sql, condition, u" ORDER BY ", u" AND ");
}

Outcome ReadPages(const std::function<int(uint32_t after, std::string& reply)>& ask,
                  const std::function<uint32_t(std::string_view reply)>& take,
                  const std::function<bool()>& enough) {
  Outcome outcome;
  uint32_t after = 0;
  for (;;) {
    std::string reply;
    const int length = ask(after, reply);
    if (length <= 9 || JsonFindKey("List", reply) == kJsonNone) {
      outcome.failed = true;
      outcome.failedLength = length;
      outcome.failedReply = std::move(reply);
      return outcome;
    }
    ++outcome.replies;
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

}  // namespace pagedlist
