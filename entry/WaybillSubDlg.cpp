/*
 * Builds the side panes and the cash-on-delivery amounts dialog that waybill entry forms open
 * beside their main fields. CWaybillPane puts caption and edit rows in a two-column grid and
 * filters each edit's keys: Ctrl+S calls onSave, Esc is swallowed, and Enter, Down and Up move
 * focus. CExtraNumbersDlg and CSpareFieldsDlg are panes with fixed rows. CCodFreightDlg copies its
 * four public amounts into edits when shown and writes them back only when accept finds every text
 * a number and ConfirmCodAmounts returns 0.
 */
#include "entry/WaybillSubDlg.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/LanguageTable.h"
#include "common/TypedNumber.h"
#include "entry/FullFormSave.h"
#include "platform/MessageBox.h"
#include "platform/QtKeyStrokes.h"
#include "platform/QtText.h"
#include "ui/LinkLabel.h"

namespace {

QString Q(std::u16string_view text) { return platform::ToQString(text); }

std::u16string T(int id, std::u16string_view fallback) { return AppLanguage().Text(id, fallback); }

// The captions of the four amounts of the cash-on-delivery dialog.
constexpr std::u16string_view kCaptions[4] = {u"到付总运费", u"向客户结算", u"代收总货款",
                                              u"向客户结算"};

// Enter, Down, Up and Esc of the small dialogs; true when consumed.
bool MoveKey(QObject* watched, QKeyEvent* key) {
  // Return, keypad Enter and Down become Tab, and Up becomes Backtab; any other key is left to the
  // caller.
  int tab = 0;
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down: tab = Qt::Key_Tab; break;
    case Qt::Key_Up: tab = Qt::Key_Backtab; break;
    default: return false;
  }
  // The made-up stroke goes to the watched edit, so focus follows the same tab order a typed Tab
  // would. The original key is consumed.
  QKeyEvent move(QEvent::KeyPress, tab, tab == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
  QCoreApplication::sendEvent(watched, &move);
  return true;
}

}  // namespace

CWaybillPane::CWaybillPane(QWidget* parent) : QWidget(parent) {
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setVerticalSpacing(3);
}

QLineEdit* CWaybillPane::AddField(int row, int captionId, std::u16string_view caption, int maxChars,
                                  bool picksPhrase) {
  auto* layout = static_cast<QGridLayout*>(this->layout());
  auto* edit = new QLineEdit(this);
  edit->setMaxLength(maxChars);
  // The pane filters its own edits' keys in eventFilter.
  edit->installEventFilter(this);
  QWidget* label = nullptr;
  if (picksPhrase) {
    auto* link = new CLinkLabel(Q(T(captionId, caption)), this);
    link->SetLinkCursor(Qt::PointingHandCursor);
    // The edit is overwritten only when a choosePhrase hook exists and returns true, so a
    // cancelled pick keeps the text.
    connect(link, &CLinkLabel::clicked, this, [this, edit] {
      std::u16string phrase;
      if (choosePhrase && choosePhrase(phrase)) edit->setText(Q(phrase));
    });
    label = link;
  } else {
    label = new QLabel(Q(T(captionId, caption)), this);
  }
  layout->addWidget(label, row, 0);
  layout->addWidget(edit, row, 1);
  return edit;
}

bool CWaybillPane::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->modifiers() & Qt::ControlModifier) && key->key() == Qt::Key_S) {
      // Auto-repeated strokes are skipped, so holding Ctrl+S starts one save; the stroke is
      // consumed even without an onSave hook.
      if (onSave && !platform::IsHeldRepeat(*key)) onSave();  // once a stroke
      return true;
    }
    if (key->key() == Qt::Key_Escape) return true;
    // Only unmodified keys are translated, so Shift+Enter or Ctrl+Down keep their usual meaning.
    if (key->modifiers() == Qt::NoModifier && MoveKey(watched, key)) return true;
  }
  return QWidget::eventFilter(watched, event);
}

CExtraNumbersDlg::CExtraNumbersDlg(QWidget* parent) : CWaybillPane(parent) {
  transferNo = AddField(0, 30003, u"转单号", 30, false);
  referenceNo = AddField(1, 30041, u"参考号", 30, false);
  customsNo = AddField(2, 30045, u"报关号", 30, false);
  reserveText = AddField(3, 30050, u"预留", 30, true);
  reserveNumber = AddField(4, 30023, u"预留数", 11, false);
  // A stretching empty row under the five fields keeps them packed at the top.
  static_cast<QGridLayout*>(layout())->setRowStretch(5, 1);
}

void CExtraNumbersDlg::Clear() {
  for (QLineEdit* e : {transferNo, referenceNo, customsNo, reserveText}) e->clear();
  // The reserve number starts as "0", not empty like the four text fields.
  reserveNumber->setText(QStringLiteral("0"));
}

CSpareFieldsDlg::CSpareFieldsDlg(QWidget* parent) : CWaybillPane(parent) {
  // Rows 0 to 4 take captions 30052 to 30056; the last field accepts 254 characters, the others
  // 62.
  for (int k = 0; k < 5; ++k)
    spare[k] = AddField(k, 30052 + k, u"备用", k == 4 ? 254 : 62, true);
  static_cast<QGridLayout*>(layout())->setRowStretch(5, 1);
}

void CSpareFieldsDlg::Clear() {
  for (QLineEdit* e : spare) e->clear();
}

CCodFreightDlg::CCodFreightDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(Q(T(22683, u"到付运费及代收货款管理")));
  auto* layout = new QGridLayout(this);
  for (int k = 0; k < 4; ++k) {
    layout->addWidget(new QLabel(Q(T(22684 + k, kCaptions[k])), this), k, 0);
    edits_[k] = new QLineEdit(this);
    edits_[k]->installEventFilter(this);
    layout->addWidget(edits_[k], k, 1);
  }
  auto* buttons = new QHBoxLayout();
  auto* ok = new QPushButton(Q(T(22688, u"确定")), this);
  auto* rewrite = new QPushButton(Q(T(22689, u"重写")), this);
  auto* quit = new QPushButton(Q(T(22690, u"退出")), this);
  // With no auto-default button, Enter in an edit cannot press a button; the filter turns it into
  // a focus move.
  ok->setAutoDefault(false);
  rewrite->setAutoDefault(false);
  quit->setAutoDefault(false);
  buttons->addWidget(ok);
  buttons->addWidget(rewrite);
  buttons->addWidget(quit);
  layout->addLayout(buttons, 4, 0, 1, 2);
  connect(ok, &QPushButton::clicked, this, &CCodFreightDlg::accept);
  connect(rewrite, &QPushButton::clicked, this, &CCodFreightDlg::Rewrite);
  connect(quit, &QPushButton::clicked, this, &QDialog::reject);
}

void CCodFreightDlg::Show() {
  const double values[4] = {freightTotal, freightSettled, codTotal, codSettled};
  for (int k = 0; k < 4; ++k) edits_[k]->setText(QString::number(values[k], 'f', 2));
  // The second amount stays visible but is editable only when freightCollect is nonzero.
  edits_[1]->setEnabled(freightCollect != 0);
}

// Show runs before each exec, so the edits start from the current amounts, not from text abandoned
// last time.
int CCodFreightDlg::exec() {
  Show();
  return QDialog::exec();
}

// The public amounts themselves are zeroed, so they stay 0 even if the dialog is then left with
// Quit.
void CCodFreightDlg::Rewrite() {
  freightTotal = freightSettled = codTotal = codSettled = 0;
  Show();
}

void CCodFreightDlg::accept() {
  // Each amount must read as a number: a text such as "120元" or "12,50" is
  // refused naming its edit, never taken as 0 (which the check below would
  // then turn into the total).
  double v[4];
  for (int k = 0; k < 4; ++k) {
    const std::u16string text = edits_[k]->text().toStdU16String();
    const std::u16string refusal = FullFormNumberRefusal(text, false, T(22684 + k, kCaptions[k]));
    if (!refusal.empty()) {
      ShowFullFormError(refusal);
      edits_[k]->setFocus();
      edits_[k]->selectAll();
      return;
    }
    v[k] = TypedDecimal(text);
  }
  // 0 means the amounts pass; 1 selects text 22691, any other value 22692, and nothing is stored.
  const int check = ConfirmCodAmounts(freightCollect != 0, v[0], v[1], v[2], v[3]);
  if (check != 0) {
    platform::ShowMessageBox(check == 1 ? T(22691, u"到付运费错误：下家结算小于向客户返款。")
                                        : T(22692, u"返还客户货款错误：大于实收代收货款。"),
                             T(20003, u"提示"), platform::kMbOk | platform::kMbIconWarning);
    return;
  }
  // The amounts change only after every check passed; Show then rewrites the edits with two
  // decimals, e.g. "12.5" becomes "12.50".
  freightTotal = v[0];
  freightSettled = v[1];
  codTotal = v[2];
  codSettled = v[3];
  Show();
  QDialog::accept();
}

bool CCodFreightDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() == Qt::NoModifier && MoveKey(watched, key)) return true;
  }
  return QDialog::eventFilter(watched, event);
}
