/*
 * Shows one pickup order, fetched by its id, so that the user can assign a courier (arrange), save
 * with no courier (cancel) and send messenger notices to the customer or the courier. Load must
 * run before the dialog is shown, because Save and the notices work from the `order` it fills.
 * LookUpCourier works out the courier's messenger id from the taker box and shows each notify
 * button only when a customer notice definition exists and that button's id passes the OpenID
 * check. Save, OnNotifyCourier and the taker box's editing all call LookUpCourier again, so each
 * acts on the box as it is at that moment. Save runs the marshal statement and reads its result;
 * after a success it queues a dispatch notice through Send.
 */
#include "shipping/PickupDispatchDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include "common/Json.h"
#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "common/WideText.h"
#include "platform/MessageBox.h"
#include "platform/QtKeyStrokes.h"
#include "platform/QtText.h"
#include "platform/QtWaitForWork.h"
#include "server/ServerLink.h"
#include "shell/CourierMessages.h"
#include "shipping/CourierMessageDlg.h"

namespace {

// Fetches a language-table text by id as a QString for the Qt widgets.
QString T(int32_t id) { return platform::ToQString(AppLanguage().Text(id)); }
// The box text as UTF-16, untrimmed; TakeFields stores fields in this form.
std::u16string Box(const QLineEdit* box) { return box->text().toStdU16String(); }

// The courier named in the taker box, trimmed at both ends as the arrange
// saves it: the staff look-ups compare names exactly.
std::u16string TakerName(const QLineEdit* box) {
  std::u16string taker = Box(box);
  TrimW(taker);
  return taker;
}

}  // namespace

// Builds every widget, lays out the grid and wires the buttons; the dialog is still empty until
// Load fills it.
CPickupDispatchDlg::CPickupDispatchDlg(uint32_t iid, PickupServices services, QWidget* parent)
    : QDialog(parent), iid_(iid), services_(std::move(services)) {
  setWindowTitle(T(520000));
  // Makes a line edit capped at `limit` characters; it has no parent until the layout installed on
  // the dialog takes it.
  auto edit = [](int limit) {
    auto* box = new QLineEdit;
    box->setMaxLength(limit);
    return box;
  };
  titleLabel = new QLabel;
  customerBox = edit(63);
  accountBox = edit(30);
  departmentBox = edit(30);
  takerBox = edit(30);
  remarkBox = edit(254);
  senderBox = edit(30);
  senderPhoneBox = edit(22);
  senderAddressBox = edit(126);
  receiverBox = edit(63);
  receiverPhoneBox = edit(63);
  receiverAddressBox = edit(255);
  // Filled in Load from pickup::InformationText; the height cap keeps the text from crowding out
  // the input rows.
  informationBox = new QPlainTextEdit;
  informationBox->setReadOnly(true);
  informationBox->setMaximumHeight(80);
  // TakeFields never reads these boxes, so they are read-only: an edit here could never reach the
  // server.
  for (QLineEdit* b : {customerBox, accountBox, departmentBox, receiverBox, receiverPhoneBox,
                       receiverAddressBox})
    b->setReadOnly(true);
  notifyCustomerButton = new QPushButton(QStringLiteral("C"));
  notifyCustomerButton->setToolTip(T(22701));
  notifyCourierButton = new QPushButton(QStringLiteral("C"));
  notifyCourierButton->setToolTip(T(22702));
  // Both notify buttons stay hidden until LookUpCourier finds a notice definition and a valid
  // messenger id.
  notifyCustomerButton->hide();
  notifyCourierButton->hide();

  // Columns 0 and 3 hold labels and columns 1 and 4 hold boxes; the customer notify button sits in
  // column 2 and the courier one in column 5. Labels 520016 and 520017 are used for both the
  // sender's and the receiver's phone and address.
  auto* grid = new QGridLayout;
  int row = 0;
  grid->addWidget(titleLabel, row++, 0, 1, 4);
  grid->addWidget(new QLabel(T(520010)), row, 0);
  grid->addWidget(customerBox, row, 1);
  grid->addWidget(notifyCustomerButton, row, 2);
  grid->addWidget(new QLabel(T(520011)), row, 3);
  grid->addWidget(accountBox, row++, 4);
  grid->addWidget(new QLabel(T(520012)), row, 0);
  grid->addWidget(departmentBox, row, 1);
  grid->addWidget(new QLabel(T(520013)), row, 3);
  grid->addWidget(takerBox, row, 4);
  grid->addWidget(notifyCourierButton, row++, 5);
  grid->addWidget(new QLabel(T(520014)), row, 0);
  grid->addWidget(remarkBox, row++, 1, 1, 4);
  grid->addWidget(new QLabel(T(520015)), row, 0);
  grid->addWidget(senderBox, row, 1);
  grid->addWidget(new QLabel(T(520016)), row, 3);
  grid->addWidget(senderPhoneBox, row++, 4);
  grid->addWidget(new QLabel(T(520017)), row, 0);
  grid->addWidget(senderAddressBox, row++, 1, 1, 4);
  grid->addWidget(new QLabel(T(520018)), row, 0);
  grid->addWidget(receiverBox, row, 1);
  grid->addWidget(new QLabel(T(520016)), row, 3);
  grid->addWidget(receiverPhoneBox, row++, 4);
  grid->addWidget(new QLabel(T(520017)), row, 0);
  grid->addWidget(receiverAddressBox, row++, 1, 1, 4);
  grid->addWidget(new QLabel(T(520019)), row, 0);
  grid->addWidget(informationBox, row++, 1, 1, 4);

  arrangeButton = new QPushButton(T(520020));
  cancelPickupButton = new QPushButton(T(520021));
  closeButton = new QPushButton(T(520022));
  // With auto-default off, Enter in a box does not click a button; eventFilter turns Enter into a
  // focus move instead.
  arrangeButton->setAutoDefault(false);
  cancelPickupButton->setAutoDefault(false);
  closeButton->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(arrangeButton);
  buttons->addWidget(cancelPickupButton);
  buttons->addWidget(closeButton);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  connect(arrangeButton, &QPushButton::clicked, this, [this] { OnArrange(); });
  connect(cancelPickupButton, &QPushButton::clicked, this, [this] { OnCancelPickup(); });
  // Close rejects the dialog without saving, so the list does not reload.
  connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(notifyCustomerButton, &QPushButton::clicked, this, [this] { OnNotifyCustomer(); });
  connect(notifyCourierButton, &QPushButton::clicked, this, [this] { OnNotifyCourier(); });

  // Finishing an edit of the taker box reruns the look-up, so the courier notify button follows
  // the typed name.
  connect(takerBox, &QLineEdit::editingFinished, this, [this] { LookUpCourier(); });
  // Only these editable boxes get the Enter, Up and Down handling in eventFilter.
  for (QLineEdit* b : {takerBox, senderBox, senderPhoneBox, remarkBox, senderAddressBox})
    b->installEventFilter(this);
  resize(640, 420);
  // The taker's suggestions: the program's name popup over the staff of
  // mode A, searched by account or name (30 characters); Ctrl+1..5 take a
  // row, Enter the first, and the focus moves on.  Bound after the keys
  // above so that it sees Enter first.
  takerPopup = new CNameSuggestPopup(this, services_.staff);
  takerPopup->setGeometry(89, 94, 200, 80);
  auto* binding = new CSuggestEditBinding(takerBox, takerPopup, 30);
  // Picking a suggestion reruns the courier look-up, just as editingFinished does for typed text.
  binding->onPick = [this](int) { LookUpCourier(); };
}

// Runs the order query while WaitForWork keeps the UI alive. With no link the reply stays empty
// and ReadOrder rejects it. On failure the user gets warning 360062, both action buttons are
// disabled and false is returned, but the dialog can still be shown.
bool CPickupDispatchDlg::Load() {
  CServerLink* link = services_.link;
  std::string reply;
  if (link != nullptr) {
    const std::string sql = pickup::OrderSql(iid_);
    platform::WaitForWork([&] { return link->SqlQuery(sql, pickup::OrderTypes(), &reply); });
  }
  if (!pickup::ReadOrder(reply, iid_, order)) {
    platform::ShowMessageBox(AppLanguage().Text(360062), {}, platform::kMbOk | platform::kMbIconWarning);
    arrangeButton->setEnabled(false);
    cancelPickupButton->setEnabled(false);
    return false;
  }
  // The title reads "*<iid>[<number>] <date>".
  titleLabel->setText(QStringLiteral("*%1[%2] %3")
                          .arg(order.iid)
                          .arg(platform::ToQString(order.number), platform::ToQString(order.date)));
  customerBox->setText(platform::ToQString(order.customer));
  accountBox->setText(platform::ToQString(order.account));
  departmentBox->setText(platform::ToQString(order.department));
  takerBox->setText(platform::ToQString(order.taker));
  remarkBox->setText(platform::ToQString(order.remark));
  senderBox->setText(platform::ToQString(order.sender));
  senderPhoneBox->setText(platform::ToQString(order.senderPhone));
  senderAddressBox->setText(platform::ToQString(order.senderAddress));
  receiverBox->setText(platform::ToQString(order.receiver));
  receiverPhoneBox->setText(platform::ToQString(order.receiverPhone));
  receiverAddressBox->setText(platform::ToQString(order.receiverAddress));
  informationBox->setPlainText(platform::ToQString(pickup::InformationText(order, AppLanguage())));
  // Arrange is allowed only while order.irid is 0. Cancel also needs a taker already recorded:
  // with irid 0 and an empty taker, arrange is on and cancel is off.
  arrangeButton->setEnabled(order.irid == 0);
  cancelPickupButton->setEnabled(order.irid == 0 && !order.taker.empty());
  // The customer's id is converted to GBK once here; LookUpCourier and OnNotifyCustomer test it
  // later.
  customerMessengerId = GbkFromWide(order.messengerId);
  // Decides whether the notify buttons are visible, now that the taker box holds the loaded name.
  LookUpCourier();
  return true;
}

// Both buttons depend on the same `notices` test, which checks the customer notice definition,
// even for the courier button. The courier id comes from the staffMessageId callback for the
// trimmed taker. An empty taker or a missing callback gives "", which fails IsValidOpenId and
// hides the courier button.
void CPickupDispatchDlg::LookUpCourier() {
  const CWeChatMessages* m = services_.messages;
  const bool notices = m != nullptr && m->FindDefinition(kCustomerNoticeKind) != nullptr;
  const std::u16string taker = TakerName(takerBox);
  courierMessengerId = !taker.empty() && services_.staffMessageId ? services_.staffMessageId(taker) : "";
  notifyCustomerButton->setVisible(notices && m->IsValidOpenId(customerMessengerId));
  notifyCourierButton->setVisible(notices && m->IsValidOpenId(courierMessengerId));
}

// Copies the five editable boxes into `order` untrimmed; OnArrange then replaces the taker with
// its trimmed form.
void CPickupDispatchDlg::TakeFields() {
  order.taker = Box(takerBox);
  order.remark = Box(remarkBox);
  order.sender = Box(senderBox);
  order.senderPhone = Box(senderPhoneBox);
  order.senderAddress = Box(senderAddressBox);
}

// Does nothing while Load has the button disabled, for example once the order has a nonzero irid.
void CPickupDispatchDlg::OnArrange() {
  if (!arrangeButton->isEnabled()) return;
  TakeFields();
  const std::u16string taker = TakerName(takerBox);
  // A taker that is empty after trimming, such as "   ", gets warning 520030 and the focus goes
  // back to the box; nothing is sent.
  if (taker.empty()) {
    platform::ShowMessageBox(AppLanguage().Text(520030), {}, platform::kMbOk | platform::kMbIconWarning);
    takerBox->setFocus();
    return;
  }
  order.taker = taker;
  // The dialog is accepted only after a successful save; the list dialog reloads on acceptance.
  if (Save(taker)) accept();
}

void CPickupDispatchDlg::OnCancelPickup() {
  if (!cancelPickupButton->isEnabled()) return;
  TakeFields();
  // Saves with an empty taker name. No dispatch notice follows, because Save sends one only when
  // the taker is non-empty.
  if (Save(std::u16string())) accept();
}

// The services_.now callback replaces the clock when it is set; only the month, day, hour and
// minute go into the notice time.
std::string CPickupDispatchDlg::NowText() const {
  const QDateTime now = services_.now ? services_.now() : QDateTime::currentDateTime();
  return pickup::NoticeTime(now.date().month(), now.date().day(), now.time().hour(), now.time().minute());
}

bool CPickupDispatchDlg::Save(const std::u16string& taker) {
  CServerLink* link = services_.link;
  if (link == nullptr) return false;
  const std::string sql = pickup::MarshalSql(order.iid, taker, services_.userName, order.remark,
                                             order.sender, order.senderAddress, order.senderPhone);
  // The statement returns a single long column holding the procedure result.
  static const uint32_t kTypes[] = {AcsTypeEntry(kSqlCSLong)};
  std::string reply;
  const int length = platform::WaitForWork([&] { return link->SqlExecute(sql, kTypes, &reply); });
  int result = -1;
  bool listed = false;
  // A success needs a non-empty reply, a ReturnValue of 1 and a "List" key. The result is column
  // "0" of the first row, or -1 when that column is missing.
  if (length > 0 && link->lastReturnValue == 1 && reply.find("\"List\":") != std::string::npos) {
    std::string_view list = JsonListBody(reply, "List");
    size_t pos = 0;
    std::string_view row;
    if (JsonNextObject(list, pos, row)) {
      listed = true;
      result = JsonGetInt("0", row, -1);
    }
  }
  // Fails when there is no row or the result is negative. A result of -2 shows text 520033 and -4
  // shows 520034; any other failure, such as -3 or no row at all, shows the link's last error
  // text.
  if (!listed || result < 0) {
    const int32_t text = result == -2 ? 520033 : result == -4 ? 520034 : 0;
    platform::ShowMessageBox(text != 0 ? AppLanguage().Text(text) : link->LastErrorText(), {},
                             platform::kMbOk | platform::kMbIconWarning);
    return false;
  }
  // The assigned courier hears of it.
  LookUpCourier();
  const CWeChatMessages* m = services_.messages;
  // The notice needs a taker, a dispatch-kind definition and a valid id. Send's result is ignored,
  // so a failed notice does not turn a successful save into a failure.
  if (!taker.empty() && m != nullptr && m->FindDefinition(kPickupDispatchKind) != nullptr &&
      m->IsValidOpenId(courierMessengerId)) {
    CourierMessage message;
    message.kind = kPickupDispatchKind;
    message.sender = services_.userName;
    message.openId = courierMessengerId;
    message.fields = pickup::DispatchFields(order, services_.userName, NowText());
    Send(message);
  }
  return true;
}

// Returns -9 when there is no link, no message service or an invalid OpenID; otherwise it submits
// through CWeChatSender under the wait and returns that result. Callers treat 0 as sent.
int CPickupDispatchDlg::Send(const CourierMessage& message) {
  CServerLink* link = services_.link;
  if (link == nullptr) return -9;
  // Only a recipient the OpenID rule accepts is ever queued.
  if (services_.messages == nullptr || !services_.messages->IsValidOpenId(message.openId)) return -9;
  CWeChatSender sender(0, services_.messages, 0x100000);
  return platform::WaitForWork([&] { return sender.Submit(*link, message); });
}

// The services_.runEditor callback replaces the modal exec when it is set; true means the user
// confirmed the message.
bool CPickupDispatchDlg::RunEditor(CWeChatSendDlg& editor) {
  if (services_.runEditor) return services_.runEditor(editor);
  return editor.exec() == QDialog::Accepted;
}

// Needs a customer id above 0 and a valid customer messenger id. The editor is filled in with the
// customer's account and name, and the message carries order.icid. The URL is converted to GBK and
// cut to 254 bytes. A Send result of 0 shows information 22706; anything else shows warning 22700.
void CPickupDispatchDlg::OnNotifyCustomer() {
  const CWeChatMessages* m = services_.messages;
  if (order.icid <= 0 || m == nullptr || !m->IsValidOpenId(customerMessengerId)) return;
  CWeChatSendDlg editor(0, WideFromGbk(customerMessengerId), order.account, order.customer, this,
                        m->FindDefinition(kCustomerNoticeKind));
  if (!RunEditor(editor)) return;
  CourierMessage message;
  message.customerId = order.icid;
  message.kind = kCustomerNoticeKind;
  message.sender = services_.userName;
  message.openId = customerMessengerId;
  std::string url = GbkFromWide(editor.url);
  message.url = GbkTruncate(url, 254);
  message.fields = pickup::NoticeFields(NowText(), editor.description, editor.status, order.account,
                                        order.customer);
  const int result = Send(message);
  platform::ShowMessageBox(AppLanguage().Text(result == 0 ? 22706 : 22700), {},
                           platform::kMbOk | (result == 0 ? platform::kMbIconInformation : platform::kMbIconWarning));
}

// The courier's account comes from the staffAccount callback for the trimmed taker name; an empty
// account stops here. The look-up runs before the test so that the id matches the box. The
// customer notice definition is used here too, and no customerId is set.
void CPickupDispatchDlg::OnNotifyCourier() {
  const CWeChatMessages* m = services_.messages;
  const std::u16string name = TakerName(takerBox);
  const std::string account = services_.staffAccount ? services_.staffAccount(name) : "";
  LookUpCourier();
  if (account.empty() || m == nullptr || !m->IsValidOpenId(courierMessengerId)) return;
  CWeChatSendDlg editor(0, WideFromGbk(courierMessengerId), WideFromGbk(account), name, this,
                        m->FindDefinition(kCustomerNoticeKind));
  if (!RunEditor(editor)) return;
  CourierMessage message;
  message.kind = kCustomerNoticeKind;
  message.sender = services_.userName;
  message.openId = courierMessengerId;
  std::string url = GbkFromWide(editor.url);
  message.url = GbkTruncate(url, 254);
  message.fields =
      pickup::NoticeFields(NowText(), editor.description, editor.status, WideFromGbk(account), name);
  const int result = Send(message);
  platform::ShowMessageBox(AppLanguage().Text(result == 0 ? 22706 : 22700), {},
                           platform::kMbOk | (result == 0 ? platform::kMbIconInformation : platform::kMbIconWarning));
}

// The checks run in order. First, repeats of a held Enter are swallowed, so holding the key does
// not race through the fields. Ctrl+Enter accepts the dialog, plain Enter moves to the next field,
// and Up or Down move back or forward. Every other event goes to QDialog.
bool CPickupDispatchDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter && platform::IsHeldRepeat(*key)) return true;  // a held key's repeats do nothing
    if (enter && (key->modifiers() & Qt::ControlModifier)) {
      accept();  // ends the dialog with OK; nothing is saved
      return true;
    }
    if (enter) {
      focusNextChild();
      return true;
    }
    if (key->key() == Qt::Key_Up) {
      focusPreviousChild();
      return true;
    }
    if (key->key() == Qt::Key_Down) {
      focusNextChild();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}
