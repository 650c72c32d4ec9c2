// The rules the renderers share, without a workbook: copy counts, address
// lines, the invoice cell map lines and the label geometry.

#include <QString>

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "common/Base64.h"
#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "office/OfficeSuite.h"
#include "platform/MessageBox.h"
#include "print/InvoiceCellMap.h"
#include "print/LabelLayout.h"
#include "print/PrintContext.h"
#include "print/PrintFields.h"
#include "print/PrintText.h"
#include "print/SheetJob.h"
#include "print/TemplateModel.h"

namespace {

std::string Gbk(const char* utf8) { return GbkFromWide(QString::fromUtf8(utf8).toStdU16String()); }
std::string Utf8(const std::string& gbk) {
  return QString::fromStdU16String(WideFromGbk(gbk)).toStdString();
}

TEST(CopyCountTest, ForceOffsetIsSubtractedNotTakenModulo) {
  struct Case { int in, out; } cases[] = {
      {1, 1}, {0, 1}, {-3, 1}, {3, 3}, {10, 10}, {20, 20}, {103, 3}, {109, 9}, {101, 1}, {500, 99}};
  for (auto c : cases) EXPECT_EQ(CopiesToPrint(c.in), c.out) << c.in;
}

// A template's "打印份数" is held to 1..99 before it meets the caller's
// count: 150 in a template prints 99 copies, never a forced count of 50.
TEST(CopyCountTest, TemplateCountIsHeldBeforeItMeetsTheCallersCount) {
  struct Case { int templateCopies, callerCopies, printed; } cases[] = {
      {150, 1, 99}, {150, 0, 99}, {101, 1, 99}, {100, 1, 99}, {99, 1, 99}, {10, 1, 10},
      {2, 1, 2},    {1, 1, 1},    {0, 1, 1},    {-5, 0, 1},   {5, 3, 3},   {150, 3, 3},
      {150, 105, 5}, {0, 20, 20}};
  for (auto c : cases)
    EXPECT_EQ(CopiesToPrint(CopiesWithTemplate(c.templateCopies, c.callerCopies)), c.printed)
        << c.templateCopies << " " << c.callerCopies;
}

TEST(AddressLinesTest, SplitsAtBlanksAndKeepsDoubleByteCharactersWhole) {
  struct Case { const char* text; const char* l1; const char* l2; const char* l3; } cases[] = {
      {"", "", "", ""},
      {"short street", "short street", "", ""},
      {"line one\nline two\nline three\nfour", "line one", "line two", "line three four"},
      {"100 Main Street Apartment 12B Springfield Illinois USA", "100 Main Street Apartment 12B",
       "Springfield Illinois USA", ""},
      // 14 characters (28 bytes) then one that straddles byte 30: kept whole.
      {"一二三四五六七八九十一二三四五六七八九十", "一二三四五六七八九十一二三四五", "六七八九十", ""},
      {"深圳市 南山区 科技园 深南大道 一万号 腾讯大厦 十八楼 前台", "深圳市 南山区 科技园 深南大道",
       "一万号 腾讯大厦 十八楼 前台", ""},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
       "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "aaaaaaaaaaa"},
      {"<b>Room</b> 5 &amp; 6", "Room 5 & 6", "", ""},
  };
  for (auto c : cases) {
    std::string a, b, d;
    SplitAddressLines(Gbk(c.text), a, b, d, 30);
    EXPECT_EQ(Utf8(a), c.l1) << c.text;
    EXPECT_EQ(Utf8(b), c.l2) << c.text;
    EXPECT_EQ(Utf8(d), c.l3) << c.text;
    EXPECT_LE(a.size(), 30u);
  }
}

// The address lines of the print values come from the decoded address: a
// receiver address kept as character references or as "?B?" Base64 prints
// as the text it stands for, cut where its GBK form would be cut.
TEST(AddressLinesTest, PrintValuesSplitTheDecodedAddress) {
  auto base64 = [](std::u16string_view text) {
    std::string bytes;
    for (char16_t c : text) {
      bytes.push_back(static_cast<char>(c & 0xFF));
      bytes.push_back(static_cast<char>(c >> 8));
    }
    return "?B?" + Base64Encode(bytes);
  };
  const std::u16string thai = u"ถนนสุขุมวิท 55 แขวงคลองตัน กรุงเทพฯ";
  struct Case {
    const char* name;
    std::string stored;
    std::u16string l1, l2, l3;
  } cases[] = {
      {"plain GBK", Gbk("深圳市 南山区 科技园 深南大道 一万号 腾讯大厦 十八楼 前台"),
       u"深圳市 南山区 科技园 深南大道", u"一万号 腾讯大厦 十八楼 前台", u""},
      {"references", "Caf&#233; &#8364;5 Rue de la Paix", u"Café €5 Rue de la Paix", u"", u""},
      // Characters without a GBK code measure two bytes each: cut before the
      // last blank within 30.
      {"references past a line",
       GbkFromWideEscaped(thai, 512, true), u"ถนนสุขุมวิท 55", u"แขวงคลองตัน", u"กรุงเทพฯ"},
      {"Base64", base64(u"Flat 3, 東京都千代田区\n1-1 Chiyoda\nJapan"), u"Flat 3, 東京都千代田区",
       u"1-1 Chiyoda", u"Japan"},
      {"Base64 with markup", base64(u"<b>Unit</b> 5 \U0001F3E0 Lane"), u"Unit 5 \U0001F3E0 Lane", u"",
       u""},
  };
  for (const Case& c : cases) {
    std::map<std::u16string, std::u16string> values;
    PutAddressLines(values, u"收件地址", c.stored);
    EXPECT_EQ(values[u"收件地址1"], c.l1) << c.name;
    EXPECT_EQ(values[u"收件地址2"], c.l2) << c.name;
    EXPECT_EQ(values[u"收件地址3"], c.l3) << c.name;
  }
}

TEST(InvoiceCellMapTest, ParsesCellLines) {
  CInvoiceCellMap map;
  map.ParseLine(Gbk("收件人姓名=B7"));
  EXPECT_EQ(*map.FieldCell(6), std::make_pair(7, 2));
  map.ParseLine(Gbk("收件人姓名=c9"));
  EXPECT_EQ(*map.FieldCell(6), std::make_pair(9, 3));
  map.ParseLine(Gbk("收件人电话=AB7"));
  EXPECT_EQ(*map.FieldCell(8), std::make_pair(0, 0));
  map.ParseLine(Gbk("中文物品描述=A20"));
  EXPECT_EQ(*map.FieldCell(21), std::make_pair(20, 1));
  EXPECT_EQ(map.FieldCell(57), nullptr);

  CTemplateModel model(Gbk("形式发票"), Gbk("t"));
  model.SetText(Gbk("#comment=A1\r\n中文物品描述=A20\r\n运单号=B2\r\n物品总行数=8\r\n"));
  model.SetWorkbook("x");
  map.Load(&model);
  EXPECT_EQ(map.IsLoaded(), 1);
  EXPECT_EQ(map.DescriptionMode(), 0);
  EXPECT_EQ(*map.FieldCell(0), std::make_pair(2, 2));
  EXPECT_EQ(*map.FieldCell(6), std::make_pair(0, 0)) << "a reload clears the cells";
  EXPECT_EQ(map.GoodsLineCount(), 8);
}

// An invoice template with the text (UTF-8) and its cell map.
struct InvoiceTemplate {
  explicit InvoiceTemplate(const char* text) : model(Gbk("形式发票"), Gbk("t")) {
    model.SetText(Gbk(text));
    model.SetWorkbook("x");
    map.Load(&model);
  }
  CTemplateModel model;
  CInvoiceCellMap map;
};

// A line ends at its LF: the CR of a CR LF text counts toward the 8-byte
// floor, so "标签=A1" (7 bytes) is read before a CR and not before a bare LF.
TEST(InvoiceCellMapTest, CarriageReturnCountsTowardTheShortestLine) {
  struct Case {
    const char* text;
    std::pair<int32_t, int32_t> mark, pack;
  } cases[] = {
      {"标签=A1\r\n包装=B8\r\n", {1, 1}, {8, 2}},
      {"包装=Z9\r\n标签=A1", {0, 0}, {9, 26}},  // the last line has no CR
      {"标签=A1\n包装=B8\n", {0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    const InvoiceTemplate invoice(c.text);
    EXPECT_EQ(*invoice.map.FieldCell(28), c.mark) << c.text;
    EXPECT_EQ(*invoice.map.FieldCell(29), c.pack) << c.text;
  }
}

// The row insertion option is a whole word of the template: 傲斜硇胁迦肽Ｊ健
// holds the bytes of 列表行插入模式 from 傲's second byte on, across its
// characters, and is no such option.
TEST(InvoiceCellMapTest, RowInsertModeIsFoundOnWholeCharacters) {
  struct Case {
    const char* text;
    int mode;
  } cases[] = {
      {"列表行插入模式=1\r\n运单号=B2\r\n", 1},
      {"运单号=B2\r\n#列表行插入模式\r\n", 1},
      {"备注=傲斜硇胁迦肽Ｊ健\r\n运单号=B2\r\n", 0},
      {"运单号=B2\r\n", 0},
  };
  for (const Case& c : cases) {
    const InvoiceTemplate invoice(c.text);
    EXPECT_EQ(invoice.map.RowInsertMode(), c.mode) << c.text;
    EXPECT_EQ(*invoice.map.FieldCell(0), std::make_pair(2, 2)) << c.text;
  }
}

// An office suite that cannot start for a print is one box: the session's,
// with 20035 and why; the job adds no second, empty one.  The job's
// messages go to boxes, as the program's print context sends them.
TEST(SheetJobTest, ASuiteThatDoesNotStartIsOneBox) {
  platform::RecordingMessageBoxService boxes;
  platform::ScopedMessageBoxService scope(&boxes);
  PrintContext context;
  context.message = [](std::u16string_view text) { platform::ShowMessageBox(std::u16string(text)); };
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("sheet-job-" + std::to_string(getpid()));
  office::SetOfficeProgram("/nonexistent/soffice.bin");
  bool created = true;
  {
    CSheetJob job(context, (folder / "bill.xls").u16string(), false);
    created = job.Create(u"BILL", "template bytes");
  }
  office::SetOfficeProgram({});
  std::filesystem::remove_all(folder);
  EXPECT_FALSE(created);
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.LastText(),
            AppLanguage().Text(20035) + u"\r\noffice program not found: /nonexistent/soffice.bin");
}

TEST(LabelLayoutTest, GeometryOfLabelK) {
  CPrintFieldDictionary fields;
  fields.Build(AppLanguage());
  struct Case { const char* keys; int perSheet; int k; int column, row; } cases[] = {
      {"横向标签个数=2\n横向每标签占有栏数=3\n标签横向间隔栏数=1\n纵向标签个数=2\n纵向每标签占有行数=4\n标签纵向间隔行数=2\n",
       4, 3, 7, 11},
      {"横向标签个数=5\n纵向标签个数=101\n", 1, 0, 3, 5},
      {"横向标签个数=3\n纵向标签个数=2\n", 6, 4, 4, 6},
  };
  for (auto c : cases) {
    CTemplateModel model(Gbk("快件标签"), Gbk(c.keys));
    model.SetText(Gbk((std::string(c.keys) + "<列表定义开始>\n内部单号=C5\n<列表定义结束>\n").c_str()));
    model.SetWorkbook("x");
    CLabelLayout layout;
    ASSERT_EQ(layout.Load(&model, fields), 1);
    EXPECT_EQ(layout.LabelsPerSheet(), c.perSheet) << c.keys;
    int column = 0, row = 0;
    ASSERT_EQ(layout.CellOfField(Gbk("内部单号"), column, row, c.k), 1);
    EXPECT_EQ(column, c.column) << c.keys;
    EXPECT_EQ(row, c.row) << c.keys;
    EXPECT_EQ(layout.CellOfField(Gbk("不存在"), column, row, 0), 0);
  }
  CTemplateModel noBook(Gbk("快件标签"), Gbk("n"));
  CLabelLayout layout;
  EXPECT_EQ(layout.Load(&noBook, fields), 0);
  EXPECT_EQ(layout.HasTemplate(), 0);
}

}  // namespace
