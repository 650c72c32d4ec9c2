// The page print commands against the real print jobs, the office suite and
// a private CUPS scheduler: a print that reaches no queue is a failure the
// operator is told of, naming the document and why, in the operator's
// language.  The page's waybill, label and invoice commands run with no
// queue at all and with a queue that refuses jobs; with a queue that takes
// them the same commands print.  The scheduler needs root with
// CAP_SYS_ADMIN, as the other print tests.

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/LanguageTable.h"
#include "common/WideText.h"
#include "platform/MessageBox.h"
#include "tests/PrivateCups.h"
#include "tests/WaitUntil.h"
#include "tests/print/DoorsHost.h"
#include "tests/print/RendererCase.h"
#include "tests/refdata/RepositoryLanguage.h"
#include "ui/QuickScanPrintDlg.h"
#include "ui/ViewHost.h"
#include "ui/ViewPage.h"

using namespace printcase;

namespace {

class CupsEnvironment : public ::testing::Environment {
 public:
  static testsupport::PrivateCups& Cups() {
    static testsupport::PrivateCups cups;
    return cups;
  }
  void SetUp() override {
    ASSERT_EQ(Cups().Start(Root() / "cups", {"BrantleOpen", "BrantleShut"}), "");
    // The second queue takes no job and is stopped.
    int status = 0;
    std::string out = testsupport::RunCommand("cupsreject BrantleShut && cupsdisable BrantleShut", &status);
    ASSERT_EQ(status, 0) << out;
  }
  void TearDown() override {
    office::ShutdownOfficeSuite();
    Cups().Stop();
  }
};

// The suite starts on first use, after the scheduler, so it sees its queues.
::testing::Environment* const kOffice =
    ::testing::AddGlobalTestEnvironment(new OfficeEnvironment);
::testing::Environment* const kCups = ::testing::AddGlobalTestEnvironment(new CupsEnvironment);

class PagePrintQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    out_ = TestFolder();
    world_ = std::make_unique<CaseWorld>(kGolden / "waybill/blocks_and_lines", out_, "渠道面单");
    world_->context.keepAllIn.clear();
    world_->context.selectPrinter = [this](int, std::u16string_view) { return queue_; };
    invoice_.SetText(Gbk("运单号=B2\r\n"));
    invoice_.SetWorkbook(world_->model->Workbook());
    map_.Load(&invoice_);
    ASSERT_EQ(layout_.Load(world_->model.get(), world_->fields), 1);
    doors_ = std::make_unique<JobDoors>(*world_, layout_, map_);
    host_ = std::make_unique<DoorsHost>(doors_.get());
    page_.host = host_.get();
    page_.CreatePageWindow(nullptr, QSize(600, 400));
    page_.grid->EnableRowData(true);
    page_.grid->InsertColumn(0, 120, u"No.", 0);
    page_.grid->SetRowId(page_.grid->InsertRow(0, u"BR12000001"), 101);
    page_.grid->SetRowSelected(0, true, false);
    page_.printPause = [](int) {};
    page_.confirmPrint = [this](int, const std::u16string& message, int& copies) {
      confirmed_.push_back(message);
      copies = 1;
      return true;
    };
  }
  void TearDown() override { ASSERT_TRUE(refdatatest::LoadRepositoryLanguage(AppLanguage(), "00")); }

  // What the operator was told by the jobs (the renderers' messages).
  std::vector<std::string> JobMessages() {
    std::vector<std::string> messages;
    for (const std::string& line : world_->log)
      if (line.rfind("MSG\t", 0) == 0) messages.push_back(line.substr(4));
    world_->log.clear();
    return messages;
  }

  // Runs the page's three print commands, one after the other.
  void RunCommands() {
    page_.OnPrintWaybill();
    boxes_.QueueAnswer(platform::kIdYes);  // the label question
    page_.OnPrintLabel();
    page_.OnPrintInvoice(0);
    EXPECT_EQ(page_.printBusy, 0);
  }

  fs::path out_;
  std::u16string queue_;
  std::unique_ptr<CaseWorld> world_;
  CTemplateModel invoice_{Gbk("形式发票"), Gbk("invoice")};
  CInvoiceCellMap map_;
  CLabelLayout layout_;
  std::unique_ptr<JobDoors> doors_;
  std::unique_ptr<DoorsHost> host_;
  CViewPage page_;
  std::vector<std::u16string> confirmed_;
  platform::RecordingMessageBoxService boxes_;
  platform::ScopedMessageBoxService scoped_{&boxes_};
};

TEST_F(PagePrintQueue, NoQueueAndARefusingQueueAreReportedInEnglish) {
  ASSERT_TRUE(refdatatest::LoadRepositoryLanguage(AppLanguage(), "01"));
  const std::vector<std::string> noQueue = {
      "The waybill BR12000001 was not printed: there is no print queue.",
      "The labels of waybill BR12000001 were not printed: there is no print queue.",
      "The proforma invoice of waybill BR12000001 was not printed: there is no print queue.",
  };
  queue_.clear();
  RunCommands();
  EXPECT_EQ(JobMessages(), noQueue);
  // The label loop names what it left unprinted.
  EXPECT_EQ(boxes_.LastText(), u"These waybills were not printed: 101");
  EXPECT_EQ(confirmed_.back(), u"Only one waybill is selected.");

  queue_ = u"BrantleShut";
  RunCommands();
  EXPECT_EQ(JobMessages(),
            (std::vector<std::string>{
                "The waybill BR12000001 was not printed: the print queue BrantleShut refused the job.",
                "The labels of waybill BR12000001 were not printed: the print queue BrantleShut "
                "refused the job.",
                "The proforma invoice of waybill BR12000001 was not printed: the print queue "
                "BrantleShut refused the job.",
            }));
}

TEST_F(PagePrintQueue, ChineseOperatorAndAQueueThatPrints) {
  ASSERT_TRUE(refdatatest::LoadRepositoryLanguage(AppLanguage(), "00"));
  queue_.clear();
  page_.OnPrintWaybill();
  EXPECT_EQ(JobMessages(), std::vector<std::string>{"运单BR12000001没有打印：没有打印队列。"});

  // A queue that takes jobs: every command prints and nobody is told.
  const auto pdfs = [] {
    size_t n = 0;
    for (auto& e : fs::directory_iterator(CupsEnvironment::Cups().PdfFolder()))
      n += e.path().extension() == ".pdf" ? 1 : 0;
    return n;
  };
  const size_t before = pdfs();
  queue_ = u"BrantleOpen";
  size_t boxesBefore = boxes_.Count();
  RunCommands();
  EXPECT_EQ(JobMessages(), std::vector<std::string>{});
  EXPECT_EQ(boxes_.Count(), boxesBefore + 1) << "only the label question";
  EXPECT_EQ(confirmed_.back(), u"仅选中一票。");
  EXPECT_TRUE(testsupport::WaitUntil([&] { return pdfs() >= before + 3; }, testsupport::kWaitLimit))
      << CupsEnvironment::Cups().ErrorLog();
}

// A kept document whose store fails after its workbook was made (the file
// opened in a suite meanwhile: its lock file appears while the job runs,
// from one of its hooks) is not written: the operator hears the session's
// reason and no count says written.
TEST_F(PagePrintQueue, AKeptWorkbookThatWasNotStoredIsNotCountedAsWritten) {
  ASSERT_TRUE(refdatatest::LoadRepositoryLanguage(AppLanguage(), "01"));
  const std::string notStored = Utf8(AppLanguage().Text(20037));
  auto openElsewhere = [](const fs::path& file) {
    WriteFile(file.parent_path() / (".~lock." + file.filename().string() + "#"), "clerk,desk,,;");
  };

  // Invoices to files, into the day folder, counted by the page: opened
  // elsewhere when the job asks for its printer.
  const fs::path invoice = out_ / "INVOICE_BR12000001.xls";
  world_->context.selectPrinter = [&](int, std::u16string_view) {
    openElsewhere(invoice);
    return queue_;
  };
  page_.OnPrintInvoice(1);
  EXPECT_EQ(JobMessages(), std::vector<std::string>{notStored});
  std::u16string counted = AppLanguage().Text(120055);
  ReplaceAllW(counted, u"%1", u"0");
  ReplaceAllW(counted, u"%2", doors_->InvoiceFolder());
  EXPECT_EQ(boxes_.LastText(), counted);
  EXPECT_EQ(page_.printBusy, 0);
  EXPECT_FALSE(fs::exists(invoice));

  // A waybill kept in a folder, opened elsewhere when its first picture is
  // placed: not done.
  const fs::path kept = out_ / "kept";
  const fs::path waybill = kept / "BR12000001.xls";
  world_->context.pictured = [&](std::u16string_view, int, int, double, double) {
    openElsewhere(waybill);
  };
  EXPECT_EQ(doors_->PrintWaybill(101, 0, 0, 1, CaseWorld::NameOfPath(kept)), 0);
  EXPECT_EQ(doors_->LastPrintFailure(), kNotStored);
  EXPECT_EQ(JobMessages(), std::vector<std::string>{notStored});
  EXPECT_FALSE(fs::exists(waybill));
}

// Doors that find the scanned number among the local records.
class ScanDoors : public JobDoors {
 public:
  using JobDoors::JobDoors;
  int32_t FindLocalRecord(std::string_view, int) override { return 101; }
};

// A waybill deleted at the server: its single print (from a page, the
// doors' single invoice, the quick scan dialog) tells the operator it was
// not printed, in the words of a run of several, and the scan box does not
// turn green.
TEST_F(PagePrintQueue, ASinglePrintOfAWaybillDeletedAtTheServerIsSaid) {
  ASSERT_TRUE(refdatatest::LoadRepositoryLanguage(AppLanguage(), "00"));
  world_->replies.erase(101);
  queue_ = u"BrantleOpen";
  const std::u16string said = u"以下运单没有打印：101";

  page_.OnPrintWaybill();
  EXPECT_EQ(boxes_.Count(), 1u);
  EXPECT_EQ(boxes_.LastText(), said);
  EXPECT_EQ(page_.printBusy, 0);
  EXPECT_EQ(doors_->PrintOneInvoice(101, 1), 0);
  EXPECT_EQ(boxes_.Count(), 2u);
  EXPECT_EQ(boxes_.LastText(), said);
  // The several-invoice print lists it as well.
  page_.OnPrintInvoice(0);
  EXPECT_EQ(boxes_.Count(), 3u);
  EXPECT_EQ(boxes_.LastText(), said);

  ScanDoors scanDoors(*world_, layout_, map_);
  CQuickScanPrintDlg dlg(&scanDoors);
  dlg.show();
  dlg.activateWindow();
  dlg.ScanEdit()->setFocus();
  QTest::keyClicks(dlg.ScanEdit(), "BR12000001");
  QTest::keyClick(dlg.ScanEdit(), Qt::Key_Return);
  // The waybill and the invoice say it; the label job names the record it
  // could not read.
  EXPECT_EQ(boxes_.Count(), 5u);
  EXPECT_EQ(boxes_.LastText(), said);
  EXPECT_EQ(JobMessages(), std::vector<std::string>{"以下运单读取失败，没有打印标签：101"});
  EXPECT_EQ(dlg.lastScanOk, 0);
  EXPECT_EQ(dlg.ScanEdit()->text(), QStringLiteral("BR12000001"));
  EXPECT_EQ(dlg.ScanEdit()->selectedText(), QStringLiteral("BR12000001"));
  QDir().mkpath(BRANTLE_BINARY_DIR "/screenshots");
  EXPECT_TRUE(dlg.grab().save(
      QStringLiteral(BRANTLE_BINARY_DIR "/screenshots/quick_scan_print_record_missing.png")));
}

}  // namespace
