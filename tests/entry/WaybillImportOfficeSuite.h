#pragma once
// The fixture of the waybill import's end-to-end tests: a program folder with
// the format list and mapping files, the stand-in, the quick-entry page, and
// the import run with the file dialog answered by keys.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/office/OfficeTestEnv.h"
#include "common/FixedField.h"
#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "entry/ImportFormats.h"
#include "entry/ImportProgressDlg.h"
#include "entry/QuickEntryDlg.h"
#include "entry/QuickEntryPage.h"
#include "entry/WaybillImport.h"
#include "office/ExcelSession.h"
#include "platform/QtMessageBox.h"
#include "refdata/RecordStores.h"
#include "server/ServerLink.h"
#include "shell/BrantleClientApp.h"
#include "tests/QtTestSupport.h"
#include "tests/entry/EntryTestSupport.h"
#include "tests/shell/StandInSuite.h"
#include "ui/ListGrid.h"
#include "ui/ViewHost.h"

namespace importoffice {

namespace fs = std::filesystem;

// W and U8 convert between UTF-8 and UTF-16 through QString; N formats an integer with
// std::to_string, so it only ever passes ASCII digits through WideFromGbk.
inline std::u16string W(const char* utf8) { return QString::fromUtf8(utf8).toStdU16String(); }
inline std::string U8(const std::u16string& w) { return QString::fromStdU16String(w).toStdString(); }
inline std::u16string N(long long v) { return WideFromGbk(std::to_string(v)); }
// A message as the message box shows it: its line breaks without CR.
inline std::string Shown(std::u16string text) {
  // Removing every CR makes "a\r\nb" read as "a\nb", so expected texts built with CRLF compare
  // equal to what the box shows.
  std::erase(text, u'\r');
  return U8(text);
}

// Page host: it hands pages the application and its print doors, and reports a fixed 1280×768
// screen so layout does not depend on the test machine's display.
class TestHost : public CViewHost {
 public:
  explicit TestHost(CBrantleClientApp* app) : app_(app) {}
  CBrantleClientApp* Application() override { return app_; }
  CPrintDoors* PrintDoors() override { return &app_->PrintDoors(); }
  QSize ScreenSize() const override { return QSize(1280, 768); }

 private:
  CBrantleClientApp* app_;
};

// Rows of a query over the stand-in's database, every column as UTF-8 text.
inline std::vector<std::vector<std::string>> Query(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_busy_timeout(db, 5000);
  // The collation is registered so SQL touching columns declared with it can be prepared. It
  // compares the common prefix by bytes, then the shorter side first: "ab" against "abc" gives
  // memcmp 0, then 2 - 3 = -1.
  sqlite3_create_collation(db, "TSQL", SQLITE_UTF8, nullptr,
                           [](void*, int n1, const void* a, int n2, const void* b) {
                             int c = std::memcmp(a, b, static_cast<size_t>(std::min(n1, n2)));
                             return c ? c : n1 - n2;
                           });
  sqlite3_stmt* st = nullptr;
  std::vector<std::vector<std::string>> rows;
  // A statement that fails to prepare adds a non-fatal failure and yields no rows, so the caller's
  // own size checks report it too.
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sqlite3_errmsg(db) << " in " << sql;
  } else {
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        const unsigned char* t = sqlite3_column_text(st, c);
        // SQL NULL columns come back as empty strings, never as missing cells.
        row.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
      }
      rows.push_back(std::move(row));
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

// The mapping files this project ships with its import: column mode, and
// header mode with a channel block.
const char kColumnMapping[] =
    "列字段识别模式=0\r\n记录数据开始行=2\r\n<列字段对应关系定义开始>\r\n"
    "运单号=A\r\n目的地=B\r\n网络渠道=C\r\n重量=D\r\n收件人=E\r\n收件地址=F\r\n收件国家=G\r\n"
    "物品描述=H\r\n物品数量=I\r\n物品单价=J\r\n付款方式=K\r\n参考号=L\r\n发件证照号=M\r\n"
    "收件证照号=N\r\n代收货款返回=O\r\n物品净重=P\r\n物品单位=Q\r\n业务日期=R\r\n托运备注=S\r\n"
    "备注=T\r\n#件数=U\r\n<列字段对应关系定义结束>\r\n";
// Mode 1 picks columns by header text rather than by letter; the trailing block maps channel names
// to kind codes. The header-mode test expects the "#" entry to be absent from the page's channel
// list.
const char kHeaderMapping[] =
    "列字段识别模式=1\r\n记录数据开始行=2\r\n<列字段对应关系定义开始>\r\n"
    "运单号=Tracking No\r\n目的地=Destination\r\n网络渠道=Channel\r\n重量=Weight (kg)\r\n"
    "收件人=Consignee\r\n<列字段对应关系定义结束>\r\n"
    "<网络渠道对应开始>\r\n空运=IMP75A 经济=IMP75B #停用=IMP75C\r\n<网络渠道对应结束>\r\n";
const char kFormatList[] =
    "<运单记录导入格式配置开始>\r\n"
    "XLS,\"import_columns.txt\",\"按列导入\",936\r\n"
    "XLS,\"import_headers.txt\",\"按表头导入\",936\r\n"
    "csv,\"import_columns.txt\",\"CSV 文件\",0\r\n"
    "<运单记录导入格式配置结束>\r\n";

// Binary mode keeps the CRLF line ends exactly as the constants spell them.
inline void WriteGbk(const fs::path& file, const char* utf8) {
  std::ofstream(file, std::ios::binary) << GbkFromWide(W(utf8));
}

// One sheet row: columns A .. T of the column mapping.
using SheetRow = std::vector<std::u16string>;

class WaybillImportOffice : public shelltest::StandInSuite {
 protected:
  void SetUp() override {
    StandInSuite::SetUp();
    if (HasFatalFailure()) return;
    std::ofstream(folder_.Path() / "ZizTolvane.ini", std::ios::binary)
        << shelltest::StandInConfigText(server_->Port(), "PC-IMPORT");
    WriteGbk(folder_.Path() / "input_set.txt", kFormatList);
    WriteGbk(folder_.Path() / "import_columns.txt", kColumnMapping);
    WriteGbk(folder_.Path() / "import_headers.txt", kHeaderMapping);
    app_.SetProgramFolder(folder_.Folder());
    ASSERT_EQ(1, app_.Link().Init(folder_.Folder()));
  }
  // Kept apart from SetUp so each test chooses its language before logging in. The DATA folder is
  // created before the two stores are opened in it. The runner answers every box with Ok and, when
  // boxShot_ is set, shows and captures it first.
  void Start(const std::string& language) {
    shelltest::LoadProgramLanguage(language);
    ASSERT_GT(app_.Link().Login(u"admin", u"admin123", 0), 0);
    ASSERT_TRUE(app_.LoadServiceKinds());
    app_.RefreshClientList();
    app_.RefreshDestinations();
    fs::create_directories(folder_.Path() / "DATA");
    ASSERT_GE(app_.InputRecords().Open(folder_.Path() / "DATA/recinput.dat"), 0);
    ASSERT_GE(app_.GoodsLines().Open(folder_.Path() / "DATA/recgoods.dat"), 0);
    boxes_.SetBoxRunner([this](QMessageBox& box) {
      shown_.push_back(box.text().toStdU16String());
      if (!boxShot_.isEmpty()) {
        box.show();
        entrytest::SaveScreenshot(box, boxShot_);
      }
      return static_cast<int>(QMessageBox::Ok);
    });
  }
  // The page goes before logout, while the link it may still use is logged in.
  void TearDown() override {
    page_.reset();
    app_.Link().Logout();
  }

  // Assigning page_ destroys any earlier page before the new one is created at index 0.
  CQuickEntryPage& OpenPage() {
    page_ = std::make_unique<CQuickEntryPage>();
    page_->host = &host_;
    page_->index = 0;
    page_->CreatePageWindow(nullptr, QSize(1280, 720));
    page_->OnPageCreated();
    page_->show();
    QApplication::setActiveWindow(page_.get());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(page_.get()));
    return *page_;
  }
  QWidget* Focus() const { return QApplication::focusWidget(); }
  // ASCII goes through keyClick. Other characters, such as the Chinese customer name, are sent as
  // press and release events carrying only their text with Key_unknown.
  void Type(QWidget* target, const QString& text) {
    for (QChar c : text) {
      if (c.unicode() < 128) {
        QTest::keyClick(target, c.toLatin1());
      } else {
        QTest::sendKeyEvent(QTest::Press, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
      }
    }
  }
  // The customer typed and its suggestion taken with Enter.
  void TypeCustomer() {
    CQuickEntryDlg& form = *page_->Form();
    form.CustomerEdit()->setFocus();
    Type(form.CustomerEdit(), QStringLiteral("导入样例"));
    ASSERT_TRUE(form.ClientPopup()->isVisible());
    QTest::keyClick(form.CustomerEdit(), Qt::Key_Return);
    ASSERT_EQ(75001, form.Entry().customerId);
  }

  // The workbook of the rows under a header row.
  std::u16string Workbook(const std::string& name, const std::vector<SheetRow>& rows) {
    // Headers fill row 1 and data starts at row 2, matching the mappings' start row. Empty cells
    // are not written, so they stay blank in the sheet. With the overwrite question off, a rerun
    // replaces an earlier file.
    const std::u16string path = (officetest::TestFolder() / name).u16string();
    CExcelSession book;
    book.SetOverwriteQuestion(false);
    EXPECT_EQ(1, book.CreateWorkbook({}, path, {}, false)) << U8(book.LastError());
    const char* headers[] = {"单号", "目的地", "渠道", "重量", "收件人", "地址", "国家", "品名",
                             "数量", "单价", "付款", "参考号", "发件证件", "收件证件", "代收返回",
                             "净重", "单位", "日期", "托运备注", "备注"};
    for (int c = 0; c < 20; ++c) book.SetCellText(1, c + 1, W(headers[c]));
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t c = 0; c < rows[r].size(); ++c)
        if (!rows[r][c].empty())
          book.SetCellText(static_cast<int>(r) + 2, static_cast<int>(c) + 1, rows[r][c]);
    EXPECT_EQ(1, book.SaveAndClose()) << U8(book.LastError());
    return path;
  }

  // Runs the import command and answers the file dialog with keys: the
  // path typed into its name box, the format chosen in its type list.
  void ImportWithKeys(const std::u16string& path, int formatIndex, const QString& dialogShot) {
    // The single-shot runs inside the modal loop that OnImportExcel starts, so the dialog is
    // looked for only after it is open.
    bool answered = false;
    QTimer::singleShot(0, [&] {
      QFileDialog* dialog = nullptr;
      testsupport::WaitUntil([&] {
        dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        return dialog != nullptr;
      });
      if (dialog == nullptr) return;
      auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      // The dialog's widgets are found by object name; when either is absent the dialog is
      // rejected so the command still ends and answered stays false.
      if (types == nullptr || name == nullptr) {
        dialog->reject();
        return;
      }
      const fs::path file(path);
      dialog->setDirectory(QString::fromStdU16String(file.parent_path().u16string()));
      types->setFocus();
      // The type list is assumed to start at its first entry, so formatIndex Down presses choose
      // that entry: 2 reaches the CSV line of kFormatList.
      for (int i = 0; i < formatIndex; ++i) QTest::keyClick(types, Qt::Key_Down);
      name->setCompleter(nullptr);  // the name as typed, not as completed
      name->setFocus();
      Type(name, QString::fromStdU16String(file.filename().u16string()));
      if (!dialogShot.isEmpty()) entrytest::SaveScreenshot(*dialog, dialogShot);
      QTest::keyClick(name, Qt::Key_Return);
      answered = true;
      // A dialog that did not take the file fails the case instead of
      // waiting for ever.
      QTimer::singleShot(static_cast<int>(testsupport::kWaitLimit.count()), dialog, [dialog] {
        if (dialog->isVisible()) dialog->reject();
      });
    });
    page_->OnImportExcel();
    EXPECT_TRUE(answered);
  }

  std::string Db() const { return server_->Database(); }

  // Members are destroyed in reverse order: page_ goes first, host_ before the app_ it points at,
  // and scope_ before the boxes_ it installed.
  shelltest::TempFolder folder_;
  platform::QtMessageBoxService boxes_;
  platform::ScopedMessageBoxService scope_{&boxes_};
  std::vector<std::u16string> shown_;
  QString boxShot_;
  CBrantleClientApp app_;
  TestHost host_{&app_};
  std::unique_ptr<CQuickEntryPage> page_;
};

}  // namespace importoffice
