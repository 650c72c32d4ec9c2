// The import panels driven with keys and clicks (reset, the captions, the
// keys, the requests to the page), the row removal with a totals row, and
// the record update's file dialog on CSV files: its texts, its colours,
// its checks and what a refused file leaves.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "import/ImportPanel.h"
#include "platform/MessageBox.h"
#include "shipping/FileUpdateDlg.h"
#include "tests/FileChooserListing.h"
#include "tests/QtTestSupport.h"
#include "tests/refdata/RepositoryLanguage.h"
#include "ui/ColorButton.h"
#include "ui/LinkLabel.h"
#include "ui/ListGrid.h"
#include "ui/ViewPage.h"

namespace {

namespace fs = std::filesystem;

// Converts a UTF-8 literal to UTF-16 through QString, so expected texts built from narrow strings,
// including adjacent literal pieces, can be compared with the dialog's u16string results.
std::u16string W(const char* utf8) { return QString::fromUtf8(utf8).toStdU16String(); }

// Receives the panel's requests.
class RequestPage : public CViewPage {
 public:
  std::vector<quintptr> requests;
  // Records each request's wParam in arrival order; the track test expects 1 from the import
  // button, then 2 from the template button.
  qintptr OnRecordSaved(quintptr wParam, qintptr) override {
    requests.push_back(wParam);
    return 0;
  }
};

class Panels : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(refdatatest::LoadRepositoryLanguage(AppLanguage(), "00")); }
  // boxes_ is declared before scope_ because members are built in declaration order and scope_
  // takes its address; the recording service then catches every message box raised during the
  // test.
  platform::RecordingMessageBoxService boxes_;
  platform::ScopedMessageBoxService scope_{&boxes_};
};

TEST_F(Panels, TheTrackPanelResetsPicksPromptsMovesWithKeysAndAsksThePage) {
  // The panel's clock is read between two reads of the test's: its minute is
  // one of theirs, however slow the machine.
  auto minuteBetween = [](const QString& text, const QDateTime& from, const QDateTime& to, int shift) {
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm");
    // Tries each whole minute from from up to to, then to itself, each moved by shift seconds.
    // Example: read at 10:59:58 and again at 11:00:01, it accepts "10:59" or "11:00"; with shift
    // -3600 it accepts "09:59" or "10:00".
    for (QDateTime t = from; t < to; t = t.addSecs(60))
      if (t.addSecs(shift).toString(format) == text) return true;
    return to.addSecs(shift).toString(format) == text;
  };
  RequestPage page;
  const QDateTime opened = QDateTime::currentDateTime();
  CTrackImportDlg panel(&page);
  // Requests go through pageWindow, so they reach the OnRecordSaved override above.
  panel.pageWindow = &page;
  // Stands in for the prompt chooser by reporting a pick of 已签收, which the event and place caption
  // clicks below are expected to copy into their fields.
  panel.chooseCommonPrompt = [](std::u16string& text) {
    text = u"已签收";
    return true;
  };
  page.resize(400, 700);
  panel.setGeometry(5, 3, 310, 660);
  page.show();
  QApplication::setActiveWindow(&page);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  // The date shown on opening must fall in a minute between construction and this check.
  EXPECT_TRUE(minuteBetween(panel.DateEdit()->text(), opened, QDateTime::currentDateTime(), 0))
      << panel.DateEdit()->text().toStdString();
  EXPECT_EQ(19, panel.DateEdit()->maxLength());
  EXPECT_EQ(254, panel.EventEdit()->maxLength());
  EXPECT_EQ(126, panel.PlaceEdit()->maxLength());
  EXPECT_EQ(u"选择版本:", panel.findChildren<QLabel*>()[0]->text().toStdU16String());

  QTest::mouseClick(panel.VersionButton(1), Qt::LeftButton);
  QTest::mouseClick(panel.NumberKindButton(2), Qt::LeftButton, {}, QPoint(8, 10));
  QTest::mouseClick(panel.PositionButton(2), Qt::LeftButton);
  QTest::mouseClick(panel.EventCaption(), Qt::LeftButton);
  QTest::mouseClick(panel.PlaceCaption(), Qt::LeftButton);
  EXPECT_EQ(u"已签收", panel.EventText());
  EXPECT_EQ(u"已签收", panel.Place());
  const QDateTime clicked = QDateTime::currentDateTime();
  // The date caption is expected to write a time one hour earlier than the click, hence the -3600
  // shift.
  QTest::mouseClick(panel.DateCaption(), Qt::LeftButton);
  EXPECT_TRUE(minuteBetween(panel.DateEdit()->text(), clicked, QDateTime::currentDateTime(), -3600))
      << panel.DateEdit()->text().toStdString();
  EXPECT_EQ(1, panel.Version());
  EXPECT_EQ(2, panel.NumberKind());
  EXPECT_EQ(2, panel.Position());

  // Enter and Down go on, Up goes back, Escape and Page Up do nothing.
  panel.PlaceEdit()->setFocus();
  // Return from the place field moves focus to the event field, so place comes first in the key
  // order.
  QTest::keyClick(panel.PlaceEdit(), Qt::Key_Return);
  EXPECT_EQ(panel.EventEdit(), QApplication::focusWidget());
  QTest::keyClick(panel.EventEdit(), Qt::Key_Up);
  EXPECT_EQ(panel.PlaceEdit(), QApplication::focusWidget());
  QTest::keyClick(panel.PlaceEdit(), Qt::Key_Down);
  EXPECT_EQ(panel.EventEdit(), QApplication::focusWidget());
  // Neither key may close the panel or move focus, as the two checks after them require.
  QTest::keyClick(panel.EventEdit(), Qt::Key_Escape);
  QTest::keyClick(panel.EventEdit(), Qt::Key_PageUp);
  EXPECT_TRUE(panel.isVisible());
  EXPECT_EQ(panel.EventEdit(), QApplication::focusWidget());

  int clicks = 0;
  // Counts only the import button's clicked signal; the template click must not add to it.
  QObject::connect(panel.ImportButton(), &QPushButton::clicked, [&] { ++clicks; });
  QTest::mouseClick(panel.ImportButton(), Qt::LeftButton);
  QTest::mouseClick(panel.TemplateButton(), Qt::LeftButton);
  EXPECT_EQ(1, clicks);
  // The page's requests are polled for up to 5 × 1000 ms rather than read at once after the
  // clicks.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return page.requests.size() == 2; }, 5 * 1000));
  EXPECT_EQ((std::vector<quintptr>{1, 2}), page.requests);

  // Reset empties both text fields and puts the three choices back to 0; the date field is not
  // checked here.
  panel.Reset();
  EXPECT_EQ(u"", panel.EventText());
  EXPECT_EQ(u"", panel.Place());
  EXPECT_EQ(0, panel.Version());
  EXPECT_EQ(0, panel.NumberKind());
  EXPECT_EQ(0, panel.Position());
}

TEST_F(Panels, TheTransferPanelHasMixedMatchingAndItsOwnCaptions) {
  CTransferNoImportDlg panel;
  EXPECT_EQ(u"匹配转单号*", panel.NumberKindButton(2)->text().toStdU16String());
  EXPECT_EQ(u"参考号匹配", panel.NumberKindButton(1)->text().toStdU16String());
  EXPECT_FALSE(panel.Mixed());
  panel.show();
  // Ticking the box turns Mixed from false to true.
  QTest::mouseClick(panel.MixedCheck(), Qt::LeftButton, {}, QPoint(8, 10));
  EXPECT_TRUE(panel.Mixed());
  EXPECT_EQ(u"导出标准Excel表头", panel.TemplateButton()->text().toStdU16String());
}

TEST_F(Panels, RowRemovalKeepsATotalsRowAndItsSums) {
  CViewPage page;
  page.CreatePageWindow(nullptr, QSize(800, 600));
  CListGrid& grid = *page.grid;
  grid.InsertColumn(0, 50, u"No", 0);
  grid.InsertColumn(1, 80, u"Amount", 0);
  grid.SetRowNumbers(true);
  grid.SetTotalsRow(true);
  for (int r = 0; r < 3; ++r) {
    grid.InsertRow(r, QString::number(r + 1).toStdU16String());
    grid.SetCellText(r, 1, QString::number(10 * (r + 1)).toStdU16String() + u".00");
  }
  const std::u16string label = CListGridModel::TotalsLabel().toStdU16String();
  grid.InsertRow(3, label);
  // Data rows hold 10.00, 20.00 and 30.00; the totals row after them holds their sum, 60.00.
  grid.SetCellText(3, 1, u"60.00");
  // Selects row 1 (20.00) and row 3, the totals row, and clears the others.
  for (int r = 0; r < 4; ++r) grid.SetRowSelected(r, r == 1 || r == 3, false);
  // The 20.00 row goes, the totals row stays although selected, and its sum becomes 10 + 30 =
  // 40.00 at row 2.
  EXPECT_TRUE(page.RemoveRows(1, false, true));
  ASSERT_EQ(3, grid.RowCount());
  EXPECT_EQ(u"30.00", grid.CellText(1, 1));
  EXPECT_EQ(u"40.00", grid.CellText(2, 1));
  // Only the label's length is compared, so anything after the label in that cell is ignored.
  EXPECT_EQ(label, grid.CellText(2, 0).substr(0, label.size()));
}

// ---- the record update's file dialog ----

class FileUpdate : public Panels {
 protected:
  void SetUp() override {
    Panels::SetUp();
    // Each process gets its own folder named with its pid, so concurrent runs don't share files;
    // TearDown removes it with everything written.
    folder_ = fs::temp_directory_path() / ("brantle-fileupdate-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::u16string File(const std::string& name, const char* utf8) {
    // Writes the text GBK-encoded in binary mode, so the \r\n line ends reach the dialog
    // unchanged; returns the full path.
    std::ofstream(folder_ / name, std::ios::binary) << GbkFromWide(W(utf8));
    return (folder_ / name).u16string();
  }
  fs::path folder_;
};

// "..." opens a file dialog that lists the workbooks of the application's
// Excel filter (the .xlsx ones too once start-up widened it), then the CSV
// files.
TEST_F(FileUpdate, TheFileDialogListsTheWorkbooksAndTheCsvFiles) {
  testsupport::WriteChooserSamples(folder_);
  File("f.csv", "运单号\r\n");
  CFileUpdateDlg dialog;
  // The filter comes in pipe-separated form; the expected list below shows its comma list turned
  // into a space list, with a CSV filter appended.
  dialog.excelFilter = u"Excel file (*.xls,*.xlsx)|*.xls;*.xlsx|";
  dialog.show();
  const QStringList filters = testsupport::NameFiltersOfTheDialog(
      [&] { QTest::mouseClick(dialog.BrowseButton(), Qt::LeftButton); });
  EXPECT_EQ(QStringList({QStringLiteral("Excel file (*.xls *.xlsx)"), QStringLiteral("CSV files (*.csv)")}),
            filters);
  EXPECT_EQ(std::vector<QStringList>({QStringList{QStringLiteral("a.xls"), QStringLiteral("b.xlsx")},
                                      QStringList{QStringLiteral("f.csv")}}),
            testsupport::ListedFiles(filters, folder_));
  EXPECT_TRUE(dialog.PathEdit()->text().isEmpty());
}

TEST_F(FileUpdate, TextsColoursAndTheFormatRules) {
  CFileUpdateDlg dialog;
  EXPECT_EQ(u"选择更新文件", dialog.windowTitle().toStdU16String());
  EXPECT_EQ(u"确认！执行导入更新...", dialog.OkButton()->text().toStdU16String());
  EXPECT_EQ(u"取消关闭", dialog.CancelButton()->text().toStdU16String());
  EXPECT_EQ(u"运单号为转单号", dialog.TransferRadio()->text().toStdU16String());
  EXPECT_TRUE(dialog.OverwriteCheck()->isChecked());
  EXPECT_TRUE(dialog.InnerRadio()->isChecked());
  for (QWidget* box : {static_cast<QWidget*>(dialog.PathEdit()), static_cast<QWidget*>(dialog.ResultEdit())}) {
    EXPECT_EQ(QColor(240, 255, 240), box->palette().color(QPalette::Base));
    EXPECT_EQ(QColor(255, 0, 0), box->palette().color(QPalette::Text));
  }
  const std::u16string rules = CFileUpdateDlg::FormatRulesText();
  // The rules text must start with the format header and first two fields, and contain the closing
  // rule after 收件地址3.
  EXPECT_EQ(0u, rules.find(W("Excel 或 CSV 文件格式规范:\r\n第一行为字段头定义\r\n数据从第二行开始\r\n字段头中需含【运单号】\r\n"
                              "可导入更新字段为：\r\n━━━━━━━━━━━━\r\n参考号\r\n报关号\r\n")));
  EXPECT_NE(std::u16string::npos, rules.find(W("收件地址3\r\n━━━━━━━━━━━━\r\n")));
  // OK is taken with no file, the caller then does nothing.
  dialog.show();
  // Unticking overwrite and picking the transfer radio must show up as overwrite 0 and numberKind
  // 1 after OK, even with no file, and columnMap[0] stays -1.
  QTest::mouseClick(dialog.OverwriteCheck(), Qt::LeftButton);
  QTest::mouseClick(dialog.TransferRadio(), Qt::LeftButton);
  QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
  EXPECT_EQ(QDialog::Accepted, dialog.result());
  EXPECT_EQ(0, dialog.overwrite);
  EXPECT_EQ(1, dialog.numberKind);
  EXPECT_TRUE(dialog.fileName.empty());
  EXPECT_EQ(-1, dialog.columnMap[0]);
}

TEST_F(FileUpdate, CsvHeadersByPositionTheLastDuplicateAnd113Positions) {
  CFileUpdateDlg dialog;
  // 运单号 fifth, 收件人 twice, 备注 at position 113 (never read), a blank
  // line before the first record, 运单号码 not the key.
  std::string header = "\r\n运单号码, 收件人 ,x,y, 运单号 ,收件人";
  // The six named fields plus 106 commas from this loop give empty fields 7 to 112, so 标签 below is
  // the 113th field (zero-based 112) and 备注 the 114th.
  for (int i = 6; i < 112; ++i) header += ",";
  header += ",标签,备注\r\nA,B,C,D,E,F\r\n";
  // The mixed-case .Csv extension is still read as CSV, so csv becomes 1.
  EXPECT_TRUE(dialog.CheckFile(File("h.Csv", header.c_str())));
  EXPECT_EQ(1, dialog.csv);
  // columnMap holds 1-based columns: the padded 运单号 at 5 is the key while 运单号码 at 1 is not, and of
  // the two 收件人 the later, 6, wins.
  EXPECT_EQ(5, dialog.columnMap[0]);
  EXPECT_EQ(6, dialog.columnMap[23]);
  EXPECT_EQ(113, dialog.columnMap[3]);  // 标签 at position 112
  EXPECT_EQ(-1, dialog.columnMap[57]);  // 备注 at 113: not examined
  // Equals 标签's zero-based position, the last one examined; Choice carries it on as
  // lastHeaderPosition.
  EXPECT_EQ(112, dialog.lastCsvHeaderPosition);
  // Result lines follow the map's index order 0, 3, 23, not the column order.
  EXPECT_EQ(W("【运单号】在第 5 列\r\n第 113 列〖标签〗\r\n第 6 列〖收件人〗\r\n"),
            CFileUpdateDlg::CheckResultText(dialog.columnMap));
  EXPECT_EQ(QString::fromStdU16String((folder_ / "h.Csv").u16string()), dialog.PathEdit()->text());
  const FieldUpdateChoice c = dialog.Choice();
  EXPECT_TRUE(c.csv);
  EXPECT_EQ(112, c.lastHeaderPosition);
}

TEST_F(FileUpdate, RefusedFilesLeaveTheAcceptedOne) {
  CFileUpdateDlg dialog;
  std::vector<std::u16string> readPaths;
  std::vector<bool> readAsCsv;
  // The stub records each path and CSV flag; CSV files go to ReadUpdateFileHeader, anything else
  // gets a fixed row of 运单号 and 备注.
  dialog.readHeader = [&](const std::u16string& path, bool csv, std::vector<std::u16string>& headers,
                          std::u16string& error) {
    readPaths.push_back(path);
    readAsCsv.push_back(csv);
    if (csv) return ReadUpdateFileHeader(path, true, headers, error);
    headers = {u"运单号", u"备注"};  // the workbook's row 1
    return true;
  };
  const std::u16string good = File("first.txt", "");  // a .txt file is read as a workbook
  // The accepted workbook leaves csv 0, columnMap[0] 1 and columnMap[57] 2, the state each refusal
  // below must leave untouched.
  EXPECT_TRUE(dialog.CheckFile(good));
  EXPECT_FALSE(readAsCsv.back());
  EXPECT_EQ(0, dialog.csv);
  const QString result = dialog.ResultEdit()->toPlainText();
  // Each case is a refused CSV and the language text id expected in its message box: a header
  // without 运单号, a header holding only 运单号, and files with no header line at all.
  struct Case {
    const char* name;
    const char* text;
    int message;
  } cases[] = {
      {"nokey.csv", "收件人,备注\r\nx,y\r\n", 320011},
      {"onlykey.csv", "运单号\r\nBR1\r\n", 320013},
      {"empty.csv", "", 320010},
      {"blank.csv", "\r\n\r\n\r\n", 320010},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(dialog.CheckFile(File(c.name, c.text))) << c.name;
    EXPECT_TRUE(readAsCsv.back());
    // Each refusal raises a box, recorded by boxes_.
    ASSERT_GT(boxes_.Count(), 0u);
    EXPECT_EQ(AppLanguage().Text(c.message), boxes_.LastText()) << c.name;
    // Name, flags, map, result text and path field must all still be the accepted file's.
    EXPECT_EQ(good, dialog.fileName);
    EXPECT_EQ(0, dialog.csv);
    EXPECT_EQ(1, dialog.columnMap[0]);
    EXPECT_EQ(2, dialog.columnMap[57]);
    EXPECT_EQ(0, dialog.lastCsvHeaderPosition);
    EXPECT_EQ(result, dialog.ResultEdit()->toPlainText());
    EXPECT_EQ(QString::fromStdU16String(good), dialog.PathEdit()->text());
  }
  // A path that doesn't exist is refused too and keeps the accepted file name.
  EXPECT_FALSE(dialog.CheckFile((folder_ / "missing.csv").u16string()));
  EXPECT_EQ(good, dialog.fileName);
}

}  // namespace
