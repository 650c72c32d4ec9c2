/*
 * Sets up the page around one CSimpleEntryDlg form, created in OnPageCreated, and passes the
 * view's commands to it. Every command handler checks form_ for null, so a call made before the
 * page is created does nothing. OnRowDoubleClick and OnNewRecord keep deleteEnabled in step with
 * whether the form holds a loaded record.
 */
#include "import/SimpleEntryPage.h"

#include "common/LanguageTable.h"
#include "entry/SimpleEntryDlg.h"
#include "print/PrintDoors.h"
#include "print/TemplateModel.h"
#include "ui/ViewHost.h"

CSimpleEntryPage::CSimpleEntryPage() = default;

CSimpleEntryPage::~CSimpleEntryPage() = default;

void CSimpleEntryPage::OnPageCreated() {
  CViewPage::OnPageCreated();
  printBusy = 0;
  saveFollowsMode = true;
  exportEnabled = true;
  command32776Enabled = true;
  labelEnabled = true;
  waybillEnabled = true;
  invoiceEnabled = true;
  title = AppLanguage().Text(120050);
  panelWidth = 480;

  form_ = new CSimpleEntryDlg(App(), this);
  // The form is inset 5 pixels on each side of the 480-wide panel, so it is 470 wide.
  form_->setGeometry(5, 3, panelWidth - 10, 660);
  form_->hide();
  form_->SetPageWindow(this);
  if (CPrintDoors* doors = PrintDoors()) form_->SetPrintDoors(doors);
  // The capture window is looked up on each call, so it follows whatever window the host shows at
  // that moment, or is null when there is no host.
  form_->captureWindow = [this]() -> QObject* {
    return host != nullptr ? host->VisibleCaptureWindow() : nullptr;
  };
  entryPanel = form_;
  LoadGoodsDefinitions();

  // The amount column is hidden by the configuration's amount-hiding flag.
  InsertInputRecordColumns(30054, AmountsHidden());
  FillInputRecordList();
  UpdateCountLabel();
  ShowListMode(0);
  OnNewRecord();
}

void CSimpleEntryPage::OnRowDoubleClick(int row) {
  // Negative or past-the-end row numbers are ignored.
  if (form_ == nullptr || grid == nullptr || row < 0 || row >= grid->RowCount()) return;
  ShowListMode(0);
  // Delete stays enabled only when the form reports that the record was loaded.
  deleteEnabled = form_->LoadRecord(grid->GetRowId(row), true);
}

void CSimpleEntryPage::OnNewRecord() {
  deleteEnabled = false;
  if (form_ != nullptr) form_->Clear();
}

void CSimpleEntryPage::OnCopyAll() {
  if (form_ == nullptr) return;
  form_->CopyAll();
  pasteReady = true;
}

void CSimpleEntryPage::OnPasteAll() {
  if (form_ != nullptr) form_->PasteAll();
}

void CSimpleEntryPage::OnSave() {
  if (form_ != nullptr) form_->SaveGuarded();
}

void CSimpleEntryPage::OnDelete() {
  if (form_ != nullptr) form_->Delete();
}

void CSimpleEntryPage::OnPrintWaybill() {
  CPrintDoors* doors = PrintDoors();
  // Without print doors or a waybill template at hand, the base print never runs.
  if (doors == nullptr || !TemplateAtHand(*doors, kWaybillSlot)) return;
  CInputRecordPage::OnPrintWaybill();
}
