/*
 * Edits one consolidation bag: its header fields and the items in it, which are listed both in
 * rows_ and in the grid in the same order. Build lays out the widgets and routes clicks and keys
 * to handlers. InitForm loads the settings and then clears the form. ReadBag loads a bag's header,
 * access and items. Scans go through OnScan, which can start a new bag from a definition, fill the
 * reference or special fields, or add or remove an item. AddItem checks the record, sends the add,
 * and then reads the new rows back; if that read-back fails, it reloads the whole bag. Every
 * server call runs through platform::WaitForWork on app_->Link() and first records its statement
 * in lastSql_.
 */
#include "consolidation/BaggingForm.h"
#include "consolidation/UnbaggedPickDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/FieldCheck.h"
#include "common/Json.h"
#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "common/WideText.h"
#include "consolidation/BagRecords.h"
#include "platform/MessageBox.h"
#include "platform/ProgramEnding.h"
#include "platform/QtKeyStrokes.h"
#include "platform/QtText.h"
#include "platform/QtWaitForWork.h"
#include "refdata/BagDefaults.h"
#include "server/PagedList.h"
#include "server/ServerLink.h"
#include "ui/LinkLabel.h"
#include "ui/ListGrid.h"
#include "ui/QuickSearchList.h"
#include "ui/ViewPage.h"

using platform::ToQString;

namespace {

// Text looks the id up in the application's language table. QText and Wide convert between that
// wide text and QString.
std::u16string Text(int id) { return AppLanguage().Text(id); }
QString QText(int id) { return ToQString(Text(id)); }
std::u16string Wide(const QString& text) { return platform::FromQString(text); }

// Replaces every %1 with first and every %2 with second. An omitted second blanks any %2, so "A %1
// B%2" with first "7" gives "A 7 B".
std::u16string With(int id, std::u16string_view first, std::u16string_view second = {}) {
  std::u16string text = Text(id);
  ReplaceAllW(text, u"%1", first);
  ReplaceAllW(text, u"%2", second);
  return text;
}

// Formats the value in decimal and widens it. The digits and minus sign are plain ASCII, so the
// GBK conversion keeps them as they are.
std::u16string Int(int64_t value) { return WideFromGbk(std::to_string(value)); }

const QColor kGreen(0, 128, 0);
const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kDarkRed(128, 0, 0);

// Text id shown when an added item could not be read back but the bag was read again; its %1
// receives the waybill number.
constexpr int kNotReadBackText = 716401;
// The same when reading the bag again failed too.
constexpr int kNotReloadedText = 721003;

// Style for the bag number field once a loaded bag is not editable, matching the history box.
const char kReadOnlyStyle[] = "QLineEdit{color:rgb(255,0,0);background:rgb(240,255,240);}";

// Folds only ASCII a–z; every other character passes through unchanged, so "ab1é" becomes "AB1é".
std::u16string Upper(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return text;
}

}  // namespace

// app_ may be null; most methods test it before touching the link.
CBaggingDlg::CBaggingDlg(CBaggingServices* app, QWidget* parent, QSize screen)
    : QWidget(parent), app_(app) {
  Build(screen);
}

CBaggingDlg::~CBaggingDlg() = default;

// Widgets use fixed pixel geometry and are created as children of the form, so Qt deletes them
// with it.
void CBaggingDlg::Build(QSize screen) {
  bagform::BuildHeaderColumns(this, true, head_);
  // Column 3
  for (int i = 0; i < 5; ++i) {
    // Each spare caption sits 28 pixels below the one before, starting at y=28, and takes the next
    // text id from 360026. Its edit sits two pixels higher. The fifth edit gets 255 as its last
    // argument where the others get 63.
    head_.spareCaptions[i] = bagform::AddLink(this, 476, 28 + i * 28, 100, 360026 + i, kBlue);
    head_.spares[i] = bagform::AddEdit(this, 578, 26 + i * 28, 150, i == 4 ? 255 : 63);
  }
  consignmentCaption_ = bagform::AddLink(this, 476, 168, 100, 360016, kBlue);
  head_.consignment = bagform::AddEdit(this, 578, 166, 150, 63);
  // Column 4: memo and history
  memoCaption_ = bagform::AddLink(this, 740, 28, 160, 360017, kBlue);
  head_.memo = new QPlainTextEdit(this);
  head_.memo->setGeometry(740, 50, 260, 62);
  bagform::AddCaption(this, 740, 114, 160, 360043);
  history_ = new QPlainTextEdit(this);
  history_->setGeometry(740, 136, 260, 90);
  history_->setReadOnly(true);
  // The history box is read-only; ReadBag fills it from the bag header.
  history_->setStyleSheet("QPlainTextEdit{color:rgb(255,0,0);background:rgb(240,255,240);}");
  // Scan row
  secondLabel_ = new QCheckBox(QText(360031), this);
  secondLabel_->setGeometry(4, 198, 110, 22);
  volumetricCheck_ = new QCheckBox(QText(360035), this);
  volumetricCheck_->setGeometry(120, 198, 140, 22);
  referenceCaption_ = bagform::AddCaption(this, 266, 198, 230, 360032);
  reference_ = bagform::AddEdit(this, 500, 196, 160, 30);
  scanCaption_ = bagform::AddLink(this, 4, 228, 80, 360038, kDarkRed);
  scan_ = bagform::AddEdit(this, 86, 226, 220, 63);
  scanMode_ = new QComboBox(this);
  scanMode_->setGeometry(312, 226, 80, 24);
  scanMode_->addItem(QText(360039));
  scanMode_->addItem(QText(360040));
  go_ = new QPushButton(QText(360036), this);
  go_->setGeometry(398, 226, 50, 24);
  // Keeps the Go button from acting as a default button, so Return is left to the event filter.
  go_->setAutoDefault(false);
  pickLink_ = bagform::AddLink(this, 460, 228, 70, 360033, kGreen);
  listByWaybill_ = bagform::AddLink(this, 534, 228, 36, 360041, kGreen);
  listByTransfer_ = bagform::AddLink(this, 574, 228, 36, 360042, QColor(200, 0, 0));
  exportLink_ = bagform::AddLink(this, 616, 228, 90, 360034, kBlue);
  // Totals and grid
  bagform::BuildItemsArea(this, screen, head_);

  // The spare-caption loop captures i by value, so each caption fills its own spare field.
  connect(go_, &QPushButton::clicked, this, [this] { OnScan(); });
  connect(scanCaption_, &CLinkLabel::clicked, this, [this] { ToggleScanNumberKind(); });
  connect(pickLink_, &CLinkLabel::clicked, this, [this] { OpenPicker(); });
  connect(listByWaybill_, &CLinkLabel::clicked, this, [this] { AddByNumberList(true); });
  connect(listByTransfer_, &CLinkLabel::clicked, this, [this] { AddByNumberList(false); });
  connect(exportLink_, &CLinkLabel::clicked, this, [this] { ExportItems(); });
  connect(head_.weightCaption, &CLinkLabel::clicked, this, [this] { TakeItemWeight(); });
  connect(head_.labelCaption, &CLinkLabel::clicked, this, [this] { PickFieldText(head_.label); });
  connect(consignmentCaption_, &CLinkLabel::clicked, this, [this] { PickFieldText(head_.consignment); });
  for (int i = 0; i < 5; ++i)
    connect(head_.spareCaptions[i], &CLinkLabel::clicked, this, [this, i] { PickFieldText(head_.spares[i]); });
  connect(memoCaption_, &CLinkLabel::clicked, this, [this] {
    std::u16string prompt;
    // The memo changes only when the prompt chooser returns 1; any other result leaves it as it
    // was.
    if (app_ != nullptr && app_->ChooseCommonPrompt(prompt) == 1) head_.memo->setPlainText(ToQString(prompt));
  });
  head_.grid->SetNotifyWnd(this);
  // Must run after every widget exists, including the grid built by BuildItemsArea. Only children
  // present now get the filter; the grid's viewport is added because key events go to it rather
  // than to the grid.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
  head_.grid->viewport()->installEventFilter(this);
}

// ---- requests ----

bool CBaggingDlg::Query(const std::string& sql, const std::vector<uint32_t>& types, std::string& reply) {
  // lastSql_ is set before the null check, so it always holds the last attempted statement.
  lastSql_ = sql;
  if (app_ == nullptr) return false;
  CServerLink& link = app_->Link();
  const int n = platform::WaitForWork([&] { return link.SqlQuery(sql, types, &reply); });
  // Succeeds only when the call returned more than 9, the reply has a "List" key, and "iTotal" is
  // non-zero. A missing "iTotal" counts as 1. An empty result therefore reads as failure.
  return n > 9 && JsonFindKey("List", reply) != kJsonNone && JsonGetInt("iTotal", reply, 1) != 0;
}

bool CBaggingDlg::RunStatement(const std::string& sql) {
  lastSql_ = sql;
  if (app_ == nullptr) return false;
  CServerLink& link = app_->Link();
  std::string reply;
  const int sent = platform::WaitForWork([&] { return link.SqlExecute(sql, {}, &reply); });
  // A reply without "ReturnValue" reads as 0 and so counts as failure, even when the call was
  // sent.
  return sent > 0 && JsonGetInt("ReturnValue", reply, 0) == 1;
}

serverlink::ProcedureSender CBaggingDlg::Sender() {
  // The returned callable captures this, so it must not outlive the form. Without an app it
  // reports 0.
  return [this](std::string_view sql, std::span<const uint32_t> types, std::string& reply) {
    lastSql_ = std::string(sql);
    if (app_ == nullptr) return 0;
    CServerLink& link = app_->Link();
    return platform::WaitForWork([&] { return link.SqlExecute(sql, types, &reply); });
  };
}

std::u16string CBaggingDlg::Account() const {
  return app_ != nullptr ? WideFromGbk(app_->Link().Session().userName) : std::u16string();
}

// Tests bits of one byte of the session's rights. For example, Right(0, 0x40) is true when bit 6
// of the first byte is set. Callers here pass byte 0 or 1.
bool CBaggingDlg::Right(int byte, unsigned mask) const {
  if (app_ == nullptr) return false;
  return (app_->Link().Session().xRighti[static_cast<size_t>(byte)] & mask) != 0;
}

bool CBaggingDlg::PerWaybillItems() const {
  // Both the defaults and a non-zero switch19 are needed. In this mode a removal takes every row
  // that shares the waybill id, and the picker drops the whole waybill.
  return app_ != nullptr && app_->Link().bagDefaults && app_->Link().bagDefaults->switch19 != 0;
}

bagging::BagWeightRules CBaggingDlg::WeightRules() const { return bagging::BagWeightRulesOf(app_); }

void CBaggingDlg::Fail() {
  // Does nothing without an app.
  if (app_ != nullptr) app_->PlayResultSound(1);
}

void CBaggingDlg::Show(const std::u16string& text, int titleId) {
  // A titleId of 0 gives an empty title.
  platform::ShowMessageBox(text, titleId != 0 ? Text(titleId) : std::u16string());
}

bool CBaggingDlg::Ask(const std::u16string& text) {
  // True only when the operator answers Yes.
  return platform::ShowMessageBox(text, Text(20002), platform::kMbYesNo | platform::kMbIconQuestion) ==
         platform::kIdYes;
}

void CBaggingDlg::SetCommandFlag(int type, bool on) {
  // Nothing is sent without a page window. Type 0 follows editable_ and type 1 follows deletable_,
  // as ClearForm and ReadBag set them.
  if (pageWindow != nullptr)
    platform::SendPrivateMessage(pageWindow, kWmSetCommandFlag, static_cast<quintptr>(type),
                                 on ? 1 : 0);
}

void CBaggingDlg::FocusScan(bool selectAll) {
  scan_->setFocus();
  if (selectAll) scan_->selectAll();
}

// ---- settings ----

void CBaggingDlg::InitForm() {
  // Settings are read first, then the form is reset to its empty new-bag state.
  LoadSettings();
  ClearForm();
}

void CBaggingDlg::LoadSettings() {
  // Masks are dropped first, so a missing app or a disabled reference leaves none from an earlier
  // load.
  referenceMasks_.clear();
  if (app_ == nullptr) return;
  ++settingsLoads_;
  const std::string kind = GbkFromWide(u"系统配置");
  // Reference capture is on only when dictionary entry 112 starts with '1'. The masks file is read
  // only in that case.
  referenceOn_ = app_->DictionaryText(112).starts_with('1');
  if (referenceOn_) {
    std::string text;
    // Masks are parsed only when ReadSysFile returns 1. The view built from c_str ends at the
    // first NUL.
    if (platform::WaitForWork([&] { return app_->ReadSysFile("Awb_Packing.txt", 255, kind, text, 2048); }) == 1)
      referenceMasks_ = ParseReferenceMasks(std::string_view(text.c_str()));
  }
  referenceCaption_->setVisible(referenceOn_);
  reference_->setVisible(referenceOn_);
  const std::shared_ptr<BagDefaults> defaults = app_->Link().bagDefaults;
  // checks_ is rebuilt on every load. The tolerance is read with strtol in base 10 only when
  // weight checks are on, so text that is not a number gives 0.
  checks_ = {};
  if (defaults && defaults->checkWeights)
    checks_.weightTolerance =
        static_cast<int32_t>(std::strtol(app_->DictionaryText(39).c_str(), nullptr, 10));
  checks_.balanceCheck = defaults && defaults->checkCustomerBalance != 0;
  checks_.dictionaryFlag = !app_->DictionaryText(64).empty();
  // "Bag_Fill.txt" is fetched into DATA_SYS and read whole, however long.
  std::string head;
  // Parsing empty text first ensures a failed fetch leaves no definitions from an earlier load.
  rules_.Parse({});
  if (platform::WaitForWork([&] { return app_->ReadSysFile("Bag_Fill.txt", 255, kind, head, 16384); }) == 1) {
    std::ifstream in(app_->ProgramFolder() + "DATA_SYS/Bag_Fill.txt", std::ios::binary);
    std::ostringstream whole;
    whole << in.rdbuf();
    std::string text = whole.str();
    // Cuts the text at the first NUL. When there is none, find returns npos and min keeps the full
    // size; "ab\0cd" becomes "ab".
    text.resize(std::min(text.size(), text.find('\0')));
    rules_.Parse(text);
  }
}

// ---- the bag header ----

void CBaggingDlg::ShowStatus(int textId, const QColor& color, int32_t bagId) {
  // The bag id fills the status text's %1; ClearForm passes 0.
  bagform::ShowStatus(head_.status, ToQString(With(textId, Int(bagId))), color);
}

void CBaggingDlg::ClearForm() {
  // def reads one GBK default through a member pointer and gives an empty QString when there are
  // no defaults.
  const std::shared_ptr<BagDefaults> d = app_ != nullptr ? app_->Link().bagDefaults : nullptr;
  auto def = [&d](std::string BagDefaults::*field) {
    return d ? ToQString(WideFromGbk((*d).*field)) : QString();
  };
  for (QLineEdit* e : {head_.number, head_.special, head_.consignment, head_.order, head_.specialOrder, head_.weight, head_.length, head_.width, head_.height})
    e->clear();
  // After the clear, the weight and the three dimensions start at "0" rather than empty.
  head_.weight->setText("0");
  head_.length->setText("0");
  head_.width->setText("0");
  head_.height->setText("0");
  head_.memo->clear();
  head_.fromAirport->setText(def(&BagDefaults::departureAirport));
  head_.toAirport->setText(def(&BagDefaults::destinationAirport));
  head_.fromStation->setText(def(&BagDefaults::departureStation));
  head_.toStation->setText(def(&BagDefaults::destinationStation));
  head_.bagType->setText(def(&BagDefaults::bagType));
  head_.label->setText(def(&BagDefaults::bagLabel));
  head_.spares[0]->setText(def(&BagDefaults::spare1));
  head_.spares[1]->setText(def(&BagDefaults::spare2));
  for (int i = 2; i < 5; ++i) head_.spares[i]->clear();
  // Clamps the share mode into 0..2 so it can index the three radio buttons: 5 selects 2 and -1
  // selects 0.
  const int share = d ? std::clamp(d->shared, 0, 2) : 0;
  head_.share[static_cast<size_t>(share)]->setChecked(true);
  scan_->clear();

  // Resetting rows_ here and clearing the grid below keeps the two in step. lastSavedId_ is zeroed
  // too, so callers set it only after this runs.
  bagId_ = 0;
  lastSavedId_ = 0;
  bagState_ = 0;
  shareLoaded_ = 0;
  awb_.clear();
  header_ = {};
  definition_ = nullptr;
  rows_.clear();
  totals_ = {};
  itemsWhole_ = false;
  ownBag_ = true;
  head_.weightLine->setText("-- ??? --");
  head_.itemsHeader->setText(ToQString(With(370021, u"0")));
  history_->clear();
  head_.grid->DeleteAllRows();
  head_.number->setReadOnly(false);
  head_.number->setStyleSheet({});
  go_->setEnabled(false);
  // On a blank form, the right to create comes from bit 0x40 of rights byte 0. Go stays disabled
  // until a bag is loaded.
  editable_ = Right(0, 0x40);
  ShowStatus(editable_ ? 360003 : 360000, kGreen, 0);
  deletable_ = false;
  // No bag means nothing to delete: command 1 goes off and command 0 goes on.
  SetCommandFlag(1, false);
  SetCommandFlag(0, true);
}

bool CBaggingDlg::LoadBag(int32_t bagId) {
  // A non-positive id returns false without a message. A failed read shows a message and returns
  // false.
  if (bagId <= 0) return false;
  if (!ReadBag(bagId)) {
    Show(Text(360062));
    return false;
  }
  return true;
}

bool CBaggingDlg::ReadBag(int32_t bagId) {
  if (bagId <= 0) return false;
  std::string reply;
  bagging::BagHeader h;
  // The header is read before ClearForm, so a failed query or parse leaves the form as it was.
  if (!Query(bagging::BagHeaderSql(bagId), bagging::BagHeaderTypes(), reply) ||
      !bagging::ReadBagHeader(reply, h))
    return false;
  ClearForm();
  bagId_ = bagId;
  header_ = h;
  shareLoaded_ = h.share;
  bagState_ = h.state;
  // Ownership compares the header's raw GBK creator with the session user name, byte for byte.
  ownBag_ = app_ != nullptr && h.creatorGbk == app_->Link().Session().userName;
  // The bag number's definition, if any, later tells CheckRecordForBag which record column must
  // match the memo.
  definition_ = rules_.FindDefinition(NarrowFieldFromWide(h.number, 30, false));
  bagform::FillHeader(head_, h);
  awb_ = h.awb;

  const bagging::BagAccess access =
      bagging::BagAccessOf(h.state, !h.awb.empty(), ownBag_, h.share, Right(0, 0x80));
  editable_ = access.editable;
  deletable_ = access.deletable;
  if (editable_) {
    ShowStatus(360001, kRed, bagId);
  } else {
    ShowStatus(360002, kBlue, bagId);
    head_.number->setReadOnly(true);
    head_.number->setStyleSheet(kReadOnlyStyle);
  }
  go_->setEnabled(editable_);
  history_->setPlainText(ToQString(bagging::BagHistoryText(h)));
  SetCommandFlag(0, editable_);
  SetCommandFlag(1, deletable_);

  rows_.clear();
  // Items come page by page through PageSender. totals_ is taken from the loader rather than
  // summed from the rows.
  const bagging::BagItemsLoad load = bagging::LoadBagItems(PageSender(), bagId, h.state, WeightRules());
  for (const bagging::BagItemRow& row : load.rows) AppendRow(row);
  totals_ = load.totals;
  itemsWhole_ = load.outcome.complete;
  ShowTotals();
  // A list that did not come whole is said, never shown as the bag's.
  if (!itemsWhole_) Show(bagging::IncompleteListText(load.rows.size()));
  return true;
}

paged::Sender CBaggingDlg::PageSender() {
  // Works like Sender, but for paged item queries; it always asks for the item column types.
  return [this](const std::string& sql, std::string& reply) {
    lastSql_ = sql;
    if (app_ == nullptr) return 0;
    CServerLink& link = app_->Link();
    const std::vector<uint32_t> types = bagging::BagItemTypes();
    return platform::WaitForWork([&] { return link.SqlQuery(sql, types, &reply); });
  };
}

bagging::BagHeaderFields CBaggingDlg::ReadFields() const { return bagform::ReadHeader(head_); }

int CBaggingDlg::SaveBag() {
  // Returns 1 on success and 0 otherwise. The number check and the measures both run before
  // anything reaches the server.
  if (!editable_) return 0;
  bagging::BagHeaderFields f = ReadFields();
  if (const int refused = bagging::CheckBagNumber(f.number)) {
    Show(Text(refused));
    return 0;
  }
  // A weight or dimension that is not a number, or a negative one, is
  // refused before anything is sent.
  if (!bagform::ReadMeasures(head_, f)) return 0;
  // The share argument depends on whether the bag is new (bagId_ 0), who owns it, and the selected
  // mode.
  const int32_t share = bagging::ShareArgument(bagId_, ownBag_, f.shareMode);
  const std::string sql = bagging::SaveBagSql(f, bagId_, share, Account());
  const uint32_t types[] = {AcsTypeEntry(kSqlCSLong)};
  serverlink::ProcedureResult result;
  if (!serverlink::CallProcedure(Sender(), sql, types, result)) {
    Show(app_ != nullptr ? app_->Link().LastErrorText() : std::u16string());
    return 0;
  }
  // A negative code is a refusal, mapped to a text id. An id of 0 falls back to the link's last
  // error. Any other code is the saved bag's id.
  if (result.code < 0) {
    const int text = bagging::SaveBagCodeText(result.code);
    Show(text != 0 ? Text(text) : app_->Link().LastErrorText());
    return 0;
  }
  if (quickList != nullptr)
    quickList->AddOrUpdateRecord(
        result.code, bagging::BagListRowText(f.number, f.departureAirport, f.destinationAirport, 0), 0, 0);
  ClearForm();
  // Set after ClearForm, which zeroes it, so CreateByNumber and OnScan can load the saved bag.
  lastSavedId_ = result.code;
  return 1;
}

int CBaggingDlg::DeleteBag() {
  // Needs a loaded bag and delete rights, then a Yes to the confirmation. Results are handled the
  // same way as in SaveBag.
  if (!deletable_ || bagId_ <= 0) return 0;
  if (platform::ShowMessageBox(Text(20011), Text(20002), platform::kMbYesNo | platform::kMbIconQuestion) !=
      platform::kIdYes)
    return 0;
  const uint32_t types[] = {AcsTypeEntry(kSqlCSLong)};
  serverlink::ProcedureResult result;
  if (!serverlink::CallProcedure(Sender(), bagging::DeleteBagSql(bagId_, Account()), types, result)) {
    Show(app_->Link().LastErrorText());
    return 0;
  }
  if (result.code < 0) {
    const int text = bagging::DeleteBagCodeText(result.code);
    Show(text != 0 ? Text(text) : app_->Link().LastErrorText());
    return 0;
  }
  // The deleted bag also leaves the quick list before the form is cleared.
  if (quickList != nullptr) quickList->RemoveRecord(bagId_);
  ClearForm();
  return 1;
}

void CBaggingDlg::ApplyDefinition(const BagDefinition& d) {
  // Fills the header from a definition, converting each GBK field. The number, weight and
  // dimensions are left untouched.
  auto put = [](QLineEdit* e, const std::string& gbk) { e->setText(ToQString(WideFromGbk(gbk))); };
  for (size_t i = 0; i < 5; ++i) put(head_.spares[i], d.spares[i]);
  put(head_.fromAirport, d.departureAirport);
  put(head_.toAirport, d.destinationAirport);
  put(head_.label, d.label);
  head_.memo->setPlainText(ToQString(WideFromGbk(d.operationMemo)));
  put(head_.consignment, d.consignmentNote);
  put(head_.fromStation, d.departureStation);
  put(head_.toStation, d.destinationStation);
  put(head_.bagType, d.bagType);
  put(head_.special, d.specialNumber);
  head_.share[static_cast<size_t>(std::clamp(d.shareMode, 0, 2))]->setChecked(true);
}

void CBaggingDlg::CreateByNumber() {
  // The typed number is uppercased (ASCII only) before matching. With no definition, Enter just
  // moves focus on.
  const std::u16string number = Upper(Wide(head_.number->text()));
  const BagDefinition* d = rules_.FindDefinition(NarrowFieldFromWide(number, 30, false));
  if (d == nullptr) {
    focusNextChild();
    return;
  }
  lastSavedId_ = 0;
  ApplyDefinition(*d);
  // A successful save clears the form, so the saved bag is loaded again to make it current.
  if (SaveBag() == 1 && lastSavedId_ > 0) LoadBag(lastSavedId_);
  FocusScan(false);
}

// ---- scans ----

bool CBaggingDlg::MatchReferenceMask() {
  // When the scan matches a reference mask, its text moves to the reference field and the scan is
  // used up, so OnScan stops there.
  const std::string code = NarrowFieldFromWide(Wide(scan_->text()), 30, false);
  if (!MatchReferenceMasks(referenceMasks_, code)) return false;
  reference_->setText(scan_->text());
  scan_->clear();
  FocusScan(false);
  return true;
}

// Order of tests: reference mask, new-bag definition, loaded bag, special-field group, then adding
// or removing an item.
void CBaggingDlg::OnScan() {
  if (app_ == nullptr) return;
  std::u16string text = app_->NormalizeNumber(Wide(scan_->text()));
  scan_->setText(ToQString(text));
  if (MatchReferenceMask()) return;
  const std::string code = NarrowFieldFromWide(text, 30, true);
  // A code that defines a new bag starts one even while another bag is loaded; the form is cleared
  // first.
  if (const BagDefinition* d = rules_.FindDefinitionForNewBag(code)) {
    ClearForm();
    lastSavedId_ = 0;
    head_.number->setText(ToQString(text));
    ApplyDefinition(*d);
    if (SaveBag() == 1 && lastSavedId_ > 0) LoadBag(lastSavedId_);
    FocusScan(true);
    return;
  }
  if (bagId_ == 0) {
    Fail();
    Show(Text(360061), 20001);
    return;
  }
  if (!editable_) return;
  const int group = rules_.ClassifyCode(code);
  // Group 0 writes the special field and groups 1–4 write spares 0–3; for example, group 3 fills
  // spares[2]. The form field changes only when the server update succeeds.
  if (group >= 0 && group <= 4) {
    if (RunStatement(bagging::SpecialFieldSql(group, text, bagId_))) {
      (group == 0 ? head_.special : head_.spares[static_cast<size_t>(group - 1)])->setText(ToQString(text));
    } else {
      Show(app_->Link().LastErrorText());
    }
    FocusScan(true);
    return;
  }
  text = Upper(text);
  // The grid column to search depends on the number kind: column 2 for kind 1, column 3 otherwise.
  // The first exact match on the uppercased text wins.
  const int column = scanKind_ == 1 ? 2 : 3;
  int found = -1;
  for (int r = 0; r < head_.grid->RowCount() && found < 0; ++r)
    if (head_.grid->CellText(r, column) == text) found = r;
  // Mode index 1 removes the matching row, and does nothing when none matches. Otherwise AddItem
  // reads the scan field again itself.
  if (scanMode_->currentIndex() == 1) {
    if (found >= 0) RemoveItem(found);
  } else {
    AddItem(-1, -1, true);
  }
  FocusScan(true);
}

// Returns 1 when the item is in and shown; -4 when refused before sending; -5 for an empty scan;
// -1 for a server refusal, a cancel or no reply. It returns LoadItem's 0 or -9 when the item was
// added but not read back. A waybillId below 1 means the scan text is used.
int CBaggingDlg::AddItem(int32_t waybillId, int32_t piecePosition, bool show) {
  if (bagId_ == 0 || !editable_ || app_ == nullptr) {
    Fail();
    return -4;
  }
  std::u16string text;
  if (waybillId < 1) {
    text = app_->NormalizeNumber(Wide(scan_->text()));
    scan_->setText(ToQString(text));
    if (text.empty()) {
      Fail();
      return -5;
    }
    // For number kind 1 the record's prompts are shown first; a negative answer abandons the add.
    if (scanKind_ == 1 && app_->ShowRecordPrompts(text, 2, 0, true) < 0) return -1;
  }
  if (app_->CheckRecordCode(waybillId > 0 ? waybillId : 0, text, scanKind_) == 0) return -4;
  bool memoFixed = false;
  // CheckRecordForBag may write the memo. memoFixed tells the refusal branches below to undo that
  // write.
  if (CheckRecordForBag(waybillId, text, show, memoFixed) == 0) return -4;
  text = Upper(text);
  scan_->setText(ToQString(text));
  const bool perWaybill = PerWaybillItems();
  const std::shared_ptr<BagDefaults> d = app_->Link().bagDefaults;
  // These two checks are refreshed from the defaults on every add, not only in LoadSettings.
  checks_.flag21 = d && d->switch21 != 0;
  checks_.flag22 = d && d->switch22 != 0;
  const std::string sql = bagging::ItemAddSql(perWaybill, bagId_, waybillId, piecePosition, text,
                                              scanKind_, Account(), checks_);
  const bagging::ItemAddOutcome outcome = bagging::SendItemAdd(
      Sender(), sql, bagging::ItemAddColumns(perWaybill, waybillId), checks_.ChecksOn(),
      [this](int32_t warning) {
        Fail();
        return Ask(With(360068, Int(warning)));
      });
  // Without a reply the waybill may be in: a memo it fixed stays.
  if (!outcome.replied) {
    Fail();
    Show(app_->Link().LastErrorText());
    return -1;
  }
  // A waybill the bag did not take leaves the memo as it was before the
  // scan: only the first accepted waybill fixes it.
  if (outcome.cancelled) {
    if (memoFixed) GiveBackMemo();
    return -1;
  }
  // A positive code means accepted; zero or below is a refusal handled here.
  const int32_t r = outcome.code;
  if (r <= 0) {
    if (memoFixed) GiveBackMemo();
    Fail();
    std::u16string message;
    const int id = bagging::ItemAddCodeText(r);
    // For -1 with a picked waybill, the scan field gets that waybill's column 1 text from the grid
    // and the grid searches for it. For -2 the scanned number is appended to the message.
    if (r == -1) {
      message = Text(id);
      if (waybillId > 0) {
        const int row = head_.grid->FindRowById(waybillId);
        scan_->setText(row >= 0 ? ToQString(head_.grid->CellText(row, 1)) : QString());
        if (!scan_->text().isEmpty()) head_.grid->FindText(1, Wide(scan_->text()), false, 0, 0);
      }
    } else if (r == -2) {
      message = Text(id) + Wide(scan_->text());
    } else {
      message = id != 0 ? Text(id) : app_->Link().LastErrorText();
    }
    if (show) Show(message);
    return -1;
  }
  int32_t id = waybillId;
  int32_t piece = piecePosition;
  // For a scanned item, the server's code is the waybill id and the piece position comes from the
  // outcome. Picked items keep the values they were given.
  if (waybillId <= 0) {
    id = r;
    piece = outcome.piecePosition;
  }
  // The reference is cut to 30 UTF-16 units. It is sent only when it is not blank after trimming a
  // copy. A failure is shown, but the item stays added.
  const std::u16string reference = Wide(reference_->text()).substr(0, 30);
  std::u16string trimmed = reference;
  if (referenceOn_ && !TrimW(trimmed).empty()) {
    if (!RunStatement(bagging::ReferenceNumberSql(reference, id))) Show(app_->Link().LastErrorText());
  }
  const int loaded = LoadItem(id, piece, show);
  if (loaded >= 1) return loaded;
  // The server took the item but it could not be read back: the operator
  // is told which waybill, and the bag is read again so that its grid,
  // totals and count are the server's.  When that read fails too, the
  // operator is told so (the bag is there; the form shows it as it was).
  itemsWhole_ = false;
  const bool reloaded = ReadBag(bagId_);
  // The waybill's number from the bag's rows, else from the picker's, else
  // as scanned.
  std::u16string number = !text.empty() ? text : Int(id);
  if (const int row = head_.grid->FindRowById(id); row >= 0) {
    number = head_.grid->CellText(row, 2);
  } else if (const int picked = picker != nullptr ? picker->list->FindRowById(id) : -1; picked >= 0) {
    number = picker->list->CellText(picked, 2);
  }
  Show(With(reloaded ? kNotReadBackText : kNotReloadedText, number));
  FocusScan(false);
  return loaded;
}

// Returns 1 to go on and 0 to stop. Query failures are reported only when show is set. Field "4"
// of the record must hold at least two characters.
int CBaggingDlg::CheckRecordForBag(int32_t waybillId, const std::u16string& number, bool show,
                                   bool& memoFixed) {
  memoFixed = false;
  std::string reply;
  if (!Query(bagging::CheckRecordSql(waybillId, number, scanKind_), bagging::CheckRecordTypes(), reply)) {
    if (show) {
      Fail();
      Show(Text(20024));
    }
    return 0;
  }
  std::string_view list = JsonListBody(reply, "List");
  size_t pos = 0;
  std::string_view object;
  JsonNextObject(list, pos, object);
  JsonRowIndex row(object);
  if (row.GetWString("4", 255).size() < 2) {
    Fail();
    Show(Text(390020));
    return 0;
  }
  // With no definition, or a check column outside 1..4, the record passes. For column c, field c-1
  // is read; c=3 reads field "2".
  if (definition_ == nullptr || definition_->checkColumn < 1 || definition_->checkColumn > 4) return 1;
  const int c = definition_->checkColumn;
  const std::u16string value = row.GetWString(std::to_string(c - 1), 63);
  const std::u16string name = bagging::CheckColumnName(c);
  if ((c == 3 || c == 4) && value.empty()) {
    Fail();
    Show(With(360090, name));
    return 0;
  }
  const std::u16string memo = Wide(head_.memo->toPlainText());
  // The first accepted record fixes an empty memo to its value, on the server first and then in
  // the form. After that, every record must carry the same value.
  if (memo.empty()) {
    if (!RunStatement(bagging::BagMemoSql(value, bagId_))) {
      Show(app_->Link().LastErrorText());
      return 0;
    }
    head_.memo->setPlainText(ToQString(value));
    memoFixed = true;
    return 1;
  }
  if (memo == value) return 1;
  Fail();
  Show(With(360091, name, value));
  return 0;
}

void CBaggingDlg::GiveBackMemo() {
  // The same update that fixed it; refused, the memo stays as the server
  // holds it and the operator is told.
  if (RunStatement(bagging::BagMemoSql(u"", bagId_)))
    head_.memo->clear();
  else
    Show(app_->Link().LastErrorText());
}

// rows_ and the grid are appended together, so row index r means the same item in both.
void CBaggingDlg::AppendRow(const bagging::BagItemRow& row) {
  rows_.push_back(row);
  bagging::AppendBagItemRow(*head_.grid, row);
}

void CBaggingDlg::RenumberRows() {
  // Column 0 shows 1-based positions; RemoveItem calls this after deleting rows.
  for (int r = 0; r < head_.grid->RowCount(); ++r) head_.grid->SetCellText(r, 0, Int(r + 1));
}

void CBaggingDlg::ShowTotals() {
  head_.itemsHeader->setText(ToQString(bagging::ItemTotalsText(rows_.size(), totals_)));
  head_.weightLine->setText(ToQString(bagging::WeightTotalsText(totals_)));
}

// Reads back only the newly added rows. It returns 0 when the reply is short, more rows are
// pending, or parsing fails; -9 when no rows came; 1 when the rows are shown.
int CBaggingDlg::LoadItem(int32_t waybillId, int32_t piecePosition, bool speak) {
  std::string reply;
  const std::string sql = bagging::BagItemReadBackSql(bagId_, waybillId, PerWaybillItems(), piecePosition);
  lastSql_ = sql;
  CServerLink& link = app_->Link();
  const std::vector<uint32_t> types = bagging::BagItemTypes();
  const int n = platform::WaitForWork([&] { return link.SqlQuery(sql, types, &reply); });
  std::vector<bagging::BagItemRow> read;
  // A reply that stops short of the waybill's rows is not taken: the bag is
  // read again (AddItem), whole or said to be cut.
  if (n <= 9 || pagedlist::MoreRows(reply) || !bagging::ReadBagItemRows(reply, WeightRules(), read, totals_)) {
    Fail();
    return 0;
  }
  if (read.empty()) {
    Fail();
    return -9;
  }
  for (const bagging::BagItemRow& row : read) AppendRow(row);
  // Speaks the actual weight, rounded at a scale of 1000, only when speak is set.
  if (speak) app_->SpeakWeight(RoundScaled(totals_.actualPart, 1000));
  head_.grid->clearSelection();
  // Selects and scrolls to the last row, which is the newest item.
  head_.grid->SelectAndShowRow(head_.grid->RowCount() - 1);
  ShowTotals();
  scan_->clear();
  FocusScan(false);
  return 1;
}

int CBaggingDlg::RemoveItem(int row) {
  // The index must be valid in both the grid and rows_, and its waybill id must be positive.
  // Returns 0 when the operator answers No, -1 on failure, and otherwise the server's code.
  if (row < 0 || row >= head_.grid->RowCount() || static_cast<size_t>(row) >= rows_.size()) return -1;
  const int32_t waybillId = head_.grid->GetRowId(row);
  if (waybillId <= 0) return -1;
  const bool perWaybill = PerWaybillItems();
  // With per-waybill items every row of the waybill leaves: the question
  // names the waybill and its rows.
  int leaving = 0;
  // Counts the waybill's rows for the question; a waybill with three rows gives 3.
  if (perWaybill)
    for (int r = 0; r < head_.grid->RowCount(); ++r) leaving += head_.grid->GetRowId(r) == waybillId ? 1 : 0;
  if (!Ask(perWaybill ? With(360099, head_.grid->CellText(row, 2), Int(leaving)) : With(20033, Int(row + 1))))
    return 0;
  const std::string sql = bagging::ItemRemoveSql(perWaybill, bagId_, waybillId,
                                                 rows_[static_cast<size_t>(row)].piecePosition,
                                                 Account(), Right(1, 0x80));
  const uint32_t types[] = {AcsTypeEntry(kSqlCSLong)};
  serverlink::ProcedureResult result;
  if (!serverlink::CallProcedure(Sender(), sql, types, result)) {
    Show(app_->Link().LastErrorText());
    return -1;
  }
  if (result.code < 0) {
    const int text = bagging::ItemRemoveCodeText(result.code);
    Show(text != 0 ? Text(text) : app_->Link().LastErrorText());
    return result.code;
  }
  // Drop the rows and take the totals of the rows that stay: exactly what
  // the dropped rows added comes off.
  for (int r = head_.grid->RowCount() - 1; r >= 0; --r) {
    if (perWaybill ? head_.grid->GetRowId(r) == waybillId : r == row) {
      head_.grid->DeleteRow(r);
      rows_.erase(rows_.begin() + r);
    }
  }
  totals_ = bagging::SumBagTotals(rows_);
  RenumberRows();
  ShowTotals();
  return result.code;
}

void CBaggingDlg::AddByNumberList(bool byWaybillNumber) {
  if (app_ == nullptr) return;
  std::vector<std::u16string> numbers;
  // Mode 0 imports waybill numbers and mode 1 transfer numbers. A count of zero or less adds
  // nothing.
  if (app_->ImportNumberList(numbers, nullptr, byWaybillNumber ? 0 : 1) <= 0) return;
  AddNumbers(numbers, byWaybillNumber);
}

void CBaggingDlg::AddNumbers(const std::vector<std::u16string>& numbers, bool byWaybillNumber) {
  if (app_ == nullptr || numbers.empty()) return;
  // The list query is scoped to the session's station.
  const std::u16string station = WideFromGbk(app_->Link().Session().station);
  const std::string sql = bagging::NumberListSql(numbers, station, byWaybillNumber);
  // The waybills of the list page by page (ordered by id); a list that
  // stops short adds nothing: the operator is told and imports it again.
  std::vector<int32_t> ids;
  // Each page adds the condition a.irid > the last id read, and its rows' column "0" is appended
  // to ids.
  const paged::Outcome read = paged::Read(
      [this](const std::string& text, std::string& reply) {
        lastSql_ = text;
        CServerLink& link = app_->Link();
        const std::vector<uint32_t> types = {AcsTypeEntry(kSqlCSLong)};
        return platform::WaitForWork([&] { return link.SqlQuery(text, types, &reply); });
      },
      [&sql](uint32_t last) { return pagedlist::WithCondition(sql, "a.irid>" + std::to_string(last)); },
      [&ids](std::string_view reply) {
        const std::string_view list = JsonListBody(reply, "List");
        size_t pos = 0;
        std::string_view object;
        while (JsonNextObject(list, pos, object)) ids.push_back(JsonGetInt("0", object, 0));
        return true;
      });
  if (!read.complete) {
    // Rows read in part, or a cut page (the first one too), are said with
    // the count read.
    if (read.pages > 0 || read.cut) Show(bagging::IncompleteListText(ids.size()));
    return;
  }
  // Ids that are zero or below are skipped. Each add uses piece position 1 with show off, so
  // refusals are not shown one by one.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Once the program ends (the lock's close answer), the waybills not yet
  // added stay out of the bag.
  for (int32_t id : ids) {
    if (platform::ProgramEnding()) break;
    if (id > 0) AddItem(id, 1, false);
  }
  QApplication::restoreOverrideCursor();
}

qintptr CBaggingDlg::OnRecordPicked(quintptr waybillId, qintptr pick) {
  // pick packs the picker row and the piece as row*10000 + piece; 30002 means row 3, piece 2.
  const int result = AddItem(static_cast<int32_t>(waybillId), static_cast<int32_t>(pick % 10000), true);
  if (result < 1) return 0;
  // The picked row leaves the picker only when the item went in (0 and
  // -9, added but not read back, keep it).
  if (picker != nullptr) {
    if (PerWaybillItems())
      picker->RemoveWaybillRows(static_cast<int32_t>(waybillId));
    else
      picker->RemoveRow(static_cast<int>(pick / 10000));
  }
  return 1;
}

void CBaggingDlg::OpenPicker() {
  // Needs a loaded, editable bag. The picker opens only when the pickUnbagged callback is set.
  if (bagId_ == 0 || !editable_) {
    Fail();
    return;
  }
  if (pickUnbagged) pickUnbagged(*this);
}

int CBaggingDlg::PrintBagLabels() {
  // Returns 0 unless a bag is loaded with a non-blank number.
  if (bagId_ < 1 || head_.number->text().trimmed().isEmpty()) return 0;
  // The label's piece count is the item list's: none from a list that
  // stopped short.
  if (!itemsWhole_) {
    Show(bagging::IncompleteListText(static_cast<size_t>(head_.grid->RowCount())));
    return 0;
  }
  bagging::BagHeaderFields measures;
  // The measures are read only to validate them; invalid ones stop the printing.
  if (!bagform::ReadMeasures(head_, measures)) return 0;
  return printLabels ? printLabels(*this) : 0;
}

BagLabelSources CBaggingDlg::LabelSources() const {
  const bagging::BagHeaderFields f = ReadFields();
  BagLabelSources s;
  s.bagId = bagId_;
  bagform::PutLabelHeader(f, s);
  s.awbNumber = awb_;
  // Every audit field is cut to 30 UTF-16 units.
  auto audit = [](const std::u16string& text) { return text.substr(0, 30); };
  s.creator = audit(header_.creator);
  s.creationTime = audit(header_.created);
  s.sealer = audit(header_.sealer);
  s.loader = audit(header_.loader);
  // A seal or loading time not after 2000 is no time (as in the history).
  auto after2000 = [](const std::u16string& time) { return time.size() >= 4 && time.substr(0, 4) > u"2000"; };
  s.sealTime = after2000(header_.sealed) ? audit(header_.sealed) : std::u16string();
  s.loadingTime = after2000(header_.loaded) ? audit(header_.loaded) : std::u16string();
  s.itemRows = head_.grid->RowCount();
  s.currentUser = Account();
  return s;
}

bool CBaggingDlg::SecondLabelWanted() const { return secondLabel_->isChecked(); }

void CBaggingDlg::ToggleScanNumberKind() {
  // Switches between kinds 0 and 1. The kind chooses the grid column OnScan searches and is passed
  // to the record checks.
  scanKind_ = scanKind_ == 0 ? 1 : 0;
  scanCaption_->setText(QText(scanKind_ == 1 ? 360037 : 360038));
  scanCaption_->SetTextColor(scanKind_ == 1 ? kGreen : kDarkRed);
}

void CBaggingDlg::TakeItemWeight() {
  // The items' weight becomes the bag's only from a list read whole.
  if (!itemsWhole_) return;
  // Shows the items' actual weight divided by 1000, with three decimals.
  head_.weight->setText(QString::number(RoundScaledFine(totals_.actual, 1000) / 1000.0, 'f', 3));
}

void CBaggingDlg::PickFieldText(QLineEdit* field) {
  std::u16string prompt;
  if (app_ != nullptr && app_->ChooseCommonPrompt(prompt) == 1) field->setText(ToQString(prompt));
}

void CBaggingDlg::ExportItems() {
  // An empty grid exports nothing. The file title takes the bag number as %1.
  if (head_.grid->RowCount() < 1) return;
  head_.grid->ExportAs(Text(360094), With(360093, Wide(head_.number->text())));
}

// ---- messages and keys ----

bool CBaggingDlg::event(QEvent* e) {
  // A picked record goes to AddItem and its result is sent back. A grid double-click removes the
  // row in WParam only when the bag is editable.
  if (auto* m = platform::AsPrivateMessage(e); m && m->Message() == WM_RECORD_PICKED) {
    m->SetResult(OnRecordPicked(m->WParam(), m->LParam()));
    return true;
  }
  if (auto* m = platform::AsPrivateMessage(e); m && m->Message() == kGridMsgDoubleClick) {
    if (editable_) RemoveItem(static_cast<int>(m->WParam()));
    return true;
  }
  return QWidget::event(e);
}

bool CBaggingDlg::eventFilter(QObject* watched, QEvent* event) {
  // Only key presses and shortcut overrides are handled; every other event passes through.
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
    return QWidget::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const bool ctrl = key->modifiers() & Qt::ControlModifier;
  const bool inMemo = watched == head_.memo;
  const int k = key->key();
  // Arrow keys in the memo are left to the memo for moving between lines.
  const bool ours = (ctrl && (k == Qt::Key_S || k == Qt::Key_D || k == Qt::Key_G)) || k == Qt::Key_Delete ||
                    k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape ||
                    ((k == Qt::Key_Up || k == Qt::Key_Down) && !inMemo);
  if (event->type() == QEvent::ShortcutOverride) {
    // Accepting the override makes these keys arrive as key presses instead of firing shortcuts.
    // Enter in the memo is not taken, so it still breaks lines.
    if (ours && !(inMemo && (k == Qt::Key_Return || k == Qt::Key_Enter))) event->accept();
    return false;
  }
  // The presses a held key repeats do nothing.
  const bool memoEnter = inMemo && (k == Qt::Key_Return || k == Qt::Key_Enter);
  // Up and Down may repeat, so a held arrow keeps moving the focus.
  if (ours && k != Qt::Key_Up && k != Qt::Key_Down && !memoEnter && platform::IsHeldRepeat(*key)) return true;
  switch (k) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (inMemo) return false;
      if (watched == scan_) {
        OnScan();
      } else if (watched == head_.number && rules_.sectionPresent && bagId_ == 0) {
        CreateByNumber();
      } else {
        focusNextChild();
      }
      return true;
    case Qt::Key_Escape:
      // Escape is swallowed.
      return true;
    case Qt::Key_Up:
      if (inMemo) return false;
      focusPreviousChild();
      return true;
    case Qt::Key_Down:
      // In the grid, Down is left to the grid to move between rows.
      if (inMemo || watched == head_.grid || watched == head_.grid->viewport()) return false;
      focusNextChild();
      return true;
    case Qt::Key_Delete:
      // Delete, like Ctrl+G, goes to DeleteBag, which asks before deleting. The key never reaches
      // the focused editor.
      DeleteBag();
      return true;
    case Qt::Key_D:
      // Without Ctrl, D, G and S fall through to normal handling.
      if (!ctrl) break;
      ClearForm();
      return true;
    case Qt::Key_G:
      if (!ctrl) break;
      DeleteBag();
      return true;
    case Qt::Key_S:
      if (!ctrl) break;
      SaveBag();
      return true;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}
