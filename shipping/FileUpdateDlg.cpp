/*
 * Lets the operator pick a workbook or CSV file for a field update, and checks its header row
 * before accepting it. Browse passes the chosen path to CheckFile, which reads the headers through
 * the readHeader hook (ReadUpdateFileHeader fits that hook) and maps them with
 * MapFieldUpdateHeader. The file is kept only when the first field and at least one other field
 * have a column. accept records the overwrite box and the number kind, and Choice packs the file,
 * the map and these options into one FieldUpdateChoice.
 */
#include "shipping/FileUpdateDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include "common/CsvReader.h"
#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "common/WideText.h"
#include "office/ExcelSession.h"
#include "platform/MessageBox.h"
#include "platform/QtWaitForWork.h"
#include "ui/ColorButton.h"
#include "ui/FileFilter.h"

namespace {

// A CSV header always yields this many entries; positions missing from the record become empty
// texts.
constexpr int kCsvHeaderPositions = 113;

QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }
QString T(int id) { return Q(AppLanguage().Text(id)); }

std::u16string Wide(const char* utf8) { return QString::fromUtf8(utf8).toStdU16String(); }

// The box shows lines; the texts carry CR LF.
QString Lines(std::u16string text) {
  ReplaceAllW(text, u"\r\n", u"\n");
  return Q(text);
}

void Show(const std::u16string& text) {
  platform::ShowMessageBox(text, AppLanguage().Text(20002), platform::kMbOk | platform::kMbIconWarning);
}

// Only the last three characters are compared, after upper-casing ASCII letters. "list.csv" and
// "LIST.CSV" both match; a path shorter than three characters never does.
bool IsCsvName(const std::u16string& path) {
  if (path.size() < 3) return false;
  std::u16string tail = path.substr(path.size() - 3);
  for (char16_t& c : tail)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return tail == u"CSV";
}

}  // namespace

// Fills headers by position, with index 0 as the first column. A CSV is read with code page 54936
// and its first non-blank record is used; for a workbook, the first row is read under WaitForWork.
// When the file fails to open, the reader's or session's error text goes to error.
bool ReadUpdateFileHeader(const std::u16string& path, bool csv, std::vector<std::u16string>& headers,
                          std::u16string& error) {
  headers.clear();
  if (csv) {
    CCsvReader reader(54936);
    if (!reader.LoadFile(QString::fromStdU16String(path).toStdString())) {
      error = reader.ErrorText();
      return false;
    }
    // The first record that is not a blank line.
    bool found = false;
    while (!found && reader.ReadRecord()) {
      auto first = reader.Field(0);
      // A record counts as blank only when it has a single field and that field is empty or
      // absent.
      found = reader.FieldCount() > 1 || (first && !first->empty());
    }
    if (!found) {
      error = AppLanguage().Text(320010);
      return false;
    }
    for (int i = 0; i < kCsvHeaderPositions; ++i) {
      auto field = reader.Field(i);
      headers.push_back(field ? WideFromNarrow(*field, reader.CodePage()) : std::u16string());
    }
    return true;
  }
  return platform::WaitForWork([&] {
    CExcelSession session;
    if (!session.OpenForReading(path)) {
      error = session.LastError();
      return false;
    }
    const int columns = session.UsedColumnCount();
    // Reads one column past the used ones, so 5 used columns give headers 6 entries.
    for (int c = 1; c <= columns + 1; ++c) headers.push_back(session.CellTextTo(1, c, 256));
    session.Close();
    return true;
  });
}

CFileUpdateDlg::CFileUpdateDlg(QWidget* parent) : QDialog(parent) {
  // -1 marks a field that has no column until a file passes CheckFile.
  columnMap.fill(-1);
  setWindowTitle(T(320000));
  fileLabel_ = new QLabel(T(320001), this);
  path_ = new QLineEdit(this);
  path_->setReadOnly(true);
  browse_ = new CColorButton(this);
  browse_->SetIcons(QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon), QIcon(), 32, 32);
  browse_->SetShowText(false);
  browse_->setFixedSize(40, 40);
  overwriteCheck_ = new QCheckBox(T(320002), this);
  overwriteCheck_->setChecked(true);
  inner_ = new QRadioButton(T(320003), this);
  transfer_ = new QRadioButton(T(320004), this);
  inner_->setChecked(true);
  result_ = new QPlainTextEdit(this);
  result_->setReadOnly(true);
  result_->setPlainText(Lines(FormatRulesText()));
  ok_ = new QPushButton(T(320005), this);
  cancel_ = new QPushButton(T(320006), this);
  ok_->setDefault(true);

  // The two read-only boxes: red text on light green.
  for (QWidget* box : {static_cast<QWidget*>(path_), static_cast<QWidget*>(result_)}) {
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, QColor(240, 255, 240));
    palette.setColor(QPalette::Text, QColor(255, 0, 0));
    box->setPalette(palette);
  }

  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(fileLabel_);
  fileRow->addWidget(path_, 1);
  fileRow->addWidget(browse_);
  auto* kinds = new QHBoxLayout;
  kinds->addWidget(inner_);
  kinds->addWidget(transfer_);
  kinds->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fileRow);
  layout->addWidget(overwriteCheck_);
  layout->addLayout(kinds);
  layout->addWidget(result_, 1);
  layout->addLayout(buttons);
  resize(460, 560);

  connect(browse_, &QPushButton::clicked, this, [this] { Browse(); });
  connect(ok_, &QPushButton::clicked, this, &CFileUpdateDlg::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

// The first field's header goes into language text 320020; the other headers follow one per line
// between two rules.
std::u16string CFileUpdateDlg::FormatRulesText() {
  // The headers are the file's own, in Chinese on both screens.
  const auto& fields = FieldUpdateFields();
  std::u16string text = AppLanguage().TextWithString(320020, Wide(fields[0].header));
  text += Wide("\r\n━━━━━━━━━━━━\r\n");
  for (int i = 1; i < kFieldUpdateFieldCount; ++i) text += Wide(fields[static_cast<size_t>(i)].header) + u"\r\n";
  text += Wide("━━━━━━━━━━━━\r\n");
  return text;
}

// The first field's column is always stated; the others are listed only when mapped. A map of {3,
// -1, 5} gives the line for column 3, then one line for column 5 naming the third field's header.
std::u16string CFileUpdateDlg::CheckResultText(const std::array<int, kFieldUpdateFieldCount>& map) {
  const CLanguageTable& language = AppLanguage();
  std::u16string text = language.TextWithNumber(320014, map[0]) + u"\r\n";
  const auto& fields = FieldUpdateFields();
  for (int i = 1; i < kFieldUpdateFieldCount; ++i) {
    const int column = map[static_cast<size_t>(i)];
    if (column < 1) continue;
    text += language.TextWithNumber(320012, column) + u"〖" + Wide(fields[static_cast<size_t>(i)].header) +
            u"〗\r\n";
  }
  return text;
}

void CFileUpdateDlg::Browse() {
  QFileDialog dialog(this);
  dialog.setObjectName(QStringLiteral("fileUpdateFileDialog"));
  // Accepts only existing files, opened read-only, using the Excel filter plus CSV. A cancel or an
  // empty selection leaves the dialog as it was.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::ReadOnly, true);
  dialog.setNameFilters(QtNameFilters(excelFilter + u"CSV files (*.csv)|*.csv||"));
  dialog.setDefaultSuffix(QStringLiteral("xls"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  CheckFile(dialog.selectedFiles().front().toStdU16String());
}

bool CFileUpdateDlg::CheckFile(const std::u16string& path) {
  // Everything is examined apart and taken together only when the file
  // passes: a refused file leaves the accepted one's name, flag and map.
  const bool isCsv = IsCsvName(path);
  std::vector<std::u16string> headers;
  std::u16string error;
  // Without a readHeader hook, the file is refused the same way as a file that cannot be read.
  if (!readHeader || !readHeader(path, isCsv, headers, error)) {
    Show(error);
    return false;
  }
  FieldUpdateChoice examined;
  MapFieldUpdateHeader(headers, examined);
  // Columns are numbered from 1, so a value below 1 means the first field was not found.
  if (examined.columns[0] < 1) {
    Show(AppLanguage().Text(320011));
    return false;
  }
  bool another = false;
  for (int i = 1; i < kFieldUpdateFieldCount; ++i) another = another || examined.columns[static_cast<size_t>(i)] >= 1;
  if (!another) {
    Show(AppLanguage().Text(320013));
    return false;
  }
  fileName = path;
  csv = isCsv ? 1 : 0;
  columnMap = examined.columns;
  // A workbook leaves the last CSV header position as it was.
  if (isCsv) lastCsvHeaderPosition = examined.lastHeaderPosition;
  result_->setPlainText(Lines(CheckResultText(columnMap)));
  path_->setText(Q(fileName));
  return true;
}

void CFileUpdateDlg::accept() {
  // These are read only when OK is pressed; a cancelled dialog keeps the earlier values.
  overwrite = overwriteCheck_->isChecked() ? 1 : 0;
  numberKind = transfer_->isChecked() ? 1 : 0;
  QDialog::accept();
}

FieldUpdateChoice CFileUpdateDlg::Choice() const {
  FieldUpdateChoice choice;
  choice.path = fileName;
  // The stored ints become flags here; numberKind 1 means the transfer-number option was checked.
  choice.csv = csv != 0;
  choice.columns = columnMap;
  choice.lastHeaderPosition = lastCsvHeaderPosition;
  choice.overwrite = overwrite != 0;
  choice.transferNumber = numberKind == 1;
  return choice;
}
