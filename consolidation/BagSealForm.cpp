/*
 * Runs the seal form. Enter in the number box calls LoadBag, which reads the bag header and,
 * unless skipped, the item pages. LoadBag sets the bag id, number, sealable rule, audit times,
 * totals and item flags that sealing, unsealing, printing and taking the weight consult. ClearForm
 * resets all of that; it runs before a load fills the form and after each successful seal or
 * unseal, so no earlier bag's state lingers. Header queries go through Query and procedures
 * through Call; both wait with WaitForWork, record lastSql_ and count requests_. The quick-seal
 * list reports picks by private message to event(), and eventFilter, installed on all children,
 * turns keys into commands.
 */
#include "consolidation/BagSealForm.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cstdlib>

#include "common/FieldCheck.h"
#include "common/Json.h"
#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "common/WideText.h"
#include "consolidation/BagList.h"
#include "consolidation/BagListDlg.h"
#include "consolidation/BagRecords.h"
#include "platform/MessageBox.h"
#include "platform/QtKeyStrokes.h"
#include "platform/QtText.h"
#include "platform/QtWaitForWork.h"
#include "server/ProcedureCall.h"
#include "server/ServerLink.h"
#include "ui/LinkLabel.h"
#include "ui/ListGrid.h"
#include "ui/QuickSearchList.h"
#include "ui/RequestFailure.h"
#include "ui/ViewPage.h"

using platform::ToQString;

namespace {

std::u16string Text(int id) { return AppLanguage().Text(id); }
QString QText(int id) { return ToQString(Text(id)); }
std::u16string Wide(const QString& text) { return platform::FromQString(text); }

// Replaces every "%1" in the language text, as in With(370021, u"0") for an empty item header.
std::u16string With(int id, std::u16string_view first) {
  std::u16string text = Text(id);
  ReplaceAllW(text, u"%1", first);
  return text;
}

const QColor kGreen(0, 128, 0);
const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);

}  // namespace

CBagSealDlg::CBagSealDlg(CBaggingServices* app, QWidget* parent, QSize screen)
    : QWidget(parent), app_(app) {
  Build(screen);
}

CBagSealDlg::~CBagSealDlg() = default;

void CBagSealDlg::Build(QSize screen) {
  bagform::BuildHeaderColumns(this, false, head_);
  // Column 3: spares (3 to 5 take a common prompt) and the consignment note
  for (size_t i = 0; i < 5; ++i) {
    const int y = 28 + static_cast<int>(i) * 28;
    if (i >= 2) {
      // Only spares 3 to 5 get clickable captions that open the common-prompt picker. Spares 1 and
      // 2 get plain captions.
      head_.spareCaptions[i] = bagform::AddLink(this, 476, y, 100, 360026 + static_cast<int>(i), kBlue);
    } else {
      bagform::AddCaption(this, 476, y, 100, 360026 + static_cast<int>(i));
    }
    head_.spares[i] = bagform::AddEdit(this, 578, y - 2, 150, i == 4 ? 255 : 63);
  }
  bagform::AddCaption(this, 476, 168, 100, 360016);
  head_.consignment = bagform::AddEdit(this, 578, 166, 150, 63);
  // Column 4: memo and history
  bagform::AddCaption(this, 740, 28, 160, 360017);
  head_.memo = new QPlainTextEdit(this);
  head_.memo->setGeometry(740, 50, 260, 62);
  history_ = new QPlainTextEdit(this);
  history_->setGeometry(740, 118, 260, 108);
  history_->setReadOnly(true);
  history_->setStyleSheet("QPlainTextEdit{color:rgb(255,0,0);background:rgb(240,255,240);}");
  // Options, links and the unseal button
  secondLabel_ = new QCheckBox(QText(bagseal::kSecondLabelText), this);
  secondLabel_->setGeometry(4, 198, 110, 22);
  printOnScan_ = new QCheckBox(QText(bagseal::kPrintOnScanText), this);
  printOnScan_->setGeometry(118, 198, 130, 22);
  skipItems_ = new QCheckBox(QText(bagseal::kSkipItemsText), this);
  skipItems_->setGeometry(252, 198, 150, 22);
  bagform::AddCaption(this, 410, 198, 40, 360036);
  quickSealLink_ = bagform::AddLink(this, 4, 228, 110, 400013, kRed);
  exportLink_ = bagform::AddLink(this, 120, 228, 100, bagseal::kSaveListText, kBlue);
  unseal_ = new QPushButton(QText(bagseal::kUnsealText), this);
  unseal_->setGeometry(230, 226, 80, 24);
  unseal_->setAutoDefault(false);
  // The unseal button stays hidden and disabled until a load offers it.
  unseal_->hide();
  unseal_->setEnabled(false);
  // Totals and grid
  bagform::BuildItemsArea(this, screen, head_);

  connect(head_.weightCaption, &CLinkLabel::clicked, this, [this] { TakeItemWeight(); });
  // Caption i calls PickSpareText(i + 1), which fills spares[i]. For example, caption 2 gives n =
  // 3, which fills spares[2].
  for (int i = 2; i < 5; ++i)
    connect(head_.spareCaptions[static_cast<size_t>(i)], &CLinkLabel::clicked, this,
            [this, i] { PickSpareText(i + 1); });
  connect(quickSealLink_, &CLinkLabel::clicked, this, [this] { OpenQuickSeal(); });
  connect(exportLink_, &CLinkLabel::clicked, this, [this] { ExportItems(); });
  connect(unseal_, &QPushButton::clicked, this, [this] { UnsealBag(); });
  // Only widgets existing now are filtered. The bag list dialog made later in OpenQuickSeal is
  // not.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

// ---- requests ----

bool CBagSealDlg::Query(const std::string& sql, const std::vector<uint32_t>& types, std::string& reply) {
  // The SQL is recorded even when there are no services to send it.
  lastSql_ = sql;
  if (app_ == nullptr) return false;
  ++requests_;
  CServerLink& link = app_->Link();
  lastSent_ = platform::WaitForWork([&] { return link.SqlQuery(sql, types, &reply); });
  // Success needs a link result above 9 and a "List" key in the reply.
  return lastSent_ > 9 && JsonFindKey("List", reply) != kJsonNone;
}

bool CBagSealDlg::Call(const std::string& sql, int32_t& code) {
  lastSql_ = sql;
  if (app_ == nullptr) return false;
  CServerLink& link = app_->Link();
  // The sender counts each send it makes for the procedure call.
  const serverlink::ProcedureSender send = [this, &link](std::string_view text,
                                                          std::span<const uint32_t> types,
                                                          std::string& reply) {
    ++requests_;
    return platform::WaitForWork([&] { return link.SqlExecute(text, types, &reply); });
  };
  // The procedure is read as one long result column.
  const uint32_t types[] = {AcsTypeEntry(kSqlCSLong)};
  serverlink::ProcedureResult result;
  // On failure, code is left as the caller set it.
  if (!serverlink::CallProcedure(send, sql, types, result)) return false;
  code = result.code;
  return true;
}

std::u16string CBagSealDlg::Account() const {
  return app_ != nullptr ? WideFromGbk(app_->Link().Session().userName) : std::u16string();
}

bool CBagSealDlg::SupervisionRight() const {
  // The supervision right is bit 0x80 of the session's first rights entry.
  return app_ != nullptr && (app_->Link().Session().xRighti[0] & 0x80) != 0;
}

void CBagSealDlg::Show(const std::u16string& text) { platform::ShowMessageBox(text); }

void CBagSealDlg::SetSaveFlag(bool on) {
  // Tells the page whether the save command applies. Without a page, nothing is sent.
  if (pageWindow != nullptr) platform::SendPrivateMessage(pageWindow, kWmSetCommandFlag, 0, on ? 1 : 0);
}

void CBagSealDlg::ShowStatus(int textId, const QColor& color, int32_t bagId) {
  // The status text takes the bag id for %1, so a cleared form shows 0.
  bagform::ShowStatus(head_.status, ToQString(With(textId, WideFromGbk(std::to_string(bagId)))), color);
}

void CBagSealDlg::ShowTotals() {
  head_.itemsHeader->setText(ToQString(bagging::ItemTotalsText(static_cast<size_t>(head_.grid->RowCount()), totals_)));
  head_.weightLine->setText(ToQString(bagging::WeightTotalsText(totals_)));
}

// ---- the form ----

void CBagSealDlg::ResetForPage() { ClearForm(); }

// After this, the bag id is 0 and sealable_ is false, so sealing, unsealing and printing refuse
// until the next load.
void CBagSealDlg::ClearForm() {
  for (QLineEdit* e : {head_.number, head_.special, head_.fromAirport, head_.toAirport, head_.consignment, head_.fromStation,
                       head_.toStation, head_.order, head_.specialOrder, head_.bagType, head_.label})
    e->clear();
  for (QLineEdit* e : head_.spares) e->clear();
  head_.memo->clear();
  history_->clear();
  head_.share[0]->setChecked(true);
  head_.weight->setText("0");
  head_.length->setText("0");
  head_.width->setText("0");
  head_.height->setText("0");
  bagId_ = 0;
  loadedNumber_.clear();
  bagState_ = 0;
  sealable_ = false;
  ownBag_ = false;
  awb_.clear();
  audit_ = {};
  totals_ = {};
  itemsWhole_ = false;
  itemsCut_ = false;
  ShowStatus(400000, kGreen, 0);
  head_.weightLine->setText("-- ??? --");
  head_.itemsHeader->setText(ToQString(With(370021, u"0")));
  head_.grid->DeleteAllRows();
  unseal_->hide();
  unseal_->setEnabled(false);
  SetSaveFlag(false);
}

int CBagSealDlg::LoadBag(int32_t bagId) {
  std::string sql;
  // An id of 0 takes the number from the box. An empty number only returns the focus to the box
  // and sends nothing.
  if (bagId == 0) {
    const std::u16string number = bagseal::ScanNumber(Wide(head_.number->text()));
    if (number.empty()) {
      head_.number->setFocus();
      head_.number->selectAll();
      return 0;
    }
    sql = bagging::BagHeaderSqlByNumber(number);
  } else {
    sql = bagging::BagHeaderSqlWithId(bagId);
  }
  std::string reply;
  bagging::BagHeader h;
  if (!Query(sql, bagging::BagHeaderTypes(true), reply) || !bagging::ReadBagHeader(reply, h, true)) {
    // The form keeps no bag once a load failed: Ctrl+S must not seal the
    // bag shown before while the box names another.  A failed request is
    // named as such, not as a bag that does not exist.
    const QString typed = head_.number->text();
    // The failure text and the typed number are read before ClearForm empties the box. The number
    // is put back so the operator can correct it. With no failure text, text 360062 is shown.
    const std::u16string failure = RequestFailureText(lastSent_, reply);
    ClearForm();
    head_.number->setText(typed);
    Show(failure.empty() ? Text(360062) : failure);
    return 0;
  }
  // The old bag is cleared before filling, so its rows and totals never mix with the new one.
  ClearForm();
  bagId_ = h.bagId;
  bagState_ = h.state;
  // A bag is the user's own when its creator's GBK bytes equal the session user name.
  ownBag_ = app_ != nullptr && h.creatorGbk == app_->Link().Session().userName;
  bagform::FillHeader(head_, h);
  // The server's number is normalised the way a scan is, so BoxNamesLoadedBag compares like with
  // like. For example, a typed " ab12 " and a loaded "AB12" agree.
  loadedNumber_ = bagseal::ScanNumber(h.number);
  awb_ = h.awb;
  audit_ = {h.creator, h.created, h.sealer, bagseal::AuditTime(h.sealed), h.loader,
            bagseal::AuditTime(h.loaded)};

  const bool supervision = SupervisionRight();
  // A non-empty air waybill means the bag is on a master air waybill.
  sealable_ = bagseal::Sealable(h.state, !h.awb.empty(), ownBag_, h.share, supervision);
  if (sealable_)
    ShowStatus(400001, kRed, bagId_);
  else
    ShowStatus(400002, kBlue, bagId_);
  const bool unseal = bagseal::UnsealOffered(h.state, !h.awb.empty(), supervision);
  unseal_->setVisible(unseal);
  unseal_->setEnabled(unseal);
  history_->setPlainText(ToQString(bagging::BagHistoryText(h)));
  SetSaveFlag(sealable_);

  // With items skipped, no item request is sent. itemsWhole_ and itemsCut_ stay false:
  // TakeItemWeight does nothing, and labels print with zero rows.
  if (!skipItems_->isChecked()) {
    // Each item page request is recorded and counted like a header query.
    const paged::Sender send = [this](const std::string& text, std::string& reply) {
      lastSql_ = text;
      ++requests_;
      CServerLink& link = app_->Link();
      const std::vector<uint32_t> types = bagging::BagItemTypes();
      return platform::WaitForWork([&] { return link.SqlQuery(text, types, &reply); });
    };
    const bagging::BagItemsLoad load =
        bagging::LoadBagItems(send, bagId_, h.state, bagging::BagWeightRulesOf(app_));
    for (const bagging::BagItemRow& row : load.rows) bagging::AppendBagItemRow(*head_.grid, row);
    totals_ = load.totals;
    itemsWhole_ = load.outcome.complete;
    // itemsCut_ is set only when a list was read and came short.
    itemsCut_ = !itemsWhole_;
    ShowTotals();
    // A list that did not come whole is said, never shown as the bag's.
    if (!itemsWhole_) Show(bagging::IncompleteListText(load.rows.size()));
  }
  // The load counts as done even when the item list came short.
  return 1;
}

bool CBagSealDlg::BoxNamesLoadedBag() {
  // Compares the normalised box text with the loaded number.
  if (bagseal::ScanNumber(Wide(head_.number->text())) == loadedNumber_) return true;
  Show(With(bagseal::kOtherNumberText, Wide(head_.number->text())));
  head_.number->setFocus();
  return false;
}

void CBagSealDlg::PutListRow(int32_t code, int state) {
  if (quickList == nullptr) return;
  // The row is keyed by the code the procedure returned.
  quickList->AddOrUpdateRecord(code,
                               bagging::BagListRowText(loadedNumber_, Wide(head_.fromAirport->text()),
                                                       Wide(head_.toAirport->text()), state),
                               0, 0);
}

int CBagSealDlg::SealBag() {
  // With no sealable bag loaded, nothing is said or sent.
  if (!sealable_ || bagId_ <= 0) return 0;
  // The bag sealed is the bag shown: a number typed over the loaded one
  // and not yet loaded stops the seal.
  if (!BoxNamesLoadedBag()) return 0;
  // A weight or dimension that is not a number, or a negative one, is
  // refused before anything is sent, as on the bagging form.
  bagging::BagHeaderFields m;
  if (!bagform::ReadMeasures(head_, m)) return 0;
  int32_t code = 0;
  // A failed call shows the link's last error text.
  if (!Call(bagseal::SealBagSql(bagId_, Account(), m.weight, m.length, m.width, m.height), code)) {
    Show(app_ != nullptr ? app_->Link().LastErrorText() : std::u16string());
    return 0;
  }
  // A negative code is a refusal: SealCodeText gives its language text, or 0 for the server's
  // error text.
  if (code < 0) {
    const int text = bagseal::SealCodeText(code);
    Show(text != 0 ? Text(text) : app_->Link().LastErrorText());
    return 0;
  }
  // The list row shows state 1, and the form clears for the next scan.
  PutListRow(code, 1);
  ClearForm();
  return 1;
}

int CBagSealDlg::UnsealBag() {
  // Only a loaded id is checked here. Whether the button is shown at all follows UnsealOffered at
  // load.
  if (bagId_ <= 0) return 0;
  int32_t code = 0;
  if (!Call(bagseal::UnsealBagSql(bagId_, Account()), code)) {
    Show(app_ != nullptr ? app_->Link().LastErrorText() : std::u16string());
    return 0;
  }
  if (code < 0) {
    const int text = bagseal::UnsealCodeText(code);
    Show(text != 0 ? Text(text) : app_->Link().LastErrorText());
    return 0;
  }
  // The row is the unsealed bag's, whatever number was typed over it since.
  PutListRow(code, 0);
  ClearForm();
  return 1;
}

qintptr CBagSealDlg::OnBagPicked(quintptr bagId, qintptr row) {
  int32_t code = 0;
  // The bag id arrives in the message's first parameter. The quick-search row is removed only for
  // a positive code.
  if (Call(bagseal::SealPickedBagSql(static_cast<int32_t>(bagId), Account()), code)) {
    // A refused bag says nothing: its row stays in the list.
    if (code > 0 && quickList != nullptr) quickList->RemoveRecord(code);
  } else {
    Show(app_ != nullptr ? app_->Link().LastErrorText() : std::u16string());
    // The bag list row is removed below only when the code is 0 or more.
    code = serverlink::kProcedureCodeMissing;
  }
  // The message result is always 0.
  if (code >= 0 && bagList_ != nullptr) bagList_->RemoveRow(static_cast<int>(row));
  return 0;
}

BagLabelSources CBagSealDlg::LabelSources() const {
  BagLabelSources s;
  s.bagId = bagId_;
  // Header values come from the edits, so changes made since the load reach the label.
  bagform::PutLabelHeader(bagform::ReadHeader(head_), s);
  s.awbNumber = awb_;
  s.creator = audit_[0];
  s.creationTime = audit_[1];
  s.sealer = audit_[2];
  s.sealTime = audit_[3];
  s.loader = audit_[4];
  s.loadingTime = audit_[5];
  s.itemRows = head_.grid->RowCount();
  s.currentUser = Account();
  return s;
}

int CBagSealDlg::PrintLabels() {
  // With no bag or an empty box, nothing prints.
  if (bagId_ == 0 || head_.number->text().trimmed().isEmpty()) return 0;
  // The label is the loaded bag's: a number typed over it is refused as
  // the seal refuses it.
  if (!BoxNamesLoadedBag()) return 0;
  bagging::BagHeaderFields measures;
  if (!bagform::ReadMeasures(head_, measures)) return 0;
  // The label's piece count is the item list's: none from a list that
  // stopped short.
  if (itemsCut_) {
    Show(bagging::IncompleteListText(static_cast<size_t>(head_.grid->RowCount())));
    return 0;
  }
  // Without a print hook the result is 0. The second-label box asks for both labels.
  return printLabels ? printLabels(LabelSources(), secondLabel_->isChecked()) : 0;
}

void CBagSealDlg::TakeItemWeight() {
  // The items' weight becomes the bag's only from a list read whole (none
  // is read with the skip-items box on).
  if (!itemsWhole_) return;
  head_.weight->setText(QString::number(RoundScaledFine(totals_.actual, 1000) / 1000.0, 'f', 3));
}

void CBagSealDlg::PickSpareText(int n) {
  // Only spares 3 to 5 take a prompt, and only when ChooseCommonPrompt returns 1.
  if (n < 3 || n > 5 || app_ == nullptr) return;
  std::u16string prompt;
  if (app_->ChooseCommonPrompt(prompt) == 1) head_.spares[static_cast<size_t>(n - 1)]->setText(ToQString(prompt));
}

void CBagSealDlg::ExportItems() {
  // An empty grid exports nothing. The file name takes the box's text for %1, not the loaded
  // number.
  if (head_.grid->RowCount() < 1) return;
  head_.grid->ExportAs(Text(400094), With(360093, Wide(head_.number->text())));
}

void CBagSealDlg::OpenQuickSeal() {
  // The list is made once: hidden, given this form to notify, and queried. Later opens only show
  // it again, with no new query.
  if (bagList_ == nullptr) {
    if (app_ == nullptr) return;
    bagList_ = new CBagListDlg(kBagListOpenBags, app_->Link(), this);
    bagList_->setGeometry(250, 100, 762, 428);
    bagList_->hide();
    bagList_->SetNotifyWnd(this);
    bagList_->RunQuery();
  }
  bagList_->show();
}

// ---- messages and keys ----

bool CBagSealDlg::event(QEvent* e) {
  // The bag list reports a picked bag this way, and the result goes back on the message.
  if (auto* m = platform::AsPrivateMessage(e); m && m->Message() == WM_RECORD_PICKED) {
    m->SetResult(OnBagPicked(m->WParam(), m->LParam()));
    return true;
  }
  return QWidget::event(e);
}

bool CBagSealDlg::eventFilter(QObject* watched, QEvent* event) {
  // Only key presses and shortcut overrides are handled here.
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
    return QWidget::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const bool ctrl = key->modifiers() & Qt::ControlModifier;
  const bool inMemo = watched == head_.memo;
  const int k = key->key();
  // The form's keys are Ctrl+S, Ctrl+D, Return, Enter and Escape, plus Up and Down outside the
  // memo.
  const bool ours = (ctrl && (k == Qt::Key_S || k == Qt::Key_D)) || k == Qt::Key_Return ||
                    k == Qt::Key_Enter || k == Qt::Key_Escape ||
                    ((k == Qt::Key_Up || k == Qt::Key_Down) && !inMemo);
  if (event->type() == QEvent::ShortcutOverride) {
    // Accepting the override makes Qt deliver the key as a press here rather than fire a shortcut.
    // Enter in the memo is left alone so it breaks the line.
    if (ours && !(inMemo && (k == Qt::Key_Return || k == Qt::Key_Enter))) event->accept();
    return false;
  }
  // The presses a held key repeats do nothing.
  const bool memoEnter = inMemo && (k == Qt::Key_Return || k == Qt::Key_Enter);
  // Arrows may repeat, and so may Enter in the memo.
  if (ours && k != Qt::Key_Up && k != Qt::Key_Down && !memoEnter && platform::IsHeldRepeat(*key)) return true;
  switch (k) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (inMemo) return false;
      if (watched == head_.number) {
        // Labels print only after a successful load with the print-on-scan box checked.
        if (LoadBag(0) == 1 && printOnScan_->isChecked()) PrintLabels();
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
      // Down inside the grid is left to the grid for moving between rows.
      if (inMemo || watched == head_.grid || watched == head_.grid->viewport()) return false;
      focusNextChild();
      return true;
    case Qt::Key_D:
      if (!ctrl) break;
      ClearForm();
      return true;
    case Qt::Key_S:
      if (!ctrl) break;
      // Ctrl+S tries to seal; refusals are reported inside SealBag.
      SealBag();
      return true;
    default:
      break;
  }
  // Every other key takes the default handling.
  return QWidget::eventFilter(watched, event);
}
