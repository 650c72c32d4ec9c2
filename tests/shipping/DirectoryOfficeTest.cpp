// The directory's workbooks through the office suite (label office): the
// exported template has the first eleven headings; a sheet filled by the
// operator, with 备注 added, imports through the page.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <cstring>
#include <memory>

#include "../office/OfficeTestEnv.h"
#include "common/LanguageTable.h"
#include "common/TemplateFolder.h"
#include "common/TextCodec.h"
#include "office/ExcelSession.h"
#include "platform/MessageBox.h"
#include "refdata/DirectoryTable.h"
#include "shell/AppSettings.h"
#include "shell/BrantleClientApp.h"
#include "shipping/DirectoryForm.h"
#include "shipping/DirectoryPage.h"
#include "shipping/DirectoryRecordDlg.h"
#include "tests/refdata/RepositoryLanguage.h"
#include "ui/ViewHost.h"

using namespace officetest;

namespace {

// The program's one office environment (holding the suite) is registered by
// another case file of this program.

class ScreenHost : public CViewHost {
 public:
  // A fixed 1280x720 screen keeps the page layout the same on every machine that runs the test.
  QSize ScreenSize() const override { return QSize(1280, 720); }
};

// Page 4 over the directory, hosted as the view hosts it.
void OpenPage(CDirectoryPage& page, CViewHost& host, CDirectoryIndex& index) {
  // Index, host and directory are set before the window is created; OnPageCreated then runs as it
  // would after creation.
  page.index = 4;
  page.host = &host;
  page.SetDirectory(&index);
  page.CreatePageWindow(nullptr, QSize(1280, 720));
  page.OnPageCreated();
}

TEST(DirectoryWorkbooks, TemplateThenImportThroughThePage) {
  // Message texts and button labels compared below come from repository language "00".
  ASSERT_TRUE(refdatatest::LoadRepositoryLanguage(AppLanguage(), "00"));
  // Message boxes are recorded instead of shown while the scope object lives, so LastText() can be
  // checked.
  platform::RecordingMessageBoxService boxes;
  platform::ScopedMessageBoxService scope{&boxes};
  const fs::path folder = TestFolder();
  const fs::path file = folder / "名录格式.xls";
  std::u16string error;
  // On failure, the export's error text is converted to UTF-8 for the assertion message.
  ASSERT_TRUE(ExportDirectoryTemplate(file.u16string(), error)) << Utf8FromWide(error);

  {
    CExcelSession book;
    ASSERT_EQ(1, book.OpenForReading(file.u16string()));
    // Row 1 holds the headings: 编码 in column 1, 短信电话 in column 11, and column 12 is still empty.
    EXPECT_EQ(u"编码", book.CellTextTo(1, 1, 64));
    EXPECT_EQ(u"短信电话", book.CellTextTo(1, 11, 64));
    EXPECT_EQ(u"", book.CellTextTo(1, 12, 64));
    book.Close();
  }

  // The operator fills two rows and adds 备注 in column 12.
  const fs::path filled = folder / "filled.xls";
  {
    CExcelSession book;
    // The filled workbook is created from the exported template file, so it starts with the same
    // eleven headings.
    ASSERT_EQ(1, book.CreateWorkbook(u"名录格式", filled.u16string(), file.u16string(), false))
        << Utf8FromWide(book.LastError());
    book.SetCellString(1, 12, u"备注");
    // Each row gives columns 1 to 5, then the remark for column 12; the first row leaves its code
    // empty.
    const char16_t* rows[2][6] = {{u"", u"王五", u"13500000005", u"", u"深圳市宝安区", u"常客"},
                                  {u"ZL", u"赵六", u"13600000006", u"赵氏", u"广州市", u""}};
    for (int r = 0; r < 2; ++r) {
      book.SetCellString(r + 2, 1, rows[r][0]);
      book.SetCellString(r + 2, 2, rows[r][1]);
      book.SetCellString(r + 2, 3, rows[r][2]);
      book.SetCellString(r + 2, 4, rows[r][3]);
      book.SetCellString(r + 2, 5, rows[r][4]);
      book.SetCellString(r + 2, 12, rows[r][5]);
    }
    ASSERT_EQ(1, book.SaveAndClose()) << Utf8FromWide(book.LastError());
  }

  CDirectoryTable table;
  CDirectoryIndex index(table);
  ASSERT_EQ(0, index.Load(folder / "rsdata.dat"));
  ScreenHost host;
  CDirectoryPage page;
  OpenPage(page, host, index);
  page.chooseImportFile = [&](const QString& filter) {
    EXPECT_EQ(filter, QStringLiteral("Excel file (*.xls)"));
    return filled.u16string();
  };
  page.OnImportExcel();
  // The import's message reports both rows as written.
  EXPECT_EQ(u"本次导入共成功写入2条名录。", boxes.LastText());
  ASSERT_EQ(2, page.grid->RowCount());
  // The first row's empty code comes out as "ww", and the second row's "ZL" is shown lowercased as
  // "zl".
  EXPECT_EQ(u"ww", page.grid->CellText(0, 1));
  // The remark from sheet column 12 appears in grid column 13.
  EXPECT_EQ(u"常客", page.grid->CellText(0, 13));
  EXPECT_EQ(u"zl", page.grid->CellText(1, 1));
  table.Close();
}

// On a machine without a desktop folder the template goes where pages 6 and
// 7 put theirs (the program folder's DATA_TEMP), and the message names it.
TEST(DirectoryWorkbooks, TheTemplateWithoutADesktopGoesWhereTheImportPagesPutTheirs) {
  ASSERT_TRUE(refdatatest::LoadRepositoryLanguage(AppLanguage(), "00"));
  platform::RecordingMessageBoxService boxes;
  platform::ScopedMessageBoxService scope{&boxes};
  const fs::path folder = TestFolder() / "no-desktop-client";
  // Removed and recreated so neither a Desktop folder nor a DATA_TEMP folder survives from an
  // earlier run.
  fs::remove_all(folder);
  fs::create_directories(folder);
  // Application() hands the page this app, whose program folder and desktop path decide where the
  // template goes.
  struct AppHost : ScreenHost {
    CBrantleClientApp* Application() override { return app; }
    CBrantleClientApp* app = nullptr;
  };
  CBrantleClientApp app;
  app.SetProgramFolder(folder.string());
  app.Settings().desktopPath = (folder / "Desktop").u16string();  // not there
  AppHost host;
  host.app = &app;
  CDirectoryTable table;
  CDirectoryIndex index(table);
  ASSERT_EQ(0, index.Load(folder / "rsdata.dat"));
  CDirectoryPage page;
  OpenPage(page, host, index);
  // Shown so the mouse click below reaches a visible button.
  page.show();
  QPushButton* exportButton = nullptr;
  for (QPushButton* b : page.Form()->findChildren<QPushButton*>())
    if (b->text() == QString::fromStdU16String(AppLanguage().Text(22612))) exportButton = b;
  ASSERT_NE(nullptr, exportButton);
  QTest::mouseClick(exportButton, Qt::LeftButton);

  const fs::path expected = folder / "DATA_TEMP" / "名录格式.xls";
  // With the desktop folder missing, TemplateFolder falls back to DATA_TEMP under the program
  // folder.
  EXPECT_EQ(TemplateFolder((folder / "Desktop").u16string(), folder.u16string()),
            (folder / "DATA_TEMP").u16string());
  ASSERT_TRUE(fs::exists(expected));
  // The message is the prefix, CRLF, then the full path of the saved file.
  EXPECT_EQ(u"文件保存在:\r\n" + expected.u16string(), boxes.LastText());
  CExcelSession book;
  ASSERT_EQ(1, book.OpenForReading(expected.u16string()));
  EXPECT_EQ(u"编码", book.CellTextTo(1, 1, 64));
  book.Close();
  table.Close();
}

}  // namespace
