/*
 * Builds the narrow record check form, wires its links and buttons to number checks and the two
 * imports, and filters keys so Enter in the number edit runs a check while the other widgets move
 * focus. SetPage must come before OnInitDialog, because OnInitDialog reads the host for the
 * program folder and rebuilds the checker with services made from host_ at that moment. Every
 * check first copies the waybill box and the copy count into the checker through ReadForm. Both
 * imports build a RecordImportContext over the server link, run inside WaitForWork and end in
 * FinishImport, unless opening the file failed, in which case only that error is shown.
 */
#include "shipping/RecordCheckDlg.h"

#include "platform/QtKeyStrokes.h"
#include "shipping/FileUpdateDlg.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>

#include "common/CsvReader.h"
#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "office/ExcelSession.h"
#include "platform/MessageBox.h"
#include "platform/QtText.h"
#include "platform/QtMessages.h"
#include "platform/QtWaitForWork.h"
#include "server/ServerLink.h"
#include "print/PrintDoors.h"
#include "shell/BrantleClientApp.h"
#include "ui/ColorButton.h"
#include "ui/FileFilter.h"
#include "ui/LinkLabel.h"
#include "ui/ViewHost.h"
#include "ui/ViewPage.h"

namespace {

QString Q(std::u16string_view text) { return platform::ToQString(text); }
// T looks a caption up by id in the application's language table and converts it for Qt.
QString T(int id) { return Q(AppLanguage().Text(id)); }

void Show(const std::u16string& text) { platform::ShowMessageBox(text); }

// Gives null without a host, so every caller has to cope with having no application.
CBrantleClientApp* AppOf(CViewHost* host) { return host ? host->Application() : nullptr; }

// Prefers the host's own server link and falls back to the application's link; null only when
// there is no host, or no link and no application.
CServerLink* LinkOf(CViewHost* host) {
  if (!host) return nullptr;
  if (CServerLink* link = host->ServerLink()) return link;
  CBrantleClientApp* app = host->Application();
  return app ? &app->Link() : nullptr;
}

}  // namespace

// checker_ starts with empty services and is replaced in OnInitDialog once host_ is known; caption
// and copiesLabel are found again later by the object names set here.
CRecordCheckDlg::CRecordCheckDlg(QWidget* parent) : QWidget(parent), checker_({}) {
  innerListLabel_ = new CLinkLabel(T(kRecordCheckInnerListText), this);
  transferListLabel_ = new CLinkLabel(T(kRecordCheckTransferListText), this);
  modeLabel_ = new CLinkLabel(QStringLiteral("."), this);
  auto* caption = new QLabel(this);
  caption->setObjectName(QStringLiteral("caption"));
  numberEdit_ = new QLineEdit(this);
  numberEdit_->setMaxLength(63);
  goButton_ = new QPushButton(QStringLiteral("→"), this);
  goButton_->setFocusPolicy(Qt::NoFocus);  // Enter in the number edit runs it
  waybillCheck_ = new QCheckBox(T(kRecordCheckWaybillText), this);
  auto* copiesLabel = new QLabel(this);
  copiesLabel->setObjectName(QStringLiteral("copiesLabel"));
  invoiceCopies_ = new QSpinBox(this);
  invoiceCopies_->setRange(0, 99);
  colorButton_ = new CColorButton(this);
  updateButton_ = new QPushButton(this);
  feeButton_ = new QPushButton(this);

  innerListLabel_->setGeometry(8, 8, 60, 18);
  transferListLabel_->setGeometry(76, 8, 60, 18);
  modeLabel_->setGeometry(150, 8, 80, 18);
  caption->setGeometry(8, 34, 220, 18);
  numberEdit_->setGeometry(8, 54, 190, 26);
  goButton_->setGeometry(200, 54, 32, 26);
  waybillCheck_->setGeometry(8, 90, 220, 22);
  copiesLabel->setGeometry(8, 118, 150, 22);
  invoiceCopies_->setGeometry(160, 118, 72, 24);
  colorButton_->setGeometry(8, 150, 32, 32);
  updateButton_->setGeometry(8, 196, 224, 30);
  feeButton_->setGeometry(8, 232, 224, 30);

  // Kind 0 is the inner number list and kind 1 the transfer list; CheckNumberList also switches
  // the number mode from the kind.
  connect(innerListLabel_, &CLinkLabel::clicked, this, [this] { CheckNumberList(0); });
  connect(transferListLabel_, &CLinkLabel::clicked, this, [this] { CheckNumberList(1); });
  connect(modeLabel_, &CLinkLabel::clicked, this, [this] { ToggleNumberMode(); });
  connect(goButton_, &QPushButton::clicked, this, [this] { OnGo(); });
  connect(updateButton_, &QPushButton::clicked, this, [this] { ImportFieldUpdate(); });
  connect(feeButton_, &QPushButton::clicked, this, [this] { ImportFees(); });
  // The filter installed here turns Enter and the arrow keys into focus moves, so each of these
  // widgets needs it.
  for (QWidget* w : std::initializer_list<QWidget*>{numberEdit_, waybillCheck_, invoiceCopies_,
                                                     goButton_, updateButton_, feeButton_})
    w->installEventFilter(this);
}

CRecordCheckDlg::~CRecordCheckDlg() = default;

// Only stores the pointers; a checker already built keeps the host it captured until Services runs
// again.
void CRecordCheckDlg::SetPage(QObject* page, CViewHost* host) {
  page_ = page;
  host_ = host;
}

// Each callback captures host by value, so the checker keeps using the host that was current when
// these services were made. Server lookups and print jobs block in WaitForWork until they finish;
// find gives 0 when there is no link, and printing is skipped silently without an application.
// show captures this, so the checker must not outlive the form.
RecordCheckServices CRecordCheckDlg::Services() {
  RecordCheckServices s;
  CViewHost* host = host_;
  s.find = [host](std::string_view number, bool transfer) -> int32_t {
    CServerLink* link = LinkOf(host);
    if (!link) return 0;
    const std::string n(number);
    return platform::WaitForWork([&] { return link->FindWaybillId(0, n, transfer); });
  };
  s.printWaybill = [host](int32_t id) {
    if (CBrantleClientApp* app = AppOf(host)) {
      CPrintDoors& doors = app->PrintDoors();
      platform::WaitForWork([&] { return doors.PrintOneWaybill(id); });
    }
  };
  s.printInvoice = [host](int32_t id, int copies) {
    if (CBrantleClientApp* app = AppOf(host)) {
      CPrintDoors& doors = app->PrintDoors();
      platform::WaitForWork([&] { return doors.PrintOneInvoice(id, copies); });
    }
  };
  // Records found are passed to the page through Notify; messages are language texts looked up by
  // id.
  s.show = [this](int32_t id) { Notify(id); };
  s.message = [](int id) { Show(AppLanguage().Text(id)); };
  return s;
}

void CRecordCheckDlg::Notify(int32_t id) {
  // With no page set, the notification is dropped.
  if (page_) platform::SendPrivateMessage(page_, WM_PAGE_NOTIFY, 1, id);
}

// The caption lookup relies on the "copiesLabel" object name given in the constructor.
void CRecordCheckDlg::OnInitDialog() {
  updateButton_->setText(T(160010));
  feeButton_->setText(T(160011));
  findChild<QLabel*>(QStringLiteral("copiesLabel"))->setText(T(22509));
  innerListLabel_->SetLinkCursor(Qt::PointingHandCursor);
  transferListLabel_->SetLinkCursor(Qt::PointingHandCursor);
  modeLabel_->SetLinkCursor(Qt::PointingHandCursor);
  innerListLabel_->SetTextColor(QColor(0, 128, 0));
  transferListLabel_->SetTextColor(QColor(0, 0, 255));
  modeLabel_->SetTextColor(QColor(0, 0, 255));
  colorButton_->SetIcons(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                         style()->standardIcon(QStyle::SP_FileDialogContentsView), 32, 32);

  // The folder comes from the application, else from the link, else stays empty; with an empty
  // folder settings_ keeps its default and the fee button follows that default's FeeImportReady.
  CServerLink* link = LinkOf(host_);
  CBrantleClientApp* app = AppOf(host_);
  const std::string folder = app ? app->ProgramFolder() : link ? link->ProgramFolder() : "";
  if (!folder.empty())
    settings_ = platform::WaitForWork([&] { return LoadFeeImportSettings(link, folder); });
  feeButton_->setVisible(settings_.FeeImportReady());
  // Setting mode 0 and then toggling starts the form in mode 1 and makes SetNumberMode paint the
  // mode label and caption (red, the mode-1 texts).
  checker_ = CRecordChecker(Services());
  checker_.numberMode = 0;
  ToggleNumberMode();
}

// Called before every check, so a change to the box or the spin box takes effect at the next scan.
void CRecordCheckDlg::ReadForm() {
  checker_.printWaybill = waybillCheck_->isChecked();
  checker_.invoiceCopies = invoiceCopies_->value();
}

void CRecordCheckDlg::OnGo() {
  ReadForm();
  CBrantleClientApp* app = AppOf(host_);
  // Without an application no barcode table is passed; an empty result ends the check without a
  // message.
  auto number = PrepareCheckNumber(numberEdit_->text().toStdU16String(),
                                   app ? &app->Barcodes() : nullptr);
  if (!number) return;
  CheckRecord(*number, true);
}

int32_t CRecordCheckDlg::CheckRecord(std::string_view number, bool showMessages) {
  ReadForm();
  return checker_.CheckRecord(number, showMessages);
}

// Mode 0 paints the label green with its caption pair; every other mode paints it red with the
// other pair.
void CRecordCheckDlg::SetNumberMode(int mode) {
  checker_.numberMode = mode;
  auto* caption = findChild<QLabel*>(QStringLiteral("caption"));
  if (mode == 0) {
    modeLabel_->SetTextColor(QColor(0, 128, 0));
    modeLabel_->setText(T(200011));
    caption->setText(T(30003));
  } else {
    modeLabel_->SetTextColor(QColor(200, 0, 0));
    modeLabel_->setText(T(200010));
    caption->setText(T(30002));
  }
}

// Flips 0 to 1; any non-zero mode goes back to 0.
void CRecordCheckDlg::ToggleNumberMode() { SetNumberMode(checker_.numberMode == 0 ? 1 : 0); }

void CRecordCheckDlg::CheckNumberList(int kind) {
  CBrantleClientApp* app = AppOf(host_);
  if (!app) return;
  std::vector<std::u16string> numbers;
  // Nothing happens without an application, when the import reports no numbers, or when the list
  // comes back empty.
  if (app->ImportNumberList(numbers, nullptr, kind) <= 0 || numbers.empty()) return;
  // Kind 0 selects mode 1 and every other kind mode 0, before the form is read.
  SetNumberMode(kind == 0 ? 1 : 0);
  ReadForm();
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  {
    // A scan typed meanwhile is checked after the list.
    platform::ItemBatch batch;
    for (const std::u16string& n : numbers) {
      // List numbers are checked without messages, so one bad number does not stop the run with a
      // dialog.
      if (auto number = PrepareCheckNumber(n, &app->Barcodes())) checker_.CheckRecord(*number, false);
      platform::ItemBatch::Pause(20);
    }
  }
  // The batch scope has closed before the cursor is restored, so the wait cursor stays up until
  // every queued item is done.
  QGuiApplication::restoreOverrideCursor();
}

// A cancelled dialog leaves choice untouched and returns false.
bool CRecordCheckDlg::DefaultFieldUpdateChoice(FieldUpdateChoice& choice) {
  CFileUpdateDlg dialog(this);
  if (CBrantleClientApp* app = AppOf(host_)) dialog.excelFilter = app->excelFileFilter;
  if (dialog.exec() != QDialog::Accepted) return false;
  choice = dialog.Choice();
  return true;
}

// The report is kept for LastReport whatever it says. With errors, the log goes to the clipboard
// (through the application when there is one) and a summary is shown; a stop reason follows on its
// own line; a report with no errors that did not stop shows nothing. The second argument is not
// used.
void CRecordCheckDlg::FinishImport(const RecordImportReport& report, bool) {
  lastReport_ = report;
  std::u16string text;
  if (report.errors > 0) {
    CBrantleClientApp* app = AppOf(host_);
    if (app)
      app->CopyToClipboard(report.log);
    else
      QGuiApplication::clipboard()->setText(Q(report.log));
    text = ImportSummaryText(report);
  }
  if (report.stopped) {
    if (!text.empty()) text += u"\r\n";
    text += report.stopReason;
  }
  if (!text.empty()) Show(text);
}

void CRecordCheckDlg::ImportFieldUpdate() {
  FieldUpdateChoice choice;
  const bool chosen = chooseFieldUpdate ? chooseFieldUpdate(choice) : DefaultFieldUpdateChoice(choice);
  // A cancel, an empty path, a first column of 0 or below, or an empty log title ends the import
  // silently.
  if (!chosen || choice.path.empty() || choice.columns[0] <= 0) return;
  if (FieldUpdateLogTitle(choice).empty()) return;
  CServerLink* link = LinkOf(host_);
  if (!link) return;
  CBrantleClientApp* app = AppOf(host_);

  // importLink must stay alive until WaitForWork returns, because the context holds only its raw
  // pointer.
  std::unique_ptr<RecordImportLink> importLink = MakeServerRecordImportLink(*link);
  RecordImportContext context;
  context.link = importLink.get();
  context.barcodes = app ? &app->Barcodes() : nullptr;
  if (app) context.normalizeNumber = [app](std::u16string_view t) { return app->NormalizeNumber(t); };
  QObject* page = page_;
  // The lambda captures the page pointer as it is now, not the member.
  context.changed = [page](int32_t id) {
    if (page) platform::SendPrivateMessage(page, WM_PAGE_NOTIFY, 1, id);
  };

  std::u16string openError;
  // Open failures set openError and return an empty report, so the caller shows that error instead
  // of a report.
  RecordImportReport report = platform::WaitForWork([&] {
    if (choice.csv) {
      CCsvReader reader(54936);
      if (!reader.LoadFile(QString::fromStdU16String(choice.path).toStdString())) {
        openError = reader.ErrorText();
        return RecordImportReport{};
      }
      // A CSV file without a single readable record is refused with a language text rather than
      // imported.
      if (!reader.ReadRecord()) {
        openError = AppLanguage().Text(320010);
        return RecordImportReport{};
      }
      // Start again from the first record.
      CCsvReader rows(54936);
      rows.LoadFile(QString::fromStdU16String(choice.path).toStdString());
      CCsvImportTable fromStart(rows, 1);
      return RunFieldUpdate(choice, fromStart, context);
    }
    // The session is closed only after the import has read the whole table.
    CExcelSession session;
    if (!session.OpenForReading(choice.path)) {
      openError = session.LastError();
      return RecordImportReport{};
    }
    CExcelImportTable table(session);
    RecordImportReport r = RunFieldUpdate(choice, table, context);
    session.Close();
    return r;
  });
  if (!openError.empty()) {
    Show(openError);
    return;
  }
  FinishImport(report, false);
}

void CRecordCheckDlg::ImportFees() {
  std::u16string path;
  // The application's Excel filter (it names the newer workbooks once the
  // office suite was found).
  CBrantleClientApp* app = AppOf(host_);
  // With an application, a "|" is appended to its filter before conversion; without one, a fixed
  // .xls filter is used.
  const QString filter = QtFileFilter(app != nullptr ? app->excelFileFilter + u"|"
                                                     : std::u16string(u"Excel file (*.xls)|*.xls||"));
  if (chooseFeeFile) {
    path = chooseFeeFile(filter);
  } else {
    path = QFileDialog::getOpenFileName(this, T(22507), QStringLiteral("*.xls"), filter)
               .toStdU16String();
  }
  // An empty path means the choice was cancelled.
  if (path.empty()) return;
  CServerLink* link = LinkOf(host_);
  if (!link) return;
  std::unique_ptr<RecordImportLink> importLink = MakeServerRecordImportLink(*link);
  RecordImportContext context;
  context.link = importLink.get();
  context.barcodes = app ? &app->Barcodes() : nullptr;
  if (app) context.normalizeNumber = [app](std::u16string_view t) { return app->NormalizeNumber(t); };
  QObject* page = page_;
  context.changed = [page](int32_t id) {
    if (page) platform::SendPrivateMessage(page, WM_PAGE_NOTIFY, 1, id);
  };
  // The worker reads this copy, so settings_ is not touched while the import runs.
  const FeeImportSettings settings = settings_;
  std::u16string openError;
  RecordImportReport report = platform::WaitForWork([&] {
    CExcelSession session;
    if (!session.OpenForReading(path)) {
      openError = session.LastError();
      return RecordImportReport{};
    }
    // A sheet with fewer than two used rows or columns, for example a header row alone, is refused
    // before the import runs.
    if (session.UsedRowCount() < 2 || session.UsedColumnCount() < 2) {
      session.Close();
      openError = AppLanguage().Text(160100);
      return RecordImportReport{};
    }
    CExcelImportTable table(session);
    RecordImportReport r = RunFeeImport(settings, table, context);
    session.Close();
    return r;
  });
  if (!openError.empty()) {
    Show(openError);
    return;
  }
  FinishImport(report, false);
}

// Only key presses are handled here; everything else goes to QWidget.
bool CRecordCheckDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (watched == numberEdit_) {
        // The key is consumed whether or not OnGo runs, so it never reaches the edit.
        if (!platform::IsHeldRepeat(*key)) OnGo();  // a held key's repeats do nothing
        return true;
      }
      focusNextPrevChild(true);
      return true;
    case Qt::Key_Down:
      // Breaking out lets the spin box use Up and Down to change the copy count.
      if (watched == invoiceCopies_) break;
      focusNextPrevChild(true);
      return true;
    case Qt::Key_Up:
      if (watched == invoiceCopies_) break;
      focusNextPrevChild(false);
      return true;
    case Qt::Key_Escape:
    case Qt::Key_PageUp:
      // Escape and PageUp are swallowed so they reach neither the watched widget nor the form.
      return true;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}
