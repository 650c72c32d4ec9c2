/*
 * Shows the waybills of the application's input store in a list grid, keeps that grid in step with
 * the entry form, and runs the print commands over the grid's selected rows. FillInputRecordList
 * rebuilds every row from the store, while OnRecordChanged, fed by WM_PAGE_NOTIFY messages through
 * event, inserts, rewrites or deletes the single row found by its record id. Both paths write the
 * cells through WriteRow. Column 0 holds each row's running number, set when the row is inserted
 * and renumbered after a delete. The print commands first settle the label layout or template,
 * then hand the selected ids to the page base's print pieces.
 */
#include "entry/InputRecordPage.h"

#include <cstdio>
#include <filesystem>

#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "common/Utf16FromGbk.h"
#include "platform/QtMessages.h"
#include "platform/QtWaitForWork.h"
#include "print/PagePrintPlan.h"
#include "print/PrintDoors.h"
#include "print/PrintText.h"
#include "print/TemplateModel.h"
#include "refdata/ClientListCache.h"
#include "refdata/RecordStores.h"
#include "shell/AppSettings.h"
#include "shell/BrantleClientApp.h"
#include "ui/ViewHost.h"

namespace {

// One grid column: its caption text, its width (0 gives it no width) and its alignment.
struct Column {
  int caption;  // language text; 0 for the order-time column
  int width;
  int align;
};

// There is one entry per column in grid order, and WriteRow fills the same indexes; the last entry
// has caption 0 and shows the order-time text.
constexpr Column kColumnTable[CInputRecordPage::kColumns] = {
    {30076, 40, kGridAlignLeft},  {30078, 0, kGridAlignLeft},    {30203, 70, kGridAlignLeft},
    {30070, 80, kGridAlignLeft},  {30002, 100, kGridAlignLeft},  {30003, 100, kGridAlignLeft},
    {30074, 60, kGridAlignCenter}, {30072, 50, kGridAlignRight}, {30004, 60, kGridAlignRight},
    {30005, 70, kGridAlignRight}, {30001, 100, kGridAlignLeft},  {30073, 80, kGridAlignLeft},
    {30107, 52, kGridAlignLeft},  {30006, 60, kGridAlignLeft},   {30046, 70, kGridAlignLeft},
    {30007, 60, kGridAlignLeft},  {30011, 150, kGridAlignLeft},  {30012, 90, kGridAlignLeft},
    {30014, 90, kGridAlignLeft},  {30013, 90, kGridAlignLeft},   {30010, 70, kGridAlignLeft},
    {30040, 60, kGridAlignLeft},  {30026, 150, kGridAlignLeft},  {30030, 0, kGridAlignLeft},
    {30027, 70, kGridAlignRight}, {30028, 70, kGridAlignRight},  {30031, 60, kGridAlignRight},
    {30041, 100, kGridAlignLeft}, {30045, 100, kGridAlignLeft},  {30050, 90, kGridAlignLeft},
    {30022, 150, kGridAlignLeft}, {30052, 100, kGridAlignLeft},  {30053, 100, kGridAlignLeft},
    {30064, 100, kGridAlignLeft}, {30055, 100, kGridAlignLeft},  {30056, 150, kGridAlignLeft},
    {0, 0, kGridAlignLeft},
};
constexpr int kCBy3Column = 33;
constexpr int kAmountColumn = 9;

// Invented text: the order-time column.
constexpr int kOrderTimeText = 22006;

// A receiver text decoded and cut to `characters`.
template <size_t N>
std::u16string Decoded(const char (&field)[N], size_t characters) {
  // The cut counts UTF-16 code units after decoding, so an address of 300 units keeps its first
  // 254.
  std::u16string text = ::Decoded(F(field));
  if (text.size() > characters) text.resize(characters);
  return text;
}

std::u16string Number(int value) { return WideFromGbk(std::to_string(value)); }

}  // namespace

CInputRecordPage::CInputRecordPage() : CViewPage(nullptr) {
  // The default callbacks read the application's label layout each time they run; with no print
  // doors the sheet count is -1, which OnPrintLabel treats as no layout yet.
  labelsPerSheet = [this] {
    CPrintDoors* doors = PrintDoors();
    return doors != nullptr ? CurrentLabelsPerSheet(*doors) : -1;
  };
  labelHasSequence = [this] {
    CPrintDoors* doors = PrintDoors();
    return doors != nullptr && LabelHasPieceOrder(doors->LabelLayout());
  };
}

CInputRecordPage::~CInputRecordPage() = default;

CBrantleClientApp* CInputRecordPage::App() const {
  return host != nullptr ? host->Application() : nullptr;
}

void CInputRecordPage::LoadGoodsDefinitions() {
  CBrantleClientApp* app = App();
  // Without an application or a program folder, nothing is loaded and the page keeps an empty set.
  if (app == nullptr || app->ProgramFolder().empty()) return;
  const std::filesystem::path folder(app->ProgramFolder());
  // The workbook is read through the office suite, which may take seconds
  // to start: the window stays alive meanwhile.
  platform::WaitForWork([&] { return goodsDefinitions_.Load(folder); });
}

bool CInputRecordPage::AmountsHidden() const {
  return App() != nullptr && App()->Link().hideAmounts == 1;
}

void CInputRecordPage::InsertInputRecordColumns(int cBy3Caption, bool amountHidden) {
  if (grid == nullptr) return;
  grid->EnableRowData(true);
  for (int c = 0; c < kColumns; ++c) {
    const Column& col = kColumnTable[c];
    // Column 33 takes the caller's caption instead of the table's, and a caption of 0 takes the
    // order-time text.
    const int captionId = c == kCBy3Column ? cBy3Caption : col.caption;
    const std::u16string caption =
        captionId != 0 ? AppLanguage().Text(captionId) : AppLanguage().Text(kOrderTimeText);
    // A hidden amount keeps its column at width 0, so the cell texts and column indexes stay the
    // same.
    grid->InsertColumn(c, c == kAmountColumn && amountHidden ? 0 : col.width, caption, col.align);
  }
}

void CInputRecordPage::FillInputRecordList() {
  if (grid == nullptr) return;
  if (grid->RowCount() > 0) grid->DeleteAllRows();
  CBrantleClientApp* app = App();
  if (app == nullptr) return;
  CWaybillRecordTable& store = app->InputRecords();
  const int count = store.GetCount();
  for (int i = 0; i < count; ++i) {
    InputWaybillRecord record{};
    // A record that cannot be read gets no row; the running number comes from the row count, so
    // the numbers have no gaps.
    if (!store.ReadRecord(i, record)) continue;
    const int row = grid->InsertRow(grid->RowCount(), Number(grid->RowCount() + 1));
    // The record id becomes the row id, by which OnRecordChanged and PrintRecordName later find
    // the row.
    grid->SetRowId(row, record.waybill.irID);
    WriteRow(row, record, true);
    if (record.waybill.listMark == 1) grid->SetRowColors(row, kFlaggedRowColor, 0xFFFFFF);
  }
}

// The grid must exist, and both callers return early when it does not.
void CInputRecordPage::WriteRow(int row, const InputWaybillRecord& input, bool fromStore) {
  const WaybillRecord& w = input.waybill;
  CBrantleClientApp* app = App();
  std::u16string col[kColumns];
  // Columns 1 and 2 depend on the source: a stored record shows its local status mark and check
  // text, while a record from the form shows its client's name and code, or "*" without an
  // application.
  if (fromStore) {
    col[1] = w.localStatus == 1 ? u"√" : u"";
    col[2] = app ? app->RecordCheckText(w) : u"";
  } else {
    col[1] = app ? app->ClientList().NameOf(w.icID) : u"*";
    col[2] = app ? app->ClientList().CodeOf(w.icID) : u"*";
  }
  char date[32];
  // Month and day get two digits, so month 3 and day 5 show as "03" and "05".
  std::snprintf(date, sizeof date, "%d-%02d-%02d", w.year, w.month, w.day);
  col[3] = WideFromGbk(date);
  col[4] = Utf16FromGbk(w.cNum);
  col[5] = Utf16FromGbk(w.cNo);
  col[6] = AppSettings::PackageKindOnScreen(w.nItemType);
  col[7] = Number(w.iItem);
  col[8] = Printf16("%.3f", w.fWeight);
  col[9] = Printf16("%.2f", w.fAmount);
  col[10] = Utf16FromGbk(w.cDes);
  col[11] = Utf16FromGbk(w.cZizKind);
  col[12] = AppSettings::PayModeOnScreen(w.nPayWay);
  col[13] = Utf16FromGbk(w.cSender);
  col[14] = Utf16FromGbk(w.cDepart);
  col[15] = Decoded(w.cReceiver, 254);
  col[16] = Decoded(w.cRAddr, 254);
  col[17] = Decoded(w.cRCountry, 126);
  col[18] = Decoded(w.cRProvince, 62);
  col[19] = Decoded(w.cRCity, 126);
  col[20] = Utf16FromGbk(w.cRPostcode);
  col[21] = Utf16FromGbk(w.cMark);
  col[22] = Utf16FromGbk(w.cGoods);
  col[23] = Utf16FromGbk(w.cTransNote);
  col[24] = Number(w.iQuantity);
  // Price and declared value are kept in hundredths, so 1250 shows as "12.50".
  col[25] = Printf16("%.2f", w.iPrice / 100.0);
  col[26] = Printf16("%.2f", w.iDValue / 100.0);
  col[27] = Utf16FromGbk(w.cRNo);
  col[28] = Utf16FromGbk(w.cCNo);
  col[29] = Utf16FromGbk(w.cReserve);
  col[30] = Utf16FromGbk(w.cMemo);
  col[31] = Utf16FromGbk(w.cBy1);
  col[32] = Utf16FromGbk(w.cBy2);
  col[33] = Utf16FromGbk(w.cBy3);
  col[34] = Utf16FromGbk(w.cBy4);
  col[35] = Utf16FromGbk(w.cBy5);
  col[36] = Utf16FromGbk(w.orderTime);
  // Column 0 is skipped because it holds the running number set when the row was inserted.
  for (int c = 1; c < kColumns; ++c) grid->SetCellText(row, c, col[c]);
}

void CInputRecordPage::OnRecordChanged(int flag, const WaybillRecord& record) {
  if (grid == nullptr) return;
  int row = grid->FindRowById(record.irID);
  // A non-zero flag is a save: a record not yet listed gets a new row at the end, numbered after
  // the last.
  if (flag != 0) {
    if (row < 0) {
      row = grid->InsertRow(grid->RowCount(), Number(grid->RowCount() + 1));
      grid->SetRowId(row, record.irID);
    }
    if (CBrantleClientApp* app = App()) app->ApplySortingZones(record.irID);
    InputWaybillRecord input{};
    input.waybill = record;
    WriteRow(row, input, false);
    // The colour is set on every save (0 when not flagged), so a row that loses its flag loses its
    // colour too.
    grid->SetRowColors(row, record.listMark == 1 ? kFlaggedRowColor : 0, 0xFFFFFF);
    grid->SelectAndShowRow(row);
  } else {
    // Deleting a record that has no row changes nothing, not even the count label.
    if (row < 0) return;
    grid->DeleteRow(row);
    // The rows after the deleted one have moved up by one and are renumbered from row+1, so column
    // 0 counts from 1 without gaps.
    for (int r = row; r < grid->RowCount(); ++r) grid->SetCellText(r, 0, Number(r + 1));
  }
  deleteEnabled = false;
  UpdateCountLabel();
}

bool CInputRecordPage::event(QEvent* e) {
  if (auto* m = platform::AsPrivateMessage(e); m != nullptr && m->Message() == WM_PAGE_NOTIFY) {
    // The payload is taken over by a unique_ptr and freed when the branch ends; the message counts
    // as handled even when it carries neither record type.
    if (std::unique_ptr<InputWaybillRecord> record = m->TakePayload<InputWaybillRecord>())
      OnRecordChanged(static_cast<int>(m->WParam()), record->waybill);
    else if (std::unique_ptr<WaybillRecord> plain = m->TakePayload<WaybillRecord>())
      OnRecordChanged(static_cast<int>(m->WParam()), *plain);
    return true;
  }
  return CViewPage::event(e);
}

// ---- printing ----
// The page's own rules come first (the template questions before the busy
// flag, text 20028 for no selection, a waybill print only for exactly one
// row); the rest is the page base's print pieces.

bool CInputRecordPage::CollectSelectedIds(std::vector<int32_t>& ids) {
  ids.clear();
  if (CollectPrintSelection(20028) == 0) return false;
  ids = printBlock.ids;
  return true;
}

std::u16string CInputRecordPage::PrintRecordName(int32_t id) const {
  const int row = grid != nullptr ? grid->FindRowById(id) : -1;
  // The name is the text of column 4 (cNum) when the record has a row, and the base's name
  // otherwise.
  return row >= 0 ? grid->CellText(row, 4) : CViewPage::PrintRecordName(id);
}

void CInputRecordPage::OnPrintLabel() {
  CPrintDoors* doors = PrintDoors();
  if (doors == nullptr) return;
  int perSheet = labelsPerSheet ? labelsPerSheet() : -1;
  // A negative count means no label layout yet: one is asked for, and a layout with no labels per
  // sheet stops the print.
  if (perSheet < 0) {
    if (!EnsureLabelLayout(*doors)) return;
    perSheet = labelsPerSheet ? labelsPerSheet() : doors->LabelLayout().LabelsPerSheet();
    if (perSheet <= 0) return;
  }
  // The layout question comes before BeginPrint, so the busy flag is not held while the operator
  // answers.
  if (!BeginPrint()) return;
  // From here on, each return passes through the guard on printBusy, whereas OnPrintWaybill resets
  // the flag itself at its end.
  PrintBusyClear clear{printBusy};
  if (CollectPrintSelection(20028) == 0) return;
  PrintLabelSheets(*doors, perSheet, labelHasSequence && labelHasSequence());
}

void CInputRecordPage::OnPrintWaybill() {
  if (!BeginPrint()) return;
  std::vector<int32_t> ids;
  // Only a selection of exactly one row prints: with none, CollectSelectedIds shows text 20028,
  // and with several, nothing prints.
  if (CollectSelectedIds(ids) && ids.size() == 1) PrintDoors()->PrintOneWaybill(ids.front());
  printBusy = 0;
}

void CInputRecordPage::OnPrintInvoice(int toFile) {
  CPrintDoors* doors = PrintDoors();
  if (doors == nullptr) return;
  // Without a current invoice template and with none chosen, the base's invoice print is not
  // called.
  if (!TemplateAtHand(*doors, kInvoiceSlot)) return;
  CViewPage::OnPrintInvoice(toFile);
}

bool CInputRecordPage::TemplateAtHand(CPrintDoors& doors, int slot) {
  // The operator is asked only when the slot has no current template.
  return doors.CurrentTemplate(slot) != nullptr || doors.ChooseTemplate(slot) != 0;
}
