#include "consolidation/PagedQuery.h"

#include "common/Json.h"
#include "server/PagedList.h"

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

Outcome Read(const Sender& send, const Statement& statement, const Reader& read, std::string_view idKey) {
  Outcome out;
  bool unread = false;
  const pagedlist::Outcome pages = pagedlist::ReadPages(
      [&](uint32_t last, std::string& reply) { return send(statement(last), reply); },
      [&](std::string_view reply) -> uint32_t {
        if (!read(reply)) {
          // A reply the reader cannot take is a failure like one without a list.
          unread = true;
          out.failedSent = static_cast<int>(reply.size());
          out.failedReply = std::string(reply);
          return 0;
        }
        return HighestId(reply, 0);
      },
      [&] { return unread; }, idKey);
  out.pages = static_cast<int>(pages.replies) - (unread ? 1 : 0);
  if (pages.failed) {
    out.failedSent = pages.failedLength;
    out.failedReply = pages.failedReply;
  }
  out.complete = !pages.failed && !pages.cut && !unread;
  return out;
}

}  // namespace paged
