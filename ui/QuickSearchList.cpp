/*
 * Runs the entry-panel list that a work page shows beside its grid. Reload and the Load methods
 * build an SQL text from QuickSearchQueries and hand it to Fill. Fill runs the text through the
 * host's server link, reads the reply into rows and only then replaces the grid. UpdateCount shows
 * the row count with a cut-short or at-limit mark. The Add/Remove methods keep rows in step with
 * records changed elsewhere. A grid double click arrives in event(), and OpenSelectedRow passes
 * the row's id and text to ownerWindow. AttachToPage must run first, because it sets host and
 * ownerWindow.
 */
#include "ui/QuickSearchList.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>

#include <memory>

#include "common/LanguageTable.h"
#include "common/SettingsText.h"
#include "common/TextCodec.h"
#include "common/WideText.h"
#include "platform/MessageBox.h"
#include "platform/QtMessages.h"
#include "platform/QtText.h"
#include "platform/QtWaitForWork.h"
#include "refdata/AwbBagLists.h"
#include "server/PagedList.h"
#include "server/ServerLink.h"
#include "ui/AwbQueryDlg.h"
#include "ui/BagQueryDlg.h"
#include "ui/ColorButton.h"
#include "ui/CustomerQueryDlg.h"
#include "ui/ListGrid.h"
#include "ui/RecordFilter.h"
#include "ui/RequestFailure.h"
#include "ui/ViewHost.h"
#include "ui/ViewPage.h"

using platform::FromQString;
using platform::ToQString;

namespace {
// The opened row's text and the searched text are read up to these lengths.
constexpr size_t kOpenedTextMax = 1020;
// Search text and row text are cut to these lengths before OnSearchEdited compares them.
constexpr int kSearchTextMax = 255;
constexpr size_t kRowTextMax = 511;

// The login's station and client kind, as the login gave them.
QuickSearchLogin LoginOf(CServerLink* link) {
  // Without a link the station and kind stay empty, and AddLoginRestriction then adds no clause.
  QuickSearchLogin login;
  if (link != nullptr) {
    const ServerSession session = link->Session();
    login.station = session.station;
    login.clientKind = session.clientKind;
  }
  return login;
}

// Hands the login's station and group to a query dialog.
void LockToLogin(CQueryDlgBase& dialog, CViewHost* host) {
  const QuickSearchLogin login = LoginOf(host != nullptr ? host->ServerLink() : nullptr);
  dialog.host = host;
  // The login's GBK texts are widened, because the dialogs hold UTF-16.
  dialog.userStation = WideFromGbk(login.station);
  dialog.userGroup = WideFromGbk(login.clientKind);
}
}  // namespace

CQuickSearchList::CQuickSearchList(QWidget* parent) : QWidget(parent) {
  reloadButton = new CColorButton(this);
  spareButton = new CColorButton(this);
  countLabel = new QLabel(this);
  searchLabel_ = new QLabel(this);
  searchLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  searchBox = new QLineEdit(this);
  grid = new CListGrid(this);

  QStyle* style = QApplication::style();
  reloadButton->SetIcons(style->standardIcon(QStyle::SP_BrowserReload), QIcon(), 20, 20);
  spareButton->SetIcons(style->standardIcon(QStyle::SP_DialogResetButton), QIcon(), 20, 20);
  reloadButton->SetShowText(false);
  spareButton->SetShowText(false);
  grid->SetHighlightMode(2);
  grid->setShowGrid(true);
  // Row data lets each row carry a record id, which SetRowId and FindRowById use.
  grid->EnableRowData(true);
  grid->EnableHeaderSort(true);
  grid->SetSingleSelection(true);

  connect(reloadButton, &QAbstractButton::clicked, this, &CQuickSearchList::Reload);
  // textEdited fires only on user edits, never on setText, so filling the box from code selects
  // nothing.
  connect(searchBox, &QLineEdit::textEdited, this, &CQuickSearchList::OnSearchEdited);
  // The grid tells its notify window of a double click on a row.
  grid->SetNotifyWnd(this);
}

void CQuickSearchList::AttachToPage(CViewPage& page, int listMode, int stateFilter) {
  mode = listMode;
  bagStateFilter = stateFilter;
  host = page.host;
  ownerWindow = &page;
  // The panel width is set before the geometry that uses it. A width of 220 gives a list 210 wide.
  page.panelWidth = kPanelWidth;
  setParent(&page);
  const QSize screen = page.ScreenSize();
  // The height follows the screen. For example, a screen 900 high gives a list 780 high.
  setGeometry(5, 3, page.panelWidth - 10, screen.height() - 120);
  Layout();
  hide();
  page.entryPanel = this;
}

CQuickSearchList* CQuickSearchList::CreateOnPage(CViewPage& page, int listMode,
                                                  int stateFilter) {
  // The list is parented on the page here, and AttachToPage parents it there again.
  auto* list = new CQuickSearchList(&page);
  list->AttachToPage(page, listMode, stateFilter);
  page.queryEnabled = true;
  page.ShowListMode(0);
  return list;
}

void CQuickSearchList::Layout() {
  searchLabel_->setText(ToQString(AppLanguage().Text(kQuickSearchLabelTextId)));
  // The single column is added only once. Its title id is offset by mode, so each mode gets its
  // own heading.
  if (grid->ColumnCount() == 0) {
    grid->InsertColumn(0, 300, AppLanguage().Text(kQuickColumnTextId + mode), kGridAlignLeft);
  }
  UpdateCount(0);
  // Before the widget has been sized, width() can be 0. The fallback is 210, the same width
  // AttachToPage gives.
  const int width = this->width() > 0 ? this->width() : kPanelWidth - 10;
  // Without a host, a default CViewHost supplies the screen size.
  const QSize screen = host != nullptr ? host->ScreenSize() : CViewHost().ScreenSize();
  reloadButton->setGeometry(4, 0, 26, 26);
  spareButton->setGeometry(width - 30, 0, 26, 26);
  countLabel->setGeometry(34, 6, width - 68, 16);
  searchLabel_->setGeometry(4, 30, 58, 16);
  searchBox->setGeometry(64, 27, width - 68, 22);
  // The grid width is capped at 206. For example, a width of 210 gives 206 and a width of 150
  // gives 146.
  grid->setGeometry(4, 52, 206 > width - 4 ? width - 4 : 206, screen.height() - 188);
}

void CQuickSearchList::UpdateCount(int rows) {
  // Count text ids are also offset by mode. When cut_ is set it wins, so at most one mark is
  // added.
  std::u16string text = AppLanguage().TextWithNumber(kQuickCountTextId + mode, rows);
  if (cut_) text += u" " + AppLanguage().Text(kListCutMarkText);
  else if (atLimit_) text += u" " + AppLanguage().Text(kListAtLimitMarkText);
  countLabel->setText(ToQString(text));
  // The label is narrow: its whole text also shows over it.
  countLabel->setToolTip(ToQString(text));
}

void CQuickSearchList::Reload() {
  // Each mode reloads with its recent list. Staff names never query the server, and an unknown
  // mode does nothing.
  switch (mode) {
    case kQuickCustomers: LoadCustomers(1); break;
    case kQuickWaybills: LoadWaybills(1); break;
    case kQuickAwbs: LoadAwbs(1); break;
    case kQuickStaff: LoadStaffNames(); break;
    case kQuickBags: LoadBags(1); break;
    default: break;
  }
}

bool CQuickSearchList::Fill(int kind, const std::u16string& sql, bool query, int rowLimit) {
  CServerLink* link = host != nullptr ? host->ServerLink() : nullptr;
  std::string reply;
  int result = -1;
  if (link != nullptr) {
    const std::string text = GbkFromWide(sql);
    const std::span<const uint32_t> types = QuickSearchColumnTypes(kind);
    // WaitForWork returns the query's result while the window keeps painting. result stays -1 when
    // there is no link.
    result = platform::WaitForWork([&] { return link->SqlQuery(text, types, &reply); });
  }
  std::vector<QuickSearchRow> rows;
  // Only query fills check for a request failure. When ShowRequestFailure returns true, the fill
  // stops without the nothing-found box.
  if (link != nullptr && query && ShowRequestFailure(result, reply)) return false;
  // No reply, a zero result or an unreadable reply ends here. Reload fills stay silent, and query
  // fills tell the operator.
  if (result <= 0 || !ReadQuickSearchRows(kind, reply, AppLanguage(), rows)) {
    if (query) {
      platform::ShowMessageBox(AppLanguage().Text(kQuickNothingFoundTextId), {},
                               platform::kMbOk | platform::kMbIconInformation);
    }
    return false;
  }
  // The grid is cleared only after a complete read, so every failed fill keeps the old rows.
  grid->DeleteAllRows();
  for (const QuickSearchRow& row : rows) {
    const int at = grid->InsertRow(grid->RowCount(), row.text);
    grid->SetRowId(at, row.id);
  }
  // Most of these lists are in an order that cannot be asked on from a
  // record id: a reply that stops short is said in the count.
  cut_ = pagedlist::MoreRows(reply);
  // A list of its statement's limit may stop short of what the server
  // holds: its count says so.
  atLimit_ = rowLimit > 0 && rows.size() >= static_cast<size_t>(rowLimit);
  UpdateCount(static_cast<int>(rows.size()));
  return true;
}

bool CQuickSearchList::LoadCustomers(int reload) {
  if (reload == 1) {
    // With no host, LoginOf gets no link, so the recent list is not restricted to the login.
    return Fill(kQuickCustomers, RecentCustomersSql(LoginOf(host ? host->ServerLink() : nullptr)),
                false);
  }
  // A new customer dialog is made for each query. Cancelling returns before Fill, so the rows
  // stay.
  CCustomerQueryDlg dialog(window());
  LockToLogin(dialog, host);
  if (dialog.DoModal() != platform::kIdOk) return false;
  return Fill(kQuickCustomers, CustomerQuerySql(dialog), true, kQueryRows);
}

bool CQuickSearchList::LoadWaybills(int reload) {
  if (reload == 1) {
    return Fill(kQuickWaybills, RecentWaybillsSql(LoginOf(host ? host->ServerLink() : nullptr)),
                false);
  }
  if (host == nullptr) return false;
  std::u16string sql;
  // The host's record filter builds the statement. A false result from it leaves the rows as they
  // were. No rowLimit is passed, so waybill queries never show the at-limit mark.
  if (!BuildRecordFilterSql(*host, QuickWaybillFilterTexts(), sql)) return false;
  return Fill(kQuickWaybills, sql, true);
}

bool CQuickSearchList::LoadAwbs(int reload) {
  if (reload == 1) return Fill(kQuickAwbs, RecentAwbsSql(), false);
  // The AWB and bag dialogs belong to the host and are reused, so their last conditions persist
  // between queries.
  CAwbQueryDlg* dialog = host != nullptr ? host->AwbQueryDialog() : nullptr;
  if (dialog == nullptr) return false;
  LockToLogin(*dialog, host);
  if (dialog->DoModal() != platform::kIdOk) return false;
  // The "any" text is passed so that a route still equal to it adds no airline clause.
  return Fill(kQuickAwbs, AwbQuerySql(*dialog, AppLanguage().Text(kAnyTextId)), true, kQueryRows);
}

bool CQuickSearchList::LoadBags(int reload) {
  // bagStateFilter narrows the recent bags. It can be changed through SetBagStateFilter.
  if (reload == 1) return Fill(kQuickBags, RecentBagsSql(bagStateFilter), false);
  CBagQueryDlg* dialog = host != nullptr ? host->BagQueryDialog() : nullptr;
  if (dialog == nullptr) return false;
  LockToLogin(*dialog, host);
  if (dialog->DoModal() != platform::kIdOk) return false;
  return Fill(kQuickBags, BagQuerySql(*dialog), true, kQueryRows);
}

void CQuickSearchList::LoadStaffNames() {
  // Staff rows get no record id. The flags are reset so the count shows no mark.
  grid->DeleteAllRows();
  cut_ = false;
  atLimit_ = false;
  const std::vector<std::u16string> names =
      host != nullptr ? host->StaffNames() : std::vector<std::u16string>();
  for (const std::u16string& name : names) grid->InsertRow(grid->RowCount(), name);
  UpdateCount(grid->RowCount());
}

void CQuickSearchList::AddOrUpdateRecord(int32_t recordId, std::u16string_view text,
                                         int rowIndex, int32_t newId) {
  const int row = grid->FindRowById(recordId);
  if (row < 0) {
    int at = rowIndex;
    // A negative or too-large index appends. For example, rowIndex -1 with 12 rows inserts at row
    // 12.
    if (at < 0 || at > grid->RowCount()) at = grid->RowCount();
    at = grid->InsertRow(at, text);
    // newId, when above 0, replaces the record's id on the new row.
    grid->SetRowId(at, newId > 0 ? newId : recordId);
    UpdateCount(grid->RowCount());
    return;
  }
  // Replacing a row's text leaves the row count unchanged, so UpdateCount is not called.
  grid->SetCellText(row, 0, text);
  if (newId > 0) grid->SetRowId(row, newId);
}

void CQuickSearchList::RemoveRecord(int32_t recordId) {
  const int row = grid->FindRowById(recordId);
  if (row >= 0) grid->DeleteRow(row);
  // The count is refreshed even when no row held the id.
  UpdateCount(grid->RowCount());
}

int CQuickSearchList::FindAwbRow(std::u16string_view number) const {
  // The row id is the same truncated hash that ReadQuickSearchRows gives AWB rows.
  const int32_t id = static_cast<int32_t>(HashText30(number));
  for (int row = 0; row < grid->RowCount(); ++row)
    if (grid->GetRowId(row) == id && AwbFromListItem(grid->CellText(row, 0)) == number) return row;
  return -1;
}

void CQuickSearchList::AddOrUpdateAwb(std::u16string_view number, std::u16string_view text) {
  const int row = FindAwbRow(number);
  if (row >= 0) {
    grid->SetCellText(row, 0, text);
    return;
  }
  const int at = grid->InsertRow(grid->RowCount(), text);
  grid->SetRowId(at, static_cast<int32_t>(HashText30(number)));
  UpdateCount(grid->RowCount());
}

void CQuickSearchList::RemoveAwb(std::u16string_view number) {
  const int row = FindAwbRow(number);
  if (row >= 0) grid->DeleteRow(row);
  UpdateCount(grid->RowCount());
}

bool CQuickSearchList::OpenSelectedRow() {
  // With single selection, the first selected row is the only one.
  const std::vector<int> selected = grid->SelectedRows();
  if (selected.empty()) return false;
  const int row = selected.front();
  // The text is kept in a member, so the address sent stays valid after this returns.
  openedRowText = grid->CellText(row, 0).substr(0, kOpenedTextMax);
  // The id passes through uint32_t, so a negative id is not sign-extended into the wide parameter.
  platform::SendPrivateMessage(ownerWindow, kWmQuickListOpen,
                               static_cast<quintptr>(static_cast<uint32_t>(grid->GetRowId(row))),
                               reinterpret_cast<qintptr>(&openedRowText));
  return true;
}

bool CQuickSearchList::event(QEvent* e) {
  // Every private message is consumed, but only a grid double click acts.
  if (auto* message = platform::AsPrivateMessage(e)) {
    if (message->Message() == kGridMsgDoubleClick) OpenSelectedRow();
    return true;
  }
  return QWidget::event(e);
}

void CQuickSearchList::OnSearchEdited() {
  // Text set while the box lacks focus selects nothing.
  if (!searchBox->hasFocus()) return;
  const std::u16string typed = FromQString(searchBox->text().left(kSearchTextMax));
  if (typed.empty()) return;
  const int rows = grid->RowCount();
  // Rows are scanned from the top, ignoring case. Only the first match is selected; later matches
  // and a no-match leave the selection as it was.
  for (int row = 0; row < rows; ++row) {
    const std::u16string text = grid->CellText(row, 0).substr(0, kRowTextMax);
    if (FindNoCaseW(text, typed) != std::u16string::npos) {
      grid->SetRowSelected(row, true, false);
      return;
    }
  }
}
