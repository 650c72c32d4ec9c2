// The waybill import of page 0 end to end, for the format the operator
// picks in the file dialog and for long runs of continuation rows: what the
// stand-in and the local input store hold afterwards.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/entry/WaybillImportOfficeSuite.h"

namespace {

using namespace importoffice;

// Two entries of the format list share their display name and extension;
// their mappings put the receiver and the address in opposite columns.
// Choosing the second reads the workbook through the second's mapping.
TEST_F(WaybillImportOffice, TheChosenLineOfTheFormatListMapsTheRows) {
  const char* mapping =
      "列字段识别模式=0\r\n记录数据开始行=2\r\n<列字段对应关系定义开始>\r\n"
      "运单号=A\r\n目的地=B\r\n网络渠道=C\r\n重量=D\r\n收件人=%s\r\n收件地址=%s\r\n"
      "<列字段对应关系定义结束>\r\n";
  char first[512], second[512];
  std::snprintf(first, sizeof first, mapping, "E", "F");
  std::snprintf(second, sizeof second, mapping, "F", "E");
  WriteGbk(folder_.Path() / "import_first.txt", first);
  WriteGbk(folder_.Path() / "import_second.txt", second);
  WriteGbk(folder_.Path() / "input_set.txt",
           "<运单记录导入格式配置开始>\r\n"
           "XLS,\"import_first.txt\",\"客户表格\",936\r\n"
           "XLS,\"import_second.txt\",\"客户表格\",936\r\n"
           "<运单记录导入格式配置结束>\r\n");
  ASSERT_NO_FATAL_FAILURE(Start("00"));
  OpenPage();
  ASSERT_NO_FATAL_FAILURE(TypeCustomer());
  const std::vector<SheetRow> rows = {
      {u"FM79000001", W("美国"), u"IMP75A", u"1.5", u"12 Pine Street", u"John Smith"},
      {u"FM79000002", W("美国"), u"IMP75A", u"2", u"10 Deansgate", u"Emma Brown"},
  };
  ImportWithKeys(Workbook("second-format.xls", rows), 1, QStringLiteral("import_second_format"));
  std::u16string summary = AppLanguage().Text(120065);
  summary.replace(summary.find(u"%1"), 2, u"2");
  EXPECT_EQ(std::vector<std::u16string>{summary}, shown_);
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"FM79000001", "John Smith", "12 Pine Street"},
                                                    {"FM79000002", "Emma Brown", "10 Deansgate"}}),
            Query(Db(), "SELECT cnum,creceiver,caddr FROM client_rec WHERE cnum LIKE 'FM79%' ORDER BY cnum"));
}

// Thirty continuation rows after a waybill's own row: every goods line
// reaches the stand-in in order, and the name and quantity summaries hold
// the entries that fit both fields, cut at the same entry, on the stand-in
// and in the local input record alike.  With long names the name list is
// full first; with short names the quantity list.
TEST_F(WaybillImportOffice, ALongContinuationRunReachesTheServer) {
  WriteGbk(folder_.Path() / "import_columns.txt",
           "列字段识别模式=0\r\n记录数据开始行=2\r\n<列字段对应关系定义开始>\r\n"
           "运单号=A\r\n目的地=B\r\n网络渠道=C\r\n重量=D\r\n收件人=E\r\n收件地址=F\r\n"
           "物品描述=G\r\n物品数量=H\r\n<列字段对应关系定义结束>\r\n");
  ASSERT_NO_FATAL_FAILURE(Start("00"));
  OpenPage();
  ASSERT_NO_FATAL_FAILURE(TypeCustomer());
  // A long name: eight Chinese characters and two digits, eighteen GBK bytes.
  auto longName = [](int k) { return W("长毛绒玩具熊礼品") + N(10 + k); };
  struct Run {
    std::u16string number;
    std::vector<std::u16string> names;  // the waybill's own row, then the continuation rows
    std::vector<int> quantities;
    size_t inSummaries;  // the entries the summaries hold
  };
  std::vector<Run> runs(2);
  runs[0].number = u"CR79000001";
  runs[1].number = u"CR79000002";
  for (int k = 0; k <= 30; ++k) {
    // Nineteen GBK bytes each with the comma: the names fill 254 bytes
    // after 13 entries (13 * 19 - 1 = 246); the quantities "10".."40"
    // would take 92.
    runs[0].names.push_back(longName(k));
    runs[0].quantities.push_back(10 + k);
    // Short names: the quantities fill 63 bytes after 21 entries (21 * 3 - 1 = 62).
    runs[1].names.push_back(u"G" + N(k));
    runs[1].quantities.push_back(60 + k);
  }
  runs[0].inSummaries = 13;
  runs[1].inSummaries = 21;
  std::vector<SheetRow> rows;
  for (const Run& r : runs) {
    for (size_t k = 0; k < r.names.size(); ++k) {
      SheetRow row(8);
      if (k == 0) row = {r.number, W("美国"), u"IMP75A", u"2", u"Bob", u"Main St"};
      row.resize(8);
      row[6] = r.names[k];
      row[7] = N(r.quantities[k]);
      rows.push_back(std::move(row));
    }
  }
  // The local input store holds a record of each waybill under the id the
  // stand-in gives it next (its ids follow the highest one).
  const auto highest = Query(Db(), "SELECT ifnull(max(irid),0) FROM client_rec");
  ASSERT_EQ(1u, highest.size());
  const int32_t firstId = std::stoi(highest[0][0]) + 1;
  // (Appending numbers a record anew; the server's id is written over it.)
  for (size_t i = 0; i < runs.size(); ++i) {
    InputWaybillRecord local{};
    SetFixedText(local.waybill.cNum, U8(runs[i].number));
    const int count = app_.InputRecords().AppendRecord(local);
    ASSERT_GT(count, 0);
    local.waybill.irID = firstId + static_cast<int32_t>(i);
    ASSERT_GE(app_.InputRecords().WriteRecord(count - 1, local), 0);
  }
  ImportWithKeys(Workbook("long-runs.xls", rows), 0, QStringLiteral("import_long_runs"));
  std::u16string summary = AppLanguage().Text(120065);
  summary.replace(summary.find(u"%1"), 2, u"2");
  EXPECT_EQ(std::vector<std::u16string>{summary}, shown_);

  for (size_t i = 0; i < runs.size(); ++i) {
    const Run& r = runs[i];
    SCOPED_TRACE(U8(r.number));
    std::string names, quantities;
    int total = 0;
    for (size_t k = 0; k < r.names.size(); ++k) {
      total += r.quantities[k];
      if (k >= r.inSummaries) continue;
      names += (k ? "," : "") + U8(r.names[k]);
      quantities += (k ? "," : "") + std::to_string(r.quantities[k]);
    }
    EXPECT_LE(GbkFromWide(W(names.c_str())).size(), 254u);
    EXPECT_LE(quantities.size(), 63u);
    const auto stored = Query(Db(), "SELECT irid,cgoods,ctransnote,iquantity FROM client_rec WHERE cnum='" +
                                        U8(r.number) + "'");
    ASSERT_EQ(1u, stored.size());
    ASSERT_EQ(std::to_string(firstId + static_cast<int32_t>(i)), stored[0][0]);
    EXPECT_EQ((std::vector<std::string>{names, quantities, std::to_string(total)}),
              (std::vector<std::string>{stored[0][1], stored[0][2], stored[0][3]}));
    std::vector<std::vector<std::string>> lines;
    for (size_t k = 0; k < r.names.size(); ++k)
      lines.push_back({std::to_string(k), U8(r.names[k]), std::to_string(r.quantities[k])});
    EXPECT_EQ(lines, Query(Db(), "SELECT wpos,cgoods,iquantity FROM client_rec_goods WHERE irid=" + stored[0][0] +
                                     " ORDER BY wpos"));
    // The local input record holds the same summaries.
    bool found = false;
    for (int i = 0; i < app_.InputRecords().GetCount(); ++i) {
      InputWaybillRecord local{};
      if (!app_.InputRecords().ReadRecord(i, local) || FixedText(local.waybill.cNum) != U8(r.number)) continue;
      found = true;
      EXPECT_EQ(GbkFromWide(W(names.c_str())), FixedText(local.waybill.cGoods));
      EXPECT_EQ(quantities, FixedText(local.waybill.cTransNote));
      EXPECT_EQ(total, local.waybill.iQuantity);
    }
    EXPECT_TRUE(found);
  }
}

}  // namespace
