#pragma once
// A list read from the server page by page: the server decides how many
// rows a reply carries and says "bEnd" false when more remain.  The
// statement selects the record id irid as its first column; each next
// request asks for the rows past the highest id seen, in id order.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace paged {

// Sends one statement; the link's result (the reply's length or a negative
// code) with the reply.
using Sender = std::function<int(const std::string& sql, std::string& reply)>;
// The statement of the page after the highest record id `last` (0 first).
using Statement = std::function<std::string(uint32_t last)>;
// Takes one page's rows; false when it cannot read them (a failure).
using Reader = std::function<bool(std::string_view reply)>;

struct Outcome {
  int pages = 0;           // pages taken
  bool complete = false;   // the last page said "bEnd" (or held no more)
  bool cut = false;        // a page was cut: rows stand behind the pages taken
  int failedSent = 0;      // the link's result of the request that failed
  std::string failedReply;  // and its reply
  bool Failed() const { return !complete; }
};

// Reads pages until one says "bEnd" true (absent counts as true) or is an
// empty page (see pagedlist::ReadReply).  A page that fails ends the load
// incomplete; so does a cut page (`cut`): one that brings no row but says
// more remain or counts rows, one that says more remain but brings no
// higher record id than the last, and one holding a row that does not come
// after the last id asked from (a row read before, or out of id order).
// Such a page is not taken; the pages read before it stay taken.  With
// `idKey` (the key of the record id, for a list of several rows per
// record; else the first column, key "0") a record's rows come whole: the
// rows of a page's highest id, when more remain, are read with the next
// page, and a page of one record only that says more remain is cut.
Outcome Read(const Sender& send, const Statement& statement, const Reader& read,
             std::string_view idKey = {});

}  // namespace paged
