/*
 * Shows each print kind with its printer and template in a grid, lets the user pick another
 * printer for a row by double-click, and writes the rows back into the template printer list on
 * OK. RunPrinterAssignment requires at least two installed printers, gathers the printer names and
 * rows through WaitForWork, and saves the printer file after OK, reporting the result. Each row's
 * kind number is kept in a hidden fourth column, so OnOK can rebuild every row from the grid
 * alone.
 */
#include "ui/PrinterAssignDlg.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/LanguageTable.h"
#include "platform/MessageBox.h"
#include "platform/QtMessages.h"
#include "platform/QtText.h"
#include "platform/QtWaitForWork.h"
#include "print/InstalledPrinters.h"
#include "print/TemplatePrinterList.h"
#include "ui/ListGrid.h"
#include "ui/ListPickDlg.h"

namespace {
// These indices must match the order of the InsertColumn calls in the constructor.
constexpr int kKindColumn = 0;
constexpr int kPrinterColumn = 1;
constexpr int kTemplateColumn = 2;
constexpr int kTypeColumn = 3;
}  // namespace

CPrinterAssignDlg::CPrinterAssignDlg(std::vector<std::u16string> printers,
                                     std::vector<PrinterAssignRow> rows, CTemplatePrinterList& list,
                                     QWidget* parent)
    : QDialog(parent), printerNames(std::move(printers)), assignments_(list) {
  setWindowTitle(QString::fromStdU16String(AppLanguage().Text(620030)));
  list_ = new CListGrid(this);
  list_->setObjectName(QStringLiteral("list1000"));
  list_->SetHighlightMode(2);
  list_->setShowGrid(true);
  list_->SetSingleSelection(true);
  // Grid notifications, such as a double-click, arrive here as private messages handled by
  // event().
  list_->SetNotifyWnd(this);
  list_->InsertColumn(kKindColumn, 60, AppLanguage().Text(620031), kGridAlignLeft);
  list_->InsertColumn(kPrinterColumn, 300, AppLanguage().Text(620032), kGridAlignLeft);
  list_->InsertColumn(kTemplateColumn, 100, AppLanguage().Text(620033), kGridAlignLeft);
  // Width 0 hides the kind number; right alignment makes a sort by this column compare numbers.
  list_->InsertColumn(kTypeColumn, 0, u"Type", kGridAlignRight);
  for (const PrinterAssignRow& r : rows) {
    const int row = list_->InsertRow(list_->RowCount(), r.kindName);
    list_->SetCellText(row, kPrinterColumn, r.printerName);
    list_->SetCellText(row, kTemplateColumn, r.templateName);
    list_->SetCellInt(row, kTypeColumn, r.kind);
  }
  okButton_ = new QPushButton(QString::fromStdU16String(AppLanguage().Text(620034)), this);
  cancelButton_ = new QPushButton(QString::fromStdU16String(AppLanguage().Text(620035)), this);
  okButton_->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(okButton_);
  buttons->addWidget(cancelButton_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_, 1);
  layout->addLayout(buttons);
  resize(520, 320);
  connect(okButton_, &QPushButton::clicked, this, &CPrinterAssignDlg::OnOK);
  connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
}

// Only the first selected row is changed. Cancelling or an empty pick leaves its printer as it
// was.
void CPrinterAssignDlg::OnRowDoubleClick() {
  const std::vector<int> selected = list_->SelectedRows();
  if (selected.empty()) return;
  const int row = selected.front();
  CListPickDlg pick(this);
  pick.SetList(&printerNames, AppLanguage().Text(620036));
  if (pick.DoModal() != platform::kIdOk || pick.result.empty()) return;
  list_->SetCellText(row, kPrinterColumn, pick.result);
}

// Rebuilds the rows in grid order; a kind text that is no number reads as 0.
// ApplyPrinterAssignRows changes the list before the dialog closes.
void CPrinterAssignDlg::OnOK() {
  std::vector<PrinterAssignRow> rows;
  for (int row = 0; row < list_->RowCount(); ++row) {
    PrinterAssignRow r;
    r.kind = platform::ToQString(list_->CellText(row, kTypeColumn)).toInt();
    r.kindName = list_->CellText(row, kKindColumn);
    r.templateName = list_->CellText(row, kTemplateColumn);
    r.printerName = list_->CellText(row, kPrinterColumn);
    rows.push_back(std::move(r));
  }
  ApplyPrinterAssignRows(rows, assignments_);
  accept();
}

// Every private message is consumed, though only a double-click does anything.
bool CPrinterAssignDlg::event(QEvent* e) {
  if (auto* message = platform::AsPrivateMessage(e)) {
    if (message->Message() == kGridMsgDoubleClick) OnRowDoubleClick();
    return true;
  }
  return QDialog::event(e);
}

void RunPrinterAssignment(QWidget* parent, const std::string& programFolder, CTemplatePrinterList& list) {
  std::vector<std::u16string> printers = platform::WaitForWork([] { return InstalledPrinterNames(); });
  // With one printer or none, a message says which and the dialog is not opened.
  if (printers.size() < 2) {
    platform::ShowMessageBox(
        printers.size() == 1
            ? AppLanguage().Text(620020, u"系统只安装了一台打印机。\r\n请至少安装两台打印机后\r\n再启动关联设置。")
            : AppLanguage().Text(620021, u"没有检测到打印机安装。\r\n请至少安装两台打印机后\r\n再启动关联设置。"));
    return;
  }
  std::vector<PrinterAssignRow> rows =
      platform::WaitForWork([&] { return ListPrinterAssignRows(programFolder, list); });
  CPrinterAssignDlg dialog(std::move(printers), std::move(rows), list, parent);
  // Cancel leaves the printer file unsaved and shows no message.
  if (dialog.exec() != QDialog::Accepted) return;
  const bool saved = platform::WaitForWork([&] { return SavePrinterFile(programFolder, list); });
  platform::ShowMessageBox(saved ? AppLanguage().Text(620022, u"设置完成。")
                                 : AppLanguage().Text(620023, u"设置文件打开错误，未完成。"));
}
