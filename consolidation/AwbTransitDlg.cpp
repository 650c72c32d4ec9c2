/*
 * A modal dialog that loads, edits and saves one master air waybill's transit details: number,
 * flight, take-off time, state, and kSteps step rows. Each step row holds a date, a detail and a
 * place, plus English versions of the detail and place. `fields_` holds the values. Every action
 * first copies the controls into it (ReadControls), changes it through awbtransit, then writes it
 * back (WriteControls). DoModal loads the transit through services_.query before showing the
 * dialog. Only a successful awbtransit::Save closes it with kIdOk, after which the caller reads
 * Fields(). An event filter on every child turns Enter and the arrow keys into focus moves, maps
 * Ctrl+S and Ctrl+D to save and clear, and swallows Esc.
 */
#include "consolidation/AwbTransitDlg.h"

#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/LanguageTable.h"
#include "platform/MessageBox.h"
#include "platform/QtKeyStrokes.h"
#include "platform/QtText.h"
#include "ui/LinkLabel.h"

namespace {

QString Text(int32_t id) { return platform::ToQString(AppLanguage().Text(id)); }
QString TextColon(int32_t id) { return Text(id) + QStringLiteral(":"); }
QString Q(const std::u16string& text) { return platform::ToQString(text); }
std::u16string U(const QString& text) { return platform::FromQString(text); }

// The length limits come from the awbtransit constants and are narrowed to int for QLineEdit.
QLineEdit* Edit(QWidget* parent, size_t limit) {
  auto* edit = new QLineEdit(parent);
  edit->setMaxLength(static_cast<int>(limit));
  return edit;
}

void Warn(const std::u16string& text) {
  platform::ShowMessageBox(text, AppLanguage().Text(20002), platform::kMbOk | platform::kMbIconWarning);
}

}  // namespace

CAwbTransitDlg::CAwbTransitDlg(QWidget* parent, const AwbDeskServices& services,
                               const AwbStatusRecord& record)
    : QDialog(parent), services_(services), record_(record) {
  setWindowTitle(Text(470000));
  using namespace awbtransit;
  auto* outer = new QVBoxLayout(this);

  auto* head = new QGridLayout;
  numberEdit = Edit(this, kNumberLimit);
  flightEdit = Edit(this, kFlightLimit);
  takeOffEdit = Edit(this, kTakeOffLimit);
  stateBox = new QComboBox(this);
  // The combo index equals the state 0..2, matching the status panel.
  for (int s = 0; s < 3; ++s) stateBox->addItem(Q(AppLanguage().AwbStateText(s)));
  head->addWidget(new QLabel(TextColon(30102), this), 0, 0);
  head->addWidget(numberEdit, 0, 1);
  head->addWidget(new QLabel(TextColon(460102), this), 0, 2);
  head->addWidget(flightEdit, 0, 3);
  head->addWidget(new QLabel(Text(470010), this), 1, 0);
  head->addWidget(takeOffEdit, 1, 1);
  head->addWidget(new QLabel(TextColon(460105), this), 1, 2);
  head->addWidget(stateBox, 1, 3);
  outer->addLayout(head);

  auto* steps = new QGridLayout;
  steps->addWidget(new QLabel(Text(470011), this), 0, 0);
  steps->addWidget(new QLabel(Text(470012), this), 0, 1);
  steps->addWidget(new QLabel(Text(470013), this), 0, 2);
  steps->addWidget(new QLabel(Text(470014), this), 0, 3);
  // Row 0 holds the headings, and each step takes two grid rows: 1+2k for date, detail and place,
  // and the next row for the English pair. Step k=2, for example, uses rows 5 and 6.
  for (int k = 0; k < kSteps; ++k) {
    const size_t i = static_cast<size_t>(k);
    const int row = 1 + 2 * k;
    auto* label = new CLinkLabel(QString::number(k + 1) + QStringLiteral("."), this);
    label->SetLinkCursor(HandCursor());
    label->SetTextColor(QColor(0, 0, 160));
    stepLabels[i] = label;
    // Clicking the step's "k+1." label fills step k; k is captured by value for each label.
    connect(label, &CLinkLabel::clicked, this, [this, k] { FillStep(k); });
    dateEdits[i] = Edit(this, kStepDateLimit);
    detailEdits[i] = Edit(this, kDetailLimit);
    placeEdits[i] = Edit(this, kPlaceLimit);
    detailEnglishEdits[i] = Edit(this, kDetailLimit);
    placeEnglishEdits[i] = Edit(this, kPlaceLimit);
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(label);
    dateRow->addWidget(dateEdits[i], 1);
    steps->addLayout(dateRow, row, 0, 1, 2);
    steps->addWidget(detailEdits[i], row, 2);
    steps->addWidget(placeEdits[i], row, 3);
    auto* english = new QLabel(Text(470015), this);
    english->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    steps->addWidget(english, row + 1, 0, 1, 2);
    steps->addWidget(detailEnglishEdits[i], row + 1, 2);
    steps->addWidget(placeEnglishEdits[i], row + 1, 3);
  }
  steps->setColumnMinimumWidth(1, 130);
  steps->setColumnStretch(2, 3);
  steps->setColumnStretch(3, 2);
  outer->addLayout(steps);
  outer->addStretch(1);

  auto* buttons = new QHBoxLayout;
  okButton = new QPushButton(Text(470016), this);
  clearButton = new QPushButton(Text(470017), this);
  cancelButton = new QPushButton(Text(470018), this);
  // No button can become a default, so Enter never presses OK. The event filter turns Enter into a
  // move to the next field instead.
  for (QPushButton* b : {okButton, clearButton, cancelButton}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  buttons->addStretch(1);
  buttons->addWidget(okButton);
  buttons->addWidget(clearButton);
  buttons->addWidget(cancelButton);
  outer->addLayout(buttons);
  connect(okButton, &QPushButton::clicked, this, [this] { SaveTransit(); });
  connect(clearButton, &QPushButton::clicked, this, [this] { ClearTransit(); });
  connect(cancelButton, &QPushButton::clicked, this, [this] { done(platform::kIdCancel); });

  // The filter goes only on the children that exist at this point. Widgets created later would not
  // get the key handling.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
  resize(760, 470);
}

int CAwbTransitDlg::DoModal() {
  // Loading happens before exec, so the controls already hold the stored transit when the dialog
  // appears.
  InitDialog();
  // Any exec result other than kIdOk, such as closing the window, is reported as kIdCancel, so
  // callers see only two answers.
  return exec() == platform::kIdOk ? platform::kIdOk : platform::kIdCancel;
}

void CAwbTransitDlg::InitDialog() {
  LoadTransit();
  numberEdit->setFocus();
}

void CAwbTransitDlg::LoadTransit() {
  std::string reply;
  int sent = 0;
  if (services_.query) sent = services_.query(awbtransit::LoadSql(record_.number), awbtransit::LoadColumnTypes(), reply);
  // With no query service `sent` stays 0. A result of 9 or less, or a reply that ReadTransit
  // rejects, leaves default-constructed fields in the controls.
  if (sent <= 9 || !awbtransit::ReadTransit(reply, record_.number, fields_)) fields_ = awbtransit::TransitFields{};
  WriteControls();
}

bool CAwbTransitDlg::SaveTransit() {
  // Save sends `fields_`, so the typed values are read into it first.
  ReadControls();
  const awbtransit::SaveResult result = awbtransit::Save(services_.execute, fields_);
  switch (result.outcome) {
    case awbtransit::SaveOutcome::kSaved:
      // Only a successful save closes the dialog. Both failures keep it open behind a warning so
      // the user can correct the input.
      done(platform::kIdOk);
      return true;
    case awbtransit::SaveOutcome::kUnknownAwb:
      Warn(AppLanguage().Text(awblist::kUnknownAwbText));
      return false;
    case awbtransit::SaveOutcome::kFailed:
      Warn(result.failure);
      return false;
  }
  // This is reached only for an outcome the switch does not list, and it then acts as a failure.
  return false;
}

void CAwbTransitDlg::ClearTransit() {
  // Reading first means awbtransit::Clear works on the current typed values, not on the last
  // loaded ones.
  ReadControls();
  awbtransit::Clear(fields_);
  WriteControls();
}

void CAwbTransitDlg::FillStep(int n) {
  ReadControls();
  std::u16string prompt;
  // A prompt is passed only when the service exists and reports a choice; otherwise FillStep gets
  // null.
  const bool chosen = services_.chooseCommonPrompt && services_.chooseCommonPrompt(prompt);
  // The services' clock is preferred. The local time in "yyyy-MM-dd HH:mm" is used only when no
  // clock service is given.
  const std::u16string now =
      services_.now ? services_.now()
                    : U(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
  awbtransit::FillStep(fields_, n, chosen ? &prompt : nullptr, now);
  WriteControls();
}

void CAwbTransitDlg::ReadControls() {
  fields_.number = U(numberEdit->text());
  fields_.flight = U(flightEdit->text());
  fields_.takeOffTime = U(takeOffEdit->text());
  // An empty selection (-1) is stored as state 0.
  fields_.state = stateBox->currentIndex() < 0 ? 0 : stateBox->currentIndex();
  for (size_t i = 0; i < awbtransit::kSteps; ++i) {
    fields_.dates[i] = U(dateEdits[i]->text());
    fields_.details[i] = U(detailEdits[i]->text());
    fields_.detailsEnglish[i] = U(detailEnglishEdits[i]->text());
    fields_.places[i] = U(placeEdits[i]->text());
    fields_.placesEnglish[i] = U(placeEnglishEdits[i]->text());
  }
}

void CAwbTransitDlg::WriteControls() {
  numberEdit->setText(Q(fields_.number));
  flightEdit->setText(Q(fields_.flight));
  takeOffEdit->setText(Q(fields_.takeOffTime));
  // A state outside 0..2 shows as 0 here, whereas the status panel shows a blank combo.
  stateBox->setCurrentIndex(fields_.state >= 0 && fields_.state < 3 ? fields_.state : 0);
  for (size_t i = 0; i < awbtransit::kSteps; ++i) {
    dateEdits[i]->setText(Q(fields_.dates[i]));
    detailEdits[i]->setText(Q(fields_.details[i]));
    detailEnglishEdits[i]->setText(Q(fields_.detailsEnglish[i]));
    placeEdits[i]->setText(Q(fields_.places[i]));
    placeEnglishEdits[i]->setText(Q(fields_.placesEnglish[i]));
  }
}

bool CAwbTransitDlg::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // Only key presses and shortcut overrides are examined; every other event takes the normal path.
  if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
    return QDialog::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const int k = key->key();
  const bool ctrl = (key->modifiers() & Qt::ControlModifier) != 0;
  const bool enter = k == Qt::Key_Return || k == Qt::Key_Enter;
  const bool ours = enter || k == Qt::Key_Down || k == Qt::Key_Up || k == Qt::Key_Escape ||
                    (ctrl && (k == Qt::Key_S || k == Qt::Key_D));
  // Returning true for the keys below keeps the watched control from ever seeing them. Line edits
  // therefore never handle Enter, and the dialog never sees Esc.
  if (!ours) return QDialog::eventFilter(watched, event);
  // Accepting the override keeps window shortcuts from taking these keys, so they come back to
  // this filter as a KeyPress.
  if (type == QEvent::ShortcutOverride) {
    event->accept();
    return true;
  }
  // The presses a held key repeats do nothing.
  if (k != Qt::Key_Up && k != Qt::Key_Down && platform::IsHeldRepeat(*key)) return true;
  if (ctrl && k == Qt::Key_S) {
    SaveTransit();
  } else if (ctrl && k == Qt::Key_D) {
    ClearTransit();
  } else if (enter || k == Qt::Key_Down) {
    // Enter and Down both move forward. Held Up and Down keep moving, because the repeat check
    // above exempts them.
    focusNextChild();
  } else if (k == Qt::Key_Up) {
    focusPreviousChild();
  }
  return true;  // Esc is swallowed
}

void CAwbTransitDlg::keyPressEvent(QKeyEvent* event) {
  // With no control holding the focus the moving keys and Esc do nothing,
  // nor the presses a held key repeats.
  const int k = event->key();
  if (platform::IsHeldRepeat(*event)) {
    event->accept();
    return;
  }
  // These keys reach the dialog itself only when no child has focus. Accepting them here keeps
  // QDialog::keyPressEvent from rejecting the dialog on Esc.
  if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Down || k == Qt::Key_Up ||
      k == Qt::Key_Escape) {
    event->accept();
    return;
  }
  // Ctrl+S and Ctrl+D do the same as in the event filter, for when the dialog itself has the
  // focus.
  if ((event->modifiers() & Qt::ControlModifier) != 0 && k == Qt::Key_S) {
    SaveTransit();
    return;
  }
  if ((event->modifiers() & Qt::ControlModifier) != 0 && k == Qt::Key_D) {
    ClearTransit();
    return;
  }
  QDialog::keyPressEvent(event);
}
