/*
 * Loads a binary address library into memory and answers lookups by region code, exact name, name
 * substring and postcode, and builds files in the same layout. A file is a header (identification
 * text, then four int32 counts at byte offsets 32, 36, 40 and 44), region records, entry records,
 * a text block XORed with a 16-byte key, and three int32 index arrays of entry byte offsets. Load
 * checks every count, offset and index order before taking any of it, so a refused load leaves the
 * library unloaded with loadError_ set. Entries point into the body buffer kept in bytes_, and the
 * name index is also copied into nameBlock_ and nameStarts_ for substring search.
 */
#include "refdata/AddressLibrary.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "common/GbkText.h"
#include "refdata/StationCacheSync.h"

namespace {

// Joined with the edition to form the identification text that heads a file; with kKeySuffix
// appended, that text also seeds the XOR key.
constexpr std::string_view kIdentificationPrefix = "BRANTLE CITY LIBRARY ";
constexpr std::string_view kKeySuffix = "/ZIP-CCD-NC";
// Far above the company's library; a header beyond these is damaged.
constexpr uint64_t kMaxRegions = 4096;
// 16 << 20 is 16,777,216 entries and 256 << 20 is 268,435,456 text bytes; with these caps the file
// size sum in Load cannot overflow 64 bits.
constexpr uint64_t kMaxEntries = 16u << 20;
constexpr uint64_t kMaxText = 256u << 20;

// memcpy allows any alignment; the bytes are taken in the host's byte order.
int32_t ReadInt(const char* at) {
  int32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

// The NUL-terminated text of [at, at + width), or nothing when there is no
// NUL inside.
bool Terminated(const char* at, size_t width, std::string_view& text) {
  // A field with no NUL is refused rather than read past, so an 8-byte field holds at most 7
  // characters.
  const void* end = std::memchr(at, 0, width);
  if (!end) return false;
  text = std::string_view(at, static_cast<size_t>(static_cast<const char*>(end) - at));
  return true;
}

// Cutting to width - 1 bytes leaves room for the NUL that Terminated demands when the field is
// read back.
void PutField(std::string& out, std::string_view text, size_t width) {
  stationcache::PutPadded(out, GbkCopyN(text, width - 1), width);
}

}  // namespace

// Copies the entry's views into owned strings, so the choice stays valid after Unload frees the
// buffer they point into.
CityChoice CityChoice::Of(const AddressEntry& entry) {
  return {std::string(entry.zipB), std::string(entry.zipE), std::string(entry.Nc()),
          std::string(entry.Ccd()), std::string(entry.Name())};
}

// Cut to kIdentificationSize - 1 bytes, the same length Load compares, so the last byte of the
// header field stays NUL.
std::string CAddressLibrary::IdentificationText(std::string_view edition) {
  return GbkCopyN(std::string(kIdentificationPrefix) + std::string(edition),
                  kIdentificationSize - 1);
}

// The 16-byte digest of identification plus suffix is applied cyclically, byte i using key[i %
// 16].
CAddressLibrary::Key CAddressLibrary::KeyOf(std::string_view identification) {
  return Md5Digest(std::string(identification) + std::string(kKeySuffix));
}

// A missing file is not an error: the current state is returned. When the file exists, Load
// unloads first, so a refused file also drops a library loaded earlier.
bool CAddressLibrary::LoadFromFolder(std::string_view programFolder) {
  const std::string path = std::string(programFolder) + std::string(kFileName);
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return IsLoaded();
  const std::string identification = IdentificationText();
  Load(path, identification, KeyOf(identification));
  return IsLoaded();
}

// loadError_ is left alone here so that Refuse can set it after unloading.
void CAddressLibrary::Unload() {
  loaded_ = false;
  bytes_.reset();
  firstIndex_.clear();
  nameIndex_.clear();
  postcodeIndex_.clear();
  regions_.clear();
  entries_.clear();
  distinctNames_ = 0;
  textSize_ = 0;
  nameBlock_.clear();
  nameStarts_.clear();
}

// Always returns false, so each check can end with return Refuse(...).
bool CAddressLibrary::Refuse(std::string reason) {
  Unload();
  loadError_ = std::move(reason);
  return false;
}

bool CAddressLibrary::Load(const std::string& path, std::string_view identification,
                           const Key& key) {
  Unload();
  loadError_.clear();
  // Opened at the end so tellg gives the file size.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return Refuse("cannot be opened");
  const std::streamoff fileSize = in.tellg();
  if (fileSize < static_cast<std::streamoff>(kHeaderSize)) return Refuse("shorter than its header");
  in.seekg(0);

  char header[kHeaderSize];
  in.read(header, kHeaderSize);
  // The expected field is the identification cut to kIdentificationSize - 1 bytes and padded with
  // NUL, and the whole field must match byte for byte.
  std::string expected(kIdentificationSize, '\0');
  std::memcpy(expected.data(), identification.data(),
              std::min(identification.size(), kIdentificationSize - 1));
  if (!in || std::memcmp(header, expected.data(), kIdentificationSize) != 0)
    return Refuse("not an address library of this program");

  const int32_t regionCount = ReadInt(header + 32), distinct = ReadInt(header + 36),
                entryCount = ReadInt(header + 40), textSize = ReadInt(header + 44);
  // Each count is checked for sign and cap before any size arithmetic, and distinct names can
  // never exceed the entries.
  if (regionCount < 0 || entryCount < 0 || textSize < 0 || static_cast<uint64_t>(regionCount) > kMaxRegions ||
      static_cast<uint64_t>(entryCount) > kMaxEntries || static_cast<uint64_t>(textSize) > kMaxText ||
      distinct < 0 || distinct > entryCount)
    return Refuse("header counts out of range");
  const uint64_t regions = static_cast<uint64_t>(regionCount), entries = static_cast<uint64_t>(entryCount),
                 text = static_cast<uint64_t>(textSize);
  // The final entries * 12 covers the three index arrays of 4 bytes per entry. Example: 2 regions,
  // 10 entries and 300 text bytes need kHeaderSize + 2 * kRegionSize + 10 * kEntrySize + 300 + 120
  // bytes, exactly the file size.
  const uint64_t size = kHeaderSize + regions * kRegionSize + entries * kEntrySize + text + entries * 12;
  if (size != static_cast<uint64_t>(fileSize)) return Refuse("its size does not match its header");

  const size_t bodySize = static_cast<size_t>(size - kHeaderSize);
  // At least one byte is asked for, so an empty body still gives a non-null buffer and passes the
  // memory check.
  std::unique_ptr<char[]> body(new (std::nothrow) char[bodySize ? bodySize : 1]);
  if (!body) return Refuse("not enough memory");
  in.read(body.get(), static_cast<std::streamsize>(bodySize));
  if (static_cast<uint64_t>(in.gcount()) != bodySize) return Refuse("cannot be read whole");

  const char* regionBytes = body.get();
  const char* entryBytes = regionBytes + regions * kRegionSize;
  char* textBlock = const_cast<char*>(entryBytes) + entries * kEntrySize;
  const char* indexBytes = textBlock + text;
  // Only the text block is XORed; region and entry records and the indexes are stored plain.
  for (size_t i = 0; i < text; ++i) textBlock[i] = static_cast<char>(textBlock[i] ^ key[i % 16]);

  std::vector<AddressRegion> regionList(regions);
  for (size_t r = 0; r < regions; ++r) {
    const char* at = regionBytes + r * kRegionSize;
    AddressRegion& region = regionList[r];
    // A region record has an 8-byte code, then its first and last entry numbers at offsets 8 and
    // 12, inclusive and inside the entry count.
    region.first = ReadInt(at + 8);
    region.last = ReadInt(at + 12);
    if (!Terminated(at, 8, region.code) || region.first < 0 || region.first > region.last ||
        region.last >= entryCount)
      return Refuse("region " + std::to_string(r + 1) + " is damaged");
  }

  std::vector<AddressEntry> entryList(entries);
  for (size_t e = 0; e < entries; ++e) {
    const char* at = entryBytes + e * kEntrySize;
    AddressEntry& entry = entryList[e];
    // An entry record has zipB at 0 and zipE at 8, then the offset of its text at 16. That text
    // holds the 3-byte NC field, the 4-byte CCD field and the name ending in a NUL inside the
    // block. With 100 text bytes, offset 93 is refused and offset 92 leaves one byte, which must
    // be the NUL of an empty name.
    const int32_t offset = ReadInt(at + 16);
    std::string_view nc, ccd, name;
    if (!Terminated(at, 8, entry.zipB) || !Terminated(at + 8, 8, entry.zipE) || offset < 0 ||
        static_cast<uint64_t>(offset) + 7 >= text ||
        !Terminated(textBlock + offset, 3, nc) || !Terminated(textBlock + offset + 3, 4, ccd) ||
        !Terminated(textBlock + offset + 7, text - static_cast<size_t>(offset) - 7, name))
      return Refuse("entry " + std::to_string(e + 1) + " is damaged");
    // Points into body; moving the unique_ptr into bytes_ below keeps this address valid.
    entry.text = textBlock + offset;
  }

  // Index `which` starts entries * 4 bytes after the one before it. Each value is a byte offset
  // that must be an exact multiple of kEntrySize, so offset 3 * kEntrySize becomes entry number 3.
  auto readIndex = [&](int which, std::vector<int32_t>& index) {
    index.resize(entries);
    const char* at = indexBytes + static_cast<size_t>(which) * entries * 4;
    for (size_t i = 0; i < entries; ++i) {
      const int32_t value = ReadInt(at + i * 4);
      if (value < 0 || value % static_cast<int32_t>(kEntrySize) != 0 ||
          static_cast<uint64_t>(value) / kEntrySize >= entries)
        return false;
      index[i] = value / static_cast<int32_t>(kEntrySize);
    }
    return true;
  };
  // The binary searches rely on the order of these two.
  auto ordered = [&](const std::vector<int32_t>& index, std::string_view (*key)(const AddressEntry&)) {
    // Adjacent keys must not decrease under GbkCompareNoCase; equal keys may sit together.
    // firstIndex gets no such check.
    for (size_t i = 1; i < index.size(); ++i)
      if (GbkCompareNoCase(key(entryList[static_cast<size_t>(index[i - 1])]),
                           key(entryList[static_cast<size_t>(index[i])])) > 0)
        return false;
    return true;
  };
  std::vector<int32_t> firstIndex, postcodeIndex, nameIndex;
  if (!readIndex(0, firstIndex) || !readIndex(1, postcodeIndex) || !readIndex(2, nameIndex))
    return Refuse("an index points outside the entries");
  if (!ordered(postcodeIndex, [](const AddressEntry& e) { return e.zipB; }))
    return Refuse("the postcode index is out of order");
  if (!ordered(nameIndex, [](const AddressEntry& e) { return e.Name(); }))
    return Refuse("the name index is out of order");

  // Nothing is stored until every check has passed, so a refused load never leaves a partly filled
  // library.
  bytes_ = std::move(body);
  key_ = key;
  regions_ = std::move(regionList);
  entries_ = std::move(entryList);
  firstIndex_ = std::move(firstIndex);
  postcodeIndex_ = std::move(postcodeIndex);
  nameIndex_ = std::move(nameIndex);
  distinctNames_ = distinct;
  textSize_ = text;
  // Names follow the name index, each ending in a NUL. Names "AB" and "C" give block "AB\0C\0" and
  // starts {0, 3}.
  nameStarts_.reserve(nameIndex_.size());
  for (int32_t number : nameIndex_) {
    nameStarts_.push_back(static_cast<uint32_t>(nameBlock_.size()));
    nameBlock_ += entries_[static_cast<size_t>(number)].Name();
    nameBlock_ += '\0';
  }
  loaded_ = true;
  return true;
}

// A linear, exact, case-sensitive search that returns the first matching region.
const AddressRegion* CAddressLibrary::FindRegion(std::string_view code) const {
  for (const AddressRegion& r : regions_)
    if (r.code == code) return &r;
  return nullptr;
}

// A binary search over the name index, ignoring case. Where names repeat, it may return any one of
// the equal entries.
const AddressEntry* CAddressLibrary::FindByName(std::string_view name) const {
  size_t lo = 0, hi = nameIndex_.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    const int c = GbkCompareNoCase(entries_[static_cast<size_t>(nameIndex_[mid])].Name(), name);
    if (c == 0) return &entries_[static_cast<size_t>(nameIndex_[mid])];
    if (c < 0) lo = mid + 1;
    else hi = mid;
  }
  return nullptr;
}

// Appends at most n entries whose names hold text, in name order, and returns the list's whole
// size, including what it held before. With empty text each search hits at offset 0, so the first
// n names are taken.
size_t CAddressLibrary::FindByNameSubstring(std::string_view text,
                                            std::vector<const AddressEntry*>& list,
                                            size_t n) const {
  // One pass over the names laid out in name order (each ended by a NUL,
  // which no name holds), instead of a walk through the entries: the same
  // hits in the same order.
  size_t taken = 0;
  size_t from = 0;
  if (text.find('\0') != std::string_view::npos) return list.size();  // no name holds one
  while (taken < n && from < nameBlock_.size()) {
    // `from` is always the start of a name, so the block's characters are
    // walked as each name's are.
    const size_t found = text.empty() ? 0 : GbkFind(std::string_view(nameBlock_).substr(from), text);
    // text holds no NUL, so a hit can never span the end of one name and the start of the next.
    if (found == std::string::npos) break;
    const size_t at = from + found;
    // The name that holds the hit, and on after it.
    const size_t k = static_cast<size_t>(
        std::upper_bound(nameStarts_.begin(), nameStarts_.end(), static_cast<uint32_t>(at)) -
        nameStarts_.begin() - 1);
    list.push_back(&entries_[static_cast<size_t>(nameIndex_[k])]);
    ++taken;
    // Moving to the next name's start lists each entry at most once, even when its name holds text
    // twice.
    from = k + 1 < nameStarts_.size() ? nameStarts_[k + 1] : nameBlock_.size();
  }
  return list.size();
}

// Appends the entries whose zipB..zipE range covers postcode and returns the list's whole size.
// The binary search leaves lo at the first index entry whose zipB sorts above postcode.
size_t CAddressLibrary::FindByZip(std::string_view postcode,
                                  std::vector<const AddressEntry*>& list) const {
  if (postcodeIndex_.empty()) return list.size();
  auto zipOf = [this](size_t i) { return entries_[static_cast<size_t>(postcodeIndex_[i])].zipB; };
  // The last entry whose Zip_B is not above the postcode (or the first).
  size_t lo = 0, hi = postcodeIndex_.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (GbkCompareNoCase(zipOf(mid), postcode) <= 0) lo = mid + 1;
    else hi = mid;
  }
  // Every entry before lo is scanned backward, so hits come in falling zipB order. When lo is 0,
  // entry 0 is still looked at; it sorts above postcode and is never taken.
  for (size_t i = lo ? lo : 1; i-- > 0;) {
    const AddressEntry& e = entries_[static_cast<size_t>(postcodeIndex_[i])];
    // Only zipB of the same length is compared. zipB "100000" with zipE "100099" takes "100050",
    // while "10005" is skipped for its length.
    if (e.zipB.size() != postcode.size()) continue;
    const int c = GbkCompareNoCase(e.zipB, postcode);
    if (c == 0 || (c < 0 && postcode <= e.zipE)) list.push_back(&e);
  }
  return list.size();
}

// Sorts the cities into region groups, lays out the records and text, and returns a whole file in
// the layout Load reads.
std::string BuildAddressLibraryFile(const std::vector<CitySource>& given,
                                    std::string_view identification,
                                    const CAddressLibrary::Key& key) {
  std::vector<CitySource> cities = given;
  for (CitySource& c : cities) {
    // NC, CCD and both postcodes are cut to 2, 3, 7 and 7 bytes, so each fits its field with a NUL
    // to spare.
    c.nc = GbkCopyN(c.nc, 2);
    c.ccd = GbkCopyN(c.ccd, 3);
    c.zipB = GbkCopyN(c.zipB, 7);
    c.zipE = GbkCopyN(c.zipE, 7);
  }
  // Grouped by "NC", then "CCD", each in the order it first appears.
  std::map<std::string, size_t> ncRank, ccdRank;
  for (const CitySource& c : cities) {
    ncRank.emplace(c.nc, ncRank.size());
    ccdRank.emplace(c.nc + '\n' + c.ccd, ccdRank.size());
  }
  std::vector<const CitySource*> order;
  for (const CitySource& c : cities) order.push_back(&c);
  // The sort is stable, so cities with the same NC and CCD keep their input order.
  std::stable_sort(order.begin(), order.end(), [&](const CitySource* a, const CitySource* b) {
    const size_t na = ncRank[a->nc], nb = ncRank[b->nc];
    if (na != nb) return na < nb;
    return ccdRank[a->nc + '\n' + a->ccd] < ccdRank[b->nc + '\n' + b->ccd];
  });

  std::string regions, entries, text;
  std::vector<std::string> names, zips;
  for (size_t i = 0; i < order.size(); ++i) {
    const CitySource& c = *order[i];
    // A new region starts at each change of NC and records its first and last positions,
    // inclusive, as Load checks.
    if (i == 0 || order[i - 1]->nc != c.nc) {
      size_t last = i;
      while (last + 1 < order.size() && order[last + 1]->nc == c.nc) ++last;
      PutField(regions, c.nc, 8);
      stationcache::PutInt(regions, static_cast<int32_t>(i));
      stationcache::PutInt(regions, static_cast<int32_t>(last));
    }
    PutField(entries, c.zipB, 8);
    PutField(entries, c.zipE, 8);
    // This entry's offset into the text block, read back at record offset 16.
    stationcache::PutInt(entries, static_cast<int32_t>(text.size()));
    // The NC field takes 3 bytes and CCD 4, so the name starts at offset 7, as Load expects.
    PutField(text, c.nc, 3);
    PutField(text, c.ccd, 4);
    text += c.name;
    text += '\0';
    names.push_back(c.name);
    zips.push_back(c.zipB);
  }

  // A stable sort of positions by key ignoring case; ties keep their position order, giving the
  // order that Load's ordered check requires.
  auto sortedBy = [&](const std::vector<std::string>& keys) {
    std::vector<int32_t> index(keys.size());
    for (size_t i = 0; i < index.size(); ++i) index[i] = static_cast<int32_t>(i);
    std::stable_sort(index.begin(), index.end(), [&](int32_t a, int32_t b) {
      return GbkCompareNoCase(keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)]) < 0;
    });
    return index;
  };
  const std::vector<int32_t> byName = sortedBy(names), byZip = sortedBy(zips);
  // Counts runs of names that compare equal when case is ignored. "Ab", "aB" and "C" count as 2.
  int32_t distinct = 0;
  for (size_t i = 0; i < byName.size(); ++i)
    if (i == 0 || GbkCompareNoCase(names[static_cast<size_t>(byName[i - 1])],
                                   names[static_cast<size_t>(byName[i])]) != 0)
      ++distinct;

  std::string out;
  PutField(out, identification, CAddressLibrary::kIdentificationSize);
  // Each region record is 8 code bytes plus two ints, the shape Load reads at offsets 8 and 12.
  stationcache::PutInt(out, static_cast<int32_t>(regions.size() / CAddressLibrary::kRegionSize));
  stationcache::PutInt(out, distinct);
  stationcache::PutInt(out, static_cast<int32_t>(order.size()));
  stationcache::PutInt(out, static_cast<int32_t>(text.size()));
  out += regions;
  out += entries;
  // Uses the same key cycle that Load reverses.
  for (size_t i = 0; i < text.size(); ++i) out += static_cast<char>(text[i] ^ key[i % 16]);
  const auto entryOffset = [](int32_t number) {
    return static_cast<int32_t>(number * static_cast<int32_t>(CAddressLibrary::kEntrySize));
  };
  // The first index keeps the stored order; entry 2 is written as 2 * kEntrySize.
  for (size_t i = 0; i < order.size(); ++i) stationcache::PutInt(out, entryOffset(static_cast<int32_t>(i)));
  for (int32_t n : byZip) stationcache::PutInt(out, entryOffset(n));
  for (int32_t n : byName) stationcache::PutInt(out, entryOffset(n));
  return out;
}
