// The bag list and the parcel list of the master air waybill form: bags put
// on by number, number list or the bag list dialog, taken off, renamed,
// ordered and marked; the parcels inside with their weights and values,
// pulled one by one, and the multi-piece check.  The rules and texts are
// in consolidation/AwbBags.h and AwbParcels.h; this file shows them.
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

#include "common/Json.h"
#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "common/WideText.h"
#include "consolidation/AwbBags.h"
#include "consolidation/AwbEditorDlg.h"
#include "consolidation/BagListDlg.h"
#include "consolidation/RecordPicked.h"
#include "platform/MessageBox.h"
#include "platform/ProgramEnding.h"
#include "platform/QtMessages.h"
#include "platform/QtText.h"
#include "refdata/BagDefaults.h"
#include "server/PagedList.h"
#include "server/ProcedureCall.h"
#include "server/ServerLink.h"
#include "ui/LinkLabel.h"
#include "ui/ListGrid.h"
#include "ui/ViewHost.h"

namespace {

// The multi-piece check could not read its tables whole.
constexpr int32_t kMultiPieceUnreadText = 721002;

// The caption of the parcel-number input (内单).
constexpr int32_t kParcelNoCaption = 709000;
// The bag list's reply was cut by the server (%1: the bags that arrived).
constexpr int32_t kBagListCutText = 410130;

// Q and U convert between the form's UTF-16 strings and Qt strings through the platform helpers;
// every widget text in this file passes through one of them.
QString Q(std::u16string_view text) { return platform::ToQString(text); }
std::u16string U(const QString& text) { return platform::FromQString(text); }

// Takes its argument by value, so a temporary can be trimmed directly; the trimming itself is
// TrimW's.
std::u16string Trimmed(std::u16string text) { return TrimW(text); }

// Folds only ASCII a to z to upper case; other characters, Chinese ones included, pass unchanged,
// so "ab1号" becomes "AB1号". Bag and parcel numbers go through this fold before they are compared
// with list cells.
std::u16string Upper(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return text;
}

// Hands a grid's clicks to the form.
class GridRelay : public QObject {
 public:
  // The grids send their clicks as private messages to a notify object; this relay turns each one
  // into a call of the handler with the message code and the row taken from WParam.
  GridRelay(QObject* parent, std::function<void(int message, int row)> handle)
      : QObject(parent), handle_(std::move(handle)) {}
  bool event(QEvent* e) override {
    // A private message is consumed here (true); every other event goes to QObject's own handling.
    if (auto* m = platform::AsPrivateMessage(e)) {
      handle_(m->Message(), static_cast<int>(m->WParam()));
      return true;
    }
    return QObject::event(e);
  }

 private:
  std::function<void(int, int)> handle_;
};

// One long-integer column: the answer type of procedures whose only result is their code
// (take-off, rename, pull).
const uint32_t kResultType[] = {AcsTypeEntry(kSqlCSLong)};

// Sends a statement whose answer is only checked: true when the server
// took it.
bool Stored(const std::function<int(std::string_view, std::span<const uint32_t>, std::string&)>& execute,
            const std::string& sql) {
  std::string reply;
  // The statement is sent with no column types. A length of 0 or less counts as refused. Otherwise
  // the reply must hold a ReturnValue key whose value, read as an int with -1 when unreadable, is
  // 0 or more: ReturnValue 0 gives true, while -2 or a reply without the key gives false.
  const int length = execute(sql, {}, reply);
  if (length <= 0) return false;
  return JsonFindKey("ReturnValue", reply) != kJsonNone && JsonGetInt("ReturnValue", reply, -1) >= 0;
}

}  // namespace

// ---- set-up ----

void CAwbEditorDlg::BuildBagLists(QVBoxLayout* frame) {
  // Every link caption is dark blue with a hand cursor; the buttons from `button` are not
  // auto-default, so focusing them never makes them the form's default button.
  auto link = [this](const QString& text) {
    auto* label = new CLinkLabel(text, this);
    label->SetTextColor(QColor(0, 0, 192)).SetLinkCursor(HandCursor());
    return label;
  };
  auto button = [this](int32_t id) {
    auto* b = new QPushButton(Q(Text(id)), this);
    b->setAutoDefault(false);
    return b;
  };
  // The captions and buttons are made here and placed in the two bag rows below; their texts come
  // from the language table through Text.
  addBagsCaption = link(Q(Text(410060)));
  bagNumberEdit = new QLineEdit(this);
  // The bag number and special number edits take at most 30 characters.
  bagNumberEdit->setMaxLength(30);
  goButton = new QPushButton(QStringLiteral("Go"), this);
  goButton->setAutoDefault(false);
  bagNumbersCaption = link(Q(Text(410061)));
  renameButton = button(410062);
  // Rename stays off until ClickBagRow picks a bag for an operator holding right 0x40.
  renameButton->setEnabled(false);
  clearBagsCaption = link(Q(Text(410066)));
  specialCaption = link(Q(Text(410064)));
  specialEdit = new QLineEdit(this);
  specialEdit->setMaxLength(30);
  bagOrderButton = button(410063);
  specialOrderButton = button(410065);
  bagHeading = new QLabel(QStringLiteral("☆装袋记录列表"), this);
  bagList = new CListGrid(this);
  bagList->SetHighlightMode(2);
  bagList->EnableRowData(true);
  bagList->EnableHeaderSort(true);
  // Each bag column takes its width, caption id and alignment from awb::kBagListColumns. Header
  // sorting is on for bags but off for parcels (below), whose first column holds a running number.
  for (int c = 0; c < awb::kBagColumns; ++c) {
    const awb::ColumnSpec& col = awb::kBagListColumns[static_cast<size_t>(c)];
    bagList->InsertColumn(c, col.width, Text(col.caption), col.right ? kGridAlignRight : kGridAlignLeft);
  }
  bagList->setMinimumWidth(616);
  // A click on a bag selects its first parcel and fills the edits; a double click offers to take
  // the bag off. The relay is a child of the form, so Qt deletes it with the form.
  bagList->SetNotifyWnd(new GridRelay(this, [this](int message, int row) {
    if (message == kGridMsgClick) ClickBagRow(row);
    if (message == kGridMsgDoubleClick) TakeBagOff(row);
  }));

  parcelNoEdit = new QLineEdit(this);
  parcelNoEdit->setMaxLength(30);
  pullCaption = link(Q(Text(410069)));
  // The pull caption is red and starts hidden; ChooseParcel shows it only for an operator with
  // right 0x80.
  pullCaption->SetTextColor(QColor(255, 0, 0));
  pullCaption->hide();
  multiPieceButton = button(410120);
  parcelHeading = link(QStringLiteral("记录列表"));
  weightSummary = new QLabel(QStringLiteral("-- ??? --"), this);
  parcelList = new CListGrid(this);
  parcelList->SetHighlightMode(2);
  parcelList->EnableRowData(true);
  parcelList->EnableHeaderSort(false);
  for (int c = 0; c < awb::kParcelColumns; ++c) {
    const awb::ParcelColumnSpec& col = awb::kParcelListColumns[static_cast<size_t>(c)];
    // A parcel column whose caption id is 0 is headed with the fixed text "ixNo" instead of a
    // language text.
    parcelList->InsertColumn(c, col.width, col.caption == 0 ? u"ixNo" : Text(col.caption),
                             col.right ? kGridAlignRight : kGridAlignLeft);
  }
  parcelList->SetNotifyWnd(new GridRelay(this, [this](int message, int row) {
    if (message == kGridMsgDoubleClick) ChooseParcel(row);
  }));

  // The left column holds the two bag rows, the bag heading and the bag list; the right holds the
  // parcel-number row, the parcel heading, the parcel list and the weight summary, and takes the
  // spare width.
  auto* left = new QVBoxLayout;
  auto* row1 = new QHBoxLayout;
  row1->addWidget(addBagsCaption);
  row1->addWidget(bagNumberEdit, 1);
  row1->addWidget(goButton);
  row1->addWidget(bagNumbersCaption);
  row1->addWidget(renameButton);
  row1->addWidget(clearBagsCaption);
  auto* row2 = new QHBoxLayout;
  row2->addWidget(specialCaption);
  row2->addWidget(specialEdit, 1);
  row2->addWidget(bagOrderButton);
  row2->addWidget(specialOrderButton);
  left->addLayout(row1);
  left->addLayout(row2);
  left->addWidget(bagHeading);
  left->addWidget(bagList, 1);
  auto* right = new QVBoxLayout;
  auto* row3 = new QHBoxLayout;
  row3->addWidget(new QLabel(Q(Text(kParcelNoCaption)), this));
  row3->addWidget(parcelNoEdit, 1);
  row3->addWidget(pullCaption);
  row3->addWidget(multiPieceButton);
  right->addLayout(row3);
  right->addWidget(parcelHeading);
  right->addWidget(parcelList, 1);
  right->addWidget(weightSummary);
  auto* lists = new QHBoxLayout;
  lists->addLayout(left, 0);
  lists->addLayout(right, 1);
  frame->addLayout(lists, 1);

  // Each control runs one handler below. A click on the parcel heading reloads the parcels only
  // for a loaded AWB, since a new one has no number to query.
  connect(goButton, &QPushButton::clicked, this, [this] { OnGo(); });
  connect(addBagsCaption, &CLinkLabel::clicked, this, [this] { ShowBagListDialog(); });
  connect(bagNumbersCaption, &CLinkLabel::clicked, this, [this] { AddBagsFromNumberList(); });
  connect(renameButton, &QPushButton::clicked, this, [this] { RenameBag(); });
  connect(clearBagsCaption, &CLinkLabel::clicked, this, [this] { TakeAllBagsOff(); });
  connect(specialCaption, &CLinkLabel::clicked, this, [this] { MarkSpecialNumber(); });
  connect(bagOrderButton, &QPushButton::clicked, this, [this] { ResetBagOrder(); });
  connect(specialOrderButton, &QPushButton::clicked, this, [this] { ResetSpecialOrder(); });
  connect(pullCaption, &CLinkLabel::clicked, this, [this] { PullParcel(); });
  connect(multiPieceButton, &QPushButton::clicked, this, [this] { CheckMultiPiece(); });
  connect(parcelHeading, &CLinkLabel::clicked, this, [this] {
    if (!editor_.loadedNumber.empty()) LoadParcels(editor_.loadedNumber);
  });
}

// ---- services ----

int CAwbEditorDlg::BagQuery(std::string_view sql, std::span<const uint32_t> types, std::string& reply) {
  // The bag services' own query wins when it is set, else the editor's is used; with neither, 0
  // comes back, the length of a request that got no answer.
  if (bagServices.query) return bagServices.query(sql, types, reply);
  const auto& query = editor_.Services().query;
  return query ? query(sql, types, reply) : 0;
}

// Wraps BagQuery as the query function that awb::ReadParcelList calls, possibly several times when
// it pages through a list.
awb::ParcelQuery CAwbEditorDlg::BagQueryFunction() {
  return [this](std::string_view sql, std::span<const uint32_t> types, std::string& reply) {
    return BagQuery(sql, types, reply);
  };
}

// The same choice as BagQuery, for the statements that change the server's data.
int CAwbEditorDlg::BagExecute(std::string_view sql, std::span<const uint32_t> types, std::string& reply) {
  if (bagServices.execute) return bagServices.execute(sql, types, reply);
  const auto& execute = editor_.Services().execute;
  return execute ? execute(sql, types, reply) : 0;
}

bool CAwbEditorDlg::Ask(int32_t textId, const std::u16string& first, const std::u16string& second,
                        int32_t captionId) {
  // Fills %1 and %2 of the text with `first` and `second`; true only when the operator answers
  // Yes.
  return platform::ShowMessageBox(FillArgsW(Text(textId), {first, second}), Text(captionId),
                                  platform::kMbYesNo | platform::kMbIconQuestion) == platform::kIdYes;
}

void CAwbEditorDlg::ShowText(const std::u16string& text, int32_t captionId) {
  platform::ShowMessageBox(text, Text(captionId), platform::kMbOk | platform::kMbIconWarning);
}

// This file plays index 0 after a success and 1 after a refusal; without a playResultSound service
// nothing sounds.
void CAwbEditorDlg::Sound(int index) {
  if (bagServices.playResultSound) bagServices.playResultSound(index);
}

bool CAwbEditorDlg::HasBagRight(unsigned mask) const {
  // Rights are bits of byte 1 of the session's xRighti; with no host or no server link every right
  // counts as missing. This file tests 0x40 for renaming and 0x80 for pulling.
  CServerLink* link = host != nullptr ? host->ServerLink() : nullptr;
  if (link == nullptr) return false;
  return (link->Session().xRighti[1] & mask) != 0;
}

// ---- the lists as a whole ----

void CAwbEditorDlg::ClearBagLists() {
  // Does nothing before BuildBagLists has made the lists. Otherwise both grids, the parcel rows
  // kept beside the grid, the sums, the bag counts, the read flag, the rename choice and the pull
  // choice are all reset.
  if (bagList == nullptr) return;
  bagList->DeleteAllRows();
  parcelList->DeleteAllRows();
  parcelRows_.clear();
  parcelSums_ = awb::ParcelSums{};
  bagCounts_ = {};
  bagListRead_ = false;
  renameSelection_ = 0;
  pullWaybill_ = pullPosition_ = pullBag_ = -1;
  renameButton->setEnabled(false);
  bagNumberEdit->clear();
  specialEdit->clear();
  parcelNoEdit->clear();
  // The caption is only ever shown to an operator with right 0x80, so only then can there be one
  // to hide.
  if (HasBagRight(0x80)) pullCaption->hide();
  weightSummary->setText(QStringLiteral("-- ??? --"));
  // The editor is told that no list is read, so a save before the next load sends the stored
  // parcel count and weight.
  StoreParcelSums(false);
  UpdateBagHeading();
  UpdateParcelHeading();
}

void CAwbEditorDlg::StoreParcelSums(bool listRead) {
  // The save uses parcelRows and chargeableGrams only while parcelListLoaded is true; with false
  // it falls back to the header's stored sums.
  editor_.parcelListLoaded = listRead;
  editor_.parcelRows = parcelSums_.rows;
  editor_.chargeableGrams = parcelSums_.ChargeableGrams();
}

void CAwbEditorDlg::UpdateBagHeading() {
  // The heading's counts are summed from the pieces and weight cells of every row on the list, so
  // they follow the grid as it stands, after adds, take-offs and renames alike.
  std::vector<std::array<std::u16string, 2>> cells;
  for (int r = 0; r < bagList->RowCount(); ++r)
    cells.push_back({bagList->CellText(r, awb::kBagPieces), bagList->CellText(r, awb::kBagWeight)});
  const awb::BagSums sums = awb::SumBagRows(cells);
  bagHeading->setText(Q(FillArgsW(
      Text(410067), {awb::UnsignedText(sums.rows), awb::UnsignedText(sums.pieces), awb::KgText(sums.weight)})));
}

void CAwbEditorDlg::UpdateParcelHeading() {
  const BagDefaults* d = editor_.Services().defaults;
  // With switch 25 a loaded AWB with bags never has its parcels listed, so the heading shows the
  // fixed text 410071 instead of counts.
  if (d != nullptr && d->switch25 && !editor_.loadedNumber.empty() && bagList->RowCount() > 0) {
    parcelHeading->setText(Q(Text(410071)));
    return;
  }
  // %1 is the parcel rows, %2 the bag rows, %3 the chargeable weight as KgText writes it.
  parcelHeading->setText(Q(FillArgsW(Text(410068), {awb::UnsignedText(static_cast<uint64_t>(parcelList->RowCount())),
                                                    awb::UnsignedText(static_cast<uint64_t>(bagList->RowCount())),
                                                    awb::KgText(parcelSums_.chargeable)})));
}

void CAwbEditorDlg::UpdateWeightSummary() {
  weightSummary->setText(
      Q(FillArgsW(Text(410070), {awb::WeightPartsText(parcelSums_), awb::KgText(parcelSums_.actual)})));
}

void CAwbEditorDlg::LoadBags() {
  std::string reply;
  // One query lists the loaded AWB's bags; the rows are appended at the end of the bag list.
  const int length = BagQuery(awb::BagListSql(editor_.loadedNumber), awb::BagListTypes(), reply);
  std::vector<awb::BagRow> rows;
  // Until the bag list is read the save sends the stored sums.  An answer
  // without a list that neither says more remain nor counts rows is an
  // empty one: the AWB has no bags.
  const pagedlist::Reply kind = pagedlist::ReadReply(length, reply);
  // A failed request returns with bagListRead_ untouched and nothing listed.
  if (kind == pagedlist::Reply::kFailed) return;
  // A reply whose rows cannot be read is dropped like a failed one.
  if (kind == pagedlist::Reply::kRows && !awb::ReadBagRows(reply, rows)) return;
  // A cut reply (more said to remain, or rows counted that never came): the
  // bags that arrived are listed and the operator is told; the save then
  // sends the stored sums.
  bagListRead_ = kind == pagedlist::Reply::kEmpty || (kind == pagedlist::Reply::kRows && !pagedlist::MoreRows(reply));
  if (!bagListRead_)
    ShowText(FillArgsW(Text(kBagListCutText), {awb::UnsignedText(static_cast<uint64_t>(rows.size()))}));
  if (rows.empty()) {
    // An AWB without bags sends no parcels and no chargeable weight; a cut
    // reply that brought none leaves the save the stored sums.
    StoreParcelSums(bagListRead_);
    return;
  }
  for (const awb::BagRow& bag : rows) {
    const int row = bagList->InsertRow(bagList->RowCount(), bag.cells[0]);
    bagList->SetRowId(row, bag.id);
    for (int c = 1; c < awb::kBagColumns; ++c) bagList->SetCellText(row, c, bag.cells[static_cast<size_t>(c)]);
    // bagCounts_[1] counts the bags whose state is above 2 and [0] the others; LoadParcels queries
    // each parcel table only when its count is nonzero. States 1, 3 and 4 give {1, 2}.
    ++bagCounts_[bag.state > 2 ? 1 : 0];
  }
  UpdateBagHeading();
  const BagDefaults* d = editor_.Services().defaults;
  // Under switch 25 this returns before LoadParcels; StoreParcelSums is not called here, so the
  // editor keeps the read flag and sums it held.
  if (d != nullptr && d->switch25) {
    parcelHeading->setText(Q(Text(410071)));
    return;
  }
  LoadParcels(editor_.loadedNumber);
}

// ---- parcels ----

void CAwbEditorDlg::AppendParcelRows(const std::vector<awb::ParcelRow>& rows) {
  // Each parcel is shown, summed and kept in parcelRows_ in the same order, so a grid row index is
  // also a parcelRows_ index; PullParcel relies on that. Column 0 gets the 1-based running number
  // instead of cells[0].
  for (const awb::ParcelRow& parcel : rows) {
    const int row = parcelList->InsertRow(parcelList->RowCount(), u"");
    parcelList->SetRowId(row, parcel.waybillId);
    parcelList->SetCellText(row, 0, awb::UnsignedText(static_cast<uint64_t>(row + 1)));
    for (int c = 1; c < awb::kParcelColumns; ++c)
      parcelList->SetCellText(row, c, parcel.cells[static_cast<size_t>(c)]);
    parcelSums_.Add(parcel);
    parcelRows_.push_back(parcel);
  }
}

void CAwbEditorDlg::LoadParcels(std::u16string_view awbNumber) {
  // An empty number queries nothing and leaves both lists as they are.
  if (awbNumber.empty()) return;
  parcelList->DeleteAllRows();
  parcelRows_.clear();
  parcelSums_ = awb::ParcelSums{};
  // The sums count as read only when every query ended on the server's own
  // end of its list; an empty answer is such an end.
  bool read = true;
  bool listless = false;
  const std::u16string number(awbNumber);
  // The first pass reads the current parcel table and the second the past one; each is skipped
  // when no bag of its kind is on the AWB.
  for (bool past : {false, true}) {
    if (bagCounts_[past ? 1 : 0] == 0) continue;
    std::vector<awb::ParcelRow> rows;
    const awb::ParcelListRead outcome = awb::ReadParcelList(
        BagQueryFunction(), [&number, past](int32_t after) { return awb::AwbParcelSql(number, past, after); },
        awb::AwbParcelTypes(past), !past, bagServices.dimensions, rows);
    AppendParcelRows(rows);
    // A list-less answer from either pass is remembered; a cut pass ends the loop at once and
    // marks the sums as not read.
    listless = listless || outcome == awb::ParcelListRead::kNoList;
    if (outcome != awb::ParcelListRead::kCut) continue;
    read = false;
    break;
  }
  // The editor takes these sums only when the bag list and every parcel pass came whole.
  StoreParcelSums(read && bagListRead_);
  UpdateWeightSummary();
  UpdateParcelHeading();
  if (!read) {
    SayParcelListCut();
  } else if (listless && parcelList->RowCount() == 0) {
    Sound(1);
    ShowText(Text(20005));
  }
}

bool CAwbEditorDlg::BagListWhole() {
  // Callers that count or number every bag stop when this is false; the operator is told how many
  // bags did arrive.
  if (bagListRead_) return true;
  ShowText(FillArgsW(Text(kListIncompleteText), {awb::UnsignedText(static_cast<uint64_t>(bagList->RowCount()))}));
  return false;
}

void CAwbEditorDlg::SayParcelListCut() {
  ShowText(FillArgsW(Text(kListIncompleteText), {awb::UnsignedText(static_cast<uint64_t>(parcelList->RowCount()))}));
}

int CAwbEditorDlg::AppendBagParcels(int32_t bagId) {
  std::vector<awb::ParcelRow> rows;
  // Returns 0 when the bag's parcels came whole and -9 when they came without a list or cut short.
  const awb::ParcelListRead outcome = awb::ReadParcelList(
      BagQueryFunction(), [bagId](int32_t after) { return awb::BagParcelSql(bagId, after); }, awb::BagParcelTypes(),
      false, bagServices.dimensions, rows);
  // Without a list nothing is appended and the sums are not touched.
  if (outcome == awb::ParcelListRead::kNoList) {
    Sound(1);
    ShowText(Text(20005));
    return -9;
  }
  // The waybills that came whole are listed; a bag whose parcels are not
  // all listed leaves the sums short: the save sends the stored ones until
  // the list is read again.
  AppendParcelRows(rows);
  // A cut read clears parcelListLoaded; a whole one keeps it as it was, so a list that was already
  // short stays short.
  if (outcome == awb::ParcelListRead::kCut) editor_.parcelListLoaded = false;
  StoreParcelSums(editor_.parcelListLoaded);
  UpdateWeightSummary();
  UpdateParcelHeading();
  UpdateBagHeading();
  if (outcome == awb::ParcelListRead::kWhole) return 0;
  SayParcelListCut();
  return -9;
}

// ---- putting bags on ----

int CAwbEditorDlg::CheckBagDestination(int32_t bagId, std::u16string_view bagNumber, std::u16string& lines) {
  // Returns 1, a pass, without switch 23 or while the header has no destination; otherwise
  // CheckDestinationReply decides and may add lines naming the bag. AddBags refuses the bag on 0.
  const BagDefaults* d = editor_.Services().defaults;
  if (d == nullptr || !d->switch23) return 1;
  // The fields are read first so the check uses the destination as now typed on the form.
  ReadFields();
  if (editor_.header.cdes.empty()) return 1;
  std::string reply;
  const int length = BagQuery(awb::DestinationSql(bagId, bagNumber), awb::DestinationTypes(), reply);
  return awb::CheckDestinationReply(length, reply, editor_.header.cdes, lines);
}

int CAwbEditorDlg::AddBags(int32_t bagId, bool messages) {
  // Returns -4 when bags may not be put on, -3 on a wrong destination, -1 when the call fails or
  // is refused, -9 when the bag is on but its parcels are not all listed, else the new bag's row.
  if (!editor_.flags.bagsOpen) return -4;
  const bool byId = bagId > 0;
  // A positive bagId (from the bag list dialog) adds by id; otherwise the number edit's text,
  // trimmed and upper-cased, is sent.
  const std::u16string number = byId ? std::u16string() : Upper(Trimmed(U(bagNumberEdit->text())));
  std::u16string lines;
  if (CheckBagDestination(bagId, number, lines) == 0) {
    Sound(1);
    if (messages) ShowText(Text(410072) + u"\r\n" + lines, 21003);
    return -3;
  }
  std::string reply;
  serverlink::ProcedureResult result;
  const serverlink::ProcedureSender send = [this](std::string_view sql, std::span<const uint32_t> types,
                                                  std::string& out) { return BagExecute(sql, types, out); };
  // A positive result code is the new bag's id; the procedure's outputs fill its row.
  if (!serverlink::CallProcedure(send, awb::AddBagSql(bagId, number, editor_.loadedNumber, editor_.Services().userName),
                                 awb::AddBagTypes(), result)) {
    ShowText(editor_.Services().lastErrorText ? editor_.Services().lastErrorText() : Text(20023));
    return -1;
  }
  // A code of 0 or less is a refusal. Its text depends on whether the bag came by id or by number
  // and is filled with that id or number; a code without its own text shows the server's error
  // text. With `messages` false only the sound marks it.
  if (result.code <= 0) {
    Sound(1);
    if (messages) {
      if (const int32_t text = awb::AddRefusalText(result.code, byId))
        ShowText(FillArgsW(Text(text), {byId ? awb::UnsignedText(static_cast<uint64_t>(bagId)) : number}));
      else
        ShowText(editor_.Services().lastErrorText ? editor_.Services().lastErrorText() : Text(20023));
    }
    return -1;
  }
  Sound(0);
  ReadFields();
  const int32_t id = result.code;
  // output(n) is the n-th output, counted from 1 and decoded from GBK, or empty text when the
  // reply holds fewer; outputs 7 and 8 are the bag's order and special number.
  auto output = [&result](size_t n) {
    return n - 1 < result.outputs.size() ? WideFromGbk(result.outputs[n - 1]) : std::u16string();
  };
  std::u16string order = output(7);
  std::u16string special = output(8);
  const BagDefaults* d = editor_.Services().defaults;
  // With switch 26 and a packing count in cpacking, the order is worked out here from how many
  // bags are on the list, a count that is right only when that list was read whole.
  const bool packing = d != nullptr && d->switch26 && awb::PackingCount(editor_.header.cpacking) > 0;
  // The packing order counts the AWB's bags: a bag list that stopped short
  // leaves the bag its server order.
  if (packing && messages) BagListWhole();
  if (packing && bagListRead_) {
    // The count is taken before the new row goes in: with 4 bags listed, the new bag's order is
    // PackingOrder(4, cpacking).
    const std::u16string packed = awb::PackingOrder(static_cast<size_t>(bagList->RowCount()), editor_.header.cpacking);
    if (!packed.empty()) {
      const std::u16string input = Trimmed(U(specialEdit->text()));
      // A special number typed in the special edit wins; an empty edit keeps the server's.
      const std::u16string number = input.empty() ? special : input;
      const auto execute = [this](std::string_view sql, std::span<const uint32_t> types, std::string& out) {
        return BagExecute(sql, types, out);
      };
      // The row shows the order and special number only as the server
      // stored them.
      if (Stored(execute, awb::OrderAndSpecialSql(id, packed, number))) {
        order = packed;
        special = awb::SpecialNumberAsStored(number);
      } else {
        ShowText(editor_.Services().lastErrorText ? editor_.Services().lastErrorText() : Text(20023));
      }
    } else {
      // An empty packing order shows text 410084 and leaves the bag with its server order.
      ShowText(Text(410084));
    }
  }
  const awb::BagRow bag = awb::BagRowFromOutputs(id, result.outputs, order, special);
  const int row = bagList->InsertRow(bagList->RowCount(), bag.cells[0]);
  bagList->SetRowId(row, id);
  for (int c = 1; c < awb::kBagColumns; ++c) bagList->SetCellText(row, c, bag.cells[static_cast<size_t>(c)]);
  // A bag put on here counts among the current ones, whatever its state.
  ++bagCounts_[0];
  bagList->SelectAndShowRow(row);
  UpdateBagHeading();
  const BagDefaults* defaults = editor_.Services().defaults;
  // Under switch 25 parcels are not listed, so the new row is returned at once.
  if (defaults != nullptr && defaults->switch25) return row;
  const int listed = AppendBagParcels(id);
  UpdateBagHeading();
  // -9 still means the bag is on the AWB; the dialog's handler below removes its row for it.
  return listed == 0 ? row : -9;
}

void CAwbEditorDlg::OnGo() {
  // Runs only while the form is editable and bags may be put on.
  if (!editor_.flags.editable || !editor_.flags.bagsOpen) return;
  ReadFields();
  const std::u16string number = Upper(Trimmed(U(bagNumberEdit->text())));
  // The cleaned number is written back into the edit so the operator sees what was looked up and
  // sent.
  bagNumberEdit->setText(Q(number));
  if (number.empty()) {
    ShowText(Text(410101));
  } else {
    int found = -1;
    // The search stops at the first row holding exactly this number.
    for (int r = 0; r < bagList->RowCount() && found < 0; ++r)
      if (bagList->CellText(r, awb::kBagNumber) == number) found = r;
    if (found >= 0) {
      // Every other selection is cleared first, so only the found bag stays selected; a number
      // already on the list is shown, never added twice.
      for (int r : bagList->SelectedRows()) bagList->SetRowSelected(r, false, false);
      bagList->SelectAndShowRow(found);
      ShowText(Text(410102));
    } else {
      AddBags(0, true);
    }
  }
  // Focus and selection return to the edit so the next number can be typed over the last.
  bagNumberEdit->setFocus();
  bagNumberEdit->selectAll();
}

void CAwbEditorDlg::AddBagsFromNumberList() {
  if (!editor_.flags.editable || !editor_.flags.bagsOpen || !bagServices.importNumberList) return;
  ReadFields();
  std::vector<std::u16string> numbers;
  // Each imported number is put into the edit, upper-cased, and added without messages, so a
  // refused one only sounds; the loop stops when the program is ending.
  if (bagServices.importNumberList(numbers, 10) > 0) {
    for (const std::u16string& n : numbers) {
      if (platform::ProgramEnding()) break;
      bagNumberEdit->setText(Q(Upper(n)));
      AddBags(0, false);
    }
  }
  bagNumberEdit->setFocus();
  bagNumberEdit->selectAll();
}

void CAwbEditorDlg::ShowBagListDialog() {
  if (!editor_.flags.bagsOpen) return;
  // The dialog is made on first use and kept, with its query run only then; later openings just
  // show it again. Without a server link nothing opens.
  if (bagListDlg == nullptr) {
    CServerLink* link = host != nullptr ? host->ServerLink() : nullptr;
    if (link == nullptr) return;
    bagListDlg = new CBagListDlg(kBagListSealedBags, *link, this);
    bagListDlg->setWindowFlag(Qt::Window, true);
    // A separate window placed 250 by 100 pixels from the form's corner, 762 by 428 in size.
    bagListDlg->setGeometry(mapToGlobal(QPoint(250, 100)).x(), mapToGlobal(QPoint(250, 100)).y(), 762, 428);
    bagListDlg->hide();
    // A bag picked there comes back to this form as WM_RECORD_PICKED, handled in event below.
    bagListDlg->SetNotifyWnd(this);
    bagListDlg->RunQuery();
  }
  bagListDlg->show();
  bagListDlg->raise();
}

bool CAwbEditorDlg::event(QEvent* e) {
  // WParam holds the picked bag's id and LParam its row in the dialog; AddBags's result goes back
  // as the message's result.
  if (auto* m = platform::AsPrivateMessage(e); m != nullptr && m->Message() == WM_RECORD_PICKED) {
    ReadFields();
    const int added = AddBags(static_cast<int32_t>(m->WParam()), false);
    // A bag whose parcels could not be listed is on the AWB all the same:
    // its row leaves the dialog too.
    if ((added >= 0 || added == -9) && bagListDlg != nullptr) bagListDlg->RemoveRow(static_cast<int>(m->LParam()));
    m->SetResult(added);
    return true;
  }
  return QWidget::event(e);
}

// ---- taking bags off, renaming, orders ----

void CAwbEditorDlg::TakeBagOff(int row) {
  // Runs only on an editable form; a row whose id is below 1 is skipped. The question names the
  // row by its 1-based number.
  if (!editor_.flags.editable || row < 0 || row >= bagList->RowCount()) return;
  const int32_t id = bagList->GetRowId(row);
  if (id < 1) return;
  if (!Ask(20033, awb::UnsignedText(static_cast<uint64_t>(row + 1)))) return;
  serverlink::ProcedureResult result;
  const serverlink::ProcedureSender send = [this](std::string_view sql, std::span<const uint32_t> types,
                                                  std::string& out) { return BagExecute(sql, types, out); };
  if (!serverlink::CallProcedure(send, awb::TakeOffSql(id, editor_.loadedNumber, editor_.Services().userName, true),
                                 kResultType, result)) {
    ShowText(editor_.Services().lastErrorText ? editor_.Services().lastErrorText() : Text(20023));
    return;
  }
  // A code of 0 or more is success: the whole AWB is loaded again so both lists and the header
  // match the server. LoadAwb is given a copy rather than the editor's own field.
  if (result.code >= 0) {
    const std::u16string number = editor_.loadedNumber;
    LoadAwb(number);
    return;
  }
  // A negative code shows its own text, or the server's error text when it has none.
  const int32_t text = awb::TakeOffRefusalText(result.code);
  ShowText(text != 0 ? Text(text) : (editor_.Services().lastErrorText ? editor_.Services().lastErrorText() : Text(20023)));
}

void CAwbEditorDlg::TakeAllBagsOff() {
  // One question covers every bag; each row's bag is then taken off in list order without its
  // answer being checked, and a row with an id below 1 ends the loop.
  if (!editor_.flags.editable || bagList->RowCount() == 0) return;
  if (!Ask(410103)) return;
  for (int r = 0; r < bagList->RowCount(); ++r) {
    if (platform::ProgramEnding()) break;
    const int32_t id = bagList->GetRowId(r);
    if (id < 1) break;
    std::string ignored;
    BagExecute(awb::TakeOffSql(id, editor_.loadedNumber, editor_.Services().userName, false), {}, ignored);
  }
  if (platform::ProgramEnding()) {
    // The close answer came during a take-off: the bags taken off stay off,
    // the rest stay on, and nothing more is asked of the server.  The lists
    // no longer show what the server holds, so the AWB leaves the form: a
    // save coming after stores nothing of it.
    Clear();
    return;
  }
  // The AWB is loaded again so the lists show what the server holds, bags whose take-off failed
  // included.
  const std::u16string number = editor_.loadedNumber;
  LoadAwb(number);
}

void CAwbEditorDlg::ClickBagRow(int row) {
  // Rows out of range and rows with no positive id are ignored.
  if (row < 0 || row >= bagList->RowCount()) return;
  const int32_t id = bagList->GetRowId(row);
  if (id <= 0) return;
  const std::u16string idText = awb::UnsignedText(static_cast<uint64_t>(id));
  for (int r = 0; r < parcelList->RowCount(); ++r) {
    // The bag id is written as unsigned text to match the parcels' bag-id cells: id 57 selects the
    // first parcel whose cell reads "57".
    if (parcelList->CellText(r, awb::kParcelBagId) == idText) {
      for (int s : parcelList->SelectedRows()) parcelList->SetRowSelected(s, false, false);
      parcelList->SelectAndShowRow(r);
      break;
    }
  }
  ReadFields();
  // The special edit takes the bag's special number. With right 0x40 the number edit takes the
  // bag's number and renameSelection_ keeps its id for RenameBag.
  specialEdit->setText(Q(bagList->CellText(row, awb::kBagSpecial)));
  if (HasBagRight(0x40)) {
    renameButton->setEnabled(true);
    bagNumberEdit->setText(Q(bagList->CellText(row, awb::kBagNumber)));
    renameSelection_ = id;
  }
}

void CAwbEditorDlg::RenameBag() {
  // Acts only on a bag chosen by ClickBagRow. The number is trimmed and sent as typed, while the
  // list cell shows it upper-cased.
  if (renameSelection_ <= 0 || !HasBagRight(0x40)) return;
  ReadFields();
  const std::u16string number = Trimmed(U(bagNumberEdit->text()));
  if (number.empty()) {
    ShowText(Text(410106));
    return;
  }
  serverlink::ProcedureResult result;
  const serverlink::ProcedureSender send = [this](std::string_view sql, std::span<const uint32_t> types,
                                                  std::string& out) { return BagExecute(sql, types, out); };
  if (!serverlink::CallProcedure(send, awb::RenameSql(renameSelection_, number, editor_.Services().userName),
                                 kResultType, result)) {
    ShowText(editor_.Services().lastErrorText ? editor_.Services().lastErrorText() : Text(20023));
    return;
  }
  if (result.code > 0) {
    // The row is looked up again by id, since a header sort may have moved it since the click.
    const int row = bagList->FindRowById(renameSelection_);
    if (row >= 0) bagList->SetCellText(row, awb::kBagNumber, Upper(number));
    renameButton->setEnabled(false);
    bagNumberEdit->clear();
    renameSelection_ = 0;
    return;
  }
  // Codes of 0 or less refuse; the rename choice then stays, so the operator can correct the
  // number and try again.
  const int32_t text = awb::RenameRefusalText(result.code);
  ShowText(text != 0 ? Text(text) : (editor_.Services().lastErrorText ? editor_.Services().lastErrorText() : Text(20023)));
}

void CAwbEditorDlg::ResetBagOrder() {
  // Needs the whole bag list, because each order text is built from the row's index and the total
  // count: the third of 5 rows gets OrderText(2, 5).
  if (!editor_.flags.editable || bagList->RowCount() == 0 || !BagListWhole()) return;
  if (!Ask(410105)) return;
  const auto execute = [this](std::string_view sql, std::span<const uint32_t> types, std::string& reply) {
    return BagExecute(sql, types, reply);
  };
  const size_t n = static_cast<size_t>(bagList->RowCount());
  for (size_t i = 0; i < n; ++i) {
    if (platform::ProgramEnding()) return;
    const int row = static_cast<int>(i);
    const std::u16string order = awb::OrderText(i, n);
    // The row shows the new order only when the server stored it.
    if (!Stored(execute, awb::BagOrderSql(bagList->GetRowId(row), order))) {
      ShowText(editor_.Services().lastErrorText ? editor_.Services().lastErrorText() : Text(20023));
      return;
    }
    bagList->SetCellText(row, awb::kBagOrder, order);
  }
}

void CAwbEditorDlg::MarkSpecialNumber() {
  if (!editor_.flags.editable) return;
  ReadFields();
  const std::u16string number = Trimmed(U(specialEdit->text()));
  if (number.empty()) {
    ShowText(Text(410111));
    return;
  }
  // The special number goes to the selected bags only, all in one statement.
  const std::vector<int> rows = bagList->SelectedRows();
  if (rows.empty()) {
    ShowText(Text(410112));
    return;
  }
  std::vector<int32_t> ids;
  for (int r : rows) ids.push_back(bagList->GetRowId(r));
  const auto execute = [this](std::string_view sql, std::span<const uint32_t> types, std::string& reply) {
    return BagExecute(sql, types, reply);
  };
  if (!Stored(execute, awb::SpecialNumberSql(number, ids))) {
    ShowText(editor_.Services().lastErrorText ? editor_.Services().lastErrorText() : Text(20023));
    return;
  }
  // The cells show the number as SpecialNumberAsStored writes it, and only after the server took
  // it.
  for (int r : rows) bagList->SetCellText(r, awb::kBagSpecial, awb::SpecialNumberAsStored(number));
}

void CAwbEditorDlg::ResetSpecialOrder() {
  if (!editor_.flags.editable || bagList->RowCount() == 0 || !BagListWhole()) return;
  if (!Ask(410113)) return;
  std::vector<std::u16string> specials;
  for (int r = 0; r < bagList->RowCount(); ++r) specials.push_back(bagList->CellText(r, awb::kBagSpecial));
  // The special orders are worked out from every row's special number at once, then stored row by
  // row like ResetBagOrder; sound 0 plays only when every row was stored.
  const std::vector<std::u16string> orders = awb::SpecialOrderTexts(specials);
  const auto execute = [this](std::string_view sql, std::span<const uint32_t> types, std::string& reply) {
    return BagExecute(sql, types, reply);
  };
  for (size_t i = 0; i < orders.size(); ++i) {
    if (platform::ProgramEnding()) return;
    const int row = static_cast<int>(i);
    if (!Stored(execute, awb::SpecialOrderSql(bagList->GetRowId(row), orders[i]))) {
      ShowText(editor_.Services().lastErrorText ? editor_.Services().lastErrorText() : Text(20023));
      return;
    }
    bagList->SetCellText(row, awb::kBagSpecialOrder, orders[i]);
  }
  Sound(0);
}

// ---- pulling parcels, the multi-piece check ----

void CAwbEditorDlg::ChooseParcel(int row) {
  if (row < 0 || row >= parcelList->RowCount()) return;
  // Rows without a positive waybill id are ignored.
  const int32_t waybill = parcelList->GetRowId(row);
  if (waybill <= 0) return;
  pullWaybill_ = waybill;
  // Position and bag id are read from their cell texts through GBK and atoi, so a non-numeric cell
  // gives 0; PullParcel accepts position 0 but not bag 0.
  pullPosition_ = std::atoi(GbkFromWide(parcelList->CellText(row, awb::kParcelPosition)).c_str());
  pullBag_ = std::atoi(GbkFromWide(parcelList->CellText(row, awb::kParcelBagId)).c_str());
  parcelNoEdit->setText(Q(parcelList->CellText(row, awb::kParcelServiceNo)));
  if (HasBagRight(0x80)) pullCaption->show();
}

void CAwbEditorDlg::SearchParcel() {
  // Finds the first row whose service number holds the typed text anywhere: "123" finds "AB1234".
  // No match changes nothing.
  const std::u16string text = Upper(Trimmed(U(parcelNoEdit->text())));
  if (text.empty()) return;
  for (int r = 0; r < parcelList->RowCount(); ++r) {
    if (parcelList->CellText(r, awb::kParcelServiceNo).find(text) != std::u16string::npos) {
      for (int s : parcelList->SelectedRows()) parcelList->SetRowSelected(s, false, false);
      parcelList->SelectAndShowRow(r);
      ChooseParcel(r);
      return;
    }
  }
}

void CAwbEditorDlg::PullParcel() {
  // Needs a parcel chosen by ChooseParcel and right 0x80; the question names the waybill id and
  // the text now in the parcel edit.
  if (pullWaybill_ <= 0 || pullPosition_ < 0 || pullBag_ <= 0 || !HasBagRight(0x80)) return;
  if (!Ask(410114, awb::UnsignedText(static_cast<uint64_t>(pullWaybill_)), U(parcelNoEdit->text()))) return;
  const BagDefaults* d = editor_.Services().defaults;
  // With switch 19 every parcel of that waybill in that bag is pulled, not only the chosen
  // position; the same flag goes to the server.
  const bool whole = d != nullptr && d->switch19;
  serverlink::ProcedureResult result;
  const serverlink::ProcedureSender send = [this](std::string_view sql, std::span<const uint32_t> types,
                                                  std::string& out) { return BagExecute(sql, types, out); };
  if (!serverlink::CallProcedure(
          send, awb::PullSql(whole, pullBag_, pullWaybill_, pullPosition_, editor_.Services().userName), kResultType,
          result)) {
    ShowText(editor_.Services().lastErrorText ? editor_.Services().lastErrorText() : Text(20023));
    return;
  }
  // A negative code refuses; 0 or more is success.
  if (result.code < 0) {
    const int32_t text = awb::PullRefusalText(result.code);
    ShowText(text != 0 ? Text(text) : (editor_.Services().lastErrorText ? editor_.Services().lastErrorText() : Text(20023)));
    return;
  }
  pullCaption->hide();
  // The rows the server took out of that bag go, and the sums lose exactly
  // their weights, pieces and values (the save then sends what flies).
  int first = -1;
  // The walk goes bottom-up, so erasing row r never moves a row still to be visited, and
  // parcelRows_ and the grid stay index for index.
  for (int r = parcelList->RowCount() - 1; r >= 0; --r) {
    const awb::ParcelRow& p = parcelRows_[static_cast<size_t>(r)];
    const bool match = p.waybillId == pullWaybill_ && p.bagId == pullBag_ && (whole || p.position == pullPosition_);
    if (!match) continue;
    if (!whole) {
      // Only the first such row from the top.
      bool earlier = false;
      // Of several matching rows only the topmost is removed, since each lower one still finds it
      // above.
      for (int e = 0; e < r; ++e) {
        const awb::ParcelRow& q = parcelRows_[static_cast<size_t>(e)];
        earlier = earlier || (q.waybillId == pullWaybill_ && q.bagId == pullBag_ && q.position == pullPosition_);
      }
      if (earlier) continue;
    }
    parcelSums_.Remove(p);
    parcelRows_.erase(parcelRows_.begin() + r);
    parcelList->DeleteRow(r);
    first = r;
  }
  // `first` ends as the topmost removed row, and running numbers are rewritten from there down:
  // removing 0-based rows 3 and 5 renumbers from row 3.
  if (first >= 0)
    for (int r = first; r < parcelList->RowCount(); ++r)
      parcelList->SetCellText(r, 0, awb::UnsignedText(static_cast<uint64_t>(r + 1)));
  if (HasBagRight(0x40)) renameButton->setEnabled(false);
  // The sums keep the editor's current read flag: a list that was whole stays whole after a pull.
  StoreParcelSums(editor_.parcelListLoaded);
  UpdateWeightSummary();
  UpdateParcelHeading();
}

void CAwbEditorDlg::CheckMultiPiece() {
  // Without bags there is nothing to check.
  if (bagList->RowCount() == 0) return;
  std::vector<std::string> replies;
  bool whole = true;
  for (bool past : {false, true}) {
    // A reply the server cut is asked for again from its last waybill on,
    // whose rows come whole with the next reply; a table without rows
    // may answer without a list.
    const pagedlist::Outcome outcome = pagedlist::ReadPages(
        [&](uint32_t after, std::string& reply) {
          return BagQuery(awb::MultiPieceSql(editor_.loadedNumber, past, static_cast<int32_t>(after)),
                          awb::MultiPieceTypes(), reply);
        },
        [&](std::string_view reply) -> uint32_t {
          // Every reply is kept whole for the report; its last irid is the next page's `after`,
          // with 0 when it has none.
          const int32_t last = awb::LastReplyIrid(reply);
          replies.emplace_back(reply);
          return last > 0 ? static_cast<uint32_t>(last) : 0;
        },
        {}, "0");
    // The report is built only when neither table failed nor was cut.
    whole = whole && !outcome.failed && !outcome.cut;
  }
  // Counts from part of the rows would name waybills complete or not at
  // random: a table not read whole is said, with no counts.
  if (!whole) {
    ShowText(Text(kMultiPieceUnreadText));
    return;
  }
  awb::MultiPieceReport report;
  // Each incomplete waybill becomes one line of text 410121 with its number, pieces, found and
  // missing counts, ended by CRLF; no waybill to report gives text 410122.
  const bool any = awb::BuildMultiPieceReport(
      replies,
      [this](const std::u16string& number, const std::u16string& pieces, const std::u16string& found,
             const std::u16string& missing) {
        std::u16string line = Text(410121);
        line = FillArgsW(line, {number, pieces, found, missing});
        return line + u"\r\n";
      },
      report);
  if (!any) {
    ShowText(Text(410122));
    return;
  }
  // The summary gives the group count and the incomplete count; when any waybill is incomplete,
  // text 410124 is added and the lines go to the clipboard if that service is set.
  std::u16string text = FillArgsW(Text(410123), {awb::Count3(report.groups), awb::Count3(report.incomplete)});
  if (report.incomplete > 0) {
    text += u"\r\n" + Text(410124);
    if (bagServices.copyToClipboard) bagServices.copyToClipboard(report.lines);
  }
  ShowText(text);
}
