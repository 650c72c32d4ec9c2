/*
 * Runs a picker that narrows a list of prefectures, then cities, then postcodes, or jumps to a
 * postcode typed into the line edit. The address model holds every selection and language setting,
 * and the dialog only rebuilds its three grids from the model's rows, storing each row's model
 * index as the grid row id. Click handlers read that id back, and Search compares the model's
 * prefecture and city before and after the lookup to decide which grids to refill. InitDialog must
 * run before the first show to fill the first grid. OK posts the chosen postcode to the owner,
 * while OK, Cancel, Escape and closing all only hide the dialog.
 */
#include "ui/JapanAddressDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/LanguageTable.h"
#include "ui/LinkLabel.h"
#include "ui/ListGrid.h"

namespace {

// Looks up the id in the application's language table and turns the UTF-16 text into a QString.
QString T(int id) { return QString::fromStdU16String(AppLanguage().Text(id)); }

// Return is the main keyboard key and Enter is the keypad key, so both count.
bool IsEnterKey(const QKeyEvent* key) {
  return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

// Every grid here keeps row records, which SetRowId and GetRowId need to map a clicked row back to
// a model index. Each grid sorts on a header click and selects one whole row at a time.
CListGrid* MakeGrid(QWidget* parent) {
  auto* grid = new CListGrid(parent);
  grid->EnableRowData(true);
  grid->EnableHeaderSort(true);
  grid->SetSingleSelection(true);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  return grid;
}

}  // namespace

CJapanAddressDlg::CJapanAddressDlg(const CJapanPostcodeBook* book, QWidget* parent)
    : QDialog(parent), model_(book) {
  setWindowTitle(T(646000));
  searchLabel_ = new QLabel(T(646001), this);
  postcodeEdit_ = new QLineEdit(this);
  clearButton_ = new QPushButton(T(646002), this);
  displayLabel_ = new CLinkLabel(T(646003), this);
  returnLabel_ = new CLinkLabel(T(646006), this);
  okButton_ = new QPushButton(T(646007), this);
  cancelButton_ = new QPushButton(T(646008), this);
  // With auto-default off, no button turns into the dialog's default. Enter is then handled only
  // by eventFilter and keyPressEvent.
  okButton_->setAutoDefault(false);
  cancelButton_->setAutoDefault(false);
  clearButton_->setAutoDefault(false);

  prefectures_ = MakeGrid(this);
  cities_ = MakeGrid(this);
  postcodes_ = MakeGrid(this);
  // Mode 2 highlights the whole row.
  postcodes_->SetHighlightMode(2);
  prefectures_->InsertColumn(0, 90, AppLanguage().Text(646010), kGridAlignLeft);
  cities_->InsertColumn(0, 300, AppLanguage().Text(646011), kGridAlignLeft);
  // Wide enough for seven digits in the dialog font.
  postcodes_->InsertColumn(0, 72, AppLanguage().Text(646012), kGridAlignLeft);
  postcodes_->InsertColumn(1, 300, AppLanguage().Text(646013), kGridAlignLeft);
  prefectures_->setFixedWidth(120);

  auto* top = new QHBoxLayout;
  top->addWidget(searchLabel_);
  top->addWidget(postcodeEdit_, 1);
  top->addWidget(clearButton_);
  top->addSpacing(12);
  top->addWidget(displayLabel_);
  top->addSpacing(8);
  top->addWidget(returnLabel_);

  auto* lists = new QGridLayout;
  // Prefectures take the left column across both rows. Cities sit above postcodes, sharing the
  // height in a 2:3 ratio.
  lists->addWidget(prefectures_, 0, 0, 2, 1);
  lists->addWidget(cities_, 0, 1);
  lists->addWidget(postcodes_, 1, 1);
  lists->setRowStretch(0, 2);
  lists->setRowStretch(1, 3);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(okButton_);
  buttons->addWidget(cancelButton_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(lists, 1);
  layout->addLayout(buttons);
  resize(540, 640);

  displayLabel_->SetLinkCursor(HandCursor());
  returnLabel_->SetLinkCursor(HandCursor());

  connect(clearButton_, &QPushButton::clicked, this, &CJapanAddressDlg::OnClear);
  connect(okButton_, &QPushButton::clicked, this, &CJapanAddressDlg::OnOK);
  connect(cancelButton_, &QPushButton::clicked, this, &CJapanAddressDlg::OnCancel);
  connect(displayLabel_, &CLinkLabel::clicked, this, &CJapanAddressDlg::OnDisplayLanguage);
  connect(returnLabel_, &CLinkLabel::clicked, this, &CJapanAddressDlg::OnReturnLanguage);
  // Handlers get the visual row and read its row id, so a header sort that reorders rows still
  // maps to the right model record.
  connect(prefectures_, &QAbstractItemView::clicked, this,
          [this](const QModelIndex& index) { OnPrefectureClicked(index.row()); });
  connect(cities_, &QAbstractItemView::clicked, this,
          [this](const QModelIndex& index) { OnCityClicked(index.row()); });
  connect(postcodes_, &QAbstractItemView::clicked, this,
          [this](const QModelIndex& index) { OnPostcodeClicked(index.row()); });
  // A double click on a postcode tells the dialog through the grid's message.
  postcodes_->SetNotifyWnd(this);

  // Enter, Down and Up move between the fields; the dialog sees them first.
  for (QWidget* w : std::initializer_list<QWidget*>{postcodeEdit_, clearButton_, okButton_,
                                                    cancelButton_, prefectures_, cities_,
                                                    postcodes_}) {
    // The filter is installed on each focusable child, so arrow and Enter keys are seen here
    // before the widget acts on them.
    w->installEventFilter(this);
  }
}

// Stores the flag in the model and repaints the return-language link to match.
void CJapanAddressDlg::SetReturnLanguage(int flag) {
  model_.SetReturnLanguage(flag);
  ShowReturnLanguage();
}

// Must be called before the dialog is shown: until then all three grids are empty. Focus starts in
// the postcode edit so a code can be typed at once.
void CJapanAddressDlg::InitDialog() {
  ShowReturnLanguage();
  FillPrefectures();
  postcodeEdit_->setFocus();
}

// Only the value 1 shows the first text in navy. Any other value shows the second text in green.
void CJapanAddressDlg::ShowReturnLanguage() {
  if (model_.ReturnLanguage() == 1) {
    returnLabel_->setText(T(646005));
    returnLabel_->SetTextColor(QColor(0, 0, 128));
  } else {
    returnLabel_->setText(T(646006));
    returnLabel_->SetTextColor(QColor(0, 128, 0));
  }
}

// All three grids are cleared because a rebuilt prefecture list leaves any city or postcode rows
// without a parent. The display link is refreshed here so it always matches the list language.
void CJapanAddressDlg::FillPrefectures() {
  prefectures_->DeleteAllRows();
  cities_->DeleteAllRows();
  postcodes_->DeleteAllRows();
  if (model_.DisplayJapanese()) {
    displayLabel_->setText(T(646003));
    displayLabel_->SetTextColor(QColor(128, 0, 128));
  } else {
    displayLabel_->setText(T(646004));
    displayLabel_->SetTextColor(QColor(128, 128, 0));
  }
  for (const CJapanAddressModel::Row& r : model_.PrefectureRows()) {
    int row = prefectures_->InsertRow(prefectures_->RowCount(), r.text);
    prefectures_->SetRowId(row, r.index);
  }
}

// Postcodes are cleared too, since they belonged to the previous city.
void CJapanAddressDlg::FillCities() {
  cities_->DeleteAllRows();
  postcodes_->DeleteAllRows();
  for (const CJapanAddressModel::Row& r : model_.CityRows()) {
    int row = cities_->InsertRow(cities_->RowCount(), r.text);
    cities_->SetRowId(row, r.index);
  }
}

// Column 0 holds the postcode and column 1 the text. The row id is the model index that
// ChoosePostcode takes.
void CJapanAddressDlg::FillPostcodes() {
  postcodes_->DeleteAllRows();
  for (const CJapanAddressModel::Row& r : model_.PostcodeRows()) {
    int row = postcodes_->InsertRow(postcodes_->RowCount(), r.postcode);
    postcodes_->SetCellText(row, 1, r.text);
    postcodes_->SetRowId(row, r.index);
  }
}

// Refills cities only when the model accepts the selection, which leaves the lists untouched on a
// failed select.
void CJapanAddressDlg::OnPrefectureClicked(int row) {
  if (row < 0 || row >= prefectures_->RowCount()) return;
  if (model_.SelectPrefecture(prefectures_->GetRowId(row))) FillCities();
}

void CJapanAddressDlg::OnCityClicked(int row) {
  if (row < 0 || row >= cities_->RowCount()) return;
  if (model_.SelectCity(cities_->GetRowId(row))) FillPostcodes();
}

// Records the choice in the model without refilling anything; OnOK reads it back through
// ChosenPostcode.
void CJapanAddressDlg::OnPostcodeClicked(int row) {
  if (row < 0 || row >= postcodes_->RowCount()) return;
  model_.ChoosePostcode(postcodes_->GetRowId(row));
}

// A new display language rebuilds from the top, so the city and postcode lists are emptied until a
// prefecture is clicked again.
void CJapanAddressDlg::OnDisplayLanguage() {
  model_.ToggleDisplayLanguage();
  FillPrefectures();
}

void CJapanAddressDlg::OnReturnLanguage() {
  model_.ToggleReturnLanguage();
  ShowReturnLanguage();
}

void CJapanAddressDlg::OnClear() {
  postcodeEdit_->clear();
  postcodeEdit_->setFocus();
}

// Selecting the text lets the next keystroke replace the failed code.
void CJapanAddressDlg::NotFound() {
  postcodeEdit_->selectAll();
  QApplication::beep();
}

// Prefecture and city are read before the lookup, because comparing them afterwards shows which
// grids are stale. For example, a code in the prefecture already shown but a new city skips
// FillCities and refills only postcodes. A new prefecture runs FillCities, which empties
// postcodes, so the RowCount check then refills them even if the city id happens to match.
void CJapanAddressDlg::Search() {
  const int prefecture = model_.CurrentPrefecture();
  const int city = model_.CurrentCity();
  const int found = model_.Search(postcodeEdit_->text().toStdU16String());
  if (found < 0) {
    NotFound();
    return;
  }
  if (model_.CurrentPrefecture() != prefecture) {
    FillCities();
    // FindRowById gives -1 when the id is not listed; SelectAndShowRow ignores such a row.
    prefectures_->SelectAndShowRow(prefectures_->FindRowById(model_.CurrentPrefecture()));
  }
  if (model_.CurrentCity() != city || postcodes_->RowCount() == 0) {
    FillPostcodes();
    cities_->SelectAndShowRow(cities_->FindRowById(model_.CurrentCity()));
  }
  const int row = postcodes_->FindRowById(found);
  // Stops here when the found record is not among the postcode rows.
  if (row < 0) return;
  postcodes_->SelectAndShowRow(row);
  // The rows that follow with the same postcode are marked too.
  const int32_t number = model_.PostcodeNumber(found);
  // Only directly following rows are checked, stopping at the first whose column-0 text parses to
  // a different number. For example, if row 4 is found and rows 5 and 6 hold the same number but
  // row 7 does not, only rows 5 and 6 turn green on white.
  for (int r = row + 1; r < postcodes_->RowCount(); ++r) {
    if (QString::fromStdU16String(postcodes_->CellText(r, 0)).toInt() != number) break;
    postcodes_->SetRowColors(r, GridRgb(0, 128, 0), kGridWhite);
  }
}

// Without an owner nothing is posted, but the dialog still hides. The postcode goes through
// qintptr so a negative value keeps its sign bits in the unsigned parameter. The return language
// rides in the second parameter.
void CJapanAddressDlg::OnOK() {
  if (owner_) {
    platform::PostPrivateMessage(owner_, kJapanAddressPicked,
                                 static_cast<quintptr>(static_cast<qintptr>(model_.ChosenPostcode())),
                                 model_.ReturnLanguage());
  }
  hide();
}

void CJapanAddressDlg::OnCancel() { hide(); }

// A double click in the postcode grid arrives as a private message carrying the row. The row is
// chosen first and then confirmed as if OK were pressed. Every private message is consumed here,
// including ones that are not acted on.
bool CJapanAddressDlg::event(QEvent* e) {
  if (auto* m = platform::AsPrivateMessage(e)) {
    if (m->Message() == kGridMsgDoubleClick) {
      OnPostcodeClicked(static_cast<int>(m->WParam()));
      OnOK();
    }
    return true;
  }
  return QDialog::event(e);
}

// Returning true after any Enter keeps the widget itself from seeing it. Enter searches in the
// edit, presses OK or Cancel on those buttons, and elsewhere moves focus to the next field.
bool CJapanAddressDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (IsEnterKey(key)) {
      if (watched == postcodeEdit_) {
        Search();
      } else if (watched == okButton_) {
        OnOK();
      } else if (watched == cancelButton_) {
        OnCancel();
      } else {
        focusNextChild();
      }
      return true;
    }
    // Down and Up move between fields, except in the lists, where they
    // move between rows.
    const bool list = watched == prefectures_ || watched == cities_ || watched == postcodes_;
    // Only unmodified arrows are taken, so Shift+Down and similar still reach the widget.
    if (!list && key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_Down) {
      focusNextChild();
      return true;
    }
    if (!list && key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_Up) {
      focusPreviousChild();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Enter that reaches the dialog is swallowed so QDialog does not accept. Escape hides through
// OnCancel instead of rejecting.
void CJapanAddressDlg::keyPressEvent(QKeyEvent* event) {
  if (IsEnterKey(event)) {
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Escape) {
    OnCancel();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Closing is turned into hiding, so the dialog and its model keep their state for the next show.
void CJapanAddressDlg::closeEvent(QCloseEvent* event) {
  event->ignore();
  hide();
}
