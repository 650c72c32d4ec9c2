/*
 * The streamlined entry form: a row of text slots laid out from a fixed kind list, followed by a
 * piece-number entry, a progress line and a piece list driven by a simpleentry::CPieceNumbers.
 * Slot texts go into entry_.texts by kind when a slot loses focus or is finished with Enter. Enter
 * on the last active slot calls FinishRow, which either moves on to the piece numbers or saves.
 * Each confirmed piece number advances the index, and the last one saves. The flags clearing_,
 * loading_ and saving_ keep the focus and edit handlers from acting while the form changes its own
 * widgets.
 */
#include "entry/SimpleEntryDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "common/Json.h"
#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "entry/EntryLineDialogs.h"
#include "entry/QuickEntryReactions.h"
#include "platform/MessageBox.h"
#include "platform/QtMessages.h"
#include "platform/QtText.h"
#include "platform/QtWaitForWork.h"
#include "print/PrintDoors.h"
#include "refdata/ClientListCache.h"
#include "refdata/ServiceKinds.h"
#include "shell/AppSettings.h"
#include "shell/BrantleClientApp.h"
#include "ui/LinkLabel.h"
#include "ui/ListGrid.h"
#include "ui/ListPickDlg.h"
#include "ui/SuggestRows.h"

namespace {

// Looks up a text by id in the application language table.
QString Tx(int id) { return QString::fromStdU16String(AppLanguage().Text(id)); }
QString Q(std::u16string_view text) { return platform::ToQString(text); }

}  // namespace

CSimpleEntryDlg::CSimpleEntryDlg(CBrantleClientApp* app, QWidget* parent)
    : CEntryFormBase(app, kSlots, parent) {
  BuildControls();
  ConnectSaverCommon(true);
  // This form keys one number a piece and asks no price.
  saver_->rules.queryPrice = false;
  saver_->rules.transferNumberRules = false;
  // The saver calls this at save time, so it counts the piece numbers keyed so far, not the piece
  // count.
  saver_->rules.pieceNumbers = [this] { return static_cast<int>(pieceNumbers_.Rows().size()); };
  LayoutFieldRow();

  // The kind to start with: the first with an entry-field list, else the
  // last; without kinds the form starts empty.
  if (const CServiceKind* first = FirstEntryKind()) SelectKind(first);
  else Clear();
}

CSimpleEntryDlg::~CSimpleEntryDlg() = default;

void CSimpleEntryDlg::BuildControls() {
  resize(470, 660);
  BuildHeader();
  BuildSlots();
  // CommitField keeps only the first 254 characters of this.
  for (QLineEdit* edit : slotEdits_) edit->setMaxLength(255);
  // The status line sits 4 pixels below the last slot row.
  int y = kSlotTop + kRow * kSlots + 4;
  statusLabel_ = MakeLink(30000, 5, y, 460);
  statusLabel_->SetTextColor(QColor(0, 128, 0));
  y += 26;
  feesButton_ = new QPushButton(Tx(120007), this);
  feesButton_->setGeometry(5, y, 110, 26);
  piecesButton_ = new QPushButton(Tx(120008), this);
  piecesButton_->setGeometry(120, y, 110, 26);
  goodsButton_ = new QPushButton(Tx(120009), this);
  goodsButton_->setGeometry(235, y, 110, 26);
  senderButton_ = new QPushButton(Tx(120010), this);
  senderButton_->setGeometry(350, y, 110, 26);
  y += 32;
  clearButton_ = new QPushButton(Tx(kClearButtonText), this);
  clearButton_->setGeometry(250, y, 100, 26);
  saveButton_ = new QPushButton(Tx(kSaveButtonText), this);
  saveButton_->setGeometry(360, y, 100, 26);
  saveButton_->setDefault(true);
  y += 36;
  auto* pieceLabel = new QLabel(Tx(500010), this);
  pieceLabel->setGeometry(5, y, 95, 20);
  pieceEdit_ = new QLineEdit(this);
  pieceEdit_->setGeometry(100, y, 200, 20);
  pieceEdit_->setMaxLength(30);
  pieceButton_ = new QPushButton(Tx(500011), this);
  pieceButton_->setGeometry(310, y - 2, 150, 24);
  y += 24;
  pieceProgress_ = new QLabel(this);
  pieceProgress_->setGeometry(5, y, 455, 20);
  y += 24;
  pieceList_ = new CListGrid(this);
  // The list fills the space down to y 655 inside the 660-pixel window.
  pieceList_->setGeometry(5, y, 460, 655 - y);
  pieceList_->setShowGrid(true);
  pieceList_->SetHighlightMode(2);
  pieceList_->InsertColumn(0, 80, AppLanguage().Text(30076), kGridAlignLeft);
  pieceList_->InsertColumn(1, 200, AppLanguage().Text(30002), kGridAlignLeft);
  // Clicks in the grid reach this form as kGridMsgClick messages, which event() handles.
  pieceList_->SetNotifyWnd(this);
  // Without focus, a click on a row leaves the keyboard on the piece-number entry.
  pieceList_->setFocusPolicy(Qt::NoFocus);

  // Tab order: the fixed fields, the customer and its piece count, the
  // slots, the buttons, the piece-number entry.
  ChainTabOrder({dateEdit_, itemType_, customerEdit_, countEdit_},
                {feesButton_, piecesButton_, goodsButton_, senderButton_, clearButton_, saveButton_,
                 pieceEdit_, pieceButton_});

  ConnectCommonControls();
  connect(pieceButton_, &QPushButton::clicked, this, [this] { ConfirmPieceNumber(); });

  // The popups: hidden children at their fixed places.
  BuildPopups();
  WatchControls();
}

// ---- the field row ----

void CSimpleEntryDlg::LayoutFieldRow() {
  // Slots past lastShown get kind -1 and are hidden below.
  const simpleentry::RowLayout row = simpleentry::LayOutRow(simpleentry::kRowKinds);
  SetSlotKinds(row.kindOfSlot, row.lastShown);
  for (int i = 0; i < kSlots; ++i) {
    const int k = SlotKind(i);
    CLinkLabel* label = SlotLabel(i);
    QLineEdit* edit = SlotEdit(i);
    if (k < 0) {
      label->hide();
      edit->hide();
      continue;
    }
    // Every shown slot starts with a plain label.
    if (label->IsDimmed()) label->ToggleDimmed();
    label->setText(Tx(30000 + k));
    label->show();
    edit->setEnabled(true);
    edit->clear();
    edit->show();
  }
  // No slot is locked after a layout, so the last active slot is the last shown one.
  lastActive_ = lastShown_;
  for (auto& text : entry_.texts) text.clear();
  entry_.showsNumberSlot = true;
  const int destination = SlotOfKind(1);
  // The destination popup opens under the slot of kind 1; for example, slot 2 places it at kRow *
  // 2 + 80.
  if (destination >= 0) destinationPopup_->setGeometry(150, kRow * destination + 80, 300, 80);
}

void CSimpleEntryDlg::ToggleSlotLock(int slot) {
  // Hidden slots are ignored. For example, with lastShown 3, locking slot 3 makes slot 2 the last
  // active one.
  if (slot < 0 || slot > lastShown_) return;
  ToggleLockOf(slot);
  std::array<bool, kSlots> locked{};
  for (int i = 0; i < kSlots; ++i) locked[static_cast<size_t>(i)] = SlotLocked(i);
  lastActive_ = simpleentry::LastActiveSlot(locked, lastShown_);
}

bool CSimpleEntryDlg::ReadFixedFields() {
  // The piece count follows the item count even when the base reports the count as not counted;
  // that result is still returned.
  const bool counted = CEntryFormBase::ReadFixedFields();
  pieceNumbers_.SetCount(entry_.itemCount);
  return counted;
}

void CSimpleEntryDlg::ShowStatusLine() { ShowStatusText(true, kindEdit_->text().toStdU16String()); }

// ---- kind ----

void CSimpleEntryDlg::SelectKind(const CServiceKind* kind) {
  // Choosing the current kind again changes nothing, and a failed restart leaves the destination
  // as it is.
  if (kind == kind_) return;
  TakeKind(kind);
  if (!RestartWithKind()) return;
  if (kind != nullptr) {
    // The destination (kind 1) starts with the kind's area name.
    entry_.texts[1] = kind->SingleAreaName();
    RefreshSlot(1);
  }
}

// ---- clear, load, save ----

void CSimpleEntryDlg::Clear() {
  // While clearing_ is set, the focus-out and edit handlers neither commit slots nor rebuild the
  // list.
  clearing_ = true;
  pieceEdit_->clear();
  pieceNumbers_.Reset();
  ShowPieceRows();
  pieceProgress_->clear();
  ResetWaybill();
  ClearFields();
  clearing_ = false;
}

void CSimpleEntryDlg::OnRecordLoaded() {
  if (!entry_.pieces.empty()) RefreshPieceList(true);
}

bool CSimpleEntryDlg::LoadPreInput(std::u16string_view number) {
  // The number is handed on in GBK bytes.
  const std::string gbk = GbkFromWide(number);
  if (!TakePreInput(0, std::string_view(gbk), std::nullopt, std::nullopt)) return false;
  // A pre-input with several pieces rebuilds the list from the pieces it brought.
  if (entry_.itemCount > 1) RefreshPieceList(true);
  return true;
}

void CSimpleEntryDlg::CollectSlots() {
  for (int i = 0; i <= lastShown_; ++i) CommitField(i);
}

void CSimpleEntryDlg::BeforeSave() {
  // The volume letter comes from the app settings; without an app it is 0.
  entry_.volumeLetter = app_ != nullptr ? app_->Settings().defaultDivisorLetter : 0;
}

// ---- slots ----

void CSimpleEntryDlg::OnSlotEdited(int slot) {
  // Searches only while the user types in a focused slot, not during saves, loads, clears or
  // programmatic text changes, and only in the destination slot (kind 1).
  if (saving_ || loading_ || clearing_ || !SlotEdit(slot)->hasFocus()) return;
  if (SlotKind(slot) != 1) return;
  SearchDestination(slot, SlotEdit(slot)->text());
}

void CSimpleEntryDlg::CommitField(int slot) {
  const int k = SlotKind(slot);
  if (k < 0) return;
  std::u16string text = slotEdits_[slot]->text().trimmed().left(254).toStdU16String();
  // Kinds 0 and 1 close the destination popup when they are committed.
  if (k == 0 || k == 1) destinationPopup_->hide();
  if (k == 2) {
    // Kind 2 is stored in upper case, and the edit shows the upper-case text too.
    text = Q(text).toUpper().toStdU16String();
    slotEdits_[slot]->setText(Q(text));
  }
  // Texts are stored by kind, not by slot.
  entry_.texts[k] = text;
}

// Every path returns true, so the key always moves on after this.
bool CSimpleEntryDlg::HandleFieldInput(int slot, int n) {
  const int k = SlotKind(slot);
  if (k < 0) return true;
  QLineEdit* edit = slotEdits_[slot];
  // The fixed fields are read first so that the pre-input check sees the current item count.
  ReadFixedFields();
  std::u16string text = edit->text().trimmed().toStdU16String();
  // For the destination, n selects which suggestion replaces the typed text.
  if (k == 1) text = TakeDestination(std::move(text), n, true);
  edit->setText(Q(text));
  entry_.texts[k] = text;
  if (text.empty()) return true;
  // The pre-input is asked for only as AsksPreInput decides from the kind, the text, whether a
  // record is loaded and whether a pre-input was taken.
  if (quickentry::AsksPreInput(k, text, entry_.loadedId > 0, preInputTaken_)) LoadPreInput(text);
  return true;
}

// ---- piece numbers ----

void CSimpleEntryDlg::ShowPieceRows() {
  if (pieceList_->RowCount() > 0) pieceList_->DeleteAllRows();
  const auto& rows = pieceNumbers_.Rows();
  for (size_t i = 0; i < rows.size(); ++i) {
    // Column 0 numbers rows from 1, so the third row shows "3".
    const int row = pieceList_->InsertRow(static_cast<int>(i), WideFromGbk(std::to_string(i + 1)));
    pieceList_->SetCellText(row, 1, rows[i]);
  }
}

void CSimpleEntryDlg::RefreshPieceList(bool rebuild) {
  if (rebuild) {
    // Leaving the piece box rebuilds too: a count that is not a whole
    // number leaves the list as it is (the commands refuse it).
    if (!ReadFixedFields()) return;
    pieceNumbers_.Rebuild(entry_.itemCount, entry_.pieces);
    ShowPieceRows();
  }
  pieceProgress_->setText(Q(pieceNumbers_.ProgressText()));
  // A single-piece waybill keys no piece numbers: the focus stays.
  if (pieceNumbers_.Index() >= 1 &&
      static_cast<int>(pieceNumbers_.Rows().size()) >= pieceNumbers_.Index()) {
    pieceEdit_->setText(Q(pieceNumbers_.CurrentNumber()));
    pieceEdit_->setFocus();
  }
}

void CSimpleEntryDlg::ConfirmPieceNumber() {
  // A fixed field that cannot be taken stops the confirm before anything is stored.
  if (!TakeFixedFields()) return;
  using Confirm = simpleentry::CPieceNumbers::Confirm;
  const Confirm result =
      pieceNumbers_.ConfirmNumber(pieceEdit_->text().toStdU16String(), entry_.pieces);
  if (result == Confirm::Ignored) return;
  // A number that is too short stays selected for keying again.
  if (result == Confirm::Refused) {
    pieceEdit_->setFocus();
    pieceEdit_->selectAll();
    return;
  }
  ShowPieceRows();
  AdvancePiece();
}

void CSimpleEntryDlg::AdvancePiece() {
  // The last piece number saves the waybill.
  if (pieceNumbers_.Complete()) {
    SaveGuarded();
    return;
  }
  pieceProgress_->setText(Q(pieceNumbers_.ProgressText()));
  pieceEdit_->setText(Q(pieceNumbers_.CurrentNumber()));
  pieceEdit_->selectAll();
  pieceEdit_->setFocus();
}

void CSimpleEntryDlg::FinishRow() {
  if (!TakeFixedFields()) return;
  // For example, count 3 with one number keyed goes to the piece numbers, while count 1 saves at
  // once.
  if (simpleentry::FinishRow(entry_.itemCount, static_cast<int>(pieceNumbers_.Rows().size())) ==
      simpleentry::RowEnd::PieceNumbers) {
    // An index below 1 means the list was never built for this count, so it is rebuilt from the
    // pieces.
    if (pieceNumbers_.Index() < 1) RefreshPieceList(true);
    else RefreshPieceList(false);
    pieceEdit_->setFocus();
    return;
  }
  SaveGuarded();
}

void CSimpleEntryDlg::OnPieceRowClicked(int row) {
  // A row outside the list is ignored; Pick makes the row the one to key again.
  if (row < 0 || row >= pieceList_->RowCount()) return;
  pieceNumbers_.Pick(row);
  RefreshPieceList(false);
}

// ---- dialogs ----

void CSimpleEntryDlg::OpenSettings() {
  // The dialog keeps its other values from its last use; the destination
  // class (nLanguage) found by the destination look-up belongs to the
  // waybill and stays.
  if (RunSettings(false)) ShowStatusLine();
}

void CSimpleEntryDlg::OnGoodsButton() {
  if (!EditEntryGoods(this, app_, entry_)) return;
  // The goods summary replaces text 26 only on a new waybill or when that text is empty.
  if (entry_.loadedId == 0 || entry_.texts[26].empty())
    quickentry::ApplyGoodsSummary(quickentry::SummarizeGoods(entry_.goods), entry_);
}

void CSimpleEntryDlg::OnPiecesButton() {
  if (!TakeFixedFields()) return;
  // Slot kind 4 is redrawn after the pieces change.
  if (EditEntryPieces(this, app_, entry_, false)) RefreshSlot(4);
}

// ---- keys and messages ----

bool CSimpleEntryDlg::event(QEvent* e) {
  if (auto* m = platform::AsPrivateMessage(e); m != nullptr && m->Message() == kGridMsgClick) {
    // The message's WParam carries the clicked row.
    OnPieceRowClicked(static_cast<int>(m->WParam()));
    return true;
  }
  return QWidget::event(e);
}

void CSimpleEntryDlg::OnControlEvent(QObject* watched, QEvent* e) {
  const int slot = SlotOf(watched);
  if (slot >= 0 && e->type() == QEvent::FocusOut && !clearing_ && !loading_) CommitField(slot);
  // Leaving the count edit rebuilds the list even while a record loads, but not during a clear.
  if (watched == countEdit_ && e->type() == QEvent::FocusOut && !clearing_) RefreshPieceList(true);
}

// Returns false for keys the form leaves alone. Where the key should reach the control as usual,
// it returns true with result set false.
bool CSimpleEntryDlg::FormKey(const QKeyEvent& key, bool ctrl, QWidget* focus, bool& result) {
  const int focusSlot = SlotOf(focus);
  result = true;
  switch (key.key()) {
    case Qt::Key_1: case Qt::Key_2: case Qt::Key_3: case Qt::Key_4: case Qt::Key_5: {
      if (!ctrl) {
        result = false;
        return true;
      }
      // Ctrl+1 to Ctrl+5 give n from 0 to 4.
      const int n = key.key() - Qt::Key_1;
      if (focus == customerEdit_) {
        // The binding took a shown suggestion; else the n-th one.
        if (PickCustomer(n)) MoveFocus(true);
        return true;
      }
      if (focusSlot >= 0 && SlotKind(focusSlot) == 1) {
        if (HandleFieldInput(focusSlot, n)) MoveFocus(true);
        return true;
      }
      MoveFocus(true);
      return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (ctrl) {
        result = false;
        return true;
      }
      if (focus == nullptr) return true;
      if (focus == saveButton_) {
        SaveGuarded();
        return true;
      }
      if (focus == customerEdit_) {
        // A customer already chosen moves on at once; otherwise the first suggestion is taken.
        if (entry_.customerId > 0 || PickCustomer(0)) MoveFocus(true);
        return true;
      }
      if (focus == pieceEdit_) {
        ConfirmPieceNumber();
        return true;
      }
      if (focusSlot >= 0) {
        if (!HandleFieldInput(focusSlot, 0)) return true;
        // Only the last active slot finishes the row; Enter in an earlier slot moves on.
        if (focusSlot == lastActive_) FinishRow();
        else MoveFocus(true);
        return true;
      }
      MoveFocus(true);
      return true;
    case Qt::Key_Delete:
      // On a new waybill the key edits the text as usual.
      if (entry_.loadedId <= 0) {
        result = false;
        return true;
      }
      Delete();
      return true;
    default:
      return false;
  }
}
