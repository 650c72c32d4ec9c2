/*
 * Keeps the page's waybill list and its entry form in step. The query reads the filtered list from
 * the server in pages and fills the grid in one pass, up to 1000 rows. The form's saves and
 * deletes, and the waybills a workbook import saves, reach the grid as WM_PAGE_NOTIFY messages
 * carrying a record; they add, refresh or remove its row. Print and weight progress turn a row's
 * colour green.
 */
#include "entry/WaybillPage.h"

#include <QApplication>

#include <algorithm>
#include <memory>

#include "common/Json.h"
#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "entry/FullFormPageRows.h"
#include "entry/WaybillForm.h"
#include "platform/MessageBox.h"
#include "platform/QtMessages.h"
#include "platform/QtWaitForWork.h"
#include "refdata/ClientListCache.h"
#include "refdata/RecordStores.h"
#include "server/PagedList.h"
#include "server/ServerLink.h"
#include "shell/BrantleClientApp.h"
#include "ui/RecordFilter.h"
#include "ui/RequestFailure.h"
#include "ui/ViewCommands.h"
#include "ui/ViewHost.h"

namespace {

// Gives the decimal text of n. It is used both for the grid's row-number column and for the id
// condition of later list requests.
std::u16string RowNumber(int n) { return WideFromGbk(std::to_string(n)); }

// The grid column that shows the weight in kilograms, with three decimals.
constexpr int kWeightColumn = 8;

// The most rows one list holds.
constexpr int kWaybillListRowLimit = 1000;

}  // namespace

CWaybillPage::CWaybillPage() : CViewPage(nullptr) {}

CWaybillPage::~CWaybillPage() = default;

// Taken from the host's application on the first call that finds one, and kept after that; it
// stays null while there is no host or application.
CServerLink* CWaybillPage::Link() {
  if (link_ == nullptr && host != nullptr && host->Application() != nullptr)
    link_ = &host->Application()->Link();
  return link_;
}

// The form is created hidden. The list columns are inserted before the base setup runs. The page
// then ends in list mode 0 with a new record, and the form is cleared with Clear(1).
void CWaybillPage::OnPageCreated() {
  title = AppLanguage().Text(22696);
  printBusy = 0;
  exportEnabled = true;
  queryEnabled = true;
  labelEnabled = true;
  waybillEnabled = true;
  invoiceEnabled = true;
  panelWidth = 570;
  form_ = new CWaybillDlg(this);
  form_->setGeometry(5, 3, 560, 660);
  form_->hide();
  form_->Attach(Link(), this, host != nullptr ? host->Application() : nullptr);
  form_->captureWindow = [this]() -> QObject* {
    return host != nullptr ? host->VisibleCaptureWindow() : nullptr;
  };
  entryPanel = form_;
  for (int c = 0; c < kWaybillListColumns; ++c) {
    const WaybillListColumn& column = WaybillListColumnAt(c);
    grid->InsertColumn(c, column.width, AppLanguage().Text(column.captionId), column.align);
  }
  UpdateCountLabel();
  CViewPage::OnPageCreated();
  ShowListMode(0);
  OnNewRecord();
}

void CWaybillPage::OnPageCommand() {
  if (form_ != nullptr) form_->AttachScale();
}

void CWaybillPage::OnQuery() {
  if (host == nullptr) return;
  RecordFilterTexts texts;
  texts.select = WaybillListSelect();
  texts.dateHead = WaybillListDateHead();
  texts.rowLimit = kWaybillListRowLimit;
  texts.dateOrder = u" ORDER BY a.irid";
  texts.bagHead = std::u16string(recordfilter::kBagHead);
  texts.awbHead = std::u16string(recordfilter::kAwbHead);
  std::u16string sql;
  if (!BuildRecordFilterSql(*host, texts, sql)) return;
  RunListQuery(sql);
}

// Returns the number of rows now in the grid, or -1 when no row was read.
int CWaybillPage::RunListQuery(std::u16string_view sql) {
  CServerLink* link = Link();
  // The rows are read into one buffer of the grid's texts and go in at once.
  GridTextRows rows(kWaybillListColumns);
  pagedlist::Outcome outcome;
  if (link != nullptr) {
    const std::vector<uint32_t> types = WaybillListTypes();
    // A reply that says more rows remain is followed by the rows above the
    // highest record id read, up to the list's limit.
    outcome = pagedlist::ReadPages(
        [&](uint32_t after, std::string& reply) {
          // The first request sends the filter unchanged. Each later one adds a condition on the
          // highest id read so far: after a reply whose highest id was 4711, the next request asks
          // for a.irid>4711.
          const std::string narrow = GbkFromWide(
              after == 0 ? std::u16string(sql)
                         : pagedlist::WithCondition(sql, u"a.irid>" + RowNumber(static_cast<int>(after))));
          return platform::WaitForWork([&] { return link->SqlQuery(narrow, types, &reply); });
        },
        [&](std::string_view reply) -> uint32_t {
          // A missing or non-positive iTotal reads no rows from this reply.
          const int32_t total = JsonGetInt("iTotal", reply, 0);
          if (total <= 0) return 0;
          // About a fifth of the reply's bytes end up as text units; later
          // replies' rows find room as they come.
          if (rows.RowCount() == 0)
            rows.Reserve(std::min(static_cast<size_t>(total), reply.size() / 16), reply.size() / 5);
          JsonListReader list(reply, "List");
          WaybillReplyReader reader;
          char16_t number[16];
          uint32_t highest = 0;
          // Each row gets its 1-based number as text. The buffer of 16 holds the digits of any
          // number up to the limit.
          while (rows.RowCount() < static_cast<size_t>(kWaybillListRowLimit)) {
            const std::string digits = std::to_string(rows.RowCount() + 1);
            std::copy(digits.begin(), digits.end(), number);
            if (!reader.Next(list, rows, QStringView(number, static_cast<qsizetype>(digits.size()))))
              break;
            // The highest id seen in this reply becomes the cursor for the next request.
            highest = std::max(highest, static_cast<uint32_t>(rows.Id(rows.RowCount() - 1)));
          }
          return highest;
        },
        [&] { return rows.RowCount() >= static_cast<size_t>(kWaybillListRowLimit); });
  }
  // No rows read: nothing found; a failed request is said as one, never
  // as an empty list.
  if (rows.RowCount() == 0) {
    UpdateCountLabel();
    // When ShowRequestFailure returns true, no second message is shown.
    if (outcome.failed && ShowRequestFailure(outcome.failedLength, outcome.failedReply)) return -1;
    platform::ShowMessageBox(outcome.failed || outcome.cut ? AppLanguage().TextWithNumber(kListIncompleteText, 0)
                                                           : AppLanguage().Text(20005),
                             AppLanguage().Text(20002), platform::kMbOk | platform::kMbIconInformation);
    return -1;
  }
  // Updates are switched off while the rows are replaced, so the grid redraws once.
  grid->setUpdatesEnabled(false);
  grid->DeleteAllRows();
  grid->AppendRows(std::move(rows));
  grid->setUpdatesEnabled(true);
  UpdateCountLabel();
  // Rows stand behind the last reply read: a later request failed, or a
  // reply brought nothing new.
  if (outcome.failed || outcome.cut) {
    platform::ShowMessageBox(AppLanguage().TextWithNumber(kListIncompleteText, grid->RowCount()),
                             AppLanguage().Text(20002), platform::kMbOk | platform::kMbIconWarning);
  }
  return grid->RowCount();
}

void CWaybillPage::OnRowDoubleClick(int row) {
  ShowListMode(0);
  if (form_ == nullptr) return;
  // Delete is enabled only when the load returned nonzero and the form then holds a saved record
  // id.
  deleteEnabled = form_->LoadById(grid->GetRowId(row)) != 0 && form_->State().loadedId > 0;
}

void CWaybillPage::OnNewRecord() {
  deleteEnabled = false;
  if (form_ != nullptr) form_->Clear(1);
}

void CWaybillPage::OnCopyAll() {
  if (form_ != nullptr) form_->CopyAll();
  pasteReady = true;
}

void CWaybillPage::OnPasteAll() {
  if (form_ != nullptr) form_->PasteAll();
}

void CWaybillPage::OnSave() {
  if (form_ != nullptr) form_->SaveEntry();
}

void CWaybillPage::OnDelete() {
  if (form_ != nullptr) form_->Delete();
}

// With flag 1, a record whose id is not in the grid gets a new last row with the next number;
// cells from column 1 on are rewritten, and column 0 keeps the row number. With flag 0, the row is
// removed and every row below it is renumbered. Any other flag only disables delete and refreshes
// the count.
void CWaybillPage::OnRecordChanged(int flag, const WaybillRecord& w) {
  int row = grid->FindRowById(w.irID);
  if (flag == 1) {
    if (row < 0) {
      row = grid->InsertRow(grid->RowCount(), RowNumber(grid->RowCount() + 1));
      grid->SetRowId(row, w.irID);
    }
    std::u16string name = u"*", code;
    if (host != nullptr && host->Application() != nullptr) {
      name = host->Application()->ClientList().NameOf(w.icID);
      code = host->Application()->ClientList().CodeOf(w.icID);
    }
    // Item types and pay ways 0 to 2 take language texts 20090+ and 20060+; higher values show a
    // fixed text.
    const auto itemType = w.nItemType < 3 ? AppLanguage().Text(20090 + w.nItemType) : std::u16string(u"未知");
    const auto payWay = w.nPayWay < 3 ? AppLanguage().Text(20060 + w.nPayWay) : std::u16string(u"未知");
    const WaybillListRow cells = WaybillRowFromRecord(w, name, code, itemType, payWay);
    for (int c = 1; c < kWaybillListColumns; ++c) grid->SetCellText(row, c, cells[c]);
    // Records with listMark 1 are shown in blue text, all others in black.
    grid->SetRowColors(row, w.listMark == 1 ? GridRgb(0, 0, 255) : GridRgb(0, 0, 0), kGridWhite);
    grid->scrollTo(grid->model()->index(row, 0));
  } else if (flag == 0 && row >= 0) {
    grid->DeleteRow(row);
    for (int r = row; r < grid->RowCount(); ++r) grid->SetCellText(r, 0, RowNumber(r + 1));
  }
  deleteEnabled = false;
  UpdateCountLabel();
}

qintptr CWaybillPage::OnPrintProgress(quintptr wParam, qintptr lParam) {
  CViewPage::OnPrintProgress(wParam, lParam);
  // A positive wParam is the id of a printed record: its row turns green and column 2 reads "ok".
  // Zero or less is the end of the job.
  const auto id = static_cast<int32_t>(static_cast<qintptr>(wParam));
  if (id > 0) {
    const int row = grid->FindRowById(id);
    if (row >= 0) {
      grid->SetRowColors(row, GridRgb(0, 0x80, 0), kGridWhite);
      grid->SetCellText(row, 2, u"ok");
    }
  } else {
    // Two beeps end the job (the base has cleared the busy flag).
    QApplication::beep();
    QApplication::beep();
  }
  return 0;
}

qintptr CWaybillPage::OnWeightUpdated(quintptr wParam, qintptr lParam) {
  const int row = grid != nullptr ? grid->FindRowById(static_cast<int32_t>(wParam)) : -1;
  if (row < 0) return 0;
  // lParam is in thousandths, so 12345 is shown as 12.345. A value of zero or less leaves the
  // weight cell as it was, but the row still turns green.
  if (lParam > 0) grid->SetCellNumber(row, kWeightColumn, static_cast<double>(lParam) * 0.001, 3);
  grid->SetRowColors(row, GridRgb(0, 0x80, 0), kGridWhite);
  grid->scrollTo(grid->Model().index(row, 0), QAbstractItemView::EnsureVisible);
  return 0;
}

// The message's payload is an InputWaybillRecord taken over by the unique_ptr, so it is freed
// here. Its WParam is the flag passed on (the import sends 1). The message is marked handled even
// when it carries no payload.
bool CWaybillPage::event(QEvent* e) {
  if (auto* m = platform::AsPrivateMessage(e); m != nullptr && m->Message() == WM_PAGE_NOTIFY) {
    if (std::unique_ptr<InputWaybillRecord> record = m->TakePayload<InputWaybillRecord>())
      OnRecordChanged(static_cast<int>(m->WParam()), record->waybill);
    m->SetResult(0);
    return true;
  }
  return CViewPage::event(e);
}
