/*
 * Offers scan-and-print of one record: the operator scans or types a number, and the dialog prints
 * its waybill, invoice copies and label in one step. The constructor asks the print doors which of
 * these documents can be offered, builds the widget grid and gives the scan box focus. Print reads
 * the widgets through TakeData, looks up the number, runs each ticked job through doors_ and
 * records the outcome in lastScanOk. PaintScanBox turns that outcome and the focus into a grey,
 * green or red scan box. eventFilter and keyPressEvent send clicks, focus changes and keys to
 * these steps.
 */
#include "ui/QuickScanPrintDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "platform/QtKeyStrokes.h"
#include "print/LabelLayout.h"
#include "print/PrintContext.h"
#include "print/PrintDoors.h"
#include "print/PrintText.h"

namespace {

// Fetches the text for an id from the application language table and converts it from UTF-16 to a
// QString.
QString T(int id) { return QString::fromStdU16String(AppLanguage().Text(id)); }

}  // namespace

CQuickScanPrintDlg::CQuickScanPrintDlg(CPrintDoors* doors, QWidget* parent)
    : QDialog(parent), doors_(doors) {
  setWindowTitle(T(620040));
  // With no doors, or no template at index 0, the copies edit starts at 0 and is disabled. Print
  // then skips the invoice job.
  if (doors_ == nullptr || doors_->CurrentTemplate(0) == nullptr) {
    invoiceCopies = 0;
    invoiceAvailable = 0;
  }
  // The label is offered and ticked only when the layout has a template with exactly one label per
  // sheet. Otherwise both flags keep their member defaults.
  if (doors_ != nullptr && doors_->LabelLayout().HasTemplate() &&
      doors_->LabelLayout().LabelsPerSheet() == 1) {
    labelAvailable = 1;
    labelTicked = 1;
  }
  if (doors_ == nullptr) waybillAvailable = 0;
  bigFont_ = QFont(QStringLiteral("Arial Black"));
  bigFont_.setPixelSize(40);
  bigFont_.setBold(true);

  auto* layout = new QGridLayout(this);
  kindLabel_ = new QLabel(T(620041), this);
  QFont kindFont = kindLabel_->font();
  kindFont.setPointSize(28);
  kindLabel_->setFont(kindFont);
  kindLabel_->setStyleSheet(QStringLiteral("color: rgb(0,128,0);"));
  kindLabel_->setCursor(Qt::PointingHandCursor);
  // Clicking this label toggles the number kind, which is handled in eventFilter.
  kindLabel_->installEventFilter(this);
  layout->addWidget(kindLabel_, 0, 0);
  scanEdit_ = new QLineEdit(this);
  scanEdit_->setMaxLength(30);
  scanEdit_->setFont(bigFont_);
  scanEdit_->setMinimumWidth(460);
  // Focus entering or leaving the scan box reaches eventFilter, which repaints the box.
  scanEdit_->installEventFilter(this);
  layout->addWidget(scanEdit_, 0, 1, 1, 6);
  layout->addWidget(new QLabel(T(620043), this), 1, 0);
  labelBox_ = new QCheckBox(T(620044), this);
  labelBox_->setChecked(labelTicked != 0);
  labelBox_->setEnabled(labelAvailable != 0);
  layout->addWidget(labelBox_, 1, 1);
  waybillBox_ = new QCheckBox(T(620045), this);
  waybillBox_->setChecked(waybillTicked != 0);
  layout->addWidget(waybillBox_, 1, 2);
  layout->addWidget(new QLabel(T(620046), this), 1, 3);
  copiesEdit_ = new QLineEdit(QString::number(invoiceCopies), this);
  // The edit accepts only 0 to 9. Because TakeData uses toInt, an empty edit reads as 0, and the
  // invoice job is skipped.
  copiesEdit_->setValidator(new QIntValidator(0, 9, copiesEdit_));
  copiesEdit_->setFont(bigFont_);
  copiesEdit_->setMaximumWidth(80);
  copiesEdit_->setEnabled(invoiceAvailable != 0);
  copiesEdit_->installEventFilter(this);
  layout->addWidget(copiesEdit_, 1, 4);
  layout->addWidget(new QLabel(T(620047), this), 1, 5);
  closeButton_ = new QPushButton(T(620048), this);
  // Close is not the auto-default button, so Enter does not click it. keyPressEvent handles Enter
  // instead.
  closeButton_->setAutoDefault(false);
  layout->addWidget(closeButton_, 1, 6);
  // This button is the only way to close the dialog, because keyPressEvent swallows Escape.
  connect(closeButton_, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  scanEdit_->setFocus();
  PaintScanBox();
}

void CQuickScanPrintDlg::TakeData() {
  invoiceCopies = copiesEdit_->text().toInt();
  // Capped at 30 characters, the same as the scan box's maximum length.
  scanned = scanEdit_->text().left(30).toStdU16String();
  labelTicked = labelBox_->isChecked() ? 1 : 0;
  waybillTicked = waybillBox_->isChecked() ? 1 : 0;
}

void CQuickScanPrintDlg::ToggleNumberKind() {
  // Flips numberKind between 0 and 1. With kind 1, Print looks a number up whatever its length.
  numberKind = numberKind ? 0 : 1;
  kindLabel_->setText(T(numberKind ? 620041 : 620042));
  kindLabel_->setStyleSheet(numberKind ? QStringLiteral("color: rgb(0,128,0);")
                                       : QStringLiteral("color: rgb(128,0,0);"));
}

void CQuickScanPrintDlg::Print() {
  TakeData();
  std::u16string text = Trimmed(scanned);
  if (text.empty() || doors_ == nullptr) return;
  // The number is trimmed, upper-cased and converted to GBK before the lookup. For example, "
  // ab123 " becomes "AB123".
  std::string number = GbkFromWide(Upper(text));
  // id stays 0 unless the lookup runs. Kind 0 with "AB123" (5 bytes) skips the lookup and takes
  // the not-found branch.
  int32_t id = 0;
  // Transfer numbers of 5 characters or fewer find nothing.
  if (numberKind == 1 || number.size() > 5) id = doors_->FindLocalRecord(number, numberKind);
  // A number that is not found plays sound 1, turns the box red and selects the text, so the next
  // scan replaces it.
  if (id <= 0) {
    doors_->PlayResultSound(1);
    lastScanOk = 0;
    PaintScanBox();
    scanEdit_->selectAll();
    scanEdit_->setFocus();
    return;
  }
  // A scan whose documents did not all print is not a good scan: the box
  // stays red with the number selected (each job has told why).
  bool printed = true;
  // Every ticked job runs even after an earlier one fails. Each call comes before "&& printed", so
  // short-circuiting never skips a later job.
  if (waybillTicked) printed = doors_->PrintOneWaybill(id) != 0;
  if (invoiceAvailable && invoiceCopies >= 1)
    printed = doors_->PrintOneInvoice(id, invoiceCopies) != 0 && printed;
  if (labelAvailable && labelTicked) {
    std::vector<int32_t> ids{id};
    int piece = -1, count = 1;
    // The label job tells of a record it could not load and goes on.
    printed = doors_->PrintLabels(ids, 0, 1, piece, count, 1, -1) != 0 &&
              doors_->LastPrintFailure() != kRecordMissing && printed;
  }
  // Any failed job leaves lastScanOk at 0, so the box shows red.
  lastScanOk = printed ? 1 : 0;
  if (!printed) {
    PaintScanBox();
    scanEdit_->selectAll();
    scanEdit_->setFocus();
    return;
  }
  // On success the box is cleared for the next scan.
  scanEdit_->clear();
  scanEdit_->setFocus();
  PaintScanBox();
}

void CQuickScanPrintDlg::PaintScanBox() {
  // An empty box never shows red. Clearing it, by hand or after a successful print, resets
  // lastScanOk to 1.
  if (!lastScanOk && scanEdit_->text().isEmpty()) lastScanOk = 1;
  QString style;
  // The dialog's focus child (also while another window is active).
  if (focusWidget() != scanEdit_)
    style = QStringLiteral("QLineEdit { background: rgb(240,240,240); }");
  else if (lastScanOk)
    style = QStringLiteral("QLineEdit { background: rgb(102,255,192); }");
  else
    style = QStringLiteral("QLineEdit { background: rgb(255,0,0); color: white; }");
  scanEdit_->setStyleSheet(style);
}

bool CQuickScanPrintDlg::eventFilter(QObject* watched, QEvent* event) {
  // Returning true consumes the release, so the label only toggles.
  if (watched == kindLabel_ && event->type() == QEvent::MouseButtonRelease) {
    ToggleNumberKind();
    return true;
  }
  if (watched == scanEdit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
    PaintScanBox();
  return QDialog::eventFilter(watched, event);
}

void CQuickScanPrintDlg::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // Escape is ignored, so QDialog never rejects through the keyboard.
  if (key == Qt::Key_Escape) return;  // closes only by its button
  // Auto-repeats of a held key are dropped, so holding Enter cannot print twice. Up and Down still
  // repeat, so focus keeps moving.
  if (key != Qt::Key_Up && key != Qt::Key_Down && platform::IsHeldRepeat(*event)) return;  // a held key's repeats
  // Ctrl+S prints from any field. Enter prints only while the scan box has focus.
  if ((key == Qt::Key_S && (event->modifiers() & Qt::ControlModifier)) ||
      ((key == Qt::Key_Return || key == Qt::Key_Enter) && focusWidget() == scanEdit_)) {
    Print();
    return;
  }
  // Enter and Down anywhere else act like Tab and move to the next field.
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down) {
    focusNextChild();
    return;
  }
  if (key == Qt::Key_Up) {
    focusPreviousChild();
    return;
  }
  QDialog::keyPressEvent(event);
}
