/*
 * Browses an address library by region, area and city. ShowRegion selects a region, which covers
 * entries first..last, and lists the area codes of those entries; ShowArea then lists one area's
 * entries as cities_, and Choose picks one of them. Every search and every change of list clears
 * the chosen entry. SearchPostcode and the substring branch of SearchCity replace cities_ with
 * hits taken from the whole library.
 */
#include "ui/WorldCityBrowser.h"

#include "common/GbkText.h"
#include "common/TextCodec.h"
#include "refdata/DestinationTable.h"

CWorldCityBrowser::CWorldCityBrowser(const CAddressLibrary& library,
                                     const CDestinationTable* destinations)
    : library_(library), destinations_(destinations) {}

bool CWorldCityBrowser::ShowRegion(std::string_view code, int regionRow, std::string_view area) {
  const auto& regions = library_.Regions();
  // A negative row means the region is looked up by its code instead.
  if (regionRow < 0) regionRow = FirstRegionContaining(code);
  if (regionRow < 0 || static_cast<size_t>(regionRow) >= regions.size()) return false;
  region_ = regionRow;
  const AddressRegion& region = regions[static_cast<size_t>(regionRow)];
  const auto& entries = library_.Entries();
  areas_.clear();
  for (int32_t e = region.first; e <= region.last; ++e) {
    const std::string_view ccd = entries[static_cast<size_t>(e)].Ccd();
    // An area is added only when it differs from the previous entry's, so a code that comes back
    // after a different one is listed twice.
    if (areas_.empty() || areas_.back() != ccd) areas_.emplace_back(ccd);
  }
  const DestinationRecord* d = destinations_ ? destinations_->FindByCode(region.code) : nullptr;
  if (d) {
    // Name, entry count in brackets, then the English name; e.g. first 10 and last 14 give "[5]".
    caption_ = std::string(d->Name()) + "[" + std::to_string(region.last - region.first + 1) + "] " +
               std::string(d->NameEn());
  } else {
    caption_ = GbkFromWide(u"通用地址库中没有对应编码匹配!");
  }
  // An empty area shows the region's first area; with no areas, the empty area is shown.
  ShowArea(area.empty() && !areas_.empty() ? std::string_view(areas_.front()) : area);
  return true;
}

void CWorldCityBrowser::ShowArea(std::string_view area) {
  cities_.clear();
  chosen_ = nullptr;
  if (region_ < 0) return;
  const AddressRegion& region = library_.Regions()[static_cast<size_t>(region_)];
  const auto& entries = library_.Entries();
  int32_t e = region.first;
  while (e <= region.last && entries[static_cast<size_t>(e)].Ccd() != area) ++e;
  for (; e <= region.last && entries[static_cast<size_t>(e)].Ccd() == area; ++e)
    cities_.push_back(&entries[static_cast<size_t>(e)]);
}

int CWorldCityBrowser::FirstRegionContaining(std::string_view text) const {
  const auto& regions = library_.Regions();
  for (size_t i = 0; i < regions.size(); ++i)
    if (GbkFind(regions[i].code, text) != std::string_view::npos) return static_cast<int>(i);
  return -1;
}

int CWorldCityBrowser::FirstAreaContaining(std::string_view text) const {
  for (size_t i = 0; i < areas_.size(); ++i)
    if (GbkFind(areas_[i], text) != std::string::npos) return static_cast<int>(i);
  return -1;
}

int CWorldCityBrowser::FirstCityContaining(std::string_view text) const {
  for (size_t i = 0; i < cities_.size(); ++i)
    if (GbkFind(cities_[i]->Name(), text) != std::string_view::npos) return static_cast<int>(i);
  return -1;
}

int CWorldCityBrowser::FirstCityHolding(std::string_view postcode) const {
  for (size_t i = 0; i < cities_.size(); ++i)
    if (cities_[i]->zipB <= postcode && postcode <= cities_[i]->zipE) return static_cast<int>(i);
  return -1;
}

bool CWorldCityBrowser::SearchPostcode(std::string_view postcode) {
  std::vector<const AddressEntry*> hits;
  library_.FindByZip(postcode, hits);
  // No hits list nothing: the earlier list and its choice go too.
  cities_ = std::move(hits);
  chosen_ = nullptr;
  caption_.clear();
  return !cities_.empty();
}

int CWorldCityBrowser::RegionOfEntry(const AddressEntry* entry) const {
  const auto& entries = library_.Entries();
  // The entry's index, taken from its offset in the library's entry array.
  const int32_t number = static_cast<int32_t>(entry - entries.data());
  const auto& regions = library_.Regions();
  for (size_t r = 0; r < regions.size(); ++r)
    if (regions[r].first <= number && number <= regions[r].last) return static_cast<int>(r);
  return -1;
}

// Tries the current list, then an exact name match shown in its own region and area, then up to
// kSubstringHits substring hits; row is -1 unless the first branch finds a city, or the second
// finds the exact entry in the shown list.
CWorldCityBrowser::CitySearch CWorldCityBrowser::SearchCity(std::string_view text, int& row) {
  row = FirstCityContaining(text);
  if (row >= 0) return CitySearch::kInList;
  if (const AddressEntry* exact = library_.FindByName(text)) {
    const int region = RegionOfEntry(exact);
    if (region >= 0 && ShowRegion({}, region, exact->Ccd())) {
      for (size_t i = 0; i < cities_.size(); ++i)
        if (cities_[i] == exact) row = static_cast<int>(i);
      return CitySearch::kByName;
    }
  }
  cities_.clear();
  chosen_ = nullptr;
  library_.FindByNameSubstring(text, cities_, kSubstringHits);
  return CitySearch::kSubstring;
}

void CWorldCityBrowser::Choose(int cityRow) {
  // A row out of range leaves the current choice unchanged.
  if (cityRow >= 0 && static_cast<size_t>(cityRow) < cities_.size())
    chosen_ = cities_[static_cast<size_t>(cityRow)];
}
