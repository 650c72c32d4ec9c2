// When a session's output file comes to exist, and what a number that is
// not finite does to a cell.  Runs in the office session program, on its
// shared suite.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "OfficeTestEnv.h"
#include "office/ExcelSession.h"

using namespace officetest;

namespace {

// The output file is written by the save alone: nothing is on disk while the
// workbook is filled, and a session closed without a save leaves nothing.
// A number that is not finite (infinite, not a number) is no value a cell
// can hold: the write is skipped and the cell keeps what it had.
TEST(ExcelSessionOutput, OnlyTheSaveWritesAndNonFiniteNumbersAreSkipped) {
  const fs::path folder = TestFolder();
  const fs::path out = folder / "late.xlsx";
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  {
    CExcelSession s;
    ASSERT_EQ(s.CreateWorkbook(u"S", out.u16string(), {}, false), 1);
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{});
    s.SetCell(1, 1, CellValue(2.5));
    s.SetCell(1, 1, CellValue(inf));
    s.SetCellText(1, 2, u"kept");
    s.SetCell(1, 2, CellValue(-inf));
    s.SetCell(1, 3, CellValue(nan));
    s.SetCell(1, 4, CellValue(7.0));
    EXPECT_EQ(s.CellText(1, 1), "2.5");
    EXPECT_EQ(s.CellText(1, 2), "kept");
    EXPECT_EQ(s.CellText(1, 3), "");
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{});
    ASSERT_EQ(s.SaveAndClose(), 1) << std::string(s.LastError().begin(), s.LastError().end());
  }
  EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"late.xlsx"});
  CExcelSession r;
  ASSERT_EQ(r.OpenForReading(out.u16string()), 1);
  EXPECT_EQ(r.CellText(1, 1), "2.5");
  EXPECT_EQ(r.CellText(1, 2), "kept");
  EXPECT_EQ(r.CellText(1, 3), "");
  EXPECT_EQ(r.CellText(1, 4), "7");
  r.Close();

  const fs::path dropped = folder / "dropped.xls";
  CExcelSession d;
  ASSERT_EQ(d.CreateWorkbook(u"S", dropped.u16string(), {}, false), 1);
  d.SetCell(1, 1, CellValue(1.0));
  d.Close();
  EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"late.xlsx"});
}

}  // namespace
