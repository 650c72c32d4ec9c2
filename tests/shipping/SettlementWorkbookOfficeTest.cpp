// The settlement statement workbook made through the office suite from the
// stand-in's template "客户结算" and the first customer's March statement,
// its cells compared with a golden file; two exports in the same second
// keep their own files.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "office/ExcelSession.h"
#include "office/OfficeSuite.h"
#include "print/TemplateModel.h"
#include "refdata/ColumnCatalog.h"
#include "shipping/SettlementPage.h"
#include "shipping/SettlementWorkbook.h"
#include "tests/server/StandInLinkSuite.h"
#include "tests/shell/ShellTestSupport.h"
#include "ui/ViewHost.h"

namespace {

namespace fs = std::filesystem;

class LinkHost : public CViewHost {
 public:
  QSize ScreenSize() const override { return QSize(1280, 800); }
  CServerLink* ServerLink() override { return link; }
  CServerLink* link = nullptr;
};

// The suite's home and profile are those of the program's one office
// environment (ShippingOfficeEnvironment.cpp).

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every non-empty cell of the workbook's sheet as "R<row>C<column>\t<text>"
// lines (UTF-8).
std::string Cells(const std::u16string& file) {
  CExcelSession session;
  EXPECT_EQ(session.OpenForReading(file), 1) << Utf8FromWide(session.LastError());
  std::string out;
  const int rows = session.UsedRowCount();
  const int columns = session.UsedColumnCount();
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= columns; ++c) {
      const std::u16string text = session.CellTextTo(r, c, 4096);
      if (!text.empty())
        out += "R" + std::to_string(r) + "C" + std::to_string(c) + "\t" + Utf8FromWide(text) + "\n";
    }
  }
  session.Close();
  return out;
}

}  // namespace

// Page 5 with its statement template on a stand-in of the suite's own
// (Suite gives its options).
template <typename Suite>
class StatementWorkbookFixture : public testsupport::StandInLinkSuite<Suite> {
 protected:
  void SetUp() override {
    shelltest::LoadProgramLanguage("00");
    ASSERT_NO_FATAL_FAILURE(this->OpenLink("00", "PC-WB"));
    ASSERT_GT(this->link_.Login(u"admin", u"admin123", 0), 0);
    catalog_.Build(AppLanguage());
    host_.link = &this->link_;
    customer_.id = 1;
    customer_.unitName = GbkFromWide(u"深圳华南贸易有限公司");
    customer_.account = "C001";
    customer_.taxNumber = "91440300MA5XXXXX1";
    customer_.phone = "0755-88880001";
    ASSERT_EQ(model_.Fetch(this->link_, this->folder_.string() + "/"), 1);

    page_.host = &host_;
    page_.index = 5;
    page_.catalog = &catalog_;
    page_.clientDetail = [this](int32_t) { return &customer_; };
    page_.statementTemplate = [this] { return &model_; };
    page_.workbookFolder = (this->folder_ / "DATA_TEMP").string() + "/";
    page_.now = [] { return int64_t{1767960000}; };  // 2026-01-09
    page_.openFile = [this](const std::u16string& file) {
      opened_.push_back(file);
      return openable_;
    };
    page_.CreatePageWindow(nullptr, QSize(1270, 700));
    page_.OnPageCreated();
  }

  // The March 2024 statement of the customer.
  bool RunMarch(const ClientDetail& customer) {
    settlement::StatementConditions c;
    c.customerId = static_cast<uint32_t>(customer.id);
    c.dateFrom = u"2024.03.01 0:0:0.0";
    c.dateTo = u"2024.03.31 23:59:59.998";
    c.state = 13;  // below 3
    return page_.RunStatement(customer, c);
  }

  void Exec(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(this->server_->Database().c_str(), &db));
    sqlite3_busy_timeout(db, 5000);
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr)) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }

  CColumnCatalog catalog_;
  LinkHost host_;
  ClientDetail customer_;
  CTemplateModel model_{GbkFromWide(u"客户结算"), GbkFromWide(u"客户结算")};
  CSettlementPage page_;
  std::vector<std::u16string> opened_;
  bool openable_ = true;
};

class SettlementWorkbookOffice : public StatementWorkbookFixture<SettlementWorkbookOffice> {
 public:
  static constexpr const char* kRootName = "brantle-statement-workbook";
};

TEST_F(SettlementWorkbookOffice, TheStatementWorkbookHoldsEveryColumn) {
  CSettlementPage& page = page_;
  std::vector<std::u16string>& opened = opened_;
  ASSERT_TRUE(RunMarch(customer_));

  page.OnPrintInvoice(0);
  ASSERT_EQ(opened.size(), 1u) << (boxes_.Count() ? Utf8FromWide(boxes_.LastText()) : "");
  EXPECT_EQ(boxes_.Count(), 1u) << "the path is shown before the work";
  EXPECT_EQ(boxes_.LastText(), opened[0]);
  const std::string cells = Cells(opened[0]);
  const fs::path golden = fs::path(BRANTLE_SOURCE_DIR) / "tests/shipping/SettlementWorkbook.golden.txt";
  // The golden file is written by hand and checked before it is committed;
  // a differing workbook is left beside the build to be read against it.
  if (cells != ReadFile(golden))
    std::ofstream(BRANTLE_BINARY_DIR "/SettlementWorkbook.actual.txt", std::ios::binary) << cells;
  EXPECT_EQ(cells, ReadFile(golden));
  EXPECT_EQ(cells.find('\''), std::string::npos) << "no cell shows an apostrophe";

  // A second export in the same second writes a file of its own.
  page.OnPrintInvoice(1);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_NE(opened[1], opened[0]);
  EXPECT_TRUE(fs::exists(fs::path(Utf8FromWide(opened[0]))));
  EXPECT_TRUE(fs::exists(fs::path(Utf8FromWide(opened[1]))));

  // A workbook the desktop cannot open is told with its path, after the
  // path shown before the work.
  openable_ = false;
  boxes_.Clear();
  page.OnPrintInvoice(1);
  ASSERT_EQ(opened.size(), 3u);
  ASSERT_EQ(boxes_.Count(), 2u);
  EXPECT_EQ(boxes_.Messages()[0].text, opened[2]);
  EXPECT_EQ(boxes_.LastText(), u"结算单已保存为 " + opened[2] + u"，但无法打开它。");
  EXPECT_TRUE(fs::exists(fs::path(Utf8FromWide(opened[2]))));
}

// Grid texts the sheet would read as formulas ("=1+1", "+1+1", "-A1",
// "@SUM(1)") are written as those texts; the amounts beside them stay
// numbers and the waybill number keeps its zeros.
TEST(SettlementWorkbookFormulas, GridTextsThatReadAsFormulasStayText) {
  const fs::path folder =
      fs::temp_directory_path() / ("brantle-statement-formulas-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  settlement::StatementData data;
  // Empty cells between them, as a statement's unused columns are.
  data.rows = {{u"1", u"0012", u"", u"=1+1", u"", u"+1+1", u"", u"-A1", u"", u"@SUM(1)", u"45.00", u"-12"},
               {u"合计", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"45.00", u""}};
  data.waybillNoColumn = 1;
  data.amountColumn = 10;
  settlement::WorkbookSettings settings;
  settings.firstRow = 2;
  TemplateItem title;
  title.row = 1;
  title.column = 1;
  title.text = GbkFromWide(u"[客户账号]");
  data.customer.account = "C001";
  const settlement::WorkbookPlan plan = settlement::PlanStatement(data, settings, {title});
  const std::u16string file = (folder / "statement.xls").u16string();
  {
    CExcelSession session;
    ASSERT_EQ(session.CreateWorkbook(u"data4list", file, {}, false), 1);
    settlement::WriteStatement(session, plan);
    ASSERT_EQ(session.SaveAndClose(), 1) << Utf8FromWide(session.LastError());
  }
  EXPECT_EQ(Cells(file),
            "R1C1\tC001\nR2C1\t1\nR2C2\t0012\nR2C4\t=1+1\nR2C6\t+1+1\nR2C8\t-A1\nR2C10\t@SUM(1)\n"
            "R2C11\t45\nR2C12\t-12\nR3C1\t合计\nR3C11\t45\n");
  fs::remove_all(folder);
}

// Customer B's statement written after customer A's, B's balance query
// refused by the server: the workbook shows no balance at all (never A's),
// and the operator is told.
TEST_F(SettlementWorkbookOffice, AStatementWhoseBalanceCannotBeReadShowsNone) {
  ASSERT_TRUE(RunMarch(customer_));
  page_.OnPrintInvoice(0);
  ASSERT_EQ(opened_.size(), 1u);
  const std::string balanceOfA = "R17C1\t结算余额：500.00  可用余额：-4372.00\n";
  ASSERT_NE(Cells(opened_[0]).find(balanceOfA), std::string::npos);

  ClientDetail b;
  b.id = 2;
  b.unitName = "Shenzhen Bright Electronics";
  b.account = "C002";
  ASSERT_TRUE(RunMarch(b));
  // The server refuses the balance query: its column is gone.
  Exec("ALTER TABLE client_arc RENAME COLUMN fdeposit TO fdeposit_gone");
  boxes_.Clear();
  page_.OnPrintInvoice(0);
  Exec("ALTER TABLE client_arc RENAME COLUMN fdeposit_gone TO fdeposit");
  ASSERT_EQ(opened_.size(), 2u);
  const std::string cells = Cells(opened_[1]);
  EXPECT_NE(cells.find("C002"), std::string::npos) << cells;
  EXPECT_EQ(cells.find("500.00"), std::string::npos) << cells;
  EXPECT_EQ(cells.find("4372.00"), std::string::npos) << cells;
  EXPECT_NE(cells.find("\t结算余额：  可用余额：\n"), std::string::npos) << cells;
  ASSERT_GE(boxes_.Count(), 2u);
  EXPECT_EQ(boxes_.Messages()[0].text, opened_[1]);
  EXPECT_EQ(boxes_.LastText(), AppLanguage().Text(kStatementWithoutBalanceText));
}

// A stand-in that sends at most five rows a reply and refuses every later
// page of a list (its text asks on from a record id).
class SettlementWorkbookCutOffice : public StatementWorkbookFixture<SettlementWorkbookCutOffice> {
 public:
  static constexpr const char* kRootName = "brantle-statement-workbook-cut";
  static std::vector<std::string> StandInOptions() {
    return {"--page-rows", "5", "--fail-query-for", " AND a\\.irid>[1-9]"};
  }
};

// A statement whose later pages failed is shown as far as it came and said
// to stop short; its workbook, whose rows and totals would be those of part
// of the statement, is refused with the same text and nothing is written.
TEST_F(SettlementWorkbookCutOffice, AStatementThatStopsShortWritesNoWorkbook) {
  ASSERT_TRUE(RunMarch(customer_));
  ASSERT_EQ(boxes_.Count(), 1u);
  const std::u16string cut = AppLanguage().TextWithNumber(kListIncompleteText, 5);
  EXPECT_EQ(boxes_.LastText(), cut);
  EXPECT_EQ(page_.grid->RowCount(), 6) << "five rows and the totals row";
  boxes_.Clear();
  page_.OnPrintInvoice(0);
  ASSERT_EQ(boxes_.Count(), 1u) << Utf8FromWide(boxes_.Messages()[0].text);
  EXPECT_EQ(boxes_.LastText(), cut);
  EXPECT_TRUE(opened_.empty());
  std::error_code ec;
  EXPECT_TRUE(!fs::exists(page_.workbookFolder, ec) || fs::is_empty(page_.workbookFolder, ec));
}
