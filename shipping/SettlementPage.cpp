/*
 * Lists a customer's settlement statement in the page's grid and turns it into a workbook. On
 * creation the page reads the user's stored column layout from the server, or takes the default
 * columns, and builds the grid columns from it. A customer picked in the quick list opens the
 * conditions dialog, and RunStatement queries the server and fills the grid. It takes one reply,
 * or, when rows remain, it reads pages by ascending record id up to a row limit. The customer,
 * period and list state recorded there feed ExportStatement, which writes the grid into a copy of
 * a template workbook and opens it.
 */
#include "shipping/SettlementPage.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QUrl>

#include <filesystem>

#include "common/FieldCheck.h"
#include "common/Json.h"
#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "platform/MessageBox.h"
#include "platform/QtWaitForWork.h"
#include "office/ExcelSession.h"
#include "print/TemplateModel.h"
#include "refdata/ColumnCatalog.h"
#include "server/PagedList.h"
#include "server/ServerLink.h"
#include "shell/BrantleClientApp.h"
#include "shipping/SettlementWorkbook.h"
#include "ui/RequestFailure.h"
#include "ui/CustomerWaybillQueryDlg.h"
#include "ui/ViewCommands.h"
#include "ui/ViewHost.h"

// The statement workbook is made through the frame's proforma-invoice
// command (OnPrintInvoice), which the frame offers only to pages that say
// so: without the flag the workbook could not be asked for at all.
CSettlementPage::CSettlementPage() : CViewPage(nullptr) { invoiceEnabled = true; }

CSettlementPage::~CSettlementPage() = default;

// Null when the page has no host; every server step below gives up on a null link.
CServerLink* CSettlementPage::Link() const {
  return host != nullptr ? host->ServerLink() : nullptr;
}

// Looks up the application's catalogue once and keeps it; a catalogue set in `catalog` beforehand
// is kept, because the lookup runs only while the member is null.
const CColumnCatalog* CSettlementPage::Catalog() {
  if (catalog == nullptr && host != nullptr && host->Application() != nullptr)
    catalog = &host->Application()->ColumnCatalog();
  return catalog;
}

void CSettlementPage::OnPageCreated() {
  CViewPage::OnPageCreated();
  quickList = CQuickSearchList::CreateOnPage(*this, kQuickCustomers);
  title = AppLanguage().Text(kSettlementTitleText);
  // LoadLayout gives 0 when there is no catalogue, no link, no stored layout or a failed read, and
  // the defaults are taken then; the columns must exist before BuildGridColumns runs.
  if (LoadLayout() == 0) SetDefaultColumns();
  BuildGridColumns();
  if (grid != nullptr) {
    grid->AddMenuCommand(u"保留列表中的所选行");
    grid->AddMenuCommand(u"移除列表中的所选行");
    grid->SetNotifyWnd(this);
  }
  ShowListMode(0);
  UpdateCountLabel();
}

// Grid column 0 is a 50-wide leading column, so layout column i lands at grid column i+1; FillGrid
// relies on this when it writes row.cells[c] to column c.
void CSettlementPage::BuildGridColumns() {
  if (grid == nullptr || !columns) return;
  grid->EnableRowData(true);
  grid->SetHighlightMode(2);
  grid->SetRowNumbers(true);
  grid->EnableHeaderSort(true);
  grid->SetTotalsRow(true);
  grid->InsertColumn(0, 50, AppLanguage().Text(30076), kGridAlignLeft);
  for (size_t i = 0; i < columns->Count(); ++i) {
    const settlement::StatementColumn& c = columns->Columns()[i];
    grid->InsertColumn(static_cast<int>(i) + 1, c.width, columns->Defs()[i].caption,
                       CColumnCatalog::TriStateValue(c.alignment));
  }
}

// Makes the column set on first use, so columns can be added without a layout loaded first; false
// when there is no catalogue.
bool CSettlementPage::AddColumn(int32_t number, int32_t alignment, int32_t width, int32_t flag) {
  const CColumnCatalog* cat = Catalog();
  if (cat == nullptr) return false;
  if (!columns) columns = std::make_unique<settlement::CStatementColumns>(*cat);
  return columns->AddColumn(number, alignment, width, flag);
}

void CSettlementPage::SetDefaultColumns() {
  const CColumnCatalog* cat = Catalog();
  if (cat == nullptr) return;
  // Replaces any column set already held.
  columns = std::make_unique<settlement::CStatementColumns>(*cat);
  columns->SetDefaultColumns();
}

int CSettlementPage::LoadLayout() {
  const CColumnCatalog* cat = Catalog();
  CServerLink* link = Link();
  if (cat == nullptr) return 0;
  // The column set is replaced by an empty one before the server is asked, so a failed read leaves
  // no columns of an earlier layout.
  columns = std::make_unique<settlement::CStatementColumns>(*cat);
  if (link == nullptr) return 0;
  const std::string sql = settlement::LayoutSql(link->Session().accountGbk);
  static const uint32_t kTypes[] = {AcsTypeEntry(kSqlCChar, 4096)};
  std::string reply;
  const int length = platform::WaitForWork([&] { return link->SqlQuery(sql, kTypes, &reply); });
  // Only the first row's field "0" is read, at most 4095 characters, which fits the 4096-byte
  // column type asked for above.
  if (length <= 0 || JsonGetInt("iTotal", reply, 0) <= 0) return 0;
  std::string_view list = JsonListBody(reply, "List");
  size_t pos = 0;
  std::string_view row;
  if (!JsonNextObject(list, pos, row)) return 0;
  const std::string value = JsonGetString("0", row, 4095);
  return columns->LoadLayout(value);
}

void CSettlementPage::OnQuery() {
  if (quickList != nullptr) quickList->LoadCustomers(0);
}

qintptr CSettlementPage::OnQuickListOpen(quintptr wParam, qintptr lParam) {
  // The customer id rides in the low 32 bits of wParam; lParam points to the customer's name, and
  // a null lParam gives an empty name.
  const auto id = static_cast<int32_t>(static_cast<uint32_t>(wParam));
  const auto* name = reinterpret_cast<const std::u16string*>(lParam);
  Query(id, name != nullptr ? *name : std::u16string());
  return 0;
}

void CSettlementPage::Query(int32_t customerId, const std::u16string& customerName) {
  // Ids below 1 stand for no customer and are ignored.
  if (customerId < 1) return;
  const ClientDetail* detail = nullptr;
  // An injected `clientDetail` takes the place of the application's client list; no detail means
  // no dialog and no query.
  if (clientDetail) {
    detail = clientDetail(customerId);
  } else if (host != nullptr && host->Application() != nullptr) {
    CBrantleClientApp* app = host->Application();
    detail = platform::WaitForWork(
        [&] { return app->ClientList().GetClientDetail(app->CacheLink(), customerId, true); });
  }
  if (detail == nullptr) return;
  const ClientDetail customer = *detail;
  CCustomerWaybillQueryDlg dialog(customerId, customerName, window());
  dialog.host = host;
  if (dialog.DoModal() != platform::kIdOk) return;
  settlement::StatementConditions c;
  c.customerId = static_cast<uint32_t>(customerId);
  // The dialog's date kind picks the waybill date column through the host; without a host the
  // column is "ddate".
  c.dateColumn = host != nullptr ? host->WaybillDateColumn(dialog.dateKind) : u"ddate";
  c.dateFrom = dialog.dateFromBound;
  c.dateTo = dialog.dateToBound;
  c.payMonthly = dialog.payMonthly;
  c.payCash = dialog.payCash;
  c.payCollect = dialog.payCollect;
  c.unsettled = dialog.payUnchecked;
  c.settled = dialog.payChecked;
  c.state = dialog.recordState;
  c.department = dialog.department;
  c.tag = dialog.tags;
  c.reserve = dialog.reserved;
  c.kinds = settlement::TickedKinds(dialog.selectedKindCount, dialog.selectedKinds,
                                    dialog.kindNames);
  c.controlCode = dialog.internalCode;
  RunStatement(customer, c);
}

bool CSettlementPage::RunStatement(const ClientDetail& customer,
                                   const settlement::StatementConditions& conditions) {
  CServerLink* link = Link();
  // Without a link or with no layout columns there is no statement to ask for, and the grid is
  // left as it was.
  if (link == nullptr || !columns || columns->Count() == 0) return false;
  statementSql = settlement::StatementSql(*columns, conditions);
  const std::u16string periodText = settlement::PeriodText(conditions.dateFrom, conditions.dateTo);
  // The wide SQL text is kept in `statementSql` because the page queries build on it; it is sent
  // GBK-encoded.
  const std::string sql = GbkFromWide(statementSql);
  const std::vector<uint32_t> types = columns->Types();
  std::string reply;
  const int length = platform::WaitForWork([&] { return link->SqlQuery(sql, types, &reply); });
  // On a failed request the grid and the recorded statement stay as they were, and only the count
  // label is refreshed.
  if (ShowRequestFailure(length, reply)) {
    UpdateCountLabel();
    return false;
  }
  // The statement's customer and period are those of the rows listed: a
  // reply that counts rows but brings none changes neither.
  auto takeCustomer = [&] {
    statementCustomer = static_cast<int32_t>(conditions.customerId);
    statementClient = customer;
    period = periodText;
  };
  // A reply counts as having rows only with a positive length and a positive "iTotal"; a reply
  // without a "List" key is treated the same way.
  const bool rows = length > 0 && JsonGetInt("iTotal", reply, 0) > 0;
  if (!rows || JsonFindKey("List", reply) == kJsonNone) {
    UpdateCountLabel();
    // Rows counted, or more said to remain, and none brought: the statement
    // stops short of rows that exist, which is not "nothing".
    if (pagedlist::ReadReply(length, reply) == pagedlist::Reply::kCut)
      platform::ShowMessageBox(AppLanguage().TextWithNumber(kListIncompleteText, 0), {},
                               platform::kMbOk | platform::kMbIconWarning);
    else
      platform::ShowMessageBox(AppLanguage().Text(kSettlementNothingText), {},
                               platform::kMbOk | platform::kMbIconInformation);
    return false;
  }
  if (!pagedlist::MoreRows(reply)) {
    // The whole statement came in one reply: the grid is cleared and `statementList` is reset, so
    // the export is not held back.
    if (grid != nullptr) grid->DeleteAllRows();
    takeCustomer();
    statementList = {};
    FillRows(JsonListBody(reply, "List"));
    UpdateCountLabel();
    return true;
  }
  // The server holds more rows than its reply: the statement is read again
  // in pages of ascending record ids and put back in its own order.
  std::vector<settlement::StatementRow> read;
  const CLanguageTable& language = AppLanguage();
  const std::vector<uint32_t> pageTypes = columns->PageTypes();
  // The rows of the first reply are not used, and the statement is read afresh in pages. Each page
  // asks for the rows above the highest irid read so far, and reading stops once the limit is
  // reached.
  const pagedlist::Outcome outcome = pagedlist::ReadPages(
      [&](uint32_t after, std::string& page) {
        const std::string text = GbkFromWide(settlement::StatementPageSql(statementSql, after));
        return platform::WaitForWork([&] { return link->SqlQuery(text, pageTypes, &page); });
      },
      [&](std::string_view page) {
        return settlement::ReadStatementRows(*columns, JsonListBody(page, "List"), language, 1, read);
      },
      [&] { return read.size() >= static_cast<size_t>(settlement::kStatementRowLimit); });
  // The last page can carry the count past the limit, so the list is cut back to exactly
  // kStatementRowLimit rows before it is sorted.
  if (read.size() > static_cast<size_t>(settlement::kStatementRowLimit))
    read.resize(settlement::kStatementRowLimit);
  settlement::SortStatementRows(read);
  if (grid != nullptr) grid->DeleteAllRows();
  takeCustomer();
  FillGrid(read);
  UpdateCountLabel();
  // A list that is not whole is shown, with a warning that gives its row count, and
  // ExportStatement refuses it through MayWriteFrom.
  statementList = pagedlist::ListState::Of(outcome, static_cast<int>(read.size()));
  if (!statementList.whole) {
    platform::ShowMessageBox(AppLanguage().TextWithNumber(kListIncompleteText, static_cast<int>(read.size())),
                             {}, platform::kMbOk | platform::kMbIconWarning);
  }
  return true;
}

// Returns the highest irid reported by ReadStatementRows, or 0 when there is no grid or no
// columns.
uint32_t CSettlementPage::FillRows(std::string_view list) {
  if (grid == nullptr || !columns) return 0;
  std::vector<settlement::StatementRow> rows;
  const uint32_t highest = settlement::ReadStatementRows(*columns, list, AppLanguage(), 1, rows);
  FillGrid(rows);
  return highest;
}

void CSettlementPage::FillGrid(const std::vector<settlement::StatementRow>& rows) {
  if (grid == nullptr || !columns) return;
  // Repaints are off while rows are inserted and are turned back on after the totals row.
  grid->setUpdatesEnabled(false);
  auto add = [this](const settlement::StatementRow& row, bool withId) {
    const int at = grid->InsertRow(grid->RowCount(), row.cells[0]);
    if (withId) grid->SetRowId(at, row.irid);
    for (size_t c = 1; c < row.cells.size(); ++c)
      if (!row.cells[c].empty()) grid->SetCellText(at, static_cast<int>(c), row.cells[c]);
  };
  for (const settlement::StatementRow& row : rows) add(row, true);
  // The totals row is computed from `rows` alone, is added only when the grid holds rows, and
  // carries no row id.
  if (grid->RowCount() > 0) add(settlement::TotalsRow(*columns, rows, AppLanguage()), false);
  grid->setUpdatesEnabled(true);
}

qintptr CSettlementPage::OnGridMenuCommand(quintptr wParam, qintptr) {
  // The last row is the totals row; the rows keep the numbers they have.
  if (grid != nullptr && grid->RowCount() > 1) RemoveRows(static_cast<int>(wParam), false, true);
  return 0;
}


void CSettlementPage::OnSave() { ExportList(); }

void CSettlementPage::ExportList() {
  if (grid == nullptr) return;
  const std::u16string subtitle =
      QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdU16String();
  grid->ExportAs(u"快件结算记录清单", subtitle);
}

// `toFile` is not used: the frame's proforma command always makes the statement workbook.
void CSettlementPage::OnPrintInvoice(int) { ExportStatement(); }

bool CSettlementPage::LoadDeposit(int32_t customerId) {
  CServerLink* link = Link();
  if (link == nullptr) return false;
  const std::string sql = settlement::DepositSql(customerId);
  // The reply holds two doubles, the deposit and the available deposit.
  static const uint32_t kTypes[] = {AcsTypeEntry(kSqlCDouble), AcsTypeEntry(kSqlCDouble)};
  std::string reply;
  const int length = platform::WaitForWork([&] { return link->SqlQuery(sql, kTypes, &reply); });
  double d = 0, a = 0;
  // A read that failed or found nothing leaves no balance: never the one
  // of the customer read before.
  depositRead = length > 0 && settlement::ReadDeposit(reply, d, a);
  deposit = depositRead ? d : 0;
  availableDeposit = depositRead ? a : 0;
  return depositRead;
}

void CSettlementPage::ExportStatement() {
  if (grid == nullptr || grid->RowCount() == 0 || !columns) return;
  // A statement read only in part is not written; MayWriteFrom decides from `statementList`.
  if (!pagedlist::MayWriteFrom(statementList, AppLanguage())) return;
  CBrantleClientApp* app = host != nullptr ? host->Application() : nullptr;
  const std::string kind = GbkFromWide(u"客户结算");
  // An injected `statementTemplate` comes first; otherwise the application's template is looked up
  // with the GBK kind as both arguments. Without a template the plain list export is done instead.
  CTemplateModel* model = statementTemplate ? statementTemplate()
                          : app != nullptr  ? app->FindTemplate(kind, kind)
                                            : nullptr;
  if (model == nullptr) {
    ExportList();
    return;
  }
  const settlement::WorkbookSettings settings = settlement::ReadWorkbookSettings(*model);
  // A first data row below 2 ends the export without a message.
  if (settings.firstRow < 2) return;

  settlement::StatementData data;
  // Every grid cell is copied, the leading column and the totals row included, so the plan sees
  // the rows as they are shown, removals included.
  for (int r = 0; r < grid->RowCount(); ++r) {
    std::vector<std::u16string> row;
    for (int c = 0; c < grid->ColumnCount(); ++c) row.push_back(grid->CellText(r, c));
    data.rows.push_back(std::move(row));
  }
  data.amountColumn = columns->Position(settlement::kAmount);
  data.salePriceColumn = columns->Position(settlement::kSalePrice);
  data.waybillNoColumn = columns->Position(settlement::kWaybillNo);
  data.serviceNoColumn = columns->Position(settlement::kServiceNo);
  data.dateColumn = columns->Position(settlement::kDate);
  data.customer = statementClient;
  data.period = period;
  if (CServerLink* link = Link()) data.userName = link->Session().userName;
  // One timestamp serves both the date in the workbook and the file name, so the two agree.
  const int64_t seconds = now ? now() : QDateTime::currentSecsSinceEpoch();
  const QDate today = QDateTime::fromSecsSinceEpoch(seconds).date();
  data.year = today.year();
  data.month = today.month();
  data.day = today.day();

  std::string folder = workbookFolder;
  if (folder.empty() && app != nullptr) folder = app->ProgramFolder() + "DATA_TEMP/";
  std::error_code ignored;
  // Errors from creating the folder are ignored; a folder that cannot be used shows up as an empty
  // reserved path, which stops the export.
  std::filesystem::create_directories(folder, ignored);
  const std::string path = settlement::ReserveWorkbookPath(
      folder, Utf8FromWide(AppLanguage().FileNameText(kSettlementFileText)), seconds);
  if (path.empty()) return;
  // The reserved path is read as UTF-8 (code page 65001).
  const std::u16string path16 = WideFromNarrow(path, 65001);
  platform::ShowMessageBox(path16, {}, platform::kMbOk);

  CExcelSession session;
  session.SetOverwriteQuestion(false);
  const std::string& book = model->Workbook();
  if (!session.CreateFromTemplateData(u"data4list", path16, book.data(), book.size(), false)) {
    // A suite that did not start has been said by the session itself.
    const std::u16string error = session.LastError();
    session.Close();
    // The reserved file is removed, so a failed export leaves no empty workbook behind.
    std::filesystem::remove(path, ignored);
    if (!error.empty()) platform::ShowMessageBox(error, {}, platform::kMbOk | platform::kMbIconError);
    return;
  }
  // The balances go into the header items: the statement customer's own,
  // or none when they could not be read.
  data.balanceRead = LoadDeposit(statementCustomer);
  data.deposit = deposit;
  data.availableDeposit = availableDeposit;
  const settlement::WorkbookPlan plan = settlement::PlanStatement(data, settings, model->HeaderItems());
  settlement::WriteStatement(session, plan);
  const int saved = session.SaveAndClose();
  // The session is closed even after SaveAndClose; on failure the file is removed and the
  // session's error is shown.
  session.Close();
  if (!saved) {
    std::filesystem::remove(path, ignored);
    platform::ShowMessageBox(session.LastError(), {}, platform::kMbOk | platform::kMbIconError);
    return;
  }
  // Set only after a successful save.
  lastWorkbook = path16;
  if (!data.balanceRead)
    platform::ShowMessageBox(AppLanguage().Text(kStatementWithoutBalanceText), {},
                             platform::kMbOk | platform::kMbIconWarning);
  const bool opened =
      openFile ? openFile(path16)
               : QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdU16String(path16)));
  // The workbook is written: the operator learns where, to open it by hand.
  if (!opened)
    platform::ShowMessageBox(AppLanguage().TextWithString(kWorkbookNotOpenedText, path16), {},
                             platform::kMbOk | platform::kMbIconWarning);
}
