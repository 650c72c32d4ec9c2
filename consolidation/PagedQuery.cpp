#include "consolidation/PagedQuery.h"

#include "common/Json.h"

namespace paged {

namespace {

// The highest record id (the first column, key "0") of a reply's list.
uint32_t HighestId(std::string_view reply, uint32_t floor) {
  const std::string_view list = JsonListBody(reply, "List");
  size_t pos = 0;
  std::string_view object;
  uint32_t highest = floor;
  while (JsonNextObject(list, pos, object)) {
    const int32_t id = JsonGetInt("0", object, 0);
    if (id > 0 && static_cast<uint32_t>(id) > highest) highest = static_cast<uint32_t>(id);
  }
  return highest;
}

}  // namespace

Outcome Read(const Sender& send, const Statement& statement, const Reader& read) {
  Outcome out;
  uint32_t last = 0;
  std::string reply;
  for (;;) {
    reply.clear();
    const int sent = send(statement(last), reply);
    if (sent <= 9 || !read(reply)) {
      out.failedSent = sent;
      out.failedReply = std::move(reply);
      return out;
    }
    ++out.pages;
    if (JsonGetBool("bEnd", reply, 1) != 0) {
      out.complete = true;
      return out;
    }
    const uint32_t highest = HighestId(reply, last);
    // A page without a higher id would ask for itself again.
    if (highest <= last) return out;
    last = highest;
  }
}

}  // namespace paged
