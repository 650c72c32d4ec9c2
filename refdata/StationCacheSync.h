#pragma once
// What the client list cache and the destination directory cache share: the
// request loop that brings a station cache up to date ("sClientList",
// "sDesList"), the case-insensitive key order of their indexes, and the
// reading and writing of their files.
//
// A sync request carries the highest id and the last change stamp held; the
// server answers with what changed since, page by page, until it sets
// "bEnd".  The loop also ends when a request fails, when a round brings
// neither a higher id nor a newer stamp (a server that never ends would
// otherwise hold start-up for ever), and after kMaxSyncRounds rounds.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/GbkText.h"
#include "common/Json.h"

class CServerLink;

// What the caches need of the server link; tests hand in their own.
struct StationSyncLink {
  std::u16string account;
  int32_t loginNumber = 0;
  // Posts a request text; the reply lands in `reply`.  The body length, or
  // 0 and below when the request failed.
  std::function<int(const std::string& request, std::string& reply)> post;
  // Runs an SQL query through the link's checked path; the same result.
  std::function<int(std::string_view sql, std::span<const uint32_t> types, std::string& reply)>
      query;

  // Requests through the link, each into the caller's own reply buffer.
  static StationSyncLink Of(CServerLink& link);
};

namespace stationcache {

inline constexpr int kMaxSyncRounds = 10000;
inline constexpr size_t kSyncRequestLimit = 1024;
inline constexpr int64_t kMaxDeletedId = 2100000000;

struct SyncRequest {
  std::string_view name;      // "sClientList"
  std::string_view idKey;     // "icID": the highest id sent
  std::string_view idReplyKey;  // "icIDx": the highest id received
};

// Runs the loop; `apply` merges one reply (its "iDel" and "List") and returns
// the number of changes.  highestId and stamp move on with every reply.
// Returns the number of changes of all rounds.  A reply after which the loop
// asks again is merged on a thread of the loop's own while the next request
// is on its way (the link is only used from the caller's thread); the
// replies are merged one at a time, in order, all of them before this
// returns, so `apply` must not touch what `link.post` touches.
int RunSync(const StationSyncLink& link, const SyncRequest& request, int32_t& highestId,
            std::string& stamp, const std::function<int(std::string_view reply)>& apply);


// Binary search of a key-ordered index by the first text.size() bytes,
// ASCII case ignored; the first match, or the index's end when nothing
// matches.  `key` is a member function or a callable on an entry.
template <typename Entry, typename Key>
size_t FirstPrefixHit(const std::vector<const Entry*>& index, std::string_view text, Key key) {
  size_t lo = 0, hi = index.size();
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (GbkCompareNoCase(std::invoke(key, *index[mid]), text, text.size()) < 0) lo = mid + 1;
    else hi = mid;
  }
  if (lo < index.size() && GbkStartsWithNoCase(std::invoke(key, *index[lo]), text)) return lo;
  return index.size();
}

// Upper-cases the ASCII letters of n bytes (a multiple of 8, all below 128)
// eight at a time.
inline void FoldAsciiWords(char* bytes, size_t n) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  for (size_t i = 0; i < n; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    // Each byte is below 128, so adding below 128 never carries into the
    // next byte: the high bit tells whether the byte reached 'a', '{'.
    const uint64_t fromA = (word + (0x80 - 'a') * kOnes) & kHigh;
    const uint64_t pastZ = (word + (0x80 - 'z' - 1) * kOnes) & kHigh;
    word ^= (fromA & ~pastZ) >> 2;  // 0x20 in each lower-case letter
    std::memcpy(bytes + i, &word, 8);
  }
}

// Eight bytes read as a big-endian number: numbers compare as the bytes do.
inline uint64_t BigEndianWord(const unsigned char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, 8);
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(word);
  return word;
}

// The index of `records` ordered by GbkCompareNoCase of their `keys` (one
// for each record), equal keys in record order.
template <typename Record>
void SortIndexByComparison(std::vector<const Record*>& index, const std::vector<Record>& records,
                           const std::vector<std::string_view>& keys) {
  std::vector<uint32_t> order(records.size());
  for (size_t r = 0; r < order.size(); ++r) order[r] = static_cast<uint32_t>(r);
  std::stable_sort(order.begin(), order.end(), [&keys](uint32_t a, uint32_t b) {
    return GbkCompareNoCase(keys[a], keys[b]) < 0;
  });
  index.clear();
  index.reserve(order.size());
  for (uint32_t r : order) index.push_back(&records[r]);
}

// Fills an index with every record, ordered by `key` with case ignored;
// equal keys keep their id order.
template <typename Record, typename Key>
void BuildIndex(std::vector<const Record*>& index, const std::vector<Record>& records, Key key) {
  // Each key is turned once (not at every comparison) into bytes that
  // compare as GbkCompareNoCase compares the keys: ASCII upper-cased, each
  // double-byte character as it stands.  The order of those bytes is the
  // comparison's as long as no key ends in the lead byte of a character (two
  // keys that differ only after such a byte compare equal, a third may
  // tell them apart: no order of bytes gives that); with such a key the
  // keys are sorted by the comparison itself (SortIndexByComparison).
  std::vector<std::string_view> keys;
  keys.reserve(records.size());
  size_t bytes = 0;
  for (const Record& r : records) {
    keys.push_back(std::invoke(key, r));
    bytes += keys.back().size();
  }
  std::string folded(bytes, '\0');
  std::vector<std::string_view> foldedKeys;
  foldedKeys.reserve(keys.size());
  size_t at = 0;
  for (std::string_view k : keys) {
    char* out = folded.data() + at;
    // Eight ASCII bytes at a time, then byte by byte.
    size_t i = 0;
    for (; i + 8 <= k.size(); i += 8) {
      uint64_t word;
      std::memcpy(&word, k.data() + i, 8);
      if (word & 0x8080808080808080ull) break;
      std::memcpy(out + i, &word, 8);
    }
    if (i) FoldAsciiWords(out, i);
    for (; i < k.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(k[i]);
      if (c >= 0x80) {
        if (i + 1 == k.size()) {
          SortIndexByComparison(index, records, keys);
          return;
        }
        out[i] = k[i];
        out[i + 1] = k[i + 1];
        ++i;
        continue;
      }
      out[i] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    foldedKeys.emplace_back(out, k.size());
    at += k.size();
  }
  // The first sixteen bytes of each folded key (zeros after its end) as two
  // numbers that compare as the bytes do; the rest only when they are equal.
  struct Keyed {
    uint64_t head[2];
    uint32_t record;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(keys.size());
  for (size_t r = 0; r < keys.size(); ++r) {
    const std::string_view k = foldedKeys[r];
    unsigned char head[16] = {};
    std::memcpy(head, k.data(), std::min<size_t>(k.size(), sizeof head));
    keyed.push_back({{BigEndianWord(head), BigEndianWord(head + 8)}, static_cast<uint32_t>(r)});
  }
  // Equal keys by record (id) order: the order is total, so any sort gives
  // what a stable sort of the keys gives.
  std::sort(keyed.begin(), keyed.end(), [&foldedKeys](const Keyed& a, const Keyed& b) {
    if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
    if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
    const int c = foldedKeys[a.record].compare(foldedKeys[b.record]);
    if (c != 0) return c < 0;
    return a.record < b.record;
  });
  index.clear();
  index.reserve(keyed.size());
  for (const Keyed& k : keyed) index.push_back(&records[k.record]);
}

// Records are kept in ascending id order.
template <typename Records>
auto LowerBoundById(Records& records, int32_t id) {
  return std::lower_bound(records.begin(), records.end(), id,
                          [](const auto& r, int32_t v) { return r.id < v; });
}
template <typename Record>
const Record* FindById(const std::vector<Record>& records, int32_t id) {
  auto it = LowerBoundById(records, id);
  return it != records.end() && it->id == id ? &*it : nullptr;
}
// Whether a loaded file's ids are above 0, strictly ascending and none
// above the highest id its header names.
template <typename Record>
bool IdsInOrder(const std::vector<Record>& records, int32_t highest) {
  for (size_t k = 0; k < records.size(); ++k) {
    const int32_t id = records[k].id;
    if (id <= 0 || id > highest || (k > 0 && id <= records[k - 1].id)) return false;
  }
  return true;
}
template <typename Record>
bool RemoveById(std::vector<Record>& records, int32_t id) {
  auto it = LowerBoundById(records, id);
  if (it == records.end() || it->id != id) return false;
  records.erase(it);
  return true;
}
// Replaces the record with the same id, or inserts it in its place.
template <typename Record>
void MergeById(std::vector<Record>& records, const Record& record) {
  // A page of new entries comes in id order above everything held.
  if (records.empty() || records.back().id < record.id) {
    records.push_back(record);
    return;
  }
  auto it = LowerBoundById(records, record.id);
  if (it != records.end() && it->id == record.id) *it = record;
  else records.insert(it, record);
}

// Merges one sync reply: removes the ids of "iDel", then merges each row of
// "List" with an id above 0 ("i"), its other fields read by `read(row,
// record)`.  The number of changes.
template <typename Record, typename ReadRow>
int ApplySyncReply(std::string_view reply, std::vector<Record>& records, ReadRow read) {
  int changes = 0;
  std::vector<uint32_t> gone;
  JsonGetIntArray("iDel", reply, gone, 1, kMaxDeletedId);
  for (uint32_t id : gone)
    if (RemoveById(records, static_cast<int32_t>(id))) ++changes;
  // The rows in one walk each (the list reader finds the list's end as it
  // goes, each row is indexed as it is passed).
  JsonListReader list(reply, "List");
  JsonRowIndex row;
  while (list.Next(row)) {
    Record r;
    r.id = row.GetInt("i", 0);
    if (r.id <= 0) continue;
    read(row, r);
    MergeById(records, r);
    ++changes;
  }
  return changes;
}

// Runs `first` on a thread of its own (here, when no thread can be had)
// while `second` runs here, and returns when both are done; an exception of
// either is thrown here after that.
void RunSideBySide(const std::function<void()>& first, const std::function<void()>& second);

// Little-endian 32-bit integers and zero-padded fixed fields of the cache
// file headers.
void PutInt(std::string& out, int32_t v);
int32_t GetInt(std::string_view in, size_t at);
// Writes `width` bytes: at most width - 1 of the text, then zeros.
void PutPadded(std::string& out, std::string_view text, size_t width);

// The NUL-terminated text of a fixed field.
inline std::string_view FieldText(const char* field, size_t width) {
  const void* nul = std::memchr(field, 0, width);
  return {field, nul ? static_cast<size_t>(static_cast<const char*>(nul) - field) : width};
}
// Copies at most width - 1 bytes and clears the rest of the field.
void SetField(char* field, size_t width, std::string_view text);
// SetField(field, width, row.GetString(key, n)), a string value of plain
// ASCII without escapes copied straight from the reply.
void SetFieldFrom(char* field, size_t width, JsonRowIndex& row, std::string_view key, size_t n);

// Reads a whole file; false (nothing read) when it cannot be opened or read,
// a folder for one.
bool ReadWholeFile(const std::string& path, std::string& bytes);
// Reads a cache file whose header of `headerSize` bytes begins with the
// magic text in a 16-byte field; false when there is no path, the file
// cannot be read, is shorter than its header or has another magic text.
bool ReadCacheFile(const std::string& path, size_t headerSize, std::string_view magic,
                   std::string& bytes);
// Replaces a file with the bytes through a temporary file in the same folder
// (creating the folder); false when any step fails, leaving the old file.
bool WriteWholeFile(const std::string& path, std::string_view bytes);

}  // namespace stationcache
