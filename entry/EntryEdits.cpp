/*
 * Makes the line edits of the entry dialogs, with validators that reject keystrokes a number could
 * not contain, and reads their values back through the typed-number parser. It also sets up an
 * entry dialog's grid from a column table, with captions taken from the application language.
 */
#include "entry/EntryEdits.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include "common/LanguageTable.h"
#include "common/TypedNumber.h"
#include "ui/ListGrid.h"
#include "ui/TypedNumberBox.h"

QLineEdit* MakeIntegerEdit(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  // At most nine digits, so any accepted value fits an int32 (999999999 is below 2^31). An empty
  // text or a lone "-" are accepted while typing.
  edit->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?\\d{0,9}")), edit));
  edit->setAlignment(Qt::AlignRight);
  return edit;
}

QLineEdit* MakeRealEdit(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  // Up to twelve whole digits and six decimals, for example "-123.5".
  edit->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("-?\\d{0,12}(\\.\\d{0,6})?")), edit));
  edit->setAlignment(Qt::AlignRight);
  return edit;
}

QLineEdit* MakeTextEdit(QWidget* parent, int maxCharacters) {
  auto* edit = new QLineEdit(parent);
  edit->setMaxLength(maxCharacters);
  return edit;
}

int32_t IntegerOf(const QLineEdit* edit) { return TypedInteger(edit->text().toStdU16String()); }

double RealOf(const QLineEdit* edit) { return TypedDecimal(edit->text().toStdU16String()); }

bool NumberEditsRead(std::initializer_list<NumberEditSpec> edits) {
  // Stops at the first edit that does not read. TypedBoxReads reports that edit, and the rest are
  // not checked.
  for (const NumberEditSpec& e : edits)
    if (!TypedBoxReads(e.edit, e.whole, AppLanguage().Text(e.caption))) return false;
  return true;
}

std::u16string TextOf(const QLineEdit* edit) { return edit->text().toStdU16String(); }

QString RealText(double value, int decimals) { return QString::number(value, 'f', decimals); }

void SetUpEntryGrid(CListGrid* grid, QObject* notify, const GridColumnSpec* columns, int count) {
  grid->SetHighlightMode(2);
  grid->EnableRowData(true);
  grid->SetSingleSelection(true);
  grid->SetNotifyWnd(notify);
  const CLanguageTable& language = AppLanguage();
  // Columns are inserted in table order, with column c at index c.
  for (int c = 0; c < count; ++c)
    grid->InsertColumn(c, columns[c].width, language.Text(columns[c].caption), columns[c].align);
}
