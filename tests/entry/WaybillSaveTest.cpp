// The save and delete sequences and the load for editing against a link
// that records what is sent: the exact statement texts, the order of the
// checks, the numbers, the price, and what happens when a row statement
// after the procedure fails.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <cstdio>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "entry/QuickEntryReactions.h"
#include "entry/WaybillSave.h"
#include "platform/MessageBox.h"
#include "platform/QtMessages.h"
#include "refdata/ServiceKinds.h"
#include "server/ServerLink.h"
#include "tests/WaitUntil.h"
#include "tests/refdata/RepositoryLanguage.h"
#include "ui/ViewPage.h"

namespace {

// Records every statement and call the saver makes and answers from fields each test sets
// beforehand, so tests can compare exact statement texts, the order of requests and the saver's
// reaction to refusals.
class CapturingLink : public WaybillSaveLink {
 public:
  std::vector<std::string> sent;                // every statement and call, in order
  std::vector<std::pair<unsigned, std::string>> numberRequests;  // series, kind text
  std::deque<std::string> numbers;              // the numbers "sFetchNo" gives
  // The single row put into every reply to a statement sent with result types; tests read it as
  // the new or changed waybill id (501 shows up as irid in the row statements) and use negative
  // values as the procedure's refusals.
  int32_t procedureResult = 501;
  std::function<bool(const std::string&)> refuse;  // statements the server fails
  // While false, QueryPrice returns 0 and leaves the query as the saver filled it.
  bool priceAnswers = false;
  PriceQuery price;                             // the price reply
  std::string record;                           // the "sRecData" reply
  // Holds a quote so the tests can check that it goes out doubled, as 'O''Neil' in argument 7.
  std::string userName = "O'Neil";
  // Returned by UserHasStation; the Delete test sets it true and expects 1 as the second argument
  // of the delete call.
  bool station = false;
  // Counts every QueryPrice call, answered or not.
  int priceRequests = 0;

  // Each request is recorded even when no number is queued, and the output is cleared first, so an
  // empty queue leaves it empty with result 0.
  int FetchNumber(unsigned series, std::string& number, std::string_view kindCode,
                  int32_t) override {
    numberRequests.emplace_back(series, std::string(kindCode));
    number.clear();
    if (numbers.empty()) return 0;
    // As the server link does: the reply's text is copied out even when it
    // is too short to count.
    number = numbers.front();
    numbers.pop_front();
    // Only a text longer than 6 characters counts as fetched: "T20001" (6 characters) gives 0
    // while still sitting in number, which NumbersFromTheKindsSeries relies on.
    return number.size() > 6 ? 1 : 0;
  }
  // Copies only the six price fields from price, so the query's other fields stay as the saver
  // filled them.
  int QueryPrice(PriceQuery& query) override {
    ++priceRequests;
    if (!priceAnswers) return 0;
    query.price = price.price;
    query.salePrice = price.salePrice;
    query.addOn = price.addOn;
    query.customs = price.customs;
    query.other = price.other;
    query.discount = price.discount;
    return 1;
  }
  // A non-empty types span marks a call that expects a result row and gets a one-row list holding
  // procedureResult; plain statements get an empty list. The return value is the reply's length.
  int Execute(std::string_view sql, std::span<const uint32_t> types,
              std::string& reply) override {
    sent.emplace_back(sql);
    // The statement is recorded before the refusal check, so refused statements still appear in
    // sent.
    if (refuse && refuse(sent.back())) {
      reply = "{\"ReturnValue\":-406,\"cError\":\"refused\"}";
      // Read back by LastErrorText, so the error text after a refused statement carries -406.
      lastReturn_ = -406;
      return static_cast<int>(reply.size());
    }
    if (!types.empty())
      reply = "{\"ReturnValue\":1,\"iTotal\":1,\"bEnd\":true,\"List\":[{\"0\":" +
              std::to_string(procedureResult) + "}]}";
    else
      reply = "{\"ReturnValue\":1,\"iTotal\":0,\"bEnd\":true}";
    // Reset on every accepted statement, so after a procedure result the server error text is
    // message 20023 with 1, which ProcedureRefusals and Delete expect.
    lastReturn_ = 1;
    return static_cast<int>(reply.size());
  }
  // Ignores the id and returns record as set; an empty record is how the load test gets a reply
  // with nothing in it.
  std::string FetchRecord(int32_t) override { return record; }
  std::u16string LastErrorText() override {
    return AppLanguage().TextWithNumber(20023, lastReturn_);
  }
  std::string UserName() override { return userName; }
  bool UserHasStation() override { return station; }

  // rfind with position 0 only matches at the start, so this is a prefix filter that keeps the
  // sending order.
  std::vector<std::string> StartingWith(std::string_view head) const {
    std::vector<std::string> found;
    for (const std::string& s : sent)
      if (s.rfind(head, 0) == 0) found.push_back(s);
    return found;
  }

 private:
  // Starts at 0, so an error text asked for before any statement carries 0.
  int lastReturn_ = 0;
};

// Keeps the private messages it receives with their payloads.
class MessageSink : public QObject {
 public:
  // The payload is taken out of the event, so the record outlives the event that carried it.
  struct Received {
    int message;
    quintptr wParam;
    std::unique_ptr<InputWaybillRecord> record;
  };
  std::vector<Received> received;

  // Private messages are consumed and stop here; every other event goes on to QObject.
  bool event(QEvent* e) override {
    if (auto* m = platform::AsPrivateMessage(e)) {
      received.push_back({m->Message(), m->WParam(), m->TakePayload<InputWaybillRecord>()});
      return true;
    }
    return QObject::event(e);
  }
};

// The 116 arguments of the new waybill of FilledEntry, one by one.
std::vector<std::string> ExpectedAddArguments() {
  // Arguments 11 and 12 are both the typed number because no transfer number is fetched. 13 and 14
  // are the weight 1.5 at three decimals and the amount 95 at two. 49 and 50 come from texts 27
  // and 28 (2 and 12.50 → 1250), and 53 is their product, 2 × 1250 = 2500. 35 and 36 come from the
  // single piece: 40×30×20 and 1500 g → 1.500. 77 is texts[41] and 78 is the customer station.
  return {"7", "1", "2", "'2024.3.5'", "0", "1",   // 1-6
          "'O''Neil'", "'ZIZ'",                     // 7 user, 8 kind
          "'深圳'", "'美国'", "'BR0000001'", "'BR0000001'",  // 9-12
          "1.500", "95.00",                         // 13, 14
          "'Amy'", "'Bob'", "'555'", "''", "''", "''", "''", "''", "''", "'M1'", "'T1'",  // 15-25
          "''", "''", "'1900.1.1'", "'1900.1.1'", "''",  // 26-30
          "'a''b'", "0", "0", "0.000", "'40*30*20'", "1.500", "0", "0.00",  // 31-38
          "95.00", "0", "0",                        // 39 fAccord, 40, 41
          "0.00", "0.00", "0.00", "0.00", "0.00", "0.0000",  // 42-47
          "''", "2", "1250", "''", "''", "2500", "0",  // 48-54
          "0.00", "0.00", "0.00", "0.00", "0", "0.00", "'USD'", "0.00",  // 55-62
          "''", "''", "''", "''", "''", "''", "''", "''", "'PP'", "'CN'",  // 63-72
          "1", "''", "0", "1.500", "'REF1'", "'SZ'", "0", "0", "''", "0.00",  // 73-82
          "''", "'1900.1.1'", "''", "''", "''", "''", "''", "''",  // 83-90
          "0", "0", "0", "0", "0", "''",                // 91-96
          "''", "''", "''", "''", "''", "0",            // 97-102
          "0", "0", "0", "''",                          // 103-106
          "''", "''", "''", "''", "0.00", "0.0000", "0.00", "0.00", "0.00", "0.0000"};  // 107-116
}

// The UTF-8 text of this file as the GBK the server gets.
std::string Gbk(const std::string& utf8) { return GbkFromWide(WideFromNarrow(utf8, 65001)); }

// Puts commas only between items; an empty list gives an empty text.
std::string Joined(const std::vector<std::string>& args) {
  std::string s;
  for (size_t k = 0; k < args.size(); ++k) s += (k ? "," : "") + args[k];
  return s;
}

// Zero-initialised apart from the given values and a percent of 100; the number must fit cxNo,
// because strcpy does not check.
PieceLine Piece(int l, int w, int h, int grams, const char* number) {
  PieceLine p{};
  p.ixLong = l;
  p.ixWidth = w;
  p.ixHeight = h;
  p.ixWeight = grams;
  p.nxPercent = 100;
  std::strcpy(p.cxNo, number);
  return p;
}

// Unit PCS and gross weight 0.5 are fixed and show up as 'PCS' and 0.500 in every goods row.
GoodsLine Goods(const char* name, int quantity, double price) {
  GoodsLine g{};
  std::strcpy(g.cgoods, name);
  std::strcpy(g.cunit, "PCS");
  g.iquantity = quantity;
  g.fprice = price;
  g.fgweight = 0.5;
  return g;
}

class WaybillSaveTest : public ::testing::Test {
 protected:
  // Loads language "00" once for the whole suite; every expected message text below is read from
  // it.
  static void SetUpTestSuite() {
    ASSERT_TRUE(refdatatest::LoadRepositoryLanguage(AppLanguage(), "00"));
  }

  void SetUp() override {
    // Both series are 0, so a new waybill keeps its typed number unless a test sets a series or
    // clears the number.
    kind_.idGenLow = 0;
    kind_.idGenHigh = 0;
    FilledEntry();
    // Page notifications are sent to page_, and captureWindow hands back camera_, so capture
    // messages land in that sink.
    saver_.page = &page_;
    saver_.captureWindow = [this] { return &camera_; };
  }

  // A new waybill with every check passing and nothing to fetch.
  void FilledEntry() {
    // Assigning a fresh entry drops whatever an earlier case changed, so every loop case below
    // starts from the same passing entry.
    entry_ = WaybillEntry{};
    entry_.kind = &kind_;
    entry_.customerId = 7;
    entry_.customerStation = "SZ";
    entry_.dateText = u"2024.3.5";
    entry_.itemCount = 1;
    entry_.itemType = 1;
    entry_.language = 2;
    entry_.payWay = 1;
    entry_.money = u"USD";
    entry_.payDir = u"PP";
    entry_.origin = u"CN";
    auto& t = entry_.texts;
    t[0] = u"深圳";
    t[1] = u"美国";
    t[2] = u"BR0000001";
    t[4] = u"1.5";
    t[5] = u"95";
    t[6] = u"Amy";
    t[7] = u"Bob";
    t[8] = u"555";
    t[15] = u"M1";
    t[16] = u"T1";
    // The quote is doubled in the UPDATE statement as ctrans='Trans''1', a field the procedure
    // call does not carry.
    t[17] = u"Trans'1";
    t[22] = u"a'b";
    t[27] = u"2";
    t[28] = u"12.50";
    t[41] = u"REF1";
    t[65] = u"PCS";
    // Texts 65 and 66 become cunit='PCS' and fgweight=0.800 in the UPDATE.
    t[66] = u"0.8";
    // One piece, so its size and weight alone give '40*30*20' and 1.500 in the call.
    entry_.pieces = {Piece(40, 30, 20, 1500, "BR0000001-1")};
  }

  // Messages are posted, so events are pumped until count have arrived or the limit passes; fewer
  // may come back, which is why callers check the size.
  std::vector<MessageSink::Received>& Delivered(MessageSink& sink, size_t count) {
    testsupport::WaitUntil([&] { return sink.received.size() >= count; }, testsupport::kWaitLimit,
                           [] { QCoreApplication::processEvents(); });
    return sink.received;
  }

  platform::RecordingMessageBoxService boxes_;
  // Declared after boxes_ so it is given an already constructed service; message boxes during a
  // test go to boxes_ instead of the screen.
  platform::ScopedMessageBoxService scope_{&boxes_};
  CServiceKind kind_{"ZIZ"};
  CapturingLink link_;
  WaybillEntry entry_;
  // Declared after link_ and entry_, so both exist when the saver is built from them.
  CWaybillSaver saver_{link_, entry_};
  MessageSink page_, camera_;
};

// A new waybill gives four statements in a fixed order: the add call, the piece rows, the UPDATE
// of extra texts and, because goodsChanged is set, the goods rows.
TEST_F(WaybillSaveTest, NewWaybillCallAndRows) {
  entry_.goods = {Goods("T'shirt", 3, 5.5), Goods("Cap", 1, 2)};
  entry_.goodsChanged = true;
  ASSERT_EQ(CWaybillSaver::Outcome::Saved, saver_.Save()) << Utf8FromWide(boxes_.LastText());
  ASSERT_EQ(4u, link_.sent.size());
  // Wrapped in Gbk because the call carries the two Chinese place names, which are sent as GBK.
  EXPECT_EQ(Gbk("{?=CALL brantle.dbo.cp_client_rec_fast_add(" + Joined(ExpectedAddArguments()) +
                ")}"),
            link_.sent[0]);
  // The id 501 returned by the call is the irid of every row. Piece rows are numbered from 1 in
  // wpos (the 1 after the three zeros).
  EXPECT_EQ(
      "INSERT INTO brantle.dbo.client_rec_weight_detail(irid,ilong,iwidth,iheight,iweight,"
      "npercent,cno,famount,fcost,ibag,wpos,cgoods,iquantity,iprice,crno,cnum,cgoodsa,cgcodea,"
      "cgcodeb,cgcodec,fgcustom,fgcrate) select 501,40,30,20,1500,100,'BR0000001-1',0,0,0,1,'',0,0,"
      "'','','','','','',0.00,0.0000 ",
      link_.sent[1]);
  EXPECT_EQ(
      "UPDATE brantle.dbo.client_rec SET ctrans='Trans''1',cbearer='',cunit='PCS',csidcard='',"
      "cridcard='',fgweight=0.800,fgoodsc=0.00 WHERE irid=501",
      link_.sent[2]);
  // Goods rows are numbered from 0 in wpos, carry prices at two decimals and are joined with union
  // all into one INSERT.
  EXPECT_EQ(
      "INSERT INTO brantle.dbo.client_rec_goods(wpos,irid,cgoods,cunit,iquantity,fprice,cgoodsa,"
      "cgcodea,cgcodeb,cgcodec,fgcustom,fgcrate,fgweight) select 0,501,'T''shirt','PCS',3,5.50,'',"
      "'','','',0.00,0.0000,0.500 union all select 1,501,'Cap','PCS',1,2.00,'','','','',0.00,"
      "0.0000,0.500 ",
      link_.sent[3]);
  // The page and the camera window each get a copy with the new id.
  auto& atPage = Delivered(page_, 1);
  ASSERT_EQ(1u, atPage.size());
  EXPECT_EQ(WM_PAGE_NOTIFY, atPage[0].message);
  // A save notifies the page with 1; the Delete test shows 0 for a deletion.
  EXPECT_EQ(1u, atPage[0].wParam);
  ASSERT_NE(nullptr, atPage[0].record);
  EXPECT_EQ(501, atPage[0].record->waybill.irID);
  EXPECT_STREQ("BR0000001", atPage[0].record->waybill.cNum);
  auto& atCamera = Delivered(camera_, 1);
  ASSERT_EQ(1u, atCamera.size());
  EXPECT_EQ(WM_CAPTURE_PARCEL, atCamera[0].message);
  EXPECT_EQ(7u, atCamera[0].wParam);
  ASSERT_NE(nullptr, atCamera[0].record);
  EXPECT_EQ(501, atCamera[0].record->waybill.irID);
}

// A loaded waybill is changed with fast_mod, and its goods lines are deleted and inserted again,
// which gives five statements.
TEST_F(WaybillSaveTest, LoadedWaybillSendsTheShortCallAndReplacesItsGoods) {
  entry_.loadedId = 88;
  entry_.loaded.waybill.irID = 88;
  entry_.goods = {Goods("Cap", 1, 2)};
  entry_.goodsChanged = true;
  link_.procedureResult = 88;
  ASSERT_EQ(CWaybillSaver::Outcome::Saved, saver_.Save());
  std::vector<std::string> args = ExpectedAddArguments();
  // Erased from the highest position down, so each number still names the original argument;
  // removing 7 first would shift argument 8 onto 7.
  for (int number : {106, 105, 104, 103, 83, 41, 39, 8, 7}) args.erase(args.begin() + number - 1);
  ASSERT_EQ(107u, args.size());
  // The call starts with the waybill's id where the add call had the customer.
  args[0] = "88";
  ASSERT_EQ(5u, link_.sent.size());
  EXPECT_EQ(Gbk("{?=CALL brantle.dbo.cp_client_rec_fast_mod(" + Joined(args) + ")}"),
            link_.sent[0]);
  EXPECT_EQ("DELETE brantle.dbo.client_rec_goods WHERE irid=88", link_.sent[3]);
  EXPECT_EQ(0u, link_.sent[4].rfind("INSERT INTO brantle.dbo.client_rec_goods(", 0));
  // No camera message for a waybill that existed before.
  Delivered(page_, 1);
  QCoreApplication::processEvents();
  EXPECT_TRUE(camera_.received.empty());
}

// Quotes in the user name, the kind code, cLwh and the station are doubled
// like every other text.
TEST_F(WaybillSaveTest, EveryTextIsQuoted) {
  // A kind code with a quote checks argument 8.
  CServiceKind odd("Z'Z");
  entry_.kind = &odd;
  entry_.customerStation = "S'Z";
  // With no pieces, the typed size text at index 64 is what goes out, so its trailing quote can be
  // checked.
  entry_.pieces.clear();
  entry_.texts[64] = u"1*2*3'";
  ASSERT_EQ(CWaybillSaver::Outcome::Saved, saver_.Save());
  const std::string& call = link_.sent[0];
  EXPECT_NE(std::string::npos, call.find(",'O''Neil','Z''Z',"));
  EXPECT_NE(std::string::npos, call.find(",'1*2*3''',"));
  EXPECT_NE(std::string::npos, call.find(",'REF1','S''Z',0,0,"));
}

// Each case changes one field of a passing entry and must stop with one message box before any
// statement is sent.
TEST_F(WaybillSaveTest, ChecksStopBeforeAnythingIsSent) {
  struct Case {
    const char* name;
    std::function<void(WaybillEntry&)> change;
    int message;
  } cases[] = {
      {"date before 2000", [](WaybillEntry& e) { e.dateText = u"1999.12.31"; }, 120021},
      {"no kind", [](WaybillEntry& e) { e.kind = nullptr; }, 120022},
      {"no customer", [](WaybillEntry& e) { e.customerId = 0; }, 120023},
      {"short number", [](WaybillEntry& e) { e.texts[2] = u"BR1"; }, 120027},
      {"declared value beyond 32 bits",
       [](WaybillEntry& e) {
         // 12.50 was sent as 1250, so 100000 is sent as 10000000, and 1000 of those come to 10^10,
         // past 2^32 = 4294967296.
         e.texts[28] = u"100000";
         e.texts[27] = u"1000";
       },
       21354},
      {"dimensions longer than the field",
       [](WaybillEntry& e) {
         // "123456*123456*123456" is 20 characters, longer than the size field.
         e.pieces = {Piece(123456, 123456, 123456, 100, "")};
       },
       21355},
  };
  // The entry is refilled each time, so only the one change of the case makes the save stop.
  for (const Case& c : cases) {
    FilledEntry();
    c.change(entry_);
    link_.sent.clear();
    boxes_.Clear();
    EXPECT_EQ(CWaybillSaver::Outcome::Stopped, saver_.Save()) << c.name;
    EXPECT_TRUE(link_.sent.empty()) << c.name;
    ASSERT_EQ(1u, boxes_.Count()) << c.name;
    const std::u16string expected = AppLanguage().Text(c.message);
    // Only the first four characters are compared, so any text the saver formats into or after the
    // message does not matter.
    EXPECT_EQ(expected.substr(0, 4), boxes_.LastText().substr(0, 4)) << c.name;
  }
  // A text too long for its field stops with the length message.
  FilledEntry();
  // 17 characters, one more than the field takes.
  entry_.texts[40] = u"ABCDEFGHIJKLMNOPQ";
  link_.sent.clear();
  EXPECT_EQ(CWaybillSaver::Outcome::Stopped, saver_.Save());
  EXPECT_TRUE(link_.sent.empty());
  // A reserve number that is no number is refused naming its field, never
  // sent as 0; a decimal keeps its integer part.
  FilledEntry();
  entry_.texts[23] = u"12号";
  link_.sent.clear();
  boxes_.Clear();
  EXPECT_EQ(CWaybillSaver::Outcome::Stopped, saver_.Save());
  EXPECT_TRUE(link_.sent.empty());
  // The message names the field through its caption text, so the operator can see which field was
  // refused.
  EXPECT_EQ(AppLanguage().TextWithString(610000, AppLanguage().Text(WaybillFieldCaption(23))),
            boxes_.LastText());
}

TEST_F(WaybillSaveTest, NumbersFromTheKindsSeries) {
  // iidgen 20003: series 3 into the waybill number, series 2 into the
  // transfer number.
  kind_.idGenLow = 3;
  kind_.idGenHigh = 2;
  entry_.texts[2].clear();
  // Queue order matches the request order: the waybill number first, then the transfer number.
  link_.numbers = {"N3000001", "T2000001"};
  ASSERT_EQ(CWaybillSaver::Outcome::Saved, saver_.Save());
  ASSERT_EQ(2u, link_.numberRequests.size());
  EXPECT_EQ(3u, link_.numberRequests[0].first);
  EXPECT_EQ(2u, link_.numberRequests[1].first);
  EXPECT_NE(std::string::npos, link_.sent[0].find(",'N3000001','T2000001',"));

  // No series and no number slot: series 999.
  FilledEntry();
  // Both series 0 with no number slot shown give series 999.
  kind_.idGenLow = kind_.idGenHigh = 0;
  entry_.texts[2].clear();
  link_.numberRequests.clear();
  // 11 characters, so it counts as fetched.
  link_.numbers = {"99900000001"};
  ASSERT_EQ(CWaybillSaver::Outcome::Saved, saver_.Save());
  ASSERT_EQ(1u, link_.numberRequests.size());
  EXPECT_EQ(999u, link_.numberRequests[0].first);

  // A transfer number of 6 characters (result 0) is no transfer number: the
  // waybill number stands in for it.
  FilledEntry();
  kind_.idGenLow = 0;
  kind_.idGenHigh = 2;
  link_.sent.clear();
  // The typed number BR0000001 is kept, so only the transfer number is asked for, and this
  // 6-character reply gives 0.
  link_.numbers = {"T20001"};
  ASSERT_EQ(CWaybillSaver::Outcome::Saved, saver_.Save());
  EXPECT_NE(std::string::npos, link_.sent[0].find(",'BR0000001','BR0000001',")) << link_.sent[0];
  EXPECT_EQ(std::string::npos, link_.sent[0].find("T20001"));

  // A number request that gives nothing stops the save at the 7-character rule.
  FilledEntry();
  entry_.texts[2].clear();
  // With the slot shown and nothing queued, FetchNumber gives an empty number, and the save stops
  // on the number length as in the "short number" case.
  entry_.showsNumberSlot = true;
  link_.sent.clear();
  EXPECT_EQ(CWaybillSaver::Outcome::Stopped, saver_.Save());
  EXPECT_TRUE(link_.sent.empty());
}

// Piece weights are in grams and are sent in kilograms at three decimals: 2000 → 2.000.
TEST_F(WaybillSaveTest, PiecesGiveTheActualWeight) {
  entry_.itemCount = 1;
  entry_.pieces = {Piece(0, 0, 0, 2000, "P1"), Piece(0, 0, 0, 3000, "P2")};
  ASSERT_EQ(CWaybillSaver::Outcome::Saved, saver_.Save());
  // Only the first piece counts with an item count of 1; fWeightb is argument 36.
  EXPECT_NE(std::string::npos, link_.sent[0].find(",0.000,'',2.000,0,"));
  FilledEntry();
  // Three items: 100 + 200 + 300 g = 600 g gives 0.600 in the call.
  entry_.itemCount = 3;
  entry_.pieces = {Piece(1, 1, 1, 100, "A"), Piece(1, 1, 1, 200, "B"), Piece(1, 1, 1, 300, "C")};
  link_.sent.clear();
  ASSERT_EQ(CWaybillSaver::Outcome::Saved, saver_.Save());
  const std::string& rows = link_.sent[1];
  EXPECT_NE(std::string::npos, rows.find("'A',0,0,0,1,"));
  EXPECT_NE(std::string::npos, rows.find("union all select 501,1,1,1,200,100,'B',0,0,0,2,"));
  EXPECT_NE(std::string::npos, rows.find("'C',0,0,0,3,"));
  EXPECT_NE(std::string::npos, link_.sent[0].find(",0.000,'',0.600,0,"));
}

// The price reply goes into the amount (argument 14, 80.00), and the three surcharges 10, 5 and 2
// go into arguments 44 to 46.
TEST_F(WaybillSaveTest, PriceAndSurcharges) {
  // A new waybill without an amount is priced; the surcharges are added.
  entry_.texts[5].clear();
  // No surcharge is stored on the waybill yet, so none is taken off before the new ones are added.
  entry_.loaded.waybill.faRemote = 0;
  link_.priceAnswers = true;
  link_.price.price = 80;
  link_.price.salePrice = 76;
  link_.price.addOn = 10;
  link_.price.customs = 5;
  link_.price.other = 2;
  link_.price.discount = 5;
  ASSERT_EQ(CWaybillSaver::Outcome::Saved, saver_.Save());
  // One price request, since the amount was empty.
  EXPECT_EQ(1, link_.priceRequests);
  EXPECT_NE(std::string::npos, link_.sent[0].find(",1.500,80.00,'Amy',"));
  EXPECT_NE(std::string::npos, link_.sent[0].find(",0.00,63.00,10.00,5.00,2.00,0.0000,"));

  // A loaded waybill whose amount already holds its surcharges keeps it when
  // it is not priced again; a changed surcharge counts by its difference.
  FilledEntry();
  entry_.loadedId = 90;
  // The stored amount 115 already holds these surcharges of 10 and 5; they are unchanged, so
  // 115.00 goes out as it is.
  entry_.loaded.waybill.faRemote = 10;
  entry_.loaded.waybill.faPack = 5;
  entry_.texts[5] = u"115.00";
  link_.sent.clear();
  link_.procedureResult = 90;
  ASSERT_EQ(CWaybillSaver::Outcome::Saved, saver_.Save());
  EXPECT_NE(std::string::npos, link_.sent[0].find(",1.500,115.00,'Amy',"));
}

// Each negative procedure result maps to its own message; -4 has none and shows the server's error
// text, here message 20023 with 1.
TEST_F(WaybillSaveTest, ProcedureRefusals) {
  struct Case {
    int32_t result;
    int message;  // 0: the server's error text
  } cases[] = {{-1, 120030}, {-2, 20024}, {-3, 120031}, {-5, 120032}, {-6, 120033},
               {-7, 120034}, {-8, 120035}, {-10, 120036}, {-4, 0}};
  for (const Case& c : cases) {
    FilledEntry();
    link_.sent.clear();
    boxes_.Clear();
    link_.procedureResult = c.result;
    EXPECT_EQ(CWaybillSaver::Outcome::Stopped, saver_.Save()) << c.result;
    // Only the call goes out: no row statement is sent after a refusal.
    EXPECT_EQ(1u, link_.sent.size()) << c.result;  // no rows after a refusal
    const std::u16string expected =
        c.message ? AppLanguage().Text(c.message) : AppLanguage().TextWithNumber(20023, 1);
    EXPECT_EQ(expected, boxes_.LastText()) << c.result;
  }
  QCoreApplication::processEvents();
  // No refusal notifies the page.
  EXPECT_TRUE(page_.received.empty());
}

// A pickup order's goods lines, taken into a new waybill, are saved with it
// without the goods dialog being opened.
TEST_F(WaybillSaveTest, PickupOrderGoodsAreSavedWithTheWaybill) {
  // Fills the entry from a pickup-order reply; its goods lines carry no unit, so the rows send ''.
  quickentry::TakePreInputReply(
      "{\"ReturnValue\":1,\"icID\":7,\"cNum\":\"BR0000001\","
      "\"GoodsList\":[{\"ixQuantity\":2,\"fxPrice\":3.5,\"cxGoods\":\"Shirt\"},"
      "{\"ixQuantity\":1,\"fxPrice\":9,\"cxGoods\":\"Cap\"}]}",
      entry_);
  ASSERT_EQ(CWaybillSaver::Outcome::Saved, saver_.Save()) << Utf8FromWide(boxes_.LastText());
  // A new waybill has no old lines, so no DELETE is sent.
  EXPECT_TRUE(link_.StartingWith("DELETE brantle.dbo.client_rec_goods").empty());
  const auto inserts = link_.StartingWith("INSERT INTO brantle.dbo.client_rec_goods");
  ASSERT_EQ(1u, inserts.size());
  EXPECT_NE(std::string::npos, inserts[0].find("select 0,501,'Shirt','',2,3.50,")) << inserts[0];
  EXPECT_NE(std::string::npos, inserts[0].find("union all select 1,501,'Cap','',1,9.00,")) << inserts[0];
  // The lines are stored, so the flag is cleared and the next save does not send them again.
  EXPECT_FALSE(entry_.goodsChanged);
}

// The goods INSERT fails after the DELETE of the old lines went through:
// the operator is told, nothing is reported as saved, the form keeps its
// values and saving again stores the lines.
TEST_F(WaybillSaveTest, FailedGoodsRowsAreReportedAndSavedAgain) {
  entry_.loadedId = 88;
  entry_.loaded.waybill.irID = 88;
  entry_.goods = {Goods("Cap", 1, 2)};
  entry_.goodsChanged = true;
  link_.procedureResult = 88;
  // Only the goods INSERT is refused, after the call, the piece rows, the UPDATE and the DELETE
  // have been accepted.
  link_.refuse = [](const std::string& sql) {
    return sql.rfind("INSERT INTO brantle.dbo.client_rec_goods", 0) == 0;
  };
  bool cleared = false;
  bool printed = false;
  saver_.clearForm = [&] { cleared = true; };
  saver_.printAfterSave = [&](const InputWaybillRecord&) { printed = true; };
  EXPECT_EQ(CWaybillSaver::Outcome::PartlySaved, saver_.Save());
  // Message 21350 names the part that failed by the text of 21352, the goods lines.
  EXPECT_EQ(AppLanguage().TextWithString(21350, AppLanguage().Text(21352)), boxes_.LastText());
  EXPECT_FALSE(cleared);
  EXPECT_FALSE(printed);
  EXPECT_TRUE(entry_.goodsChanged);
  EXPECT_EQ(1u, entry_.goods.size());
  // The number stays in the form, so the second save changes the same waybill.
  EXPECT_EQ(u"BR0000001", entry_.texts[2]);
  QCoreApplication::processEvents();
  EXPECT_TRUE(page_.received.empty());

  link_.refuse = nullptr;
  link_.sent.clear();
  EXPECT_EQ(CWaybillSaver::Outcome::Saved, saver_.Save());
  // The second save sends the whole sequence again, the DELETE included, then runs the callbacks
  // held back the first time.
  ASSERT_EQ(5u, link_.sent.size());
  EXPECT_EQ("DELETE brantle.dbo.client_rec_goods WHERE irid=88", link_.sent[3]);
  EXPECT_TRUE(cleared);
  EXPECT_TRUE(printed);
  EXPECT_EQ(1u, Delivered(page_, 1).size());
}

// A new waybill whose piece rows failed is on the server: the next save
// changes it (fast_mod with its id) instead of adding a second one, keeps
// the fetched number and only then tells the camera window.
TEST_F(WaybillSaveTest, NewWaybillWithFailedPiecesIsCompletedNotDoubled) {
  // With the number cleared and series 3, one number is fetched before the call.
  entry_.texts[2].clear();
  kind_.idGenLow = 3;
  link_.numbers = {"N3000009"};
  link_.refuse = [](const std::string& sql) {
    return sql.rfind("INSERT INTO brantle.dbo.client_rec_weight_detail", 0) == 0;
  };
  EXPECT_EQ(CWaybillSaver::Outcome::PartlySaved, saver_.Save());
  EXPECT_EQ(AppLanguage().TextWithString(21350, AppLanguage().Text(21351)), boxes_.LastText());
  // The id from the add call is kept as the loaded id, so the next save uses fast_mod instead of
  // adding a second waybill.
  EXPECT_EQ(501, entry_.loadedId);
  EXPECT_EQ(u"N3000009", entry_.texts[2]);
  QCoreApplication::processEvents();
  EXPECT_TRUE(camera_.received.empty());

  link_.refuse = nullptr;
  link_.sent.clear();
  ASSERT_EQ(CWaybillSaver::Outcome::Saved, saver_.Save());
  EXPECT_EQ(0u, link_.sent[0].rfind("{?=CALL brantle.dbo.cp_client_rec_fast_mod(501,", 0));
  EXPECT_NE(std::string::npos, link_.sent[0].find("'N3000009'"));
  // The fetched number is reused: still the one request from the first save.
  EXPECT_EQ(1u, link_.numberRequests.size());
  EXPECT_EQ(1u, Delivered(camera_, 1).size());
}

// Answering No to the confirmation sends nothing and returns false; Yes sends one delete call with
// the id and the station flag.
TEST_F(WaybillSaveTest, Delete) {
  entry_.loadedId = 61;
  link_.station = true;
  link_.procedureResult = 61;
  boxes_.QueueAnswer(platform::kIdNo);
  EXPECT_FALSE(saver_.Delete());
  EXPECT_TRUE(link_.sent.empty());
  boxes_.QueueAnswer(platform::kIdYes);
  EXPECT_TRUE(saver_.Delete());
  ASSERT_EQ(1u, link_.sent.size());
  EXPECT_EQ("{?=CALL brantle.dbo.cp_client_rec_fast_del(61,1)}", link_.sent[0]);
  auto& atPage = Delivered(page_, 1);
  // A deletion notifies the page with 0, and the record carries the deleted id.
  EXPECT_EQ(0u, atPage[0].wParam);
  ASSERT_NE(nullptr, atPage[0].record);
  EXPECT_EQ(61, atPage[0].record->waybill.irID);
  // After a deletion the entry no longer refers to a loaded waybill.
  EXPECT_EQ(0, entry_.loadedId);

  // The refusal codes do not map in step: -18 gives 180114 and -40 gives 180118. -9 has no message
  // of its own and shows the server text.
  struct Case {
    int32_t result;
    int message;
  } cases[] = {{-1, 180101}, {-8, 180108}, {-10, 180110}, {-13, 180113}, {-18, 180114},
               {-19, 180115}, {-20, 180116}, {-30, 180117}, {-40, 180118}, {-9, 0}};
  for (const Case& c : cases) {
    entry_.loadedId = 61;
    link_.procedureResult = c.result;
    boxes_.Clear();
    boxes_.QueueAnswer(platform::kIdYes);
    EXPECT_FALSE(saver_.Delete()) << c.result;
    EXPECT_EQ(c.message ? AppLanguage().Text(c.message) : AppLanguage().TextWithNumber(20023, 1),
              boxes_.LastText())
        << c.result;
    // A refused delete leaves the entry on the same waybill.
    EXPECT_EQ(61, entry_.loadedId);
  }
}

// The cases show the order: iFid is checked before iFcid and nState (the third case), iQid=3 alone
// gives 120044, and nState=1 alone gives 120047. Missing keys count as zero, and all zero gives 0.
TEST_F(WaybillSaveTest, RefusalOrderOfTheWaybillReply) {
  struct Case {
    const char* reply;
    int message;
  } cases[] = {
      {"{\"iFid\":0,\"iPid\":0,\"iIid\":0,\"iQid\":3,\"iFsid\":0,\"iFcid\":0,\"nState\":0}", 120044},
      {"{\"iFid\":0,\"iPid\":0,\"iIid\":0,\"iQid\":0,\"iFsid\":0,\"iFcid\":0,\"nState\":1}", 120047},
      {"{\"iFid\":2,\"iPid\":0,\"iIid\":0,\"iQid\":0,\"iFsid\":0,\"iFcid\":1,\"nState\":1}", 120041},
      {"{\"iFid\":0,\"iPid\":0,\"iIid\":0,\"iQid\":0,\"iFsid\":0,\"iFcid\":1,\"nState\":0}", 120046},
      {"{\"iFid\":0,\"nState\":0}", 0},
      // The first occurrence at any depth counts, a key inside a text never.
      {"{\"WeightList\":[{\"iPid\":4}],\"iPid\":0,\"nState\":0}", 120042},
      {"{\"cMemo\":\"\\\"iFid\\\":1\",\"iFid\":0,\"nState\":0}", 0},
  };
  // The last two cases: iPid inside WeightList is found first and gives 120042 although the
  // top-level iPid is 0, while "iFid":1 inside the cMemo text is skipped.
  for (const Case& c : cases) EXPECT_EQ(c.message, EditRefusalMessageId(c.reply)) << c.reply;
}

// The numbers shown in the form read as the printf text read as GBK.
TEST(FormattedNumberTest, SameAsThePrintfTextDecoded) {
  const double values[] = {0.0, -0.0, 1.005, -1.005, 95, 2.5, 123456789.125, -2147483648.0,
                           1e300, -1e-300, std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  for (const char* format : {"%.2f", "%.3f"}) {
    for (double v : values) {
      char text[64];
      std::snprintf(text, sizeof text, format, v);
      EXPECT_EQ(WideFromGbk(text), FormattedNumber(format, v)) << format << " " << text;
    }
  }
  EXPECT_EQ(u"95.00", FormattedNumber("%.2f", 95));
  EXPECT_EQ(u"-0.000", FormattedNumber("%.3f", -0.0));
}

// The volume letter goes once onto a size text: a text that ends in a class
// letter already (a loaded one) keeps it as it is.
TEST(WaybillSizeTextTest, TheVolumeLetterIsAppendedOnce) {
  // The cases show W, D and E taken as class letters: a text ending in one is kept, and an empty
  // text gets just the letter. The letter X and 0 are never appended, and a text ending in X or in
  // lowercase w still gets the letter.
  const struct {
    const char* lwh;
    char letter;
    const char* stored;
  } cases[] = {
      {"60*40*30", 'W', "60*40*30W"}, {"60*40*30W", 'W', "60*40*30W"}, {"60*40*30D", 'W', "60*40*30D"},
      {"W", 'W', "W"},                {"", 'W', "W"},                  {"", 'E', "E"},
      {"60*40*30", 0, "60*40*30"},    {"60*40*30", 'X', "60*40*30"},   {"60*40*30X", 'T', "60*40*30XT"},
      {"60*40*30w", 'S', "60*40*30wS"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.stored, WithVolumeLetter(c.lwh, c.letter)) << c.lwh << " + " << int(c.letter);
}

// The volume shown in cubic metres reads back as the cubic centimetres it
// came from: three decimals where they hold it, six where they would not.
TEST(WaybillSizeTextTest, VolumeInCubicMetresKeepsItsCubicCentimetres) {
  // 72000 cm³ is 0.072 m³ exactly, so three decimals hold it; 72345 cm³ needs six, 0.072345, so
  // that 72345 reads back.
  const struct {
    int32_t cubicCentimetres;
    const char16_t* text;
  } cases[] = {{0, u"0.000"},          {72000, u"0.072"},     {72345, u"0.072345"},
               {1, u"0.000001"},       {999, u"0.000999"},    {2500000, u"2.500"},
               {2100000000, u"2100.000"}, {2099999999, u"2099.999999"}};
  for (const auto& c : cases) EXPECT_EQ(c.text, CubicMetresText(c.cubicCentimetres)) << c.cubicCentimetres;
}

TEST_F(WaybillSaveTest, LoadForEditingFillsTheEntry) {
  // iPrice 1250 should come back as "12.50" and iCubic 2500000 as "2.500"; cMoney has four
  // characters so that the cut can be seen.
  link_.record =
      "{\"ReturnValue\":1,\"irID\":61,\"icID\":7,\"dDate\":\"2023-07-05 00:00:00\","
      "\"cZizKind\":\"ZIZ\",\"cNum\":\"BR0000061\",\"fAmount\":95,\"fWeight\":1.5,"
      "\"iPrice\":1250,\"iCubic\":2500000,\"iQuantity\":2,\"iItem\":2,\"cMoney\":\"USDX\","
      "\"fAccord\":95,\"nState\":0,\"iFid\":0,\"cTrans\":\"T3\","
      "\"WeightList\":[{\"ixLong\":1,\"ixWeight\":100},{\"ixLong\":2,\"ixWeight\":200}],"
      "\"GoodsList\":[]}";
  std::string switched;
  int32_t selected = 0;
  // The customer and the kind from the record are handed to these callbacks: icID 7 and cZizKind
  // "ZIZ".
  saver_.selectCustomer = [&](int32_t id) { selected = id; return true; };
  saver_.switchKind = [&](std::string_view code) { switched = code; };
  ASSERT_TRUE(saver_.LoadForEditing(61, true));
  EXPECT_EQ(7, selected);
  EXPECT_EQ("ZIZ", switched);
  EXPECT_EQ(61, entry_.loadedId);
  EXPECT_EQ(2023, entry_.loaded.waybill.year);
  EXPECT_EQ(7, entry_.loaded.waybill.month);
  EXPECT_EQ(5, entry_.loaded.waybill.day);
  // The date text keeps the first 15 characters of dDate, while year, month and day are read from
  // it as numbers.
  EXPECT_EQ(u"2023-07-05 00:0", entry_.dateText);
  EXPECT_EQ(u"BR0000061", entry_.texts[2]);
  EXPECT_EQ(u"95.00", entry_.texts[5]);
  EXPECT_EQ(u"1.500", entry_.texts[4]);
  EXPECT_EQ(u"12.50", entry_.texts[28]);
  EXPECT_EQ(u"2.500", entry_.texts[57]);
  EXPECT_EQ(u"T3", entry_.texts[17]);
  // Text 51 comes out empty.
  EXPECT_TRUE(entry_.texts[51].empty());
  EXPECT_EQ(95.0, entry_.loaded.waybill.fAccord);
  EXPECT_EQ(u"USD", entry_.money);  // payment codes cut to 3
  ASSERT_EQ(2u, entry_.pieces.size());
  EXPECT_EQ(200, entry_.pieces[1].ixWeight);
  EXPECT_TRUE(entry_.goods.empty());

  // iQid 3 refuses editing with 120044, the same message EditRefusalMessageId gives for it, and
  // the load returns false.
  link_.record = "{\"ReturnValue\":1,\"icID\":7,\"iQid\":3,\"nState\":0}";
  boxes_.Clear();
  EXPECT_FALSE(saver_.LoadForEditing(62, false));
  EXPECT_EQ(AppLanguage().Text(120044), boxes_.LastText());
  // An empty record fails the load without any message box.
  link_.record.clear();
  boxes_.Clear();
  EXPECT_FALSE(saver_.LoadForEditing(63, false));
  EXPECT_EQ(0u, boxes_.Count());
}

}  // namespace
