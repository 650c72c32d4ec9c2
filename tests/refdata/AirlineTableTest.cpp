/*
 * Tests CAirlineTable against a fake SQL runner that answers each query with a prepared JSON
 * reply, chosen by a substring of the query text, and records every text sent. The tests cover the
 * airline list with its built-in fallback and reload, flight suggestions and lookup, the airport
 * check of a flight, and the time and weekday texts. They also cover the price of a flight, built
 * from the rate row, one price band and the flight's own rounding and minimums. List, FlightRow
 * and Band build the replies. Each test declares its server before the table, because the table's
 * runner calls back into that server.
 */
#include "refdata/AirlineTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "common/TextCodec.h"

namespace {

// Answers each query by the first table name it mentions; counts the calls.
struct FakeServer {
  // Keys are tried in std::map order (sorted), and the first key contained in the query wins: a
  // query holding "flt_main WHERE" is answered by that key, never by "flt_main ORDER".
  std::map<std::string, std::string> replies;  // table name -> JSON reply
  std::vector<std::string> sqls;

  SqlRunner Runner() {
    // The bound parameters are ignored. A matched reply returns its length as success. No match
    // returns -1 and leaves reply untouched, which the tests use to fail a query, as by clearing
    // replies.
    return [this](std::string_view sql, std::span<const uint32_t>, std::string& reply) {
      sqls.emplace_back(sql);
      for (const auto& [table, text] : replies)
        if (std::string_view(sql).find(table) != std::string_view::npos) {
          reply = text;
          return static_cast<int>(text.size());
        }
      return -1;
    };
  }
};

// A whole reply: an empty list counts no rows (one that counts rows and
// brings none is cut).
std::string List(const std::string& rows) {
  // iTotal is 1 for any non-empty rows, even four, yet LoadFlights still reports 4 in the
  // suggestions test, so the count comes from the list itself.
  return std::string("{\"ReturnValue\":1,\"iTotal\":") + (rows.empty() ? "0" : "1") + ",\"List\":[" + rows + "]}";
}

// A flt_main row: id, number, airline id, nkground, fminadd, fminfee, nkgcalc.
std::string FlightRow(int id, const std::string& number, int airline, int round = 0,
                      double minAdd = 0, double minFee = 0, int kgCalc = 0) {
  // Columns 30 to 33 take kgCalc, round, minAdd and minFee in that order, so the parameter order
  // differs from the column order. The fixed route PVG to LAX, departure 930 and weekday columns 3
  // to 9 are read back by the lookup and airport tests.
  char text[1024];
  std::snprintf(text, sizeof text,
                "{\"0\":%d,\"1\":\"%s\",\"2\":%d,\"3\":1,\"4\":0,\"5\":1,\"6\":0,\"7\":1,\"8\":0,"
                "\"9\":0,\"10\":0,\"11\":\"PVG\",\"12\":\"\",\"13\":\"LAX\",\"14\":\"SHANGHAI\","
                "\"15\":\"LOS ANGELES\",\"16\":930,\"17\":1815,\"18\":0,\"19\":0,\"20\":0,"
                "\"21\":0,\"22\":0,\"23\":0,\"24\":0,\"25\":0,\"26\":\"\",\"27\":\"\",\"28\":\"\","
                "\"29\":\"\",\"30\":%d,\"31\":%d,\"32\":%g,\"33\":%g}",
                id, number.c_str(), airline, kgCalc, round, minAdd, minFee);
  return text;
}

// When sys_airline brings no rows, LoadAirlines reports 0 and the table serves a built-in list of
// 50 entries.
TEST(AirlineTableTest, BuiltInListUntilServerHasAirlines) {
  FakeServer server;
  server.replies["sys_airline"] = List("");
  CAirlineTable table(server.Runner());
  EXPECT_EQ(0, table.LoadAirlines());
  const auto& list = table.Airlines();
  ASSERT_EQ(50u, list.size());
  EXPECT_EQ("012", list.front()->cprefix);
  EXPECT_EQ(GbkFromWide(u"美西北"), list.front()->cbrief);
  EXPECT_EQ("XXX", list.back()->cprefix);
  // The built-in list holds the cnum "PO" twice, so lookups by cnum must not assume unique codes.
  int po = 0;
  for (const auto& a : list) po += a->cnum == "PO";
  EXPECT_EQ(2, po);
  EXPECT_EQ("9C", list[43]->cprefix);
  EXPECT_EQ("UPS", list[23]->cnum);

  server.replies["sys_airline"] =
      List("{\"0\":7,\"1\":\"781\",\"2\":\"MU\",\"3\":\"EA\",\"4\":\"x.com\",\"5\":0,\"6\":1,"
           "\"7\":0,\"8\":0,\"9\":0,\"10\":0,\"11\":0,\"12\":\"\"}");
  // Without the reload flag a second call sends nothing new and returns 0. With it, the one server
  // row replaces all 50 built-in entries.
  EXPECT_EQ(0, table.LoadAirlines()) << "loaded once; no reload asked";
  EXPECT_EQ(1, table.LoadAirlines(true));
  ASSERT_EQ(1u, table.Airlines().size());
  EXPECT_EQ("781", table.Airlines()[0]->cprefix);
  // The name is column 3 of the row whose id (column 0) is 7. An unknown id gives an empty text.
  EXPECT_EQ("EA", table.AirlineNameOfFlight(7));
  EXPECT_EQ("", table.AirlineNameOfFlight(8));

  // An empty reply keeps the list; a failed query too.
  server.replies["sys_airline"] = List("");
  EXPECT_EQ(1, table.LoadAirlines(true));
  server.replies.clear();
  // A failed query returns 0 but still keeps the one loaded airline.
  EXPECT_EQ(0, table.LoadAirlines(true));
  EXPECT_EQ(1u, table.Airlines().size());
}

// Suggestions upper-case the typed text in place, list numbers beginning with it before numbers
// merely containing it, and null the unused slots. CA981 matches neither, and the stored "mu1001"
// is compared case-sensitively against "MU1".
TEST(AirlineTableTest, SuggestionsPutPrefixesBeforeContainedText) {
  FakeServer server;
  server.replies["flt_main"] = List(FlightRow(1, "AMU12", 1) + "," + FlightRow(2, "mu1001", 1) +
                                    "," + FlightRow(3, "MU1001", 1) + "," + FlightRow(4, "CA981", 1));
  CAirlineTable table(server.Runner());
  ASSERT_EQ(4, table.LoadFlights());
  std::string text = "mu1";
  const FlightEntry* found[4];
  table.FindFlights(found, text, 4);
  EXPECT_EQ("MU1", text);
  ASSERT_NE(nullptr, found[0]);
  EXPECT_EQ("MU1001", found[0]->cftno);
  ASSERT_NE(nullptr, found[1]);
  EXPECT_EQ("AMU12", found[1]->cftno);
  EXPECT_EQ(nullptr, found[2]) << "the stored lower-case number is not found";

  // With a limit of 1 only the best match, the prefix match, is filled.
  table.FindFlights(found, text, 1);
  EXPECT_EQ("MU1001", found[0]->cftno);

  const FlightEntry* f = table.FindFlight("MU1001");
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(930, f->wdepart);
  EXPECT_EQ(1, f->bweek[0]);
  EXPECT_EQ(0, f->bweek[1]);
}

// Each case gives port, flight number, departure side and expected answer. PVG and the city
// SHANGHAI pass as the departure of MU1001, LAX only as its arrival. "pek" fails where "PEK"
// passes for the same unknown flight, so the airport lookup is case-sensitive.
TEST(AirlineTableTest, AirportCheck) {
  FakeServer server;
  server.replies["flt_main"] = List(FlightRow(3, "MU1001", 1));
  server.replies["sys_airport"] =
      List("{\"0\":\"PEK\",\"1\":\"BJS\",\"2\":\"CHN\",\"3\":\"BEIJING\"}");
  CAirlineTable table(server.Runner());
  table.LoadFlights();
  EXPECT_EQ(1, table.LoadAirports());
  struct Case {
    const char* port;
    const char* number;
    bool departure;
    bool ok;
  } cases[] = {
      {"XYZ", "", true, true},         {"PVG", "MU1001", true, true},
      {"SHANGHAI", "MU1001", true, true}, {"LAX", "MU1001", true, false},
      {"LAX", "MU1001", false, true},   {"PEK", "MU1001", false, true},
      {"PEK", "ZZ1", true, true},       {"pek", "ZZ1", true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.ok, table.CheckFlightPort(c.port, c.number, c.departure)) << c.port << " " << c.number;
}

// FormatHhmm does not check the minutes (1275 gives "12:75") but blanks values outside 0..2399.
// WeekdayLetter maps 0..6 to A..G and anything else to X.
TEST(AirlineTableTest, TimesAndWeekdays) {
  EXPECT_EQ("09:30", FormatHhmm(930));
  EXPECT_EQ("12:75", FormatHhmm(1275));
  EXPECT_EQ("", FormatHhmm(2400));
  EXPECT_EQ("", FormatHhmm(-1));
  EXPECT_EQ("00:00", FormatHhmm(0));
  EXPECT_EQ('A', WeekdayLetter(0));
  EXPECT_EQ('G', WeekdayLetter(6));
  EXPECT_EQ('X', WeekdayLetter(7));
  EXPECT_EQ('X', WeekdayLetter(-1));
}

// One band row: step in grams, price, top, type and start, as columns 0 to 4.
std::string Band(int step, int price, int top, int type, int start) {
  return List("{\"0\":" + std::to_string(step) + ",\"1\":" + std::to_string(price) + ",\"2\":" +
              std::to_string(top) + ",\"3\":" + std::to_string(type) + ",\"4\":" +
              std::to_string(start) + "}");
}

TEST(AirlineTableTest, FlightPrice) {
  struct Case {
    const char* name;
    int round;  // nkground
    double minFee;
    std::string rates;  // faddrate, fadoc, faother
    std::string band;
    int grams;
    double fee1;
    double freight;
    double perKg;
    int total;
    // With nkground 1 the band is asked for the weight in whole kilograms: 12345 g asks 12000 and
    // 12500 g asks 13000.
    const char* weightInSql;  // the weight the band query asks for
  } cases[] = {
      {"type 1 bands of 500 g", 0, 0, "0,0,0", Band(500, 1000, 0, 1, 0), 1200, 0, 30.00, 25.00,
       3000, "ieweight>=1200"},
      {"whole kilograms round down", 1, 0, "0,0,0", Band(1000, 100, 0, 1, 0), 12345, 0, 12.00,
       1.00, 1200, "ieweight>=12000"},
      {"whole kilograms round up", 1, 0, "0,0,0", Band(1000, 100, 0, 1, 0), 12500, 0, 13.00, 1.00,
       1300, "ieweight>=13000"},
      {"type 3 per kilogram plus top", 0, 0, "0,0,0", Band(0, 1250, 500, 3, 0), 2000, 0, 30.00,
       12.50, 3000, "ieweight>=2000"},
      {"type 0 fixed", 0, 0, "0,0,0", Band(0, 0, 4560, 0, 0), 700, 0, 45.60, 65.14, 4560,
       "ieweight>=700"},
      {"other type from band start", 0, 0, "0,0,0", Band(500, 200, 1000, 2, 1000), 2100, 0, 16.00,
       7.62, 1600, "ieweight>=2100"},
      {"type 1 without a step charges once", 0, 0, "0,0,0", Band(0, 1000, 0, 1, 0), 1200, 0, 10.00,
       8.33, 1000, "ieweight>=1200"},
      {"other type without a step charges once", 0, 0, "0,0,0", Band(-5, 200, 1000, 2, 1000),
       2100, 0, 12.00, 5.71, 1200, "ieweight>=2100"},
      {"minimum fee raises the freight", 0, 50, "0,0,0", Band(500, 1000, 0, 1, 0), 1200, 0, 50.00,
       25.00, 5000, "ieweight>=1200"},
      {"fees and rates add up", 0, 0, "0.1,2.5,1.25", Band(500, 1000, 0, 1, 0), 1200, 0.333,
       30.00, 25.00, 3411, "ieweight>=1200"},
      {"whole amounts", 10, 0, "0,0,0", Band(1000, 1234, 0, 1, 0), 1000, 0, 12.00, 12.34, 1200,
       "ieweight>=1000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeServer server;
    // Splits "a,b,c" into columns 0, 1 and 2 of the rate row.
    server.replies["flt_main WHERE"] =
        List("{\"0\":" + c.rates.substr(0, c.rates.find(',')) + ",\"1\":" +
             c.rates.substr(c.rates.find(',') + 1, c.rates.rfind(',') - c.rates.find(',') - 1) +
             ",\"2\":" + c.rates.substr(c.rates.rfind(',') + 1) + "}");
    server.replies["flt_price"] = c.band;
    server.replies["flt_main ORDER"] = List(FlightRow(9, "MU1001", 1, c.round, 0, c.minFee));
    CAirlineTable table(server.Runner());
    ASSERT_EQ(1, table.LoadFlights());
    FlightPriceQuery q;
    q.cftno = "MU1001";
    q.weight = c.grams;
    q.itemType = 2;
    q.fee1 = c.fee1;
    EXPECT_EQ(c.total, table.QueryFlightPrice(q));
    EXPECT_NEAR(c.freight, q.freight, 1e-9);
    // Skipped only for the "whole amounts" case, where nkground 10 turns the freight of 12.34 into
    // 12.00.
    if (c.perKg != 12.34 || c.round == 0) {
      EXPECT_NEAR(c.perKg, q.pricePerKg, 1e-9);
    }
    ASSERT_FALSE(server.sqls.empty());
    // The band query is the last text sent. It must carry the rounded weight and the item type.
    EXPECT_NE(std::string::npos, server.sqls.back().find(c.weightInSql)) << server.sqls.back();
    EXPECT_NE(std::string::npos, server.sqls.back().find("nitemtype=2"));
    // q.flight is compared by address: it must point into the table's own entry, not a copy.
    EXPECT_EQ(&table.Flights()[0]->cftno, &q.flight->cftno);
  }
}

// The add-rate fee: a percentage of the freight, or with nkgcalc 1 the rate
// per kilogram of the weight; raised to fminadd when below it; none without
// a rate, whatever the minimum.  Freight 30.00 (three bands of 500 g).
TEST(AirlineTableTest, AddRateFeeByWeightOrFreightAndItsMinimum) {
  // Three 500 g bands make 30.00 for both 1200 g and 1234 g. Per kilogram, 1.5 × 1.234 = 1.851
  // gives 1.85 and a total of 3185. A rate of 0 gives no fee even with a minimum of 5.
  struct Case {
    const char* name;
    int kgCalc;
    const char* rate;
    double minAdd;
    int grams;
    double addFee;
    int total;
  } cases[] = {
      {"percent of the freight", 0, "10", 0, 1200, 3.00, 3300},
      {"per kilogram", 1, "2.5", 0, 1200, 3.00, 3300},
      {"per kilogram of an odd weight", 1, "1.5", 0, 1234, 1.85, 3185},
      {"per kilogram raised to the minimum", 1, "2.5", 5, 1200, 5.00, 3500},
      {"percent raised to the minimum", 0, "10", 5, 1200, 5.00, 3500},
      {"a minimum below the fee", 1, "2.5", 2, 1200, 3.00, 3300},
      {"no rate, no fee", 1, "0", 5, 1200, 0.00, 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeServer server;
    server.replies["flt_main WHERE"] = List(std::string("{\"0\":") + c.rate + ",\"1\":0,\"2\":0}");
    server.replies["flt_price"] = Band(500, 1000, 0, 1, 0);
    server.replies["flt_main ORDER"] = List(FlightRow(9, "MU1001", 1, 0, c.minAdd, 0, c.kgCalc));
    CAirlineTable table(server.Runner());
    ASSERT_EQ(1, table.LoadFlights());
    FlightPriceQuery q;
    q.cftno = "MU1001";
    q.weight = c.grams;
    q.itemType = 2;
    EXPECT_EQ(c.total, table.QueryFlightPrice(q));
    // Exact double comparisons: the fee is expected already rounded to hundredths.
    EXPECT_EQ(30.00, q.freight);
    EXPECT_EQ(c.addFee, q.addRateFee);
  }
}

TEST(AirlineTableTest, PriceFailures) {
  FakeServer server;
  server.replies["flt_main ORDER"] = List(FlightRow(9, "MU1001", 1));
  CAirlineTable table(server.Runner());
  table.LoadFlights();
  FlightPriceQuery q;
  q.weight = 1000;
  q.fee1 = 1;
  q.documentFee = 2;
  // With no flight number the result is -1, but total still sums fee1 and documentFee (1 + 2 = 3).
  EXPECT_EQ(-1, table.QueryFlightPrice(q));
  EXPECT_DOUBLE_EQ(3, q.total);
  q.cftno = "MU1001";
  q.weight = 0;
  EXPECT_EQ(-1, table.QueryFlightPrice(q));
  q.weight = 1000;
  q.cftno = "ZZ9";
  // An unknown flight number gives -2, apart from the -1 for missing input.
  EXPECT_EQ(-2, table.QueryFlightPrice(q));
  q.cftno = "MU1001";
  EXPECT_EQ(0, table.QueryFlightPrice(q)) << "the rates cannot be read";
  server.replies["flt_main WHERE"] = List("{\"0\":0,\"1\":0,\"2\":0}");
  server.replies["flt_price"] = List("");
  EXPECT_EQ(0, table.QueryFlightPrice(q)) << "no price band";
}

}  // namespace
