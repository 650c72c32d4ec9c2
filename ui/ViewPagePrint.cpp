// The page print commands: proforma invoices (to the printer or to files),
// waybills (one at once, several on a worker that reports each record to
// the page) and labels (sheet by sheet), over the rows selected in the
// page's grid.
#include <QMetaObject>

#include <chrono>
#include <thread>

#include "common/LanguageTable.h"
#include "common/WideText.h"
#include "platform/MessageBox.h"
#include "platform/ProgramEnding.h"
#include "platform/QtMessages.h"
#include "platform/QtWaitForWork.h"
#include "print/LabelLayout.h"
#include "print/PagePrintPlan.h"
#include "print/PrintContext.h"
#include "print/PrintDoors.h"
#include "print/TemplateModel.h"
#include "ui/PrintConfirmDlg.h"
#include "ui/ViewHost.h"
#include "ui/ViewPage.h"

namespace {

std::u16string Number(long long value) {
  std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// Names records by RecordIdText for the not-printed message.
std::vector<std::u16string> IdNames(const std::vector<int32_t>& ids) {
  std::vector<std::u16string> names;
  for (int32_t id : ids) names.push_back(RecordIdText(id));
  return names;
}

// True only when the operator answers Yes; the caption is language text 20002.
bool AskYesNo(const std::u16string& text) {
  return platform::ShowMessageBox(text, AppLanguage().Text(20002),
                                  platform::kMbYesNo | platform::kMbIconQuestion) ==
         platform::kIdYes;
}

}  // namespace

CPrintDoors* CViewPage::PrintDoors() const {
  return host != nullptr ? host->PrintDoors() : nullptr;
}

void CViewPage::JoinPrintWorker() {
  if (printWorker_.joinable()) printWorker_.join();
}

// A set printPause hook replaces the pause entirely, so the batch pause never runs.
void CViewPage::PausePrint(int ms) {
  if (printPause) {
    printPause(ms);
    return;
  }
  // The window keeps painting during the pause; the busy flag refuses a
  // second print meanwhile.
  platform::ItemBatch::Pause(ms);
}

// The confirmPrint hook, when set, decides in place of the dialog. On cancel, copies is left as
// the caller set it.
bool CViewPage::ConfirmPrint(int kind, const std::u16string& message, int& copies) {
  if (confirmPrint) return confirmPrint(kind, message, copies);
  CPrintConfirmDlg dialog(kind, this);
  // The dialog's starting copy count comes from the print doors for this kind of print.
  if (CPrintDoors* doors = PrintDoors()) dialog.copies = doors->DefaultCopies(kind);
  dialog.message = message;
  if (dialog.DoModal() != platform::kIdOk) return false;
  copies = dialog.GetCopies();
  return true;
}

bool CViewPage::BeginPrint() {
  // Refuses when there is no print doors, no grid, no rows or a print already busy. On success the
  // busy flag is left at 1, and every caller must clear it or leave that to the worker's final
  // message.
  if (PrintDoors() == nullptr || grid == nullptr || grid->RowCount() == 0 || printBusy) return false;
  printBusy = 1;
  printBlock.progressWindow = this;
  printBlock.spare = 0;
  return true;
}

// The list is cleared first, so a failed selection leaves no ids from an earlier print.
int CViewPage::CollectPrintSelection(int32_t noneText) {
  printBlock.ids.clear();
  if (GetSelectedIds(printBlock.ids) == 0) {
    platform::ShowMessageBox(AppLanguage().Text(noneText));
    return 0;
  }
  return static_cast<int>(printBlock.ids.size());
}

std::u16string CViewPage::PrintRecordName(int32_t id) const { return Number(id); }

void CViewPage::OnPrintInvoice(int toFile) {
  if (!BeginPrint()) return;
  CPrintDoors& doors = *PrintDoors();
  // The waybill command instead clears printBusy by hand on each early return, because its worker
  // keeps the flag held until its final message.
  PrintBusyClear clear{printBusy};
  // A missing template is chosen first, and the command stops if the operator cancels; the invoice
  // map is then reloaded whether or not a template was already current.
  if (doors.CurrentTemplate(0) == nullptr || !doors.InvoiceMapLoaded()) {
    if (doors.CurrentTemplate(0) == nullptr && !doors.ChooseTemplate(0)) return;
    doors.ReloadInvoiceMap();
  }
  std::vector<int32_t> ids;
  // The ids come from the grid directly, not from printBlock, which this command leaves alone.
  if (GetSelectedIds(ids) == 0) {
    platform::ShowMessageBox(AppLanguage().Text(120052));
    return;
  }
  CTemplateModel* model = doors.CurrentTemplate(0);
  std::u16string templateName = model != nullptr ? model->Name() : u"";
  std::u16string count = Number(static_cast<long long>(ids.size()));
  // Each invoice 200 ms apart; those whose record could not be loaded are
  // told in one message.  The number printed (or written).
  auto printEach = [&](int keep, int copies) {
    platform::ItemBatch batch;
    int done = 0;
    std::vector<int32_t> missing;
    for (size_t i = 0; i < ids.size(); ++i) {
      // A program that is ending stops the loop; invoices already printed count in done.
      if (platform::ProgramEnding()) break;
      // Invoices are spaced 200 ms apart, with no pause before the first.
      if (i > 0) PausePrint(200);
      if (doors.PrintProformaInvoice(ids[i], keep, copies, 0))
        ++done;
      else if (doors.LastPrintFailure() == kRecordMissing)
        missing.push_back(ids[i]);
    }
    if (!missing.empty()) platform::ShowMessageBox(NotPrintedText(IdNames(missing)));
    return done;
  };
  if (toFile) {
    if (ids.size() > 1) {
      std::u16string text = AppLanguage().Text(120053);
      ReplaceAllW(text, u"%1", count);
      ReplaceAllW(text, u"%2", templateName);
      if (!AskYesNo(text)) return;
    }
    // To files each invoice is written once; the dialog's copy count applies only to the printer.
    const int written = printEach(1, 1);
    // Names the folder the files were really written to.
    std::u16string text = AppLanguage().Text(120055);
    ReplaceAllW(text, u"%1", Number(written));
    ReplaceAllW(text, u"%2", doors.InvoiceFolder());
    platform::ShowMessageBox(text);
    return;
  }
  std::u16string message;
  // A single invoice gets the fixed one-record message instead of the count and template text.
  if (ids.size() == 1) {
    message = AppLanguage().Text(620018, u"仅选中一票。");
  } else {
    message = AppLanguage().Text(120054);
    ReplaceAllW(message, u"%1", count);
    ReplaceAllW(message, u"%2", templateName);
  }
  int copies = 1;
  if (!ConfirmPrint(0, message, copies)) return;
  printEach(0, copies);
}

void CViewPage::OnPrintWaybill() {
  if (!BeginPrint()) return;
  CPrintDoors& doors = *PrintDoors();
  // Each early return below clears printBusy by hand, since no worker will send the final message.
  if (CollectPrintSelection() == 0) {
    printBusy = 0;
    return;
  }
  // One waybill prints at once on this thread, with no question and no copies dialog.
  if (printBlock.ids.size() == 1) {
    doors.PrintOneWaybill(printBlock.ids.front());
    printBusy = 0;
    return;
  }
  std::u16string count = Number(static_cast<long long>(printBlock.ids.size()));
  if (!AskYesNo(AppLanguage().TextWithString(160005, count))) {
    printBusy = 0;
    return;
  }
  int copies = 1;
  if (!ConfirmPrint(2, AppLanguage().TextWithString(120058, count), copies)) {
    printBusy = 0;
    return;
  }
  printBlock.copies = copies;
  // Assigning to a std::thread that is still joinable ends the program, so any earlier worker is
  // joined before the new one is stored.
  JoinPrintWorker();
  printStop_ = false;
  // The worker reads a copy of the block; each printed record, and the
  // end on every path, reaches the page as WM_USER+110.
  printWorker_ = std::thread([this, ids = printBlock.ids, copies, &doors,
                              target = printBlock.progressWindow] {
    // Its destructor posts record id 0 as the worker exits, after a stop, a break or the last
    // record, so the page always frees its busy flag.
    struct Final {
      QObject* target;
      ~Final() { platform::PostPrivateMessage(target, kWmPrintProgress, 0); }
    } final{target};
    std::vector<int32_t> notPrinted;
    for (size_t i = 0; i < ids.size(); ++i) {
      if (printStop_ || platform::ProgramEnding()) break;
      if (!doors.PrintWaybill(ids[i], 0, 0, copies, u"")) {
        // A record that cannot be loaded is skipped; without a template or
        // a workbook no later record would print either.
        if (doors.LastPrintFailure() == kRecordMissing) {
          notPrinted.push_back(ids[i]);
        } else {
          // Any other failure marks this record and every later one as not printed, then stops.
          notPrinted.insert(notPrinted.end(), ids.begin() + static_cast<long>(i), ids.end());
          break;
        }
        continue;
      }
      // The page hears of each printed record by its id.
      platform::PostPrivateMessage(target, kWmPrintProgress, static_cast<quintptr>(ids[i]));
      // The 200 ms spacing is skipped when a printPause hook is set.
      std::this_thread::sleep_for(std::chrono::milliseconds(printPause ? 0 : 200));
    }
    if (!notPrinted.empty()) {
      std::u16string text = NotPrintedText(IdNames(notPrinted));
      // The message box is queued onto the target's thread rather than shown from the worker.
      QMetaObject::invokeMethod(target, [text] { platform::ShowMessageBox(text); },
                                Qt::QueuedConnection);
    }
  });
}

bool CViewPage::EnsureLabelLayout(CPrintDoors& doors) {
  if (doors.LabelLayout().HasTemplate()) return true;
  // An empty layout asks for the label template even when one is current
  // (the default of the start): the operator sees which one will print.
  if (!doors.ChooseTemplate(2)) return false;
  doors.ReloadLabelLayout();
  if (!doors.LabelLayout().HasTemplate()) {
    platform::ShowMessageBox(AppLanguage().Text(kNoLabelTemplateText, u"没有选择可用的标签模版。"));
    return false;
  }
  return true;
}

void CViewPage::PrintLabelSheets(CPrintDoors& doors, int perSheet, bool pieceField) {
  // Falls back to the current label template when the layout holds none, so the question can still
  // name it.
  CTemplateModel* label = doors.LabelLayout().Template();
  if (label == nullptr) label = doors.CurrentTemplate(2);
  int count = static_cast<int>(printBlock.ids.size());
  std::u16string text = AppLanguage().Text(120056);
  ReplaceAllW(text, u"%1", Number(count));
  // The question names the record count, the sheet count from LabelSheetCount and, when the layout
  // has a piece field, the extra text 120057.
  ReplaceAllW(text, u"%2", Number(LabelSheetCount(count, perSheet)));
  ReplaceAllW(text, u"%3", pieceField ? AppLanguage().Text(120057) : u"");
  ReplaceAllW(text, u"%4", label != nullptr ? label->Name() : u"");
  if (!AskYesNo(text)) return;
  int copies = 1;
  // The label confirmation fills 120058 with the count as a number, where the waybill command
  // passes it as text.
  if (!ConfirmPrint(1, AppLanguage().TextWithNumber(120058, count), copies)) return;
  printBlock.copies = copies;
  platform::ItemBatch batch;
  // Gives back the ids that were not printed; pauses between sheets go through PausePrint, so the
  // hook applies here too.
  std::vector<int32_t> left = RunLabelBatches(doors, printBlock.ids, perSheet, pieceField, copies,
                                              [this](int ms) { PausePrint(ms); });
  if (!left.empty()) {
    std::vector<std::u16string> names;
    // Names these by PrintRecordName, the bare decimal id, not by RecordIdText as the other
    // commands do.
    for (int32_t id : left) names.push_back(PrintRecordName(id));
    platform::ShowMessageBox(NotPrintedText(names));
  }
}

void CViewPage::OnPrintLabel() {
  if (!BeginPrint()) return;
  CPrintDoors& doors = *PrintDoors();
  PrintBusyClear clear{printBusy};
  // Without a usable label template, or with nothing selected, the command ends before any
  // question is asked.
  if (!EnsureLabelLayout(doors)) return;
  if (CollectPrintSelection() == 0) return;
  CLabelLayout& layout = doors.LabelLayout();
  PrintLabelSheets(doors, layout.LabelsPerSheet(), LabelHasPieceOrder(layout));
}
