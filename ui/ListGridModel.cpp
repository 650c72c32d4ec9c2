/*
 * A table model for the list grid that keeps each row's cell texts either in its own QString
 * vector or as a reference into a shared packed GridTextRows buffer; any write to a row first
 * unpacks it into its own strings. Columns carry a caption, width and format, the format deciding
 * alignment and whether a column sorts and exports as numbers. Rows may carry colour data and an
 * id when row data is enabled, and a check state shown in column 0 when check boxes are on. On top
 * of the Qt model interface it sorts with persistent-index remapping, keeps an optional totals row
 * in step when rows are deleted, and renumbers column 0 when row numbers are on.
 */
#include "ui/ListGridModel.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "common/LanguageTable.h"

namespace {

QString FromU16(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The C locale, so that the decimal point is always '.'.
locale_t CLocale() {
  // Created once and reused by every strtod_l call in GridNumberValue.
  static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

bool IsBlank(QChar c) {
  char16_t u = c.unicode();
  // Space plus tab, LF, VT, FF and CR, the blanks of the C locale.
  return u == u' ' || (u >= u'\t' && u <= u'\r');
}

// The number text of a cell for the new total: "%.1f" when the deleted
// cell has a decimal point followed by exactly one character, "%.2f" with
// a decimal point otherwise, "%d" of the truncated value without one.
QString TotalText(double total, const QString& deletedCell) {
  qsizetype point = deletedCell.indexOf(u'.');
  char buffer[64];
  // Example: for a deleted cell "7" and a total of 10.9 the result is "10"; for "3.5" it is
  // "%.1f", and for "12.50" it is "%.2f".
  if (point < 0) {
    double truncated = std::trunc(total);
    // A value that does not fit an int, or NaN, is printed with "%.0f" instead of being cast,
    // since that cast would have no defined result.
    if (truncated > 2147483647.0 || truncated < -2147483648.0 || std::isnan(truncated)) {
      std::snprintf(buffer, sizeof buffer, "%.0f", truncated);
    } else {
      std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(truncated));
    }
  } else if (deletedCell.size() - point - 1 == 1) {
    std::snprintf(buffer, sizeof buffer, "%.1f", total);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.2f", total);
  }
  return QString::fromLatin1(buffer);
}

}  // namespace

// Every format other than the right and centre ones is left-aligned; all three are centred
// vertically.
Qt::Alignment GridAlignment(int format) {
  switch (format) {
    case kGridAlignRight:
      return Qt::AlignRight | Qt::AlignVCenter;
    case kGridAlignCenter:
      return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
      return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

// Leading blanks are skipped, then the ASCII run up to the first NUL or non-ASCII unit (at most
// 127 chars) is parsed; strtod_l stops at the first unparseable char and gives 0 when nothing
// parses. Examples: " 12.5kg" gives 12.5, "abc" gives 0, and "nan" gives 0 through the NaN check.
double GridNumberValue(QStringView text) {
  qsizetype i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  // A number is ASCII; its longest form fits in the buffer.
  char buffer[128];
  size_t n = 0;
  for (; i < text.size() && n + 1 < sizeof buffer; ++i) {
    char16_t u = text[i].unicode();
    if (u == 0 || u >= 0x80) break;
    buffer[n++] = static_cast<char>(u);
  }
  buffer[n] = '\0';
  double value = strtod_l(buffer, nullptr, CLocale());
  return std::isnan(value) ? 0.0 : value;
}

// All cell texts share one char16_t buffer; ends_ holds each cell's end offset, columns_ entries
// per finished row, and ids_ one id per finished row. Negative column counts become 0.
GridTextRows::GridTextRows(int columns) : columns_(std::max(columns, 0)) {}

void GridTextRows::Reserve(size_t rows, size_t units) {
  ends_.reserve(rows * static_cast<size_t>(columns_));
  ids_.reserve(rows);
  // The units argument is the total buffer size wanted, while Grow takes the units still to add.
  if (units > size_) Grow(units - size_);
}

void GridTextRows::Clear() {
  // The buffer and its capacity stay allocated for reuse.
  size_ = 0;
  ends_.clear();
  ids_.clear();
}

void GridTextRows::Grow(size_t units) {
  if (capacity_ - size_ >= units) return;
  // Example: capacity 256 holding 250 units, 10 more needed, gives max(260, 512, 256) = 512.
  const size_t capacity = std::max({size_ + units, capacity_ * 2, size_t{256}});
  std::unique_ptr<char16_t[]> text(new char16_t[capacity]);
  if (size_ > 0) std::memcpy(text.get(), text_.get(), size_ * sizeof(char16_t));
  text_ = std::move(text);
  capacity_ = capacity;
}

void GridTextRows::AddCell(QStringView text) {
  const size_t n = static_cast<size_t>(text.size());
  // The text is copied into the room past size_ and only counted once EndCell commits it.
  char16_t* room = CellRoom(n);
  if (n > 0) std::memcpy(room, text.utf16(), n * sizeof(char16_t));
  EndCell(n);
}

void GridTextRows::AddLatin1(std::string_view text) {
  char16_t* room = CellRoom(text.size());
  // Each byte is widened to the code point of the same value.
  for (size_t i = 0; i < text.size(); ++i) room[i] = static_cast<unsigned char>(text[i]);
  EndCell(text.size());
}

char16_t* GridTextRows::CellRoom(size_t units) {
  Grow(units);
  // The pointer is valid only until the next Grow, which moves the buffer.
  return text_.get() + size_;
}

void GridTextRows::EndCell(size_t units) {
  // Once the current row already has a cell per column, the extra cell is dropped: size_ does not
  // advance, so its text is overwritten by the next cell.
  if (ends_.size() - RowStart() >= static_cast<size_t>(columns_)) return;  // beyond the columns
  size_ += units;
  ends_.push_back(static_cast<uint32_t>(size_));
}

void GridTextRows::EndRow(int32_t id) {
  // Missing cells are padded as empty cells ending at size_, so every finished row has exactly
  // columns_ ends. Example: 3 columns and 2 cells added give a third, empty, cell.
  ends_.resize(RowStart() + static_cast<size_t>(columns_), static_cast<uint32_t>(size_));
  ids_.push_back(id);
}

void GridTextRows::DropRow() {
  ends_.resize(RowStart());
  // Rewinds the text to the end of the last finished cell, so the dropped row's text is reused.
  size_ = ends_.empty() ? 0 : ends_.back();
}

QStringView GridTextRows::Cell(size_t row, int column) const {
  if (column < 0 || column >= columns_ || row >= ids_.size()) return {};
  const size_t i = row * static_cast<size_t>(columns_) + static_cast<size_t>(column);
  // A cell starts where the previous one ends. Example with 2 columns: row 1, column 0 is i = 2
  // and starts at ends_[1].
  const size_t start = i == 0 ? 0 : ends_[i - 1];
  return QStringView(text_.get() + start, static_cast<qsizetype>(ends_[i] - start));
}

CListGridModel::CListGridModel(QObject* parent) : QAbstractTableModel(parent) {}

CListGridModel::~CListGridModel() = default;

void CListGridModel::EnableRowData(bool on) {
  if (rowData_ == on) return;
  rowData_ = on;
  // Only the colour roles change, and nothing is emitted for an empty table.
  if (!rows_.empty() && !columns_.empty()) {
    emit dataChanged(index(0, 0), index(RowCount() - 1, ColumnCount() - 1),
                     {Qt::ForegroundRole, Qt::BackgroundRole});
  }
}

void CListGridModel::SetCheckBoxes(bool on) {
  if (checkBoxes_ == on) return;
  checkBoxes_ = on;
  if (!rows_.empty() && !columns_.empty()) {
    // Only column 0 shows check boxes, so only that column is reported.
    emit dataChanged(index(0, 0), index(RowCount() - 1, 0), {Qt::CheckStateRole});
  }
}

void CListGridModel::SetPage(int pageNumber, int rowsPerPage) {
  // Used when SortByColumn renumbers rows: (page - 1) * rowsPerPage + r + 1, so page 3 at 50 rows
  // per page starts at 101.
  pageNumber_ = pageNumber;
  rowsPerPage_ = rowsPerPage;
}

int CListGridModel::InsertColumn(int index, std::u16string_view caption, int width, int format) {
  // An out-of-range index appends; the index actually used is returned.
  if (index < 0 || index > ColumnCount()) index = ColumnCount();
  beginInsertColumns(QModelIndex(), index, index);
  GridColumn column;
  column.caption = FromU16(caption);
  column.width = width;
  column.format = format;
  columns_.insert(columns_.begin() + index, std::move(column));
  for (Row& r : rows_) {
    Unpack(r);
    r.cells.insert(r.cells.begin() + index, QString());
  }
  endInsertColumns();
  return index;
}

void CListGridModel::SetColumnWidth(int column, int width) {
  if (column < 0 || column >= ColumnCount()) return;
  columns_[static_cast<size_t>(column)].width = width;
}

bool CListGridModel::IsNumberColumn(int column) const {
  // A right-aligned column counts as a number column; sorting and the workbook export both go by
  // this.
  return column >= 0 && column < ColumnCount() &&
         columns_[static_cast<size_t>(column)].format == kGridAlignRight;
}

// Copies a packed row's cells into its own strings and drops its reference to the shared buffer,
// which is freed once no row refers to it. Empty cells become null strings.
void CListGridModel::Unpack(Row& r) const {
  if (r.packed == nullptr) return;
  r.cells.resize(columns_.size());
  for (size_t c = 0; c < r.cells.size(); ++c) {
    const QStringView text = r.packed->Cell(r.packedRow, static_cast<int>(c));
    r.cells[c] = text.isEmpty() ? QString() : text.toString();
  }
  r.packed.reset();
}

CListGridModel::Row CListGridModel::NewRow() const {
  Row r;
  r.cells.resize(columns_.size());
  // Row data is marked present whenever row data is enabled at creation.
  r.hasData = rowData_;
  return r;
}

int CListGridModel::InsertRow(int row, std::u16string_view firstCell) {
  return InsertRow(row, FromU16(firstCell));
}

int CListGridModel::InsertRow(int row, const QString& firstCell) {
  // An out-of-range row appends; the first cell is set only when there is at least one column.
  if (row < 0 || row > RowCount()) row = RowCount();
  Row r = NewRow();
  if (!r.cells.empty()) r.cells[0] = firstCell;
  beginInsertRows(QModelIndex(), row, row);
  rows_.insert(rows_.begin() + row, std::move(r));
  endInsertRows();
  return row;
}

void CListGridModel::AppendRows(std::vector<std::vector<QString>> rows) {
  std::vector<GridNewRow> appended(rows.size());
  for (size_t r = 0; r < rows.size(); ++r) appended[r].cells = std::move(rows[r]);
  AppendRows(std::move(appended));
}

void CListGridModel::AppendRows(std::vector<GridNewRow> rows) {
  if (rows.empty()) return;
  int first = RowCount();
  // One insert notification covers the whole batch.
  beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
  rows_.reserve(rows_.size() + rows.size());
  for (GridNewRow& added : rows) {
    Row r;
    // The row keeps the texts' own vector, cut or padded to the columns.
    r.cells = std::move(added.cells);
    r.cells.resize(columns_.size());
    r.hasData = rowData_;
    if (rowData_) r.data.id = added.id;
    rows_.push_back(std::move(r));
  }
  endInsertRows();
}

void CListGridModel::AppendRows(GridTextRows rows) {
  if (rows.RowCount() == 0) return;
  const int first = RowCount();
  const size_t count = rows.RowCount();
  // All appended rows share this one buffer; row i refers to packed row i, and no per-cell strings
  // exist until a row is written.
  auto packed = std::make_shared<const GridTextRows>(std::move(rows));
  beginInsertRows(QModelIndex(), first, first + static_cast<int>(count) - 1);
  rows_.reserve(rows_.size() + count);
  for (size_t i = 0; i < count; ++i) {
    Row& r = rows_.emplace_back();
    r.packed = packed;
    r.packedRow = i;
    r.hasData = rowData_;
    if (rowData_) r.data.id = packed->Id(i);
  }
  endInsertRows();
}

void CListGridModel::DeleteRow(int row) {
  // An invalid row is ignored without any notification.
  if (!ValidRow(row)) return;
  beginRemoveRows(QModelIndex(), row, row);
  rows_.erase(rows_.begin() + row);
  endRemoveRows();
}

void CListGridModel::DeleteAllRows() {
  // A full reset: every row is gone and the columns are kept.
  beginResetModel();
  rows_.clear();
  endResetModel();
}

void CListGridModel::SetCellText(int row, int column, std::u16string_view text) {
  SetCellText(row, column, FromU16(text));
}

void CListGridModel::SetCellText(int row, int column, const QString& text) {
  if (!ValidCell(row, column)) return;
  Row& r = rows_[static_cast<size_t>(row)];
  // A packed row must be unpacked before one of its cells can take a new string.
  Unpack(r);
  r.cells[static_cast<size_t>(column)] = text;
  QModelIndex i = index(row, column);
  emit dataChanged(i, i, {Qt::DisplayRole});
}

QString CListGridModel::CellText(int row, int column) const {
  if (!ValidCell(row, column)) return QString();
  const Row& r = rows_[static_cast<size_t>(row)];
  if (r.packed != nullptr) {
    const QStringView text = r.packed->Cell(r.packedRow, column);
    // An empty packed cell gives a null string, the same as Unpack stores.
    return text.isEmpty() ? QString() : text.toString();
  }
  return r.cells[static_cast<size_t>(column)];
}

QStringView CListGridModel::CellView(int row, int column) const {
  if (!ValidCell(row, column)) return {};
  const Row& r = rows_[static_cast<size_t>(row)];
  // The view points into the packed buffer or the row's string and is valid only until that row's
  // storage changes.
  if (r.packed != nullptr) return r.packed->Cell(r.packedRow, column);
  return r.cells[static_cast<size_t>(column)];
}

std::u16string CListGridModel::CellTextW(int row, int column) const {
  const QStringView text = CellView(row, column);
  // Empty and invalid cells both give an empty string.
  if (text.isEmpty()) return {};
  return std::u16string(text.utf16(), static_cast<size_t>(text.size()));
}

const GridRowData* CListGridModel::RowData(int row) const {
  if (!rowData_ || !ValidRow(row)) return nullptr;
  const Row& r = rows_[static_cast<size_t>(row)];
  // Null when row data is disabled, when the row is invalid, or when the row was created without
  // data.
  return r.hasData ? &r.data : nullptr;
}

// Creates default data for the row when it has none; this emits nothing, and RowDataChanged emits
// the repaint.
GridRowData* CListGridModel::EnsureRowData(int row) {
  if (!rowData_ || !ValidRow(row)) return nullptr;
  Row& r = rows_[static_cast<size_t>(row)];
  if (!r.hasData) {
    r.data = GridRowData();
    r.hasData = true;
  }
  return &r.data;
}

void CListGridModel::RowDataChanged(int row) {
  if (!ValidRow(row) || columns_.empty()) return;
  emit dataChanged(index(row, 0), index(row, ColumnCount() - 1),
                   {Qt::ForegroundRole, Qt::BackgroundRole});
}

void CListGridModel::SetChecked(int row, bool checked) {
  if (!ValidRow(row)) return;
  // Stored even while check boxes are off; the change is announced only when a column exists.
  rows_[static_cast<size_t>(row)].checked = checked;
  if (!columns_.empty()) {
    QModelIndex i = index(row, 0);
    emit dataChanged(i, i, {Qt::CheckStateRole});
  }
}

bool CListGridModel::IsChecked(int row) const {
  return ValidRow(row) && rows_[static_cast<size_t>(row)].checked;
}

void CListGridModel::ToggleChecked(int row) { SetChecked(row, !IsChecked(row)); }

QString CListGridModel::TotalsLabel() {
  return FromU16(AppLanguage().Text(kGridTotalsLabelText));
}

void CListGridModel::SortByColumn(int column, bool forceAscending) {
  // The same column clicked again flips the direction; another column, or forceAscending, sorts
  // ascending. The state changes even when fewer than two rows leave nothing to sort.
  if (forceAscending || column != sortColumn_) {
    sortAscending_ = true;
  } else {
    sortAscending_ = !sortAscending_;
  }
  sortColumn_ = column;
  const int count = RowCount();
  if (count < 2) return;

  // The rows that move; a totals row stays where it is, at the end.
  const int sorted = totalsRow_ ? count - 1 : count;
  std::vector<int> order(static_cast<size_t>(count));
  std::iota(order.begin(), order.end(), 0);
  const bool ascending = sortAscending_;
  if (IsNumberColumn(column)) {
    std::vector<double> keys(static_cast<size_t>(sorted));
    // Keys are computed once per row before sorting. Stable sorting keeps rows with equal keys in
    // their current order in both directions, since the descending comparison is also strict.
    for (int r = 0; r < sorted; ++r) keys[static_cast<size_t>(r)] = GridNumberValue(CellView(r, column));
    std::stable_sort(order.begin(), order.begin() + sorted, [&](int a, int b) {
      double ka = keys[static_cast<size_t>(a)], kb = keys[static_cast<size_t>(b)];
      return ascending ? ka < kb : kb < ka;
    });
  } else {
    std::vector<QString> keys(static_cast<size_t>(sorted));
    // Text keys are case-folded and compared by UTF-16 code units.
    for (int r = 0; r < sorted; ++r) keys[static_cast<size_t>(r)] = CellText(r, column).toCaseFolded();
    std::stable_sort(order.begin(), order.begin() + sorted, [&](int a, int b) {
      const QString& ka = keys[static_cast<size_t>(a)];
      const QString& kb = keys[static_cast<size_t>(b)];
      return ascending ? ka < kb : kb < ka;
    });
  }

  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  std::vector<int> newRowOf(static_cast<size_t>(count));
  // newRowOf inverts the order: order [2, 0, 1] gives newRowOf[2] = 0, newRowOf[0] = 1 and
  // newRowOf[1] = 2, which moves each persistent index to its row's new position.
  for (int to = 0; to < count; ++to) newRowOf[static_cast<size_t>(order[static_cast<size_t>(to)])] = to;
  std::vector<Row> rows(static_cast<size_t>(count));
  for (int to = 0; to < count; ++to) {
    rows[static_cast<size_t>(to)] = std::move(rows_[static_cast<size_t>(order[static_cast<size_t>(to)])]);
  }
  rows_ = std::move(rows);
  const QModelIndexList before = persistentIndexList();
  QModelIndexList after;
  after.reserve(before.size());
  for (const QModelIndex& i : before) {
    after.push_back(i.isValid() ? index(newRowOf[static_cast<size_t>(i.row())], i.column())
                                : QModelIndex());
  }
  changePersistentIndexList(before, after);
  // After the sort, column 0 is rewritten with page-based numbers, and the totals row gets its
  // label back.
  if (rowNumbers_ && !columns_.empty()) {
    const QString totalsLabel = totalsRow_ ? TotalsLabel() : QString();
    for (int r = 0; r < count; ++r) {
      Unpack(rows_[static_cast<size_t>(r)]);
      rows_[static_cast<size_t>(r)].cells[0] =
          (totalsRow_ && r == count - 1)
              ? totalsLabel
              : QString::number((pageNumber_ - 1) * rowsPerPage_ + r + 1);
    }
  }
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void CListGridModel::DeleteRowKeepTotals(int row) {
  if (!ValidRow(row)) return;
  const int last = RowCount() - 1;
  const QString label = TotalsLabel();
  // A totals row is the last row whose first cell starts with the language's totals label, and it
  // counts only when another row is being deleted.
  const bool hasTotals = row != last && !label.isEmpty() && CellText(last, 0).startsWith(label);
  if (hasTotals) {
    for (int c = 1; c < ColumnCount(); ++c) {
      QString total = CellText(last, c);
      if (total.isEmpty()) continue;
      QString deleted = CellText(row, c);
      // Each non-empty total loses the deleted row's value and is reformatted in the deleted
      // cell's form.
      double value = GridNumberValue(total) - GridNumberValue(deleted);
      SetCellText(last, c, TotalText(value, deleted));
    }
  }
  DeleteRow(row);
  if (rowNumbers_ && !columns_.empty()) {
    // The totals row keeps its label; without one every following row is
    // renumbered.
    const int end = hasTotals ? RowCount() - 1 : RowCount();
    // Rows are renumbered from the deleted position as r + 1, without the page offset.
    for (int r = row; r < end; ++r) SetCellText(r, 0, QString::number(r + 1));
  }
  // Example: two data rows and the totals row, one row deleted, leaves two rows, and the totals
  // row is removed too, so at most one data row never keeps a totals row.
  if (hasTotals && RowCount() <= 2) DeleteRow(RowCount() - 1);
}

// Column form: every cell followed by CR LF. Row form: every cell followed by a tab. An invalid
// row or column gives an empty text.
QString CListGridModel::CopyText(int row, int column, GridCopyKind kind) const {
  QString text;
  switch (kind) {
    case GridCopyKind::kColumn:
      if (column < 0 || column >= ColumnCount()) break;
      for (int r = 0; r < RowCount(); ++r) {
        text += CellView(r, column);
        text += QStringLiteral("\r\n");
      }
      break;
    case GridCopyKind::kRow:
      if (!ValidRow(row)) break;
      for (int c = 0; c < ColumnCount(); ++c) {
        text += CellView(row, c);
        text += u'\t';
      }
      break;
    case GridCopyKind::kCell:
      text = CellText(row, column);
      break;
  }
  return text;
}

int CListGridModel::rowCount(const QModelIndex& parent) const {
  // A flat table: no index has children.
  return parent.isValid() ? 0 : RowCount();
}

int CListGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount();
}

// Colours are returned only when row data is enabled and the row has data, and check state only
// for column 0 with check boxes on; every other role gives an empty QVariant.
QVariant CListGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !ValidCell(index.row(), index.column())) return QVariant();
  const Row& r = rows_[static_cast<size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return CellText(index.row(), index.column());
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(GridAlignment(columns_[static_cast<size_t>(index.column())].format));
    case Qt::ForegroundRole:
      if (rowData_ && r.hasData) return ToQColor(r.data.textColor);
      break;
    case Qt::BackgroundRole:
      if (rowData_ && r.hasData) return ToQColor(r.data.backColor);
      break;
    case Qt::CheckStateRole:
      if (checkBoxes_ && index.column() == 0) return r.checked ? Qt::Checked : Qt::Unchecked;
      break;
    default:
      break;
  }
  return QVariant();
}

QVariant CListGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Vertical headers and out-of-range sections are left to the base class.
  if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount()) {
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  const GridColumn& column = columns_[static_cast<size_t>(section)];
  if (role == Qt::DisplayRole) return column.caption;
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(GridAlignment(column.format));
  return QVariant();
}

Qt::ItemFlags CListGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Check boxes are toggled by the grid itself on the button press.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
