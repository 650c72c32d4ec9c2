/*
 * Builds a small Japan postcode book in memory and writes it to the program folder when no book
 * file exists there. The sample rows are walked in their stored order, and a new prefecture or
 * city record starts whenever that name changes from the previous row. Every name goes into one of
 * two text pools, Japanese or romanised, as GBK with a zero byte, and the records hold offsets
 * into those pools. The output is three tables, each a 32-bit count followed by 16-byte
 * little-endian records (prefectures, cities, postcodes), then both pools padded to the book's
 * fixed sizes.
 */
#include "refdata/JapanPostcodeSamples.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "common/TextCodec.h"
#include "refdata/JapanPostcodeBook.h"

namespace {

// One postcode of the sample: its prefecture and city (by their names) and
// its town part, each in Japanese and romanised as the postal service
// writes them.
struct SamplePostcode {
  const char* prefecture;
  const char* prefectureRomanised;
  const char* city;
  const char* cityRomanised;
  int32_t number;
  const char* town;
  const char* townRomanised;
};

// Grouped by prefecture and by city, as the book stores them.
constexpr SamplePostcode kSamples[] = {
    {"東京都", "TOKYO-TO", "千代田区", "CHIYODA-KU", 1000001, "千代田", "CHIYODA"},
    {"東京都", "TOKYO-TO", "千代田区", "CHIYODA-KU", 1000005, "丸の内", "MARUNOUCHI"},
    {"東京都", "TOKYO-TO", "新宿区", "SHINJUKU-KU", 1600022, "新宿", "SHINJUKU"},
    {"東京都", "TOKYO-TO", "新宿区", "SHINJUKU-KU", 1600023, "西新宿", "NISHISHINJUKU"},
    {"大阪府", "OSAKA-FU", "大阪市北区", "OSAKA-SHI KITA-KU", 5300001, "梅田", "UMEDA"},
    {"大阪府", "OSAKA-FU", "大阪市中央区", "OSAKA-SHI CHUO-KU", 5420076, "難波", "NAMBA"},
};

// Shared by all three tables. For a prefecture, first is its first city and number is -1; a city
// has its prefecture in first and its first postcode in number; a postcode has prefecture and city
// in first and second. The last two fields are pool offsets.
struct Record {
  uint16_t first = 0;
  uint16_t second = 0;
  int32_t number = 0;
  int32_t japanese = 0;
  int32_t romanised = 0;
};

// Appends a UTF-8 text to a pool as GBK with its zero byte; its offset.
int32_t AddText(std::string& pool, const char* utf8) {
  const auto at = static_cast<int32_t>(pool.size());
  // Code page 65001 is UTF-8, so the text goes UTF-8 to wide to GBK.
  pool += GbkFromWide(WideFromNarrow(utf8, 65001));
  pool.push_back('\0');
  return at;
}

void Put32(std::string& out, int32_t value) {
  // Little-endian, low byte first: 1000001 (0xF4241) is written as 41 42 0F 00.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void Put16(std::string& out, uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

void PutTable(std::string& out, const std::vector<Record>& table) {
  Put32(out, static_cast<int32_t>(table.size()));
  for (const Record& r : table) {
    Put16(out, r.first);
    Put16(out, r.second);
    Put32(out, r.number);
    Put32(out, r.japanese);
    Put32(out, r.romanised);
  }
}

}  // namespace

std::string BuildSampleJapanPostcodeBook() {
  std::vector<Record> prefectures, cities, postcodes;
  std::string japanese, romanised;
  std::string_view lastPrefecture, lastCity;
  for (const SamplePostcode& s : kSamples) {
    // A string_view compares contents, not pointers. lastCity is cleared so that a city name
    // repeated under another prefecture still starts a new city.
    if (s.prefecture != lastPrefecture) {
      lastPrefecture = s.prefecture;
      lastCity = {};
      // Tokyo gets first city 0; Osaka gets 2, because Chiyoda and Shinjuku were added before it.
      prefectures.push_back({static_cast<uint16_t>(cities.size()), 0, -1, AddText(japanese, s.prefecture),
                             AddText(romanised, s.prefectureRomanised)});
    }
    if (s.city != lastCity) {
      lastCity = s.city;
      // Its first postcode is the next one appended: Chiyoda 0, Shinjuku 2, Kita 4, Chuo 5.
      cities.push_back({static_cast<uint16_t>(prefectures.size() - 1), 0,
                        static_cast<int32_t>(postcodes.size()), AddText(japanese, s.city),
                        AddText(romanised, s.cityRomanised)});
    }
    postcodes.push_back({static_cast<uint16_t>(prefectures.size() - 1),
                         static_cast<uint16_t>(cities.size() - 1), s.number, AddText(japanese, s.town),
                         AddText(romanised, s.townRomanised)});
  }
  std::string out;
  PutTable(out, prefectures);
  PutTable(out, cities);
  PutTable(out, postcodes);
  // The pools are stored through the book's byte substitution, which this
  // program's book leaves as it is.
  japanese.resize(CJapanPostcodeBook::kJapanesePoolSize, '\0');
  romanised.resize(CJapanPostcodeBook::kRomanisedPoolSize, '\0');
  return out + japanese + romanised;
}

bool WriteSampleJapanPostcodeBook(const std::string& programFolder) {
  const std::filesystem::path path = programFolder + CJapanPostcodeBook::kFileName;
  std::error_code error;
  // An existing book is left untouched and counts as success.
  if (std::filesystem::exists(path, error)) return true;
  const std::string bytes = BuildSampleJapanPostcodeBook();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // The stream state after close reflects any failure to open, write or close.
  return static_cast<bool>(out);
}
