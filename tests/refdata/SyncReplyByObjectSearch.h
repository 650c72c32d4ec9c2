#pragma once
// A client list sync reply merged the way the cache merged it before it read
// the list in one walk: the list's body found first, each object searched
// for and indexed apart, and every text decoded into a string of its own
// before it was copied into its field.  Kept for the tests only, as the
// yardstick the cache's reading must match byte for byte.

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/Json.h"
#include "refdata/ClientListCache.h"
#include "refdata/StationCacheSync.h"

namespace objectsearch {

// The number of changes, as CClientListCache::ApplyReply counts them.
inline int ApplyClientReply(std::string_view reply, std::vector<ClientEntry>& records) {
  int changes = 0;
  std::vector<uint32_t> gone;
  JsonGetIntArray("iDel", reply, gone, 1, stationcache::kMaxDeletedId);
  for (uint32_t id : gone)
    if (stationcache::RemoveById(records, static_cast<int32_t>(id))) ++changes;
  std::string_view list = JsonListBody(reply, "List");
  size_t pos = 0;
  std::string_view object;
  JsonRowIndex row;
  while (JsonNextObject(list, pos, object)) {
    row.Reset(object);
    ClientEntry e;
    e.id = row.GetInt("i", 0);
    if (e.id <= 0) continue;
    stationcache::SetField(e.code, sizeof e.code, row.GetString("a", 30));
    stationcache::SetField(e.name, sizeof e.name, row.GetString("n", 63));
    stationcache::MergeById(records, e);
    ++changes;
  }
  return changes;
}

}  // namespace objectsearch
