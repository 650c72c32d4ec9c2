// Page 1's fee and the waybill's surcharges against the stand-in: a waybill
// priced again gets the price with its surcharges added; one whose price
// request finds nothing keeps the fee as typed, which holds its surcharges
// already, and the operator is told.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/Json.h"
#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "entry/FullFormSave.h"
#include "server/ServerLink.h"
#include "server/ServerLinkSupport.h"
#include "tests/refdata/RepositoryLanguage.h"
#include "tests/server/StandInDatabase.h"
#include "tests/server/StandInLinkSuite.h"

namespace {

class FullFormSurchargesStandIn : public testsupport::StandInLinkSuite<FullFormSurchargesStandIn> {
 public:
  static constexpr const char* kRootName = "brantle-full-form-surcharges";

 protected:
  void SetUp() override {
    ASSERT_TRUE(refdatatest::LoadRepositoryLanguage(AppLanguage(), "00"));
    ASSERT_NO_FATAL_FAILURE(OpenLink("00", "PC-SURCHARGE"));
    ASSERT_GT(link_.Login(u"admin", u"admin123", 0), 0);
    saveLink_ = MakeServerWaybillSaveLink(link_);
  }

  // The first sample waybill the form may price again (no query holds it)
  // and without pieces, whose weight would stand for the typed one.
  int32_t EditableWaybill() {
    const uint32_t types[] = {AcsTypeEntry(kSqlCSLong)};
    std::string reply;
    if (link_.SqlQuery("SELECT a.irid FROM brantle.dbo.client_rec a ORDER BY a.irid", types, &reply) <= 0)
      return 0;
    const std::string_view list = JsonListBody(reply, "List");
    size_t pos = 0;
    std::string_view row;
    while (JsonNextObject(list, pos, row)) {
      const int32_t id = static_cast<int32_t>(JsonGetInt("0", row, 0));
      FullFormValues values;
      FullFormState state;
      if (LoadFullForm(saveLink_->FetchRecord(id), values, state) && state.editable &&
          state.pieces.empty())
        return id;
    }
    return 0;
  }

  double StoredFee(int32_t id) {
    return static_cast<double>(testsupport::CountOnDatabase(
               server_->Database(),
               "SELECT CAST(ROUND(famount*100) AS INTEGER) FROM client_rec WHERE irid=" + std::to_string(id))) /
           100;
  }

  std::unique_ptr<WaybillSaveLink> saveLink_;
};

// EMS is priced 40 + 18 a kilogram everywhere; UPS has no price.  The
// waybill carries 7.00 of surcharges (remote 2.50, check 1.50, packing 1,
// insurance 0.75, pickup 0.50, other 0.25, carrying 0.50).
TEST_F(FullFormSurchargesStandIn, SurchargesAreAddedOnlyToAPriceFound) {
  const int32_t id = EditableWaybill();
  ASSERT_GT(id, 0);
  ASSERT_TRUE(testsupport::ExecOnDatabase(
      server_->Database(),
      "UPDATE client_rec SET faremote=2.5,facheck=1.5,fapack=1,fasafe=0.75,faget=0.5,faby=0.25,"
      "facarry=0.5 WHERE irid=" + std::to_string(id)));
  const struct Case {
    const char* kind;
    double fee;    // as stored after the save
    size_t boxes;  // the price not found is told
  } cases[] = {{"UPS", 88.5, 1}, {"EMS", 40 + 18 * 2 + 7, 0}, {"UPS", 88.5, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ASSERT_TRUE(testsupport::ExecOnDatabase(
        server_->Database(),
        "UPDATE client_rec SET cemskind='" + std::string(c.kind) + "' WHERE irid=" + std::to_string(id)));
    FullFormValues values;
    FullFormState state;
    ASSERT_TRUE(LoadFullForm(saveLink_->FetchRecord(id), values, state));
    ASSERT_EQ(1, state.editable);
    ASSERT_DOUBLE_EQ(7.0, state.working.waybill.faRemote + state.working.waybill.faCheck +
                              state.working.waybill.faPack + state.working.waybill.faSafe +
                              state.working.waybill.faGet + state.working.waybill.faBy +
                              state.working.waybill.faCarry);
    values.numbers[kFfWeight] = u"2";
    values.numbers[kFfAmount] = u"88.5";  // typed, surcharges included
    boxes_.Clear();
    CFullFormSaver saver(*saveLink_, values, state);
    ASSERT_EQ(CFullFormSaver::Outcome::Saved, saver.Save()) << Utf8FromWide(boxes_.LastText());
    EXPECT_EQ(c.boxes, boxes_.Count()) << Utf8FromWide(boxes_.LastText());
    EXPECT_DOUBLE_EQ(c.fee, StoredFee(id));
  }
}

}  // namespace
