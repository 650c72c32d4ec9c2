/*
 * Connects the world city dialog's widgets to a CWorldCityBrowser, which holds the current region,
 * areas, city list, caption and chosen city, while the dialog only copies that state into three
 * grids and four labels. Each grid row stores its index into the browser's vectors as row data, so
 * header sorting can reorder rows while clicks and searches still map back through GetRowId and
 * FindRowById. Clicks, Enter and typing call a browser method first, then FillAreas and FillCities
 * redraw from its result. Confirm reads the chosen city and posts it to the owner.
 */
#include "ui/WorldCityDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/GbkText.h"
#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "platform/QtMessages.h"
#include "ui/ListGrid.h"
#include "ui/SuggestRows.h"

namespace {

std::u16string Wide(std::string_view gbk) { return WideFromGbk(gbk); }

// The edit's text as upper-case GBK.
std::string TypedText(const QLineEdit* edit) {
  // Converts the edit's UTF-16 text back to GBK, so the typed text is in the same encoding as the
  // browser's texts before it is upper-cased.
  std::string text = GbkFromWide(edit->text().toStdU16String());
  return GbkUpper(text);
}

CListGrid* MakeGrid(QWidget* parent) {
  auto* grid = new CListGrid(parent);
  // GetRowId returns this row data; without it, each click handler would read the visual row,
  // which header sorting can reorder.
  grid->EnableRowData(true);
  grid->EnableHeaderSort(true);
  grid->SetHighlightMode(2);
  grid->SetSingleSelection(true);
  // With ClickFocus the grids take no Tab focus, so focusNextChild and focusPreviousChild move
  // only among the edits and buttons.
  grid->setFocusPolicy(Qt::ClickFocus);
  return grid;
}

QPushButton* MakeButton(int textId, QWidget* parent) {
  auto* button = new QPushButton(QString::fromStdU16String(AppLanguage().Text(textId)), parent);
  // With no auto-default button, Enter is left to eventFilter and keyPressEvent rather than
  // pressing a focused button.
  button->setAutoDefault(false);
  return button;
}

}  // namespace

CWorldCityDlg::CWorldCityDlg(const CAddressLibrary& library, const CDestinationTable* destinations,
                             QObject* owner, QWidget* parent)
    : QDialog(parent), browser_(library, destinations), owner_(owner) {
  setWindowTitle(QString::fromStdU16String(AppLanguage().Text(645000)));
  setModal(false);

  regions_ = MakeGrid(this);
  regions_->InsertColumn(0, 30, u"NC", kGridAlignLeft);
  areas_ = MakeGrid(this);
  areas_->InsertColumn(0, 35, u"CCD", kGridAlignLeft);
  cities_ = MakeGrid(this);
  cities_->InsertColumn(0, 60, u"Zip_B", kGridAlignLeft);
  cities_->InsertColumn(1, 60, u"Zip_E", kGridAlignLeft);
  cities_->InsertColumn(2, 220, u"City Name", kGridAlignLeft);
  cities_->InsertColumn(3, 30, u"CCD", kGridAlignLeft);
  cities_->InsertColumn(4, 25, u"NC", kGridAlignLeft);

  countryEdit_ = new QLineEdit(this);
  areaEdit_ = new QLineEdit(this);
  postcodeEdit_ = new QLineEdit(this);
  cityEdit_ = new QLineEdit(this);
  clear_ = MakeButton(645001, this);
  confirm_ = MakeButton(645002, this);
  close_ = MakeButton(645003, this);
  regionCount_ = new QLabel(this);
  areaCount_ = new QLabel(this);
  cityCount_ = new QLabel(this);
  caption_ = new QLabel(this);

  auto* edits = new QHBoxLayout;
  const std::pair<const char16_t*, QLineEdit*> labelled[] = {
      {u"NC", countryEdit_}, {u"CCD", areaEdit_}, {u"Zip", postcodeEdit_}, {u"City Name", cityEdit_}};
  for (const auto& [label, edit] : labelled) {
    edits->addWidget(new QLabel(QString::fromUtf16(label), this));
    edits->addWidget(edit, edit == cityEdit_ ? 3 : 1);
    // The filter handles Enter, Up and Down before the edit sees them.
    edit->installEventFilter(this);
    // textEdited fires only on user edits, not on setText, so ClickCity filling the edits does not
    // start another search.
    connect(edit, &QLineEdit::textEdited, this, [this, e = edit] { Typed(e); });
  }
  edits->addWidget(clear_);

  auto* lists = new QGridLayout;
  lists->addWidget(regionCount_, 0, 0);
  lists->addWidget(areaCount_, 0, 1);
  auto* cityHead = new QHBoxLayout;
  cityHead->addWidget(caption_, 1);
  cityHead->addWidget(cityCount_);
  lists->addLayout(cityHead, 0, 2);
  lists->addWidget(regions_, 1, 0);
  lists->addWidget(areas_, 1, 1);
  lists->addWidget(cities_, 1, 2);
  lists->setColumnStretch(2, 1);
  regions_->setFixedWidth(80);
  areas_->setFixedWidth(90);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(confirm_);
  buttons->addWidget(close_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(edits);
  layout->addLayout(lists, 1);
  layout->addLayout(buttons);
  resize(640, 420);

  connect(regions_, &QAbstractItemView::clicked, this,
          [this](const QModelIndex& index) { ShowRegionRow(regions_->GetRowId(index.row())); });
  connect(areas_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
    const int32_t area = areas_->GetRowId(index.row());
    // The id must lie inside the current areas, so an id outside them is ignored.
    if (area >= 0 && static_cast<size_t>(area) < browser_.Areas().size()) {
      browser_.ShowArea(browser_.Areas()[static_cast<size_t>(area)]);
      FillCities();
    }
  });
  connect(cities_, &QAbstractItemView::clicked, this,
          [this](const QModelIndex& index) { ClickCity(cities_->GetRowId(index.row())); });
  // A double click on a city chooses it and confirms (the grid's message).
  cities_->SetNotifyWnd(this);
  connect(clear_, &QPushButton::clicked, this, &CWorldCityDlg::Clear);
  connect(confirm_, &QPushButton::clicked, this, &CWorldCityDlg::Confirm);
  // Close only hides, so the browser's state stays for the next ShowRegion.
  connect(close_, &QPushButton::clicked, this, &QDialog::hide);

  const auto& regions = library.Regions();
  for (size_t r = 0; r < regions.size(); ++r) {
    const int row = regions_->InsertRow(regions_->RowCount(), Wide(regions[r].code));
    // Row id r is the same index that browser_.ShowRegion takes as regionRow.
    regions_->SetRowId(row, static_cast<int32_t>(r));
  }
  regionCount_->setText(QString::number(regions.size()));
}

void CWorldCityDlg::ShowRegion(std::string_view countryCode) {
  // The dialog is shown and focused even when no region matches; on a miss the lists keep their
  // old content.
  show();
  raise();
  activateWindow();
  areaEdit_->setFocus();
  if (browser_.ShowRegion(countryCode)) {
    regions_->SelectAndShowRow(regions_->FindRowById(browser_.CurrentRegion()));
    FillAreas();
    FillCities();
  }
}

void CWorldCityDlg::ShowRegionRow(int row, std::string_view area) {
  // On a miss nothing changes, not even the grid selection.
  if (!browser_.ShowRegion({}, row, area)) return;
  regions_->SelectAndShowRow(regions_->FindRowById(row));
  FillAreas();
  FillCities();
}

void CWorldCityDlg::FillAreas() {
  // Area rows are rebuilt each time, so every id is an index into the current browser_.Areas().
  areas_->DeleteAllRows();
  const auto& areas = browser_.Areas();
  for (size_t i = 0; i < areas.size(); ++i) {
    const int row = areas_->InsertRow(areas_->RowCount(), Wide(areas[i]));
    areas_->SetRowId(row, static_cast<int32_t>(i));
  }
  areaCount_->setText(QString::number(areas.size()));
  // The caption is refreshed here because ShowRegion sets it.
  caption_->setText(QString::fromStdU16String(Wide(browser_.Caption())));
}

void CWorldCityDlg::FillCities() {
  cities_->DeleteAllRows();
  const auto& cities = browser_.Cities();
  for (size_t i = 0; i < cities.size(); ++i) {
    const AddressEntry& e = *cities[i];
    const int row = cities_->InsertRow(cities_->RowCount(), Wide(e.zipB));
    cities_->SetCellText(row, 1, Wide(e.zipE));
    cities_->SetCellText(row, 2, Wide(e.Name()));
    cities_->SetCellText(row, 3, Wide(e.Ccd()));
    cities_->SetCellText(row, 4, Wide(e.Nc()));
    // The row id indexes browser_.Cities(), which Choose takes; after a sort by name, visual row 0
    // might carry id 7, and Choose(7) then picks the eighth city in list order.
    cities_->SetRowId(row, static_cast<int32_t>(i));
  }
  cityCount_->setText(QString::number(cities.size()));
  // After a postcode search the browser's caption is empty, so the label is cleared.
  caption_->setText(QString::fromStdU16String(Wide(browser_.Caption())));
}

void CWorldCityDlg::SelectCity(int row) {
  // The city a search selects is the city Confirm hands over; a search that
  // finds no row leaves the selection, and the choice, as they were.
  if (row < 0) return;
  cities_->SelectAndShowRow(cities_->FindRowById(row));
  browser_.Choose(row);
}

void CWorldCityDlg::ClickCity(int row) {
  // Chosen() is null when the row chose nothing, and then the edits are left unchanged.
  browser_.Choose(row);
  const AddressEntry* e = browser_.Chosen();
  if (!e) return;
  countryEdit_->setText(QString::fromStdU16String(Wide(e->Nc())));
  areaEdit_->setText(QString::fromStdU16String(Wide(e->Ccd())));
  // Only the start of the postcode range goes into the edit.
  postcodeEdit_->setText(QString::fromStdU16String(Wide(e->zipB)));
  cityEdit_->setText(QString::fromStdU16String(Wide(e->Name())));
}

void CWorldCityDlg::Confirm() {
  // owner_ is a QPointer, so it is null once the owner is destroyed; then nothing is posted, but
  // the dialog still hides.
  if (const AddressEntry* e = browser_.Chosen(); e && owner_)
    platform::PostPrivateMessage(owner_, kWmCityChosen, 0, CityChoice::Of(*e));
  hide();
}

void CWorldCityDlg::Clear() {
  // Only the edits are cleared; the lists and the chosen city stay, so Confirm after Clear still
  // posts the last choice.
  for (QLineEdit* edit : {countryEdit_, areaEdit_, postcodeEdit_, cityEdit_}) edit->clear();
  countryEdit_->setFocus();
}

void CWorldCityDlg::Typed(QLineEdit* edit) {
  if (!edit->hasFocus()) return;
  const std::string text = TypedText(edit);
  // Typing in the country or area edit only moves the highlight and leaves the shown lists alone;
  // typing in the city or postcode edit also changes the chosen city through SelectCity.
  if (edit == countryEdit_ && regions_->RowCount() > 0) {
    const int row = browser_.FirstRegionContaining(text);
    if (row >= 0) regions_->SelectAndShowRow(regions_->FindRowById(row));
  } else if (edit == areaEdit_ && areas_->RowCount() > 0) {
    const int row = browser_.FirstAreaContaining(text);
    if (row >= 0) areas_->SelectAndShowRow(areas_->FindRowById(row));
  } else if (edit == cityEdit_ && cities_->RowCount() > 0) {
    SelectCity(browser_.FirstCityContaining(text));
  } else if (edit == postcodeEdit_ && cities_->RowCount() > 0) {
    SelectCity(browser_.FirstCityHolding(text));
  }
}

bool CWorldCityDlg::Search(QLineEdit* edit) {
  const std::string text = TypedText(edit);
  // Enter on an empty edit counts as a success, so the focus moves on as with Tab.
  if (text.empty()) return true;
  if (edit == countryEdit_) {
    const int row = browser_.FirstRegionContaining(text);
    if (row < 0) return false;
    ShowRegionRow(row);
    return true;
  }
  if (edit == areaEdit_) {
    const int row = browser_.FirstAreaContaining(text);
    if (row < 0) return false;
    areas_->SelectAndShowRow(areas_->FindRowById(row));
    // The row found is also the area's index, because each area row's id is its index in Areas().
    browser_.ShowArea(browser_.Areas()[static_cast<size_t>(row)]);
    FillCities();
    return true;
  }
  if (edit == postcodeEdit_) {
    // The result is always false, so the focus stays in the edit; on no hits the text is selected
    // for retyping and the emptied list is redrawn.
    if (!browser_.SearchPostcode(text)) edit->selectAll();
    FillCities();
    return false;
  }
  int row = -1;
  switch (browser_.SearchCity(text, row)) {
    case CWorldCityBrowser::CitySearch::kInList:
      SelectCity(row);
      break;
    // A name found in the whole library may switch region and area, so all three lists are redrawn
    // before the row is selected.
    case CWorldCityBrowser::CitySearch::kByName:
      regions_->SelectAndShowRow(regions_->FindRowById(browser_.CurrentRegion()));
      FillAreas();
      FillCities();
      SelectCity(row);
      break;
    // The substring hits replace the list with nothing chosen, and the text is selected for
    // refining.
    case CWorldCityBrowser::CitySearch::kSubstring:
      FillCities();
      edit->selectAll();
      break;
  }
  // City searches never move the focus.
  return false;
}

bool CWorldCityDlg::event(QEvent* event) {
  // WParam is treated as a grid row, like index.row() in the click handlers, and mapped to a city
  // index by GetRowId.
  if (auto* m = platform::AsPrivateMessage(event); m && m->Message() == kGridMsgDoubleClick) {
    ClickCity(cities_->GetRowId(static_cast<int>(m->WParam())));
    Confirm();
    return true;
  }
  return QDialog::event(event);
}

bool CWorldCityDlg::eventFilter(QObject* watched, QEvent* event) {
  auto* edit = qobject_cast<QLineEdit*>(watched);
  if (edit && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // Enter is always consumed, and the focus moves only when Search reports success.
      if (Search(edit)) focusNextChild();
      return true;
    }
    // Up and Down move between controls like Shift+Tab and Tab.
    if (key == Qt::Key_Up) {
      focusPreviousChild();
      return true;
    }
    if (key == Qt::Key_Down) {
      focusNextChild();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void CWorldCityDlg::keyPressEvent(QKeyEvent* event) {
  // Enter outside the edits moves the focus on and never reaches QDialog's own Enter handling.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    focusNextChild();
    return;
  }
  QDialog::keyPressEvent(event);
}
