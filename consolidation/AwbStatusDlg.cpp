/*
 * The side panel that shows and edits one master air waybill's number, flight and state, kept in
 * `record`. InitPanel must run first: it stores the services, sets the captions and the three
 * state entries, and then clears the panel. ShowRecord fills the controls from `record` and
 * enables the buttons. ClearPanel zeroes the row key and disables every button except apportion. A
 * save through awblist::SaveStatus, or an OK from the modal transit dialog, writes the result back
 * into `record` and sends it to `pageWindow` as a WM_PAGE_NOTIFY notice.
 */
#include "consolidation/AwbStatusDlg.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include "common/LanguageTable.h"
#include "platform/MessageBox.h"
#include "platform/QtMessages.h"
#include "platform/QtText.h"
#include "ui/ViewPage.h"

namespace {

QString Text(int32_t id) { return platform::ToQString(AppLanguage().Text(id)); }
QString TextColon(int32_t id) { return Text(id) + QStringLiteral(":"); }
std::u16string U(const QString& text) { return platform::FromQString(text); }

void Warn(const std::u16string& text) {
  platform::ShowMessageBox(text, AppLanguage().Text(20002), platform::kMbOk | platform::kMbIconWarning);
}

}  // namespace

// Every control sits at fixed pixel geometry. The three captions have no member and are found
// again by object name in InitPanel, so those object names must not change.
CAwbStatusDlg::CAwbStatusDlg(QWidget* parent) : QWidget(parent) {
  iconButton = new QToolButton(this);
  iconButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  iconButton->setIconSize(QSize(32, 32));
  iconButton->setAutoRaise(true);
  iconButton->setGeometry(8, 8, 40, 40);

  auto* numberCaption = new QLabel(this);
  numberCaption->setObjectName(QStringLiteral("numberCaption"));
  numberCaption->setGeometry(8, 60, 104, 22);
  numberEdit = new QLineEdit(this);
  numberEdit->setMaxLength(30);
  numberEdit->setGeometry(112, 60, 120, 22);
  auto* flightCaption = new QLabel(this);
  flightCaption->setObjectName(QStringLiteral("flightCaption"));
  flightCaption->setGeometry(8, 90, 104, 22);
  flightEdit = new QLineEdit(this);
  flightEdit->setMaxLength(15);
  flightEdit->setGeometry(112, 90, 120, 22);
  auto* stateCaption = new QLabel(this);
  stateCaption->setObjectName(QStringLiteral("stateCaption"));
  stateCaption->setGeometry(8, 120, 104, 22);
  stateBox = new QComboBox(this);
  stateBox->setGeometry(112, 120, 120, 24);

  saveStateButton = new QPushButton(this);
  saveStateButton->setGeometry(8, 160, 222, 30);
  apportionButton = new QPushButton(this);
  apportionButton->setGeometry(8, 200, 222, 30);
  attachmentsButton = new QPushButton(this);
  attachmentsButton->setGeometry(8, 240, 222, 30);
  transitButton = new QPushButton(this);
  transitButton->setGeometry(8, 280, 222, 30);
  for (QPushButton* b : {saveStateButton, apportionButton, attachmentsButton, transitButton})
    b->setAutoDefault(false);
  connect(saveStateButton, &QPushButton::clicked, this, [this] { SaveStatus(); });
  connect(apportionButton, &QPushButton::clicked, this, [this] { RequestApportion(); });
  connect(attachmentsButton, &QPushButton::clicked, this, [this] { OpenAttachments(); });
  connect(transitButton, &QPushButton::clicked, this, [this] { EditTransit(); });
}

void CAwbStatusDlg::InitPanel(const AwbDeskServices& services) {
  services_ = services;
  findChild<QLabel*>(QStringLiteral("numberCaption"))->setText(TextColon(30102));
  findChild<QLabel*>(QStringLiteral("flightCaption"))->setText(TextColon(460102));
  findChild<QLabel*>(QStringLiteral("stateCaption"))->setText(TextColon(460105));
  saveStateButton->setText(Text(460010));
  apportionButton->setText(Text(460011));
  attachmentsButton->setText(Text(460012));
  transitButton->setText(Text(460013));
  stateBox->clear();
  // The combo's index is the state itself (0, 1 or 2). ShowRecord and SaveStatus both rely on this
  // one-to-one mapping.
  for (int s = 0; s < 3; ++s) stateBox->addItem(platform::ToQString(AppLanguage().AwbStateText(s)));
  // This flag is cached so that EnableButtons leaves the hidden attachments button alone when
  // attachments are not allowed.
  attachmentsAllowed = services_.attachmentsAllowed;
  attachmentsButton->setVisible(attachmentsAllowed);
  ClearPanel();
}

void CAwbStatusDlg::EnableButtons(bool on) {
  saveStateButton->setEnabled(on);
  transitButton->setEnabled(on);
  if (attachmentsAllowed) attachmentsButton->setEnabled(on);
}

void CAwbStatusDlg::ShowRecord() {
  // A state outside 0..2 selects nothing (index -1). A record with state 5, for example, shows a
  // blank combo, and SaveStatus would then read -1 as the state.
  stateBox->setCurrentIndex(record.state >= 0 && record.state < 3 ? record.state : -1);
  numberEdit->setText(platform::ToQString(record.number));
  flightEdit->setText(platform::ToQString(record.flight));
  EnableButtons(true);
}

void CAwbStatusDlg::ClearPanel() {
  // A row key of 0 marks that no record is loaded. This same key is what SaveStatus passes to
  // awblist::SaveStatus.
  record.rowKey = 0;
  stateBox->setCurrentIndex(0);
  numberEdit->clear();
  flightEdit->clear();
  EnableButtons(false);
  // Apportion stays usable with no record loaded, because it only sends a notice with a null
  // record.
  apportionButton->setEnabled(true);
}

void CAwbStatusDlg::Notify(int kind, AwbStatusRecord* rec) {
  // Without a page window every notice is dropped silently.
  if (pageWindow == nullptr) return;
  // The notice kind travels as the first parameter and a pointer to this panel's own `record` (or
  // null) as the second. The pointer stays valid only while the panel exists.
  platform::SendPrivateMessage(pageWindow, WM_PAGE_NOTIFY, static_cast<quintptr>(kind),
                               reinterpret_cast<qintptr>(rec));
}

void CAwbStatusDlg::SaveStatus() {
  const int state = stateBox->currentIndex();
  const std::u16string number = U(numberEdit->text());
  const awblist::SaveResult result =
      awblist::SaveStatus(services_.execute, record.rowKey, state, number);
  switch (result.outcome) {
    case awblist::SaveOutcome::kNothingSent:
      return;
    case awblist::SaveOutcome::kSaved:
      // The record is repointed and its state set before Notify, so the receiver sees the saved
      // values. ClearPanel runs only afterwards, because it zeroes rowKey in the same record the
      // pointer names.
      awblist::PointRecordAt(record, number);
      record.state = state;
      Notify(kAwbNoticeStateSaved, &record);
      ClearPanel();
      return;
    case awblist::SaveOutcome::kUnknownAwb:
      // An unknown waybill and a failed save both leave the panel and the record unchanged. Only
      // the warning text differs.
      Warn(AppLanguage().Text(awblist::kUnknownAwbText));
      return;
    case awblist::SaveOutcome::kFailed:
      Warn(result.failure);
      return;
  }
}

void CAwbStatusDlg::RequestApportion() { Notify(kAwbNoticeApportion, nullptr); }

void CAwbStatusDlg::EditTransit() {
  CAwbTransitDlg dlg(this, services_, record);
  // `runningTransit` points at the stack-allocated dialog only while DoModal runs. It is reset
  // right after, so it never outlives the dialog.
  runningTransit = &dlg;
  const int answer = dlg.DoModal();
  runningTransit = nullptr;
  // On Cancel the record stays as it was and no notice goes out.
  if (answer != platform::kIdOk) return;
  const awbtransit::TransitFields& fields = dlg.Fields();
  awblist::PointRecordAt(record, fields.number);
  record.state = fields.state;
  record.flight = fields.flight;
  record.takeOffTime = fields.takeOffTime;
  Notify(kAwbNoticeTransitSaved, &record);
}

void CAwbStatusDlg::OpenAttachments() {
  // The attachments use the trimmed text of the edit, not record.number, so they follow whatever
  // number is typed. An empty number or a missing service does nothing.
  const std::u16string number = U(numberEdit->text().trimmed());
  if (number.empty() || !services_.openAttachments) return;
  services_.openAttachments(this, number);
}
