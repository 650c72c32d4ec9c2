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

// Whether every row of the reply comes after the id `after` asked from,
// in id order: above it, and above the row before (a list of one row a
// record) or not below it (a record's rows together, `rowsPerRecord`).  A
// row that does not was read before or stands out of order.
bool RowsFollow(std::string_view reply, std::string_view idKey, uint32_t after, bool rowsPerRecord) {
  const std::string_view list = JsonListBody(reply, "List");
  size_t pos = 0;
  std::string_view object;
  uint32_t last = after;
  while (JsonNextObject(list, pos, object)) {
    const int32_t read = JsonGetInt(idKey, object, 0);
    const uint32_t id = read > 0 ? static_cast<uint32_t>(read) : 0;
    // The first row's id is above `after`, so an equal one is a later row.
    if (id <= after || id < last || (id == last && !rowsPerRecord)) return false;
    last = id;
  }
  return true;
}

}  // namespace

Outcome Read(const Sender& send, const Statement& statement, const Reader& read, std::string_view idKey) {
  Outcome out;
  bool unread = false;
  bool cut = false;
  uint32_t asked = 0;
  const std::string_view rowKey = idKey.empty() ? std::string_view("0") : idKey;
  const pagedlist::Outcome pages = pagedlist::ReadPages(
      [&](uint32_t last, std::string& reply) {
        asked = last;
        return send(statement(last), reply);
      },
      [&](std::string_view reply) -> uint32_t {
        if (!RowsFollow(reply, rowKey, asked, !idKey.empty())) {
          cut = true;
          return 0;
        }
        if (!read(reply)) {
          // A reply the reader cannot take is a failure like one without a list.
          unread = true;
          out.failedSent = static_cast<int>(reply.size());
          out.failedReply = std::string(reply);
          return 0;
        }
        return HighestId(reply, 0);
      },
      [&] { return unread || cut; }, idKey);
  out.pages = static_cast<int>(pages.replies) - (unread || cut ? 1 : 0);
  if (pages.failed) {
    out.failedSent = pages.failedLength;
    out.failedReply = pages.failedReply;
  }
  out.cut = pages.cut || cut;
  out.complete = !pages.failed && !out.cut && !unread;
  return out;
}

}  // namespace paged
