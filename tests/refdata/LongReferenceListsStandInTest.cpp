// Reference lists far longer than one reply, written straight into the
// stand-ins' databases: read from stand-ins that cut every reply at 5,000
// and at 1,000 rows, each comes whole, equal to the same read from a
// stand-in that does not cut, in the same order, and nothing is said; every
// later request of a read is as long as the first but for the key it
// carries.  From a stand-in that cuts at three rows: texts equal but for
// case are all read, and a key longer than its column ends the read cut.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <span>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "platform/MessageBox.h"
#include "print/TemplateChoice.h"
#include "refdata/AirlineTable.h"
#include "refdata/BagDefaults.h"
#include "refdata/CurrencyTable.h"
#include "refdata/Dictionaries.h"
#include "refdata/ServiceKinds.h"
#include "refdata/UserEnvironment.h"
#include "server/PagedList.h"
#include "server/ServerLink.h"
#include "tests/refdata/RepositoryLanguage.h"
#include "tests/server/StandInConfig.h"
#include "tests/server/StandInDatabase.h"
#include "tests/server/StandInServer.h"

namespace fs = std::filesystem;

namespace {

// 12,000 airports (a digit and two letters or digits: none of the sample
// codes), 6,000 flights, 6,000 suppliers each with a DHL rate, 5,000 staff
// (names shared by two people each, told apart by their accounts) and
// 3,000 "xbag_" rows.
constexpr const char* kLongLists = R"(
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<11999)
INSERT INTO sys_airport(cportcode,ccitycode,ccountrycode,cportname)
 SELECT substr('0123456789',i/1296+1,1)||substr('0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ',i/36%36+1,1)||
        substr('0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ',i%36+1,1),'CTY','CN','机场'||i FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<5999)
INSERT INTO flt_main(cftno,iaid,cportb,cporte) SELECT 'T'||i,1,'PEK','LAX' FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<5999)
INSERT INTO sp_arc(isid,cname,nstate,ntype) SELECT 1000+i,'供应商'||printf('%04d',5999-i),0,i%2 FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<5999)
INSERT INTO ziz_sp(cemskind,isid,ndocdiscount,nbagdiscount,nwbagdiscount,ipos,nextra,vdiscount,ibweight,
  iaddweight,fsrate,fprate,nstate,cinput,ddate,fother)
 SELECT 'DHL',1000+i,90,90,90,10+i/2,0,X'00000000',500,500,1.0,1.0,0,'admin','2024-02-01 00:00:00',0 FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<4999)
INSERT INTO man_main(mcaccount,mcname,mcmode,mcstation,mvright)
 SELECT 'u'||printf('%05d',4999-i),'员工'||printf('%05d',i%2500),CASE WHEN i%3=0 THEN 'A' ELSE 'B' END,'',
        X'00000000000000000000000000000000' FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<2999)
INSERT INTO sys_dict(dcname,dcvalue,diposition) SELECT 'xbag_'||(1000+i),'v'||i,0 FROM n;
INSERT INTO sys_model(cname,ckind) VALUES ('a1','KEYCASE'),('a2','KEYCASE'),('B2','KEYCASE'),('b2','KEYCASE'),
 ('c3','KEYCASE'),('k1','KEYCUT'),('k2','KEYCUT'),('k3xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx','KEYCUT'),
 ('k4','KEYCUT');
COMMIT;
)";

// The statements a runner sent.
struct Sent {
  std::vector<std::string> texts;
  // Those that name `table`.
  std::vector<std::string> Of(std::string_view table) const {
    std::vector<std::string> out;
    for (const std::string& text : texts)
      if (text.find(table) != std::string::npos) out.push_back(text);
    return out;
  }
};

SqlRunner Recording(CServerLink& link, Sent& sent) {
  SqlRunner inner = LinkSqlRunner(link);
  return [inner, &sent](std::string_view sql, std::span<const uint32_t> types, std::string& reply) {
    sent.texts.emplace_back(sql);
    return inner(sql, types, reply);
  };
}

// A read that took `replies` requests, each later one no longer than the
// first but for a key condition of at most `keyBytes`.
void ExpectRequestsOfOneSize(const std::vector<std::string>& texts, size_t replies, size_t keyBytes) {
  ASSERT_EQ(replies, texts.size());
  for (size_t k = 1; k < texts.size(); ++k)
    EXPECT_LE(texts[k].size(), texts[0].size() + keyBytes) << texts[k];
}

class LongReferenceLists : public ::testing::Test {
 protected:
  struct Server {
    std::unique_ptr<StandInServer> server;
    CServerLink link;
    Sent sent;
  };

  static void SetUpTestSuite() {
    root_ = fs::temp_directory_path() / ("brantle-longlists-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    const std::string binary = BRANTLE_BINARY_DIR "/localserver/brantle-server";
    const std::vector<std::vector<std::string>> options = {
        {}, {"--page-rows", "5000", "--record-cut-bytes", "0"}, {"--page-rows", "1000", "--record-cut-bytes", "0"},
        {"--page-rows", "3", "--record-cut-bytes", "0"}};
    for (size_t k = 0; k < options.size(); ++k) {
      servers_[k] = std::make_unique<StandInServer>(binary, root_ / ("server-" + std::to_string(k)), options[k]);
      if (servers_[k]->Ready()) written_[k] = testsupport::ExecOnDatabase(servers_[k]->Database(), kLongLists);
    }
  }
  static void TearDownTestSuite() {
    for (auto& server : servers_) server.reset();
    fs::remove_all(root_);
  }

  void SetUp() override {
    ASSERT_TRUE(refdatatest::LoadRepositoryLanguage(AppLanguage(), "00"));
    for (size_t k = 0; k < kServers; ++k) {
      ASSERT_TRUE(servers_[k]->Ready()) << servers_[k]->Log();
      ASSERT_TRUE(written_[k]);
      const fs::path folder = root_ / (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                                       "-" + std::to_string(k));
      fs::create_directories(folder / "DATA_SYS");
      testsupport::WriteStandInConfig(folder, servers_[k]->Port(), "00", "PC-LONG");
      ASSERT_EQ(1, links_[k].Init(folder.string() + "/"));
      ASSERT_GT(links_[k].Login(u"admin", u"admin123", 0), 0);
    }
  }

  static constexpr size_t kServers = 4;
  enum { kWhole, kCut5000, kCut1000, kCut3 };
  // The cut stand-ins of the long lists and how many requests a list of
  // `rows` takes from each: a reply that ends on a text key leaves its last
  // key to the next request, so each takes one row less than it carries.
  static size_t Requests(size_t server, size_t rows, bool textKey) {
    const size_t page = server == kCut5000 ? 5000 : 1000;
    const size_t step = textKey ? page - 1 : page;
    return rows <= page ? 1 : 1 + (rows - page + step - 1) / step;
  }

  static inline fs::path root_;
  static inline std::unique_ptr<StandInServer> servers_[kServers];
  static inline bool written_[kServers] = {};
  CServerLink links_[kServers];
  Sent sent_[kServers];
  platform::RecordingMessageBoxService boxes_;
  platform::ScopedMessageBoxService scope_{&boxes_};
};

TEST_F(LongReferenceLists, AirportsAndFlightsComeWholeInRequestsOfOneSize) {
  CAirlineTable whole(LinkSqlRunner(links_[kWhole]));
  ASSERT_GE(whole.LoadAirports(), 12000);
  ASSERT_GE(whole.LoadFlights(), 6000);
  std::vector<std::string> wholeAirports, wholeFlights;
  for (const auto& e : whole.Airports()) wholeAirports.push_back(e->cportcode + e->cportname);
  for (const auto& e : whole.Flights()) wholeFlights.push_back(std::to_string(e->ifid) + e->cftno);
  for (size_t k : {kCut5000, kCut1000}) {
    SCOPED_TRACE(k);
    CAirlineTable cut(Recording(links_[k], sent_[k]));
    EXPECT_EQ(static_cast<int>(wholeAirports.size()), cut.LoadAirports());
    EXPECT_EQ(static_cast<int>(wholeFlights.size()), cut.LoadFlights());
    std::vector<std::string> airports, flights;
    for (const auto& e : cut.Airports()) airports.push_back(e->cportcode + e->cportname);
    for (const auto& e : cut.Flights()) flights.push_back(std::to_string(e->ifid) + e->cftno);
    EXPECT_EQ(wholeAirports, airports);
    EXPECT_EQ(wholeFlights, flights);
    // " WHERE cportcode>='0AB'", " WHERE ifid>5000".
    ExpectRequestsOfOneSize(sent_[k].Of("sys_airport"), Requests(k, wholeAirports.size(), true), 24);
    ExpectRequestsOfOneSize(sent_[k].Of("flt_main"), Requests(k, wholeFlights.size(), false), 18);
  }
  EXPECT_EQ(0u, boxes_.Count()) << Utf8FromWide(boxes_.LastText());
}

// A kind's rates as the desk uses them, in order.
std::vector<std::string> Rates(const std::vector<CServiceKind>& kinds) {
  std::vector<std::string> out;
  for (const CServiceKind& kind : kinds)
    for (const SupplierRate& rate : kind.rates)
      out.push_back(kind.cemskind + " " + std::to_string(rate.isid) + "@" + std::to_string(rate.ipos));
  return out;
}

TEST_F(LongReferenceLists, SupplierRatesAndSuppliersComeWholeInRequestsOfOneSize) {
  std::vector<CServiceKind> wholeKinds;
  std::vector<std::u16string> wholeCodes;
  ASSERT_TRUE(LoadServiceKinds(LinkSqlRunner(links_[kWhole]), wholeKinds, wholeCodes, AppLanguage(), boxes_));
  const std::vector<std::string> wholeRates = Rates(wholeKinds);
  ASSERT_GE(wholeRates.size(), 6000u);
  ReferenceDictionaries wholeDictionaries;
  CCurrencyTable wholeCurrencies;
  std::u16string currency;
  std::chrono::seconds period{0};
  ASSERT_TRUE(LoadDictionaries(LinkSqlRunner(links_[kWhole]), wholeDictionaries,
                               {wholeCurrencies, AppLanguage(), currency, period}));
  ASSERT_GE(wholeDictionaries.supplierIds.size(), 6000u);
  for (size_t k : {kCut5000, kCut1000}) {
    SCOPED_TRACE(k);
    std::vector<CServiceKind> kinds;
    std::vector<std::u16string> codes;
    ASSERT_TRUE(LoadServiceKinds(Recording(links_[k], sent_[k]), kinds, codes, AppLanguage(), boxes_));
    EXPECT_EQ(wholeCodes, codes);
    EXPECT_EQ(wholeRates, Rates(kinds));
    // The rate key: kind, place, supplier name (up to 64 bytes) and id.
    ExpectRequestsOfOneSize(sent_[k].Of("ziz_sp"), Requests(k, wholeRates.size(), false), 300);
    ReferenceDictionaries dictionaries;
    CCurrencyTable currencies;
    ASSERT_TRUE(LoadDictionaries(Recording(links_[k], sent_[k]), dictionaries,
                                 {currencies, AppLanguage(), currency, period}));
    EXPECT_EQ(wholeDictionaries.supplierIds, dictionaries.supplierIds);
    EXPECT_EQ(wholeDictionaries.supplierNames, dictionaries.supplierNames);
    EXPECT_EQ(wholeDictionaries.carrierIds, dictionaries.carrierIds);
    std::vector<std::string> suppliers;
    for (const std::string& text : sent_[k].Of("sp_arc "))
      if (text.find("ziz_sp") == std::string::npos) suppliers.push_back(text);
    ExpectRequestsOfOneSize(suppliers, Requests(k, dictionaries.supplierIds.size(), false), 160);
  }
  EXPECT_EQ(0u, boxes_.Count()) << Utf8FromWide(boxes_.LastText());
}

TEST_F(LongReferenceLists, StaffAndBagSettingsComeWholeInRequestsOfOneSize) {
  std::vector<StaffEntry> wholeStaff;
  ASSERT_TRUE(LoadStaff(LinkSqlRunner(links_[kWhole]), "", 255, wholeStaff));
  ASSERT_GE(wholeStaff.size(), 5000u);
  auto accounts = [](const std::vector<StaffEntry>& staff) {
    std::vector<std::string> out;
    for (const StaffEntry& e : staff) out.push_back(e.mcaccount + " " + e.mcname);
    return out;
  };
  BagDefaults wholeBag{};
  pagedlist::ListState wholeRead;
  const int wholeTaken = ApplyBagDictionary(LinkSqlRunner(links_[kWhole]), wholeBag, &wholeRead);
  ASSERT_GE(wholeTaken, 0);
  ASSERT_GE(wholeRead.rows, 3000);
  for (size_t k : {kCut5000, kCut1000}) {
    SCOPED_TRACE(k);
    std::vector<StaffEntry> staff;
    ASSERT_TRUE(LoadStaff(Recording(links_[k], sent_[k]), "", 255, staff));
    EXPECT_EQ(accounts(wholeStaff), accounts(staff));
    // Mode, name and account: "(mcmode>'B' OR (mcmode='B' AND (mcname>... ".
    ExpectRequestsOfOneSize(sent_[k].Of("man_main"), Requests(k, wholeStaff.size(), true), 200);
    BagDefaults bag{};
    pagedlist::ListState read;
    EXPECT_EQ(wholeTaken, ApplyBagDictionary(Recording(links_[k], sent_[k]), bag, &read));
    EXPECT_TRUE(read.whole);
    EXPECT_EQ(wholeRead.rows, read.rows);
    EXPECT_EQ(wholeBag.firstFlight, bag.firstFlight);
    EXPECT_EQ(wholeBag.type, bag.type);
    ExpectRequestsOfOneSize(sent_[k].Of("xbag_"), Requests(k, static_cast<size_t>(read.rows), true), 40);
  }
  EXPECT_EQ(0u, boxes_.Count()) << Utf8FromWide(boxes_.LastText());
}

// Names equal but for case sort together on the server and compare equal
// there; a reply cut between them leaves none out.  A key the reply cut to
// its column cannot name the row after it: the read ends cut and says so.
TEST_F(LongReferenceLists, KeysEqualButForCaseAreAllReadAndACutKeyEndsTheRead) {
  const std::string caseKinds = "SELECT cname FROM brantle.dbo.sys_model WHERE ckind='KEYCASE' ORDER BY cname";
  std::vector<std::u16string> whole = ReadTemplateNames(LinkSqlRunner(links_[kWhole]), caseKinds);
  std::vector<std::u16string> cut = ReadTemplateNames(Recording(links_[kCut3], sent_[kCut3]), caseKinds);
  std::sort(whole.begin(), whole.end());
  std::sort(cut.begin(), cut.end());
  EXPECT_EQ((std::vector<std::u16string>{u"B2", u"a1", u"a2", u"b2", u"c3"}), cut);
  EXPECT_EQ(whole, cut);
  EXPECT_EQ(0u, boxes_.Count()) << Utf8FromWide(boxes_.LastText());

  const std::string cutKinds = "SELECT cname FROM brantle.dbo.sys_model WHERE ckind='KEYCUT' ORDER BY cname";
  EXPECT_EQ(4u, ReadTemplateNames(LinkSqlRunner(links_[kWhole]), cutKinds).size());
  EXPECT_EQ((std::vector<std::u16string>{u"k1", u"k2"}), ReadTemplateNames(LinkSqlRunner(links_[kCut3]), cutKinds));
  ASSERT_EQ(1u, boxes_.Count());
  EXPECT_EQ(AppLanguage().TextWithNumber(kListIncompleteText, 2), boxes_.LastText());
}

}  // namespace
