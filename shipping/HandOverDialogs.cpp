/*
 * Provides two dialogs of the hand-over send, both filling a CListGrid from server queries read
 * page by page. CSendMasterPickDlg lists master waybill numbers taken from the caller's vector.
 * Double-clicking a number lists that number's records that are not yet sent, and OK returns their
 * internal numbers through the same vector. CSendRecordQueryDlg lists send records matching its
 * conditions. Double-clicking a row sends a request to sendForm, and its WM_SEND_RECORD answer
 * either removes the row or marks it as failed. QueryAll runs the id-ordered paged queries for
 * both dialogs, and ListMasterAwbsWithUnsent fills the number list paged by the number itself.
 */
#include "shipping/HandOverDialogs.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>

#include "common/Json.h"
#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "common/WideText.h"
#include "platform/MessageBox.h"
#include "platform/QtText.h"
#include "platform/QtWaitForWork.h"
#include "server/PagedList.h"
#include "server/ServerLink.h"
#include "shell/BrantleClientApp.h"
#include "shipping/HandOverForm.h"
#include "shipping/HandOverLogic.h"
#include "ui/LinkLabel.h"
#include "ui/ListGrid.h"
#include "ui/ListPickDlg.h"

using platform::ToQString;
using ToU16Fn = std::u16string (*)(const QString&);
constexpr ToU16Fn ToU16 = &platform::FromQString;

namespace {

std::u16string Trimmed(std::u16string text) { return TrimW(text); }

std::u16string Text(int id) { return AppLanguage().Text(id); }
QString QText(int id) { return ToQString(Text(id)); }

// Fixed(12.5, 3) gives "12.500".
std::u16string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return WideFromGbk(text);
}

std::u16string Int(int value) { return WideFromGbk(std::to_string(value)); }

// Runs a query through the link into `reply`; true when the reply is at
// least 10 bytes and holds a "List".
bool Query(CServerLink& link, const std::string& sql, const std::vector<uint32_t>& types,
           std::string& reply) {
  platform::WaitForWork([&] { return link.SqlQuery(sql, types, &reply); });
  return reply.size() >= 10 && JsonFindKey("List", reply) != kJsonNone;
}

// Runs a statement ordered by its first column, the record id (`idColumn`
// in the statement): `start` runs once the first reply has brought a list,
// and `take` gets each row.  While a reply says more rows remain, the rows
// above the highest id read are asked for, up to `limit` rows; when rows
// still stand behind the last reply read (a later request failed), the
// operator is told.  False when the first request failed or its answer
// held no list (an answer cut before its first row is an empty list, told).
bool QueryAll(CServerLink& link, const std::string& sql, const std::vector<uint32_t>& types,
              std::string_view idColumn, size_t limit, const std::function<void()>& start,
              const std::function<void(JsonRowIndex&)>& take) {
  // rows counts across all pages, so the limit bounds the whole list, not a single reply, and it
  // can stop a page partway.
  size_t rows = 0, pagesRead = 0;
  const pagedlist::Outcome outcome = pagedlist::ReadPages(
      [&](uint32_t after, std::string& reply) {
        // The first request is the statement itself. Each later one adds "idColumn>after"; for
        // example, "a.irid>1500" follows a page whose highest id was 1500.
        const std::string text =
            after == 0 ? sql
                       : pagedlist::WithCondition(sql, std::string(idColumn) + ">" + std::to_string(after));
        return platform::WaitForWork([&] { return link.SqlQuery(text, types, &reply); });
      },
      [&](std::string_view reply) {
        // start runs on the first reply only, so a grid is cleared only once an answer has
        // arrived; a first request that fails leaves the old rows.
        if (pagesRead++ == 0) start();
        const std::string_view list = JsonListBody(reply, "List");
        size_t pos = 0;
        std::string_view object;
        JsonRowIndex row;
        uint32_t highest = 0;
        while (rows < limit && JsonNextObject(list, pos, object)) {
          row.Reset(object);
          // The id is field "0", and a negative id counts as 0. The page's highest id is the point
          // the next request starts after.
          highest = std::max(highest, static_cast<uint32_t>(std::max(row.GetInt("0", 0), 0)));
          ++rows;
          take(row);
        }
        return highest;
      },
      [&] { return rows >= limit; });
  if (outcome.replies == 0) {
    if (!outcome.cut) return false;
    // A first reply cut (rows said or counted, none brought): the list is
    // empty and said incomplete, never kept from before.
    start();
  }
  // The warning carries the number of rows taken.
  if (outcome.failed || outcome.cut)
    platform::ShowMessageBox(AppLanguage().TextWithNumber(kListIncompleteText, static_cast<int>(rows)),
                             Text(20002), platform::kMbOk | platform::kMbIconWarning);
  return true;
}

// A waybill of the hand-over lists in a new last row: `first` in column 0,
// its id, and the columns both statements share (transfer number, weight,
// destination, date, kind, pieces) in 1 to 6.  The row's index.
int AddSendRow(CListGrid& grid, JsonRowIndex& row, int32_t id, const std::u16string& first) {
  const int r = grid.InsertRow(grid.RowCount(), first);
  grid.SetRowId(r, id);
  grid.SetCellText(r, 1, row.GetWString("4", 30));
  grid.SetCellText(r, 2, Fixed(row.GetDouble("2", 0), 3));
  grid.SetCellText(r, 3, row.GetWString("1", 63));
  grid.SetCellText(r, 4, row.GetWString("3", 10));
  grid.SetCellText(r, 5, row.GetWString("5", 63));
  grid.SetCellText(r, 6, Int(row.GetInt("6", 0)));
  return r;
}

}  // namespace

// Appends to list and returns true when anything was appended. The rows are keyed on the cawb
// column, read as text. MayWriteFrom receives whether reading stopped short and how many numbers
// came; for example, 2 entries before and 7 after give 5.
bool ListMasterAwbsWithUnsent(CServerLink& link, QDate from, std::vector<std::u16string>& list) {
  // By number, however the server cuts its replies; a list that stops short
  // offers what came and says so.
  static constexpr pagedlist::KeyColumn kKey[] = {{"cawb", "0", pagedlist::KeyColumn::kText, 32}};
  const std::vector<uint32_t> types = MasterAwbListTypes();
  const size_t before = list.size();
  const pagedlist::Outcome outcome = pagedlist::ReadByKey(
      [&](std::string_view after) { return MasterAwbListSql(from.year(), from.month(), from.day(), after); },
      [&](const std::string& sql, std::string& reply) {
        return platform::WaitForWork([&] { return link.SqlQuery(sql, types, &reply); });
      },
      kKey, [&](std::string_view row) { list.push_back(JsonGetWString("0", row, 30)); });
  pagedlist::MayWriteFrom({!outcome.StoppedShort(), static_cast<int>(list.size() - before)}, AppLanguage());
  return list.size() > before;
}

// ---- CSendMasterPickDlg ----

CSendMasterPickDlg::CSendMasterPickDlg(CBrantleClientApp* app, std::vector<std::u16string>& list,
                                       QWidget* parent)
    : QDialog(parent), app_(app), list_(list) {
  resize(820, 420);
  captionLabel_ = new QLabel(this);
  captionLabel_->setGeometry(10, 8, 158, 20);
  awbList_ = new QListWidget(this);
  awbList_->setGeometry(10, 30, 150, 340);
  grid_ = new CListGrid(this);
  grid_->setGeometry(170, 30, 640, 340);
  countLabel_ = new QLabel(this);
  countLabel_->setGeometry(170, 8, 640, 20);
  okButton_ = new QPushButton(this);
  okButton_->setGeometry(600, 380, 100, 28);
  cancelButton_ = new QPushButton(this);
  cancelButton_->setGeometry(710, 380, 100, 28);
  connect(awbList_, &QListWidget::itemDoubleClicked, this, [this] { OnPickAwb(); });
  connect(okButton_, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancelButton_, &QPushButton::clicked, this, [this] { reject(); });
}

// Columns are added only on the first call. The numbers in list_ move into the list box and list_
// is emptied, so from this point it holds the dialog's output; a cancelled dialog leaves it empty.
void CSendMasterPickDlg::InitDialog() {
  setWindowTitle(QText(210000));
  captionLabel_->setText(QText(210001));
  okButton_->setText(QText(210002));
  cancelButton_->setText(QText(210003));
  grid_->SetHighlightMode(2);
  grid_->EnableRowData(true);
  grid_->setShowGrid(true);
  if (grid_->ColumnCount() == 0) {
    // Width 0 hides the id column.
    grid_->InsertColumn(0, 0, u"ID", kGridAlignLeft);
    grid_->InsertColumn(1, 110, Text(30003), kGridAlignLeft);
    grid_->InsertColumn(2, 60, Text(30004), kGridAlignRight);
    grid_->InsertColumn(3, 90, Text(30001), kGridAlignLeft);
    grid_->InsertColumn(4, 75, Text(30070), kGridAlignLeft);
    grid_->InsertColumn(5, 70, Text(30073), kGridAlignLeft);
    grid_->InsertColumn(6, 50, Text(30072), kGridAlignCenter);
    // The internal number, by which the waybills are sent.
    grid_->InsertColumn(7, 110, Text(30002), kGridAlignLeft);
  }
  awbList_->clear();
  for (const std::u16string& awb : list_) awbList_->addItem(ToQString(awb));
  list_.clear();
}

int CSendMasterPickDlg::DoModal() {
  InitDialog();
  return exec() == QDialog::Accepted ? platform::kIdOk : platform::kIdCancel;
}

void CSendMasterPickDlg::OnPickAwb() {
  QListWidgetItem* item = awbList_->currentItem();
  if (item == nullptr || app_ == nullptr) return;
  // The number is stored before the query runs, so a failed query still changes it while leaving
  // the grid and label as they were.
  chosen_ = ToU16(item->text());
  int total = 0;
  // No row limit applies here. total counts every record of the number. A record without a
  // positive id, or with a positive field "7", is counted but not listed, so 10 records of which 3
  // have field "7" set give %2 = 10 and %3 = 7.
  const bool listed = QueryAll(
      app_->Link(), MasterAwbRecordsSql(chosen_), MasterAwbRecordsTypes(), "irid",
      std::numeric_limits<size_t>::max(), [this] { grid_->DeleteAllRows(); }, [&](JsonRowIndex& row) {
        ++total;
        const int32_t id = row.GetInt("0", 0);
        if (id <= 0 || row.GetInt("7", 0) > 0) return;
        const int r = AddSendRow(*grid_, row, id, Int(id));
        grid_->SetCellText(r, 7, row.GetWString("8", 30));
      });
  if (!listed) return;
  std::u16string label = Text(210004);
  ReplaceAllW(label, u"%1", chosen_);
  ReplaceAllW(label, u"%2", Int(total));
  ReplaceAllW(label, u"%3", Int(grid_->RowCount()));
  countLabel_->setText(ToQString(label));
}

// The dialog is accepted whichever answer is given. With No, list_ stays as InitDialog left it:
// empty.
void CSendMasterPickDlg::OnOK() {
  if (platform::ShowMessageBox(Text(210005), Text(20002),
                               platform::kMbYesNo | platform::kMbIconQuestion) == platform::kIdYes) {
    for (int r = 0; r < grid_->RowCount(); ++r) list_.push_back(grid_->CellText(r, 7));
  }
  accept();
}

// ---- CSendRecordQueryDlg ----

CSendRecordQueryDlg::CSendRecordQueryDlg(CBrantleClientApp* app, int listFlag, QWidget* parent)
    : QDialog(parent), app_(app), listFlag_(listFlag) {
  resize(900, 520);
  kindLabel_ = new CLinkLabel(QStringLiteral("Srv:"), this);
  kindLabel_->setGeometry(10, 12, 36, 20);
  kindEdit_ = new QLineEdit(this);
  kindEdit_->setGeometry(48, 10, 80, 24);
  kindEdit_->setMaxLength(15);
  destinationEdit_ = new QLineEdit(this);
  destinationEdit_->setGeometry(140, 10, 150, 24);
  destinationEdit_->setMaxLength(63);
  dateLabel_ = new CLinkLabel(QStringLiteral("Date:"), this);
  dateLabel_->setGeometry(300, 12, 40, 20);
  dateFromEdit_ = new QLineEdit(this);
  dateFromEdit_->setGeometry(342, 10, 110, 24);
  dateFromEdit_->setMaxLength(19);
  dateToEdit_ = new QLineEdit(this);
  dateToEdit_->setGeometry(458, 10, 110, 24);
  dateToEdit_->setMaxLength(19);
  queryButton_ = new QPushButton(this);
  queryButton_->setGeometry(580, 8, 100, 28);
  queryButton_->setAutoDefault(false);
  grid_ = new CListGrid(this);
  grid_->setGeometry(10, 44, 880, 440);
  countLabel_ = new QLabel(this);
  countLabel_->setGeometry(10, 490, 880, 20);
  for (CLinkLabel* l : {kindLabel_, dateLabel_}) l->SetLinkCursor(Qt::PointingHandCursor);
  // The dates start as the seven days up to today, in yyyy.MM.dd form.
  const QDate today = QDate::currentDate();
  dateToEdit_->setText(today.toString("yyyy.MM.dd"));
  dateFromEdit_->setText(today.addDays(-7).toString("yyyy.MM.dd"));
  connect(queryButton_, &QPushButton::clicked, this, [this] { OnQuery(); });
  connect(dateLabel_, &CLinkLabel::clicked, this, [this] { OnDateLabel(); });
  connect(kindLabel_, &CLinkLabel::clicked, this, [this] { OnKindLabel(); });
}

void CSendRecordQueryDlg::InitDialog() {
  setWindowTitle(ToQString(Text(280100 + listFlag_) + Text(280000)));
  queryButton_->setText(QText(280001));
  // The suggestion popup and its binding to the destination box are created once, on the first
  // InitDialog.
  if (popup_ == nullptr) {
    popup_ = new CDestinationSuggestPopup(this);
    if (app_ != nullptr) popup_->Source().SetSource(&app_->Destinations());
    popup_->setGeometry(140, 21 + 14, 300, 80);
    binding_ = new CSuggestEditBinding(destinationEdit_, popup_, 31);
  }
  grid_->SetHighlightMode(2);
  grid_->EnableRowData(true);
  grid_->setShowGrid(true);
  // The grid's messages come to this dialog, and event turns kGridMsgDoubleClick into
  // OnRowDoubleClick.
  grid_->SetNotifyWnd(this);
  if (grid_->ColumnCount() == 0) {
    grid_->InsertColumn(0, 90, Text(30002), kGridAlignLeft);
    grid_->InsertColumn(1, 110, Text(30003), kGridAlignLeft);
    grid_->InsertColumn(2, 55, Text(30004), kGridAlignRight);
    grid_->InsertColumn(3, 80, Text(30001), kGridAlignLeft);
    grid_->InsertColumn(4, 75, Text(30070), kGridAlignLeft);
    grid_->InsertColumn(5, 80, Text(30073), kGridAlignLeft);
    grid_->InsertColumn(6, 50, Text(30072), kGridAlignRight);
    grid_->InsertColumn(7, 60, Text(30069), kGridAlignLeft);
    grid_->InsertColumn(8, 80, Text(30040), kGridAlignLeft);
    grid_->InsertColumn(9, 150, Text(30022), kGridAlignLeft);
  }
  UpdateCountLabel();
}

int CSendRecordQueryDlg::DoModal() {
  InitDialog();
  return exec() == QDialog::Accepted ? platform::kIdOk : platform::kIdCancel;
}

void CSendRecordQueryDlg::OnQuery() {
  if (app_ == nullptr) return;
  SendRecordQueryConditions c;
  c.listFlag = listFlag_;
  // Station and client kind come from the link's session. The dates are trimmed; destination and
  // service kind are taken as typed.
  ServerSession session = app_->Link().Session();
  c.station = WideFromGbk(session.station);
  c.clientKind = WideFromGbk(session.clientKind);
  c.dateFrom = Trimmed(ToU16(dateFromEdit_->text()));
  c.dateTo = Trimmed(ToU16(dateToEdit_->text()));
  c.destination = ToU16(destinationEdit_->text());
  c.serviceKind = ToU16(kindEdit_->text());
  // The statement is built in UTF-16 and sent as GBK. At most kSendRecordQueryRowLimit rows are
  // taken, and column 0 shows the internal number from field "8".
  const bool listed = QueryAll(
      app_->Link(), GbkFromWide(SendRecordQuerySql(c)), SendRecordQueryTypes(), "a.irid",
      kSendRecordQueryRowLimit, [this] { grid_->DeleteAllRows(); }, [&](JsonRowIndex& row) {
        const int32_t id = row.GetInt("0", 0);
        if (id <= 0) return;
        const int r = AddSendRow(*grid_, row, id, row.GetWString("8", 30));
        grid_->SetCellText(r, 7, AppLanguage().WaybillStateText(row.GetInt("7", 0)));
        grid_->SetCellText(r, 8, row.GetWString("9", 15));
      });
  // When the first request fails, the count label is also left unchanged.
  if (!listed) return;
  UpdateCountLabel();
}

void CSendRecordQueryDlg::UpdateCountLabel() {
  std::u16string text = Text(280100 + listFlag_) + Text(280010);
  ReplaceAllW(text, u"%1", Int(grid_->RowCount()));
  countLabel_->setText(ToQString(text));
}

// Only the first selected row is sent, and only while sendForm is set. The request names the row's
// id, so the answer can find the row even if the grid has changed.
void CSendRecordQueryDlg::OnRowDoubleClick() {
  std::vector<int> selected = grid_->SelectedRows();
  if (selected.empty()) return;
  const int r = selected.front();
  if (!grid_->CellText(r, 9).empty()) return;  // failed before: not sent again
  if (!sendForm) return;
  auto request = std::make_unique<SendRecordRequest>();
  request->recordId = grid_->GetRowId(r);
  request->internalNumber = SendRecordNumber(grid_->CellText(r, 0));
  request->transferNumber = SendRecordNumber(grid_->CellText(r, 1));
  request->replyWindow = this;
  // Ownership of the request moves with the message, and replyWindow directs the answer back to
  // this dialog's event.
  platform::SendPrivateMessage(sendForm.data(), WM_SEND_RECORD, 0, std::move(request));
}

// The date label sets the range from yesterday to today.
void CSendRecordQueryDlg::OnDateLabel() {
  const QDate today = QDate::currentDate();
  dateToEdit_->setText(today.toString("yyyy.MM.dd"));
  dateFromEdit_->setText(today.addDays(-1).toString("yyyy.MM.dd"));
}

void CSendRecordQueryDlg::OnKindLabel() {
  if (app_ == nullptr) return;
  CListPickDlg dlg(this);
  dlg.SetList(&app_->serviceKindCodes, Text(170010));
  // Only a confirmed pick replaces the service kind.
  if (dlg.DoModal() == platform::kIdOk) kindEdit_->setText(ToQString(dlg.result));
}

bool CSendRecordQueryDlg::event(QEvent* e) {
  if (auto* m = platform::AsPrivateMessage(e)) {
    if (m->Message() == kGridMsgDoubleClick) {
      OnRowDoubleClick();
      return true;
    }
    if (m->Message() == WM_SEND_RECORD) {
      // The answer of the hand-over form; the block ends here.
      std::unique_ptr<SendRecordRequest> block = m->TakePayload<SendRecordRequest>();
      if (!block) return true;
      // A non-negative WPARAM means success, and the row is removed. A negative one colours the
      // row red on white, puts the failure text in column 9 and deselects the row. An id no longer
      // in the grid changes nothing.
      const int result = static_cast<int>(static_cast<qintptr>(m->WParam()));
      const int r = grid_->FindRowById(block->recordId);
      if (r >= 0) {
        if (result >= 0) {
          grid_->DeleteRow(r);
          UpdateCountLabel();
        } else {
          grid_->SetRowColors(r, GridRgb(255, 0, 0), kGridWhite);
          grid_->SetCellText(r, 9, block->failureText);
          grid_->SetRowSelected(r, false, false);
        }
      }
      return true;
    }
  }
  return QDialog::event(e);
}

// Enter and Down move to the next box and Up to the previous one, so Enter never presses a button.
// Escape is consumed, so the dialog does not close on it.
void CSendRecordQueryDlg::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
      focusNextChild();
      return;
    case Qt::Key_Up:
      focusPreviousChild();
      return;
    case Qt::Key_Escape:
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}
