/*
 * Parses zone definition files of a price type and a sorting type into per-service lists of
 * postcodes, and answers which zone a postcode falls in. ParseDefinition finds the start marker,
 * reads the type and service keys, and adds a ZoneDefinition to price_ or sorting_; ReadZones
 * collects each numbered zone's comma list. PriceZone and FindZone clean the postcode and search
 * those lists, and FindZone adds the price zone number and letters as the sorting definition's
 * flags ask. LoadFiles runs once per table, downloading and parsing numbered files for each stem
 * until one cannot be read.
 */
#include "refdata/ZoneTable.h"

#include <cstdio>
#include <fstream>

#include "common/GbkText.h"
#include "common/SettingsText.h"
#include "common/TextCodec.h"
#include "server/ServerLink.h"

namespace {

const std::string& Marker() {
  // Converted to GBK once so that it can be found in the GBK file text.
  static const std::string text = GbkFromWide(u"[定义开始]");
  return text;
}

// The postcode as the lists hold it: blanks and "-" removed, upper case.
std::string CleanPostcode(std::string_view postcode) {
  std::string out;
  for (char c : postcode) {
    if (c == ' ' || c == '-') continue;
    // For example, "ab 12-3" becomes "AB123".
    out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return out;
}

// The zone (from 1) whose list holds the cleaned postcode, else the default.
int MatchZone(const ZoneDefinition& definition, const std::string& cleaned) {
  // The commas on both sides force a whole entry: "AB1" does not match ",AB12,". The lists are
  // tried in order, and the first match wins.
  const std::string search = "," + cleaned + ",";
  for (size_t k = 0; k < definition.lists.size(); ++k) {
    if (definition.lists[k].find(search) != std::string::npos) return static_cast<int>(k + 1);
  }
  // The default comes from the file, and is -1 when its key is missing.
  return definition.defaultZone;
}

const ZoneDefinition* FindService(const std::vector<std::unique_ptr<ZoneDefinition>>& list,
                                  std::string_view service) {
  for (const auto& definition : list) {
    if (definition->service == service) return definition.get();
  }
  return nullptr;
}

// The zone lists between the "<第k区定义" markers, k = 1, 2, ...
void ReadZones(std::string_view body, ZoneDefinition& definition) {
  size_t from = 0;
  // Markers are numbered 1, 2, and so on; reading stops at kMaxZones lists or at the first zone
  // missing or malformed.
  for (unsigned k = 1; definition.lists.size() < CZoneTable::kMaxZones; ++k) {
    char number[16];
    std::snprintf(number, sizeof number, "%u", k);
    const std::string marker = GbkFromWide(u"<第") + number + GbkFromWide(u"区定义");
    const size_t open = body.find(marker, from);
    if (open == std::string_view::npos) break;
    // The list starts at the first comma after the marker, so every stored list begins with a
    // comma.
    const size_t comma = body.find(',', open + marker.size());
    if (comma == std::string_view::npos) break;
    // A zone's list ends at the next copy of the same marker text.
    const size_t close = body.find(marker, open + marker.size());
    // A closing marker found before any comma ends the reading.
    if (close == std::string_view::npos || close < comma) break;
    std::string list;
    for (char c : body.substr(comma, close - comma)) {
      if (c == ' ' || c == '-' || c == '\r' || c == '\n' || c == '\t') continue;
      list.push_back(c);
    }
    // A list shorter than 6 characters once blanks are removed ends the reading, and that zone is
    // not kept.
    if (list.size() < 6) break;
    list.push_back(',');
    definition.lists.push_back(std::move(list));
    from = close + marker.size();
  }
  definition.zoneCount = static_cast<int32_t>(definition.lists.size());
}

// Reads the local file whole; false when it cannot be opened or is too long.
bool ReadZoneFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // One byte over the limit: a read that fills it shows that the file is too long.
  text.assign(CZoneTable::kMaxFileBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  const size_t got = static_cast<size_t>(in.gcount());
  if (got > CZoneTable::kMaxFileBytes) return false;
  text.resize(got);
  return true;
}

}  // namespace

std::string ZoneLetters(unsigned zone) {
  if (zone == 0) return {};
  // 1 to 26 give 'A' to 'Z'; above that come two letters, so 27 gives b = 26 and "AA", 52 gives
  // "AZ", and 53 gives "BA".
  if (zone <= 26) return std::string(1, static_cast<char>(zone + 64));
  const unsigned b = zone - 1;
  return {static_cast<char>(b / 26 + 64), static_cast<char>(b % 26 + 65)};
}

CZoneTable::~CZoneTable() = default;

int CZoneTable::ParseDefinition(std::string_view text) {
  const size_t start = GbkFind(text, Marker());
  // Returns -1 for no marker, an unknown type or an empty service; returns -2 when that kind
  // already has the service.
  if (start == std::string_view::npos) return -1;
  const std::string_view body = text.substr(start + Marker().size());
  const std::string type = GetKeyValue(GbkFromWide(u"类型="), body, 4, 10, true);
  const bool price = type == GbkFromWide(u"报价");
  if (!price && type != GbkFromWide(u"分拣")) return -1;
  const std::string service = GetKeyValue(GbkFromWide(u"快递类别="), body, 1, 15, true);
  if (service.empty()) return -1;
  auto& list = price ? price_ : sorting_;
  if (FindService(list, service) != nullptr) return -2;
  auto definition = std::make_unique<ZoneDefinition>();
  definition->service = service;
  definition->defaultZone = GetKeyInt(GbkFromWide(u"邮编找不到时的分区="), body, -1);
  if (!price) {
    // The flags apply only to sorting definitions; a value of 1 turns a flag on and anything else
    // leaves it off.
    definition->numberFlag = GetKeyInt(GbkFromWide(u"备用1数字="), body, 0) == 1 ? 1 : 0;
    definition->lettersFlag = GetKeyInt(GbkFromWide(u"备用2字母="), body, 0) == 1 ? 1 : 0;
  }
  ReadZones(body, *definition);
  list.push_back(std::move(definition));
  return 1;
}

int CZoneTable::PriceZone(std::string_view postcode, std::string_view service) const {
  const ZoneDefinition* definition = FindService(price_, service);
  if (definition == nullptr) return -1;
  const std::string cleaned = CleanPostcode(postcode);
  // An empty cleaned postcode gives 0, while an unknown service gives -1.
  if (cleaned.empty()) return 0;
  const int zone = MatchZone(*definition, cleaned);
  // A default zone of 0 or below gives -1.
  return zone > 0 ? zone : -1;
}

int CZoneTable::FindZone(std::string_view postcode, std::string_view service,
                         std::string& number, std::string& letters) const {
  // The price zone is looked up under the same service name and is used only for the number.
  const int priceZone = PriceZone(postcode, service);
  const ZoneDefinition* definition = FindService(sorting_, service);
  if (definition == nullptr) return 0;
  const std::string cleaned = CleanPostcode(postcode);
  if (cleaned.empty()) return 0;
  const int zone = MatchZone(*definition, cleaned);
  if (zone <= 0) return 0;
  // The number is empty when there is no positive price zone; with a flag off, the caller's string
  // is left untouched.
  if (definition->numberFlag) number = priceZone > 0 ? std::to_string(priceZone) : std::string();
  if (definition->lettersFlag) letters = ZoneLetters(static_cast<unsigned>(zone));
  return 1;
}

void CZoneTable::LoadFiles(CServerLink& link, const std::string& folder) {
  if (loaded_) return;
  // Set before any download, so a second call does nothing even when the first call found no
  // files.
  loaded_ = true;
  std::string text;
  for (const char* stem : {"Zip_Choice_Zone_", "Zip_Price_Zone_"}) {
    // Files are numbered from 0, and the first one that cannot be read ends that stem.
    for (unsigned n = 0;; ++n) {
      FileRequest request;
      request.title = stem + std::to_string(n);
      request.localPath = folder + request.title + ".txt";
      // The file replaces the local copy only once it came down whole; a
      // copy left from an earlier run is used when the server has none.
      link.DownloadFile(request);
      if (!ReadZoneFile(request.localPath, text)) break;
      // The result is ignored, so a duplicate or malformed file is skipped and the loop goes on.
      ParseDefinition(text);
    }
  }
}
