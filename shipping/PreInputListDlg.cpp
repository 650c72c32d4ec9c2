/*
 * Shows two grids of recent pickup orders for the station, unassigned and assigned, and can
 * refresh them on a timer. Fill runs one query, replaces a grid's rows only when a reply came, and
 * updates the header count and the cut mark. Double-clicking a row, relayed through GridRelay,
 * opens CPickupDispatchDlg for that row's id; both lists reload when that dialog is accepted. The
 * `paused` and `loading` flags, shared by the loads and the timer, stop a tick from starting a
 * query while a dialog is open or another query is running.
 */
#include "shipping/PreInputListDlg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "platform/QtMessages.h"
#include "platform/QtText.h"
#include "platform/QtWaitForWork.h"
#include "server/PagedList.h"
#include "server/ServerLink.h"
#include "ui/LinkLabel.h"
#include "ui/ListGrid.h"

namespace {

// A grid column: the caption's text id, its pixel width, and whether it is right-aligned.
struct Column {
  int32_t caption;
  int width;
  bool right;
};
// The final entry, with caption 0 and width 0, adds a zero-width column captioned "icID". The
// assigned table adds captions 30600 to 30604 after its second column.
constexpr Column kUnassigned[] = {
    {30077, 130, false}, {30002, 110, false}, {30073, 85, false}, {30006, 85, false},
    {30033, 100, false}, {30046, 85, false},  {30036, 150, false}, {30001, 85, false},
    {30072, 50, true},   {30004, 80, true},   {30026, 60, false},  {30027, 80, true},
    {30078, 130, false}, {30203, 90, false},  {30040, 60, false},  {30022, 85, false},
    {0, 0, true}};
constexpr Column kAssigned[] = {
    {30077, 130, false}, {30002, 110, false}, {30600, 85, false},  {30601, 130, false},
    {30602, 85, false},  {30603, 130, false}, {30604, 180, false}, {30073, 85, false},
    {30006, 85, false},  {30033, 100, false}, {30046, 85, false},  {30036, 150, false},
    {30001, 85, false},  {30072, 50, true},   {30004, 80, true},   {30026, 60, false},
    {30027, 80, true},   {30078, 130, false}, {30203, 90, false},  {30040, 60, false},
    {30022, 250, false}, {0, 0, true}};

// Passes a grid's double click on to the dialog with the grid it came from.
class GridRelay : public QObject {
 public:
  GridRelay(QObject* parent, std::function<void(int)> open) : QObject(parent), open_(std::move(open)) {}
  // The double-click message passes its WParam as the row. Every private message is consumed, even
  // one of another kind; all other events go to QObject.
  bool event(QEvent* e) override {
    if (auto* m = platform::AsPrivateMessage(e)) {
      if (m->Message() == kGridMsgDoubleClick) open_(static_cast<int>(m->WParam()));
      return true;
    }
    return QObject::event(e);
  }

 private:
  std::function<void(int)> open_;
};

// N comes from the array size, so neither table needs a count. A caption of 0 becomes the literal
// "icID".
template <size_t N>
void AddColumns(CListGrid* grid, const Column (&columns)[N]) {
  grid->SetHighlightMode(2);
  grid->EnableRowData(true);
  grid->EnableHeaderSort(true);
  grid->setShowGrid(true);
  for (size_t i = 0; i < N; ++i) {
    const Column& c = columns[i];
    grid->InsertColumn(static_cast<int>(i), c.width,
                       c.caption != 0 ? AppLanguage().Text(c.caption) : std::u16string(u"icID"),
                       c.right ? kGridAlignRight : kGridAlignLeft);
  }
}

}  // namespace

CPreInputListDlg::CPreInputListDlg(QWidget* parent, PickupServices& services)
    : QWidget(parent), services_(services) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  auto* head = new QHBoxLayout;
  listCount = new CLinkLabel(this);
  listCount->setText(platform::ToQString(AppLanguage().Text(kPreInputListHeaderText)));
  head->addWidget(listCount);
  head->addStretch();
  autoRefreshBox = new QCheckBox(platform::ToQString(AppLanguage().Text(510012)), this);
  intervalBox = new QLineEdit(QStringLiteral("10"), this);
  intervalBox->setMaximumWidth(50);
  head->addWidget(autoRefreshBox);
  head->addWidget(intervalBox);
  layout->addLayout(head);
  layout->addWidget(new QLabel(platform::ToQString(AppLanguage().Text(510010)), this));
  unassignedList = new CListGrid(this);
  layout->addWidget(unassignedList, 1);
  layout->addWidget(new QLabel(platform::ToQString(AppLanguage().Text(510011)), this));
  assignedList = new CListGrid(this);
  layout->addWidget(assignedList, 1);
  AddColumns(unassignedList, kUnassigned);
  AddColumns(assignedList, kAssigned);
  // Each relay's lambda names its own grid, so one OpenOrder serves both lists.
  unassignedList->SetNotifyWnd(new GridRelay(this, [this](int row) { OpenOrder(unassignedList, row); }));
  assignedList->SetNotifyWnd(new GridRelay(this, [this](int row) { OpenOrder(assignedList, row); }));
  QObject::connect(listCount, &CLinkLabel::clicked, this, [this] { ReloadBoth(); });
  QObject::connect(autoRefreshBox, &QCheckBox::toggled, this, [this](bool on) { SetAutoRefresh(on); });
  // The timer is created stopped; only SetAutoRefresh starts it.
  timer = new QTimer(this);
  QObject::connect(timer, &QTimer::timeout, this, [this] { OnTick(); });
}

CPreInputListDlg::~CPreInputListDlg() = default;

// Empties both grids and clears `paused` without running a query.
void CPreInputListDlg::StartLists() {
  unassignedList->DeleteAllRows();
  assignedList->DeleteAllRows();
  paused = false;
}

// The `today` callback replaces the current date when it is set. The number of days back comes
// from the link's pickupDays, or 3 when there is no link.
std::string CPreInputListDlg::DateLimitText() const {
  const QDate day = today ? today() : QDate::currentDate();
  const int back = services_.link != nullptr ? services_.link->pickupDays : 3;
  return pickup::DateLimit(day.year(), day.month(), day.day(), back);
}

void CPreInputListDlg::Fill(CListGrid* list, bool assigned, const std::string& sql) {
  CServerLink* link = services_.link;
  if (link == nullptr || list == nullptr) return;
  std::string reply;
  const std::span<const uint32_t> types = assigned ? pickup::AssignedTypes() : pickup::UnassignedTypes();
  // Loading from before the wait: a refresh tick during it starts nothing.
  loading = true;
  // Clears `loading` on every return path, including the early return after a short reply.
  struct LoadingClear {
    bool& flag;
    ~LoadingClear() { flag = false; }
  } clear{loading};
  platform::WaitForWork([&] { return link->SqlQuery(sql, types, &reply); });
  if (reply.size() <= 9) return;  // no answer: the list stays as it is
  std::vector<pickup::OrderRow> rows;
  pickup::ReadOrderRows(reply, assigned, rows);
  list->DeleteAllRows();
  for (const pickup::OrderRow& row : rows) {
    // The first cell is the row text and the rest are set column by column; the row id holds the
    // order's iid for OpenOrder.
    const int at = list->InsertRow(list->RowCount(), row.cells.empty() ? std::u16string() : row.cells[0]);
    list->SetRowId(at, row.iid);
    for (size_t c = 1; c < row.cells.size(); ++c)
      list->SetCellText(at, static_cast<int>(c), row.cells[c]);
  }
  // These lists are in date order and cannot be asked on from an id: a
  // reply that stops short is said after the count.
  (assigned ? assignedCut : unassignedCut) = pagedlist::MoreRows(reply);
  // The header counts the unassigned grid's rows, even after an assigned fill. A reply without
  // rows leaves the header unchanged. Each list keeps its own cut flag, so the mark stays while
  // either list stops short.
  if (!rows.empty() && listCount != nullptr) {
    std::u16string text = AppLanguage().TextWithNumber(510000, unassignedList->RowCount());
    if (assignedCut || unassignedCut) text += u" " + AppLanguage().Text(kListCutMarkText);
    listCount->setText(platform::ToQString(text));
  }
}

void CPreInputListDlg::LoadUnassigned() {
  if (paused) return;
  // The row limit is the link's pickupRecords0, or 200 when there is no link.
  const unsigned rows = services_.link != nullptr ? static_cast<unsigned>(services_.link->pickupRecords0) : 200;
  Fill(unassignedList, false, pickup::UnassignedSql(rows, DateLimitText(), services_.station));
}

// A non-null courier limits the assigned list to that courier's GBK name. The string_view points
// into `name`, which lives until Fill returns.
void CPreInputListDlg::LoadAssigned(const std::u16string* courier) {
  if (paused) return;
  const unsigned rows = services_.link != nullptr ? static_cast<unsigned>(services_.link->pickupRecords1) : 200;
  std::string name;
  if (courier != nullptr) name = GbkFromWide(*courier);
  Fill(assignedList, true,
       pickup::AssignedSql(rows, DateLimitText(), services_.station,
                           courier != nullptr ? std::optional<std::string_view>(name) : std::nullopt));
}

void CPreInputListDlg::ReloadBoth() {
  LoadUnassigned();
  LoadAssigned();
}

// Rejects a row out of range or an id not above 0. `paused` is set while the dialog runs, so ticks
// and loads skip it. The `runDialog` callback replaces exec when it is set.
void CPreInputListDlg::OpenOrder(CListGrid* list, int row) {
  if (list == nullptr || row < 0 || row >= list->RowCount()) return;
  const int32_t iid = list->GetRowId(row);
  if (iid <= 0) return;
  paused = true;
  CPickupDispatchDlg dialog(static_cast<uint32_t>(iid), services_, window());
  bool ok = false;
  dialog.Load();  // an order not found leaves the dialog empty
  ok = runDialog ? runDialog(dialog) : dialog.exec() == QDialog::Accepted;
  paused = false;
  if (ok) ReloadBoth();
}

// Non-numeric box text gives 0 from toInt and goes to RefreshMilliseconds unchanged.
int CPreInputListDlg::TimerInterval() const {
  const int seconds = intervalBox != nullptr ? intervalBox->text().toInt() : 10;
  return pickup::RefreshMilliseconds(seconds);
}

// Turning the timer on resets `ticks` and reads the interval only at that point, so a changed box
// takes effect at the next switch-on. Turning it on while it is already running does nothing.
void CPreInputListDlg::SetAutoRefresh(bool on) {
  if (timer == nullptr) return;
  if (on && !timer->isActive()) {
    ticks = 0;
    timer->start(TimerInterval());
  } else if (!on) {
    timer->stop();
  }
}

// Each tick reloads the unassigned list; the assigned list reloads every other tick, on ticks 0,
// 2, 4 and so on, so it refreshes half as often.
void CPreInputListDlg::OnTick() {
  if (paused || loading) return;
  LoadUnassigned();
  if (ticks % 2 == 0) LoadAssigned();
  ++ticks;
}
