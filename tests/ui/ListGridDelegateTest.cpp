// The grid's cells painted straight from the model give the same pixels as
// the style's item view painting (QStyledItemDelegate): texts of every
// kind, each alignment, elided and narrow cells, row colours, selections,
// the focused cell, check boxes, a disabled grid.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>

#include <string>
#include <vector>

#include "../QtTestSupport.h"
#include "ListGridTestSupport.h"
#include "ui/ListGrid.h"
#include "ui/ListGridDelegate.h"

using namespace gridtest;

namespace {

struct PaintCase {
  const char* name;
  bool rowRecords;
  bool checkBoxes;
  int highlightMode;
  std::vector<int> selectedRows;  // with highlight mode 0: column 1 of each
  bool current;                   // row 0 current, the grid focused
  bool disabled;
};

const PaintCase kCases[] = {
    {"plain", true, false, 2, {}, false, false},
    {"selected rows", true, false, 2, {0, 2, 4}, false, false},
    {"selected rows, focused current cell", true, false, 2, {0, 3}, true, false},
    {"no row records", false, false, 2, {1}, false, false},
    {"check boxes", true, true, 2, {2}, false, false},
    {"first-column highlight", true, false, 0, {0, 2}, true, false},
    {"disabled", true, false, 2, {0}, false, true},
};

// Column widths and formats: left, right, centre, narrow and very narrow.
struct ColumnSpec {
  int width;
  int format;
};
const ColumnSpec kColumns[] = {{40, kGridAlignLeft},   {120, kGridAlignLeft}, {60, kGridAlignRight},
                               {80, kGridAlignCenter}, {200, kGridAlignLeft}, {10, kGridAlignLeft},
                               {45, kGridAlignRight},  {4, kGridAlignCenter}};

const std::vector<std::vector<QString>> kRows = {
    {"1", "BR17000001", "12.500", "文件", "东京都新宿区西新宿二丁目8番1号 a long address past the edge", "x",
     "123456.78", "z"},
    {"", "", "", "", "", "", "", ""},
    {"3", "中文姓名测试很长很长的名字会被省略", "0.000", "未知", "Ünïcödé ümläut", "ab", "-1", ""},
    {"4", "tab\there", "quote\"s", "a&b", "<b>not html</b>", " ", "9999999999", "w"},
    {"5", "two\nlines", "1\r2", "  lead", "trail  ", "…", "1.0", "中"},
    {"6", "ＡＢＣ全角", "١٢٣", "עברית", "mixed English 和中文 text", "m", "0", ""},
};

class ListGridDelegatePaint : public ::testing::TestWithParam<PaintCase> {};

int DifferingPixels(const QImage& a, const QImage& b, QRect& where) {
  EXPECT_EQ(a.size(), b.size());
  if (a.size() != b.size()) return -1;
  int differing = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.pixel(x, y) == b.pixel(x, y)) continue;
      ++differing;
      where |= QRect(x, y, 1, 1);
    }
  }
  return differing;
}

QImage Paint(CListGrid& grid, bool direct) {
  auto* delegate = dynamic_cast<CListGridDelegate*>(grid.itemDelegate());
  EXPECT_NE(delegate, nullptr);
  if (delegate != nullptr) delegate->SetDirectPaint(direct);
  return grid.viewport()->grab().toImage();
}

TEST_P(ListGridDelegatePaint, SamePixelsAsTheStyle) {
  const PaintCase& c = GetParam();
  QWidget window;
  window.resize(800, 300);
  CListGrid grid(&window);
  grid.setGeometry(0, 0, 780, 280);
  grid.SetHighlightMode(c.highlightMode);
  grid.EnableRowData(c.rowRecords);
  grid.SetCheckBoxes(c.checkBoxes);
  grid.setShowGrid(true);
  for (size_t i = 0; i < std::size(kColumns); ++i)
    grid.InsertColumn(static_cast<int>(i), kColumns[i].width, u"col", kColumns[i].format);
  Fill(grid.Model(), kRows);
  if (c.rowRecords) {
    grid.SetRowColors(0, GridRgb(0, 0, 255), kGridWhite);
    grid.SetRowColors(2, GridRgb(255, 255, 255), GridRgb(200, 0, 0));
    grid.SetRowBackColor(4, kGridFindMark);
    grid.SetRowColors(5, GridRgb(0, 0x80, 0), kGridWhite);
  }
  if (c.checkBoxes) grid.SetCheck(2, true);
  window.show();
  if (c.disabled) grid.setEnabled(false);
  for (const int r : c.selectedRows) {
    if (c.highlightMode == 0)
      grid.selectionModel()->select(grid.Model().index(r, 1), QItemSelectionModel::Select);
    else
      grid.SetRowSelected(r, true, false);
  }
  if (c.current) {
    grid.setFocus();
    grid.selectionModel()->setCurrentIndex(grid.Model().index(0, 1), QItemSelectionModel::NoUpdate);
  } else {
    grid.selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  }
  DrainEvents();

  const auto* delegate = dynamic_cast<CListGridDelegate*>(grid.itemDelegate());
  ASSERT_NE(delegate, nullptr);
  const long before = delegate->DirectPaints();
  const QImage direct = Paint(grid, true);
  // Most cells take the direct way (the rest: multi-line texts, the focused
  // cell, check boxes, cells too narrow for their text).
  EXPECT_GT(delegate->DirectPaints() - before, 30) << c.name;
  const QImage styled = Paint(grid, false);
  QRect where;
  EXPECT_EQ(DifferingPixels(direct, styled, where), 0)
      << c.name << ": differing pixels within (" << where.x() << ", " << where.y() << ") "
      << where.width() << " x " << where.height();
  // Painted again from the texts laid out the first time.
  EXPECT_GT(delegate->KeptLayouts(), 0u);
  const QImage again = Paint(grid, true);
  where = QRect();
  EXPECT_EQ(DifferingPixels(again, styled, where), 0)
      << c.name << ", painted again: differing pixels within (" << where.x() << ", " << where.y()
      << ") " << where.width() << " x " << where.height();
}

// Each text is laid out once per width and alignment, for every cell that
// shows it, and kept for the next paint; rows replaced start afresh, and
// their cells paint as the style paints them.
TEST(ListGridDelegateLayouts, KeptPerTextUntilTheRowsAreReplaced) {
  QWidget window;
  window.resize(500, 300);
  CListGrid grid(&window);
  grid.setGeometry(0, 0, 480, 280);
  grid.EnableRowData(true);
  // Columns of different widths or alignments: the same text in two of them
  // is laid out twice.
  grid.InsertColumn(0, 120, u"a", kGridAlignLeft);
  grid.InsertColumn(1, 120, u"b", kGridAlignRight);
  grid.InsertColumn(2, 60, u"c", kGridAlignLeft);
  Fill(grid.Model(), {{"BR1", "BR1", "上海"},
                      {"BR1", "2.500", "上海"},
                      {"文件", "2.500", ""},
                      {"BR1", "BR1", "a text far too long for the column"}});
  window.show();
  DrainEvents();
  auto* delegate = dynamic_cast<CListGridDelegate*>(grid.itemDelegate());
  ASSERT_NE(delegate, nullptr);
  delegate->ForgetLayouts();
  const QImage first = Paint(grid, true);
  // (BR1, a) (文件, a) (BR1, b) (2.500, b) (上海, c) (the long text, c).
  EXPECT_EQ(delegate->KeptLayouts(), 6u);
  const QImage second = Paint(grid, true);
  EXPECT_EQ(delegate->KeptLayouts(), 6u);
  QRect where;
  EXPECT_EQ(DifferingPixels(first, second, where), 0);
  EXPECT_EQ(DifferingPixels(first, Paint(grid, false), where), 0);

  grid.DeleteAllRows();
  EXPECT_EQ(delegate->KeptLayouts(), 0u);
  Fill(grid.Model(), {{"BR2", "1.000", "广州"}, {"BR1", "BR1", "上海"}});
  DrainEvents();
  const QImage refilled = Paint(grid, true);
  EXPECT_EQ(delegate->KeptLayouts(), 6u);
  where = QRect();
  EXPECT_EQ(DifferingPixels(refilled, Paint(grid, false), where), 0)
      << "within (" << where.x() << ", " << where.y() << ") " << where.width() << " x " << where.height();
}

INSTANTIATE_TEST_SUITE_P(Cases, ListGridDelegatePaint, ::testing::ValuesIn(kCases));

// The grid lines the grid fills itself are the pixels the table view draws:
// a short list and a long one, scrolled down and across, a selection and row
// colours, hidden rows and columns, the whole viewport and parts of it.
TEST(ListGridLines, SamePixelsAsTheViewDrawsThem) {
  struct Case {
    const char* name;
    int rows;
    int scrollRows;
    int scrollX;
    bool hidden;
    bool rightToLeft;
  };
  const Case cases[] = {
      {"short list", 3, 0, 0, false, false},
      {"no rows", 0, 0, 0, false, false},
      {"long list", 60, 0, 0, false, false},
      {"scrolled down", 60, 17, 0, false, false},
      {"scrolled across", 60, 5, 130, false, false},
      {"hidden row and column", 60, 0, 0, true, false},
      {"right to left", 60, 3, 0, false, true},
      {"right to left, scrolled across", 60, 3, 130, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    window.resize(600, 300);
    CListGrid grid(&window);
    grid.setGeometry(0, 0, 580, 280);
    if (c.rightToLeft) grid.setLayoutDirection(Qt::RightToLeft);
    grid.EnableRowData(true);
    grid.setShowGrid(true);
    grid.SetHighlightMode(2);
    for (size_t i = 0; i < std::size(kColumns); ++i)
      grid.InsertColumn(static_cast<int>(i), kColumns[i].width + 30, u"col", kColumns[i].format);
    std::vector<std::vector<QString>> rows;
    for (int r = 0; r < c.rows; ++r) rows.push_back(kRows[static_cast<size_t>(r) % kRows.size()]);
    Fill(grid.Model(), rows);
    grid.SetRowColors(1, GridRgb(0, 0, 255), GridRgb(200, 0, 0));
    grid.SetRowSelected(2, true, false);
    if (c.hidden) {
      grid.setRowHidden(1, true);
      grid.setColumnHidden(2, true);
    }
    window.show();
    DrainEvents();
    grid.verticalScrollBar()->setValue(c.scrollRows);
    grid.horizontalScrollBar()->setValue(c.scrollX);
    DrainEvents();
    const QRect full = grid.viewport()->rect();
    const QRegion parts[] = {QRegion(full), QRegion(QRect(37, 21, 150, 90)),
                             QRegion(QRect(0, 40, 600, 3)) + QRegion(QRect(200, 100, 5, 200))};
    for (const QRegion& part : parts) {
      QImage images[2];
      for (int own = 0; own < 2; ++own) {
        grid.SetOwnGridLines(own == 1);
        QImage& image = images[own];
        image = QImage(full.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::green);
        grid.viewport()->render(&image, QPoint(), part, QWidget::DrawWindowBackground);
      }
      QRect where;
      EXPECT_EQ(DifferingPixels(images[1], images[0], where), 0)
          << "part " << part.boundingRect().x() << "," << part.boundingRect().y() << ": within ("
          << where.x() << ", " << where.y() << ") " << where.width() << " x " << where.height();
    }
  }
}

}  // namespace
