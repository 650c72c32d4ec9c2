// The sample waybills' stored freights and sale prices are what the sample
// price tables give: the entry forms price a waybill again through
// "sQueryPrice" when it is saved and store both its freight and its sale
// price, so a sample stored at other values would change on its first save,
// and the customer totals, statements and payments built on the samples
// would show fees, and fee-to-sale-price ratios, that no price table gives.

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

  struct TablePrice {
    double freight = -1;  // -1: the procedure found no price
    double sale = -1;
  };

  // The freight and sale price the price procedure gives.
  TablePrice PriceOf(const json& w) {
    json p = client.Envelope("sQueryPrice");
    p["icID"] = w["1"];
    p["cqDes"] = w["3"];
    p["nqItemType"] = w["4"];
    p["fqWeight"] = w["5"];
    p["cqZizKind"] = w["2"];
    json r = client.Post(p);
    if (r.value("ReturnValue", 0) != 1) return {};
    return {r["fPrice"].get<double>(), r["fsPrice"].get<double>()};
  }

  RunningServer server;
  Client client{server.Port()};
};

// Every sample waybill with a stored freight: the freight is the table's
// price plus the surcharges stored beside it, the sale price the table's
// sale price (its price less the table's discount).  The samples stored without an
// amount (0: the manifest's MF46..., the tracking imports' TK47..., and the
// bagging, sealing and air waybill bag samples that their own tests load)
// are priced on their first save and are not asked about.
TEST_F(SamplePricesTest, StoredFreightsAndSalePricesAreTheTables) {
  json r = client.SqlRequest(
      "sSqlQuery",
      "SELECT cnum,icid,cemskind,cdes,nitemtype,fweight,famount,"
      "faremote+facheck+fapack+fasafe+faget+faby+facarry,fsprice FROM client_rec "
      "WHERE famount>=0.01 ORDER BY irid",
      {Char(32), kSlong, Char(16), Char(64), kUtiny, kDouble, kDouble, kDouble, kDouble});
  ASSERT_EQ(r["ReturnValue"], 1) << r.dump();
  ASSERT_TRUE(r["bEnd"].get<bool>());
  // A few by hand: DHL has no discount, ZIZ国际 to 美国 as item type 1 5 %,
  // other ZIZ国际 10 %; a settled waybill keeps both of its values.
  const std::map<std::string, std::pair<double, double>> byHand = {
      {"BR10000001", {135.00, 135.00}},  // 100 + 40 x 0.5 + 15
      {"BR10000004", {157.00, 149.15}},  // 80 + 30 x 2 + 10 + 5 + 2, less 5 %
      {"BR10000006", {127.00, 114.30}},  // 50 + 20 x 3 + 10 + 5 + 2, less 10 %
      {"BR10000021", {121.00, 111.00}},  // settled: 100 + 21 and 90 + 21
  };
  int compared = 0, checkedByHand = 0;
  std::map<std::string, std::string> kept;
  for (const json& w : r["List"]) {
    const std::string number = w["0"].get<std::string>();
    const double stored = w["6"].get<double>();
    const double storedSale = w["8"].get<double>();
    if (auto hand = byHand.find(number); hand != byHand.end()) {
      ++checkedByHand;
      EXPECT_NEAR(stored, hand->second.first, 0.005) << number;
      EXPECT_NEAR(storedSale, hand->second.second, 0.005) << number;
    }
    if (kKeptFees.count(number)) {
      kept[number] = kKeptFees.at(number);
      continue;
    }
    ++compared;
    const TablePrice price = PriceOf(w);
    ASSERT_GE(price.freight, 0) << number << ": no price table entry for " << w.dump();
    EXPECT_NEAR(stored, price.freight + w["7"].get<double>(), 0.005) << number << " " << w.dump();
    EXPECT_NEAR(storedSale, price.sale, 0.005) << number << " sale price " << w.dump();
  }
  EXPECT_EQ(checkedByHand, static_cast<int>(byHand.size()));
  EXPECT_EQ(kept, kKeptFees) << "every kept fee names a sample waybill with a stored freight";
  // The forty main samples less the five settled ones, the three copies on
  // the hand-over desk's master air waybill and the picture desk's three.
  EXPECT_EQ(compared, 35 + 3 + 3);
}

}  // namespace
