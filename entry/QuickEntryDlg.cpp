/*
 * Runs the quick-entry waybill form. The chosen service kind decides which slots appear and which
 * waybill field kind each one edits, kept both ways in slotKind_ and slotOfKind_. Typing in the
 * destination or goods slot searches suggestions. Leaving a slot writes its text into
 * entry_.texts, and Enter either moves on or saves at the last unlocked slot. Scale readings
 * arrive as port messages and fill the weight slot. The scale is closed while the pieces dialog
 * runs and reopened on a kind change or a clear. Saving goes through the shared saver, which first
 * asks ConfirmDestination.
 */
#include "entry/QuickEntryDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "common/Json.h"
#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "devices/PortMessages.h"
#include "devices/ScaleSource.h"
#include "ui/ScaleReadingBox.h"
#include "entry/EntryLineDialogs.h"
#include "entry/GoodsListDlg.h"
#include "entry/PieceWeightDlg.h"
#include "entry/QuickEntryImport.h"
#include "entry/QuickEntryReactions.h"
#include "platform/MessageBox.h"
#include "platform/QtText.h"
#include "platform/QtMessages.h"
#include "platform/QtWaitForWork.h"
#include "print/PagePrintPlan.h"
#include "print/PrintDoors.h"
#include "refdata/ClientListCache.h"
#include "refdata/JapanPostcodeBook.h"
#include "refdata/PlaceDictionary.h"
#include "refdata/ServiceKinds.h"
#include "shell/AppSettings.h"
#include "shell/BrantleClientApp.h"
#include "ui/JapanAddressDlg.h"
#include "ui/LinkLabel.h"
#include "ui/ListPickDlg.h"
#include "ui/SuggestRows.h"
#include "ui/ViewPage.h"

namespace {

// Looks up a language text by number as a QString.
QString Tx(int id) { return QString::fromStdU16String(AppLanguage().Text(id)); }
QString Q(std::u16string_view text) { return platform::ToQString(text); }

// The template numbers of the slot labels, in slot order.
constexpr int kSlotLabelIds[CQuickEntryDlg::kSlots] = {
    1063, 1205, 1203, 1204, 1068, 1069, 1070, 1064, 1206, 1207, 1208, 1071,
    1072, 1073, 1065, 1209, 1210, 1211, 1074, 1075, 1076, 1067, 1212, 1213};

// "The destination is empty ... Save it anyway?"
constexpr int kTextSaveWithoutDestination = 21381;

}  // namespace

// Controls are built before the first SelectKind, which fills and shows the slot widgets they
// create.
CQuickEntryDlg::CQuickEntryDlg(CBrantleClientApp* app, QWidget* parent)
    : CEntryFormBase(app, kSlots, parent) {
  InitImportCaptions();
  if (app_ != nullptr) {
    scale_ = &app_->ScaleReader();
    // The label option asks the application's label layout.
    settings_.labelsPerSheet = [app] { return CurrentLabelsPerSheet(app->PrintDoors()); };
  }
  BuildControls();
  ConnectSaverCommon(false);
  // A false answer from ConfirmDestination stops the saver before it sends.
  saver_->confirmBeforeSend = [this] { return ConfirmDestination(); };

  // The initial kind: the first with a slot list, else the last.
  if (const CServiceKind* first = FirstEntryKind()) SelectKind(first);
  else Clear();
}

CQuickEntryDlg::~CQuickEntryDlg() {
  // The scale was opened with this dialog as its target, so it is closed before the dialog goes.
  CloseScale();
}

void CQuickEntryDlg::InitImportCaptions() {
  // Cleared first, so calling it again does not duplicate the captions.
  importCaptions_.clear();
  for (std::u16string_view name : quickentry::ImportFieldNames()) importCaptions_.emplace_back(name);
}

void CQuickEntryDlg::BuildControls() {
  resize(470, 660);
  // Two rows of fixed fields above the slots.
  BuildHeader();
  BuildSlots();
  // Each slot gets its template number as a label name and 1286 plus its index as an edit name.
  // Every slot stays hidden until SelectKind shows the ones its kind uses.
  for (int i = 0; i < kSlots; ++i) {
    SlotLabel(i)->setObjectName(QString::number(kSlotLabelIds[i]));
    SlotEdit(i)->setObjectName(QString::number(1286 + i));
    SlotLabel(i)->hide();
    SlotEdit(i)->hide();
  }
  // The first row below the slot area: the slot top plus one row height per slot, plus 4.
  const int bottom = kSlotTop + kRow * kSlots + 4;
  statusLabel_ = MakeLink(30000, 5, bottom, 460);
  statusLabel_->SetTextColor(QColor(0, 128, 0));
  japanLabel_ = MakeLink(120005, 5, bottom + 24, 95);
  auto* city = new CLinkLabel(Tx(120006), this);
  city->setGeometry(100, bottom + 24, 90, 20);
  piecesButton_ = new QPushButton(Tx(120008), this);
  piecesButton_->setGeometry(5, bottom + 50, 100, 26);
  goodsButton_ = new QPushButton(Tx(120009), this);
  goodsButton_->setGeometry(110, bottom + 50, 100, 26);
  clearButton_ = new QPushButton(Tx(kClearButtonText), this);
  clearButton_->setGeometry(260, bottom + 50, 90, 26);
  saveButton_ = new QPushButton(Tx(kSaveButtonText), this);
  saveButton_->setGeometry(360, bottom + 50, 100, 26);
  saveButton_->setDefault(true);

  // Tab order: the fixed fields, the customer, the slots, the buttons.
  ChainTabOrder({dateEdit_, itemType_, countEdit_, customerEdit_},
                {piecesButton_, goodsButton_, clearButton_, saveButton_});

  ConnectCommonControls();
  connect(japanLabel_, &CLinkLabel::clicked, this, [this] { OnJapanAddress(); });

  // The popups: hidden children at their fixed places.
  goodsPopup_ = new CPlaceSuggestPopup(this);
  goodsPopup_->setGeometry(305, 232, 300, 105);
  goodsPopup_->SetSearchText(&goodsSearch_);
  if (app_ != nullptr) goodsPopup_->Source().SetSource(&app_->PlaceDictionary());
  BuildPopups();
  WatchControls();
}

// ---- kinds and slots ----

void CQuickEntryDlg::SelectKind(const CServiceKind* kind) {
  // Picking the same kind again does nothing, but a null kind is always processed again so the
  // form is reset.
  if (kind == kind_ && kind != nullptr) return;
  TakeKind(kind);
  // The scale is closed while weightSlot_ is unknown and is reopened once the slots have been laid
  // out.
  CloseScale();
  std::fill(slotKind_.begin(), slotKind_.end(), -1);
  slotOfKind_.fill(-1);
  weightSlot_ = -1;
  int shown = 0;
  for (int i = 0; kind != nullptr && i < kSlots && i < kind->fieldKindCount; ++i) {
    const int k = kind->fieldKinds[i];
    // The first entry outside the waybill field kinds ends the slot list; later entries of the
    // kind stay hidden.
    if (k >= kWaybillFieldKinds) break;
    CLinkLabel* label = slotLabels_[i];
    if (label->IsDimmed()) label->ToggleDimmed();
    label->setText(Tx(30000 + k));
    label->show();
    QLineEdit* edit = slotEdits_[i];
    edit->clear();
    edit->setMaxLength(255);
    // Kinds the quick save does not take are shown, never edited.
    const bool shownOnly = quickentry::IsShownOnlyKind(k);
    edit->setEnabled(!shownOnly);
    edit->setReadOnly(shownOnly);
    edit->setFocusPolicy(shownOnly ? Qt::NoFocus : Qt::StrongFocus);
    edit->show();
    slotKind_[i] = k;
    // When a kind repeats, its first slot is the one SlotOfKind finds. For kind 4, the weight, the
    // last slot wins as weightSlot_.
    if (slotOfKind_[k] < 0) slotOfKind_[k] = i;
    if (k == 4) weightSlot_ = i;
    ++shown;
  }
  OpenScale();
  // -1 when the kind shows no slot, which leaves RecomputeLastUnlocked and CollectSlots with
  // nothing to visit.
  lastShown_ = shown - 1;
  for (int i = shown; i < kSlots; ++i) {
    slotLabels_[i]->hide();
    slotEdits_[i]->hide();
  }
  RecomputeLastUnlocked();
  // The number slot counts as shown when either kind 2 or kind 3 has a slot.
  entry_.showsNumberSlot = slotOfKind_[2] >= 0 || slotOfKind_[3] >= 0;
  if (!RestartWithKind()) return;
  if (kind != nullptr) {
    const std::u16string single = kind->SingleAreaName();
    // A kind tied to a single area fills the destination (kind 1) and seeds the destination search
    // with its GBK text.
    if (!single.empty()) {
      entry_.texts[1] = single;
      ShowKind(1);
      destinationSearch_ = GbkFromWide(single);
    }
  }
}

void CQuickEntryDlg::RecomputeLastUnlocked() {
  // The highest shown slot that takes input and is not locked.
  lastUnlocked_ = -1;
  // Example: with lastShown_ 5, slot 5 locked and slot 4 shown-only, lastUnlocked_ becomes 3.
  for (int i = lastShown_; i >= 0; --i)
    if (!SlotLocked(i) && !quickentry::IsShownOnlyKind(slotKind_[i])) {
      lastUnlocked_ = i;
      break;
    }
}

void CQuickEntryDlg::ToggleSlotLock(int slot) {
  if (slot < 0 || slot > lastShown_ || quickentry::IsShownOnlyKind(slotKind_[slot])) return;
  const bool locked = ToggleLockOf(slot);
  // Slot 0 toggles its lock but never moves lastUnlocked_. Locking recomputes it and falls back to
  // 0 when every slot is locked; unlocking a higher slot raises it to that slot.
  if (slot == 0) return;
  if (locked) {
    RecomputeLastUnlocked();
    if (lastUnlocked_ < 0) lastUnlocked_ = 0;
  } else if (slot > lastUnlocked_) {
    lastUnlocked_ = slot;
  }
}

void CQuickEntryDlg::CollectSlots() {
  for (int i = 0; i <= lastShown_; ++i) {
    const int k = slotKind_[i];
    // Stops at the first slot without a mapped kind, matching where SelectKind stopped showing
    // slots.
    if (k < 0 || k >= kWaybillFieldKinds) break;
    if (quickentry::IsShownOnlyKind(k)) continue;
    entry_.texts[k] = quickentry::LeaveSlotText(k, slotEdits_[i]->text().toStdU16String());
  }
}

void CQuickEntryDlg::ShowStatusLine() {
  ShowStatusText(false, kind_ ? WideFromGbk(kind_->cemskind) : std::u16string());
}

// ---- clear, load, save ----

void CQuickEntryDlg::Clear() {
  // clearing_ silences OnSlotEdited while ClearFields empties the edits.
  clearing_ = true;
  OpenScale();
  // Counts a zero as already shown, so zero readings do not write "0" into the cleared weight slot
  // until a non-zero reading has come.
  zeroShown_ = true;
  ResetWaybill();
  // The size text carries the application's volume letter however the sizes
  // came (typed, from the piece dialog, or none), as on the other forms.
  volumeLetter_ = app_ != nullptr ? app_->Settings().defaultDivisorLetter : 0;
  entry_.volumeLetter = volumeLetter_;
  goodsPopup_->hide();
  ClearFields();
  clearing_ = false;
}

bool CQuickEntryDlg::LoadRecord(int32_t id, bool switchKind) { return LoadForEditing(id, switchKind); }

void CQuickEntryDlg::BeforeSave() {
  // An empty date edit keeps the date text entry_ already holds.
  if (!dateEdit_->text().isEmpty()) entry_.dateText = dateEdit_->text().toStdU16String();
  entry_.volumeLetter = volumeLetter_;
}

bool CQuickEntryDlg::ConfirmDestination() {
  // A waybill without a destination can be neither priced nor routed: the
  // operator says whether it is meant (Yes saves it, No goes back to the
  // destination).
  const int destination = SlotOfKind(1);
  // A destination of only spaces or tabs counts as empty.
  const bool empty = entry_.texts[1].find_first_not_of(u" \t") == std::u16string::npos;
  // The question is asked only when the kind has a destination slot; any answer but Yes focuses
  // the destination and cancels the save.
  if (destination >= 0 && empty &&
      platform::ShowMessageBox(AppLanguage().Text(kTextSaveWithoutDestination),
                               AppLanguage().Text(20002),
                               platform::kMbYesNo | platform::kMbIconQuestion) != platform::kIdYes) {
    FocusKind(1);
    return false;
  }
  return true;
}

// ---- slots: change, focus, leave, finish ----

void CQuickEntryDlg::OnSlotEdited(int slot) {
  // Only the operator's typing reacts: text set while saving, loading or clearing, or set into an
  // edit without focus, starts no search.
  if (saving_ || loading_ || clearing_ || !slotEdits_[slot]->hasFocus()) return;
  const int k = slotKind_[slot];
  const QString text = slotEdits_[slot]->text();
  if (k == 1) {
    SearchDestination(slot, text);
  } else if (k == 26) {
    // Goods suggestions need a non-empty place dictionary; without one the slot is plain text.
    if (app_ == nullptr || app_->PlaceDictionary().Entries().empty()) return;
    SearchInPopup(goodsPopup_, goodsSearch_, kWmPlaceSuggest, slot, text, 256, 105);
  }
}

void CQuickEntryDlg::OnSlotFocus(int slot) {
  const int k = slotKind_[slot];
  QLineEdit* edit = slotEdits_[slot];
  if (k == 4) {
    // Focusing the weight slot reopens the scale, which also recovers after a port error cleared
    // scaleOpen_.
    OpenScale();
    return;
  }
  if (!edit->text().isEmpty()) return;
  // An empty slot of kinds 10 to 13 is refilled from the stored text, for instance an address set
  // by the Japanese address dialog, and then selected.
  if (k >= 10 && k <= 13 && !entry_.texts[k].empty()) edit->setText(Q(entry_.texts[k]));
  edit->selectAll();
}

void CQuickEntryDlg::ReadSlot(int slot) {
  const int k = slotKind_[slot];
  if (k < 0 || quickentry::IsShownOnlyKind(k)) return;
  const std::u16string text =
      quickentry::LeaveSlotText(k, slotEdits_[slot]->text().toStdU16String());
  // Leaving kind 0 or kind 1 hides the destination suggestions; leaving the goods slot hides the
  // goods ones.
  if (k == 0 || k == 1) destinationPopup_->hide();
  if (k == 26) goodsPopup_->hide();
  if (k == 1) lastDestination_ = text;
  entry_.texts[k] = text;
  if (quickentry::LeaveSlotShowsText(k)) slotEdits_[slot]->setText(Q(text));
  // Leaving the dimensions slot (kind 64) recomputes the volume and weight from it.
  if (k == 64) ApplyDimensions();
}

void CQuickEntryDlg::ApplyDimensions() {
  if (entry_.texts[64].empty()) return;
  ReadFixedFields();
  // At least one item is counted before the dimensions are applied.
  if (entry_.itemCount <= 0) entry_.itemCount = 1;
  volumeLetter_ = quickentry::VolumeLetterOfClass(kind_ ? kind_->weightTypeC : 0, volumeLetter_);
  // The chargeable weight divides by the application's override letter when
  // one is set: cLwh stores the letter the divisor came from.
  if (app_ != nullptr && app_->Settings().divisorLetterOverride != 0)
    volumeLetter_ = app_->Settings().divisorLetterOverride;
  entry_.volumeLetter = volumeLetter_;
  quickentry::ChargeableWeightFn chargeable;
  if (app_ != nullptr)
    chargeable = [this](int32_t l, int32_t w, int32_t h, int32_t grams, char letter) {
      // The percentage is fixed at 100 for the quick form's chargeable weight.
      return app_->ChargeableWeight(l, w, h, grams, 100, letter);
    };
  const quickentry::DimensionsOutcome d =
      quickentry::ApplyDimensions(entry_.texts[64], entry_.texts[4], volumeLetter_, chargeable);
  // Dimensions that cannot be read are cleared and shown empty; volume and weight stay as they
  // were.
  if (!d.valid) {
    entry_.texts[64].clear();
    ShowKind(64);
    return;
  }
  entry_.texts[64] = d.dimensions;
  ShowKind(64);
  // Only non-empty results replace the volume (kind 57) and the weight (kind 4), so a missing
  // result keeps the earlier text.
  if (!d.volume.empty()) {
    entry_.texts[57] = d.volume;
    ShowKind(57);
  }
  if (!d.weight.empty()) {
    entry_.texts[4] = d.weight;
    if (weightSlot_ >= 0) ShowKind(4);
  }
}

// n is the suggestion index: 0 for Enter, 0 to 4 for Ctrl+1 to Ctrl+5. The result is always 1.
int CQuickEntryDlg::HandleFieldInput(int slot, int n) {
  const int k = slotKind_[slot];
  if (k < 0) return 1;
  QLineEdit* edit = slotEdits_[slot];
  ReadFixedFields();
  std::u16string text = edit->text().trimmed().toStdU16String();
  if (k == 1) {
    text = TakeDestination(std::move(text), n, false);
  } else if (k == 3 || k == 41) {
    text = quickentry::LeaveSlotText(k, text);
  } else if (k == 26) {
    // A goods hit is taken only while the popup shows and n is below 4. It also fills kinds 58 and
    // 59 from the hit's English name and code.
    if (!text.empty() && n < 4 && goodsPopup_->isVisible()) {
      if (const PlaceEntry* hit = goodsPopup_->Source().GetHit(n)) {
        text = WideFromGbk(hit->Chinese());
        entry_.texts[58] = WideFromGbk(hit->English());
        entry_.texts[59] = WideFromGbk(hit->Code());
        ShowKind(58);
        ShowKind(59);
      }
    }
    goodsPopup_->hide();
  }
  edit->setText(Q(text));
  entry_.texts[k] = quickentry::LeaveSlotText(k, text);
  // The text is read back through LeaveSlotText before AsksPreInput decides whether a pre-input
  // look-up is made for it.
  if (quickentry::AsksPreInput(k, entry_.texts[k], entry_.loadedId > 0, preInputTaken_))
    LoadPreInput(0, k, entry_.texts[k]);
  return 1;
}

int CQuickEntryDlg::LoadPreInput(int32_t id, int numberKind, std::u16string_view number) {
  const std::string gbk = GbkFromWide(number);
  std::optional<std::string_view> num, no, rno;
  // With an id the look-up goes by id and all three numbers stay empty. Otherwise kind 2 fills
  // num, kind 3 fills no, and any other kind fills rno.
  if (id <= 0) {
    if (numberKind == 2) num = gbk;
    else if (numberKind == 3) no = gbk;
    else rno = gbk;
  }
  return TakePreInput(id, num, no, rno) ? 1 : 0;
}

// ---- scale ----

void CQuickEntryDlg::OpenScale() {
  if (scale_ == nullptr) return;
  // Reopening closes first. scaleOpen_ is set only when Open returns 1.
  if (scaleOpen_) scale_->Close();
  scaleOpen_ = scale_->Open(this) == 1;
}

void CQuickEntryDlg::CloseScale() {
  if (scale_ != nullptr && scaleOpen_) scale_->Close();
  scaleOpen_ = false;
}

void CQuickEntryDlg::OnScaleData() {
  if (scale_ == nullptr) return;
  const int grams = scale_->ReadWeight();
  // Readings are ignored while saving, while a loaded record is edited, when no slot shows the
  // weight, and when the reading is negative.
  if (saving_ || entry_.loadedId > 0 || weightSlot_ < 0 || grams < 0) return;
  if (grams == 0) {
    // A run of zero readings writes "0" once, so the operator can type over it without each new
    // zero replacing it.
    if (!zeroShown_) {
      slotEdits_[weightSlot_]->setText(QStringLiteral("0"));
      zeroShown_ = true;
    }
    return;
  }
  zeroShown_ = false;
  // -1 goes to ScaleWeightText as the rounding step when there is no application.
  const int rounding = app_ ? app_->volumetricWeightStep : -1;
  entry_.texts[4] = quickentry::ScaleWeightText(grams, rounding);
  slotEdits_[weightSlot_]->setText(Q(entry_.texts[4]));
}

// ---- dialogs ----

void CQuickEntryDlg::OnGoodsButton() {
  if (!EditEntryGoods(this, app_, entry_)) return;
  CollectSlots();
  // The goods summary refills the slots only for a new waybill, or when the goods name is empty.
  if (entry_.loadedId == 0 || entry_.texts[26].empty()) {
    quickentry::ApplyGoodsSummary(quickentry::SummarizeGoods(entry_.goods), entry_);
    for (int k : {30, 26, 27, 31, 28}) ShowKind(k);
  }
}

void CQuickEntryDlg::OnPiecesButton() {
  if (!TakeFixedFields()) return;
  CollectSlots();
  // The weight the dialog starts from: a slot left with a text that is not
  // a number keeps it, and it is refused here as the save refuses it.
  if (!IsTypedNumber(entry_.texts[4], false)) {
    ShowNotANumber(AppLanguage().Text(WaybillFieldCaption(4)));
    FocusKind(4);
    return;
  }
  // Scale readings would otherwise land in the weight slot while the pieces dialog is open.
  CloseScale();
  const bool changed = EditEntryPieces(this, app_, entry_, true);
  OpenScale();
  if (changed) ShowKind(4);
}

void CQuickEntryDlg::OnJapanAddress() {
  if (app_ == nullptr) return;
  // Created once and then shown again modelessly; its picks come back as kJapanAddressPicked
  // messages.
  if (!japanDialog_) {
    japanDialog_ = new CJapanAddressDlg(app_->JapanPostcodes(), this);
    japanDialog_->SetOwner(this);
    // Page 0 asks for the address in Japanese; the operator may still
    // switch the dialog to English.
    japanDialog_->SetReturnLanguage(1);
    japanDialog_->InitDialog();
    japanDialog_->setGeometry(540, 75, 540, 640);
  }
  japanDialog_->show();
  japanDialog_->raise();
}

void CQuickEntryDlg::OnAddressPicked(int entryIndex, int form) {
  if (app_ == nullptr || app_->JapanPostcodes() == nullptr) return;
  // Slots are collected first so that text typed in other slots is in entry_ before ShowKind
  // redraws the address kinds.
  CollectSlots();
  std::u16string address, postcode, country, province, city;
  if (!app_->JapanPostcodes()->FormatAddress(address, postcode, country, province, city,
                                             entryIndex, form == 1))
    return;
  entry_.texts[11] = address;
  entry_.texts[10] = postcode;
  entry_.texts[12] = country;
  entry_.texts[14] = province;
  entry_.texts[13] = city;
  for (int k : {11, 10, 12, 14, 13}) ShowKind(k);
}

void CQuickEntryDlg::OpenSettings() {
  // Every member starts from the form's current values; the destination
  // class (nLanguage) found by the destination look-up belongs to the
  // waybill and stays.
  if (RunSettings(true)) ShowStatusLine();
}

bool CQuickEntryDlg::FillImportTemplate(InputWaybillRecord& record) {
  if (!TakeFixedFields()) return false;
  CollectSlots();
  // The first template number kind holding a non-number is refused and focused, and the template
  // is not filled.
  for (const int kind : quickentry::kImportTemplateNumberKinds) {
    if (IsTypedNumber(entry_.texts[kind], false)) continue;
    ShowNotANumber(AppLanguage().Text(WaybillFieldCaption(kind)));
    FocusKind(kind);
    return false;
  }
  quickentry::FillImportTemplate(entry_, record);
  return true;
}

// ---- keys and messages ----

bool CQuickEntryDlg::event(QEvent* e) {
  if (platform::PrivateMessageEvent* m = platform::AsPrivateMessage(e)) {
    // A received-data message from the port means a new scale reading.
    if (m->Message() == devices::WM_PORT_RECEIVED) {
      OnScaleData();
      return true;
    }
    if (m->Message() == devices::WM_PORT_ERROR) {
      // The scale went away: no weight of an earlier parcel may stay for
      // the next save.  The weight slot's next focus opens the scale again.
      scaleOpen_ = false;
      // A loaded record keeps its weight. Only a new waybill outside a save loses the reading.
      if (!saving_ && entry_.loadedId == 0 && weightSlot_ >= 0) {
        slotEdits_[weightSlot_]->clear();
        entry_.texts[4].clear();
        zeroShown_ = false;
      }
      if (app_ != nullptr) app_->PlayResultSound(1);
      TellScaleGone();
      return true;
    }
    if (m->Message() == kJapanAddressPicked) {
      // The picked message carries the entry index in wParam and the form in lParam; form 1
      // selects the other address form.
      OnAddressPicked(static_cast<int>(m->WParam()), static_cast<int>(m->LParam()));
      return true;
    }
  }
  return QWidget::event(e);
}

void CQuickEntryDlg::OnControlEvent(QObject* watched, QEvent* e) {
  const int slot = SlotOf(watched);
  if (slot < 0) return;
  // Leaving a slot stores its text; entering it prepares the slot.
  if (e->type() == QEvent::FocusOut) ReadSlot(slot);
  else if (e->type() == QEvent::FocusIn) OnSlotFocus(slot);
}

bool CQuickEntryDlg::FormKey(const QKeyEvent& key, bool ctrl, QWidget* focus, bool& result) {
  const int focusSlot = SlotOf(focus);
  switch (key.key()) {
    // Without Ctrl a digit returns with result false. With Ctrl, keys 1 to 5 give suggestion
    // indexes 0 to 4.
    case Qt::Key_1: case Qt::Key_2: case Qt::Key_3: case Qt::Key_4: case Qt::Key_5: {
      result = false;
      if (!ctrl) return true;
      const int n = key.key() - Qt::Key_1;
      // The customer's binding has taken a shown suggestion; without one
      // the key stays with the field.
      if (focus == customerEdit_) return true;
      if (focusSlot >= 0) {
        const int k = slotKind_[focusSlot];
        // Only the destination and goods slots take the picked suggestion, but focus moves on from
        // any slot.
        if (k == 1 || k == 26) HandleFieldInput(focusSlot, n);
        MoveFocus(true);
        result = true;
      }
      return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (ctrl) {
        result = false;
        return true;
      }
      result = true;
      if (focus == nullptr) return true;
      if (focus == saveButton_) {
        Save();
        return true;
      }
      if (focus == customerEdit_) {
        // A customer picked already moves on; otherwise the first
        // suggestion (the binding took it when one was shown).
        if (entry_.customerId > 0 || PickCustomer(0) == 1) MoveFocus(true);
        return true;
      }
      if (focusSlot >= 0) {
        HandleFieldInput(focusSlot, 0);
        // Enter in the last unlocked slot saves, so locked or shown-only slots after it never hold
        // the operator back.
        if (focusSlot == lastUnlocked_) Save();
        else MoveFocus(true);
        return true;
      }
      MoveFocus(true);
      return true;
    case Qt::Key_Delete:
      // Delete always goes to the form's Delete, whatever has the focus.
      Delete();
      result = true;
      return true;
    default:
      return false;
  }
}
