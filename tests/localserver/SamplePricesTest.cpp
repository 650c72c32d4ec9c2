// The sample waybills' stored freights are what the sample price tables give:
// the entry forms price a waybill again through "sQueryPrice" when it is
// saved, so a sample stored at another freight would change on its first
// save, and the customer totals, statements and payments built on the
// samples would show fees that no price table gives.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "TestClient.h"

using namespace lstest;

namespace {

// The waybills whose stored fee is meant to differ from today's table.
const std::map<std::string, std::string> kKeptFees = {
    {"BR10000007", "settled by payment 4 (customer 2), not priced again"},
    {"BR10000014", "settled by payment 5 (customer 3), not priced again"},
    {"BR10000021", "settled by payment 3 (customer 1), not priced again"},
    {"BR10000028", "settled by payment 4 (customer 2), not priced again"},
    {"BR10000035", "settled by payment 5 (customer 3), not priced again"},
};

class SamplePricesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_GT(client.Login("admin", "admin123")["ReturnValue"].get<int>(), 0); }

  // The freight the price procedure gives, or -1 when it finds no price.
  double TablePrice(const json& w) {
    json p = client.Envelope("sQueryPrice");
    p["icID"] = w["1"];
    p["cqDes"] = w["3"];
    p["nqItemType"] = w["4"];
    p["fqWeight"] = w["5"];
    p["cqZizKind"] = w["2"];
    json r = client.Post(p);
    return r.value("ReturnValue", 0) == 1 ? r["fPrice"].get<double>() : -1;
  }

  RunningServer server;
  Client client{server.Port()};
};

// Every sample waybill with a stored freight: the freight is the table's
// price plus the surcharges stored beside it.  The samples stored without an
// amount (0: the manifest's MF46..., the tracking imports' TK47..., and the
// bagging, sealing and air waybill bag samples that their own tests load)
// are priced on their first save and are not asked about.
TEST_F(SamplePricesTest, StoredFreightsAreTheTablesPrices) {
  json r = client.SqlRequest(
      "sSqlQuery",
      "SELECT cnum,icid,cemskind,cdes,nitemtype,fweight,famount,"
      "faremote+facheck+fapack+fasafe+faget+faby+facarry FROM client_rec "
      "WHERE famount>=0.01 ORDER BY irid",
      {Char(32), kSlong, Char(16), Char(64), kUtiny, kDouble, kDouble, kDouble});
  ASSERT_EQ(r["ReturnValue"], 1) << r.dump();
  ASSERT_TRUE(r["bEnd"].get<bool>());
  int compared = 0;
  std::map<std::string, std::string> kept;
  for (const json& w : r["List"]) {
    const std::string number = w["0"].get<std::string>();
    const double stored = w["6"].get<double>();
    const double price = TablePrice(w);
    if (kKeptFees.count(number)) {
      kept[number] = kKeptFees.at(number);
      continue;
    }
    ++compared;
    ASSERT_GE(price, 0) << number << ": no price table entry for " << w.dump();
    EXPECT_NEAR(stored, price + w["7"].get<double>(), 0.005) << number << " " << w.dump();
    if (number == "BR10000001") EXPECT_NEAR(stored, 135.00, 0.005);
  }
  EXPECT_EQ(kept, kKeptFees) << "every kept fee names a sample waybill with a stored freight";
  // The forty main samples less the five settled ones, the three copies on
  // the hand-over desk's master air waybill and the picture desk's three.
  EXPECT_EQ(compared, 35 + 3 + 3);
}

}  // namespace
