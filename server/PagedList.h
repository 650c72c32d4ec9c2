#pragma once
// Lists read across replies.  The server decides how many rows one reply
// carries: a reply whose "bEnd" is false has more rows behind it (a reply
// without the key is the end).  A statement that selects a record id and is
// ordered by it is asked again for the rows above the highest id seen until a
// reply says the end; a statement that cannot be asked so is read once, and
// its caller tells the operator that the list stops short.
//
// A record may own several rows (a waybill's pieces or goods lines), and a
// reply may end inside them.  A list that names the key of its record id
// keeps each record whole: while more rows remain, the rows of a reply's
// highest id are set aside and asked for again with the next request; a
// reply that holds the rows of one id only, and says more remain, leaves the
// list cut.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CLanguageTable;

// The operator's word for a list that stops short: "%1" the rows it holds.
inline constexpr int32_t kListIncompleteText = 20970;
// The same said after a list's row count.
inline constexpr int32_t kListCutMarkText = 20971;
// Said after the row count of a list that reached the row limit of its
// statement: the server may hold more.
inline constexpr int32_t kListAtLimitMarkText = 20972;

namespace pagedlist {

// True when the reply says that more rows stand behind it.
bool MoreRows(std::string_view reply);

// What one reply of a paged read is, the same for every list: a result of
// 9 bytes or less, or a "ReturnValue" that is not positive, is a failed
// read (never the end of a list).  A reply that brings no row ("List"
// missing or empty) yet says more rows remain ("bEnd" false) or counts
// rows ("iTotal" above 0) is cut: the rows it speaks of never came, so the
// list stops short there (never its end, never empty).  A positive
// "ReturnValue" without "List" that says neither is an empty page, the end
// of the list with what was read before it.
enum class Reply { kFailed, kEmpty, kRows, kCut };
Reply ReadReply(int length, std::string_view reply);

// Whether the reply's "List" holds at least one row.
bool HoldsRows(std::string_view reply);

// The statement with " AND " + `condition` put in front of its last
// " ORDER BY " (appended when it has none), e.g. "ixid>4711".
std::string WithCondition(std::string_view sql, std::string_view condition);
std::u16string WithCondition(std::u16string_view sql, std::u16string_view condition);

// How a paged read ended.
struct Outcome {
  bool failed = false;      // a request failed (Reply::kFailed)
  int failedLength = 0;     // that request's result
  std::string failedReply;  // and its reply, for the failure's text
  size_t replies = 0;       // replies read
  bool listless = false;    // it ended on an empty page (no "List")
  bool cut = false;         // it stopped with rows behind it: a reply was cut
                            // (Reply::kCut), or said more rows remain but
                            // brought no higher id (or, with records kept
                            // whole, the rows of one id only)
  // Rows came, but not all of them: a later request failed or the read was
  // cut.  (A read whose first request failed took nothing.)
  bool StoppedShort() const { return cut || (failed && replies > 0); }
};

// Reads a list page by page.  `ask`(after, reply) sends the statement for
// the rows whose id is above `after` (0 for the first request) and gives the
// link's result; each reply is what ReadReply says: a failure ends the read
// (a failure after the first reply leaves the rows taken so far with the
// caller, who decides), an empty page ends it at the end, and a cut reply
// ends it cut, with the rows taken before it.  `take`(reply) takes the
// reply's rows and gives the highest id among them.  `enough`, when given,
// ends the read early (the list's own row limit reached).
//
// With `idKey` (the key of the record id in the reply's rows) a reply that
// says more rows remain reaches `take` without the rows of its highest id,
// and the next request asks from that id on (`after` one below it); such a
// reply that holds no other id reaches `take` not at all, and the read ends
// cut.
Outcome ReadPages(const std::function<int(uint32_t after, std::string& reply)>& ask,
                  const std::function<uint32_t(std::string_view reply)>& take,
                  const std::function<bool()>& enough = {}, std::string_view idKey = {});

// A list whose statement is not ordered by a record id is read by the key
// it is ordered by: the statement's ORDER BY columns, followed by a column
// that tells rows apart where the order alone does not.  While a reply says
// more rows remain, the statement is asked again for the rows after the
// last one read, with one condition on that row's key
// ("(cname>'x' OR (cname='x' AND isid>5))"), so every request is as long as
// the first but for the key it carries.
//
// A key that ends in a text is compared on the server under its collation,
// which may hold texts equal that differ in case or trailing blanks: the
// rows of a reply that end it with the same key (ASCII case and trailing
// blanks aside) are set aside and asked for again, from that key on (a
// reply of those rows alone is taken, and the rows after it asked for).  A
// reply that brings no row after the last key, one that brings a row read
// before, or one whose next key may have been cut to its column ends the
// read cut: never a row twice, never the same request again.
struct KeyColumn {
  enum Kind { kNumber, kText, kTime };
  std::string_view name;   // as the statement's WHERE names it: "a.cemskind"
  std::string_view field;  // its key in a reply's row: "12"
  Kind kind = kNumber;
  // A text's width in bytes on the server.  The column is asked with
  // KeyTextType(width): a key longer than its column (the reply cut it)
  // ends the read cut.
  unsigned width = 0;
  bool descending = false;  // the statement orders it DESC
};

// The reply type of a text key column of `width` bytes: room for one byte
// more than the column holds, so that a whole key is never cut and a longer
// one shows as longer.
uint32_t KeyTextType(unsigned width);

// The condition for the rows after `values` (one per column of `key`, as
// the reply gave them) in the key's order, or from them on (`from`).
std::string AfterKey(std::span<const KeyColumn> key, std::span<const std::string> values, bool from);

// A statement of one table or join (no subquery) with `condition` added:
// after its WHERE (WithCondition), or as its WHERE in front of its ORDER BY;
// the statement itself when the condition is empty.
std::string WithWhere(std::string_view sql, std::string_view condition);

// Reads a list by its key.  `statement`(condition) gives the statement with
// the key's condition (empty at first; WithWhere for a plain statement), or
// nothing when no more rows are to be asked for (a TOP reached); `ask`(sql,
// reply) sends it and gives the link's result; `take`(row) takes each row in
// order.  The results are read as by ReadPages.
Outcome ReadByKey(const std::function<std::string(std::string_view condition)>& statement,
                  const std::function<int(const std::string& sql, std::string& reply)>& ask,
                  std::span<const KeyColumn> key, const std::function<void(std::string_view row)>& take);

// Whether a list read from the server holds every row the server has for
// it, and how many rows it holds.  The rule of every such list: a list that
// is not whole is never the base of a write, a stored sum or a server
// change.  It may be shown and worked on (its reader says it stops short,
// text 20970 with its rows), but a save, a sum kept on the server or any
// change sent from it waits until it is read whole.
struct ListState {
  bool whole = true;
  int rows = 0;
  static ListState Of(const Outcome& outcome, int rows) { return {!outcome.failed && !outcome.cut, rows}; }
};

// Before a write, stored sum or server change that starts from `list`: true
// when the list is whole; otherwise the operator is told that it stops
// short (text 20970 with its rows, a warning box), nothing is to be sent,
// and the result is false.
bool MayWriteFrom(const ListState& list, const CLanguageTable& language);

// The reply without the rows whose `idKey` holds `id`; none when its "List"
// is not an array closed in the reply.
std::optional<std::string> WithoutRecord(std::string_view reply, std::string_view idKey, uint32_t id);

}  // namespace pagedlist
