// The list grid's data without a view: sorting, totals, row records, copy
// texts.

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <utility>
#include <vector>

#include "ListGridTestSupport.h"
#include "ui/ListGridModel.h"

using namespace gridtest;

namespace {

using Texts = std::vector<QString>;

// Leading whitespace is skipped and reading stops at the first character that cannot continue the
// number; "0x10" is read as hexadecimal, while full-width digits, "nan", CJK text and the empty
// string give 0, and "1,234" stops at the comma.
TEST(GridNumberValue, ReadsTheLeadingNumberLikeTheCLibrary) {
  struct Case {
    const char16_t* text;
    double value;
  } cases[] = {
      {u"10", 10},        {u"9", 9},           {u"  3.5", 3.5},   {u"12abc", 12},
      {u"-1e3", -1000},   {u"+7", 7},          {u"abc", 0},       {u"", 0},
      {u"nan", 0},        {u"1.5.6", 1.5},     {u"０１", 0},      {u"0x10", 16},
      {u"\t\n42", 42},    {u".25", 0.25},      {u"1,234", 1},     {u"合计", 0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(GridNumberValue(QString::fromUtf16(c.text)), c.value)
        << QString::fromUtf16(c.text).toStdString();
  }
}

TEST(GridSort, NumbersInRightAlignedColumnsTextElsewhere) {
  CListGridModel model;
  // The second list gives column formats; column 1 is right-aligned, so it sorts by number.
  Fill(model, {{"10", "10"}, {"9", "9"}, {"100", "100"}, {"abc", "-2"}},
       {kGridAlignLeft, kGridAlignRight});

  // The first sort of a column goes ascending even when asked for false; the second call on the
  // same column flips it, and passing true forces ascending.
  model.SortByColumn(1, false);
  EXPECT_TRUE(model.SortAscending());
  // Compared as numbers: -2 < 9 < 10 < 100, not in text order.
  EXPECT_EQ(ColumnTexts(model, 1), (Texts{"-2", "9", "10", "100"}));
  model.SortByColumn(1, false);  // same column: the other way
  EXPECT_FALSE(model.SortAscending());
  EXPECT_EQ(ColumnTexts(model, 1), (Texts{"100", "10", "9", "-2"}));
  model.SortByColumn(1, true);  // forced ascending
  EXPECT_EQ(ColumnTexts(model, 1), (Texts{"-2", "9", "10", "100"}));

  model.SortByColumn(0, false);  // a new column starts ascending, as text
  EXPECT_TRUE(model.SortAscending());
  EXPECT_EQ(model.SortColumn(), 0);
  // Column 0 is left-aligned, so texts are compared character by character: "10" < "100" < "9" <
  // "abc".
  EXPECT_EQ(ColumnTexts(model, 0), (Texts{"10", "100", "9", "abc"}));
}

TEST(GridSort, TextIgnoresCaseAndTiesKeepTheirOrder) {
  CListGridModel model;
  Fill(model, {{"b", "1"}, {"A", "2"}, {"B", "3"}, {"a", "4"}, {"b", "5"}});
  model.SortByColumn(0, true);
  // "A" and "a" are equal keys and keep their insertion order (2 before 4), and likewise b, B, b
  // (1, 3, 5).
  EXPECT_EQ(ColumnTexts(model, 1), (Texts{"2", "4", "1", "3", "5"}));
  model.SortByColumn(0, false);  // descending: ties still in their order
  // Descending reverses the groups, not the order within a group.
  EXPECT_EQ(ColumnTexts(model, 1), (Texts{"1", "3", "5", "2", "4"}));
}

// Many equal numbers: the ordering must stay consistent (no crash, no
// reordering of equal rows), in both directions.
TEST(GridSort, ManyEqualNumbersSortStably) {
  CListGridModel model;
  model.InsertColumn(0, u"key", 60, kGridAlignRight);
  model.InsertColumn(1, u"seq", 60, kGridAlignLeft);
  // A fixed seed keeps the rows the same on every run; the keys 0 to 2 over 20000 rows give long
  // runs of equal keys, and "seq" records each row's insertion position.
  std::mt19937 random(7);
  std::vector<std::vector<QString>> rows;
  for (int i = 0; i < 20000; ++i) {
    rows.push_back({QString::number(random() % 3), QString::number(i)});
  }
  model.AppendRows(rows);
  for (bool second : {false, true}) {
    // True forces ascending first; false on the same column then flips to descending.
    model.SortByColumn(0, !second);
    const bool ascending = model.SortAscending();
    EXPECT_EQ(ascending, !second);
    for (int r = 1; r < model.RowCount(); ++r) {
      double k0 = model.CellText(r - 1, 0).toDouble(), k1 = model.CellText(r, 0).toDouble();
      ASSERT_TRUE(ascending ? k0 <= k1 : k0 >= k1) << r;
      if (k0 == k1) {
        // The first sort starts from insertion order; the second from the
        // first's, where equal keys are still in insertion order.
        ASSERT_LT(model.CellText(r - 1, 1).toInt(), model.CellText(r, 1).toInt()) << r;
      }
    }
  }
}

TEST(GridSort, TotalsRowStaysLastAndIsLabelled) {
  // Language "00" is the one whose totals label is 合计, as GridTotals below checks.
  LoadGridLanguage("00");
  for (bool ascending : {true, false}) {
    CListGridModel model;
    model.SetRowNumbers(true);
    model.SetTotalsRow(true);
    // Page 3 with 100 rows per page numbers its rows from (3 - 1) * 100 + 1 = 201.
    model.SetPage(3, 100);
    // The last row stays last through both sorts, and its first cell "Total" is rewritten to the
    // current language's label.
    Fill(model, {{"x", "5"}, {"x", "50"}, {"x", "7"}, {"Total", "62"}},
         {kGridAlignLeft, kGridAlignRight});
    model.SortByColumn(1, true);
    // Descending needs a second call on the same column, since the first always goes ascending.
    if (!ascending) model.SortByColumn(1, false);
    const Texts expected =
        ascending ? Texts{"5", "7", "50", "62"} : Texts{"50", "7", "5", "62"};
    EXPECT_EQ(ColumnTexts(model, 1), expected);
    EXPECT_EQ(ColumnTexts(model, 0), (Texts{"201", "202", "203", "合计"}));
  }
}

TEST(GridSort, WithoutTotalsTheLastRowMovesAndNumbersFollowTheRows) {
  CListGridModel model;
  model.SetRowNumbers(true);
  Fill(model, {{"1", "c"}, {"2", "a"}, {"3", "b"}});
  model.SortByColumn(1, true);
  EXPECT_EQ(ColumnTexts(model, 1), (Texts{"a", "b", "c"}));
  // Column 0 holds row numbers, rewritten 1 to n after the sort, so they stay in order although
  // the rows moved.
  EXPECT_EQ(ColumnTexts(model, 0), (Texts{"1", "2", "3"}));
}

// A single row is not moved or renumbered, though the sort column is still recorded.
TEST(GridSort, OneRowIsLeftAlone) {
  CListGridModel model;
  model.SetRowNumbers(true);
  model.SetTotalsRow(true);
  Fill(model, {{"keep", "1"}});
  model.SortByColumn(1, false);
  EXPECT_EQ(model.CellText(0, 0), "keep");
  EXPECT_EQ(model.SortColumn(), 1);
}

TEST(GridSort, RowRecordsAndChecksTravelWithTheirRows) {
  CListGridModel model;
  model.EnableRowData(true);
  model.SetCheckBoxes(true);
  // Row "b" gets id 20 and the check; after the sort it is row 1, and both its record and its
  // check move with it.
  Fill(model, {{"b"}, {"a"}, {"c"}});
  model.EnsureRowData(0)->id = 20;
  model.EnsureRowData(1)->id = 10;
  model.EnsureRowData(2)->id = 30;
  model.SetChecked(0, true);
  model.SortByColumn(0, true);
  EXPECT_EQ(model.RowData(0)->id, 10);
  EXPECT_EQ(model.RowData(1)->id, 20);
  EXPECT_EQ(model.RowData(2)->id, 30);
  EXPECT_FALSE(model.IsChecked(0));
  EXPECT_TRUE(model.IsChecked(1));
}

TEST(GridRowRecords, LifecycleAndRoles) {
  CListGridModel model;
  Fill(model, {{"before"}});
  // While records are off, neither reading nor EnsureRowData creates one.
  EXPECT_EQ(model.RowData(0), nullptr);  // records off
  EXPECT_EQ(model.EnsureRowData(0), nullptr);
  model.EnableRowData(true);
  // Rows inserted before records were enabled get a record only through EnsureRowData.
  EXPECT_EQ(model.RowData(0), nullptr);  // inserted while off: no record yet
  int r = model.InsertRow(-1, u"after");
  ASSERT_NE(model.RowData(r), nullptr);
  // A new record starts with id 0, text colour 0 and a white background.
  EXPECT_EQ(model.RowData(r)->id, 0);
  EXPECT_EQ(model.RowData(r)->textColor, 0u);
  EXPECT_EQ(model.RowData(r)->backColor, kGridWhite);

  GridRowData* data = model.EnsureRowData(0);
  ASSERT_NE(data, nullptr);
  data->textColor = GridRgb(255, 0, 0);
  data->backColor = GridRgb(0, 0, 255);
  QModelIndex i = model.index(0, 0);
  // The foreground and background roles come from the row record's colours.
  EXPECT_EQ(model.data(i, Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
  EXPECT_EQ(model.data(i, Qt::BackgroundRole).value<QColor>(), QColor(0, 0, 255));
  model.EnableRowData(false);
  // With records turned off, the background role is invalid again although the record was set.
  EXPECT_FALSE(model.data(i, Qt::BackgroundRole).isValid());

  // The check state role is invalid until check boxes are turned on; it then starts Unchecked, and
  // ToggleChecked flips it.
  EXPECT_FALSE(model.data(i, Qt::CheckStateRole).isValid());
  model.SetCheckBoxes(true);
  EXPECT_EQ(model.data(i, Qt::CheckStateRole).toInt(), Qt::Unchecked);
  model.ToggleChecked(0);
  EXPECT_EQ(model.data(i, Qt::CheckStateRole).toInt(), Qt::Checked);
}

TEST(GridCells, ColumnsInsertedLaterAndOutsideCells) {
  CListGridModel model;
  Fill(model, {{"a", "b"}});
  // Inserting at column 1 moves "b" to column 2, and the new column reads empty in existing rows.
  model.InsertColumn(1, u"mid", 40, kGridAlignCenter);
  EXPECT_EQ(model.CellText(0, 0), "a");
  EXPECT_EQ(model.CellText(0, 1), "");
  EXPECT_EQ(model.CellText(0, 2), "b");
  // Writes outside the rows or columns are ignored, and reading such a cell gives an empty text.
  model.SetCellText(5, 0, u"nowhere");
  model.SetCellText(0, 9, u"nowhere");
  EXPECT_EQ(model.CellText(5, 0), "");
  // The centre format maps to horizontal and vertical centring.
  EXPECT_EQ(model.data(model.index(0, 1), Qt::TextAlignmentRole).value<Qt::Alignment>(),
            Qt::AlignHCenter | Qt::AlignVCenter);
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "mid");
}

TEST(GridCopy, CellRowAndColumnTexts) {
  CListGridModel model;
  Fill(model, {{"a", "b", "c"}, {"d", "e", "f"}});
  EXPECT_EQ(model.CopyText(1, 1, GridCopyKind::kCell), "e");
  // A row copies as each cell followed by a tab; a column copies as that column's cell of every
  // row followed by CR LF; a row past the end gives an empty text.
  EXPECT_EQ(model.CopyText(1, 1, GridCopyKind::kRow), "d\te\tf\t");
  EXPECT_EQ(model.CopyText(1, 1, GridCopyKind::kColumn), "b\r\ne\r\n");
  EXPECT_EQ(model.CopyText(7, 1, GridCopyKind::kRow), "");
}

// Deletion under a totals row.
class DeleteKeepTotals : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadGridLanguage("00");
    // Column 0 becomes the row-number column; DeleteRowKeepTotals renumbers it and finds the
    // totals row by its label.
    model.SetRowNumbers(true);
  }
  CListGridModel model;
};

TEST_F(DeleteKeepTotals, TotalsLoseTheRowInTheDeletedCellsFormat) {
  Fill(model, {{"1", "1.5", "3", "2.25", "", "7"},
               {"2", "9", "4", "1.00", "x", "8"},
               {"3", "0", "5", "0", "y", "9"},
               {"合计x", "10.50", "12", "3.25", "", "-"}});
  // Totals: 10.50 - 1.5 = 9, written with the deleted cell's one decimal as "9.0"; 12 - 3 = 9 as
  // an integer; 3.25 - 2.25 = 1 keeps two decimals; "-" counts as 0, so 0 - 7 = -7.
  model.DeleteRowKeepTotals(0);
  ASSERT_EQ(model.RowCount(), 3);
  // one decimal in the deleted cell wins over the total's two
  EXPECT_EQ(model.CellText(2, 1), "9.0");
  EXPECT_EQ(model.CellText(2, 2), "9");      // "%d"
  EXPECT_EQ(model.CellText(2, 3), "1.00");   // "%.2f"
  EXPECT_EQ(model.CellText(2, 4), "");       // empty totals stay empty
  EXPECT_EQ(model.CellText(2, 5), "-7");     // a total that is no number counts as 0
  // "合计x" still marks the totals row and keeps its text, while rows 1 and 2 are renumbered.
  EXPECT_EQ(ColumnTexts(model, 0), (Texts{"1", "2", "合计x"}));
}

TEST_F(DeleteKeepTotals, ALoneDataRowKeepsNoTotalsRow) {
  Fill(model, {{"1", "4"}, {"2", "6"}, {"合计", "10"}});
  // Deleting one of two data rows leaves a single data row, so the totals row is removed with it.
  model.DeleteRowKeepTotals(1);
  ASSERT_EQ(model.RowCount(), 1);
  EXPECT_EQ(model.CellText(0, 1), "4");
}

TEST_F(DeleteKeepTotals, ListWithoutTotalsKeepsItsOtherRows) {
  // The last row carries no totals label, so deletion only removes the row and renumbers the rest.
  Fill(model, {{"1", "a"}, {"2", "b"}, {"3", "c"}});
  model.DeleteRowKeepTotals(0);
  ASSERT_EQ(model.RowCount(), 2);
  EXPECT_EQ(ColumnTexts(model, 1), (Texts{"b", "c"}));
  EXPECT_EQ(ColumnTexts(model, 0), (Texts{"1", "2"}));
  model.DeleteRowKeepTotals(1);
  EXPECT_EQ(ColumnTexts(model, 1), (Texts{"b"}));
}

TEST_F(DeleteKeepTotals, DeletingTheTotalsRowItselfTakesOnlyIt) {
  Fill(model, {{"1", "4"}, {"2", "6"}, {"3", "1"}, {"合计", "11"}});
  // Deleting the totals row itself leaves every data row as it was.
  model.DeleteRowKeepTotals(3);
  EXPECT_EQ(ColumnTexts(model, 1), (Texts{"4", "6", "1"}));
}

// The sort writes the totals label that the deletion looks for, in either
// language.
TEST(GridTotals, DeleteAfterSortKeepsTheTotalsInBothLanguages) {
  struct Case {
    const char* language;
    QString label;
  };
  for (const Case& c : {Case{"00", QStringLiteral("合计")}, Case{"01", QStringLiteral("Total")}}) {
    SCOPED_TRACE(c.language);
    LoadGridLanguage(c.language);
    // "00" gives 合计 and "01" gives Total.
    EXPECT_EQ(CListGridModel::TotalsLabel(), c.label);
    CListGridModel model;
    model.SetRowNumbers(true);
    model.SetTotalsRow(true);
    Fill(model, {{"1", "5", "a"}, {"2", "50", "b"}, {"3", "7", "c"}, {c.label, "62", ""}},
         {kGridAlignLeft, kGridAlignRight, kGridAlignLeft});
    model.SortByColumn(1, true);
    model.SortByColumn(1, false);  // descending: 50, 7, 5
    // After the sort the totals row is still last, labelled in the loaded language, and the data
    // rows are renumbered 1 to 3.
    EXPECT_EQ(ColumnTexts(model, 0), (Texts{"1", "2", "3", c.label}));

    // Row 0 now holds 50, so the total becomes 62 - 50 = 12; the empty totals cell in column 2
    // stays empty.
    model.DeleteRowKeepTotals(0);
    EXPECT_EQ(ColumnTexts(model, 1), (Texts{"7", "5", "12"}));
    EXPECT_EQ(ColumnTexts(model, 2), (Texts{"c", "a", ""}));
    EXPECT_EQ(ColumnTexts(model, 0), (Texts{"1", "2", c.label}));
    // One data row left: the totals row goes with the next deletion.
    model.DeleteRowKeepTotals(0);
    EXPECT_EQ(ColumnTexts(model, 1), (Texts{"5"}));
  }
}

// Rows appended at once with their record ids read back as rows inserted
// one by one with SetRowId: texts cut or padded to the columns, ids and white
// records while records are on, no records while they are off; one insertion
// signal for the whole batch, after the rows already there.
TEST(GridAppend, RowsWithIdsReadAsRowsInsertedOneByOne) {
  for (bool records : {true, false}) {
    CListGridModel model;
    model.InsertColumn(0, u"no", 40, kGridAlignLeft);
    model.InsertColumn(1, u"text", 60, kGridAlignLeft);
    model.InsertColumn(2, u"more", 60, kGridAlignLeft);
    model.EnableRowData(records);
    model.InsertRow(0, u"first");
    std::vector<std::pair<int, int>> inserted;
    // Every rowsInserted signal is recorded, so the batch must arrive as one range.
    QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int last) { inserted.push_back({first, last}); });
    std::vector<GridNewRow> rows(3);
    // Four texts for three columns: the fourth is dropped. Row 2 gets no texts, so all its cells
    // are empty.
    rows[0].cells = {QStringLiteral("1"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("dropped")};
    rows[0].id = 41;
    rows[1].cells = {QStringLiteral("2")};
    rows[1].id = -3;
    rows[2].id = 0;
    model.AppendRows(std::move(rows));
    // A single signal for rows 1 to 3, after the row inserted before it.
    EXPECT_EQ(inserted, (std::vector<std::pair<int, int>>{{1, 3}}));
    ASSERT_EQ(model.RowCount(), 4);
    EXPECT_EQ(ColumnTexts(model, 0), (Texts{"first", "1", "2", ""}));
    EXPECT_EQ(ColumnTexts(model, 1), (Texts{"", "a", "", ""}));
    EXPECT_EQ(ColumnTexts(model, 2), (Texts{"", "b", "", ""}));
    EXPECT_EQ(model.CellText(1, 3), QString()) << "a text beyond the columns is dropped";
    for (int r = 0; r < 4; ++r) {
      const GridRowData* data = model.RowData(r);
      if (!records) {
        EXPECT_EQ(data, nullptr) << r;
        continue;
      }
      ASSERT_NE(data, nullptr) << r;
      // Row 0 came from InsertRow, so its record keeps the default id 0.
      EXPECT_EQ(data->id, (std::array<int32_t, 4>{0, 41, -3, 0}[static_cast<size_t>(r)])) << r;
      EXPECT_EQ(data->backColor, kGridWhite) << r;
      EXPECT_EQ(data->textColor, 0u) << r;
    }
  }
}

// Rows appended with their texts in one buffer read as the same rows given
// cell by cell: every cell, null for an empty one, the roles, the copy texts,
// both sorts, the ids; a cell written or a column inserted afterwards changes
// only what it changes.
TEST(GridAppend, RowsInOneBufferReadAsRowsGivenCellByCell) {
  // 5003 units, long enough to show that a long cell survives the buffer whole.
  const QString longText = QString(5000, QChar(u'长')) + QStringLiteral("end");
  // Four columns; rows of fewer and more texts than that.
  const std::vector<std::vector<QString>> table = {
      {QStringLiteral("10"), QStringLiteral("BR17000001"), QString::fromUtf16(u"上海浦东"), QStringLiteral("2.500")},
      {QStringLiteral("9"), QString(), QStringLiteral("\"a\"b\\c'"), QStringLiteral("-1e3")},
      {QString(), QStringLiteral("x"), QString::fromUtf16(u"€ \u00A0 😀"), QString()},
      {QStringLiteral("100"), longText, QStringLiteral("\t\r\n"), QStringLiteral("0x10")},
      {QStringLiteral("abc")},
      {},
      {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("dropped")},
      {QString::fromUtf16(u"合计"), QString::fromUtf16(u"陈先生"), QString(), QStringLiteral("7")},
  };
  // Includes both int32 extremes; the minimum is written as -2147483647 - 1 because 2147483648
  // alone does not fit in an int.
  const int32_t ids[] = {5, -1, 0, 2147483647, -2147483647 - 1, 9, 12, 13};
  // Both models are set up identically, with one row already in place so that appended rows start
  // at row 1.
  auto configure = [](CListGridModel& model) {
    model.InsertColumn(0, u"no", 40, kGridAlignRight);
    model.InsertColumn(1, u"text", 60, kGridAlignLeft);
    model.InsertColumn(2, u"place", 60, kGridAlignCenter);
    model.InsertColumn(3, u"kg", 60, kGridAlignRight);
    model.EnableRowData(true);
    model.InsertRow(0, u"first");
  };
  CListGridModel general, packed;
  configure(general);
  configure(packed);
  std::vector<GridNewRow> given(table.size());
  // A buffer for four columns; each row's texts are added in column order and closed by EndRow
  // with the row's id.
  GridTextRows rows(4);
  rows.Reserve(2, 4);  // too little: the buffer grows
  for (size_t r = 0; r < table.size(); ++r) {
    given[r].cells = table[r];
    given[r].id = ids[r];
    for (const QString& cell : table[r]) rows.AddCell(cell);
    rows.EndRow(ids[r]);
  }
  // A row begun and dropped leaves nothing.
  rows.AddCell(QStringLiteral("gone"));
  // DropRow discards the cells added since the last EndRow, so the row count stays at the table's
  // size.
  rows.DropRow();
  ASSERT_EQ(rows.RowCount(), table.size());
  general.AppendRows(std::move(given));
  std::vector<std::pair<int, int>> inserted;
  QObject::connect(&packed, &QAbstractItemModel::rowsInserted,
                   [&](const QModelIndex&, int first, int last) { inserted.push_back({first, last}); });
  packed.AppendRows(std::move(rows));
  EXPECT_EQ(inserted, (std::vector<std::pair<int, int>>{{1, static_cast<int>(table.size())}}));

  auto same = [&](const char* step) {
    SCOPED_TRACE(step);
    ASSERT_EQ(packed.RowCount(), general.RowCount());
    ASSERT_EQ(packed.ColumnCount(), general.ColumnCount());
    for (int r = 0; r < general.RowCount(); ++r) {
      // The range runs one column past each end, so reads outside the columns must agree too.
      for (int c = -1; c <= general.ColumnCount(); ++c) {
        const QString expected = general.CellText(r, c);
        EXPECT_EQ(packed.CellText(r, c), expected) << r << "," << c;
        // Cells from the buffer read as a null text exactly where the text is empty.
        EXPECT_EQ(packed.CellText(r, c).isNull(), expected.isEmpty()) << r << "," << c;
        EXPECT_EQ(packed.CellView(r, c), expected) << r << "," << c;
        EXPECT_EQ(packed.CellTextW(r, c), general.CellTextW(r, c)) << r << "," << c;
        if (c < 0 || c >= general.ColumnCount()) continue;
        for (int role : {int(Qt::DisplayRole), int(Qt::EditRole), int(Qt::TextAlignmentRole),
                         int(Qt::ForegroundRole), int(Qt::BackgroundRole)})
          EXPECT_EQ(packed.data(packed.index(r, c), role), general.data(general.index(r, c), role))
              << r << "," << c << " role " << role;
        EXPECT_EQ(packed.CopyText(r, c, GridCopyKind::kColumn), general.CopyText(r, c, GridCopyKind::kColumn));
      }
      EXPECT_EQ(packed.CopyText(r, 0, GridCopyKind::kRow), general.CopyText(r, 0, GridCopyKind::kRow)) << r;
      ASSERT_NE(packed.RowData(r), nullptr);
      EXPECT_EQ(packed.RowData(r)->id, general.RowData(r)->id) << r;
      EXPECT_EQ(packed.RowData(r)->backColor, kGridWhite) << r;
    }
  };
  same("appended");
  EXPECT_EQ(packed.CellText(4, 1), longText);
  EXPECT_EQ(packed.CellText(7, 3), "4") << "a text beyond the columns is dropped";
  // Each call names a different column from the one before, so every sort starts ascending from
  // the previous order, and any tie handled differently would show.
  for (int column : {0, 1, 3, 2}) {  // numbers, text, numbers again, text
    general.SortByColumn(column, false);
    packed.SortByColumn(column, false);
    same("sorted");
  }
  general.SetCellText(2, 1, u"written");
  packed.SetCellText(2, 1, u"written");
  same("a cell written");
  general.InsertColumn(2, u"new", 30, kGridAlignLeft);
  packed.InsertColumn(2, u"new", 30, kGridAlignLeft);
  same("a column inserted");
  general.DeleteRow(3);
  packed.DeleteRow(3);
  same("a row deleted");
  general.DeleteAllRows();
  packed.DeleteAllRows();
  EXPECT_EQ(packed.RowCount(), 0);
}

// The buffer's own reading: cells in column order, the rest of a row empty,
// a cell written in place, Latin-1 bytes as their units, cleared for reuse.
TEST(GridTextRows, BuildsRowsCellByCell) {
  GridTextRows rows(3);
  // Each byte becomes one UTF-16 unit, so 0xE9 reads as U+00E9.
  rows.AddLatin1("BR\xE9");
  // Writable room for up to 10 units; EndCell(2) keeps only the two written.
  char16_t* room = rows.CellRoom(10);
  room[0] = u'中';
  room[1] = u'x';
  rows.EndCell(2);
  rows.EndRow(7);
  // A row ended without cells reads as all empty.
  rows.EndRow(8);  // no cells at all
  // An empty view still takes column 0, so "b" and "c" land in columns 1 and 2.
  rows.AddCell(QStringView());
  rows.AddCell(QStringLiteral("b"));
  rows.AddCell(QStringLiteral("c"));
  // A fourth cell is past the three columns and is dropped.
  rows.AddCell(QStringLiteral("dropped"));
  rows.EndRow(9);
  ASSERT_EQ(rows.RowCount(), 3u);
  EXPECT_EQ(rows.Cell(0, 0), QString::fromUtf16(u"BR\u00E9"));
  EXPECT_EQ(rows.Cell(0, 1), QString::fromUtf16(u"中x"));
  EXPECT_TRUE(rows.Cell(0, 2).isEmpty());
  for (int c = 0; c < 3; ++c) EXPECT_TRUE(rows.Cell(1, c).isEmpty()) << c;
  EXPECT_EQ(rows.Cell(2, 1), QStringLiteral("b"));
  EXPECT_EQ(rows.Cell(2, 2), QStringLiteral("c"));
  EXPECT_TRUE(rows.Cell(2, 3).isEmpty());
  // Reading past the last column or row gives an empty text.
  EXPECT_TRUE(rows.Cell(3, 0).isEmpty());
  EXPECT_EQ(rows.Id(0), 7);
  EXPECT_EQ(rows.Id(2), 9);
  // Clear drops every row, so the next row is row 0 again.
  rows.Clear();
  EXPECT_EQ(rows.RowCount(), 0u);
  rows.AddCell(QStringLiteral("again"));
  rows.EndRow(1);
  EXPECT_EQ(rows.Cell(0, 0), QStringLiteral("again"));
}

}  // namespace
