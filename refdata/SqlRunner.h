#pragma once
// The SQL request as the reference loaders use it: the text and its column
// types go out, the reply body comes back into `reply`; the result is the
// body length (above 0) or the failure of the request.  Start-up hands in
// the server link; tests hand in a fake that records the texts.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "server/PagedList.h"

class CLanguageTable;
class CServerLink;

using SqlRunner =
    std::function<int(std::string_view sql, std::span<const uint32_t> types, std::string& reply)>;

// Runs the queries through the link, each into a reply buffer of its own.
SqlRunner LinkSqlRunner(CServerLink& link);

// Calls `row` with each object of the reply's "List" in order.
void ForEachReplyRow(std::string_view reply, const std::function<void(std::string_view)>& row);

// Reads a list statement to its end, across as many replies as the server
// cuts it into, by the key it is ordered by (pagedlist::ReadByKey): `row` is
// called with each row in order.  The rows of a read that stopped short
// have reached `row` all the same: the caller drops them.
pagedlist::Outcome ReadWholeList(const SqlRunner& sql, std::string_view text, std::span<const uint32_t> types,
                                 std::span<const pagedlist::KeyColumn> key,
                                 const std::function<void(std::string_view row)>& row);
// The same for a statement `statement`(condition) composes (see
// pagedlist::ReadByKey), e.g. one whose TOP counts the rows still to come.
pagedlist::Outcome ReadWholeList(const SqlRunner& sql, std::span<const uint32_t> types,
                                 const std::function<std::string(std::string_view condition)>& statement,
                                 std::span<const pagedlist::KeyColumn> key,
                                 const std::function<void(std::string_view row)>& row);

// Whether a list read by ReadWholeList came whole.  One that stopped short
// is told (text 20970 with its `rows`, a warning box); its caller drops it,
// as a failed read leaves it, or offers what came to be picked from.
bool ListCameWhole(const pagedlist::Outcome& outcome, size_t rows, const CLanguageTable& language);
