// The payment form's refusals against the stand-in: a payment the server
// does not find (330049) or that belongs to a customer of another station
// than the login's (330050) is not loaded, and a save is refused without
// anything sent for a loaded payment of waybills whose list is empty
// (330057), without a customer (330058) and with a date that is no date
// (330059).

#include <gtest/gtest.h>

#include <QSize>

#include <memory>
#include <string>

#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "server/ServerLink.h"
#include "shipping/PaymentDlg.h"
#include "shipping/PaymentPage.h"
#include "tests/refdata/RepositoryLanguage.h"
#include "tests/server/StandInDatabase.h"
#include "tests/server/StandInLinkSuite.h"
#include "ui/ViewHost.h"

namespace {

using testsupport::CountOnDatabase;
using testsupport::ExecOnDatabase;

class RefusalHost : public CViewHost {
 public:
  QSize ScreenSize() const override { return QSize(1280, 800); }
  CServerLink* ServerLink() override { return link; }
  CServerLink* link = nullptr;
};

class PaymentRefusalsStandIn : public testsupport::StandInLinkSuite<PaymentRefusalsStandIn> {
 public:
  static constexpr const char* kRootName = "brantle-payment-refusals";

 protected:
  // Logs in as `account` (admin: no station; zhang: station SZ) and opens
  // page 9.
  void Open(std::u16string_view account, std::u16string_view password) {
    ASSERT_TRUE(refdatatest::LoadRepositoryLanguage(AppLanguage(), "00"));
    ASSERT_NO_FATAL_FAILURE(OpenLink("00", "PC-PAYREFUSE"));
    ASSERT_GT(link_.Login(account, password, 0), 0);
    host_.link = &link_;
    page_ = std::make_unique<CPaymentPage>();
    page_->host = &host_;
    page_->index = 9;
    page_->CreatePageWindow(nullptr, QSize(1270, 700));
    page_->OnPageCreated();
  }
  payment::CPaymentForm& Form() { return page_->dialog->Form(); }

  int64_t Payments() { return CountOnDatabase(server_->Database(), "SELECT COUNT(*) FROM client_fee"); }
  int64_t Fee(int32_t ifid) {
    return CountOnDatabase(server_->Database(),
                           "SELECT CAST(ffee*100 AS INTEGER) FROM client_fee WHERE ifid=" + std::to_string(ifid));
  }

  RefusalHost host_;
  std::unique_ptr<CPaymentPage> page_;
};

// Payment 4 of the sample belongs to customer 2.
TEST_F(PaymentRefusalsStandIn, LoadsRefusedForAMissingPaymentAndAnotherStation) {
  ASSERT_NO_FATAL_FAILURE(Open(u"zhang", u"zhang123"));
  const std::string db = server_->Database();
  ASSERT_TRUE(ExecOnDatabase(db, "UPDATE client_arc SET cstation='GZ' WHERE icid=2"));
  ASSERT_EQ(1, Form().LoadCustomer(1));
  const int32_t customerBefore = Form().customerId;
  const int32_t paymentBefore = Form().ifid;

  const struct {
    int32_t ifid;
    int text;
  } cases[] = {{999999, 330049}, {4, 330050}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ifid);
    boxes_.Clear();
    EXPECT_EQ(0, Form().LoadPayment(c.ifid, true));
    ASSERT_EQ(1u, boxes_.Count());
    EXPECT_EQ(AppLanguage().Text(c.text), boxes_.LastText());
    EXPECT_EQ(customerBefore, Form().customerId);
    EXPECT_EQ(paymentBefore, Form().ifid);
  }

  // Of the login's own station the same payment loads, with its customer.
  ASSERT_TRUE(ExecOnDatabase(db, "UPDATE client_arc SET cstation='SZ' WHERE icid=2"));
  boxes_.Clear();
  EXPECT_EQ(1, Form().LoadPayment(4, true));
  EXPECT_EQ(0u, boxes_.Count());
  EXPECT_EQ(4, Form().ifid);
  EXPECT_EQ(2, Form().customerId);
}

TEST_F(PaymentRefusalsStandIn, SavesRefusedBeforeAnythingIsSent) {
  ASSERT_NO_FATAL_FAILURE(Open(u"admin", u"admin123"));
  const std::string db = server_->Database();
  const int64_t payments = Payments();

  // No customer chosen.
  Form().NewPayment();
  Form().fields.amount = u"100";
  boxes_.Clear();
  EXPECT_EQ(0, Form().SavePayment());
  EXPECT_EQ(AppLanguage().Text(330058), boxes_.LastText());

  // A date that is no date.
  ASSERT_EQ(1, Form().LoadCustomer(2));
  Form().NewPayment();
  Form().fields.amount = u"100";
  Form().fields.date = u"kein Datum";
  boxes_.Clear();
  EXPECT_EQ(0, Form().SavePayment());
  EXPECT_NE(std::u16string::npos, boxes_.LastText().find(AppLanguage().Text(330059)))
      << Utf8FromWide(boxes_.LastText());
  EXPECT_EQ(payments, Payments());

  // A payment of waybills (kind 0) whose waybills are no longer on it.
  ASSERT_TRUE(ExecOnDatabase(db, "UPDATE client_rec SET ifid=0,bpay=0 WHERE ifid=4;"
                                 "UPDATE client_fee SET dpdate=datetime('now','localtime') WHERE ifid=4"));
  ASSERT_EQ(1, Form().LoadPayment(4, true));
  ASSERT_TRUE(Form().editable);
  EXPECT_TRUE(Form().payList.rows.empty());
  Form().fields.amount = u"1";
  boxes_.Clear();
  EXPECT_EQ(0, Form().SavePayment());
  EXPECT_EQ(AppLanguage().Text(330057), boxes_.LastText());
  EXPECT_EQ(20000, Fee(4));
  EXPECT_EQ(payments, Payments());
}

}  // namespace
