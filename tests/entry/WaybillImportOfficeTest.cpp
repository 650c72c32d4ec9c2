// The waybill import of page 0 end to end: a workbook written through the
// office suite, the format list and mapping files in the program folder,
// the customer typed into the form, the file chosen in the file dialog with
// keys, and every row sent to the local stand-in.  The waybills are read
// back from the stand-in's database field by field; the refusals are on the
// clipboard as the summary reports them.  An import the operator stops keeps
// what it saved and says where it stopped; the workbook's session is closed
// on every way out of the import.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>

#include "import/SimpleEntryPage.h"
#include "refdata/GoodsDefinitions.h"
#include "tests/entry/WaybillImportOfficeSuite.h"

namespace {

using namespace importoffice;

::testing::Environment* const kOffice = ::testing::AddGlobalTestEnvironment(
    new officetest::OfficeEnvironment(officetest::OfficeEnvironment::kHoldSuite));

std::u16string RowText(int id, int row) {
  std::u16string t = AppLanguage().Text(id);
  t.replace(t.find(u"%1"), 2, N(row));
  return t;
}

std::string DateText(int daysBack) {
  const std::time_t then = std::time(nullptr) - static_cast<std::time_t>(daysBack) * 86400;
  std::tm t{};
  localtime_r(&then, &t);
  char text[32];
  std::snprintf(text, sizeof text, "%d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return text;
}

// A thousand rows with bad rows among the good.  Every good row becomes a
// waybill on the stand-in and a row of page 0; every refusal is on the
// clipboard with its sheet row and reason.
TEST_F(WaybillImportOffice, AThousandRowsFromAWorkbook) {
  ASSERT_NO_FATAL_FAILURE(Start("00"));
  // A waybill of the local store already has this reference number.
  InputWaybillRecord local{};
  local.waybill.irID = 750999;
  SetFixedText(local.waybill.cRNo, "REF75DUP01");
  SetFixedText(local.waybill.cNum, "LOCAL75001");
  ASSERT_GE(app_.InputRecords().AppendRecord(local), 0);
  OpenPage();
  ASSERT_NO_FATAL_FAILURE(TypeCustomer());
  const int rowsBefore = page_->grid->RowCount();

  std::vector<SheetRow> rows;
  std::map<std::u16string, SheetRow> good;  // by waybill number from the sheet
  std::vector<std::u16string> expectedErrors;
  for (int row = 2; row <= 1001; ++row) {
    const std::u16string n = N(row);
    SheetRow r(20);
    r[0] = u"im75" + N(100000 + row);           // upper-cased on the way
    r[1] = W("美国");
    r[2] = row % 3 == 0 ? u"IMP75B" : u"IMP75A";
    r[3] = N(row % 7 + 1) + u".5";
    r[4] = W("收件人") + n;
    r[5] = u"Main St " + n;
    r[6] = u"US";
    r[7] = u"Goods " + n;
    r[8] = N(row % 4 + 1);
    r[9] = u"2.5";
    r[10] = row % 2 ? W("到付") : W("月结");
    r[11] = u"REF75-" + n;
    r[12] = u"SID" + n;
    r[13] = u"RID" + n;
    r[14] = u"1.25";
    r[15] = u"0.8";
    r[16] = u"PCS";
    r[17] = W(DateText(row % 40).c_str());
    r[18] = u"note " + n;
    r[19] = W("备注") + n;
    rows.push_back(r);
  }
  auto at = [&](int sheetRow) -> SheetRow& { return rows[static_cast<size_t>(sheetRow - 2)]; };
  at(5)[1].clear();  // an empty key (and no goods line, or it would carry one on row 4)
  at(5)[7].clear();
  expectedErrors.push_back(RowText(120067, 5));
  at(10)[4] = std::u16string(70, u'x');  // a receiver over its 62 characters
  {
    std::u16string t = AppLanguage().Text(20015);
    t.replace(t.find(u"%1"), 2, u"  10");
    t.replace(t.find(u"%3"), 2, u"62");
    t.replace(t.find(u"%2"), 2, u"收件人");
    expectedErrors.push_back(t);
  }
  at(15)[2] = u"NOKIND";  // a channel naming no kind
  expectedErrors.push_back(RowText(120066, 15));
  at(20)[11] = u"REF75DUP01";  // already in the local store
  expectedErrors.push_back(RowText(120070, 20));
  at(25)[0] = u"BR10000001";  // taken on the server
  expectedErrors.push_back(RowText(120071, 25) + u"," + AppLanguage().Text(120031));
  at(30)[0].clear();  // a kind whose series the server does not keep
  at(30)[2] = u"IMP75C";
  expectedErrors.push_back(RowText(120072, 30));
  // Numbers: from the kind's own series, from "999*", a short one replaced.
  at(40)[0].clear();
  at(42)[0].clear();  // IMP75B: the fallback series
  at(44)[0] = u"ab1234";
  // The goods list of one row, continuation rows after another.
  at(50)[7] = u"Pen,Ink";
  at(50)[8] = u"2,3";
  at(50)[9] = u"1.5,2";
  at(61) = SheetRow(20);
  at(61)[7] = u"Cap";
  at(61)[8] = u"3";
  at(61)[9] = u"$2";
  // A destination only the receiver's country finds.
  at(70)[1] = u"SAINT-DENIS";
  at(70)[6] = u"Reunion";
  for (int row = 2; row <= 1001; ++row) {
    if (row == 5 || row == 10 || row == 15 || row == 20 || row == 25 || row == 30 || row == 61)
      continue;
    good[at(row)[0]] = at(row);
  }
  const std::u16string book = Workbook("thousand.xls", rows);

  boxShot_ = QStringLiteral("import_summary");
  ImportWithKeys(book, 0, QStringLiteral("import_format_choice"));
  ASSERT_EQ(1u, shown_.size());
  entrytest::SaveScreenshot(*page_, "import_page_after");

  // The summary and the clipboard.
  const int savedCount = 1000 - 7;
  std::u16string summary = AppLanguage().Text(120064);
  summary.replace(summary.find(u"%1"), 2, N(savedCount));
  summary.replace(summary.find(u"%2"), 2, N(6));
  summary += u"\r\n" + expectedErrors[0] + u"\r\n" + expectedErrors[1] + u"\r\n......";
  QString shownSummary = QString::fromStdU16String(shown_[0]);
  EXPECT_EQ(QString::fromStdU16String(summary).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
            shownSummary.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  std::u16string clip;
  for (const auto& e : expectedErrors) clip += e + u"\r\n";
  EXPECT_EQ(U8(clip), QApplication::clipboard()->text().toStdString());

  // Every good row on the stand-in, field by field.
  const auto stored = Query(
      Db(), "SELECT cnum,cdes,cemskind,fweight,creceiver,caddr,ccountry,cgoods,iquantity,iprice,"
            "cpaydir,npayway,crno,csidcard,cridcard,fgoodsc,fgweight,cunit,ctransnote,cmemo,"
            "cstationt,irid,nlanguage FROM client_rec WHERE icid=75001 ORDER BY irid");
  ASSERT_EQ(static_cast<size_t>(savedCount), stored.size());
  std::map<std::string, std::vector<std::string>> byNumber;
  for (const auto& s : stored) byNumber[s[0]] = s;
  int checked = 0;
  for (const auto& [number, r] : good) {
    std::string key = U8(number);
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (number.empty() || number == u"ab1234") continue;  // numbered by the server
    SCOPED_TRACE(key);
    ASSERT_EQ(1u, byNumber.count(key));
    const auto& s = byNumber[key];
    const bool reunion = r[1] == u"SAINT-DENIS";
    EXPECT_EQ(reunion ? "留尼汪" : "美国", s[1]);
    EXPECT_EQ(U8(r[2]), s[2]);
    EXPECT_DOUBLE_EQ(std::stod(U8(r[3])), std::stod(s[3]));
    EXPECT_EQ(U8(r[4]), s[4]);
    EXPECT_EQ(U8(r[5]), s[5]);
    EXPECT_EQ(U8(r[6]), s[6]);
    EXPECT_EQ(U8(r[11]), s[12]);
    EXPECT_EQ(U8(r[12]), s[13]);
    EXPECT_EQ(U8(r[13]), s[14]);
    EXPECT_DOUBLE_EQ(1.25, std::stod(s[15]));
    EXPECT_DOUBLE_EQ(0.8, std::stod(s[16]));
    EXPECT_EQ("PCS", s[17]);
    EXPECT_EQ(U8(r[19]), s[19]);
    EXPECT_EQ("I75", s[20]);
    if (r[10] == W("到付")) {
      EXPECT_EQ("CC", s[10]);
      EXPECT_EQ("2", s[11]);
    } else {
      EXPECT_EQ("PP", s[10]);
      EXPECT_EQ("0", s[11]);
    }
    if (number == at(50)[0]) {
      EXPECT_EQ("5", s[8]);
      EXPECT_EQ("180", s[9]);
      EXPECT_EQ("2,3", s[18]);
      EXPECT_EQ(2u, Query(Db(), "SELECT wpos FROM client_rec_goods WHERE irid=" + s[21]).size());
    } else if (number == at(60)[0]) {
      // Row 61 carried one more goods line: both lines and the totals.
      EXPECT_EQ(U8(r[7]) + ",Cap", s[7]);
      EXPECT_EQ(std::to_string(std::stoi(U8(r[8])) + 3), s[8]);
      EXPECT_EQ(U8(r[8]) + ",3", s[18]);
      const auto lines = Query(Db(), "SELECT wpos,cgoods,iquantity,fprice FROM client_rec_goods "
                                     "WHERE irid=" + s[21] + " ORDER BY wpos");
      ASSERT_EQ(2u, lines.size());
      EXPECT_EQ("Cap", lines[1][1]);
      EXPECT_EQ("3", lines[1][2]);
    } else {
      EXPECT_EQ(U8(r[7]), s[7]);
      EXPECT_EQ(U8(r[8]), s[8]);
      EXPECT_EQ("250", s[9]);
      EXPECT_EQ(U8(r[18]), s[18]);
    }
    // Each waybill is a row of page 0.
    EXPECT_GE(page_->grid->FindRowById(std::stoi(s[21])), 0);
    ++checked;
  }
  EXPECT_EQ(savedCount - 3, checked);
  EXPECT_EQ(rowsBefore + savedCount, page_->grid->RowCount());
  // The numbers the server gave: the kind's own series, "999*", and the
  // short number replaced.
  EXPECT_EQ(1u, byNumber.count("IA75000001"));
  EXPECT_EQ(0u, byNumber.count("AB1234"));
  EXPECT_EQ(1u, Query(Db(), "SELECT irid FROM client_rec WHERE icid=75001 AND cnum LIKE '999%'").size());
  EXPECT_EQ(2u, Query(Db(), "SELECT irid FROM client_rec WHERE icid=75001 AND cnum LIKE 'IA75%'").size());
}

// Header mode with its channel block, in English: a small sheet whose
// channel column names kinds by code and by the channel names of the block
// (a name the block does not list and no kind has is refused), and the
// pictures of the dialog, the summary and the page after the import.
TEST_F(WaybillImportOffice, HeaderModeInEnglish) {
  ASSERT_NO_FATAL_FAILURE(Start("01"));
  OpenPage();
  ASSERT_NO_FATAL_FAILURE(TypeCustomer());
  const std::u16string path = (officetest::TestFolder() / "headers.xls").u16string();
  {
    CExcelSession book;
    book.SetOverwriteQuestion(false);
    ASSERT_EQ(1, book.CreateWorkbook({}, path, {}, false)) << U8(book.LastError());
    const char* header[] = {"Consignee", "Weight (kg)", "Tracking No", "Destination", "Channel"};
    for (int c = 0; c < 5; ++c) book.SetCellText(1, c + 1, W(header[c]));
    const char* cells[4][5] = {{"Ann Lee", "1.5", "HD7500001", "美国", "IMP75A"},
                               {"Bo Chen", "2", "HD7500002", "英国", "IMP75B"},
                               {"Cy Wu", "3", "HD7500003", "美国", "空运"},
                               {"Di Xu", "1", "HD7500004", "美国", "停用"}};
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 5; ++c) book.SetCellText(r + 2, c + 1, W(cells[r][c]));
    ASSERT_EQ(1, book.SaveAndClose()) << U8(book.LastError());
  }
  boxShot_ = QStringLiteral("import_summary_en");
  ImportWithKeys(path, 1, QStringLiteral("import_format_choice_en"));
  entrytest::SaveScreenshot(*page_, "import_page_after_en");
  ASSERT_EQ(1u, shown_.size());
  // The channel list is kept; "空运" stands for IMP75A, the disabled
  // "停用" is no channel and names no kind.
  const std::vector<std::pair<std::u16string, std::u16string>> channels = {
      {u"空运", u"IMP75A"}, {u"经济", u"IMP75B"}};
  EXPECT_EQ(channels, page_->importChannels);
  std::u16string summary = AppLanguage().Text(120064);
  summary.replace(summary.find(u"%1"), 2, u"3");
  summary.replace(summary.find(u"%2"), 2, u"1");
  summary += u"\r\n" + RowText(120066, 5) + u"\r\n......";
  EXPECT_EQ(Shown(summary), Shown(shown_[0]));
  const auto rows = Query(Db(), "SELECT cnum,creceiver,fweight,cdes,famount,cemskind FROM client_rec "
                                "WHERE cnum LIKE 'HD75%' ORDER BY cnum");
  ASSERT_EQ(3u, rows.size());
  EXPECT_EQ("Ann Lee", rows[0][1]);
  EXPECT_DOUBLE_EQ(1.5, std::stod(rows[0][2]));
  // Priced by the stand-in: IMP75A any destination, 20 + 10/kg + 1.
  EXPECT_DOUBLE_EQ(36.0, std::stod(rows[0][4]));
  EXPECT_EQ("英国", rows[1][3]);
  EXPECT_EQ("HD7500003", rows[2][0]);
  EXPECT_EQ("IMP75A", rows[2][5]) << "the channel name's kind";
  EXPECT_DOUBLE_EQ(51.0, std::stod(rows[2][4]));
}

// The samples the run command puts into its program folder (app/samples:
// the format list, its column mapping and a workbook) import as they are:
// the list offers the sample format, and every row of the workbook becomes
// a waybill with the values of its cells.
TEST_F(WaybillImportOffice, TheShippedSamplesImportAsTheyAre) {
  const fs::path samples = fs::path(BRANTLE_SOURCE_DIR) / "app/samples";
  for (const char* name : {"input_set.txt", "sample_columns.txt", "sample_import.xls"})
    fs::copy_file(samples / name, folder_.Path() / name, fs::copy_options::overwrite_existing);
  const waybillimport::FormatList list = waybillimport::ReadFormatList(folder_.Path());
  EXPECT_EQ(u"", list.message);
  ASSERT_EQ(1u, list.formats.size());
  EXPECT_EQ(0, list.formats[0].iKind);
  EXPECT_EQ(u"sample_columns.txt", list.formats[0].cMapFile);

  ASSERT_NO_FATAL_FAILURE(Start("01"));
  OpenPage();
  ASSERT_NO_FATAL_FAILURE(TypeCustomer());
  ImportWithKeys((folder_.Path() / "sample_import.xls").u16string(), 0, {});
  ASSERT_EQ(1u, shown_.size());
  EXPECT_EQ("4 waybills were imported.", Shown(shown_[0]));
  const auto rows = Query(Db(), "SELECT cnum,cdes,cemskind,iitem,fweight,creceiver,caddr,ccity,"
                                "cphone,icid FROM client_rec WHERE cnum LIKE 'SM9%' ORDER BY cnum");
  const std::vector<std::vector<std::string>> expected = {
      {"SM90000001", "美国", "IMP75A", "1", "1.25", "John Smith", "12 Pine Street", "Seattle",
       "2065550101", "75001"},
      {"SM90000002", "英国", "IMP75A", "2", "3.4", "Emma Brown", "221 Baker Street", "London",
       "02075550102", "75001"},
      {"SM90000003", "美国", "IMP75A", "1", "0.8", "Mary Jones", "400 Market Street",
       "San Francisco", "4155550103", "75001"},
      {"SM90000004", "英国", "IMP75A", "1", "2.05", "Oliver Green", "10 Deansgate", "Manchester",
       "01615550104", "75001"}};
  EXPECT_EQ(expected, rows);
}

// Continuation rows keep the goods lines stored before them: after a row
// whose goods are a list, each item's row on the stand-in keeps its own
// alias, codes, unit, customs value, rate and net weight, and the new line
// follows them; after a row without goods the new line is the only one.
TEST_F(WaybillImportOffice, ContinuationRowsKeepTheStoredGoodsLines) {
  WriteGbk(folder_.Path() / "import_columns.txt",
           "列字段识别模式=0\r\n记录数据开始行=2\r\n<列字段对应关系定义开始>\r\n"
           "运单号=A\r\n目的地=B\r\n网络渠道=C\r\n重量=D\r\n收件人=E\r\n收件地址=F\r\n"
           "物品描述=G\r\n物品数量=H\r\n物品单价=I\r\n物品别名=J\r\n物品甲码=K\r\n物品乙码=L\r\n"
           "物品丙码=M\r\n物品单位=N\r\n物品关税=O\r\n物品税率=P\r\n物品净重=Q\r\n"
           "<列字段对应关系定义结束>\r\n");
  ASSERT_NO_FATAL_FAILURE(Start("00"));
  OpenPage();
  ASSERT_NO_FATAL_FAILURE(TypeCustomer());
  auto continuation = [](std::u16string goods, std::u16string quantity, std::u16string price) {
    SheetRow r(17);
    r[6] = std::move(goods);
    r[7] = std::move(quantity);
    r[8] = std::move(price);
    return r;
  };
  const std::vector<SheetRow> rows = {
      {u"GL75000001", W("美国"), u"IMP75A", u"2.5", u"Bob", u"Main St", u"Pen,Ink", u"2,3", u"1.5,2",
       u"Biro,Bottle", u"A1,A2", u"B1,B2", u"C1,C2", u"PCS,BTL", u"3.5,4.5", u"0.1,0.2", u"0.4,0.5"},
      continuation(u"Cap", u"3", u"2"),
      {u"GL75000002", W("美国"), u"IMP75A", u"1", u"Ann", u"Elm St"},
      continuation(u"Hat", u"4", u"$1.25"),
  };
  ImportWithKeys(Workbook("continuation.xls", rows), 0, {});
  std::u16string summary = AppLanguage().Text(120065);
  summary.replace(summary.find(u"%1"), 2, u"2");
  EXPECT_EQ(std::vector<std::u16string>{summary}, shown_);

  struct Waybill {
    const char* number;
    const char* goods;
    const char* quantity;
    const char* transNote;
    const char* price;
    std::vector<std::vector<std::string>> lines;  // wpos, name, unit, quantity, price, alias,
                                                  // codes A to C, customs, rate, net weight
  };
  const Waybill expected[] = {
      {"GL75000001", "Pen,Ink,Cap", "8", "2,3,3", "187",
       {{"0", "Pen", "PCS", "2", "1.5", "Biro", "A1", "B1", "C1", "3.5", "0.1", "0.4"},
        {"1", "Ink", "BTL", "3", "2", "Bottle", "A2", "B2", "C2", "4.5", "0.2", "0.5"},
        {"2", "Cap", "", "3", "2", "", "", "", "", "0", "0", "0"}}},
      {"GL75000002", "Hat", "4", "4", "125",
       {{"0", "Hat", "", "4", "1.25", "", "", "", "", "0", "0", "0"}}},
  };
  for (const Waybill& e : expected) {
    SCOPED_TRACE(e.number);
    const auto stored = Query(Db(), std::string("SELECT irid,cgoods,iquantity,ctransnote,iprice FROM "
                                                "client_rec WHERE cnum='") + e.number + "'");
    ASSERT_EQ(1u, stored.size());
    EXPECT_EQ(e.goods, stored[0][1]);
    EXPECT_EQ(e.quantity, stored[0][2]);
    EXPECT_EQ(e.transNote, stored[0][3]);
    EXPECT_EQ(e.price, stored[0][4]);
    const auto lines = Query(Db(), "SELECT wpos,cgoods,cunit,iquantity,fprice,cgoodsa,cgcodea,cgcodeb,"
                                   "cgcodec,fgcustom,fgcrate,fgweight FROM client_rec_goods WHERE irid=" +
                                       stored[0][0] + " ORDER BY wpos");
    ASSERT_EQ(e.lines.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      SCOPED_TRACE(i);
      for (size_t c : {0u, 1u, 2u, 3u, 5u, 6u, 7u, 8u}) EXPECT_EQ(e.lines[i][c], lines[i][c]) << c;
      for (size_t c : {4u, 9u, 10u, 11u})
        EXPECT_DOUBLE_EQ(std::stod(e.lines[i][c]), std::stod(lines[i][c])) << c;
    }
  }
}

// The CSV entry is offered and ends the command once chosen.
TEST_F(WaybillImportOffice, TheCsvEntryEndsTheCommand) {
  ASSERT_NO_FATAL_FAILURE(Start("00"));
  OpenPage();
  ASSERT_NO_FATAL_FAILURE(TypeCustomer());
  const fs::path csv = officetest::TestFolder() / "rows.csv";
  std::ofstream(csv) << "x\n";
  ImportWithKeys(csv.u16string(), 2, {});
  EXPECT_TRUE(shown_.empty());
}

// Without a customer, and with a customer whose details the client cache
// cannot give, the import shows 120023 before the first row and saves
// nothing.
TEST_F(WaybillImportOffice, NoCustomerOrOneWithoutDetailsImportsNothing) {
  ASSERT_NO_FATAL_FAILURE(Start("00"));
  OpenPage();
  SheetRow row(20);
  row[0] = u"NC75000001";
  row[1] = W("美国");
  row[2] = u"IMP75A";
  row[3] = u"1";
  const std::u16string book = Workbook("nocustomer.xls", {row});
  ASSERT_EQ(0, page_->Form()->Entry().customerId);
  ImportWithKeys(book, 0, {});
  page_->Form()->Entry().customerId = 759999;  // no such client
  ImportWithKeys(book, 0, {});
  EXPECT_EQ((std::vector<std::u16string>{AppLanguage().Text(120023), AppLanguage().Text(120023)}),
            shown_);
  EXPECT_TRUE(Query(Db(), "SELECT irid FROM client_rec WHERE cnum LIKE 'NC75%'").empty());
}

// The operator stops a long import from its progress window while the page
// keeps receiving the saved waybills: the rows saved before the stop stay
// saved and listed, the summary and the clipboard say from which row on
// nothing was imported, and the window is gone afterwards.
TEST_F(WaybillImportOffice, TheOperatorStopsTheImport) {
  ASSERT_NO_FATAL_FAILURE(Start("00"));
  OpenPage();
  ASSERT_NO_FATAL_FAILURE(TypeCustomer());
  const int rowsBefore = page_->grid->RowCount();
  std::vector<SheetRow> rows;
  for (int row = 2; row <= 801; ++row) {
    SheetRow r(20);
    r[0] = u"ST75" + N(100000 + row);
    r[1] = W("美国");
    r[2] = u"IMP75A";
    r[3] = u"1";
    rows.push_back(r);
  }
  const std::u16string book = Workbook("stop.xls", rows);

  auto progressWindow = []() -> CImportProgressDlg* {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dlg = qobject_cast<CImportProgressDlg*>(w); dlg != nullptr && dlg->isVisible())
        return dlg;
    return nullptr;
  };
  bool clicked = false;
  int gridWhenStopped = 0;
  QString countsWhenStopped;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    CImportProgressDlg* window = progressWindow();
    if (window == nullptr || clicked || page_->grid->RowCount() < rowsBefore + 5) return;
    clicked = true;
    gridWhenStopped = page_->grid->RowCount();
    window->Refresh();
    countsWhenStopped = window->CountLabel()->text();
    entrytest::SaveScreenshot(*window, "import_progress");
    QTest::mouseClick(window->StopButton(), Qt::LeftButton);
    EXPECT_FALSE(window->StopButton()->isEnabled());
  });
  poll.start();
  ImportWithKeys(book, 0, {});
  poll.stop();
  ASSERT_TRUE(clicked) << "the progress window took the click while the import ran";
  EXPECT_GT(gridWhenStopped, rowsBefore) << "saved rows reached the page during the import";
  EXPECT_FALSE(countsWhenStopped.isEmpty());
  EXPECT_EQ(nullptr, progressWindow());

  const auto stored = Query(Db(), "SELECT irid FROM client_rec WHERE cnum LIKE 'ST75%'");
  const int saved = static_cast<int>(stored.size());
  EXPECT_GE(saved, 5);
  EXPECT_LT(saved, 800) << "the stop ended the import early";
  EXPECT_EQ(rowsBefore + saved, page_->grid->RowCount());
  std::u16string summary = AppLanguage().Text(120065);
  summary.replace(summary.find(u"%1"), 2, N(saved));
  std::u16string stopped = AppLanguage().Text(714003);
  stopped.replace(stopped.find(u"%1"), 2, N(saved + 2));
  ASSERT_EQ(1u, shown_.size());
  EXPECT_EQ(Shown(summary + u"\r\n" + stopped), Shown(shown_[0]));
  EXPECT_EQ(U8(stopped + u"\r\n"), QApplication::clipboard()->text().toStdString());
}

// The workbook's session is closed once on every way out of the import:
// the file not opened, no key column, the end of the rows, a stop request,
// and a failure that cut the import short (reported with the row it broke
// off at).
TEST_F(WaybillImportOffice, TheSessionClosesOnEveryWayOut) {
  ASSERT_NO_FATAL_FAILURE(Start("00"));
  auto sheet = [&](const std::string& name, const std::u16string& prefix) {
    std::vector<SheetRow> rows;
    for (int row = 2; row <= 5; ++row) {
      SheetRow r(20);
      r[0] = prefix + N(100000 + row);
      r[1] = W("美国");
      r[2] = u"IMP75A";
      r[3] = u"1";
      rows.push_back(r);
    }
    return Workbook(name, rows);
  };
  std::unique_ptr<WaybillSaveLink> link = MakeServerWaybillSaveLink(app_.Link());
  auto setupOf = [&] {
    waybillimport::ImportSetup setup;
    EXPECT_EQ(0, waybillimport::LoadColumnMapping(
                     GbkFromWide(W(kColumnMapping)), setup.mapping,
                     [&](std::string_view code) { return app_.FindServiceKind(code) != nullptr; }));
    setup.templ.waybill.icID = 75001;
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    setup.templ.waybill.year = static_cast<int16_t>(today.tm_year + 1900);
    setup.templ.waybill.month = static_cast<uint8_t>(today.tm_mon + 1);
    setup.templ.waybill.day = static_cast<uint8_t>(today.tm_mday);
    setup.station = "I75";
    return setup;
  };
  auto servicesOf = [&] {
    waybillimport::ImportServices services;
    services.link = link.get();
    services.findKind = [&](std::string_view code) -> const CServiceKind* {
      return app_.FindServiceKind(code);
    };
    services.destinations = &app_.Destinations();
    return services;
  };
  struct Case {
    const char* name;
    std::u16string path;
    std::function<void(waybillimport::ImportServices&, waybillimport::ImportSetup&)> change;
    std::function<void(const waybillimport::ImportReport&)> check;
  };
  int kindCalls = 0;
  const Case cases[] = {
      {"missing file", (officetest::TestFolder() / "no-such-book.xls").u16string(), nullptr,
       [](const waybillimport::ImportReport& r) {
         EXPECT_EQ(AppLanguage().Text(20039), r.openError);
         EXPECT_EQ(0, r.saved);
       }},
      {"no key column", sheet("close-nokey.xls", u"CK75"),
       [](waybillimport::ImportServices&, waybillimport::ImportSetup& setup) {
         for (int field : {2, 17, 50}) setup.mapping.columns[static_cast<size_t>(field)] = -1;
       },
       [](const waybillimport::ImportReport& r) {
         EXPECT_FALSE(r.refusal.empty());
         EXPECT_EQ(0, r.saved);
       }},
      {"to the end", sheet("close-end.xls", u"CE75"), nullptr,
       [](const waybillimport::ImportReport& r) {
         EXPECT_EQ(4, r.saved);
         EXPECT_FALSE(r.stopped);
         EXPECT_FALSE(r.cutShort);
       }},
      {"stopped", sheet("close-stop.xls", u"CS75"),
       [](waybillimport::ImportServices& services, waybillimport::ImportSetup&) {
         auto rowsSeen = std::make_shared<int>(0);
         services.progress = [rowsSeen](int, int) { ++*rowsSeen; };
         services.stopRequested = [rowsSeen] { return *rowsSeen >= 2; };
       },
       [](const waybillimport::ImportReport& r) {
         EXPECT_TRUE(r.stopped);
         EXPECT_EQ(3, r.stopRow);
         EXPECT_EQ(1, r.saved);
       }},
      {"broken off", sheet("close-fail.xls", u"CF75"),
       [&](waybillimport::ImportServices& services, waybillimport::ImportSetup&) {
         services.findKind = [&](std::string_view code) -> const CServiceKind* {
           if (++kindCalls == 3) throw std::runtime_error("kind list gone");
           return app_.FindServiceKind(code);
         };
       },
       [](const waybillimport::ImportReport& r) {
         EXPECT_TRUE(r.cutShort);
         EXPECT_EQ(4, r.stopRow);
         EXPECT_EQ(u"kind list gone", r.failure);
         EXPECT_EQ(2, r.saved);
         std::u16string line = AppLanguage().Text(714004);
         line.replace(line.find(u"%1"), 2, u"4");
         line.replace(line.find(u"%2"), 2, u"kind list gone");
         EXPECT_EQ(line + u"\r\n", r.ClipboardText());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    waybillimport::ImportServices services = servicesOf();
    waybillimport::ImportSetup setup = setupOf();
    if (c.change) c.change(services, setup);
    CExcelSession session;
    const waybillimport::ImportReport report =
        waybillimport::ImportWorkbook(session, c.path, services, setup);
    EXPECT_EQ(1, session.CloseCount());
    EXPECT_FALSE(session.IsOpen());
    c.check(report);
  }
  EXPECT_EQ(1u, Query(Db(), "SELECT irid FROM client_rec WHERE cnum LIKE 'CS75%'").size());
  EXPECT_EQ(2u, Query(Db(), "SELECT irid FROM client_rec WHERE cnum LIKE 'CF75%'").size());
}

}  // namespace

namespace {

// Pages 0 and 15 each load the goods definitions of the program folder's
// "ParseGoods.xls" when they are created; without the workbook they hold
// none and the page opens as before.
TEST_F(WaybillImportOffice, TheEntryPagesLoadTheGoodsDefinitions) {
  Start("00");
  {
    CQuickEntryPage& page = OpenPage();
    EXPECT_EQ(0u, page.GoodsDefinitions().Count()) << "no workbook yet";
  }
  {
    CExcelSession book;
    book.SetOverwriteQuestion(false);
    const std::u16string path = (folder_.Path() / CGoodsDefinitions::kFileName).u16string();
    ASSERT_EQ(1, book.CreateWorkbook({}, path, {}, false)) << U8(book.LastError());
    book.SetCellText(1, 1, u"物品乙码");
    const char16_t* rows[][2] = {{u"G-01", u"手机"}, {u"G-02", u"Cable"}, {u"G-01", u"again"}};
    for (int r = 0; r < 3; ++r) {
      book.SetCellText(r + 2, 1, rows[r][0]);
      book.SetCellText(r + 2, 2, rows[r][1]);
    }
    ASSERT_EQ(1, book.SaveAndClose()) << U8(book.LastError());
  }
  auto codes = [](const CGoodsDefinitions& goods) {
    std::vector<std::string> list;
    for (const GoodsRecord& g : goods.Items()) list.emplace_back(g.cgcodeb);
    return list;
  };
  const std::vector<std::string> expected = {"G-01", "G-02"};
  CQuickEntryPage& quick = OpenPage();
  EXPECT_EQ(expected, codes(quick.GoodsDefinitions()));
  page_.reset();

  CSimpleEntryPage streamlined;
  streamlined.host = &host_;
  streamlined.index = 15;
  streamlined.CreatePageWindow(nullptr, QSize(1280, 720));
  streamlined.OnPageCreated();
  EXPECT_EQ(expected, codes(streamlined.GoodsDefinitions()));
  ASSERT_EQ(2u, streamlined.GoodsDefinitions().Count());
  EXPECT_EQ(GbkFromWide(u"手机"), std::string(streamlined.GoodsDefinitions().Items()[0].cgoods));
}

}  // namespace
