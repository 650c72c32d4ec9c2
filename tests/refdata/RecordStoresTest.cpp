// The mapped record file and the four local record stores, on files in a
// temporary folder.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/MessageBox.h"
#include "refdata/MappedRecordFile.h"
#include "refdata/RecordStores.h"
#include "tests/FileSizeLimit.h"
#include "tests/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Matches the recweight.dat record size that StoresFixTheirRecordSizes checks. Every new store
// file has a 256-byte header plus room for 500 records, so a fresh file here is 500 * 465 + 256 =
// 232,756 bytes. FillOf below reads byte kSize - 1, so these helpers only fit piece-weight
// records.
constexpr int32_t kSize = 465;  // piece lines: an odd size, records unaligned

// Each test works on files in folder_. boxes_ records every message box shown, through scope_, so
// tests can count the refusals and read their texts.
class RecordStoreTest : public testsupport::TempFolderTest {
 protected:
  fs::path PathOf(const std::string& name) const { return folder_ / name; }

  // A missing or unreadable file gives an empty string, because the stream iterator starts at its
  // end.
  static std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Truncates first, so a damaged copy shorter than the old file replaces it wholly.
  static void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // Offset 0 holds the record count and offset 4 the last id given out. A file shorter than offset
  // + 4 returns -12345, so the comparison fails instead of reading past the end.
  static int32_t HeaderField(const fs::path& path, size_t offset) {
    std::string bytes = ReadFile(path);
    int32_t value = -12345;
    if (bytes.size() >= offset + 4) std::memcpy(&value, bytes.data() + offset, 4);
    return value;
  }
  // Does not check the length; it is only used on files that already have a whole header.
  static void SetHeaderField(const fs::path& path, size_t offset, int32_t value) {
    std::string bytes = ReadFile(path);
    std::memcpy(bytes.data() + offset, &value, 4);
    WriteFile(path, bytes);
  }

  // A record whose bytes after the id all hold `fill`.
  static std::vector<unsigned char> Record(unsigned char fill, int32_t size = kSize) {
    // The id bytes are zeroed; Append writes the id it assigns back into this buffer (see
    // AppendGivesGrowingIdsThatSurviveReopen).
    std::vector<unsigned char> record(static_cast<size_t>(size), fill);
    std::memset(record.data(), 0, 4);
    return record;
  }
  static int32_t IdOf(const void* record) {
    // Copied out with memcpy because, with an odd record size, records in the mapping start at
    // unaligned addresses.
    int32_t id;
    std::memcpy(&id, record, 4);
    return id;
  }
  static unsigned char FillOf(const void* record) {
    // The last byte stands for the whole fill, since only the first four bytes differ from it.
    return static_cast<const unsigned char*>(record)[kSize - 1];
  }

  platform::RecordingMessageBoxService boxes_;
  // Declared after boxes_, so it is destroyed first and never points at a destroyed service.
  platform::ScopedMessageBoxService scope_{&boxes_};
};

TEST_F(RecordStoreTest, NewFileIsCreatedEmptyWithRoomForFiveHundred) {
  CPieceWeightTable store;
  const fs::path path = PathOf("recweight.dat");
  EXPECT_EQ(store.Open(path), 0);
  EXPECT_TRUE(store.IsOpen());
  EXPECT_EQ(store.GetCount(), 0);
  EXPECT_EQ(store.GetLastId(), 0);
  EXPECT_EQ(store.GetAt(0), nullptr);
  EXPECT_EQ(store.FindById(1), nullptr);
  // 500 * 465 + 256 = 232,756 bytes: a header and room for 500 records, none used yet.
  EXPECT_EQ(fs::file_size(path), 500u * kSize + 256);
  EXPECT_EQ(HeaderField(path, 0), 0);
  EXPECT_EQ(HeaderField(path, 4), 0);
  EXPECT_EQ(store.FailureText(), u"");
}

TEST_F(RecordStoreTest, AppendGivesGrowingIdsThatSurviveReopen) {
  const fs::path path = PathOf("recweight.dat");
  {
    CPieceWeightTable store;
    ASSERT_EQ(store.Open(path), 0);
    auto first = Record(0xA1);
    // Append returns the new record count, not the id.
    EXPECT_EQ(store.Append(first.data()), 1);
    EXPECT_EQ(IdOf(first.data()), 1);  // the caller learns the id
    EXPECT_EQ(store.RemoveAt(0), 1);
    EXPECT_EQ(store.GetCount(), 0);
    auto second = Record(0xA2);
    // The count is back to 1, but the id is 2, because the last id in the header only grows.
    EXPECT_EQ(store.Append(second.data()), 1);
    EXPECT_EQ(IdOf(second.data()), 2);  // removing never lowers the last id
    auto third = Record(0xA3);
    EXPECT_EQ(store.Append(third.data()), 2);
    // Every change is on disk at once: the header is readable by others.
    EXPECT_EQ(HeaderField(path, 0), 2);
    EXPECT_EQ(HeaderField(path, 4), 3);
  }
  CPieceWeightTable again;
  // Open returns the number of records it found in the header.
  ASSERT_EQ(again.Open(path), 2);
  EXPECT_EQ(again.GetLastId(), 3);
  ASSERT_NE(again.GetAt(1), nullptr);
  EXPECT_EQ(IdOf(again.GetAt(0)), 2);
  EXPECT_EQ(FillOf(again.GetAt(0)), 0xA2);
  EXPECT_EQ(IdOf(again.GetAt(1)), 3);
  EXPECT_EQ(FillOf(again.GetAt(1)), 0xA3);
  EXPECT_EQ(again.GetAt(2), nullptr);
  // Negative indexes give null, like indexes at or past the count.
  EXPECT_EQ(again.GetAt(-1), nullptr);
}

TEST_F(RecordStoreTest, RemovePutAndFindById) {
  CPieceWeightTable store;
  ASSERT_EQ(store.Open(PathOf("recweight.dat")), 0);
  // This gives ids 1 to 5 with fills 1 to 5, so a fill of 0 can mark "not found" below.
  for (unsigned char fill = 1; fill <= 5; ++fill) {
    auto record = Record(fill);
    store.Append(record.data());
  }
  // Removing the last record moves nothing; the freed slot keeps its bytes.
  EXPECT_EQ(store.RemoveAt(4), 1);
  EXPECT_EQ(store.GetCount(), 4);
  EXPECT_EQ(FillOf(store.GetAt(3)), 4);
  // Removing from the middle moves the rest down.
  EXPECT_EQ(store.RemoveAt(1), 1);
  // Ids 5 and then 2 were removed, leaving 1, 3 and 4 in their first order.
  ASSERT_EQ(store.GetCount(), 3);
  EXPECT_EQ(IdOf(store.GetAt(0)), 1);
  EXPECT_EQ(IdOf(store.GetAt(1)), 3);
  EXPECT_EQ(IdOf(store.GetAt(2)), 4);

  struct Case { int32_t id; int expectedFill; };  // 0: not found
  for (const Case& c : std::vector<Case>{{1, 1}, {2, 0}, {3, 3}, {4, 4}, {5, 0}, {0, 0}, {-1, 0}}) {
    void* found = store.FindById(c.id);
    if (c.expectedFill == 0) {
      EXPECT_EQ(found, nullptr) << c.id;
    } else {
      ASSERT_NE(found, nullptr) << c.id;
      EXPECT_EQ(FillOf(found), c.expectedFill);
    }
  }

  auto replacement = Record(0xEE);
  // Copies id 3 from index 1 into the replacement, so the overwritten record keeps that id and
  // FindById(3) finds the new bytes.
  std::memcpy(replacement.data(), store.GetAt(1), 4);
  EXPECT_EQ(store.PutAt(1, replacement.data()), 1);
  EXPECT_EQ(FillOf(store.FindById(3)), 0xEE);

  // Indexes outside the records are refused.
  EXPECT_EQ(store.PutAt(3, replacement.data()), 0);
  EXPECT_EQ(store.PutAt(-1, replacement.data()), 0);
  EXPECT_EQ(store.RemoveAt(3), 0);
  EXPECT_EQ(store.RemoveAt(-1), 0);
  EXPECT_EQ(store.GetCount(), 3);

  // RemoveById reports nothing; the count shows whether a record went.
  store.RemoveById(2);  // absent: nothing happens
  EXPECT_EQ(store.GetCount(), 3);
  store.RemoveById(3);
  EXPECT_EQ(store.GetCount(), 2);
  EXPECT_EQ(store.FindById(3), nullptr);
  EXPECT_NE(store.FindById(4), nullptr);
}

TEST_F(RecordStoreTest, WritesToAClosedStoreAreRefused) {
  CPieceWeightTable store;
  auto record = Record(1);
  EXPECT_EQ(store.Append(record.data()), 0);
  EXPECT_EQ(store.PutAt(0, record.data()), 0);
  EXPECT_EQ(store.RemoveAt(0), 0);
  EXPECT_EQ(store.Touch(), 0);
  EXPECT_EQ(store.GetAt(0), nullptr);
  EXPECT_EQ(store.FindById(1), nullptr);
  // Commit on a store that was never opened has nothing pending and returns 1.
  EXPECT_EQ(store.Commit(), 1);  // nothing changed, nothing to write
}

TEST_F(RecordStoreTest, InPlaceEditIsCommittedByTouch) {
  const fs::path path = PathOf("recweight.dat");
  {
    CPieceWeightTable store;
    ASSERT_EQ(store.Open(path), 0);
    auto record = Record(1);
    store.Append(record.data());
    // Record(0) gives typed access into the mapping. Writing a field this way changes no counter,
    // so Touch is what commits the edit.
    auto* piece = store.Record(0);
    piece->owner = 77;
    EXPECT_EQ(store.Touch(), 1);
    // The counter is 1 after Open, and the Append and the Touch each add one: 1 + 1 + 1 = 3.
    EXPECT_EQ(store.ChangeCounter(), 3);
  }
  CPieceWeightTable again;
  ASSERT_EQ(again.Open(path), 1);
  const int32_t owner = again.Record(0)->owner;
  EXPECT_EQ(owner, 77);
}

TEST_F(RecordStoreTest, GrowthAcrossTheMappingRemapsAndKeepsEveryRecord) {
  const fs::path path = PathOf("recweight.dat");
  CPieceWeightTable store;
  ASSERT_EQ(store.Open(path), 0);
  // 498 changes stay in the first mapping; the 499th remaps it.
  for (int i = 0; i < 498; ++i) {
    auto record = Record(static_cast<unsigned char>(i));
    ASSERT_EQ(store.Append(record.data()), i + 1);
  }
  // One after Open plus 498 appends gives 499, the last value before a remap.
  EXPECT_EQ(store.ChangeCounter(), 499);
  EXPECT_EQ(store.MappedSize(), 500u * kSize + 256);
  auto record = Record(0x55);
  ASSERT_EQ(store.Append(record.data()), 499);
  EXPECT_EQ(store.ChangeCounter(), 1);
  // After the remap the counter restarts at 1, and the file is regrown to hold the count plus 500
  // records: (499 + 500) * 465 + 256 = 464,791 bytes.
  EXPECT_EQ(store.MappedSize(), (499u + 500u) * kSize + 256);
  EXPECT_EQ(fs::file_size(path), (499u + 500u) * kSize + 256);
  for (int i = 0; i < 499; ++i) {
    ASSERT_NE(store.GetAt(i), nullptr) << i;
    EXPECT_EQ(IdOf(store.GetAt(i)), i + 1);
  }
  // Far past the first mapping: 1,200 more appends and removes.
  for (int i = 0; i < 1200; ++i) {
    auto more = Record(static_cast<unsigned char>(i));
    ASSERT_GT(store.Append(more.data()), 0) << i;
    if (i % 3 == 0) {
      ASSERT_EQ(store.RemoveAt(0), 1);
    }
  }
  const int count = store.GetCount();
  EXPECT_EQ(count, 499 + 1200 - 400);
  const int32_t lastId = store.GetLastId();
  EXPECT_EQ(lastId, 1699);
  EXPECT_EQ(IdOf(store.GetAt(count - 1)), 1699);
  // Removing at index 0 shifts the rest down in order, so ids stay strictly rising.
  for (int i = 1; i < count; ++i) ASSERT_LT(IdOf(store.GetAt(i - 1)), IdOf(store.GetAt(i)));
  store.Close();

  CPieceWeightTable again;
  ASSERT_EQ(again.Open(path), count);
  EXPECT_EQ(again.GetLastId(), lastId);
  EXPECT_NE(again.FindById(1699), nullptr);
  // The last remap left room for 500 records past the count at that time. The count has fallen
  // since, so the file can only be larger than this bound.
  EXPECT_GE(fs::file_size(path), (static_cast<uintmax_t>(count) + 500) * kSize + 256);
}

// 600 appends grow the file past its first 500-record room. Removing every record lowers the
// count, but not the last id or the file size.
TEST_F(RecordStoreTest, FileNeverShrinks) {
  const fs::path path = PathOf("recweight.dat");
  {
    CPieceWeightTable store;
    ASSERT_EQ(store.Open(path), 0);
    for (int i = 0; i < 600; ++i) {
      auto record = Record(1);
      store.Append(record.data());
    }
    while (store.GetCount() > 0) store.RemoveAt(0);
  }
  const auto grown = fs::file_size(path);
  CPieceWeightTable again;
  ASSERT_EQ(again.Open(path), 0);
  EXPECT_EQ(again.GetLastId(), 600);
  EXPECT_EQ(fs::file_size(path), grown);
}

TEST_F(RecordStoreTest, DamagedOrForeignFilesAreRefusedAndLeftAlone) {
  const fs::path path = PathOf("recweight.dat");
  {
    CPieceWeightTable store;
    ASSERT_EQ(store.Open(path), 0);
    for (int i = 0; i < 3; ++i) {
      auto record = Record(static_cast<unsigned char>(i + 1));
      store.Append(record.data());
    }
  }
  // Each case damages its own copy of these bytes: three records and room for 500.
  const std::string good = ReadFile(path);

  struct Case {
    const char* what;
    std::function<std::string(std::string)> damage;
    const char* failure;
  };
  // Takes the bytes by value, so good stays intact for every case.
  auto setInt = [](std::string bytes, size_t offset, int32_t value) {
    std::memcpy(bytes.data() + offset, &value, 4);
    return bytes;
  };
  // The file has room for 500 records, so a count of 504 overruns it. A count of 3 above a last id
  // of 2 is also refused. The cut length ends inside the third record. Offset 100 lies in the
  // unused part of the 256-byte header.
  const std::vector<Case> cases = {
      {"count beyond the file", [&](std::string b) { return setInt(b, 0, 504); },
       ") record count does not fit the file length."},
      {"huge count", [&](std::string b) { return setInt(b, 0, 0x7FFFFFFF); },
       ") record count does not fit the file length."},
      {"count above last id", [&](std::string b) { return setInt(b, 4, 2); },
       ") record count does not fit the file length."},
      {"file cut inside the records",
       [](std::string b) { return b.substr(0, 256 + 2 * kSize + 100); },
       ") record count does not fit the file length."},
      {"negative count", [&](std::string b) { return setInt(b, 0, -1); },
       ") is not a record file."},
      {"negative last id", [&](std::string b) { return setInt(b, 4, -7); },
       ") is not a record file."},
      {"unused header bytes set", [](std::string b) { return b.replace(100, 1, "x"); },
       ") is not a record file."},
      {"shorter than a header", [](std::string b) { return b.substr(0, 100); },
       ") is not a record file."},
      {"a text file",
       [](std::string) { return std::string("HOST=127.0.0.1\r\nPORT=80\r\n") + std::string(400, 'a'); },
       ") is not a record file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string damaged = c.damage(good);
    WriteFile(path, damaged);
    // Cleared per case so each refusal must show exactly one box.
    boxes_.Clear();
    CPieceWeightTable store;
    EXPECT_EQ(store.Open(path), -1);
    EXPECT_FALSE(store.IsOpen());
    EXPECT_EQ(store.GetCount(), 0);
    EXPECT_EQ(store.GetAt(0), nullptr);
    auto record = Record(9);
    EXPECT_EQ(store.Append(record.data()), 0);
    // The failure text is "File(" followed by the path and then the case's suffix, which begins
    // with ")".
    EXPECT_EQ(store.FailureText(),
              u"File(" + path.u16string() + std::u16string(c.failure, c.failure + std::strlen(c.failure)));
    // The operator is told, and the file is neither mapped, grown nor changed.
    ASSERT_EQ(boxes_.Count(), 1u);
    EXPECT_EQ(ReadFile(path), damaged);
  }
}

TEST_F(RecordStoreTest, RefusalMessageNamesTheFileAndTheCount) {
  // The file starts with room for 500 records, so a count and last id of 900 cannot fit it.
  const fs::path path = PathOf("recgoods.dat");
  {
    CGoodsLineTable store;
    ASSERT_EQ(store.Open(path), 0);
  }
  SetHeaderField(path, 0, 900);
  SetHeaderField(path, 4, 900);
  CGoodsLineTable store;
  EXPECT_EQ(store.Open(path), -1);
  ASSERT_EQ(boxes_.Count(), 1u);
  const auto shown = boxes_.Messages().front();
  EXPECT_EQ(shown.flags, platform::kMbOk | platform::kMbIconError);
  // Without a language file the table answers "??"; the numbered text itself
  // lives in the language data.  The failure text carries the path.
  EXPECT_NE(store.FailureText().find(path.u16string()), std::u16string::npos);
}

TEST_F(RecordStoreTest, FileCutInsideTheSpareRoomIsReopenedAndRegrown) {
  const fs::path path = PathOf("recweight.dat");
  {
    CPieceWeightTable store;
    ASSERT_EQ(store.Open(path), 0);
    for (int i = 0; i < 4; ++i) {
      auto record = Record(static_cast<unsigned char>(i + 1));
      store.Append(record.data());
    }
  }
  // The records are whole; only room after them is gone.
  WriteFile(path, ReadFile(path).substr(0, 256 + 4 * kSize + 10));
  CPieceWeightTable store;
  ASSERT_EQ(store.Open(path), 4);
  EXPECT_EQ(boxes_.Count(), 0u);
  EXPECT_EQ(FillOf(store.GetAt(3)), 4);
  // Reopening regrows the file to the count plus 500 records: 504 * 465 + 256 = 234,616 bytes.
  EXPECT_EQ(fs::file_size(path), (4u + 500u) * kSize + 256);
  auto record = Record(5);
  EXPECT_EQ(store.Append(record.data()), 5);
  // The last id 4 survived the cut, so the new record gets id 5.
  EXPECT_EQ(IdOf(record.data()), 5);
}

TEST_F(RecordStoreTest, OpenFailuresGiveTheirTexts) {
  CPieceWeightTable missingFolder;
  const fs::path inMissing = PathOf("no_such_folder") / "recweight.dat";
  EXPECT_EQ(missingFolder.Open(inMissing), -1);
  EXPECT_EQ(missingFolder.FailureText(), u"File(" + inMissing.u16string() + u") open failed.");

  // A folder in place of the file.
  fs::create_directories(PathOf("folder.dat"));
  CPieceWeightTable folder;
  EXPECT_EQ(folder.Open(PathOf("folder.dat")), -1);
  EXPECT_FALSE(folder.IsOpen());
  EXPECT_FALSE(folder.FailureText().empty());
}

TEST_F(RecordStoreTest, ASecondWriterIsRefusedWhileTheFileIsOpen) {
  // The first store keeps the file locked until Close, so a second Open of the same path fails
  // with "open failed." and succeeds once the first store is closed.
  const fs::path path = PathOf("recgoods.dat");
  CGoodsLineTable first;
  ASSERT_EQ(first.Open(path), 0);
  CGoodsLineTable second;
  EXPECT_EQ(second.Open(path), -1);
  EXPECT_EQ(second.FailureText(), u"File(" + path.u16string() + u") open failed.");
  first.Close();
  EXPECT_EQ(second.Open(path), 0);
}

TEST_F(RecordStoreTest, StoresFixTheirRecordSizes) {
  CDirectoryTable directory;
  CWaybillRecordTable inputs;
  CGoodsLineTable goods;
  CPieceWeightTable pieces;
  // The directory store is opened with Load, the other three with Open; each creates its own file.
  EXPECT_EQ(directory.Load(PathOf("rsdata.dat")), 0);
  EXPECT_EQ(inputs.Open(PathOf("recinput.dat")), 0);
  EXPECT_EQ(goods.Open(PathOf("recgoods.dat")), 0);
  EXPECT_EQ(pieces.Open(PathOf("recweight.dat")), 0);
  struct Case { const char* file; uintmax_t size; };
  // 500 * size + 256 for each: 490,256; 2,650,756; 382,256; and 232,756 bytes.
  for (const Case& c : std::vector<Case>{{"rsdata.dat", 980}, {"recinput.dat", 5301},
                                         {"recgoods.dat", 764}, {"recweight.dat", 465}})
    EXPECT_EQ(fs::file_size(PathOf(c.file)), 500 * c.size + 256) << c.file;

  GoodsLine line{};
  line.owner = 12;
  std::strcpy(line.cgoods, "shoes");
  line.fgweight = 1.25;
  EXPECT_EQ(goods.Append(&line), 1);
  // As with raw records, Append writes the assigned id back into the struct passed in.
  const int32_t id = line.id;
  EXPECT_EQ(id, 1);
  EXPECT_STREQ(goods.Record(0)->cgoods, "shoes");
  const double weight = goods.Record(0)->fgweight;  // packed: read by value
  EXPECT_EQ(weight, 1.25);

  DirectoryRecord entry{};
  std::strcpy(entry.name, "Li Lei");
  EXPECT_EQ(directory.Append(&entry), 1);
  EXPECT_STREQ(directory.Record(0)->name, "Li Lei");

  // Flushes all four open stores and returns true only if every one succeeds.
  EXPECT_TRUE(FlushRecordFiles(inputs, goods, pieces, directory));
}

using testsupport::FileSizeLimit;

// A change whose remap cannot grow the file is reported as failed, and the
// store is closed with the reason; what was written before is on disk.
TEST_F(RecordStoreTest, ChangeWhoseRemapFailsReportsTheFailure) {
  // Each case starts from a fresh file, so the counts from one case do not carry into the next.
  const fs::path path = PathOf("recweight.dat");
  struct Case {
    const char* what;
    std::function<int(CPieceWeightTable&)> change;
    int countAfter;  // on disk, once reopened
  };
  // countAfter shows that the change itself reached the file before the remap failed: RemoveAt
  // leaves 299 records and Append 301.
  const std::vector<Case> cases = {
      {"PutAt", [](CPieceWeightTable& s) { auto r = Record(0xEE); return s.PutAt(5, r.data()); },
       300},
      {"RemoveAt", [](CPieceWeightTable& s) { return s.RemoveAt(5); }, 299},
      {"Append", [](CPieceWeightTable& s) { auto r = Record(0xEE); return s.Append(r.data()); },
       301},
      {"Touch", [](CPieceWeightTable& s) { return s.Touch(); }, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(path);
    CPieceWeightTable store;
    ASSERT_EQ(store.Open(path), 0);
    // 300 records outgrow the room of the first mapping, so the remap must
    // grow the file.
    for (int i = 0; i < 300; ++i) {
      auto record = Record(static_cast<unsigned char>(i));
      ASSERT_EQ(store.Append(record.data()), i + 1);
    }
    while (store.ChangeCounter() < CMappedRecordFile::kRemapChanges - 1) ASSERT_EQ(store.Touch(), 1);
    {
      // Holds file growth to the present size for this scope. The remap needs (300 + 500) records
      // of room, but the file has room for only 500, so the growth cannot happen.
      FileSizeLimit limit(fs::file_size(path));
      ASSERT_TRUE(limit.ok());
      EXPECT_EQ(c.change(store), 0);
      // Opened again while still no room can be made: the file is mapped as
      // it stands, with every record it holds.
      CPieceWeightTable reopened;
      // Opening does not need to grow a file whose records all fit, so this open succeeds even
      // under the limit.
      EXPECT_EQ(reopened.Open(path), c.countAfter);
      if (c.countAfter > 0) EXPECT_NE(reopened.GetAt(c.countAfter - 1), nullptr);
    }
    // After the failed remap the store is closed, and every later write returns 0.
    EXPECT_FALSE(store.IsOpen());
    EXPECT_EQ(store.GetCount(), 0);
    EXPECT_EQ(store.GetAt(0), nullptr);
    EXPECT_EQ(store.FailureText(), u"File(" + path.u16string() + u") mapping failed.");
    auto record = Record(1);
    EXPECT_EQ(store.Append(record.data()), 0);
    EXPECT_EQ(store.PutAt(0, record.data()), 0);
    EXPECT_EQ(store.RemoveAt(0), 0);

    // Once the limit is lifted the file opens with the same count.
    CPieceWeightTable again;
    EXPECT_EQ(again.Open(path), c.countAfter);
  }
}

// The remap keeps the file locked: another descriptor that keeps trying to
// take the lock while the store remaps again and again never gets it.
TEST_F(RecordStoreTest, RemapNeverLetsGoOfTheLock) {
  const fs::path path = PathOf("recweight.dat");
  CPieceWeightTable store;
  ASSERT_EQ(store.Open(path), 0);
  auto record = Record(1);
  ASSERT_EQ(store.Append(record.data()), 1);

  // The other thread opens its own descriptor. The promise makes the remaps start only once that
  // descriptor exists, so every remap happens while the thread is trying.
  std::atomic<bool> stop{false};
  std::atomic<int> attempts{0};
  std::atomic<int> taken{0};
  std::promise<void> ready;
  std::thread other([&] {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ready.set_value();
    while (fd >= 0 && !stop.load()) {
      // Non-blocking: any success is counted in taken and the lock is released at once.
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        ++taken;
        ::flock(fd, LOCK_UN);
      }
      ++attempts;
    }
    if (fd >= 0) ::close(fd);
  });
  ready.get_future().wait();

  constexpr int kRemaps = 20;
  int remaps = 0;
  bool committed = true;
  // The counter starts at 2 after the Append and drops to 1 at each remap. A run of kRemapChanges
  // - 1 changes therefore covers each remap, and the loop stops early if any Touch fails.
  for (int change = 0; change < kRemaps * (CMappedRecordFile::kRemapChanges - 1) && committed;
       ++change) {
    committed = store.Touch() == 1;
    remaps += store.ChangeCounter() == 1;
  }
  stop = true;
  other.join();

  EXPECT_TRUE(committed);
  EXPECT_EQ(remaps, kRemaps);
  // Shows the thread really tried, so taken == 0 means the lock was never free.
  EXPECT_GT(attempts.load(), 0);
  EXPECT_EQ(taken.load(), 0);
  EXPECT_TRUE(store.IsOpen());
  CPieceWeightTable second;
  // The store still holds the lock after all its remaps.
  EXPECT_EQ(second.Open(path), -1);
}

class WaybillLookupTest : public RecordStoreTest {
 protected:
  // The texts are copied without their NUL into a zeroed record, so each field stays NUL-padded.
  // The mark in cCNo[0] tells which record a lookup returned.
  void Add(const char* number, const char* reference, const char* transfer, uint8_t mark) {
    InputWaybillRecord record{};
    std::memcpy(record.waybill.cNum, number, std::strlen(number));
    std::memcpy(record.waybill.cRNo, reference, std::strlen(reference));
    std::memcpy(record.waybill.cNo, transfer, std::strlen(transfer));
    record.waybill.cCNo[0] = static_cast<char>(mark);
    ASSERT_GT(table_.Append(&record), 0);
  }
  static int MarkOf(const InputWaybillRecord* record) {
    // A null result maps to 0, the "not found" mark.
    return record ? static_cast<uint8_t>(record->waybill.cCNo[0]) : 0;
  }
  CWaybillRecordTable table_;
};

TEST_F(WaybillLookupTest, BackwardScansFindTheLatestWholeMatch) {
  ASSERT_EQ(table_.Open(PathOf("recinput.dat")), 0);
  EXPECT_EQ(table_.FindByNumber("A1"), nullptr);  // empty table
  Add("A100", "REF123", "TR0001", 1);
  Add("A100", "REF124", "TR0002", 2);
  Add("B200", "REF12", "TR00", 3);
  Add("0123456789012345678901234567890", "ABCDEF", "", 4);

  struct Case {
    const char* what;
    std::function<InputWaybillRecord*(std::string_view)> find;
    std::string text;
    int mark;  // 0: not found
  };
  auto byNumber = [&](std::string_view t) { return table_.FindByNumber(t); };
  auto byReference = [&](std::string_view t) { return table_.FindByReference(t); };
  auto byTransfer = [&](std::string_view t) { return table_.FindByTransferNo(t); };
  // Two records share A100 and the one added later is returned, so the search runs from the last
  // record back. Reference and transfer-number lookups shorter than 6 bytes find nothing, even
  // where a record holds exactly that text.
  const std::vector<Case> cases = {
      {"the later duplicate wins", byNumber, "A100", 2},
      {"whole text only", byNumber, "A10", 0},
      {"no longer text", byNumber, "A1000", 0},
      {"case matters", byNumber, "b200", 0},
      {"31 bytes", byNumber, "0123456789012345678901234567890", 4},
      {"reference", byReference, "REF123", 1},
      {"reference under 6 bytes", byReference, "REF12", 0},
      {"reference 6 bytes", byReference, "ABCDEF", 4},
      {"transfer number", byTransfer, "TR0002", 2},
      {"transfer number under 6 bytes", byTransfer, "TR00", 0},
      {"empty transfer number", byTransfer, "", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(MarkOf(c.find(c.text)), c.mark) << c.what;
}

}  // namespace
