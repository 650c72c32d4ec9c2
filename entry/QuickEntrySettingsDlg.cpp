/*
 * A modal settings dialog for quick entry, plus a helper that runs the prints those settings
 * choose after a waybill is saved. DoModal snapshots the public values, fills the widgets through
 * ShowValues and runs the dialog. The overridden accept reads the widgets back through ReadValues
 * and keeps the dialog open when the copy count is not a whole number. A cancel restores the
 * snapshot. Two handlers react to the user: a payment way picks a payment direction, and ticking
 * label printing is checked against labelsPerSheet.
 */
#include "entry/QuickEntrySettingsDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "common/LanguageTable.h"
#include "platform/MessageBox.h"
#include "print/PrintContext.h"
#include "print/PrintDoors.h"

namespace {

// Looks up a text by id in the application language table and converts it from UTF-16.
QString Tx(int id) { return QString::fromStdU16String(AppLanguage().Text(id)); }

// Payment directions carry no item data, so ShowValues and OnPaymentChange find them by their
// text.
constexpr const char16_t* kPayDirs[] = {u"PP", u"CC", u"COD", u"DP", u"MTH", u"AEM", u"OTH"};
// The money box is editable, so a three-letter code outside this list can also be typed.
constexpr const char16_t* kMoneys[] = {u"CNY", u"USD", u"EUR", u"JPY", u"HKD", u"MOP", u"TWD",
                                       u"RUB", u"CAD", u"AUD", u"SGD", u"INR", u"KRW", u"PHP",
                                       u"NZD", u"THB", u"VND", u"MNT", u"GBP", u"CHF"};

// The captions of the buttons "设 置" and "退 出", and the copy-count message.
constexpr int kSetText = 20042, kExitText = 20043, kCopiesText = 22004;

// Picks the item whose data equals value; an unknown value falls back to the first item, e.g.
// state 12 selects index 0.
void SelectData(QComboBox* box, int value) {
  const int at = box->findData(value);
  box->setCurrentIndex(at >= 0 ? at : 0);
}

}  // namespace

CQuickEntrySettingsDlg::CQuickEntrySettingsDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(Tx(130000));
  auto* outer = new QVBoxLayout(this);

  auto* printBox = new QGroupBox(Tx(130007), this);
  auto* printRow = new QHBoxLayout(printBox);
  labelBox_ = new QCheckBox(Tx(130011), printBox);
  carrierBox_ = new QCheckBox(Tx(130009), printBox);
  ownBox_ = new QCheckBox(Tx(130008), printBox);
  printRow->addWidget(labelBox_);
  printRow->addWidget(carrierBox_);
  printRow->addWidget(ownBox_);
  outer->addWidget(printBox);

  auto* grid = new QGridLayout();
  payDir_ = new QComboBox(this);
  for (const char16_t* code : kPayDirs) payDir_->addItem(QString::fromUtf16(code));
  payWay_ = new QComboBox(this);
  // Payment ways carry the values 0 to 2, which OnPaymentChange compares.
  for (int i = 0; i < 3; ++i) payWay_->addItem(Tx(20060 + i), i);
  // The delivery list is sorted by its texts; each item carries its value.
  delivery_ = new QComboBox(this);
  for (int i = 0; i < 2; ++i) delivery_->addItem(Tx(20100 + i), i);
  // Sorting moves items away from their value order, so ShowValues and ReadValues go by item data,
  // never by index.
  delivery_->model()->sort(0);
  state_ = new QComboBox(this);
  for (int i = 0; i <= 10; ++i) state_->addItem(Tx(20070 + i), i);
  copies_ = new QLineEdit(this);
  origin_ = new QLineEdit(this);
  // ShowValues and ReadValues also cut the origin and money texts to three characters, so longer
  // stored texts are shortened either way.
  origin_->setMaxLength(3);
  money_ = new QComboBox(this);
  money_->setEditable(true);
  for (const char16_t* code : kMoneys) money_->addItem(QString::fromUtf16(code));
  money_->lineEdit()->setMaxLength(3);

  int row = 0;
  // Puts a caption in column 0, the field in column 1 and an optional widget in column 2, then
  // moves to the next row.
  auto add = [&](int caption, QWidget* field, QWidget* after = nullptr) {
    grid->addWidget(new QLabel(Tx(caption), this), row, 0);
    grid->addWidget(field, row, 1);
    if (after) grid->addWidget(after, row, 2);
    ++row;
  };
  add(130001, state_);
  add(130002, payWay_);
  add(130003, payDir_);
  add(130005, delivery_);
  add(130004, money_);
  add(130006, origin_);
  // The copy-count row has its caption after the field, in column 2, and none before it.
  grid->addWidget(copies_, row, 1);
  grid->addWidget(new QLabel(Tx(130010), this), row, 2);
  outer->addLayout(grid);

  auto* buttons = new QHBoxLayout();
  ok_ = new QPushButton(Tx(kSetText), this);
  cancel_ = new QPushButton(Tx(kExitText), this);
  ok_->setDefault(true);
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  outer->addLayout(buttons);

  // The OK button goes through the overridden accept, which validates before closing.
  connect(ok_, &QPushButton::clicked, this, &CQuickEntrySettingsDlg::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  // activated and clicked fire only on the user's own actions, so the programmatic selections in
  // ShowValues trigger neither handler.
  connect(payWay_, &QComboBox::activated, this, [this] { OnPaymentChange(); });
  connect(labelBox_, &QCheckBox::clicked, this, [this] { OnLabelCheck(); });
}

CQuickEntrySettingsDlg::~CQuickEntrySettingsDlg() = default;

// A payment direction missing from the list gives findText -1, which std::max turns into the first
// item.
void CQuickEntrySettingsDlg::ShowValues() {
  labelBox_->setChecked(values.labelPrint != 0);
  carrierBox_->setChecked(values.carrierWaybillPrint != 0);
  ownBox_->setChecked(values.ownWaybillPrint != 0);
  const int dir = payDir_->findText(QString::fromStdU16String(values.payDir));
  payDir_->setCurrentIndex(std::max(dir, 0));
  SelectData(payWay_, values.payWay);
  SelectData(delivery_, values.deliveryWay);
  SelectData(state_, values.state);
  copies_->setText(QString::number(values.invoiceCopies));
  origin_->setText(QString::fromStdU16String(values.origin).left(3));
  money_->setEditText(QString::fromStdU16String(values.money).left(3));
}

bool CQuickEntrySettingsDlg::ReadValues() {
  bool whole = false;
  // toInt sets whole false for empty text or text such as "2.5", while a negative number is taken;
  // a count of 0 or less prints no invoice in PrintAfterEntrySave.
  const int copies = copies_->text().trimmed().toInt(&whole);
  if (!whole) {
    platform::ShowMessageBox(AppLanguage().Text(kCopiesText), {}, platform::kMbOk);
    copies_->setFocus();
    copies_->selectAll();
    return false;
  }
  values.labelPrint = labelBox_->isChecked() ? 1 : 0;
  values.carrierWaybillPrint = carrierBox_->isChecked() ? 1 : 0;
  values.ownWaybillPrint = ownBox_->isChecked() ? 1 : 0;
  values.payDir = payDir_->currentText().toStdU16String();
  values.payWay = payWay_->currentData().toInt();
  values.deliveryWay = delivery_->currentData().toInt();
  values.state = state_->currentData().toInt();
  values.invoiceCopies = copies;
  values.origin = origin_->text().left(3).toStdU16String();
  values.money = money_->currentText().left(3).toStdU16String();
  return true;
}

// Any change to values made during the run is undone unless the dialog ends accepted.
int CQuickEntrySettingsDlg::DoModal() {
  const QuickEntrySettingsValues before = values;
  ShowValues();
  const int result = exec() == QDialog::Accepted ? platform::kIdOk : platform::kIdCancel;
  if (result != platform::kIdOk) values = before;
  return result;
}

void CQuickEntrySettingsDlg::accept() {
  // On a refused copy count the message is shown, the field is selected and the dialog stays open
  // with the values as before.
  const QuickEntrySettingsValues before = values;
  if (!ReadValues()) {
    values = before;
    return;
  }
  QDialog::accept();
}

void CQuickEntrySettingsDlg::OnPaymentChange() {
  const int way = payWay_->currentData().toInt();
  // Way 2 selects "CC"; ways 0 and 1 select "PP".
  payDir_->setCurrentIndex(payDir_->findText(way > 1 ? QStringLiteral("CC") : QStringLiteral("PP")));
}

void CQuickEntrySettingsDlg::OnLabelCheck() {
  // Only ticking is checked: label printing is kept only when the callback reports exactly one
  // label per sheet, and a missing callback counts as -1 and is refused.
  if (!labelBox_->isChecked()) return;
  const int perSheet = labelsPerSheet ? labelsPerSheet() : -1;
  if (perSheet != 1) {
    platform::ShowMessageBox(AppLanguage().Text(130012), {}, platform::kMbOk);
    labelBox_->setChecked(false);
  }
}

// Prints the carrier waybill, then the own waybill (second argument 1), then the chosen number of
// invoice copies. A failed print whose failure is kRecordMissing stops the chain; other failures
// let the next print run.
void PrintAfterEntrySave(CPrintDoors& doors, const QuickEntrySettingsValues& choices, int32_t id) {
  // A record that cannot be loaded is told once: the prints after it would
  // fail the same way.
  auto missing = [&doors](int printed) {
    return printed == 0 && doors.LastPrintFailure() == kRecordMissing;
  };
  if (choices.carrierWaybillPrint && missing(doors.PrintOneWaybill(id))) return;
  if (choices.ownWaybillPrint && missing(doors.PrintOneWaybill(id, 1))) return;
  if (choices.invoiceCopies > 0) doors.PrintOneInvoice(id, choices.invoiceCopies);
}
