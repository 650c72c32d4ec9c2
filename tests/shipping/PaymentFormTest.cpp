// The payment form without a server: the moves between the lists, the
// amount rules, the foreign-currency amounts, the number list and the
// refusals before anything is sent.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/LanguageTable.h"
#include "platform/MessageBox.h"
#include "shipping/PaymentForm.h"
#include "tests/refdata/RepositoryLanguage.h"

namespace {

using namespace payment;

// Answers the unpaid query with fixed rows and records every call.
class FakeLink : public PaymentLink {
 public:
  std::string Query(std::string_view sql, const std::vector<uint32_t>&) override {
    queries.emplace_back(sql);
    if (sql.find("bpay=0") != std::string_view::npos)
      return R"({"ReturnValue":14,"iTotal":4,"bEnd":true,"List":[)"
             R"({"0":1,"3":10.10,"2":1,"4":"2023-03-05 00:00:00","5":"BR1","6":0},)"
             R"({"0":2,"3":20.20,"2":2,"4":"2024-03-09 00:00:00","5":"BR2","6":1},)"
             R"({"0":3,"3":0,"2":3,"4":"2024-04-01 00:00:00","5":"BR3","6":0},)"
             R"({"0":4,"3":5.05,"2":4,"4":"2024-03-20 00:00:00","5":"BR1","6":0}]})";
    if (sql.find("FROM brantle.dbo.client_fee WHERE ifid=") != std::string_view::npos)
      return loadReply;
    if (sql.find("BR404") != std::string_view::npos) return forceReply;
    // Payment 9's records come in two chunks; the second may fail.
    if (sql.find(" AND ifid=9 ") != std::string_view::npos) {
      if (sql.find("irid>0 ") != std::string_view::npos)
        return R"({"ReturnValue":14,"iTotal":2,"bEnd":false,"List":[)"
               R"({"0":11,"3":1.50,"2":1,"4":"2024-03-01 00:00:00","5":"PR11","6":0},)"
               R"({"0":12,"3":2.50,"2":1,"4":"2024-03-02 00:00:00","5":"PR12","6":0}]})";
      if (failRecordChunk) return {};
      return R"({"ReturnValue":14,"iTotal":1,"bEnd":true,"List":[)"
             R"({"0":13,"3":3.00,"2":1,"4":"2024-03-03 00:00:00","5":"PR13","6":0}]})";
    }
    return {};
  }
  std::string Execute(std::string_view sql, const std::vector<uint32_t>&) override {
    executed.emplace_back(sql);
    return executeReply;
  }
  std::string loadReply;     // the payment a load finds
  std::string forceReply;    // the answer to the forced look-up of BR404
  std::string executeReply;  // the answer to a save or delete (empty: none came)
  bool failRecordChunk = false;  // the second chunk of payment 9's records fails
  std::u16string LastErrorText() override { return u"server error"; }
  std::vector<std::string> queries, executed;
};

class PaymentFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(refdatatest::LoadRepositoryLanguage(AppLanguage(), "00"));
    env_.language = &AppLanguage();
    env_.hasRight = [](int, unsigned) { return true; };
    env_.dictionaryOn = [this](int n) { return n == 94 && owedMode_; };
    env_.currencyRate = [this](std::u16string_view code) { return code == u"USD" ? usdRate_ : 1.0; };
    env_.currencyKnown = [](std::u16string_view code) { return code == u"USD" || code == u"CNY"; };
    env_.importNumberList = [this] { return numbers_; };
    env_.userName = u"张三";
    form_ = std::make_unique<CPaymentForm>(link_, env_);
    form_->customerId = 1;
    form_->LoadUnpaidRecords(5000);
    form_->NewPayment();
  }

  // Payment 9 of customer 1, dated 2024-03-09, as its load finds it.
  static std::string PaymentNine(const std::string& amount, int kind, const std::string& currency,
                                 const std::string& foreign) {
    return R"({"ReturnValue":20,"iTotal":1,"bEnd":true,"List":[{"0":9,"1":)" + amount +
           R"(,"2":"FP","3":"2024-03-09 00:00:00","4":"H","5":"I","6":"","7":"","8":)" +
           std::to_string(kind) + R"(,"9":)" + amount +
           R"(,"10":0,"11":"","12":"","13":"","14":"2024-03-09 10:00:00","15":")" + currency +
           R"(","16":)" + foreign + R"(,"17":1,"18":"","19":""}]})";
  }
  // A fresh form of customer 1 on 2024-03-10, the day after payment 9.
  void FormOnTheDayAfter() {
    env_.now = [] {
      std::tm t{};
      t.tm_year = 124;
      t.tm_mon = 2;
      t.tm_mday = 10;
      return t;
    };
    form_ = std::make_unique<CPaymentForm>(link_, env_);
    form_->customerId = 1;
  }

  FakeLink link_;
  PaymentEnvironment env_;
  bool owedMode_ = false;
  double usdRate_ = 6.5;
  std::vector<std::u16string> numbers_;
  std::unique_ptr<CPaymentForm> form_;
  platform::RecordingMessageBoxService boxes_;
  platform::ScopedMessageBoxService scope_{&boxes_};
};

TEST_F(PaymentFormTest, MovesKeepTotalsInHundredths) {
  EXPECT_EQ(form_->unpaid.amount, 3535);
  form_->TakeAllUnpaid();
  EXPECT_EQ(form_->payList.Count(), 4);
  EXPECT_EQ(form_->fields.amount, u"35.35");
  EXPECT_EQ(form_->unpaid.amount, 0);
  form_->ReturnSelected({2, 4});
  EXPECT_EQ(form_->fields.amount, u"10.10");
  EXPECT_EQ(form_->unpaid.amount, 2525);
  form_->ReturnAll();
  EXPECT_EQ(form_->unpaid.Count(), 4);
  EXPECT_EQ(form_->fields.amount, u"0.00");
}

TEST_F(PaymentFormTest, OwedModeLeavesTheAmountZero) {
  owedMode_ = true;
  form_->TakeSelectedUnpaid({1, 2});
  EXPECT_EQ(form_->fields.amount, u"0.00");
  EXPECT_EQ(form_->fields.owed, u"30.30");
}

TEST_F(PaymentFormTest, MonthTakesEveryYearAndKeepsOrder) {
  form_->TakeMonth(3);
  std::vector<int32_t> taken;
  for (const RecordRow& r : form_->payList.rows) taken.push_back(r.irid);
  EXPECT_EQ(taken, (std::vector<int32_t>{1, 2, 4}));  // 2023 and 2024
  EXPECT_EQ(form_->unpaid.Count(), 1);
}

TEST_F(PaymentFormTest, NumberListTakesEveryMatchOnceAndCountsNumbers) {
  numbers_ = {u"BR1", u"BR1", u"BR9"};
  form_->TakeNumberList();
  EXPECT_EQ(form_->payList.Count(), 2);  // both rows numbered BR1
  ASSERT_EQ(boxes_.Messages().size(), 1u);
  EXPECT_EQ(boxes_.LastText(), u"共 3 个单号，移入 2 票运单。");
}

// The moves of many rows keep the order the one-row moves gave: chosen rows
// in the order chosen below the list; a month and a number list above it,
// the rows taken last standing first.
TEST_F(PaymentFormTest, ManyRowMovesKeepTheirOrder) {
  auto ids = [](const RecordList& list) {
    std::vector<int32_t> out;
    for (const RecordRow& r : list.rows) out.push_back(r.irid);
    return out;
  };
  form_->TakeSelectedUnpaid({4, 1, 99, 4});
  EXPECT_EQ(ids(form_->payList), (std::vector<int32_t>{4, 1}));
  EXPECT_EQ(ids(form_->unpaid), (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(form_->payList.amount, 1515);
  EXPECT_EQ(form_->unpaid.amount, 2020);
  form_->ReturnSelected({1});
  EXPECT_EQ(ids(form_->unpaid), (std::vector<int32_t>{2, 3, 1}));
  form_->TakeMonth(3);  // 2 (2024-03) and 1 (2023-03) above 4
  EXPECT_EQ(ids(form_->payList), (std::vector<int32_t>{2, 1, 4}));
  form_->ReturnAll();
  EXPECT_EQ(ids(form_->unpaid), (std::vector<int32_t>{3, 2, 1, 4}));
  EXPECT_EQ(form_->unpaid.amount, 3535);
  numbers_ = {u"BR2", u"BR1", u"BR2"};
  form_->TakeNumberList();
  EXPECT_EQ(ids(form_->payList), (std::vector<int32_t>{4, 1, 2}));
  EXPECT_EQ(ids(form_->unpaid), (std::vector<int32_t>{3}));
  EXPECT_EQ(boxes_.LastText(), u"共 3 个单号，移入 3 票运单。");
  form_->TakeAllUnpaid();
  EXPECT_EQ(ids(form_->payList), (std::vector<int32_t>{4, 1, 2, 3}));
  EXPECT_EQ(form_->fields.amount, u"35.35");
}

// The forced look-up of a waybill: no answer is a failure, an answer
// without the waybill is "nothing found".
TEST_F(PaymentFormTest, ForcedLookupTellsAFailureFromNothingFound) {
  form_->fields.lookup = u"BR404";
  EXPECT_EQ(form_->ForceQuery(0), 0);
  ASSERT_EQ(boxes_.Messages().size(), 1u);
  EXPECT_EQ(boxes_.LastText(), AppLanguage().TextWithString(630001, AppLanguage().Text(630005)));
  link_.forceReply = R"({"ReturnValue":1,"iTotal":0})";
  EXPECT_EQ(form_->ForceQuery(0), 0);
  EXPECT_EQ(boxes_.LastText(), AppLanguage().Text(20005));
}

TEST_F(PaymentFormTest, LookupIsUpperCasedAndLockedListsRefuse) {
  form_->fields.lookup = u"  br2 ";
  EXPECT_EQ(form_->TakeRecordByNumber(0), 1);
  EXPECT_EQ(form_->payList.Count(), 1);
  form_->locked = true;
  form_->TakeUnpaidRow(1);
  EXPECT_EQ(form_->payList.Count(), 1);
  EXPECT_EQ(boxes_.LastText(), AppLanguage().Text(21004));
}

TEST_F(PaymentFormTest, ForeignCurrencyAmounts) {
  form_->SetCurrency(u"USD");
  EXPECT_TRUE(form_->foreignVisible);
  form_->fields.foreign = u"100";
  form_->OnForeignAmountChanged();
  EXPECT_EQ(form_->fields.amount, u"650.00");
  form_->fields.amount = u"1300";
  form_->OnAmountChanged(true);
  EXPECT_EQ(form_->fields.foreign, u"200.00");
  form_->SetCurrency(u"CNY");
  EXPECT_FALSE(form_->foreignVisible);
  EXPECT_EQ(form_->rate, 1.0);
}

TEST_F(PaymentFormTest, ZeroAmountRecordAsksAndNoStopsTheSave) {
  form_->TakeUnpaidRow(3);  // amount 0
  boxes_.QueueAnswer(platform::kIdNo);
  EXPECT_EQ(form_->SavePayment(), 0);
  EXPECT_EQ(boxes_.LastText(), AppLanguage().Text(330040));
  EXPECT_TRUE(link_.executed.empty());
}

TEST_F(PaymentFormTest, FailedSaveKeepsTheForm) {
  form_->TakeSelectedUnpaid({1, 2});
  form_->fields.invoice = u"FP";
  EXPECT_EQ(form_->SavePayment(), 0);
  ASSERT_EQ(link_.executed.size(), 1u);
  EXPECT_NE(link_.executed[0].find("cp_client_fee_add_0(?,1,30.30,'FP',"), std::string::npos);
  EXPECT_EQ(boxes_.LastText(), AppLanguage().Text(21601) + u"\r\nserver error");
  EXPECT_EQ(form_->payList.Count(), 2);
  EXPECT_EQ(form_->fields.invoice, u"FP");
}

// A server that answered with an error of its own (the call rolled back) is
// named with its reason; only a save without any answer may have stored.
TEST_F(PaymentFormTest, AServerErrorShowsTheServersReason) {
  link_.executeReply = R"({"ReturnValue":-5,"cError":"rolled back: customer 1 is locked"})";
  form_->TakeSelectedUnpaid({1, 2});
  EXPECT_EQ(form_->SavePayment(), 0);
  ASSERT_EQ(boxes_.Messages().size(), 1u);
  EXPECT_EQ(boxes_.LastText(), AppLanguage().Text(22401) + u"rolled back: customer 1 is locked");
  EXPECT_EQ(form_->payList.Count(), 2);
}

// A new payment whose save is refused leaves the form as it was: the moves
// and double clicks go on working without Ctrl+D.
TEST_F(PaymentFormTest, ARefusedNewSaveLeavesTheFormAsItWas) {
  ASSERT_EQ(form_->kind, 0);
  form_->fields.amount = u"0";
  EXPECT_EQ(form_->SavePayment(), 0);  // a payment without waybills needs an amount
  EXPECT_EQ(boxes_.LastText(), AppLanguage().Text(330060) + u"\r\n");
  EXPECT_EQ(form_->kind, 0);
  form_->TakeUnpaidRow(1);
  EXPECT_EQ(form_->payList.Count(), 1);
  // The server refuses one with waybills: the same.
  link_.executeReply = R"({"ReturnValue":2,"iTotal":1,"List":[{"0":-1}]})";
  EXPECT_EQ(form_->SavePayment(), 0);
  EXPECT_EQ(form_->kind, 0);
  form_->TakeUnpaidRow(2);
  EXPECT_EQ(form_->payList.Count(), 2);
}

// A payment in a foreign currency, pasted or loaded, keeps the amount it
// came with; today's rate applies only when the foreign amount is edited.
// A memo change saved after the load stores the amount as it was.
TEST_F(PaymentFormTest, ForeignPaymentsKeepTheirAmountOnPasteAndLoad) {
  form_->SetCurrency(u"USD");
  form_->fields.foreign = u"10.00";
  form_->OnForeignAmountChanged();
  ASSERT_EQ(form_->fields.amount, u"65.00");
  form_->CopyFields();
  form_->NewPayment();
  usdRate_ = 7.0;
  form_->PasteFields();
  EXPECT_EQ(form_->fields.foreign, u"10.00");
  EXPECT_EQ(form_->fields.amount, u"65.00");
  EXPECT_EQ(form_->rate, 7.0);

  link_.loadReply = PaymentNine("65.0", 1, "USD", "10.0");
  usdRate_ = 7.25;
  FormOnTheDayAfter();
  ASSERT_EQ(form_->LoadPayment(9, false), 1);
  EXPECT_EQ(form_->currency, u"USD");
  EXPECT_EQ(form_->fields.foreign, u"10.00");
  EXPECT_EQ(form_->fields.amount, u"65.00");
  form_->fields.memo = u"memo";
  link_.executeReply = R"({"ReturnValue":2,"iTotal":1,"List":[{"0":9}]})";
  EXPECT_EQ(form_->SavePayment(), 1);
  ASSERT_EQ(link_.executed.size(), 1u);
  const std::string& call = link_.executed[0];
  EXPECT_EQ(call.rfind("{?=CALL brantle.dbo.cp_client_fee_mod_1(?,9,65.00,'FP',", 0), 0u) << call;
  EXPECT_TRUE(call.ends_with("'memo','',0,0,'','','','USD',10.00)}")) << call;
  // Editing the foreign amount re-prices at today's rate.
  form_->LoadPayment(9, false);
  form_->fields.foreign = u"20";
  form_->OnForeignAmountChanged();
  EXPECT_EQ(form_->fields.amount, u"145.00");
}

// The save of a loaded payment sends its whole list of records (one left out
// is released).  A payment whose records were not read whole refuses its
// save with the words of the load and sends nothing; its moves stay.  Loaded
// again whole, it is saved with every record.
TEST_F(PaymentFormTest, APaymentWhoseRecordsStopShortIsNotSaved) {
  link_.loadReply = PaymentNine("7.0", 0, "CNY", "7.0");
  link_.executeReply = R"({"ReturnValue":2,"iTotal":1,"List":[{"0":9}]})";
  FormOnTheDayAfter();
  const std::u16string cut = AppLanguage().TextWithNumber(kListIncompleteText, 2);

  link_.failRecordChunk = true;
  boxes_.Clear();
  ASSERT_EQ(form_->LoadPayment(9, false), 1);
  ASSERT_TRUE(form_->editable);
  EXPECT_EQ(form_->payList.Count(), 2);
  ASSERT_EQ(boxes_.Count(), 1u);
  EXPECT_EQ(boxes_.LastText(), cut);
  EXPECT_EQ(form_->SavePayment(), 0);
  EXPECT_EQ(boxes_.Count(), 2u);
  EXPECT_EQ(boxes_.LastText(), cut);
  EXPECT_TRUE(link_.executed.empty());
  // Moving records changes nothing on the server and is allowed; the save
  // stays refused with the rows the load held.
  form_->ReturnPaymentRow(12);
  EXPECT_EQ(form_->payList.Count(), 1);
  EXPECT_EQ(form_->SavePayment(), 0);
  EXPECT_EQ(boxes_.LastText(), cut);
  EXPECT_TRUE(link_.executed.empty());

  link_.failRecordChunk = false;
  boxes_.Clear();
  ASSERT_EQ(form_->LoadPayment(9, false), 1);
  EXPECT_EQ(boxes_.Count(), 0u);
  ASSERT_EQ(form_->payList.Count(), 3);
  EXPECT_EQ(form_->SavePayment(), 1);
  ASSERT_EQ(link_.executed.size(), 1u);
  const std::string& call = link_.executed[0];
  EXPECT_EQ(call.rfind("{?=CALL brantle.dbo.cp_client_fee_mod_0(?,9,7.00,'FP',", 0), 0u) << call;
  EXPECT_NE(call.find(",3,'        11        12        13',"), std::string::npos) << call;
}

// The money boxes take a plain decimal or nothing.  Any other text is
// refused at the save by the box's name, before anything is sent, and the
// conversions on screen leave the other box as it was.
TEST_F(PaymentFormTest, MoneyBoxesHoldingNoPlainDecimalAreRefused) {
  struct Case {
    const char16_t* currency;
    const char16_t* amount;
    const char16_t* foreign;
    const char16_t* refusedBox;  // the name in the message; null: saved
    const char* callEnd;         // the amount, currency and foreign amount sent
  } cases[] = {
      {u"CNY", u"1,000.00", u"0", u"收款金额", nullptr},
      {u"CNY", u"１０００", u"0", u"收款金额", nullptr},
      {u"CNY", u"100元", u"0", u"收款金额", nullptr},
      {u"CNY", u"1e3", u"0", u"收款金额", nullptr},
      {u"USD", u"650", u"1,000", u"USD", nullptr},
      {u"USD", u"650", u"100元", u"USD", nullptr},
      {u"CNY", u" 12.5 ", u"abc", nullptr, "12.50|'CNY',12.50)}"},
      {u"USD", u"650", u"100", nullptr, "650.00|'USD',100.00)}"},
      {u"USD", u"650", u"", nullptr, "650.00|'CNY',650.00)}"},
      {u"USD", u"-0.5", u"0.00", nullptr, "-0.50|'CNY',-0.50)}"},
  };
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(k);
    form_->NewPayment();
    form_->SetCurrency(c.currency);
    form_->fields.amount = c.amount;
    form_->fields.foreign = c.foreign;
    boxes_.Clear();
    link_.executed.clear();
    const int saved = form_->SavePayment();
    if (c.refusedBox) {
      EXPECT_EQ(saved, 0);
      EXPECT_TRUE(link_.executed.empty());
      ASSERT_EQ(boxes_.Count(), 1u);
      EXPECT_EQ(boxes_.LastText(), std::u16string(c.refusedBox) + u"必须是数字。");
      continue;
    }
    ASSERT_EQ(link_.executed.size(), 1u);
    const std::string& call = link_.executed[0];
    const std::string end = c.callEnd;
    const std::string amount = end.substr(0, end.find('|'));
    const std::string tail = end.substr(end.find('|') + 1);
    EXPECT_EQ(call.rfind("{?=CALL brantle.dbo.cp_client_fee_add_1(?,1," + amount + ",", 0), 0u)
        << call;
    EXPECT_TRUE(call.ends_with(tail)) << call;
  }

  // The conversions read the boxes the same way: "1,000" is no 1.
  form_->NewPayment();
  form_->SetCurrency(u"USD");
  form_->fields.amount = u"65.00";
  form_->fields.foreign = u"10.00";
  form_->fields.amount = u"1,000";
  form_->OnAmountChanged(true);
  EXPECT_EQ(form_->fields.foreign, u"10.00");
  form_->fields.foreign = u"1,000";
  form_->OnForeignAmountChanged();
  EXPECT_EQ(form_->fields.amount, u"1,000");
  form_->fields.foreign = u"１０";
  form_->OnForeignAmountChanged();
  EXPECT_EQ(form_->fields.amount, u"1,000");
  form_->TakeUnpaidRow(1);  // 10.10 owed by the list
  form_->fields.amount = u"4.10";
  form_->OnAmountChanged(false);
  EXPECT_EQ(form_->fields.owed, u"6.00");
  form_->fields.amount = u"4,10";
  form_->OnAmountChanged(false);
  EXPECT_EQ(form_->fields.owed, u"6.00");
}

}  // namespace

namespace {

TEST_F(PaymentFormTest, CopyAndPasteBringBackFieldsAndCurrency) {
  form_->SetCurrency(u"USD");
  form_->fields.invoice = u"FP-9";
  form_->fields.amount = u"65.00";
  form_->fields.foreign = u"10.00";
  form_->fields.payWay = 3;
  form_->CopyFields();
  EXPECT_TRUE(form_->copied);
  form_->NewPayment();
  EXPECT_EQ(form_->fields.invoice, u"");
  EXPECT_FALSE(form_->foreignVisible);
  form_->PasteFields();
  EXPECT_EQ(form_->fields.invoice, u"FP-9");
  EXPECT_EQ(form_->fields.amount, u"65.00");
  EXPECT_EQ(form_->fields.payWay, 3);
  EXPECT_EQ(form_->currency, u"USD");
  EXPECT_EQ(form_->rate, 6.5);
  EXPECT_TRUE(form_->foreignVisible);
}

}  // namespace
