// The station caches' indexes: ordered as GbkCompareNoCase orders their keys
// (ASCII case ignored, double-byte characters whole), equal keys in record
// order, whatever mix of ASCII and GBK keys they hold.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "common/GbkText.h"
#include "refdata/StationCacheSync.h"

namespace {

struct Entry {
  int32_t id = 0;
  std::string key;
  std::string_view Key() const { return key; }
};

// Builds the index of the records and checks it against a stable sort by
// the comparison itself; returns the index.
std::vector<const Entry*> ExpectIndexedAsTheComparisonSorts(const std::vector<Entry>& records) {
  std::vector<const Entry*> index;
  stationcache::BuildIndex(index, records, &Entry::Key);
  std::vector<const Entry*> expected;
  for (const Entry& e : records) expected.push_back(&e);
  std::stable_sort(expected.begin(), expected.end(), [](const Entry* a, const Entry* b) {
    return GbkCompareNoCase(a->key, b->key) < 0;
  });
  EXPECT_EQ(index.size(), expected.size());
  for (size_t k = 0; k < index.size() && k < expected.size(); ++k) {
    if (index[k]->id == expected[k]->id) continue;
    ADD_FAILURE() << "at " << k << ": " << index[k]->key << " / " << expected[k]->key;
    break;
  }
  return index;
}

TEST(StationCacheIndex, OrderOfMixedKeysAsTheCaseFreeComparison) {
  std::mt19937 rng(52);
  // ASCII of both cases, blanks, digits, GBK characters (trail bytes in the
  // ASCII letter range too), a lone lead byte at the end.
  const std::vector<std::string> pieces = {"a", "A", "b", "B", "z", "Z", "0", "9", " ", "[", "`",
                                           "\xB1\xB1", "\xBE\xA9", "\x81\x61", "\x81\x41", "_"};
  std::vector<Entry> records;
  for (int32_t id = 1; id <= 3000; ++id) {
    Entry e;
    e.id = id;
    const int n = static_cast<int>(rng() % 6);
    for (int k = 0; k < n; ++k) e.key += pieces[rng() % pieces.size()];
    if (rng() % 50 == 0) e.key += "\x81";
    records.push_back(e);
  }
  ExpectIndexedAsTheComparisonSorts(records);
}

// Keys that all end in whole characters are ordered through their folded
// bytes: the same order as the comparison, equal keys (in any letter case)
// in record order.  Keys share long beginnings (past the sixteen bytes
// compared as numbers), hold NUL bytes, trail bytes in the ASCII letter
// range, or are empty; some repeat.
TEST(StationCacheIndex, OrderOfWholeCharacterKeysAsTheCaseFreeComparison) {
  std::mt19937 rng(61);
  const std::vector<std::string> fragments = {"a", "A", "b", "B", "z", "Z", "0", "9", " ", "[", "`",
                                           "_", "~", std::string(1, '\0'), "\x7F", "\xB1\xB1",
                                           "\xBE\xA9", "\x81\x61", "\x81\x41", "\xFE\xFF",
                                           "\x81\x80", "Customer 1000", "CUSTOMER 1000 Trading"};
  const std::vector<std::string> fixed = {"", "", "a", "A", "customer 100001 trading co.",
                                          "Customer 100001 Trading Co.", "Customer 100001 Trading Co",
                                          "Customer 100002 Trading Co.", std::string(16, 'x'),
                                          std::string(16, 'x') + std::string(1, '\0'),
                                          std::string(15, 'x'), std::string(17, 'X'),
                                          "\x81\x61", "\x81\x41", "\x81\x61" "a", "\x81\x61" "A"};
  std::vector<Entry> records;
  int32_t id = 0;
  for (const std::string& key : fixed) records.push_back({++id, key});
  for (int k = 0; k < 4000; ++k) {
    Entry e;
    e.id = ++id;
    if (k % 7 == 0) {
      e.key = records[rng() % records.size()].key;  // a repeat
    } else {
      const int n = static_cast<int>(rng() % 6);
      for (int p = 0; p < n; ++p) e.key += fragments[rng() % fragments.size()];
    }
    records.push_back(e);
  }
  const std::vector<const Entry*> index = ExpectIndexedAsTheComparisonSorts(records);
  ASSERT_GE(index.size(), 2u);
  // A few exact places: the empty keys first in id order, the letter cases
  // of one key together in id order.
  EXPECT_EQ(index[0]->id, 1);
  EXPECT_EQ(index[1]->id, 2);
  std::vector<int32_t> customer;
  for (const Entry* e : index)
    if (GbkCompareNoCase(e->key, "Customer 100001 Trading Co.") == 0) customer.push_back(e->id);
  ASSERT_GE(customer.size(), 2u);
  EXPECT_EQ(customer[0], 5);
  EXPECT_EQ(customer[1], 6);
}

}  // namespace
