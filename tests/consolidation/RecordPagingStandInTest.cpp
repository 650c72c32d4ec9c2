// Lists whose records own several rows, read from a stand-in that ends its
// replies after a fixed number of rows even inside one record's rows: the
// manifest and the unbagged-record picker get every row of every record,
// or say that the list is cut and take nothing as whole.

#include <gtest/gtest.h>

#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "common/TextCodec.h"
#include "consolidation/AwbManifest.h"
#include "consolidation/UnbaggedPicker.h"
#include "localserver/Database.h"
#include "office/ExcelSession.h"
#include "print/TemplateModel.h"
#include "server/ServerLink.h"
#include "tests/server/StandInDatabase.h"
#include "tests/server/StandInLinkSuite.h"

namespace localserver {
void LoadSampleBagging(Database& db);  // localserver/SampleBagging.cpp
}

namespace {

using namespace manifest;

// What a list read on the stand-in gave.
struct Read {
  std::vector<std::string> messages;
  int64_t pieces = 0;
  std::vector<int32_t> waybills;
  bool written = false;
};

template <typename Suite>
class RecordPaging : public testsupport::StandInLinkSuite<Suite> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(this->OpenLink("00", "PC-PAGING"));
    ASSERT_GT(this->link_.Login(u"admin", u"admin123", 0), 0);
  }

  // The manifest of the sample master air waybill 123-45-6, one row per
  // bagged piece, up to the office (no session is made).
  Read Manifest() {
    CTemplateModel model(GbkFromWide(kTemplateKind), "t");
    model.SetText(GbkFromWide(u"一票多件分列=1\n"));
    model.SetWorkbook("a workbook");
    Read read;
    ManifestServices sv;
    sv.findTemplate = [&](std::string_view) -> const CTemplateModel* { return &model; };
    sv.query = [this](std::string_view sql, std::span<const uint32_t> types, std::string& reply) {
      return this->link_.SqlQuery(sql, types, &reply);
    };
    sv.askYesNo = [](const std::u16string&) { return true; };
    sv.makeSession = [&read] {
      read.written = true;
      return std::unique_ptr<CExcelSession>();
    };
    sv.message = [&read](const std::u16string& t) { read.messages.push_back(Utf8FromWide(t)); };
    sv.text = [](int32_t id) { return QString::number(id).toStdU16String() + u" %1"; };
    sv.programFolder = this->folder_.string() + "/";
    ManifestForm form;
    form.awbNumber = u"123-45-6";
    form.templateName = u"t";
    const ExportOutcome out = RunManifestExport(form, sv);
    read.pieces = out.totals.pieces;
    read.waybills = out.totals.waybills;
    return read;
  }

  // The bagging desk's sample waybills, once.
  void LoadBaggingSamples() {
    if (testsupport::CountOnDatabase(this->server_->Database(),
                                     "SELECT count(*) FROM client_rec WHERE irid=70003") == 0) {
      localserver::Database db(this->server_->Database());
      db.Exec("BEGIN");
      localserver::LoadSampleBagging(db);
      db.Exec("COMMIT");
    }
  }

  // The picker's rows of sample waybills ("waybill id/position").
  std::vector<std::string> Picker(UnbaggedResult& result,
                                  const std::vector<std::u16string>& numbers = {u"BC-70000003", u"BC-70000004",
                                                                                u"BC-70000015"}) {
    LoadBaggingSamples();
    const std::u16string query = UnbaggedNumberListQuery(numbers, true, WideFromGbk(this->link_.station));
    std::vector<UnbaggedRow> rows;
    result = LoadUnbaggedRows(this->link_, query, false, PieceWeightRules{}, rows);
    std::vector<std::string> keys;
    for (const UnbaggedRow& r : rows) keys.push_back(std::to_string(r.waybillId) + "/" + std::to_string(r.position));
    return keys;
  }
};

// Replies of five rows: the open bags' piece rows (46001, 46002 three
// times, 46003 twice, 46006, 46007, 46008) end the first reply after the
// first row of 46003; the picker's reply rows (70003 three times, 70004,
// 70015 twice) end after the first row of 70015.
class RecordPagingInFives : public RecordPaging<RecordPagingInFives> {
 public:
  static constexpr const char* kRootName = "brantle-record-paging-5";
  static std::vector<std::string> StandInOptions() {
    return {"--page-rows", "5", "--record-cut-bytes", "0"};
  }
};

// Replies of three rows.
class RecordPagingInThrees : public RecordPaging<RecordPagingInThrees> {
 public:
  static constexpr const char* kRootName = "brantle-record-paging-3";
  static std::vector<std::string> StandInOptions() {
    return {"--page-rows", "3", "--record-cut-bytes", "0"};
  }
};

// Replies of two rows: a reply holds the first two rows of 46002 or of
// 70003 and nothing else, with more behind it.
class RecordPagingInTwos : public RecordPaging<RecordPagingInTwos> {
 public:
  static constexpr const char* kRootName = "brantle-record-paging-2";
  static std::vector<std::string> StandInOptions() {
    return {"--page-rows", "2", "--record-cut-bytes", "0"};
  }
};

TEST_F(RecordPagingInFives, EveryRecordArrivesWhole) {
  const Read manifest = Manifest();
  EXPECT_EQ(manifest.messages, std::vector<std::string>{});
  EXPECT_TRUE(manifest.written);
  EXPECT_EQ(manifest.pieces, 12);
  // Bag by bag: 46001 (46001/1, 46002/1, 46002/2, 46007/1), 46002 (46002/3,
  // 46003/2, 46003/3, 46006/1, 46008/1), then the closed bag 46003.
  EXPECT_EQ(manifest.waybills, (std::vector<int32_t>{46001, 46002, 46002, 46007, 46002, 46003, 46003, 46006,
                                                     46008, 46004, 46005, 46005}));
  UnbaggedResult result = UnbaggedResult::kUnchanged;
  EXPECT_EQ(Picker(result), (std::vector<std::string>{"70003/1", "70003/2", "70003/3", "70004/1", "70004/2",
                                                      "70015/1", "70015/2"}));
  EXPECT_EQ(result, UnbaggedResult::kLoaded);
}

TEST_F(RecordPagingInTwos, AReplyOfOneRecordLeavesTheListCut) {
  const Read manifest = Manifest();
  // Only 46001 came whole before the reply of 46002's rows alone.
  EXPECT_EQ(manifest.messages, std::vector<std::string>{"410160 1"});
  EXPECT_FALSE(manifest.written);
  UnbaggedResult result = UnbaggedResult::kUnchanged;
  EXPECT_EQ(Picker(result), std::vector<std::string>{});
  EXPECT_EQ(result, UnbaggedResult::kIncomplete);
}

// Waybills 70001 and 70002 of three pieces each, without piece rows, with
// pieces 1 and 2 of both in a bag: the reply of their four bagged pieces
// ends after the first of 70002's, whose pieces are asked for again whole.
// The picker offers the third piece of each and no bagged one.
TEST_F(RecordPagingInThrees, BaggedPiecesOfAWaybillArriveWhole) {
  LoadBaggingSamples();
  ASSERT_TRUE(testsupport::ExecOnDatabase(
      server_->Database(),
      "UPDATE client_rec SET iitem=3,ixbag=2 WHERE irid IN(70001,70002);"
      "INSERT INTO client_rec_xbag_item(ixid,irid,wpos,cinput,ddate) VALUES "
      "(70002,70001,1,'a','2024-05-06 11:00:00'),(70002,70001,2,'a','2024-05-06 11:00:00'),"
      "(70002,70002,1,'a','2024-05-06 11:00:00'),(70002,70002,2,'a','2024-05-06 11:00:00');"));
  UnbaggedResult result = UnbaggedResult::kUnchanged;
  EXPECT_EQ(Picker(result, {u"BC-70000001", u"BC-70000002"}), (std::vector<std::string>{"70001/3", "70002/3"}));
  EXPECT_EQ(result, UnbaggedResult::kLoaded);
}

}  // namespace
