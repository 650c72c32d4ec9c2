/*
 * Builds, fills and reads the bag header controls that both bag forms share, and shows the
 * header's status line. BuildHeaderColumns and BuildItemsArea create most of the widgets in a
 * BagHeaderControls. Each form must also set the spares, consignment and memo pointers before
 * FillHeader or ReadHeader run, because both use those pointers without checking them. ReadHeader
 * accepts whatever the measure boxes hold, while ReadMeasures refuses bad measures and points the
 * operator at the box at fault. PutLabelHeader then copies the read fields into the label sources
 * for printing.
 */
#include "consolidation/BagFormParts.h"

#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <algorithm>
#include <cstdlib>

#include "common/LanguageTable.h"
#include "consolidation/BagRecords.h"
#include "platform/MessageBox.h"
#include "platform/QtText.h"
#include "ui/LinkLabel.h"
#include "ui/ListGrid.h"

using platform::ToQString;

namespace bagform {

namespace {

// Looks up a language text by its id and converts it for Qt widgets.
QString QText(int id) { return ToQString(AppLanguage().Text(id)); }

const QColor kBlue(0, 0, 255);

std::u16string Wide(const QString& text) { return platform::FromQString(text); }


// Gathers the four measure boxes as typed, in weight, length, width, height order, so ReadHeader
// and ReadMeasures both pass ReadBagMeasures the same input.
bagging::TypedBagMeasures TypedMeasures(const BagHeaderControls& c) {
  return {Wide(c.weight->text()), Wide(c.length->text()), Wide(c.width->text()), Wide(c.height->text())};
}

}  // namespace

QLabel* AddCaption(QWidget* form, int x, int y, int w, int textId) {
  auto* label = new QLabel(QText(textId), form);
  label->setGeometry(x, y, w, 22);
  return label;
}

CLinkLabel* AddLink(QWidget* form, int x, int y, int w, int textId, const QColor& color) {
  auto* label = new CLinkLabel(QText(textId), form);
  label->setGeometry(x, y, w, 22);
  label->SetTextColor(color);
  label->SetLinkCursor(Qt::PointingHandCursor);
  return label;
}

QLineEdit* AddEdit(QWidget* form, int x, int y, int w, int maxLength) {
  auto* e = new QLineEdit(form);
  e->setGeometry(x, y, w, 24);
  e->setMaxLength(maxLength);
  return e;
}

void BuildHeaderColumns(QWidget* form, bool labelLink, BagHeaderControls& c) {
  c.status = new QLabel(form);
  c.status->setGeometry(4, 2, 560, 22);
  // Column 1
  AddCaption(form, 4, 30, 80, 360010);
  // Each edit sits 2 pixels above its caption, so the 24-high box and the 22-high caption share
  // roughly the same middle. Rows step by 28.
  c.number = AddEdit(form, 86, 28, 170, 30);
  AddCaption(form, 4, 58, 80, 360011);
  c.special = AddEdit(form, 86, 56, 170, 30);
  AddCaption(form, 4, 86, 80, 360012);
  c.fromAirport = AddEdit(form, 86, 84, 170, 63);
  AddCaption(form, 4, 114, 80, 360013);
  c.toAirport = AddEdit(form, 86, 112, 170, 63);
  c.weightCaption = AddLink(form, 4, 142, 80, 360014, kBlue);
  c.weight = AddEdit(form, 86, 140, 170, 16);
  AddCaption(form, 4, 170, 80, 360015);
  // The three 52-wide boxes start at 86, 145 and 204, leaving 7-pixel gaps. They end at 256, the
  // same right edge as the 170-wide boxes above (86 + 170).
  c.length = AddEdit(form, 86, 168, 52, 6);
  c.width = AddEdit(form, 145, 168, 52, 6);
  c.height = AddEdit(form, 204, 168, 52, 6);
  // Column 2
  const int radioX[] = {266, 326, 398}, radioW[] = {58, 70, 70};
  // The buttons take consecutive text ids starting at 360018. A button's index is the share mode
  // that FillHeader checks and ReadHeader reads back.
  for (size_t i = 0; i < 3; ++i) {
    c.share[i] = new QRadioButton(QText(360018 + static_cast<int>(i)), form);
    c.share[i]->setGeometry(radioX[i], 28, radioW[i], 22);
  }
  AddCaption(form, 266, 58, 80, 360021);
  c.fromStation = AddEdit(form, 348, 56, 120, 15);
  AddCaption(form, 266, 86, 80, 360022);
  c.toStation = AddEdit(form, 348, 84, 120, 15);
  AddCaption(form, 266, 114, 80, 360023);
  c.order = AddEdit(form, 348, 112, 54, 15);
  auto* plus = new QLabel("+", form);
  plus->setGeometry(403, 112, 12, 22);
  // The order box (348 to 402), the "+" and this box (416 to 468) together end at the right edge
  // of the 120-wide boxes in this column.
  c.specialOrder = AddEdit(form, 416, 112, 52, 15);
  AddCaption(form, 266, 142, 80, 360024);
  c.bagType = AddEdit(form, 348, 140, 120, 15);
  // Without labelLink, labelCaption keeps its null default, so callers must check it before use.
  if (labelLink)
    c.labelCaption = AddLink(form, 266, 170, 80, 360025, kBlue);
  else
    AddCaption(form, 266, 170, 80, 360025);
  c.label = AddEdit(form, 348, 168, 120, 15);
}

void BuildItemsArea(QWidget* form, QSize screen, BagHeaderControls& c) {
  c.itemsHeader = new QLabel(form);
  c.itemsHeader->setGeometry(4, 256, 430, 22);
  c.weightLine = new QLabel(form);
  c.weightLine->setGeometry(440, 256, 580, 22);
  c.grid = new CListGrid(form);
  // The grid is the screen width minus 264 and the screen height minus 424, but never below 400 by
  // 200. For example, a 1280 by 800 screen gives 1016 by 376.
  c.grid->setGeometry(4, 284, std::max(400, screen.width() - 264), std::max(200, screen.height() - 424));
  c.grid->SetHighlightMode(2);
  c.grid->EnableRowData(true);
  bagging::AddBagItemColumns(*c.grid);
}

void FillHeader(BagHeaderControls& c, const bagging::BagHeader& h) {
  c.number->setText(ToQString(h.number));
  // A share above 2 checks the third button, so the index stays inside the three buttons.
  c.share[std::min<size_t>(h.share, 2)]->setChecked(true);
  c.special->setText(ToQString(h.specialNumber));
  c.fromAirport->setText(ToQString(h.departureAirport));
  c.toAirport->setText(ToQString(h.destinationAirport));
  // Weight is shown with three decimals (12.5 becomes "12.500"); dimensions are shown as whole
  // numbers.
  c.weight->setText(QString::number(h.weight, 'f', 3));
  c.length->setText(QString::number(h.length));
  c.width->setText(QString::number(h.width));
  c.height->setText(QString::number(h.height));
  c.consignment->setText(ToQString(h.consignmentNote));
  c.memo->setPlainText(ToQString(h.memo));
  c.fromStation->setText(ToQString(h.departureStation));
  c.toStation->setText(ToQString(h.destinationStation));
  c.order->setText(ToQString(h.order));
  c.specialOrder->setText(ToQString(h.specialOrder));
  c.bagType->setText(ToQString(h.bagType));
  c.label->setText(ToQString(h.label));
  for (size_t i = 0; i < 5; ++i) c.spares[i]->setText(ToQString(h.spares[i]));
}

bagging::BagHeaderFields ReadHeader(const BagHeaderControls& c) {
  bagging::BagHeaderFields f;
  f.number = Wide(c.number->text());
  f.departureAirport = Wide(c.fromAirport->text());
  f.destinationAirport = Wide(c.toAirport->text());
  f.departureStation = Wide(c.fromStation->text());
  f.destinationStation = Wide(c.toStation->text());
  f.label = Wide(c.label->text());
  f.bagType = Wide(c.bagType->text());
  f.consignmentNote = Wide(c.consignment->text());
  f.memo = Wide(c.memo->toPlainText());
  f.order = Wide(c.order->text());
  f.specialOrder = Wide(c.specialOrder->text());
  f.specialNumber = Wide(c.special->text());
  for (size_t i = 0; i < 5; ++i) f.spares[i] = Wide(c.spares[i]->text());
  // The refusal is dropped, so ReadHeader always returns a header. Callers that must reject bad
  // measures call ReadMeasures instead.
  bagging::BagMeasureRefusal ignored;
  bagging::ReadBagMeasures(TypedMeasures(c), f, ignored);
  // The last checked button wins. With none checked, shareMode keeps the default it was given in
  // BagHeaderFields.
  for (int i = 0; i < 3; ++i)
    if (c.share[static_cast<size_t>(i)]->isChecked()) f.shareMode = i;
  return f;
}

bool ReadMeasures(const BagHeaderControls& c, bagging::BagHeaderFields& f) {
  bagging::BagMeasureRefusal refusal;
  if (bagging::ReadBagMeasures(TypedMeasures(c), f, refusal)) return true;
  // The box is chosen by the refused field; any field other than weight, length or width falls to
  // the height box.
  QLineEdit* box = refusal.field == bagging::BagMeasure::kWeight  ? c.weight
                   : refusal.field == bagging::BagMeasure::kLength ? c.length
                   : refusal.field == bagging::BagMeasure::kWidth  ? c.width
                                                                   : c.height;
  platform::ShowMessageBox(refusal.message);
  // Focusing and selecting the box lets the operator retype the value straight away.
  box->setFocus();
  box->selectAll();
  return false;
}

// Only header fields are copied. The bag id, item rows, air waybill number, users and times in `s`
// keep whatever they held before.
void PutLabelHeader(const bagging::BagHeaderFields& f, BagLabelSources& s) {
  s.bagNumber = f.number;
  s.bagOrder = f.order;
  s.specialNumber = f.specialNumber;
  s.specialOrder = f.specialOrder;
  s.fromAirport = f.departureAirport;
  s.toAirport = f.destinationAirport;
  s.fromStation = f.departureStation;
  s.toStation = f.destinationStation;
  s.weight = f.weight;
  s.length = f.length;
  s.width = f.width;
  s.height = f.height;
  s.consignmentNote = f.consignmentNote;
  s.baggingType = f.bagType;
  s.label = f.label;
  s.operationMemo = f.memo;
  s.spares = f.spares;
}

void ShowStatus(QLabel* status, const QString& text, const QColor& color) {
  status->setText(text);
  // The colour is applied through a style sheet; kBlue, for example, gives
  // QLabel{color:rgb(0,0,255);}.
  status->setStyleSheet(
      QString("QLabel{color:rgb(%1,%2,%3);}").arg(color.red()).arg(color.green()).arg(color.blue()));
}

}  // namespace bagform
