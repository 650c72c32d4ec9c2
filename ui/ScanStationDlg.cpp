/*
 * A Qt dialog around CScanStation. Pressing Enter in the inner or transfer box, or clicking
 * confirm, reads the weight box and runs the matching step, and Apply then puts the outcome on the
 * boxes and the status line. The station's doors are filled here: tones come from the sound
 * service, prints go through CPrintDoors with a message box on failure, commits go through
 * TouchStoreOrTell, and notices are sent to target as kWmWeightUpdated. The scale reader is opened
 * at construction and again whenever the weight box takes focus in a weighing mode. Its port
 * messages reach event(), which fills the weight box.
 */
#include "ui/ScanStationDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/LanguageTable.h"
#include "common/TypedNumber.h"
#include "devices/PortMessages.h"
#include "devices/ScaleReader.h"
#include "devices/ScaleSettingsForm.h"
#include "devices/SoundService.h"
#include "platform/MessageBox.h"
#include "platform/QtKeyStrokes.h"
#include "platform/QtMessages.h"
#include "platform/QtText.h"
#include "ui/ScaleReadingBox.h"
#include "ui/TypedNumberBox.h"
#include "print/PrintDoors.h"
#include "refdata/RecordStores.h"
#include "refdata/StoreCommit.h"
#include "ui/ViewPage.h"

namespace {
constexpr int kTextCaption = 670040;
constexpr int kTextInner = 670041;
constexpr int kTextTransfer = 670042;
constexpr int kTextOptions = 670043;
constexpr int kTextWeigh = 670044;
constexpr int kTextPrint = 670045;
constexpr int kTextRelabel = 670046;
constexpr int kTextWeight = 670016;
constexpr int kTextConfirm = 670047;
constexpr int kTextClose = 670048;
constexpr int kTextNotPrinted = 670049;
// This caps both number boxes at 30 characters.
constexpr int kNumberLength = 30;

QString T(int id) { return platform::ToQString(AppLanguage().Text(id)); }

bool IsEnter(const QKeyEvent* key) {
  return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}
}  // namespace

CScanStationDlg::CScanStationDlg(CWaybillRecordTable& store, CScaleReader& reader,
                                 CSoundService& sounds, CPrintDoors* doors, QWidget* parent)
    : QDialog(parent),
      reader_(reader),
      sounds_(sounds),
      station_(store, CScanStation::Doors{
                          [&sounds](int hertz, int ms) { sounds.PlayTone(hertz, ms); },
                          [doors](int32_t id) {
                            // Without print doors nothing prints and no message is shown.
                            if (doors == nullptr) return false;
                            // A nonzero PrintWaybill result counts as printed; any other result
                            // shows the not-printed message and counts as not made.
                            if (doors->PrintWaybill(id, 0, 0, 1, u"") != 0) return true;
                            platform::ShowMessageBox(AppLanguage().Text(kTextNotPrinted), {},
                                                     platform::kMbOk | platform::kMbIconError);
                            return false;
                          },
                          // In-place edits are flushed: the weight or number
                          // is on the disk before the row is coloured.
                          [&store] { return TouchStoreOrTell(store); },
                          [this](int32_t id, int32_t grams) {
                            // Notices are sent only while target is set, with the record id as the
                            // first parameter and the grams as the second.
                            if (target)
                              platform::SendPrivateMessage(target, kWmWeightUpdated,
                                                           static_cast<quintptr>(id), grams);
                          }}) {
  setWindowTitle(T(kTextCaption));
  inner_ = new QLineEdit(this);
  inner_->setObjectName("inner");
  inner_->setMaxLength(kNumberLength);
  transfer_ = new QLineEdit(this);
  transfer_->setObjectName("transfer");
  transfer_->setMaxLength(kNumberLength);
  weighBox_ = new QCheckBox(T(kTextWeigh), this);
  printBox_ = new QCheckBox(T(kTextPrint), this);
  relabelBox_ = new QCheckBox(T(kTextRelabel), this);
  // All three options start ticked, which matches the station's first mode, kWeigh + kPrint +
  // kRelabel (111).
  for (QCheckBox* box : {weighBox_, printBox_, relabelBox_}) {
    box->setChecked(true);
    connect(box, &QCheckBox::clicked, this, &CScanStationDlg::OnOptionClicked);
  }
  weight_ = new QLineEdit(QStringLiteral("0"), this);
  weight_->setObjectName("weight");
  status_ = new QLabel(this);
  status_->setObjectName("status");
  QFont statusFont = status_->font();
  statusFont.setPointSize(18);
  status_->setFont(statusFont);
  status_->setStyleSheet(QStringLiteral("color: rgb(0,255,0); background-color: black;"));
  status_->setMinimumHeight(QFontMetrics(statusFont).height() + 8);
  confirm_ = new QPushButton(T(kTextConfirm), this);
  confirm_->setObjectName("confirm");
  // Confirm does not become the default button when it takes focus; close stays the default.
  confirm_->setAutoDefault(false);
  close_ = new QPushButton(T(kTextClose), this);
  close_->setObjectName("close");
  close_->setDefault(true);
  connect(close_, &QPushButton::clicked, this, &QDialog::accept);
  connect(confirm_, &QPushButton::clicked, this, [this] {
    double weight = 0;
    // A refused weight text stops the step before the station runs, so no record changes.
    if (!ReadWeight(weight)) return;
    Apply(station_.ConfirmStep(platform::FromQString(inner_->text()),
                               platform::FromQString(transfer_->text()), weight));
  });
  // The filter catches Enter in the number boxes and focus on the weight box.
  for (QLineEdit* edit : {inner_, transfer_, weight_}) edit->installEventFilter(this);

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(T(kTextInner), this), 0, 0);
  grid->addWidget(inner_, 0, 1, 1, 3);
  grid->addWidget(new QLabel(T(kTextTransfer), this), 1, 0);
  grid->addWidget(transfer_, 1, 1, 1, 3);
  grid->addWidget(new QLabel(T(kTextOptions), this), 2, 0);
  grid->addWidget(weighBox_, 2, 1);
  grid->addWidget(printBox_, 2, 2);
  grid->addWidget(relabelBox_, 2, 3);
  grid->addWidget(new QLabel(T(kTextWeight), this), 3, 0);
  grid->addWidget(weight_, 3, 1, 1, 3);
  grid->addWidget(status_, 4, 0, 1, 4);
  grid->setColumnStretch(1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(confirm_);
  buttons->addStretch(1);
  buttons->addWidget(close_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  setMinimumWidth(420);

  // The reader is given this dialog, whose event() handles the port's messages.
  reader_.Open(this);
  inner_->setFocus();
}

bool CScanStationDlg::ReadWeight(double& weight) {
  // Only a step that weighs takes the weight: then a text that is not wholly
  // a number is refused and the record keeps its weight.
  if (station_.Mode() % 10 == CScanStation::kWeigh &&
      !TypedBoxReads(weight_, false, AppLanguage().Text(kTextWeight)))
    return false;
  // In modes without weighing, the text is parsed without a check; Weigh ignores it there anyway,
  // because the mode's units digit is 0.
  weight = TypedDecimal(weight_->text().toStdU16String());
  return true;
}

void CScanStationDlg::OnOptionClicked() {
  bool weigh = weighBox_->isChecked();
  // SetOptions can turn weighing back on when nothing is ticked, so the weigh box is set from its
  // answer.
  station_.SetOptions(weigh, printBox_->isChecked(), relabelBox_->isChecked());
  weighBox_->setChecked(weigh);
  inner_->setFocus();
}

void CScanStationDlg::Apply(const CScanStation::Outcome& outcome) {
  // The status line is cleared before a new status is set, so the new text wins, and focus is set
  // before the selection.
  if (outcome.clearStatus) status_->clear();
  if (!outcome.status.empty()) status_->setText(platform::ToQString(outcome.status));
  if (outcome.clearInner) inner_->clear();
  if (outcome.clearTransfer) transfer_->clear();
  auto field = [this](CScanStation::Field f) -> QLineEdit* {
    if (f == CScanStation::Field::kInner) return inner_;
    if (f == CScanStation::Field::kTransfer) return transfer_;
    return nullptr;
  };
  if (QLineEdit* edit = field(outcome.focus)) edit->setFocus();
  if (QLineEdit* edit = field(outcome.select)) edit->selectAll();
}

bool CScanStationDlg::eventFilter(QObject* watched, QEvent* event) {
  // Enter in the inner or transfer box is consumed here (the filter returns true), so it runs a
  // step and goes no further.
  if (event->type() == QEvent::KeyPress && IsEnter(static_cast<QKeyEvent*>(event))) {
    // The presses a held key repeats do nothing.
    if ((watched == inner_ || watched == transfer_) && platform::IsHeldRepeat(*static_cast<QKeyEvent*>(event)))
      return true;
    double weight = 0;
    if (watched == inner_) {
      // When the weight is refused, the boxes stay as they are.
      if (ReadWeight(weight)) Apply(station_.InnerStep(platform::FromQString(inner_->text()), weight));
      return true;
    }
    if (watched == transfer_) {
      if (ReadWeight(weight))
        Apply(station_.TransferStep(platform::FromQString(transfer_->text()), weight));
      return true;
    }
  }
  // The reader is opened again each time the weight box gains focus while weighing is on.
  if (watched == weight_ && event->type() == QEvent::FocusIn &&
      station_.Mode() % 10 == CScanStation::kWeigh) {
    reader_.Open(this);
  }
  return QDialog::eventFilter(watched, event);
}

void CScanStationDlg::keyPressEvent(QKeyEvent* event) {
  // Escape never closes the dialog here, and Enter with no focused widget is dropped as well.
  if (event->key() == Qt::Key_Escape || (IsEnter(event) && focusWidget() == nullptr)) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool CScanStationDlg::event(QEvent* event) {
  // The fail sound plays first; ShowScaleReading then empties the box and shows the message.
  if (IsScaleGone(event)) sounds_.PlayResultSound(1);
  // Port messages stop here; every other event goes on to QDialog.
  if (ShowScaleReading(event, reader_, weight_)) return true;
  return QDialog::event(event);
}
