// The client list's sync reply merged by the cache against the reading object
// by object it replaced: random replies put together from the reply's keys
// with awkward values, in any order, nesting and spacing, and mutated copies
// of them, merged into the same list byte for byte with the same number of
// changes.  And the cache file's reader on mangled files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "refdata/ClientListCache.h"
#include "tests/fuzz/FuzzBytes.h"
#include "tests/refdata/SyncReplyByObjectSearch.h"

namespace {

using fuzz::ExactBlock;

// Values a member may carry. Some are not valid on their own (a bare "]" or "{"), and some are
// strings holding key names or escaped quotes and brackets, so replies built from them can be
// malformed or can show key-like text inside values.
const char* const kValues[] = {
    "0", "1", "-1", "4", "9", "12", "2147483648", "-2147483649", "1.5", "\"12\"", "\" 7x\"",
    "\"\"", "null", "true", "\"K100001\"", "\"Customer 100001 Trading Co.\"",
    "\"\\u6DF1\\u5733\"", "\"\\u6DF1A\\uD800\"", "\"\xE6\xB7\xB1\xE5\x9C\xB3\"", "\"\xC9\xEE\xDB\xDA\"",
    "\"a\\u0022b\\u005C\"", "\"x\\\\\"", "\"a\\nb\\/c\\\"d\"", "\"\\\"List\\\":[{\\\"i\\\":3}]\"",
    "\"List\"", "\"i\"", "\"]\"", "\"}{\"",
    "\"0123456789012345678901234567890123456789\"",
    "\"012345678901234567890123456789012345678901234567890123456789012\"",
    "\"01234567890123456789012345678901234567890123456789012345678901\xE4\xB8\xAD\"",
    "[1,2]", "[1,[2,{\"a\":\"deep\"}]]", "{\"n\":\"inner\"}", "]", "{"};

// Every choice is drawn from gen_, so the order of calls fixes the reply. Reply builds the outer
// object, List and Row build the list, and Member builds single keys.
class ReplyMaker {
 public:
  explicit ReplyMaker(uint32_t seed) : gen_(seed) {}

  std::string Reply() {
    std::string out = "{";
    // Each reply gets 1 to 8 members.
    const int members = 1 + static_cast<int>(gen_.Next() % 8);
    for (int m = 0; m < members; ++m) {
      // Pick returns its first argument in 5 of 8 draws. ",%20" puts literal percent text between
      // members.
      if (m) out += Pick(", ", ",", " ,\r\n", ",%20");
      // Of the 8 outcomes, 0 to 2 add a "List" member (3 in 8), 3 adds "iDel", and 4 to 7 add a
      // random key.
      const uint32_t what = gen_.Next() % 8;
      if (what < 3) {
        out += "\"List\":" + List();
      } else if (what == 3) {
        // The "iDel" pair holds a first value from 0 to 11 and a second from -1 to 3.
        out += "\"iDel\":[" + std::to_string(gen_.Next() % 12) + "," +
               std::to_string(static_cast<int>(gen_.Next() % 5) - 1) + "]";
      } else {
        out += Member();
      }
    }
    // One reply in 8 is left without its closing brace.
    return out + (gen_.Next() % 8 ? "}" : "");
  }

  fuzz::Bytes& Gen() { return gen_; }

 private:
  // Draws 0, 1 and 2 pick b, c and d; the other five pick a.
  const char* Pick(const char* a, const char* b, const char* c, const char* d) {
    switch (gen_.Next() % 8) {
      case 0: return b;
      case 1: return c;
      case 2: return d;
      default: return a;
    }
  }

  std::string Member() {
    static const char* const kKeys[] = {"i", "a", "n", "x", "List", "ReturnValue", "icIDx"};
    // The key may again be "List" or "i", this time with a scalar or a fragment as its value.
    std::string key = kKeys[gen_.Next() % std::size(kKeys)];
    return "\"" + key + "\"" + Pick(":", " : ", ":%20", " ") +
           kValues[gen_.Next() % std::size(kValues)];
  }

  std::string Row() {
    std::string out = "{";
    // A row has 0 to 5 members, so "{}" is possible.
    const int members = static_cast<int>(gen_.Next() % 6);
    for (int m = 0; m < members; ++m) {
      if (m) out += Pick(",", ", ", " ,", ",\n");
      // In 3 of 4 rows with members, the first member is "i" with an id from 0 to 13.
      if (m == 0 && gen_.Next() % 4) {
        out += "\"i\":" + std::to_string(gen_.Next() % 14);
        continue;
      }
      out += Member();
    }
    // One row in 16 is left unclosed.
    return out + (gen_.Next() % 16 ? "}" : "");
  }

  std::string List() {
    // One list in 10 is a single object rather than an array.
    if (gen_.Next() % 10 == 0) return Row();
    std::string out = Pick("[", "[ ", " [", "[\n");
    const int rows = static_cast<int>(gen_.Next() % 6);
    for (int r = 0; r < rows; ++r) {
      // ",," leaves an empty element between rows.
      if (r) out += Pick(",", " , ", ",\r\n", ",,");
      out += Row();
    }
    // One list in 10 is left without its "]".
    return out + (gen_.Next() % 10 ? "]" : "");
  }

  fuzz::Bytes gen_;
};

// Seeds three rows with ids 1, 4 and 9 and returns the records as the baseline. The cache and the
// test's copy both start from this same list.
std::vector<ClientEntry> Seeded(CClientListCache& cache) {
  cache.ApplyReply(
      "{\"List\":[{\"i\":1,\"a\":\"AB01\",\"n\":\"Alpha\"},{\"i\":4,\"a\":\"ab02\",\"n\":\"abc\"},"
      "{\"i\":9,\"a\":\"C09\",\"n\":\"\\u6DF1\\u5733\"}]}");
  return cache.Records();
}

// The cache and the object-by-object reference merge the same reply into equal starting lists.
// Their change counts, record counts and each record's raw bytes must all match.
void ExpectSameMerge(std::string_view reply) {
  CClientListCache cache;
  std::vector<ClientEntry> expected = Seeded(cache);
  const int expectedChanges = objectsearch::ApplyClientReply(reply, expected);
  ASSERT_EQ(cache.ApplyReply(reply), expectedChanges);
  ASSERT_EQ(cache.Records().size(), expected.size());
  // memcmp compares whole entries, so every byte of a ClientEntry must be written the same way by
  // both merges. The failing index is streamed for the report.
  for (size_t k = 0; k < expected.size(); ++k)
    ASSERT_EQ(0, std::memcmp(&cache.Records()[k], &expected[k], sizeof(ClientEntry))) << k;
}

TEST(StationCacheFuzz, SyncReplyMergesAsObjectByObject) {
  ReplyMaker maker(4409);
  for (int i = 0; i < fuzz::kRounds; ++i) {
    std::string reply = maker.Reply();
    // Every third reply is a mutated copy.
    if (i % 3 == 2) reply = maker.Gen().Mutate(reply);
    SCOPED_TRACE(reply);
    ExactBlock block(reply);
    ExpectSameMerge(block.View());
    // Stopping at the first fatal failure leaves that reply as the last trace.
    if (HasFatalFailure()) return;
  }
}

TEST(StationCacheFuzz, SyncReplyOfRandomBytes) {
  fuzz::Bytes gen(4410);
  // Punctuation, key letters and digits, plus one multibyte character.
  const std::string_view chars = "{}[]\":,\\ iandList0129u\xE4\xB8\xAD";
  for (int i = 0; i < fuzz::kRounds / 2; ++i) {
    // Odd rounds use 200 arbitrary bytes. Even rounds open a well-formed list and continue with
    // 200 characters from the set above.
    std::string reply = i % 2 ? gen.Random(200) : "{\"List\":[" + gen.From(chars, 200);
    ExactBlock block(reply);
    ExpectSameMerge(block.View());
    if (HasFatalFailure()) return;
  }
}

// A mangled cache file is either refused whole or read into ids that are
// above 0, ascending and within the header's highest id.
TEST(StationCacheFuzz, CacheFileReads) {
  // A folder named by process id keeps concurrent runs from sharing the file.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("brantle-cachefuzz-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "c_SZ.dat").string();
  CClientListCache saved;
  saved.SetLocation(path, "SZ");
  Seeded(saved);
  ASSERT_TRUE(saved.Save());
  std::ifstream in(path, std::ios::binary);
  // The saved file's bytes are the base that most rounds mutate.
  const std::string good((std::istreambuf_iterator<char>(in)), {});
  in.close();
  fuzz::Bytes gen(4411);
  for (int i = 0; i < fuzz::kRounds / 10; ++i) {
    // One round in 5 writes 500 arbitrary bytes instead of a mutation.
    const std::string bytes = i % 5 == 0 ? gen.Random(500) : gen.Mutate(good);
    // trunc keeps a shorter write from leaving the previous file's tail behind.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    CClientListCache cache;
    cache.SetLocation(path, "SZ");
    const int loaded = cache.Load();
    // A result of 0 must also mean nothing was kept.
    if (loaded == 0) {
      ASSERT_TRUE(cache.Records().empty());
      continue;
    }
    // An accepted file must be exactly a header plus whole entries, with no partial entry.
    ASSERT_EQ(bytes.size(), CClientListCache::kHeaderSize + cache.Records().size() * sizeof(ClientEntry));
    for (size_t k = 0; k < cache.Records().size(); ++k) {
      const ClientEntry& e = cache.Records()[k];
      ASSERT_GT(e.id, 0);
      ASSERT_LE(e.id, cache.HighestId());
      if (k) ASSERT_GT(e.id, cache.Records()[k - 1].id);
      // Code and name lengths must stay below their array sizes.
      ASSERT_LT(e.Code().size(), sizeof e.code);
      ASSERT_LT(e.Name().size(), sizeof e.name);
    }
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
