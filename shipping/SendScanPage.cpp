/*
 * Lists sent records (a.isid>0, state 1 or 2) in a 21-column grid and lets an operator with the
 * cancel right cancel a whole batch or chosen records through server procedures. Queries go
 * through RunQuery, which leaves its failure text in lastQueryFailure_ for the caller to show.
 * AddAllRows pages through the list by ascending irid and records in batchList_ whether the list
 * came whole. CancelBatch then refuses to write from a list that did not. The entry form reports
 * saves and batch choices back through OnRecordSaved, which refreshes one row, lists a batch or
 * cancels it.
 */
#include "shipping/SendScanPage.h"

#include <QDateTime>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "common/FieldCheck.h"
#include "common/Json.h"
#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "common/WideText.h"
#include "platform/MessageBox.h"
#include "platform/ProgramEnding.h"
#include "platform/QtText.h"
#include "platform/QtWaitForWork.h"
#include "server/PagedList.h"
#include "server/ServerLink.h"
#include "shell/BrantleClientApp.h"
#include "shipping/HandOverForm.h"
#include "shipping/HandOverLogic.h"
#include "ui/RequestFailure.h"
#include "ui/RecordFilter.h"
#include "ui/ViewCommands.h"
#include "ui/ViewHost.h"
#include "ui/WaybillQueryDlg.h"

namespace {

std::u16string Text(int id) { return AppLanguage().Text(id); }

// Formats with snprintf into 64 bytes and widens the result from GBK, e.g. Fixed(1.5, 3) gives
// "1.500".
std::u16string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return WideFromGbk(text);
}

std::u16string Int(int value) { return WideFromGbk(std::to_string(value)); }

// The grid's columns: caption, width, alignment.
struct PageColumn {
  int caption;
  int width;
  int align;
};
// The position of each entry is its grid column, and AddRows fills cells by those same positions,
// so the two must change together.
const PageColumn kColumns[] = {
    {30076, 40, kGridAlignLeft},   {30070, 80, kGridAlignLeft},   {30002, 110, kGridAlignLeft},
    {30003, 110, kGridAlignLeft},  {30074, 60, kGridAlignCenter}, {30072, 40, kGridAlignRight},
    {30004, 60, kGridAlignRight},  {30001, 100, kGridAlignLeft},  {30096, 60, kGridAlignRight},
    {30081, 60, kGridAlignRight},  {30071, 52, kGridAlignLeft},   {30073, 80, kGridAlignLeft},
    {30095, 130, kGridAlignLeft},  {30022, 60, kGridAlignLeft},   {30015, 80, kGridAlignLeft},
    {30142, 60, kGridAlignRight},  {30143, 76, kGridAlignRight},  {30029, 60, kGridAlignLeft},
    {30030, 100, kGridAlignLeft},  {30050, 60, kGridAlignLeft},   {30026, 200, kGridAlignLeft},
};

// The hand-over's result codes and their texts.
int CancelBatchText(int code) {
  // Codes -3 to -6 have their own texts; any other code gives 0, and CancelBatch then shows the
  // link's last error text instead.
  switch (code) {
    case -3: return 200040;
    case -4: return 200041;
    case -5: return 200042;
    case -6: return 200043;
    default: return 0;
  }
}

// A 0 result makes CancelSelected fall back to text 20023 with the code put in for "%1".
int CancelOneText(int code) {
  switch (code) {
    case -2: return 180102;
    case -3: return 200044;
    case -4: return 200045;
    case -6: return 200046;
    case -7: return 200047;
    default: return 0;
  }
}

}  // namespace

CSendScanPage::CSendScanPage() : CViewPage(nullptr) {}

CSendScanPage::~CSendScanPage() = default;

CBrantleClientApp* CSendScanPage::App() const { return host != nullptr ? host->Application() : nullptr; }

void CSendScanPage::OnPageCreated() {
  CViewPage::OnPageCreated();
  CBrantleClientApp* app = App();
  // Decides whether the cancel menu command is added and whether either cancel path runs at all.
  cancelRight_ = app != nullptr ? app->Link().HasRight(16, 8) : 0;
  exportEnabled = true;
  command32776Enabled = true;
  queryEnabled = true;
  waybillEnabled = invoiceEnabled = labelEnabled = true;
  saveFollowsMode = true;
  title = Text(200050);
  if (grid != nullptr) {
    grid->EnableRowData(true);
    grid->AddMenuCommand(Text(21000));
    grid->AddMenuCommand(Text(21001));
    if (cancelRight_) grid->AddMenuCommand(Text(200051));
    grid->SetNotifyWnd(this);
    int column = 0;
    // Columns are inserted in table order, so a kColumns position is the grid column index AddRows
    // writes to.
    for (const PageColumn& c : kColumns) grid->InsertColumn(column++, c.width, Text(c.caption), c.align);
  }
  panelWidth = 320;
  form_ = new CSendScanDlg(app, this);
  form_->setGeometry(5, 3, 310, 660);
  form_->hide();
  form_->pageWindow = this;
  form_->view = host;
  entryPanel = form_;
  // Runs last, once the form exists, because OnNewRecord resets the form.
  UpdateCountLabel();
  ShowListMode(0);
  OnNewRecord();
}

void CSendScanPage::OnPageCommand() {
  if (form_ != nullptr) form_->OpenScale();
}

void CSendScanPage::OnNewRecord() {
  deleteEnabled = false;
  if (form_ != nullptr) form_->Reset();
}

void CSendScanPage::OnRowDoubleClick(int) { ShowListMode(0); }

void CSendScanPage::OnSave() {
  if (grid == nullptr) return;
  const QString now = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss");
  grid->ExportAs(Text(200016), platform::FromQString(now));
}

void CSendScanPage::OnQuery() {
  if (host == nullptr) return;
  CWaybillQueryDlg* dialog = host->WaybillQueryDialog();
  if (dialog == nullptr) return;
  // Sets the dialog's date kind before it opens.
  dialog->dateKind = 2;
  if (dialog->DoModal() != platform::kIdOk) return;
  QuerySentRecords(*dialog);
}

void CSendScanPage::QuerySentRecords(const WaybillQueryConditions& conditions) {
  RecordFilterTexts texts;
  texts.select = WideFromGbk(kSendPageColumns);
  texts.dateHead =
      u"SELECT TOP %d %s FROM brantle.dbo.client_rec a WITH (NOLOCK) INNER JOIN "
      u"brantle.dbo.client_arc b ON(a.icid=b.icid) WHERE a.isid>0 AND a.nstate IN(1,2)";
  texts.dateHead += recordfilter::kDateRange;
  // AddAllRows trims the grid back to this limit after paging.
  texts.rowLimit = 1000;
  texts.dateOrder = u" ORDER BY a.irid";
  // The bag and master air waybill forms carry a constant column that this
  // page does not read; their rows still end with the batch id at "23".
  texts.bagHead = recordfilter::kBagHead;
  texts.awbHead = recordfilter::kAwbHead;
  std::u16string sql = RecordFilterSql(
      conditions, texts, u"dsenddate", [this](std::u16string_view kind) -> std::optional<std::u16string> {
        if (host == nullptr) return std::nullopt;
        return host->ServiceKindCode(kind);
      });
  // Paging asks for "a.irid>" the last listed id, so the list must come in ascending irid; the
  // order is appended only when the filter did not already end with it.
  const std::u16string_view order = u" ORDER BY a.irid";
  if (sql.size() < order.size() || sql.compare(sql.size() - order.size(), order.size(), order) != 0)
    sql += order;
  std::string reply;
  const std::string narrow = GbkFromWide(sql);
  // A failed or empty query leaves the grid as it was; the message is the request's failure text,
  // or text 20005 when the request itself succeeded.
  if (!RunQuery(narrow, reply) || JsonGetInt("iTotal", reply, 0) <= 0) {
    UpdateCountLabel();
    // A failed request is named as one, never as an empty list.
    platform::ShowMessageBox(lastQueryFailure_.empty() ? Text(20005) : lastQueryFailure_);
    return;
  }
  // Clearing and hiding the batch cancel button come before the rows, since a date query is not
  // one batch.
  grid->DeleteAllRows();
  ShowCancelButton(0);
  UpdateCountLabel();
  AddAllRows(narrow, std::move(reply), texts.rowLimit);
}

// The first reply is handed in again for after == 0, so it is not requested twice. Each later page
// adds "a.irid>" the id of the last grid row, and a negative id counts as 0. Paging stops once the
// grid reaches `limit`.
void CSendScanPage::AddAllRows(const std::string& sql, std::string first, int limit) {
  const pagedlist::Outcome outcome = pagedlist::ReadPages(
      [&](uint32_t after, std::string& reply) {
        if (after == 0) {
          reply = std::move(first);
          return static_cast<int>(reply.size());
        }
        RunQuery(pagedlist::WithCondition(sql, "a.irid>" + std::to_string(after)), reply);
        return static_cast<int>(reply.size());
      },
      [&](std::string_view reply) -> uint32_t {
        AddRows(reply);
        const int rows = grid->RowCount();
        return rows > 0 ? static_cast<uint32_t>(std::max(grid->GetRowId(rows - 1), 0)) : 0;
      },
      [&] { return grid->RowCount() >= limit; });
  // Each request asks for the list's whole limit: what a later one brought
  // past it goes.
  while (grid->RowCount() > limit) grid->DeleteRow(grid->RowCount() - 1);
  UpdateCountLabel();
  // Kept so that CancelBatch can refuse to act on a list that stopped short.
  batchList_ = pagedlist::ListState::Of(outcome, grid->RowCount());
  if (!batchList_.whole)
    platform::ShowMessageBox(AppLanguage().TextWithNumber(kListIncompleteText, grid->RowCount()));
}

bool CSendScanPage::RunQuery(const std::string& sql, std::string& reply) {
  CBrantleClientApp* app = App();
  if (app == nullptr) return false;
  const std::vector<uint32_t> types = SendPageColumnTypes();
  // lastQueryFailure_ is overwritten by every call, so it describes only the latest request. The
  // result depends only on the reply holding "List", not on the send count.
  const int sent = platform::WaitForWork([&] { return app->Link().SqlQuery(sql, types, &reply); });
  lastQueryFailure_ = RequestFailureText(sent, reply);
  return JsonFindKey("List", reply) != kJsonNone;
}

bool CSendScanPage::RunExecute(const std::string& sql, std::string& reply, int& code) {
  CBrantleClientApp* app = App();
  if (app == nullptr) return false;
  const uint32_t types[] = {AcsTypeEntry(kSqlCSLong)};
  platform::WaitForWork([&] { return app->Link().SqlExecute(sql, types, &reply); });
  // Success needs ReturnValue 1 and a "List". The code is column "0" of its first row, or -9 when
  // the list has no row. On false, `code` keeps the caller's value.
  if (JsonGetInt("ReturnValue", reply, 0) != 1 || JsonFindKey("List", reply) == kJsonNone) return false;
  std::string_view list = JsonListBody(reply, "List");
  size_t pos = 0;
  std::string_view row;
  code = JsonNextObject(list, pos, row) ? JsonGetInt("0", row, -9) : -9;
  return true;
}

int CSendScanPage::AddRows(std::string_view reply) {
  if (grid == nullptr) return 0;
  std::string_view list = JsonListBody(reply, "List");
  size_t pos = 0;
  std::string_view object;
  JsonRowIndex row;
  int added = 0;
  const CLanguageTable& language = AppLanguage();
  while (JsonNextObject(list, pos, object)) {
    row.Reset(object);
    // The row number is the count before insertion, so appended rows are numbered 1, 2, 3 in
    // order.
    const int r = grid->InsertRow(grid->RowCount(), Int(grid->RowCount() + 1));
    grid->SetRowId(r, row.GetInt("0", 0));
    grid->SetCellText(r, 1, row.GetWString("2", 10));
    grid->SetCellText(r, 2, row.GetWString("3", 30));
    grid->SetCellText(r, 3, row.GetWString("4", 30));
    grid->SetCellText(r, 4, language.ItemTypeText(row.GetInt("5", 0)));
    grid->SetCellText(r, 5, Int(row.GetInt("6", 0)));
    grid->SetCellText(r, 6, Fixed(row.GetDouble("7", 0), 3));
    grid->SetCellText(r, 7, row.GetWString("8", 63));
    grid->SetCellText(r, 8, Fixed(row.GetDouble("9", 0), 2));
    grid->SetCellText(r, 9, Fixed(row.GetDouble("10", 0), 2));
    grid->SetCellText(r, 10, language.PayWayText(row.GetInt("11", 0)));
    grid->SetCellText(r, 11, row.GetWString("12", 15));
    grid->SetCellText(r, 12, row.GetWString("13", 30));
    grid->SetCellText(r, 13, row.GetWString("14", 255));
    grid->SetCellText(r, 14, row.GetWString("15", 30));
    grid->SetCellText(r, 15, Fixed(row.GetDouble("16", 0), 2));
    grid->SetCellText(r, 16, Fixed(row.GetDouble("17", 0), 2));
    grid->SetCellText(r, 17, row.GetWString("18", 15));
    grid->SetCellText(r, 18, row.GetWString("19", 63));
    grid->SetCellText(r, 19, row.GetWString("20", 30));
    // Reply columns "1" and "21" are not shown, and grid column 20 takes "22".
    grid->SetCellText(r, 20, row.GetWString("22", 255));
    ++added;
  }
  return added;
}

void CSendScanPage::RenumberRows(int from) {
  if (grid == nullptr) return;
  // A negative start counts as 0.
  for (int r = std::max(from, 0); r < grid->RowCount(); ++r) grid->SetCellText(r, 0, Int(r + 1));
}

// The record's old row is always removed and the rows after it renumbered. Only flag 1 queries the
// record again, and its new row is appended at the end rather than put back in place.
void CSendScanPage::RefreshRow(int flag, int32_t recordId) {
  if (grid == nullptr) return;
  const int row = grid->FindRowById(recordId);
  if (row >= 0) {
    grid->DeleteRow(row);
    RenumberRows(row);
  }
  if (flag != 1) return;
  std::string reply;
  if (!RunQuery(SendPageRecordSql(recordId), reply) || JsonGetInt("iTotal", reply, 0) <= 0) return;
  AddRows(reply);
  UpdateCountLabel();
  ShowCancelButton(0);
}

void CSendScanPage::ListBatch(int32_t batchId) {
  std::string reply;
  const std::string sql = SendPageBatchSql(batchId);
  if (!RunQuery(sql, reply) || JsonGetInt("iTotal", reply, 0) <= 0) return;
  grid->DeleteAllRows();
  ShowCancelButton(batchId);
  // A batch list has no row limit, so paging runs until the server has nothing more.
  AddAllRows(sql, std::move(reply), std::numeric_limits<int>::max());
}

void CSendScanPage::ShowCancelButton(int32_t batchId) {
  if (!cancelRight_) return;
  // Hiding with batch 0 acts only while a batch is current, so repeated hides do nothing.
  if (batchId > 0 || currentBatch_ != 0) {
    currentBatch_ = batchId;
    if (form_ != nullptr) form_->ShowCancelButton(batchId > 0);
  }
}

void CSendScanPage::CancelBatch() {
  if (!cancelRight_) {
    platform::ShowMessageBox(Text(200035));
    return;
  }
  // A batch must be current and listed, with at least one row.
  if (currentBatch_ <= 0 || grid == nullptr || grid->RowCount() == 0) {
    platform::ShowMessageBox(Text(200036));
    return;
  }
  // A batch list that did not come whole may not be cancelled from.
  if (!pagedlist::MayWriteFrom(batchList_, AppLanguage())) return;
  const int rows = grid->RowCount();
  std::u16string question = Text(200037);
  // Fills the question with the row count for "%2" and the batch's text for "%1".
  ReplaceAllW(question, u"%2", Int(rows));
  ReplaceAllW(question, u"%1", WideFromGbk(BatchIdToText(currentBatch_)));
  if (platform::ShowMessageBox(question, Text(20002), platform::kMbYesNo | platform::kMbIconQuestion) !=
      platform::kIdYes)
    return;
  std::string reply;
  int code = -9;
  // The procedure gets the first row's record id, the batch and the listed row count.
  if (!RunExecute(SendCancelBatchSql(grid->GetRowId(0), currentBatch_, rows), reply, code)) {
    platform::ShowMessageBox(App()->Link().LastErrorText());
    return;
  }
  // Any non-negative code means the batch was cancelled, so the list is cleared and the button
  // hidden.
  if (code >= 0) {
    ClearList();
    ShowCancelButton(0);
    return;
  }
  const int id = CancelBatchText(code);
  platform::ShowMessageBox(id ? Text(id) : App()->Link().LastErrorText());
}

int CSendScanPage::CancelSelected(int32_t recordId) {
  if (!cancelRight_) {
    platform::ShowMessageBox(Text(200035));
    return 0;
  }
  CBrantleClientApp* app = App();
  if (app == nullptr) return 0;
  std::string reply;
  int code = -9;
  // The cancel of one record carries the operator's user name.
  if (!RunExecute(SendCancelOneSql(recordId, app->Link().Session().userName), reply, code)) {
    platform::ShowMessageBox(app->Link().LastErrorText());
    return 0;
  }
  if (code >= 0) return 1;
  const int id = CancelOneText(code);
  // An unknown code, e.g. -8, shows text 20023 with "-8" in place of "%1".
  std::u16string text = id ? Text(id) : Text(20023);
  if (!id) ReplaceAllW(text, u"%1", Int(code));
  platform::ShowMessageBox(text);
  return 0;
}

void CSendScanPage::CancelSelectedRows() {
  cancelIds_.clear();
  if (grid == nullptr) return;
  if (GetSelectedIds(cancelIds_) <= 0 || cancelIds_.empty()) {
    platform::ShowMessageBox(Text(160004));
    return;
  }
  bool removed = false;
  // Walks the chosen ids from last to first and stops when the program is ending. A row is deleted
  // only if it is still listed and the server accepted its cancel.
  for (auto it = cancelIds_.rbegin(); it != cancelIds_.rend(); ++it) {
    if (platform::ProgramEnding()) break;
    const int row = grid->FindRowById(*it);
    if (row >= 0 && CancelSelected(*it)) {
      grid->DeleteRow(row);
      removed = true;
    }
  }
  if (!removed) return;
  // Renumbering runs once, after all deletions, instead of after each one.
  RenumberRows(0);
  ShowCancelButton(0);
  UpdateCountLabel();
}

qintptr CSendScanPage::OnRecordSaved(quintptr wParam, qintptr lParam) {
  // Command 2 lists the batch lParam names and 3 cancels the current batch. Commands 0 and 1
  // refresh the record lParam names, and only 1 lists it again.
  switch (wParam) {
    case 2: ListBatch(static_cast<int32_t>(lParam)); break;
    case 3: CancelBatch(); break;
    case 0:
    case 1: RefreshRow(static_cast<int>(wParam), static_cast<int32_t>(lParam)); break;
    default: break;
  }
  return 0;
}

qintptr CSendScanPage::OnGridMenuCommand(quintptr wParam, qintptr) {
  if (grid == nullptr) return 0;
  // Command 2 is the third menu entry, the cancel added only with the cancel right.
  if (wParam == 2) {
    CancelSelectedRows();
    return 0;
  }
  // Other commands go to RemoveRows, and the batch cancel button is hidden once any rows were
  // removed.
  if (RemoveRows(static_cast<int>(wParam))) ShowCancelButton(0);
  return 0;
}
