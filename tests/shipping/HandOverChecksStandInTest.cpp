// The hand-over's own checks after the server's check passed: the service
// kind of the check text, the carrier's rate for it, the destination and the
// number mask, each refusing with its code and text before anything is handed
// over (against the stand-in and its sample kinds and rates); and the check
// replies the stand-in never gives (a list without a row, a text with too few
// lines), from a scripted server.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/Json.h"
#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "common/WideText.h"
#include "platform/MessageBox.h"
#include "refdata/Dictionaries.h"
#include "server/ServerLink.h"
#include "shell/BrantleClientApp.h"
#include "shipping/HandOverLogic.h"
#include "tests/refdata/RepositoryLanguage.h"
#include "tests/server/ScriptedServer.h"
#include "tests/server/StandInConfig.h"
#include "tests/server/StandInDatabase.h"
#include "tests/server/StandInServer.h"

namespace {

namespace fs = std::filesystem;

// One stand-in for the suite: no case hands a parcel over except the last
// step of the one that says so.
class HandOverChecksStandIn : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = fs::temp_directory_path() / ("brantle-handover-checks-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    server_ = std::make_unique<StandInServer>(BRANTLE_BINARY_DIR "/localserver/brantle-server",
                                              root_ / "server", std::vector<std::string>{});
  }
  static void TearDownTestSuite() {
    server_.reset();
    fs::remove_all(root_);
  }

  void SetUp() override {
    ASSERT_TRUE(server_->Ready()) << server_->Log();
    ASSERT_TRUE(refdatatest::LoadRepositoryLanguage(AppLanguage(), "00"));
    const fs::path folder = root_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(folder);
    testsupport::WriteStandInConfig(folder, server_->Port(), "00", "PC-CHECKS");
    app_.SetProgramFolder(folder.string() + "/");
    ASSERT_EQ(1, app_.Link().Init(folder.string() + "/"));
    ASSERT_GT(app_.Link().Login(u"admin", u"admin123", 0), 0);
    ASSERT_TRUE(app_.LoadDictionaries());
    ASSERT_TRUE(app_.LoadServiceKinds());
    services_.link = &app_.Link();
    services_.findKind = [this](std::string_view code) { return app_.FindServiceKind(code); };
    services_.show = [this](const std::u16string& text) { shown_.push_back(text); };
    services_.station = app_.Link().Session().station;
    services_.userName = app_.Link().Session().userName;
  }

  // Waybill 24 of the sample is ready to be handed over; `set` changes it
// (the stand-in's texts are UTF-8).
  void Prepare(const std::string& set) {
    ASSERT_TRUE(testsupport::ExecOnDatabase(server_->Database(),
                                            "UPDATE client_rec SET " + set + " WHERE irid=24"));
  }
  int64_t Column(const std::string& column) {
    return testsupport::CountOnDatabase(server_->Database(),
                                        "SELECT " + column + " FROM client_rec WHERE irid=24");
  }

  HandOverOutcome HandOver(int32_t carrier, bool areaCheck) {
    shown_.clear();
    HandOverSettings settings;
    settings.areaCheck = areaCheck;
    HandOverRequest request;
    request.number = "BR10000024";
    request.numberMode = 1;
    request.carrier = app_.FindSupplier(carrier);
    request.batchText = u"261212-001-0";
    return SendToNextCarrier(services_, settings, request);
  }

  static inline fs::path root_;
  static inline std::unique_ptr<StandInServer> server_;
  platform::RecordingMessageBoxService boxes_;
  platform::ScopedMessageBoxService scope_{&boxes_};
  CBrantleClientApp app_;
  HandOverServices services_;
  std::vector<std::u16string> shown_;
};

// The sample's rates: UPS only for carrier 4 (mask "1Z" and 16 digits); DHL
// for carriers 2 and 5, and stopped for carrier 1; DHL serves listed areas.
TEST_F(HandOverChecksStandIn, EachLocalCheckRefusesBeforeTheHandOver) {
  std::u16string notServed = AppLanguage().Text(200033);
  ReplaceAllW(notServed, u"%1", u"DHL");
  ReplaceAllW(notServed, u"%2", u"火星");
  const struct Case {
    const char* what;
    std::string set;
    int32_t carrier;
    bool areaCheck;
    int result;
    std::u16string text;
  } cases[] = {
      {"kind unknown here", "cemskind='无此类'", 1, false, -2, AppLanguage().Text(200030)},
      {"no rate of the carrier", "cemskind='UPS',cserviceno='1Z1234567890123456'", 1, false, -3,
       AppLanguage().Text(200031)},
      {"the carrier's rate stopped", "cemskind='DHL',cdes='香港'", 1, false, -3,
       AppLanguage().Text(200032)},
      {"destination not served", "cemskind='DHL',cdes='火星'", 2, true, -4,
       notServed},
      {"transfer number against the mask", "cemskind='UPS',cserviceno='1Z12345'", 4, false, -5,
       AppLanguage().Text(200034)},
  };
  const int32_t id = app_.Link().FindWaybillId(0, "BR10000024", false);
  ASSERT_EQ(24, id);
  const int64_t carrierBefore = Column("isid");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(Prepare(c.set));
    const HandOverOutcome out = HandOver(c.carrier, c.areaCheck);
    EXPECT_EQ(c.result, out.result);
    EXPECT_EQ(c.text, out.message);
    EXPECT_EQ(std::vector<std::u16string>{c.text}, shown_);
    // The server's check passed, so its record id stands; nothing was
    // handed over.
    EXPECT_EQ(24, out.checkedRecordId);
    EXPECT_EQ("", out.handOverSql);
    EXPECT_EQ(0, Column("nstate"));
    EXPECT_EQ(carrierBefore, Column("isid"));
  }

  // With every check met the same waybill goes to carrier 4.
  ASSERT_NO_FATAL_FAILURE(Prepare("cemskind='UPS',cserviceno='1Z1234567890123456',cdes='香港'"));
  const HandOverOutcome out = HandOver(4, false);
  EXPECT_GT(out.result, 0) << Utf8FromWide(out.message);
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(1, Column("nstate"));
  EXPECT_EQ(4, Column("isid"));
}

// ---- check replies from a scripted server ----

class HandOverCheckReplies : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(refdatatest::LoadRepositoryLanguage(AppLanguage(), "00"));
    ASSERT_TRUE(link_.ReadConfiguration(testsupport::StandInConfigText(server_.Port(), "00", "PC-CHECKS")));
    server_.QueueJson(R"({"ReturnValue":7,"cUserName":"zhang","iLogID":5,)"
                      R"("xEncrypt":"0102030405060708090A0B0C0D0E0F10"})");
    ASSERT_EQ(7, link_.Login(u"zhang", u"pw", 0));
    carrier_.isid = 4;
    services_.link = &link_;
    services_.findKind = [](std::string_view) -> CServiceKind* { return nullptr; };
    services_.show = [this](const std::u16string& text) { shown_.push_back(text); };
  }

  HandOverOutcome HandOver(const std::string& checkReply) {
    shown_.clear();
    server_.QueueJson(checkReply);
    HandOverRequest request;
    request.number = "BR10000024";
    request.carrier = &carrier_;
    request.batchText = u"261212-004-0";
    return SendToNextCarrier(services_, HandOverSettings{}, request);
  }

  ScriptedServer server_;
  platform::RecordingMessageBoxService boxes_;
  platform::ScopedMessageBoxService scope_{&boxes_};
  CServerLink link_;
  SupplierEntry carrier_{};
  HandOverServices services_;
  std::vector<std::u16string> shown_;
};

// A check answered with a list but no row is a failed request (-9, the
// link's error text), not a refusal with code -9 (-8, text 20023 with -9);
// a check text with too few lines gives -7 and no record id.
TEST_F(HandOverCheckReplies, AListWithoutARowAndATextWithTooFewLines) {
  HandOverOutcome out = HandOver(R"({"ReturnValue":2,"iTotal":0,"List":[]})");
  EXPECT_EQ(-9, out.result);
  // The link's error text names the reply's ReturnValue.
  EXPECT_EQ(AppLanguage().TextWithNumber(20023, 2), out.message);
  EXPECT_EQ(std::vector<std::u16string>{out.message}, shown_);
  EXPECT_EQ(0, out.checkedRecordId);

  out = HandOver(R"({"ReturnValue":2,"iTotal":1,"List":[{"0":24,"1":"a\nb\nc"}]})");
  EXPECT_EQ(-7, out.result);
  EXPECT_EQ(AppLanguage().TextWithNumber(20023, -9), out.message);
  EXPECT_EQ(std::vector<std::u16string>{out.message}, shown_);
  EXPECT_EQ(0, out.checkedRecordId);
  EXPECT_EQ("", out.handOverSql);

  // The same text with its 25 lines passes the check (and stops at the
  // service kind, which this link does not know).
  std::string lines;
  for (int k = 0; k < 25; ++k) lines += (k ? "\\n" : "") + std::string(k == 8 ? "UPS" : "xx");
  out = HandOver(R"({"ReturnValue":2,"iTotal":1,"List":[{"0":24,"1":")" + lines + R"("}]})");
  EXPECT_EQ(-2, out.result);
  EXPECT_EQ(24, out.checkedRecordId);
}

}  // namespace
