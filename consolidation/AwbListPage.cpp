/*
 * Runs the master air waybill list page: it builds the grid columns and the status panel, runs the
 * list query on a worker thread and lists the rows on the page's thread. StartQuery gives the
 * worker a copy of the statement and a fresh shared Mailbox. The worker runs awblist::Load, leaves
 * the result under the mailbox lock and posts kWmAwbListLoaded. event() takes the result out and
 * hands it to Loaded. busy_ holds from StartQuery until Loaded ends and blocks new queries and row
 * removal meanwhile. Panel notices arrive in OnRecordSaved, which updates the matching row or runs
 * the fee apportionment.
 */
#include "consolidation/AwbListPage.h"

#include <QApplication>
#include <QDateTime>

#include <vector>

#include "common/LanguageTable.h"
#include "common/SettingsText.h"
#include "common/TextCodec.h"
#include "common/WideText.h"
#include "devices/Attachments.h"
#include "platform/MessageBox.h"
#include "platform/QtMessages.h"
#include "platform/QtText.h"
#include "platform/QtWaitForWork.h"
#include "server/ServerLink.h"
#include "ui/AttachmentDlg.h"
#include "ui/AwbQueryDlg.h"
#include "ui/LinkLabel.h"
#include "ui/QuickSearchQueries.h"
#include "ui/ViewHost.h"

namespace {

// One grid column's header and look: caption is a text id, or 0 to use literal; width goes to
// InsertColumn unchanged; right picks right alignment.
struct GridColumnLayout {
  int32_t caption;          // 0: the literal below
  std::u16string_view literal;
  int width;
  bool right;
};
// The number, date and state columns are a little wider than the old
// screen's, whose font was narrower: their texts show whole.
constexpr GridColumnLayout kColumns[awblist::kColumns] = {
    {30102, {}, 115, false},  {460100, {}, 80, false}, {30000, {}, 85, false},
    {30001, {}, 85, false},   {30072, {}, 50, true},   {460101, {}, 80, true},
    {460102, {}, 70, false},  {460103, {}, 85, false}, {460104, {}, 120, false},
    {460105, {}, 80, false},  {702030, {}, 120, false}, {702031, {}, 120, false},
};

// The one column ReadRow leaves empty and Loaded fills from the row's state number.
constexpr int kStateColumn = 9;

std::u16string StateText(int state) {
  // A state the list could not name reads as the unknown state.
  return AppLanguage().AwbStateText(state >= 0 ? state : 3);
}

void Inform(const std::u16string& text) {
  platform::ShowMessageBox(text, AppLanguage().Text(20002), platform::kMbOk | platform::kMbIconInformation);
}

}  // namespace

// Save is served by OnSave, which exports the grid rather than writing to the server.
CAwbListPage::CAwbListPage() : CViewPage(nullptr) {
  saveEnabled = true;
  queryEnabled = true;
  exportEnabled = true;
  newEnabled = true;
}

// Closes the mailbox and waits for any running worker before the members it shares go away.
CAwbListPage::~CAwbListPage() { StopWorker(); }

CServerLink* CAwbListPage::Link() const { return host != nullptr ? host->ServerLink() : nullptr; }

void CAwbListPage::StopWorker() {
  // Clearing page under the lock makes a worker that finishes later drop its result instead of
  // posting to a destroyed page. The mailbox itself lives on through the worker's own shared_ptr.
  if (mailbox_) {
    std::lock_guard<std::mutex> lock(mailbox_->mutex);
    mailbox_->page = nullptr;
  }
  // The worker uses the application's server link, so the page waits for
  // it: through the one waiting helper, which keeps the window painting.
  if (worker_.joinable()) platform::WaitForWork([this] { worker_.join(); });
}

AwbDeskServices CAwbListPage::MakeServices() {
  AwbDeskServices s;
  CServerLink* link = Link();
  if (link != nullptr) {
    // Each request blocks its caller inside WaitForWork until the link returns, and the reply is
    // written through the captured reference.
    s.query = [link](std::string_view sql, std::span<const uint32_t> types, std::string& reply) {
      return platform::WaitForWork([&] { return link->SqlQuery(sql, types, &reply); });
    };
    s.execute = [link](std::string_view sql, std::span<const uint32_t> types, std::string& reply) {
      return platform::WaitForWork([&] { return link->SqlExecute(sql, types, &reply); });
    };
    // The right number and bits are passed as they stand; any non-zero answer allows attachments.
    s.attachmentsAllowed = link->HasRight(13, 0x10 | 0x08 | 0x04) != 0;
    CViewHost* viewHost = host;
    s.openAttachments = [link, viewHost](QWidget* parent, const std::u16string& number) {
      RunAttachmentDialog(parent, *link, attachment::kKindAwb, 0, number, viewHost);
    };
  }
  // chooseCommonPrompt is set even without a link and answers false when there is no host.
  // wireServices runs last, so it can replace any service set above.
  CViewHost* viewHost = host;
  s.chooseCommonPrompt = [viewHost](std::u16string& prompt) {
    return viewHost != nullptr && viewHost->ChooseCommonPrompt(prompt);
  };
  if (wireServices) wireServices(s, host);
  return s;
}

void CAwbListPage::OnPageCreated() {
  CViewPage::OnPageCreated();
  const CLanguageTable& language = AppLanguage();
  title = language.Text(awblist::kTitleText);
  if (grid != nullptr) {
    // OnGridMenuCommand accepts only wParam 0 and 1, matching these two commands.
    grid->AddMenuCommand(language.Text(21000));
    grid->AddMenuCommand(language.Text(21001));
    grid->SetNotifyWnd(this);
    grid->EnableRowData(true);
    grid->SetHighlightMode(2);
    grid->EnableHeaderSort(true);
  }
  // Runs while listCut_ is still false, so the base count line shows unchanged.
  UpdateCountLabel();
  panelWidth = 250;
  // The panel starts hidden. pageWindow lets it send its notices back here. Its services capture
  // the link as it is now.
  statusPanel = new CAwbStatusDlg(this);
  statusPanel->setGeometry(5, 3, 240, 660);
  statusPanel->hide();
  statusPanel->pageWindow = this;
  statusPanel->InitPanel(MakeServices());
  entryPanel = statusPanel;
  if (grid != nullptr) {
    for (int c = 0; c < awblist::kColumns; ++c) {
      const GridColumnLayout& s = kColumns[c];
      grid->InsertColumn(c, s.width, s.caption != 0 ? language.Text(s.caption) : std::u16string(s.literal),
                         s.right ? kGridAlignRight : kGridAlignLeft);
    }
  }
  ShowListMode(0);
}

void CAwbListPage::OnQuery() { BuildQuery(); }

void CAwbListPage::UpdateCountLabel() {
  CViewPage::UpdateCountLabel();
  // Nothing is added while the list is whole or before the count label exists.
  if (!listCut_ || countLabel == nullptr) return;
  countLabel->setText(countLabel->text() + QStringLiteral("  ") +
                      platform::ToQString(AppLanguage().Text(awblist::kListCutText)));
}

void CAwbListPage::BuildQuery() {
  // Ignored while a query runs, without a host, or when the host has no dialog.
  if (Busy() || host == nullptr) return;
  CAwbQueryDlg* dialog = host->AwbQueryDialog();
  if (dialog == nullptr) return;
  dialog->host = host;
  if (dialog->DoModal() != platform::kIdOk) return;
  // The dialog itself serves as the conditions, and the text of kAnyTextId supplies ListSql's
  // anyRoute.
  StartQuery(awblist::ListSql(*dialog, AppLanguage().Text(kAnyTextId)));
}

bool CAwbListPage::StartQuery(const std::u16string& sql) {
  if (Busy()) return false;
  CServerLink* link = Link();
  if (link == nullptr) return false;
  // busy_ is set before anything else, so a second call made meanwhile is refused at Busy().
  busy_ = 1;
  if (worker_.joinable()) worker_.join();  // a worker that already handed its rows over
  sql_ = sql;
  listCut_ = false;
  if (grid != nullptr) grid->DeleteAllRows();
  // A fresh mailbox for each query, so a result an earlier worker left in an old mailbox is never
  // read for this one.
  mailbox_ = std::make_shared<Mailbox>();
  mailbox_->page = this;
  // The worker reads the reply into plain rows and posts them; it reaches
  // the page only through the mailbox, which the page closes when it goes.
  worker_ = std::thread([link, statement = sql_, mailbox = mailbox_] {
    // Load runs on the worker thread and calls the link directly, not through WaitForWork, with
    // the fixed twelve column types.
    auto result = std::make_unique<awblist::LoadResult>(awblist::Load(
        [link](const std::string& text, std::string& reply) {
          return link->SqlQuery(text, awblist::ColumnTypes(), &reply);
        },
        statement));
    // Storing the result and posting both happen under the lock. StopWorker therefore either finds
    // the message already posted or makes the worker drop its result.
    std::lock_guard<std::mutex> lock(mailbox->mutex);
    if (mailbox->page == nullptr) return;
    mailbox->result = std::move(result);
    platform::PostPrivateMessage(mailbox->page, kWmAwbListLoaded);
  });
  return true;
}

void CAwbListPage::Loaded(awblist::LoadResult& result) {
  if (worker_.joinable()) worker_.join();  // it has posted its last word
  if (grid != nullptr && !result.rows.empty()) {
    // Painting is held off while up to 5,000 rows go in, so the grid repaints once at the end.
    grid->setUpdatesEnabled(false);
    for (awblist::Row& row : result.rows) {
      const int at = grid->InsertRow(grid->RowCount(), row.cells[0]);
      grid->SetRowId(at, row.id);
      // The state text is made here on the page's thread from the numeric state; a negative state
      // reads as state 3.
      row.cells[kStateColumn] = StateText(row.state);
      // Column 0 went in with InsertRow. Empty texts are skipped, leaving those cells as inserted.
      for (int c = 1; c < awblist::kColumns; ++c) {
        const std::u16string& text = row.cells[static_cast<size_t>(c)];
        if (!text.empty()) grid->SetCellText(at, c, text);
      }
    }
    grid->setUpdatesEnabled(true);
  }
  // The cut flag is stored before UpdateCountLabel so its mark appears; busy_ clears only once the
  // rows are listed.
  listCut_ = result.cut;
  UpdateCountLabel();
  busy_ = 0;
  // With rows nothing more is shown. Without rows, a failure text shows as an error, and an empty
  // one means nothing was found.
  if (!result.rows.empty()) return;
  if (!result.failure.empty()) {
    platform::ShowMessageBox(result.failure, {}, platform::kMbOk | platform::kMbIconError);
  } else {
    Inform(AppLanguage().Text(awblist::kNothingFoundText));
  }
}

bool CAwbListPage::event(QEvent* e) {
  if (auto* m = platform::AsPrivateMessage(e)) {
    if (m->Message() == kWmAwbListLoaded) {
      std::unique_ptr<awblist::LoadResult> result;
      // The result is moved out under the lock; a message that finds none waiting is still
      // consumed and does nothing.
      if (mailbox_) {
        std::lock_guard<std::mutex> lock(mailbox_->mutex);
        result = std::move(mailbox_->result);
      }
      if (result) Loaded(*result);
      return true;
    }
  }
  return CViewPage::event(e);
}

void CAwbListPage::OnSave() {
  if (grid == nullptr) return;
  // The export's subtitle is the current local time in this format.
  const std::u16string subtitle = platform::FromQString(
      QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  grid->ExportAs(AppLanguage().Text(awblist::kExportTitleText), subtitle);
}

void CAwbListPage::OnRowDoubleClick(int row) {
  // Rows out of range and a missing panel are ignored.
  if (grid == nullptr || statusPanel == nullptr || row < 0 || row >= grid->RowCount()) return;
  AwbStatusRecord& record = statusPanel->record;
  record.rowKey = grid->GetRowId(row);
  // The numeric state is recovered from the shown text rather than kept per row.
  record.state = AppLanguage().AwbStateIndex(grid->CellText(row, kStateColumn));
  record.number = grid->CellText(row, 0);
  record.flight = grid->CellText(row, 6);
  // Cleared so a previously shown record's edited time is not carried over.
  record.takeOffTime.clear();
  statusPanel->ShowRecord();
}

qintptr CAwbListPage::OnGridMenuCommand(quintptr wParam, qintptr) {
  // Refused while a query runs and for any wParam above 1.
  if (grid == nullptr || Busy() || wParam > 1) return 0;
  // Column 0 holds the number here: the rows are not renumbered.
  RemoveRows(static_cast<int>(wParam), false);
  return 0;
}

int CAwbListPage::FindAwbRow(int32_t rowKey, std::u16string_view number) const {
  if (grid == nullptr) return -1;
  // Both the hash id and the number must match; the first such row wins.
  for (int row = 0; row < grid->RowCount(); ++row)
    if (grid->GetRowId(row) == rowKey && grid->CellText(row, 0) == number) return row;
  return -1;
}

qintptr CAwbListPage::OnRecordSaved(quintptr wParam, qintptr lParam) {
  // The apportion notice carries no record; lParam is read only for the other notices.
  if (wParam == kAwbNoticeApportion) {
    ApportionFees();
    return 0;
  }
  // lParam carries the panel's record. A number no longer listed, for example after a new query,
  // leaves the grid unchanged.
  const auto* record = reinterpret_cast<const AwbStatusRecord*>(lParam);
  if (record == nullptr || grid == nullptr) return 0;
  const int row = FindAwbRow(record->rowKey, record->number);
  if (row < 0) return 0;
  grid->SetCellText(row, kStateColumn, StateText(record->state));
  // Only the transit notice also rewrites the flight and take-off columns; a state save changes
  // the state text alone.
  if (wParam == kAwbNoticeTransitSaved) {
    grid->SetCellText(row, 6, record->flight);
    grid->SetCellText(row, 8, record->takeOffTime);
  }
  return 0;
}

void CAwbListPage::ApportionFees() {
  // With no rows the operator is told and no request is made.
  if (grid == nullptr || grid->RowCount() == 0) {
    Inform(AppLanguage().Text(awblist::kNoRowsToApportionText));
    return;
  }
  std::vector<std::u16string> numbers;
  // The numbers are taken from column 0 before the run, so the run uses the list as it stands at
  // the start.
  for (int row = 0; row < grid->RowCount(); ++row) numbers.push_back(grid->CellText(row, 0));
  // Without a server link, execute is empty and the call returns without a message.
  const AwbDeskServices services = MakeServices();
  if (!services.execute) return;
  // The wait cursor covers the whole run; each request still waits inside WaitForWork.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const awblist::ApportionResult result = awblist::Apportion(services.execute, numbers);
  QApplication::restoreOverrideCursor();
  // A stopped run shows only its failure, not the counts reached before it.
  if (result.stopped) {
    platform::ShowMessageBox(result.failure, AppLanguage().Text(20002),
                             platform::kMbOk | platform::kMbIconWarning);
    return;
  }
  // %1 and %2 become the decimal count and total: results 3 and 5 read "2" and "8".
  std::u16string text = AppLanguage().Text(awblist::kApportionedText);
  const std::string count = std::to_string(result.count);
  const std::string total = std::to_string(result.total);
  ReplaceAllW(text, u"%1", std::u16string(count.begin(), count.end()));
  ReplaceAllW(text, u"%2", std::u16string(total.begin(), total.end()));
  Inform(text);
}
