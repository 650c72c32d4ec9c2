/*
 * Runs the hand-over scanning form. The operator picks a next carrier, then scans or imports
 * parcel numbers, and each number goes to the shared SendToNextCarrier logic with the form's
 * weight, batch text and settings. Numbers arrive by Enter in the number box, from imported lists,
 * from master-AWB picks and from WM_SEND_RECORD requests, and all of them pass through the member
 * SendToNextCarrier. That member leaves lastRecordId_ and message_ for its caller. A successful
 * hand-over notifies the camera and page windows by private messages and may print a waybill and
 * invoice copies, while the scale feeds the weight box through port messages.
 */
#include "shipping/HandOverForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

#include <cstdio>

#include "common/FieldCheck.h"
#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "common/TypedNumber.h"
#include "common/WideText.h"
#include "devices/PortMessages.h"
#include "platform/MessageBox.h"
#include "platform/ProgramEnding.h"
#include "platform/QtKeyStrokes.h"
#include "platform/QtText.h"
#include "platform/QtWaitForWork.h"
#include "refdata/Dictionaries.h"
#include "print/PrintDoors.h"
#include "shell/BrantleClientApp.h"
#include "shipping/HandOverDialogs.h"
#include "ui/LinkLabel.h"
#include "ui/ListPickDlg.h"
#include "ui/ScaleReadingBox.h"
#include "ui/TypedNumberBox.h"
#include "ui/ViewHost.h"
#include "ui/ViewPage.h"

using platform::ToQString;
using ToU16Fn = std::u16string (*)(const QString&);
// Converts a box's Qt text to the UTF-16 strings the hand-over logic takes; used wherever the form
// reads a field.
constexpr ToU16Fn ToU16 = &platform::FromQString;

namespace {

// Takes the text by value, so the trim works on a copy and the caller's number stays as typed.
std::u16string Trimmed(std::u16string text) { return TrimW(text); }

std::u16string Text(int id) { return AppLanguage().Text(id); }
QString QText(int id) { return ToQString(Text(id)); }

// The captions naming the weight and the invoice copies boxes.
constexpr int kWeighingText = 200006;
constexpr int kCopiesText = 200013;

// Green and red tell the two number modes apart (see SetNumberMode); blue marks the carrier
// caption and the transfer-list link.
const QColor kGreen(0, 128, 0);
const QColor kRed(200, 0, 0);
const QColor kBlue(0, 0, 255);

}  // namespace

// Build must run first, since ToggleNumberMode paints the star and caption labels it creates.
// Without an app the print callbacks stay empty, and OnGo tests them before calling.
CSendScanDlg::CSendScanDlg(CBrantleClientApp* app, QWidget* parent) : QWidget(parent), app_(app) {
  Build();
  ReadSettings();
  if (app_ != nullptr) {
    // The lambdas capture the app pointer, not the form, so they only need the app to outlive
    // their calls.
    printWaybill = [app](int32_t id) { return app->PrintDoors().PrintOneWaybill(id); };
    printInvoice = [app](int32_t id, int copies) {
      return app->PrintDoors().PrintOneInvoice(id, copies);
    };
  }
  ToggleNumberMode();  // a new form numbers by internal number
}

CSendScanDlg::~CSendScanDlg() {
  // Only a scale this form opened is closed, so a form that never weighed leaves the shared scale
  // reader alone.
  if (scaleOpen_ && app_ != nullptr) app_->ScaleReader().Close();
}

void CSendScanDlg::Build() {
  // Widgets sit at fixed pixel positions inside a 310 by 660 area, so moving one means checking
  // its neighbours by hand.
  resize(310, 660);
  auto link = [this](int x, int y, int w, const QColor& color) {
    auto* label = new CLinkLabel(this);
    label->setGeometry(x, y, w, 20);
    label->SetTextColor(color);
    label->SetLinkCursor(Qt::PointingHandCursor);
    return label;
  };
  auto edit = [this](int x, int y, int w, int maxLength) {
    auto* e = new QLineEdit(this);
    e->setGeometry(x, y, w, 24);
    e->setMaxLength(maxLength);
    return e;
  };

  carrierCaption_ = link(8, 10, 90, kBlue);
  carrierCaption_->setText(QText(200001));
  carrierEdit_ = edit(100, 8, 200, 63);
  carrierEdit_->setReadOnly(true);
  // The carrier is only set through the caption link and OnChooseCarrier, so the box is read-only.
  carrierEdit_->setStyleSheet("QLineEdit{color:rgb(255,0,0);background:rgb(240,255,240);}");

  batchCaption_ = link(8, 42, 90, palette().color(QPalette::WindowText));
  batchCaption_->setText(QText(200002));
  batchEdit_ = edit(100, 40, 130, 20);
  listBatchButton_ = new QPushButton(QText(200003), this);
  listBatchButton_->setGeometry(234, 40, 66, 24);

  weighingCheck_ = new QCheckBox(QText(200006), this);
  weighingCheck_->setGeometry(8, 74, 90, 22);
  // The weight box stays read-only until weighing is checked, and its 0.00 text is what a send
  // carries when no scale is used.
  weightEdit_ = edit(100, 72, 130, 16);
  weightEdit_->setReadOnly(true);
  weightEdit_->setText("0.00");
  weightEdit_->setStyleSheet("QLineEdit{color:rgb(0,0,255);background:rgb(240,255,240);}");
  weightLabel_ = new QLabel(QText(200005), this);
  weightLabel_->setGeometry(234, 74, 66, 20);

  // The star and the number caption get their text and colour from SetNumberMode, not here.
  starLabel_ = link(8, 108, 20, kRed);
  numberCaption_ = link(28, 108, 70, kRed);
  numberEdit_ = edit(8, 132, 222, 60);
  // The event filter turns Enter in this box into OnGo; see eventFilter.
  numberEdit_->installEventFilter(this);
  goButton_ = new QPushButton(QText(22201), this);
  goButton_->setGeometry(234, 132, 66, 24);

  internalListLabel_ = link(8, 166, 70, kGreen);
  internalListLabel_->setText(QText(200007));
  transferListLabel_ = link(84, 166, 70, kBlue);
  transferListLabel_->setText(QText(200008));
  masterAwbButton_ = new QPushButton(QText(200009), this);
  masterAwbButton_->setGeometry(160, 162, 140, 26);

  waybillPrintCheck_ = new QCheckBox(QText(200014), this);
  waybillPrintCheck_->setGeometry(8, 200, 150, 22);
  copiesLabel_ = new QLabel(QText(200013), this);
  copiesLabel_->setGeometry(160, 202, 90, 20);
  copiesEdit_ = edit(254, 200, 46, 2);
  // Zero copies means OnGo prints no invoice after a hand-over.
  copiesEdit_->setText("0");

  cancelBatchButton_ = new QPushButton(QText(22200), this);
  cancelBatchButton_->setGeometry(8, 236, 292, 28);
  // Stays hidden until ShowCancelButton shows it, and OnCancelBatch hides it again.
  cancelBatchButton_->hide();

  noteLabel_ = new QLabel(QText(200015), this);
  noteLabel_->setGeometry(8, 276, 292, 120);
  noteLabel_->setWordWrap(true);
  noteLabel_->setAlignment(Qt::AlignTop | Qt::AlignLeft);

  connect(carrierCaption_, &CLinkLabel::clicked, this, [this] { OnChooseCarrier(); });
  connect(starLabel_, &CLinkLabel::clicked, this, [this] { ToggleNumberMode(); });
  connect(numberCaption_, &CLinkLabel::clicked, this, [this] { OnQueryRecords(); });
  connect(internalListLabel_, &CLinkLabel::clicked, this, [this] { SendNumberList(0); });
  connect(transferListLabel_, &CLinkLabel::clicked, this, [this] { SendNumberList(1); });
  connect(goButton_, &QPushButton::clicked, this, [this] { OnGo(); });
  connect(listBatchButton_, &QPushButton::clicked, this, [this] { OnListBatch(); });
  connect(cancelBatchButton_, &QPushButton::clicked, this, [this] { OnCancelBatch(); });
  connect(masterAwbButton_, &QPushButton::clicked, this, [this] { SendByMasterAwb(); });
  connect(weighingCheck_, &QCheckBox::toggled, this, [this] { OnEnableWeighing(); });
  // A scale that went away is opened again when the weight field gets the
  // focus.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now == weightEdit_ && weighingCheck_->isChecked() && !scaleOpen_) OpenScale();
  });
  // No button is a default, so Enter never presses one: keyPressEvent moves the focus instead, and
  // the number box's filter runs OnGo.
  for (QPushButton* b : {goButton_, listBatchButton_, cancelBatchButton_, masterAwbButton_}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }
}

void CSendScanDlg::ReadSettings() {
  // Without an app the settings keep their defaults.
  if (app_ == nullptr) return;
  const ReferenceDictionaries& d = app_->dictionaries;
  // Entry 39 is read as a decimal number, and text with no leading digits gives 0. The other
  // switches only test whether their entry is empty.
  settings_.weightCheck = static_cast<int32_t>(std::strtol(d.Text(39).c_str(), nullptr, 10));
  settings_.switch25 = d.Text(25).empty() ? '0' : '1';
  settings_.feeRequery = !d.Text(59).empty();
  settings_.switch64 = !d.Text(64).empty();
  settings_.areaCheck = !d.Text(113).empty();
}

HandOverServices CSendScanDlg::Services() {
  HandOverServices s;
  // An empty service set has no link, so the logic fails every send with -9 and the no-carrier
  // text.
  if (app_ == nullptr) return s;
  s.link = &app_->Link();
  CBrantleClientApp* app = app_;
  s.findKind = [app](std::string_view code) { return app->FindServiceKind(code); };
  // Server calls run inside platform::WaitForWork; a service set without this callback makes the
  // logic call them directly.
  s.wait = [](const std::function<int()>& work) { return platform::WaitForWork(work); };
  // True only when the operator answers Yes, in which case the logic repeats the check with the
  // weight check turned off.
  s.askWeight = [](const std::u16string& question) {
    return platform::ShowMessageBox(question, Text(20002),
                                    platform::kMbYesNo | platform::kMbIconQuestion) ==
           platform::kIdYes;
  };
  s.show = [](const std::u16string& text) { platform::ShowMessageBox(text); };
  ServerSession session = app_->Link().Session();
  s.station = session.station;
  s.userName = session.userName;
  return s;
}

void CSendScanDlg::SetNumberMode(int mode) {
  // Mode 0 shows a hollow green star, any other mode a solid red one. The mode goes with every
  // check and decides which number a request or a mask test uses. numberCaption_Text_ names the
  // number field in OnGo's length check.
  numberMode_ = mode;
  const QColor color = mode == 0 ? kGreen : kRed;
  starLabel_->setText(mode == 0 ? u8"\u2606" : u8"\u2605");
  starLabel_->SetTextColor(color);
  numberCaption_->SetTextColor(color);
  numberCaption_->setText(QText(mode == 0 ? 200011 : 200010));
  numberCaption_Text_ = Text(mode == 0 ? 30003 : 30002);
}

// Any mode other than 0 toggles to 0.
void CSendScanDlg::ToggleNumberMode() { SetNumberMode(numberMode_ == 0 ? 1 : 0); }

// Returns the logic's result, negative on failure, with message_ cut to 255 characters; the double
// argument is ignored. lastRecordId_ is cleared first, so a send that stops before the check
// leaves 0.
int CSendScanDlg::SendToNextCarrier(double, const std::u16string& number, int showMessages) {
  lastRecordId_ = 0;
  message_.clear();
  HandOverRequest request;
  // The number is trimmed and converted to GBK before it goes into the check SQL.
  request.number = GbkFromWide(Trimmed(number));
  request.numberMode = numberMode_;
  request.carrier = carrier_;
  request.batchText = ToU16(batchEdit_->text());
  // The check sends the form's weight: a text that is not wholly a number
  // sends nothing (the commands that show messages refuse it before).
  const std::u16string weight = ToU16(weightEdit_->text());
  if (!IsTypedNumber(weight, false)) {
    message_ = NotANumberText(Text(kWeighingText)).substr(0, 255);
    return -9;
  }
  request.formWeightKg = TypedDecimal(weight);
  request.showMessages = showMessages == 1;
  HandOverOutcome outcome = ::SendToNextCarrier(Services(), settings_, request);
  // Kept even when a later step fails, since the check has already named the record.
  lastRecordId_ = outcome.checkedRecordId;
  lastHandOverSql_ = outcome.handOverSql;
  if (outcome.result < 0) {
    message_ = outcome.message.substr(0, 255);
    return outcome.result;
  }
  // A visible camera window gets WM_CAPTURE_PARCEL with the customer id and the checked record id.
  if (view != nullptr) {
    if (QWidget* camera = view->VisibleCaptureWindow())
      platform::PostPrivateMessage(camera, WM_CAPTURE_PARCEL, static_cast<quintptr>(outcome.customerId),
                                   static_cast<qintptr>(outcome.checkedRecordId));
  }
  // WM_PAGE_NOTIFY code 1 carries the record id; OnListBatch uses code 2 and OnCancelBatch code 3.
  if (pageWindow != nullptr)
    platform::PostPrivateMessage(pageWindow, WM_PAGE_NOTIFY, 1, outcome.checkedRecordId);
  return outcome.result;
}

void CSendScanDlg::OnGo() {
  // Checked first, so a missing carrier is reported before any field check.
  if (carrier_ == nullptr) {
    platform::ShowMessageBox(Text(kHandOverNoCarrierText));
    return;
  }
  std::u16string number = ToU16(numberEdit_->text());
  std::string narrow;
  // The number must have a length from 7 to 30; on false the send stops here.
  if (!CheckFieldLength(number, narrow, 7, 30, numberCaption_Text_, false)) return;
  // The weight and the invoice copies are numbers: any other text is
  // refused before the check goes out.
  if (!TypedBoxReads(weightEdit_, false, Text(kWeighingText)) ||
      !TypedBoxReads(copiesEdit_, true, Text(kCopiesText)))
    return;
  // showMessages 1 lets the logic show its failure text in a message box.
  const int result = SendToNextCarrier(0.0, number, 1);
  // Sound 0 marks success and 1 failure; the same failure sound plays when the scale goes away.
  if (app_ != nullptr) app_->PlayResultSound(result >= 0 ? 0 : 1);
  // Selecting the number lets the next scan replace it.
  numberEdit_->selectAll();
  // Only a parcel that was handed over gets its next-carrier papers.
  if (result < 0 || lastRecordId_ <= 0) return;
  if (waybillPrintCheck_->isChecked() && printWaybill) printWaybill(lastRecordId_);
  // The copies box was accepted as a whole number above, so this reads the value that passed.
  const int copies = TypedInteger(ToU16(copiesEdit_->text()));
  if (copies > 0 && printInvoice) printInvoice(lastRecordId_, copies);
}

void CSendScanDlg::OnChooseCarrier() {
  if (app_ == nullptr) return;
  ReferenceDictionaries& d = app_->dictionaries;
  CListPickDlg dlg(this);
  dlg.SetList(&d.supplierNames, Text(200000));
  if (dlg.DoModal() != platform::kIdOk) return;
  const int index = dlg.selectedIndex;
  // The index is chosen from supplierNames but read from suppliers, so both lists must keep the
  // same order. An index past suppliers is ignored.
  if (index < 0 || static_cast<size_t>(index) >= d.suppliers.size()) return;
  if (const SupplierEntry* s = app_->FindSupplier(d.suppliers[static_cast<size_t>(index)].isid))
    SetCarrier(s);
}

void CSendScanDlg::SetCarrier(const SupplierEntry* carrier) {
  carrier_ = carrier;
  // A null carrier clears the box, and MakeBatchNumber then returns early, so the batch text stays
  // as it was.
  carrierEdit_->setText(carrier ? ToQString(carrier->name) : QString());
  MakeBatchNumber();
}

void CSendScanDlg::MakeBatchNumber() {
  if (carrier_ == nullptr) return;
  const QDate today = QDate::currentDate();
  // Today's date forms the front of the batch text and the carrier's nbatch the middle. For
  // example, nbatch 7 becomes 007 (see MakeHandOverBatchText).
  batchEdit_->setText(ToQString(
      MakeHandOverBatchText(today.year(), today.month(), today.day(), carrier_->nbatch)));
}

void CSendScanDlg::SendNumbers(const std::vector<std::u16string>& numbers) {
  // The weight box is checked once for the whole list. Each number then sends with messages off,
  // so failures are silent and no results are kept.
  if (!TypedBoxReads(weightEdit_, false, Text(kWeighingText))) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  {
    // A scan typed meanwhile is handed over after the list.
    platform::ItemBatch batch;
    for (const std::u16string& number : numbers) {
      // Stops between numbers when the program is ending, leaving the rest unsent.
      if (platform::ProgramEnding()) break;
      SendToNextCarrier(0.0, number, 0);
      platform::ItemBatch::Pause(20);
    }
  }
  QApplication::restoreOverrideCursor();
}

void CSendScanDlg::SendNumberList(int kind) {
  if (carrier_ == nullptr) {
    platform::ShowMessageBox(Text(kHandOverNoCarrierText));
    return;
  }
  if (app_ == nullptr) return;
  std::vector<std::u16string> numbers;
  // Nothing is sent when the import reports failure or yields no numbers.
  if (app_->ImportNumberList(numbers, nullptr, kind) <= 0 || numbers.empty()) return;
  // Kind 0, the internal-list link, switches to mode 1, the mode OnSendRequest uses for internal
  // numbers; a transfer list switches to mode 0.
  SetNumberMode(kind == 0 ? 1 : 0);
  SendNumbers(numbers);
}

void CSendScanDlg::OnQueryRecords() {
  if (carrier_ == nullptr) {
    platform::ShowMessageBox(Text(kHandOverNoCarrierText));
    return;
  }
  // WM_SEND_RECORD requests that reach this form are handled by OnSendRequest, one number at a
  // time.
  CSendRecordQueryDlg dlg(app_, 0, this);
  dlg.sendForm = this;
  dlg.DoModal();
}

void CSendScanDlg::SendByMasterAwb() {
  if (carrier_ == nullptr) {
    platform::ShowMessageBox(Text(kHandOverNoCarrierText));
    return;
  }
  if (app_ == nullptr) return;
  std::vector<std::u16string> awbs;
  // Only master AWBs from the last 30 days are listed; a failed listing shows text 20005 and sends
  // nothing.
  if (!ListMasterAwbsWithUnsent(app_->Link(), QDate::currentDate().addDays(-30), awbs)) {
    platform::ShowMessageBox(Text(20005));
    return;
  }
  CSendMasterPickDlg dlg(app_, awbs, this);
  if (dlg.DoModal() != platform::kIdOk) return;
  SendMasterAwbNumbers(awbs);
}

void CSendScanDlg::SendMasterAwbNumbers(const std::vector<std::u16string>& numbers) {
  // The pick returns internal numbers: the hand-over goes by them, since a
  // transfer number may be empty or shared by several waybills.
  if (numberMode_ != 1) SetNumberMode(1);
  SendNumbers(numbers);
}

void CSendScanDlg::OnListBatch() {
  // Only a positive batch id is posted to the page window.
  const int32_t batch = BatchTextToId(ToU16(batchEdit_->text()));
  if (batch > 0 && pageWindow != nullptr) platform::PostPrivateMessage(pageWindow, WM_PAGE_NOTIFY, 2, batch);
}

void CSendScanDlg::OnCancelBatch() {
  cancelBatchButton_->hide();
  if (pageWindow != nullptr) platform::PostPrivateMessage(pageWindow, WM_PAGE_NOTIFY, 3, 0);
}

void CSendScanDlg::ShowCancelButton(bool show) { cancelBatchButton_->setVisible(show); }

void CSendScanDlg::OnEnableWeighing() {
  if (weighingCheck_->isChecked()) {
    weightEdit_->setReadOnly(false);
    OpenScale();
  } else {
    // Unchecking restores 0.00 and read-only, so later sends carry zero weight again.
    weightEdit_->setText("0.00");
    weightEdit_->setReadOnly(true);
    if (app_ != nullptr) app_->ScaleReader().Close();
    scaleOpen_ = 0;
  }
}

void CSendScanDlg::OpenScale() {
  // A scale switched off in its settings is never opened, and scaleOpen_ keeps its value.
  if (app_ == nullptr || app_->ScaleReader().settings.useFlag == 0) return;
  // An open scale is closed before it is opened again, so the reader is never opened twice.
  if (scaleOpen_) app_->ScaleReader().Close();
  // Open gets this form as target, which is why the port messages arrive in event.
  scaleOpen_ = app_->ScaleReader().Open(this);
}

void CSendScanDlg::OnScaleData() {
  if (app_ == nullptr) return;
  const int grams = app_->ScaleReader().ReadWeight();
  // Negative readings are ignored, and zero shows as a plain 0.
  if (grams < 0) return;
  if (grams == 0) {
    weightEdit_->setText("0");
    return;
  }
  char text[32];
  // With step -1 the weight shows in kilograms to three places: 1234 grams shows 1.234. Otherwise
  // the step is added and the sum cut to tens of grams before showing two places: 1234 grams with
  // step 5 gives 1239/10 = 123, shown as 1.23.
  const int32_t step = app_->volumetricWeightStep;
  if (step == -1)
    std::snprintf(text, sizeof text, "%.3f", grams * 0.001);
  else
    std::snprintf(text, sizeof text, "%.2f", ((grams + step) / 10) * 0.01);
  weightEdit_->setText(QString::fromLatin1(text));
}

void CSendScanDlg::OnSendRequest(std::unique_ptr<SendRecordRequest> request) {
  if (!request) return;
  // Mode 1 sends the request's internal number and any other mode its transfer number.
  const std::string& number = numberMode_ == 1 ? request->internalNumber : request->transferNumber;
  const int result = SendToNextCarrier(0.0, WideFromGbk(number), 0);
  // The failure text is copied before the request moves into the reply.
  if (result < 0) request->failureText = message_.substr(0, 255);
  // A reply window destroyed meanwhile is skipped, and the request is then freed when this
  // function returns.
  QPointer<QObject> reply = request->replyWindow;
  if (reply) platform::SendPrivateMessage(reply.data(), WM_SEND_RECORD, static_cast<quintptr>(result),
                                          std::move(request));
}

// Only the batch, number, last record and carrier are cleared; weight, copies, number mode and the
// scale stay as they are.
void CSendScanDlg::Reset() {
  batchEdit_->clear();
  numberEdit_->clear();
  lastRecordId_ = 0;
  carrier_ = nullptr;
  carrierEdit_->clear();
}

bool CSendScanDlg::event(QEvent* e) {
  if (auto* m = platform::AsPrivateMessage(e)) {
    if (m->Message() == devices::WM_PORT_RECEIVED) {
      OnScaleData();
      return true;
    }
    if (m->Message() == devices::WM_PORT_ERROR) {
      // The scale went away: its last weight does not go with the next
      // parcel.
      scaleOpen_ = 0;
      weightEdit_->clear();
      if (app_ != nullptr) app_->PlayResultSound(1);
      TellScaleGone();
      return true;
    }
    if (m->Message() == WM_SEND_RECORD) {
      OnSendRequest(m->TakePayload<SendRecordRequest>());
      return true;
    }
  }
  return QWidget::event(e);
}

bool CSendScanDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == numberEdit_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Returning true keeps Enter from reaching keyPressEvent, which would only move the focus.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      if (!platform::IsHeldRepeat(*key)) OnGo();  // a held key's repeats do nothing
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void CSendScanDlg::keyPressEvent(QKeyEvent* event) {
  // Enter, Return and Down move to the next field, and Up to the previous. Escape and PageUp are
  // swallowed, as are S and F4 when Ctrl is held, and all other keys go on to QWidget.
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
      focusNextChild();
      return;
    case Qt::Key_Up:
      focusPreviousChild();
      return;
    case Qt::Key_Escape:
    case Qt::Key_PageUp:
      return;
    case Qt::Key_S:
    case Qt::Key_F4:
      if (ctrl) return;
      break;
    default:
      break;
  }
  QWidget::keyPressEvent(event);
}
