// The captions of the two parcel grids of the bag and master air waybill
// desks (the bag item grid of the bagging and seal forms, the parcel list of
// the master air waybill form) against what their fill writes: a column
// that shows a waybill field carries that field's caption from the column
// catalogue, and the fill puts that field there.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "consolidation/AwbParcels.h"
#include "consolidation/BagRecords.h"
#include "refdata/ColumnCatalog.h"
#include "tests/refdata/RepositoryLanguage.h"

namespace {

// One column: the reply column the fill reads, the value given there, the
// cell the fill writes from it, the waybill field (a client_rec column of the
// catalogue, or empty for a column of its own) and the caption id.
struct CaptionCase {
  int column;
  const char* replyColumn;
  const char* value;
  const char16_t* cell;
  const char* field;
  int caption;
};

// The reply of one item row whose fields each hold their own value; the
// piece line gives nothing, so the waybill's goods fill the goods column.
std::string OneRowReply(const std::vector<CaptionCase>& cases, const char* more) {
  std::string row = std::string("{\"0\":\"70001\",") + more;
  for (const CaptionCase& c : cases) row += ",\"" + std::string(c.replyColumn) + "\":\"" + c.value + "\"";
  return "{\"ReturnValue\":1,\"List\":[" + row + "}]}";
}

// The caption the catalogue gives a client_rec column.
std::u16string CatalogueCaption(const CColumnCatalog& catalogue, const std::string& field) {
  for (const ColumnDef& c : catalogue.Table(CColumnCatalog::kClientRec)->columns)
    if (c.name == field) return c.caption;
  return u"(" + WideFromGbk(field) + u" not in the catalogue)";
}

class ItemGridCaptions : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(refdatatest::LoadRepositoryLanguage(language_, GetParam()));
    catalogue_.Build(language_);
  }
  // Checks one grid: its caption ids and the cells its fill wrote.
  template <typename Columns>
  void Check(const std::vector<CaptionCase>& cases, const Columns& columns,
             const std::vector<std::u16string>& cells) {
    for (const CaptionCase& c : cases) {
      SCOPED_TRACE("column " + std::to_string(c.column));
      EXPECT_EQ(c.caption, columns[static_cast<size_t>(c.column)].caption);
      EXPECT_EQ(std::u16string(c.cell), cells[static_cast<size_t>(c.column)]);
      if (*c.field != 0) {
        EXPECT_EQ(CatalogueCaption(catalogue_, c.field), language_.Text(c.caption));
      }
    }
  }
  CLanguageTable language_;
  CColumnCatalog catalogue_;
};

TEST_P(ItemGridCaptions, BagItemGridCaptionsNameTheFieldsTheFillWrites) {
  const std::vector<CaptionCase> cases = {
      {2, "1", "WB-2", u"WB-2", "cnum", 30002},
      {3, "2", "TR-3", u"TR-3", "cserviceno", 30003},
      {5, "3", "2", u"2", "iitem", 30072},
      {10, "5", "EMS", u"EMS", "cemskind", 30073},
      {11, "6", "LAX", u"LAX", "cdes", 30001},
      {13, "19", "Los Angeles", u"Los Angeles", "ccity", 30013},
      {14, "7", "1 Main Street", u"1 Main Street", "caddr", 30011},
      {15, "8", "Books", u"Books", "cgoods", 30026},
      {16, "9", "USD", u"USD", "cmoney", 30111},
      {17, "10", "5000", u"25.00", "idvalue", 30031},  // per piece of two
      {18, "11", "PP", u"PP", "cpaydir", 30113},
      {19, "12", "2024-05-06 10:20:30", u"2024-05-06", "ddate", 30070},
      {20, "13", "VIP", u"VIP", "cmark", 30040},
      {21, "14", "Fragile", u"Fragile", "", 360045},
      {22, "17", "2024-05-07 08:09:10", u"2024-05-07 08:09", "", 360046},
  };
  std::vector<bagging::BagItemRow> rows;
  bagging::BagTotals totals;
  ASSERT_TRUE(bagging::ReadBagItemRows(OneRowReply(cases, "\"15\":\"1\""), {}, rows, totals));
  ASSERT_EQ(1u, rows.size());
  Check(cases, bagging::kBagItemGridColumns,
        std::vector<std::u16string>(rows[0].cells.begin(), rows[0].cells.end()));
}

// Columns 16 to 19 of the bag item grid take the width and alignment that
// go with what they show: the currency narrow, the declared value wide and
// right-aligned, the payment terms narrow, the date as wide as the picker's.
TEST(BagItemGridColumns, WidthAndAlignmentFollowTheContent) {
  const struct {
    int column;
    int caption;
    int width;
    bool right;
  } cases[] = {
      {14, 30011, 85, false}, {15, 30026, 52, false}, {16, 30111, 50, false}, {17, 30031, 80, true},
      {18, 30113, 52, false}, {19, 30070, 75, false}, {20, 30040, 85, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("column " + std::to_string(c.column));
    const bagging::BagItemColumn& column = bagging::kBagItemGridColumns[c.column];
    EXPECT_EQ(c.caption, column.caption);
    EXPECT_EQ(c.width, column.width);
    EXPECT_EQ(c.right, column.right);
  }
}

TEST_P(ItemGridCaptions, ParcelListCaptionsNameTheFieldsTheFillWrites) {
  const std::vector<CaptionCase> cases = {
      {2, "1", "WB-2", u"WB-2", "cnum", 30002},
      {3, "2", "TR-3", u"TR-3", "cserviceno", 30003},
      {4, "30", "CC-4", u"CC-4", "ccno", 30045},
      {5, "31", "RF-5", u"RF-5", "crno", 30041},
      {6, "8", "Books", u"Books", "cgoods", 30026},
      {7, "9", "USD", u"USD", "cmoney", 30111},
      {8, "10", "5000", u"25.00", "idvalue", 30031},  // per piece of two
      {10, "3", "2", u"2", "iitem", 30072},
      {15, "5", "EMS", u"EMS", "cemskind", 30073},
      {16, "6", "LAX", u"LAX", "cdes", 30001},
      {17, "19", "Los Angeles", u"Los Angeles", "ccity", 30013},
      {18, "7", "1 Main Street", u"1 Main Street", "caddr", 30011},
      {19, "11", "PP", u"PP", "cpaydir", 30113},
      {20, "12", "2024-05-06 10:20:30", u"2024-05-06", "ddate", 30070},
      {21, "13", "VIP", u"VIP", "cmark", 30040},
      {22, "14", "Fragile", u"Fragile", "cmemo", 30022},
      {23, "29", "BAG-23", u"BAG-23", "", 420010},
      {24, "17", "2024-05-07 08:09:10", u"2024-05-07 08:09", "", 360046},
      {25, "16", "packer", u"packer", "cinput", 30083},
  };
  std::vector<awb::ParcelRow> rows;
  awb::ReadParcelRows(OneRowReply(cases, "\"15\":\"1\",\"28\":\"9\""), false, {}, rows);
  ASSERT_EQ(1u, rows.size());
  Check(cases, awb::kParcelListColumns, std::vector<std::u16string>(rows[0].cells.begin(), rows[0].cells.end()));
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, ItemGridCaptions, ::testing::Values("00", "01"));

}  // namespace
