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
  int failedSent = 0;      // the link's result of the request that failed
  std::string failedReply;  // and its reply
  bool Failed() const { return !complete; }
};

// Reads pages until one says "bEnd" true (absent counts as true) or is an
// empty page (see pagedlist::ReadReply).  A page that fails, or that brings
// no higher record id than the last, ends the load incomplete; the pages
// read before it stay taken.  With `idKey` (the
// key of the record id, for a list of several rows per record) a record's
// rows come whole: the rows of a page's highest id, when more remain, are
// read with the next page, and a page of one record only that says more
// remain ends the load incomplete.
Outcome Read(const Sender& send, const Statement& statement, const Reader& read,
             std::string_view idKey = {});

}  // namespace paged
