// The reference lists start-up and the pick lists read in one request, from
// a stand-in that cuts every reply after three rows, against the same lists
// from one that does not: each comes whole, in the same order, and nothing
// is said.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "platform/MessageBox.h"
#include "refdata/AirlineTable.h"
#include "refdata/AwbBagLists.h"
#include "refdata/BagDefaults.h"
#include "refdata/CurrencyTable.h"
#include "refdata/Dictionaries.h"
#include "refdata/ServiceKinds.h"
#include "refdata/UserEnvironment.h"
#include "server/PagedList.h"
#include "server/ServerLink.h"
#include "tests/refdata/RepositoryLanguage.h"
#include "tests/server/StandInConfig.h"
#include "tests/server/StandInServer.h"

namespace fs = std::filesystem;

namespace {

// The two stand-ins of the suite and a link on each.
class ReferenceListsCut : public ::testing::Test {
 protected:
  // Both servers run the same binary under one folder named by the process id, so two runs of the
  // suite at once do not share files. Only their arguments differ, so any difference between the
  // two lists comes from the options given to the second server.
  static void SetUpTestSuite() {
    root_ = fs::temp_directory_path() / ("brantle-reflists-" + std::to_string(::getpid()));
    // Clears whatever an earlier process with the same id left at this path before either server
    // writes there.
    fs::remove_all(root_);
    const std::string binary = BRANTLE_BINARY_DIR "/localserver/brantle-server";
    whole_ = std::make_unique<StandInServer>(binary, root_ / "server-whole", std::vector<std::string>{});
    cut_ = std::make_unique<StandInServer>(
        binary, root_ / "server-cut", std::vector<std::string>{"--page-rows", "3", "--record-cut-bytes", "0"});
  }
  // The servers are released before the folder that holds their data is removed.
  static void TearDownTestSuite() {
    whole_.reset();
    cut_.reset();
    fs::remove_all(root_);
  }

  // Each test gets fresh links on both servers. ASSERT_NO_FATAL_FAILURE is needed because an
  // ASSERT inside Open only returns from Open; without it, SetUp would carry on and the test would
  // run on a link that never logged in.
  void SetUp() override {
    ASSERT_TRUE(refdatatest::LoadRepositoryLanguage(AppLanguage(), "00"));
    ASSERT_NO_FATAL_FAILURE(Open(*whole_, wholeLink_, "whole"));
    ASSERT_NO_FATAL_FAILURE(Open(*cut_, cutLink_, "cut"));
  }

  // Each link gets its own program folder named after the current test and the server, so the
  // config written for one link never reaches the other or a later test. A server that is not
  // ready prints its log with the failure.
  void Open(StandInServer& server, CServerLink& link, const std::string& name) {
    ASSERT_TRUE(server.Ready()) << server.Log();
    const fs::path folder =
        root_ / (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" + name);
    // BagSettingsText later downloads into a DATA_SYS path under the link's program folder, so the
    // subfolder is made here.
    fs::create_directories(folder / "DATA_SYS");
    testsupport::WriteStandInConfig(folder, server.Port(), "00", "PC-LISTS");
    // The folder is passed with a trailing slash because BagSettingsText appends "DATA_SYS/..."
    // straight onto ProgramFolder() with no separator of its own.
    ASSERT_EQ(1, link.Init(folder.string() + "/"));
    ASSERT_GT(link.Login(u"admin", u"admin123", 0), 0);
  }

  // The server's bag settings text, as start-up fetches it.
  static std::string BagSettingsText(CServerLink& link) {
    // Returns an empty string when DownloadFile gives zero or less, and the bag test fails on that
    // empty text. The kind field is sent as GBK bytes.
    FileRequest request;
    request.grade = 255;
    request.kind = GbkFromWide(u"系统配置");
    request.fileName = "BagDefault.txt";
    request.localPath = link.ProgramFolder() + "DATA_SYS/BagDefault.txt";
    if (link.DownloadFile(request) <= 0) return {};
    // Read in binary and whole, so the two servers' downloads compare byte for byte.
    std::ifstream in(request.localPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static inline fs::path root_;
  static inline std::unique_ptr<StandInServer> whole_;
  static inline std::unique_ptr<StandInServer> cut_;
  // Fixture members are built anew for each test, so every test logs in afresh on both servers.
  CServerLink wholeLink_;
  CServerLink cutLink_;
  // scope_ is declared after boxes_, so it is built after it and torn down before it. scope_ holds
  // a pointer to boxes_, so the order matters. Both links report into the same recorder, and any
  // box from either one raises Count().
  platform::RecordingMessageBoxService boxes_;
  platform::ScopedMessageBoxService scope_{&boxes_};
};

// A kind as the desk uses it: its code, rates in order, field list, sender
// and areas.
std::string KindSummary(const CServiceKind& kind) {
  // Puts one kind into one string, so two lists compare with a single EXPECT_EQ and a mismatch
  // prints readable text. Rates and areas are added in their stored order, so a change of order
  // also shows up. For example, kind DHL with 3 fields, sender S and rate 7 at position 1 gives
  // "DHL fields 3 sender S rate 7@1".
  std::string text = kind.cemskind + " fields " + std::to_string(kind.fieldKindCount) + " sender " + kind.cclient;
  for (const SupplierRate& rate : kind.rates) text += " rate " + std::to_string(rate.isid) + "@" + std::to_string(rate.ipos);
  for (const ServiceArea& area : kind.areas) text += " area " + area.carea;
  return text;
}

// Keeps the kinds' order, so comparing the vectors also checks that both loads list the kinds in
// the same order.
std::vector<std::string> KindSummaries(const std::vector<CServiceKind>& kinds) {
  std::vector<std::string> out;
  for (const CServiceKind& kind : kinds) out.push_back(KindSummary(kind));
  return out;
}

// The settings the bagging and page 12 act on.
std::string BagSummary(const BagDefaults& d) {
  // The text fields are joined with "|", so a value moving from one field into the next cannot
  // give the same string. The flags follow as digits in a fixed order.
  std::string text = d.firstFlight + "|" + d.airport + "|" + d.origin + "|" + d.destination + "|" + d.customsCode +
                     "|" + d.departureAirport + "|" + d.bagType + "|" + std::to_string(d.type);
  for (int32_t flag : {d.checkAirport, d.checkCustomerBalance, d.checkWeights, d.switch17, d.switch18, d.switch19,
                       d.switch20, d.switch21, d.switch22, d.switch23, d.switch24, d.switch25, d.switch26, d.switch27})
    text += std::to_string(flag);
  return text;
}

TEST_F(ReferenceListsCut, ServiceKindsWithRatesFieldListsSendersAndAreasComeWhole) {
  CLanguageTable& language = AppLanguage();
  std::vector<CServiceKind> wholeKinds, cutKinds;
  std::vector<std::u16string> wholeCodes, cutCodes;
  ASSERT_TRUE(LoadServiceKinds(LinkSqlRunner(wholeLink_), wholeKinds, wholeCodes, language, boxes_));
  ASSERT_TRUE(LoadServiceKinds(LinkSqlRunner(cutLink_), cutKinds, cutCodes, language, boxes_));
  // More than three kinds are needed so that the cut server's list must run past its first three
  // rows.
  ASSERT_GT(wholeKinds.size(), 3u);
  // The codes are compared in order, not as sets.
  EXPECT_EQ(wholeCodes, cutCodes);
  EXPECT_EQ(KindSummaries(wholeKinds), KindSummaries(cutKinds));
  // DHL: three suppliers, more than thirty areas.
  CServiceKind* dhl = FindServiceKind(cutKinds, "DHL");
  ASSERT_NE(nullptr, dhl);
  EXPECT_EQ(3u, dhl->rates.size());
  EXPECT_GE(dhl->areas.size(), 30u);
  EXPECT_EQ(0u, boxes_.Count()) << Utf8FromWide(boxes_.LastText());
}

TEST_F(ReferenceListsCut, BagSettingsComeWhole) {
  const std::string text = BagSettingsText(wholeLink_);
  ASSERT_FALSE(text.empty());
  ASSERT_EQ(text, BagSettingsText(cutLink_));
  pagedlist::ListState wholeRead, cutRead;
  // Both loads get the same settings text, so any difference can only come from what each link
  // reads from its server.
  std::unique_ptr<BagDefaults> whole = LoadBagDefaults(wholeLink_, text, &wholeRead);
  std::unique_ptr<BagDefaults> cut = LoadBagDefaults(cutLink_, text, &cutRead);
  ASSERT_NE(nullptr, whole);
  ASSERT_NE(nullptr, cut);
  EXPECT_TRUE(cutRead.whole);
  // Nine rows is more than the three rows one reply gives on the cut server, and ListState.whole
  // says the read reached the end.
  EXPECT_EQ(9, cutRead.rows);
  EXPECT_EQ(wholeRead.rows, cutRead.rows);
  EXPECT_EQ(BagSummary(*whole), BagSummary(*cut));
  // Rows past the first three of the dictionary: xbag_7, _15 and _19.
  EXPECT_EQ(1, cut->type);
  EXPECT_EQ(1, cut->checkCustomerBalance);
  EXPECT_EQ(1, cut->switch19);
  EXPECT_EQ(0u, boxes_.Count()) << Utf8FromWide(boxes_.LastText());
}

TEST_F(ReferenceListsCut, DictionariesCarriersAndCurrencyRatesComeWhole) {
  struct Load {
    ReferenceDictionaries d;
    CCurrencyTable currencies;
    std::u16string currency;
    std::chrono::seconds period{0};
  };
  Load whole, cut;
  // Both loads use the same language table, and each fills only its own currency table, currency
  // text and period.
  ASSERT_TRUE(LoadDictionaries(LinkSqlRunner(wholeLink_), whole.d,
                               {whole.currencies, AppLanguage(), whole.currency, whole.period}));
  ASSERT_TRUE(LoadDictionaries(LinkSqlRunner(cutLink_), cut.d, {cut.currencies, AppLanguage(), cut.currency, cut.period}));
  EXPECT_EQ(whole.d.texts, cut.d.texts);
  EXPECT_EQ(whole.period, cut.period);
  // More than three suppliers, so this list also has to run past the cut.
  ASSERT_GT(whole.d.supplierIds.size(), 3u);
  EXPECT_EQ(whole.d.supplierIds, cut.d.supplierIds);
  EXPECT_EQ(whole.d.supplierNames, cut.d.supplierNames);
  ASSERT_FALSE(whole.d.carrierIds.empty());
  EXPECT_EQ(whole.d.carrierIds, cut.d.carrierIds);
  EXPECT_EQ(whole.d.carrierNames, cut.d.carrierNames);
  EXPECT_EQ((std::vector<std::u16string>{u"现金", u"月结", u"转账", u"到付"}), cut.d.accounts);
  EXPECT_EQ(whole.d.controlCodes, cut.d.controlCodes);
  EXPECT_EQ(4u, cut.d.controlCodes.size());
  // Each code must exist in the cut table, and its rate and default rate must equal the whole
  // table's exactly.
  for (const char* code : {"USD", "EUR", "HKD", "JPY"}) {
    ASSERT_NE(nullptr, cut.currencies.Find(code)) << code;
    EXPECT_EQ(whole.currencies.Find(code)->rate, cut.currencies.Find(code)->rate) << code;
    EXPECT_EQ(whole.currencies.Find(code)->defaultRate, cut.currencies.Find(code)->defaultRate) << code;
  }
  // The fourth rate row.
  EXPECT_EQ(0.048, cut.currencies.Find("JPY")->defaultRate);
  EXPECT_EQ(0.92, cut.currencies.Find("HKD")->rate);
  EXPECT_EQ(0u, boxes_.Count()) << Utf8FromWide(boxes_.LastText());
}

TEST_F(ReferenceListsCut, AirlinesAirportsFlightsStaffAndRecentListsComeWhole) {
  CAirlineTable wholeTable(LinkSqlRunner(wholeLink_)), cutTable(LinkSqlRunner(cutLink_));
  // Each row is dereferenced, so the tables' lists hold pointer-like entries. The field function
  // turns each entry into a string key for comparison.
  auto ids = [](const auto& rows, auto field) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(field(*row));
    return out;
  };
  ASSERT_GT(wholeTable.LoadAirlines(), 3);
  // The count that the cut table's Load returns must equal the number of entries the whole table
  // holds.
  EXPECT_EQ(wholeTable.Airlines().size(), static_cast<size_t>(cutTable.LoadAirlines()));
  // For example, id 12 with prefix "ABC" gives the key "12ABC".
  auto airline = [](const AirlineEntry& e) { return std::to_string(e.iid) + e.cprefix; };
  EXPECT_EQ(ids(wholeTable.Airlines(), airline), ids(cutTable.Airlines(), airline));
  ASSERT_GT(wholeTable.LoadAirports(), 3);
  EXPECT_EQ(wholeTable.Airports().size(), static_cast<size_t>(cutTable.LoadAirports()));
  auto airport = [](const AirportEntry& e) { return e.cportcode; };
  EXPECT_EQ(ids(wholeTable.Airports(), airport), ids(cutTable.Airports(), airport));
  ASSERT_GT(wholeTable.LoadFlights(), 3);
  EXPECT_EQ(wholeTable.Flights().size(), static_cast<size_t>(cutTable.LoadFlights()));
  auto flight = [](const FlightEntry& e) { return std::to_string(e.ifid) + e.cftno; };
  EXPECT_EQ(ids(wholeTable.Flights(), flight), ids(cutTable.Flights(), flight));

  std::vector<StaffEntry> wholeStaff, cutStaff;
  ASSERT_TRUE(LoadStaff(LinkSqlRunner(wholeLink_), "", 255, wholeStaff));
  ASSERT_TRUE(LoadStaff(LinkSqlRunner(cutLink_), "", 255, cutStaff));
  ASSERT_GT(wholeStaff.size(), 3u);
  std::vector<std::string> wholeAccounts, cutAccounts;
  for (const StaffEntry& e : wholeStaff) wholeAccounts.push_back(e.mcaccount);
  for (const StaffEntry& e : cutStaff) cutAccounts.push_back(e.mcaccount);
  EXPECT_EQ(wholeAccounts, cutAccounts);

  // n = 200 reads past three rows with no cap in the way. n = 5 checks that the cap holds even
  // though the cut server gives the rows three at a time.
  for (unsigned n : {200u, 5u}) {
    SCOPED_TRACE(n);
    std::vector<std::u16string> wholeAwbs, cutAwbs, wholeBags, cutBags;
    ASSERT_GT(ListRecentAwbs(wholeLink_, wholeAwbs, n), 3);
    // The return value is the number of entries, so it is compared with the size of the whole
    // list.
    EXPECT_EQ(static_cast<int>(wholeAwbs.size()), ListRecentAwbs(cutLink_, cutAwbs, n));
    EXPECT_EQ(wholeAwbs, cutAwbs);
    ASSERT_GT(ListRecentBags(wholeLink_, AppLanguage(), wholeBags, n), 3);
    EXPECT_EQ(static_cast<int>(wholeBags.size()), ListRecentBags(cutLink_, AppLanguage(), cutBags, n));
    EXPECT_EQ(wholeBags, cutBags);
    if (n == 5) {
      EXPECT_EQ(5u, cutAwbs.size());
      EXPECT_EQ(5u, cutBags.size());
    }
  }
  // No message box from any load in the test.
  EXPECT_EQ(0u, boxes_.Count()) << Utf8FromWide(boxes_.LastText());
}

}  // namespace
