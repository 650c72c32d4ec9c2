/*
 * Wraps a QTableView around a CListGridModel that the grid creates and parents to itself, so rows,
 * cells, row records, check boxes and sorting all live in the model. The view adds the behaviour
 * on top: selection helpers, header-click sorting under a wait cursor, text search with marking,
 * Ctrl-click copying to the clipboard, check-box toggling, and a right-click command menu. Clicks,
 * double clicks and menu picks reach notify_ as private messages, while long sorts are announced
 * to the parent widget. Grid lines can be painted by the grid itself after the cells instead of by
 * the view.
 */
#include "ui/ListGrid.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QToolTip>

#include <algorithm>
#include <cstdio>

#include "common/LanguageTable.h"
#include "platform/MessageBox.h"
#include "ui/ListGridDelegate.h"
#include "ui/ListGridExport.h"

namespace {

// The wait cursor for the life of a scope.
class WaitCursor {
 public:
  // Copying is deleted so each override cursor that is set is restored exactly once.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// The length is passed explicitly, so the view needs no terminating null.
QString FromU16(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// Model and delegate are children of the grid and are destroyed with it.
CListGrid::CListGrid(QWidget* parent) : QTableView(parent), model_(new CListGridModel(this)) {
  setModel(model_);
  auto* delegate = new CListGridDelegate(this);
  setItemDelegate(delegate);
  // A new list is laid out afresh, not from the texts of the one before.
  connect(model_, &QAbstractItemModel::modelReset, delegate, &CListGridDelegate::ForgetLayouts);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(false);
  // Grid lines, when shown, are filled by PaintGridLines: the view's own
  // drawing of them draws nothing.
  setGridStyle(Qt::NoPen);
  setWordWrap(false);
  setTextElideMode(Qt::ElideRight);
  setTabKeyNavigation(false);
  // Rows of one height: the view then lays out long lists without measuring.
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // A fixed height of the font height plus 6 pixels per row.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  QHeaderView* header = horizontalHeader();
  header->setSectionsMovable(false);
  header->setSectionsClickable(true);
  header->setHighlightSections(false);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->setStretchLastSection(false);
  // Header clicks go to OnHeaderClicked, which sorts only while header sorting is enabled.
  connect(header, &QHeaderView::sectionClicked, this, &CListGrid::OnHeaderClicked);
  // Moves without a button held show the copy hint.
  viewport()->setMouseTracking(true);
}

// A copy hint this grid showed would otherwise stay on screen after the grid is gone.
CListGrid::~CListGrid() {
  if (hintShown_) QToolTip::hideText();
}

// A mode above 2 is rejected and only returns the current mode. Any mode of 0 or less selects
// single items, while 1 and 2 select whole rows.
int CListGrid::SetHighlightMode(int mode) {
  int previous = highlightMode_;
  if (mode > 2) return previous;
  highlightMode_ = mode;
  // Modes 1 and 2 highlight the whole row, mode 0 only the first column.
  setSelectionBehavior(mode > 0 ? QAbstractItemView::SelectRows
                                : QAbstractItemView::SelectItems);
  viewport()->update();
  return previous;
}

// Only stores the flag; OnHeaderClicked reads it on each click.
bool CListGrid::EnableHeaderSort(bool on) {
  bool previous = sortOnHeaderClick_;
  sortOnHeaderClick_ = on;
  return previous;
}

void CListGrid::SetSingleSelection(bool on) {
  setSelectionMode(on ? QAbstractItemView::SingleSelection
                      : QAbstractItemView::ExtendedSelection);
}

bool CListGrid::IsSingleSelection() const {
  return selectionMode() == QAbstractItemView::SingleSelection;
}

// Any number of captions may be added, but RightClick shows only the first kGridMaxMenuCommands.
void CListGrid::AddMenuCommand(std::u16string_view caption) {
  commandCaptions_.push_back(FromU16(caption));
}

// Each part whose mask bit is clear falls back to a default. For example, with only
// kGridColumnText set, the width becomes the header's default section size and the format becomes
// left-aligned. The header is resized at the index the model reports, which may differ from the
// index requested.
int CListGrid::InsertColumn(int index, int width, std::u16string_view caption, int format,
                            unsigned mask) {
  if (!(mask & kGridColumnFormat)) format = kGridAlignLeft;
  if (!(mask & kGridColumnText)) caption = {};
  if (!(mask & kGridColumnWidth)) width = horizontalHeader()->defaultSectionSize();
  int at = model_->InsertColumn(index, caption, width, format);
  horizontalHeader()->resizeSection(at, width);
  return at;
}

// When on, the view's pen is NoPen so it draws nothing, and paintEvent fills the lines instead.
void CListGrid::SetOwnGridLines(bool on) {
  ownGridLines_ = on;
  setGridStyle(on ? Qt::NoPen : Qt::SolidLine);
}

void CListGrid::paintEvent(QPaintEvent* event) {
  QTableView::paintEvent(event);
  // Lines are filled only while own lines are on, the grid is shown and the pen is still NoPen, so
  // a later setGridStyle gives the drawing back to the view.
  if (ownGridLines_ && showGrid() && gridStyle() == Qt::NoPen) PaintGridLines(event->region());
}

// The lines the view draws with a solid one-pixel pen: below each row, and
// at the right edge of each column (its left edge right to left), as far as
// the rows and columns reach, in the grid colour of the style.
void CListGrid::PaintGridLines(const QRegion& region) {
  // An empty list or one without columns has no lines.
  if (model_->RowCount() == 0 || model_->ColumnCount() == 0) return;
  const QHeaderView* rows = verticalHeader();
  const QHeaderView* columns = horizontalHeader();
  const bool rightToLeft = isRightToLeft();
  const QRect area = region.boundingRect();
  // Pixels the columns still cover after horizontal scrolling: 500 pixels of columns scrolled by
  // 100 leave 400. Right to left, the columns end at the viewport's right edge, so lines start at
  // width minus extent.
  const int extent = columns->length() - columns->offset();
  const int left = rightToLeft ? std::max(area.left(), viewport()->width() - extent) : area.left();
  const int right = rightToLeft ? area.right() : std::min(area.right(), extent - 1);
  // The last pixel of the last row, clipped to the paint area.
  const int bottom = std::min(area.bottom(), rows->length() - rows->offset() - 1);
  if (left > right || area.top() > bottom) return;
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const QColor color = QColor::fromRgba(
      static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
  QPainter painter(viewport());
  painter.setClipRegion(region);
  // visualIndexAt gives -1 outside the rows, so the range falls back to the first or last section.
  int firstRow = rows->visualIndexAt(std::max(area.top(), 0));
  int lastRow = rows->visualIndexAt(bottom);
  if (firstRow < 0) firstRow = 0;
  if (lastRow < 0) lastRow = rows->count() - 1;
  for (int visual = firstRow; visual <= lastRow; ++visual) {
    const int row = rows->logicalIndex(visual);
    if (rows->isSectionHidden(row)) continue;
    // The bottom pixel row of each row.
    const int y = rowViewportPosition(row) + rowHeight(row) - 1;
    painter.fillRect(QRect(QPoint(left, y), QPoint(right, y)), color);
  }
  // Lines outside the area are clipped away.
  for (int column = 0; column < columns->count(); ++column) {
    if (columns->isSectionHidden(column)) continue;
    // Right to left, columnViewportPosition is already the column's left edge, which is where the
    // line goes.
    const int x = columnViewportPosition(column) + (rightToLeft ? 0 : columnWidth(column) - 1);
    if (x < left || x > right) continue;
    painter.fillRect(QRect(QPoint(x, area.top()), QPoint(x, bottom)), color);
  }
}

void CListGrid::AppendRows(std::vector<GridNewRow> rows) {
  model_->AppendRows(std::move(rows));
  executeDelayedItemsLayout();
}

void CListGrid::AppendRows(GridTextRows rows) {
  model_->AppendRows(std::move(rows));
  executeDelayedItemsLayout();
}

void CListGrid::SetCellInt(int row, int column, int value) {
  model_->SetCellText(row, column, QString::number(value));
}

void CListGrid::SetCellNumber(int row, int column, double value, int decimals) {
  char buffer[512];
  if (decimals >= 1 && decimals <= 6) {
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  } else {
    std::snprintf(buffer, sizeof buffer, "%f", value);
  }
  model_->SetCellText(row, column, QString::fromLatin1(buffer));
}

// When EnsureRowData gives no record, the id is silently dropped.
void CListGrid::SetRowId(int row, int32_t id) {
  if (GridRowData* data = model_->EnsureRowData(row)) data->id = id;
}

int32_t CListGrid::GetRowId(int row) const {
  const GridRowData* data = model_->RowData(row);
  return data ? data->id : -1;
}

// Linear scan that returns the first row with the id. It always returns -1 while records are off.
int CListGrid::FindRowById(int32_t id) const {
  if (!model_->RowDataEnabled()) return -1;
  for (int r = 0; r < RowCount(); ++r) {
    const GridRowData* data = model_->RowData(r);
    if (data && data->id == id) return r;
  }
  return -1;
}

// RowDataChanged makes the view repaint the row in its new colours.
void CListGrid::SetRowColors(int row, GridColor textColor, GridColor backColor) {
  GridRowData* data = model_->EnsureRowData(row);
  if (!data) return;
  data->textColor = textColor;
  data->backColor = backColor;
  model_->RowDataChanged(row);
}

void CListGrid::SetRowBackColor(int row, GridColor backColor) {
  GridRowData* data = model_->EnsureRowData(row);
  if (!data) return;
  data->backColor = backColor;
  model_->RowDataChanged(row);
}

GridColor CListGrid::GetRowBackColor(int row) const {
  if (!model_->RowDataEnabled()) return 0;
  const GridRowData* data = model_->RowData(row);
  return data ? data->backColor : kGridWhite;
}

// The Rows flag selects the whole row even under item highlighting. Setting the current index with
// NoUpdate moves focus without changing the selection. Deselecting clears focus only if it was on
// this row.
void CListGrid::SetRowSelected(int row, bool select, bool makeVisible) {
  if (row < 0 || row >= RowCount() || ColumnCount() == 0) return;
  QModelIndex index = model_->index(row, 0);
  QItemSelectionModel* selection = selectionModel();
  if (select) {
    QItemSelectionModel::SelectionFlags flags =
        IsSingleSelection() ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select;
    selection->select(index, flags | QItemSelectionModel::Rows);
    selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  } else {
    selection->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    if (selection->currentIndex().row() == row) {
      selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
  }
  if (makeVisible) scrollTo(index, QAbstractItemView::EnsureVisible);
}

// Scrolls before selecting, so the row is on screen when the selection change is painted.
void CListGrid::SelectAndShowRow(int row) {
  if (row < 0 || row >= RowCount() || ColumnCount() == 0) return;
  scrollTo(model_->index(row, 0), QAbstractItemView::EnsureVisible);
  SetRowSelected(row, true, false);
}

bool CListGrid::IsRowSelected(int row) const {
  if (row < 0 || row >= RowCount() || ColumnCount() == 0) return false;
  return selectionModel()->isSelected(model_->index(row, 0));
}

std::vector<int> CListGrid::SelectedRows() const {
  std::vector<int> rows;
  for (const QModelIndex& i : selectionModel()->selectedRows()) rows.push_back(i.row());
  // selectedRows comes in selection order, so the rows are sorted ascending here.
  std::sort(rows.begin(), rows.end());
  return rows;
}

int CListGrid::FocusedRow() const {
  QModelIndex current = selectionModel()->currentIndex();
  return current.isValid() ? current.row() : -1;
}

void CListGrid::SortByColumn(int column, bool forceAscending) {
  const int rows = RowCount();
  // The row count is taken before sorting. Both messages carry it, and they go only when a parent
  // widget exists.
  const bool announce = rows > kGridLongSortRows;
  QWidget* parent = parentWidget();
  if (announce && parent) platform::PostPrivateMessage(parent, kGridMsgSorting, 0, rows);
  model_->SortByColumn(column, forceAscending);
  if (announce && parent) platform::PostPrivateMessage(parent, kGridMsgSorting, 1, rows);
}

int CListGrid::FindText(int column, std::u16string_view text, bool markAll, int mode,
                        int startRow) {
  if (column < 0 || column >= ColumnCount()) return -1;
  const bool multiSelect = !IsSingleSelection();
  const QString wanted = FromU16(text);
  int result = -1;
  bool matched = false;
  // A negative start row is treated as 0.
  for (int r = std::max(startRow, 0); r < RowCount(); ++r) {
    const QString cell = model_->CellText(r, column);
    int value = -1;
    switch (mode) {
      case 0:
        value = static_cast<int>(cell.indexOf(wanted));
        break;
      case 1:
        value = cell.startsWith(wanted) ? 0 : -1;
        break;
      case 2:
        value = cell.endsWith(wanted) ? 0 : -1;
        break;
      default:
        value = cell == wanted ? 0 : -1;
        break;
    }
    // Only the first match is selected and scrolled to. With markAll the result becomes 1 and
    // counts up with each later match, but with no match at all it stays -1. In single-selection
    // mode without markAll, the function returns at once with the match value.
    if (value >= 0 && !matched) {
      matched = true;
      SetRowSelected(r, true, false);
      scrollTo(model_->index(r, 0), QAbstractItemView::EnsureVisible);
      if (markAll) {
        result = 1;
        continue;
      }
      if (!multiSelect) return value;
      result = value;
      continue;
    }
    if (value >= 0 && markAll) {
      SetRowBackColor(r, kGridFindMark);
      ++result;
      continue;
    }
    // In a multi-select grid, later matches found without markAll also fall through to here and
    // are deselected.
    if (multiSelect) SetRowSelected(r, false, false);
    if (markAll && GetRowBackColor(r) == kGridFindMark) SetRowBackColor(r, kGridWhite);
  }
  return result;
}

// The question shows the row's first cell. Any answer other than Yes leaves the row in place.
void CListGrid::DeleteRowKeepTotals(int row, bool askFirst) {
  if (row < 0 || row >= RowCount()) return;
  if (askFirst) {
    int answer = platform::ShowMessageBox(
        AppLanguage().TextWithString(kGridDeleteQuestionText, CellText(row, 0)), u"",
        platform::kMbYesNo | platform::kMbIconQuestion);
    if (answer != platform::kIdYes) return;
  }
  model_->DeleteRowKeepTotals(row);
}

// Copies the header's current widths, which the user may have dragged, into the model, which
// ExportAs runs before exporting.
void CListGrid::SyncColumnWidths() {
  for (int c = 0; c < ColumnCount(); ++c) {
    model_->SetColumnWidth(c, horizontalHeader()->sectionSize(c));
  }
}

bool CListGrid::ExportAs(std::u16string_view title, std::u16string_view subtitle) {
  SyncColumnWidths();
  return ExportGridAs(*model_, title, subtitle, this);
}

// Alt is checked before Shift, so holding both gives the column hint; CopyKindOf follows the same
// order.
QString CListGrid::CopyHintText(Qt::KeyboardModifiers modifiers) {
  if (modifiers & Qt::AltModifier) return QStringLiteral("拷贝列");
  if (modifiers & Qt::ShiftModifier) return QStringLiteral("拷贝行");
  return QStringLiteral("拷贝");
}

GridCopyKind CListGrid::CopyKindOf(Qt::KeyboardModifiers modifiers) {
  if (modifiers & Qt::AltModifier) return GridCopyKind::kColumn;
  if (modifiers & Qt::ShiftModifier) return GridCopyKind::kRow;
  return GridCopyKind::kCell;
}

// sortBusy_ ignores clicks that arrive while a sort is still running. Column 0 is skipped when it
// holds row numbers. The wait cursor ends when its block closes, before the flag is cleared.
void CListGrid::OnHeaderClicked(int column) {
  if (sortBusy_) return;
  if (model_->RowNumbers() && column == 0) return;
  sortBusy_ = true;
  {
    WaitCursor wait;
    if (sortOnHeaderClick_) SortByColumn(column, false);
  }
  sortBusy_ = false;
}

// Builds the same item style option the view paints with, so the check-indicator rectangle the
// style reports matches the drawn box.
bool CListGrid::HitsCheckBox(int row, const QPoint& pos) {
  if (!model_->CheckBoxes()) return false;
  QModelIndex index = model_->index(row, 0);
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.rect = visualRect(index);
  option.features |= QStyleOptionViewItem::HasCheckIndicator;
  option.checkState = model_->IsChecked(row) ? Qt::Checked : Qt::Unchecked;
  QRect box = style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
  return box.contains(pos);
}

// Holding Ctrl shows the hint at the cursor for up to 10 seconds (1000 × 10 ms). Without Ctrl, a
// hint is hidden only if this grid showed it.
void CListGrid::UpdateCopyHint(QMouseEvent* event) {
  if (event->modifiers() & Qt::ControlModifier) {
    QToolTip::showText(event->globalPosition().toPoint(), CopyHintText(event->modifiers()),
                       viewport(), QRect(), 1000 * 10);
    hintShown_ = true;
  } else if (hintShown_) {
    QToolTip::hideText();
    hintShown_ = false;
  }
}

void CListGrid::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const QModelIndex hit = indexAt(pos);
  const int row = hit.isValid() ? hit.row() : -1;
  // The right button is handled entirely by RightClick and never reaches QTableView, so its
  // selection logic does not run.
  if (event->button() == Qt::RightButton) {
    RightClick(event, row);
    return;
  }
  if (event->button() == Qt::LeftButton) {
    UpdateCopyHint(event);
    if (row >= 0 && (event->modifiers() & Qt::ControlModifier)) {
      QString text;
      {
        WaitCursor wait;
        // Only a non-empty copy text replaces the clipboard.
        text = model_->CopyText(row, hit.column(), CopyKindOf(event->modifiers()));
      }
      if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
    }
    // The check box toggles only on a column-0 click inside the indicator rectangle. The click
    // message is sent before the base class updates the selection and current row.
    if (row >= 0 && hit.column() == 0 && HitsCheckBox(row, pos)) model_->ToggleChecked(row);
    if (row >= 0 && notify_) platform::SendPrivateMessage(notify_, kGridMsgClick, row, 0);
  }
  QTableView::mousePressEvent(event);
}

void CListGrid::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) UpdateCopyHint(event);
  QTableView::mouseReleaseEvent(event);
}

void CListGrid::mouseMoveEvent(QMouseEvent* event) {
  UpdateCopyHint(event);
  QTableView::mouseMoveEvent(event);
}

void CListGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  const QModelIndex hit = indexAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && hit.isValid() && notify_) {
    platform::SendPrivateMessage(notify_, kGridMsgDoubleClick, hit.row(), 0);
  }
  QTableView::mouseDoubleClickEvent(event);
}

// Accepting the event stops a second menu from appearing, since RightClick already opened one on
// the press.
void CListGrid::contextMenuEvent(QContextMenuEvent* event) {
  // The command menu opens on the right button press.
  event->accept();
}

// Virtual so a subclass can replace the modal exec with its own way of choosing an action.
QAction* CListGrid::RunCommandMenu(QMenu& menu, const QPoint& globalPos) {
  return menu.exec(globalPos);
}

void CListGrid::RightClick(QMouseEvent* event, int row) {
  // The clicked row joins the selection and takes focus, replacing the selection only in
  // single-selection mode.
  if (row < 0) return;
  // The row joins the selection and takes the focus; other rows stay selected.
  QModelIndex index = model_->index(row, 0);
  selectionModel()->select(index, (IsSingleSelection() ? QItemSelectionModel::ClearAndSelect
                                                       : QItemSelectionModel::Select) |
                                      QItemSelectionModel::Rows);
  selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  const int32_t id = GetRowId(row);
  // Rows with no record give -1 and rows with id 0 give 0, so neither shows a menu.
  if (commandCaptions_.empty() || id <= 0) return;
  QMenu menu(this);
  const int count = std::min<int>(static_cast<int>(commandCaptions_.size()), kGridMaxMenuCommands);
  for (int i = 0; i < count; ++i) {
    QAction* action = menu.addAction(commandCaptions_[static_cast<size_t>(i)]);
    // Each action stores kGridFirstCommandId plus its index. For example, the third caption stores
    // 50012, which becomes command 2 and is posted with the row's record id.
    action->setData(kGridFirstCommandId + i);
  }
  QAction* chosen = RunCommandMenu(menu, event->globalPosition().toPoint());
  if (!chosen || !notify_) return;
  const int command = chosen->data().toInt() - kGridFirstCommandId;
  if (command < 0 || command >= count) return;
  platform::PostPrivateMessage(notify_, kGridMsgCommand, static_cast<quintptr>(command), id);
}
