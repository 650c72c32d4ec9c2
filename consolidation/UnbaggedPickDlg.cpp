/*
 * Shows a grid of rows loaded by LoadUnbaggedRows, filtered either by the four filter boxes and
 * today's date or by an imported list of waybill or transfer numbers, and passes chosen rows to a
 * target window as WM_RECORD_PICKED messages. Query and AddByNumberList only build the query text;
 * FillList runs the load under a wait and replaces the grid unless the load reports kUnchanged.
 * The form that receives a pick may call RemoveWaybillRows while a hand-over is still running, so
 * HandOverSelected finds each row again by its waybill and key before sending. PickParameter packs
 * a piece position and a row into one message argument.
 */
#include "consolidation/UnbaggedPickDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "consolidation/BaggingLogic.h"
#include "consolidation/RecordPicked.h"
#include "platform/MessageBox.h"
#include "platform/ProgramEnding.h"
#include "platform/QtText.h"
#include "platform/QtWaitForWork.h"
#include "server/ServerLink.h"
#include "ui/LinkLabel.h"
#include "ui/ListGrid.h"
#include "ui/SuggestPopup.h"

using platform::FromQString;
using platform::ToQString;

namespace {

constexpr int32_t kTitleText = 370000;
constexpr int32_t kFilterText = 370001;
constexpr int32_t kCountText = 370021;
constexpr int32_t kNothingSelectedText = 370022;
constexpr int32_t kHandOverQuestionText = 370023;
constexpr int32_t kQuestionTitleText = 20002;

struct Column {
  // A caption of 0 means the fixed text is used instead; in kColumns only the first and last
  // columns do this, and both have width 0.
  int32_t caption;  // 0: the fixed text
  const char16_t* text;
  int width;
  bool right;
};
// The constructor inserts these columns in array order, so a column's index here is its grid
// column number.
constexpr Column kColumns[kUnbaggedColumns] = {
    {0, u"ID", 0, false},        {370010, nullptr, 85, false}, {30002, nullptr, 85, false},
    {30003, nullptr, 85, false}, {370011, nullptr, 50, true},  {30072, nullptr, 50, true},
    {370012, nullptr, 80, true}, {370013, nullptr, 80, true},  {370014, nullptr, 80, true},
    {370015, nullptr, 80, true}, {30073, nullptr, 85, false},  {30001, nullptr, 85, false},
    {30013, nullptr, 85, false}, {30026, nullptr, 85, false},  {30031, nullptr, 80, true},
    {30070, nullptr, 75, false}, {30040, nullptr, 60, false},  {30050, nullptr, 85, false},
    {0, u"IdItem", 0, false}};

// Adds a colon to the language text, for the captions in front of the filter boxes.
QString Caption(int32_t id) { return ToQString(AppLanguage().Text(id)) + u':'; }

CLinkLabel* Link(QWidget* parent, const QString& text, const QColor& color) {
  auto* link = new CLinkLabel(text, parent);
  link->SetTextColor(color);
  link->SetLinkCursor(Qt::PointingHandCursor);
  return link;
}

// `room` caps what can be typed; the choosers connected below cut their choice to the same length,
// so a picked value also fits.
QLineEdit* FilterBox(QWidget* parent, int room, const char* name) {
  auto* box = new QLineEdit(parent);
  box->setMaxLength(room);
  box->setObjectName(QString::fromLatin1(name));
  return box;
}

}  // namespace

CUnbaggedPickDlg::CUnbaggedPickDlg(CServerLink& link, PieceWeightRules rules, QWidget* parent)
    : CPickListDialog(kCountText, parent), link_(link), rules_(std::move(rules)) {
  setWindowTitle(ToQString(AppLanguage().Text(kTitleText)));
  serviceKindBox = FilterBox(this, 15, "serviceKind");
  destinationBox = FilterBox(this, 63, "destination");
  labelBox = FilterBox(this, 15, "label");
  reserveBox = FilterBox(this, 30, "reserve");
  filterButton = new QPushButton(ToQString(AppLanguage().Text(kFilterText)), this);
  for (int c = 0; c < kUnbaggedColumns; ++c) {
    const Column& k = kColumns[c];
    list->InsertColumn(c, k.width, k.caption != 0 ? AppLanguage().Text(k.caption) : k.text,
                       k.right ? kGridAlignRight : kGridAlignLeft);
  }
  // These menu entries become commands 0, 1 and 2 in OnGridCommand: 0 and 1 drop rows, and 2 hands
  // over the selection.
  for (int32_t id : {21000, 21001, 370020}) list->AddMenuCommand(AppLanguage().Text(id));

  auto* filters = new QGridLayout;
  const QColor blue(0, 0, 255);
  serviceKindCaption = Link(this, Caption(30073), blue);
  labelCaption = Link(this, Caption(30040), blue);
  reserveCaption = Link(this, Caption(30050), blue);
  byWaybillLink = Link(this, ToQString(AppLanguage().Text(360041)), QColor(0, 128, 0));
  byTransferLink = Link(this, ToQString(AppLanguage().Text(360042)), QColor(200, 0, 0));
  filters->addWidget(serviceKindCaption, 0, 0);
  filters->addWidget(serviceKindBox, 0, 1);
  filters->addWidget(new QLabel(Caption(30001), this), 0, 2);
  filters->addWidget(destinationBox, 0, 3);
  filters->addWidget(labelCaption, 1, 0);
  filters->addWidget(labelBox, 1, 1);
  filters->addWidget(reserveCaption, 1, 2);
  filters->addWidget(reserveBox, 1, 3);
  // The filter button spans both filter rows in column 4.
  filters->addWidget(filterButton, 0, 4, 2, 1);
  filters->addWidget(byWaybillLink, 0, 5);
  filters->addWidget(byTransferLink, 1, 5);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(filters);
  layout->addWidget(countLabel);
  layout->addWidget(list, 1);
  resize(900, 480);

  QObject::connect(filterButton, &QPushButton::clicked, this, [this] { Query(); });
  QObject::connect(serviceKindCaption, &CLinkLabel::clicked, this, [this] {
    std::u16string choice;
    // Only a chooser result of 1 sets the box; any other result leaves the typed text as it was.
    if (chooseServiceKind && chooseServiceKind(this, choice) == 1)
      serviceKindBox->setText(ToQString(choice).left(15));
  });
  auto prompt = [this](QLineEdit* box) {
    std::u16string choice;
    if (choosePrompt && choosePrompt(choice) == 1) box->setText(ToQString(choice).left(box->maxLength()));
  };
  QObject::connect(labelCaption, &CLinkLabel::clicked, this, [prompt, this] { prompt(labelBox); });
  QObject::connect(reserveCaption, &CLinkLabel::clicked, this, [prompt, this] { prompt(reserveBox); });
  QObject::connect(byWaybillLink, &CLinkLabel::clicked, this, [this] { OnNumberListLink(true); });
  QObject::connect(byTransferLink, &CLinkLabel::clicked, this, [this] { OnNumberListLink(false); });
  WatchKeys({serviceKindBox, destinationBox, labelBox, reserveBox, filterButton, list});
  // Shows the count while the grid is still empty.
  ShowCount();
}

void CUnbaggedPickDlg::SetDestinations(CDestinationTable* destinations) {
  // The popup and its key binding are created only on the first call; later calls just point the
  // existing popup at the new table.
  if (destinationPopup == nullptr) {
    auto* popup = new CDestinationSuggestPopup(this);
    popup->Source().SetSource(destinations);
    destinationPopup = popup;
    // Installed after the dialog's own key rules, so that Enter and
    // Ctrl+1 .. Ctrl+5 in the box take a suggestion first.
    destinationBinding_ = new CSuggestEditBinding(destinationBox, popup, 31);
    return;
  }
  // This cast holds because the branch above is the only place here that sets destinationPopup,
  // and it always stores a CDestinationSuggestPopup.
  static_cast<CDestinationSuggestPopup*>(destinationPopup)->Source().SetSource(destinations);
}

void CUnbaggedPickDlg::OnNumberListLink(bool waybillNumbers) {
  if (!importNumbers) return;
  std::vector<std::u16string> numbers;
  // Returns without a query when no importer is set, when the importer returns 0 or less, or when
  // it yields no numbers.
  if (importNumbers(numbers, waybillNumbers) <= 0 || numbers.empty()) return;
  AddByNumberList(waybillNumbers, numbers);
}

std::u16string CUnbaggedPickDlg::DateQueryText() const {
  UnbaggedFilter filter;
  filter.serviceKind = FromQString(serviceKindBox->text());
  filter.destination = FromQString(destinationBox->text());
  filter.label = FromQString(labelBox->text());
  filter.reserve = FromQString(reserveBox->text());
  // The link's station is converted from GBK, and the current date goes in with the filter texts.
  return UnbaggedDateQuery(filter, WideFromGbk(link_.station), QDate::currentDate());
}

void CUnbaggedPickDlg::Query() { FillList(DateQueryText()); }

void CUnbaggedPickDlg::AddByNumberList(bool waybillNumbers,
                                       const std::vector<std::u16string>& numbers) {
  const std::u16string query =
      UnbaggedNumberListQuery(numbers, waybillNumbers, WideFromGbk(link_.station));
  // An empty query means there is nothing to ask, so the grid keeps its rows.
  if (!query.empty()) FillList(query);
}

void CUnbaggedPickDlg::FillList(const std::u16string& query) {
  std::vector<UnbaggedRow> rows;
  // Copied before the wait so the worker reads one fixed value for the whole load.
  const bool perWaybill = perWaybillItems_;
  const UnbaggedResult result = platform::WaitForWork(
      [&] { return LoadUnbaggedRows(link_, query, perWaybill, rules_, rows); });
  // With kUnchanged the old rows and count stay; every other result replaces the rows, including a
  // list that is incomplete.
  if (result == UnbaggedResult::kUnchanged) return;
  list->DeleteAllRows();
  AppendUnbaggedRows(*list, rows);
  ShowCount();
  // A list that did not come whole is said, with what it holds.
  if (result == UnbaggedResult::kIncomplete)
    platform::ShowMessageBox(bagging::IncompleteListText(static_cast<size_t>(list->RowCount())));
}

qintptr CUnbaggedPickDlg::PickParameter(int row) const {
  const int position = QString::fromStdU16String(list->CellText(row, kUnbaggedPieceColumn)).toInt();
  // The piece position from its column plus 10000 times the row; for example, piece 3 on row 2
  // gives 20003.
  return static_cast<qintptr>(position) + 10000 * static_cast<qintptr>(row);
}

void CUnbaggedPickDlg::HandOverSelected() {
  const std::vector<int> selected = list->SelectedRows();
  if (selected.empty()) {
    platform::ShowMessageBox(AppLanguage().Text(kNothingSelectedText));
    return;
  }
  // A single selected row is handed over without a question; two or more need a Yes.
  if (selected.size() > 1 &&
      platform::ShowMessageBox(
          AppLanguage().TextWithNumber(kHandOverQuestionText, static_cast<int>(selected.size())),
          AppLanguage().Text(kQuestionTitleText),
          platform::kMbYesNo | platform::kMbIconQuestion) != platform::kIdYes)
    return;
  // Each pick is known by its waybill and piece key, taken before the first
  // send: the form removes a taken waybill's rows (all of them with
  // per-waybill items), so the rows below move up, and a header sort moves
  // them too.  A row is found again by its key at its send; a row whose
  // waybill already left is skipped.  The last row first.
  struct Pick {
    int32_t waybillId;
    std::u16string key;
  };
  std::vector<Pick> picks;
  picks.reserve(selected.size());
  // Reversing the selected rows puts the last row first.
  for (auto it = selected.rbegin(); it != selected.rend(); ++it)
    picks.push_back({list->GetRowId(*it), list->CellText(*it, kUnbaggedKeyColumn)});
  for (const Pick& pick : picks) {
    // Stops the whole hand-over once the target is cleared or the program is ending.
    if (target_ == nullptr || platform::ProgramEnding()) break;
    const int row = FindPickRow(pick.waybillId, pick.key);
    if (row < 0) continue;
    platform::SendPrivateMessage(target_, WM_RECORD_PICKED, static_cast<quintptr>(pick.waybillId),
                                 PickParameter(row));
  }
}

// A linear scan for the first row that matches both the row id and the key cell; returns -1 when
// no row matches.
int CUnbaggedPickDlg::FindPickRow(int32_t waybillId, const std::u16string& key) const {
  for (int row = 0; row < list->RowCount(); ++row)
    if (list->GetRowId(row) == waybillId && list->CellText(row, kUnbaggedKeyColumn) == key) return row;
  return -1;
}

void CUnbaggedPickDlg::OnGridCommand(int command) {
  // An empty grid ignores every command.
  if (list->RowCount() == 0) return;
  if (command == 2) {
    HandOverSelected();
    return;
  }
  if (command == 0 || command == 1) DropRows(command);
}

// Walks from the bottom, so deleting a row does not shift rows that are still to be checked.
void CUnbaggedPickDlg::RemoveWaybillRows(int32_t waybillId) {
  for (int row = list->RowCount() - 1; row >= 0; --row)
    if (list->GetRowId(row) == waybillId) list->DeleteRow(row);
  ShowCount();
}

// A double click posts, rather than sends, a pick for the first selected row only, and asks no
// question.
void CUnbaggedPickDlg::RowDoubleClicked() {
  const std::vector<int> selected = list->SelectedRows();
  if (selected.empty() || target_ == nullptr) return;
  platform::PostPrivateMessage(target_, WM_RECORD_PICKED,
                               static_cast<quintptr>(list->GetRowId(selected.front())),
                               PickParameter(selected.front()));
}

