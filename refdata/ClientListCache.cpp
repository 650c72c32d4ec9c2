/*
 * Keeps a station's client list (id, code and name per record) in a local file and keeps it in
 * step with the server, and fetches a client's full details on demand. Refresh calls Load, then
 * Sync, then rebuilds the code and name indexes, saving the file only when Sync reports new rows.
 * Load and Save share one header layout and store the records XORed with kXorKey through XorCopy.
 * FindByPrefix searches one of the two indexes and remembers which in lastIndex_. GetClientDetail
 * queries the server for one client and caches the row in details_ with its fetch time.
 */
#include "refdata/ClientListCache.h"

#include <algorithm>
#include <cstring>

#include "common/GbkText.h"
#include "common/Json.h"
#include "common/TextCodec.h"
#include "server/ServerLink.h"

using namespace stationcache;

namespace {

// Checked by ReadCacheFile on load and written as the first 16 bytes on save; a file without it is
// not read.
constexpr char kMagic[] = "CLIENT_0001";

// One column of the detail query: `width` goes into the query's type list, `kept` is the most
// bytes kept in the text, and `text` is the ClientDetail field it fills, null for the numeric
// columns, which GetClientDetail matches by name.
struct DetailColumn {
  const char* name;
  int type;
  unsigned width;
  size_t kept;
  std::string ClientDetail::*text;
};

// The columns of the detail query, in SELECT order.
const DetailColumn kDetailColumns[] = {
    {"cunitname", kSqlCChar, 64, 63, &ClientDetail::unitName},
    {"cunitnamee", kSqlCChar, 128, 127, &ClientDetail::unitNameEn},
    {"caddr", kSqlCChar, 128, 127, &ClientDetail::address},
    {"caddre", kSqlCChar, 128, 127, &ClientDetail::addressEn},
    {"ccity", kSqlCChar, 64, 63, &ClientDetail::city},
    {"ccitye", kSqlCChar, 64, 63, &ClientDetail::cityEn},
    {"cpostcode", kSqlCChar, 16, 15, &ClientDetail::postcode},
    {"cprovince", kSqlCChar, 16, 15, &ClientDetail::province},
    {"cprovincee", kSqlCChar, 32, 30, &ClientDetail::provinceEn},
    {"ccountry", kSqlCChar, 32, 30, &ClientDetail::country},
    {"ccountrye", kSqlCChar, 64, 63, &ClientDetail::countryEn},
    {"csender", kSqlCChar, 32, 30, &ClientDetail::sender},
    {"csendere", kSqlCChar, 32, 30, &ClientDetail::senderEn},
    {"cphone", kSqlCChar, 24, 22, &ClientDetail::phone},
    {"nstate", kSqlCUTinyInt, 0, 0, nullptr},
    {"cmname", kSqlCChar, 32, 30, &ClientDetail::manager},
    {"cbrief", kSqlCChar, 16, 15, &ClientDetail::brief},
    {"npayway", kSqlCUTinyInt, 0, 0, nullptr},
    {"csmnumber", kSqlCChar, 24, 22, &ClientDetail::smNumber},
    {"cstation", kSqlCChar, 16, 15, &ClientDetail::station},
    {"cemail", kSqlCChar, 64, 63, &ClientDetail::email},
    {"ndoc", kSqlCSLong, 0, 0, nullptr},
    {"nbag", kSqlCSLong, 0, 0, nullptr},
    {"nwbag", kSqlCSLong, 0, 0, nullptr},
    {"caccount", kSqlCChar, 32, 30, &ClientDetail::account},
    {"ctaker", kSqlCChar, 32, 30, &ClientDetail::taker},
    {"ctrans", kSqlCChar, 32, 30, &ClientDetail::transport},
    {"cbearer", kSqlCChar, 32, 30, &ClientDetail::bearer},
    {"cidcard", kSqlCChar, 32, 30, &ClientDetail::idCard},
    {"corder", kSqlCChar, 64, 63, &ClientDetail::order},
    {"cmark", kSqlCChar, 16, 15, &ClientDetail::mark},
    {"ckind", kSqlCChar, 16, 15, &ClientDetail::kind},
    {"cfax", kSqlCChar, 24, 22, &ClientDetail::fax},
    {"ctaxno", kSqlCChar, 32, 30, &ClientDetail::taxNumber},
    {"cdocno", kSqlCChar, 32, 30, &ClientDetail::docNumber},
    {"cmsn", kSqlCChar, 64, 63, &ClientDetail::msn},
};

// Copies n bytes, each XORed with the file's key, eight at a time.
void XorCopy(char* to, const char* from, size_t n) {
  // The one-byte key repeated into all eight bytes of a word, so XORing a whole word equals XORing
  // each byte. Because XOR undoes itself, the same function both encodes on save and decodes on
  // load.
  constexpr uint64_t kKey8 = 0x0101010101010101ull * CClientListCache::kXorKey;
  size_t b = 0;
  for (; b + 8 <= n; b += 8) {
    uint64_t word;
    std::memcpy(&word, from + b, 8);
    word ^= kKey8;
    std::memcpy(to + b, &word, 8);
  }
  // The last n mod 8 bytes are done one at a time.
  for (; b < n; ++b) to[b] = static_cast<char>(from[b] ^ CClientListCache::kXorKey);
}

}  // namespace

void CClientListCache::SetLocation(std::string path, std::string station) {
  path_ = std::move(path);
  station_ = std::move(station);
}

void CClientListCache::Refresh(const StationSyncLink& link) {
  // Load resets every member first, so when no usable file exists the sync starts from highestId_
  // 0 and an empty stamp.
  Load();
  // With nothing new (or a failed sync) the file is left as it was and only the indexes are
  // rebuilt.
  if (Sync(link) <= 0) {
    BuildIndexes();
    return;
  }
  // The file is written (and flushed to the disk) while the indexes are
  // built: both only read the list.
  RunSideBySide([this] { Save(); }, [this] { BuildIndexes(); });
}

int CClientListCache::Load() {
  records_.clear();
  codeIndex_.clear();
  nameIndex_.clear();
  lastIndex_ = nullptr;
  highestId_ = 0;
  stamp_.clear();
  std::string bytes;
  // The header's layout: magic in bytes 0 to 15, count at 16, station at 20 to 35, highest id at
  // 36, stamp at 40 to 71 and the count again at 72, as Save writes them.
  if (!ReadCacheFile(path_, kHeaderSize, kMagic, bytes)) return 0;
  std::string_view head(bytes.data(), kHeaderSize);
  const int32_t count = GetInt(head, 16);
  // A file written for another station is ignored, so switching stations reloads the list from the
  // server.
  if (FieldText(head.data() + 20, 16) != station_) return 0;
  const int32_t highest = GetInt(head, 36);
  if (highest <= 0) return 0;
  if (GetInt(head, 72) != count || count < 0) return 0;
  // The body must be exactly count records; a truncated or padded file is dropped whole rather
  // than read in part.
  if (bytes.size() - kHeaderSize != static_cast<size_t>(count) * sizeof(ClientEntry)) return 0;
  std::vector<ClientEntry> records(static_cast<size_t>(count));
  XorCopy(reinterpret_cast<char*>(records.data()), bytes.data() + kHeaderSize,
          records.size() * sizeof(ClientEntry));
  for (ClientEntry& e : records) {
    // Forces a terminator into each fixed text field so Code() and Name() stay within the record
    // even when the file's bytes are damaged.
    e.code[sizeof e.code - 1] = '\0';
    e.name[sizeof e.name - 1] = '\0';
  }
  // The records and stamp are taken only after every check passes, so a failed load leaves the
  // list empty.
  if (!IdsInOrder(records, highest)) return 0;
  records_ = std::move(records);
  highestId_ = highest;
  stamp_ = std::string(FieldText(head.data() + 40, 32));
  return 1;
}

int CClientListCache::Sync(const StationSyncLink& link) {
  return RunSync(link, {"sClientList", "icID", "icIDx"}, highestId_, stamp_,
                 [this](std::string_view reply) { return ApplyReply(reply); });
}

int CClientListCache::ApplyReply(std::string_view reply) {
  return ApplySyncReply(reply, records_, [](JsonRowIndex& row, ClientEntry& e) {
    // Codes keep at most 30 bytes and names at most 63, from the reply's "a" and "n" values.
    SetFieldFrom(e.code, sizeof e.code, row, "a", 30);
    SetFieldFrom(e.name, sizeof e.name, row, "n", 63);
  });
}

bool CClientListCache::Save() const {
  // An empty list is never written, so a stale file is kept instead of being replaced by an empty
  // one.
  if (records_.empty() || path_.empty()) return false;
  std::string out;
  out.reserve(kHeaderSize + records_.size() * sizeof(ClientEntry));
  PutPadded(out, kMagic, 16);
  PutInt(out, static_cast<int32_t>(records_.size()));
  PutPadded(out, station_, 16);
  PutInt(out, highestId_);
  PutPadded(out, stamp_, 32);
  // The count is written a second time at offset 72; Load rejects a file whose two counts differ.
  PutInt(out, static_cast<int32_t>(records_.size()));
  const size_t start = out.size();
  out.resize(start + records_.size() * sizeof(ClientEntry));
  XorCopy(out.data() + start, reinterpret_cast<const char*>(records_.data()),
          records_.size() * sizeof(ClientEntry));
  return WriteWholeFile(path_, out);
}

void CClientListCache::BuildIndexes() {
  // Cleared first because the indexes it could point to are about to be rebuilt.
  lastIndex_ = nullptr;
  auto codes = [this] { BuildIndex(codeIndex_, records_, &ClientEntry::Code); };
  auto names = [this] { BuildIndex(nameIndex_, records_, &ClientEntry::Name); };
  // The two apart from each other, side by side when the list is long
  // enough to be worth a thread.
  if (records_.size() >= kIndexThreadRecords) {
    RunSideBySide(codes, names);
    return;
  }
  codes();
  names();
}

void CClientListCache::FindByPrefix(std::span<const ClientEntry*> rows, std::string& text) {
  if (text.empty()) return;
  // A first byte of 0x80 or above (a GBK lead byte) or any space means a name search, otherwise a
  // code search. For example, "ABC " searches names for "ABC", with the one trailing space removed
  // from the caller's text.
  const bool byName = static_cast<uint8_t>(text[0]) >= 0x80 || text.find(' ') != std::string::npos;
  if (byName && text.back() == ' ') text.pop_back();
  // Slots not filled stay null, so callers can stop at the first null.
  std::fill(rows.begin(), rows.end(), nullptr);
  const auto& index = byName ? nameIndex_ : codeIndex_;
  lastIndex_ = &index;
  size_t first = FirstPrefixHit(index, text, byName ? &ClientEntry::Name : &ClientEntry::Code);
  if (first < index.size()) {
    // A hit gives consecutive index entries from the first match on, which may run past the
    // entries that share the prefix.
    for (size_t k = 0; k < rows.size() && first + k < index.size(); ++k) rows[k] = index[first + k];
    return;
  }
  // Codes have no fallback; names fall back to a substring search over the records in stored
  // order, up to the number of slots.
  if (!byName) return;
  size_t n = 0;
  for (const ClientEntry& e : records_) {
    if (n >= rows.size()) break;
    if (GbkFind(e.Name(), text) != std::string_view::npos) rows[n++] = &e;
  }
}

const ClientEntry* CClientListCache::Find(int32_t id) const {
  // Ids of 0 or below are never looked up.
  if (id <= 0) return nullptr;
  return FindById(records_, id);
}

std::u16string CClientListCache::NameOf(int32_t id) const {
  const ClientEntry* e = Find(id);
  // "*" stands for an unknown id, so callers always get text to show.
  return e ? WideFromGbk(e->Name()) : std::u16string(u"*");
}

std::u16string CClientListCache::CodeOf(int32_t id) const {
  const ClientEntry* e = Find(id);
  return e ? WideFromGbk(e->Code()) : std::u16string(u"*");
}

const ClientDetail* CClientListCache::GetClientDetail(const StationSyncLink& link, int32_t id,
                                                      bool checkAge) {
  auto cached = std::find_if(details_.begin(), details_.end(),
                             [id](const ClientDetail& d) { return d.id == id; });
  const int64_t now = now_();
  // A cached row younger than kDetailSeconds is returned without a query; with checkAge false any
  // cached row is returned, however old.
  if (cached != details_.end() && (!checkAge || now - cached->fetchTime < kDetailSeconds))
    return &*cached;
  // Without a query function the stale row, if any, is returned.
  if (!link.query) return cached != details_.end() ? &*cached : nullptr;
  std::string sql = "SELECT ";
  std::vector<uint32_t> types;
  // Column k of the SELECT comes back under the key "k", which the loop below relies on, so
  // kDetailColumns' order fixes both.
  for (const DetailColumn& c : kDetailColumns) {
    if (types.size()) sql += ',';
    sql += c.name;
    types.push_back(AcsTypeEntry(c.type, c.width));
  }
  sql += " FROM brantle.dbo.client_arc WHERE icid=" + std::to_string(id);
  std::string reply;
  int result = link.query(sql, types, reply);
  std::string_view first;
  // A result of 9 or less, or a reply without a column "0", counts as no row.
  if (result > 9 && reply.find("\"0\":") != std::string::npos) {
    std::string_view list = JsonListBody(reply, "List");
    size_t pos = 0;
    if (!JsonNextObject(list, pos, first)) first = {};
  }
  // A failed or empty query falls back to the stale cached row instead of dropping it.
  if (first.empty()) return cached != details_.end() ? &*cached : nullptr;
  if (cached == details_.end()) {
    // New clients go to the front of details_, and the row is only created once a reply has
    // arrived.
    details_.emplace_front();
    cached = details_.begin();
    cached->id = id;
  }
  ClientDetail& d = *cached;
  // The fetch time is taken before the query, so the age counts from when the request started.
  d.fetchTime = now;
  JsonRowIndex row(first);
  for (size_t k = 0; k < std::size(kDetailColumns); ++k) {
    const DetailColumn& c = kDetailColumns[k];
    std::string key = std::to_string(k);
    if (c.text) {
      d.*c.text = row.GetString(key, c.kept);
    } else if (std::string_view(c.name) == "nstate") {
      d.state = static_cast<uint8_t>(row.GetInt(key, 0));
    } else if (std::string_view(c.name) == "npayway") {
      d.payWay = static_cast<uint8_t>(row.GetInt(key, 0));
    } else if (std::string_view(c.name) == "ndoc") {
      d.docs = row.GetInt(key, 0);
    } else if (std::string_view(c.name) == "nbag") {
      d.bags = row.GetInt(key, 0);
    } else {
      // The only numeric column left after the four above is "nwbag".
      d.weightBags = row.GetInt(key, 0);
    }
  }
  return &d;
}
