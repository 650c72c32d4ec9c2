// The sample input records a new program folder gets: the scan station's
// look-ups find each by its waybill number and by its transfer number, each
// carries its server id, a
// second run adds none, and records already in the store stay.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "common/TextCodec.h"
#include "platform/MessageBox.h"
#include "refdata/RecordStores.h"
#include "refdata/SampleInputRecords.h"
#include "tests/TempFolder.h"

namespace {

class SampleInputRecordsTest : public testsupport::TempFolderTest {
 protected:
  std::string Program() const { return folder_.string() + "/"; }
  std::filesystem::path Store() const { return folder_ / "DATA/recinput.dat"; }

  platform::RecordingMessageBoxService boxes_;
  platform::ScopedMessageBoxService scope_{&boxes_};
};

TEST_F(SampleInputRecordsTest, ScanStationFindsEverySampleOnce) {
  // An operator's record already in the store.
  {
    std::filesystem::create_directories(folder_ / "DATA");
    CWaybillRecordTable store;
    ASSERT_EQ(0, store.Open(Store()));
    InputWaybillRecord own{};
    std::strcpy(own.waybill.cNum, "BR00000777");
    ASSERT_GT(store.AppendRecord(own), 0);
    ASSERT_EQ(1, store.Commit());
  }
  ASSERT_TRUE(WriteSampleInputRecords(Program()));
  ASSERT_TRUE(WriteSampleInputRecords(Program()));  // nothing twice

  CWaybillRecordTable store;
  ASSERT_EQ(4, store.Open(Store()));
  EXPECT_NE(nullptr, store.FindByNumber("BR00000777"));
  ASSERT_EQ(3u, SampleInputRecords().size());
  for (const SampleInputRecord& s : SampleInputRecords()) {
    SCOPED_TRACE(s.number);
    InputWaybillRecord* byNumber = store.FindByNumber(s.number);
    ASSERT_NE(nullptr, byNumber);
    EXPECT_EQ(byNumber, store.FindByTransferNo(s.transfer));
    EXPECT_EQ(s.id, byNumber->waybill.irID);
    EXPECT_EQ(s.weight, byNumber->waybill.fWeight);
    EXPECT_EQ(s.pieces, byNumber->waybill.iItem);
    EXPECT_EQ(GbkFromWide(WideFromNarrow(s.destination, 65001)), std::string(byNumber->waybill.cDes));
    EXPECT_EQ(GbkFromWide(WideFromNarrow(s.receiver, 65001)), std::string(byNumber->waybill.cReceiver));
  }
  EXPECT_STREQ("ST80000002", store.FindByNumber("SM80000002")->waybill.cNo);
  EXPECT_EQ(0u, boxes_.Count());
}

}  // namespace
