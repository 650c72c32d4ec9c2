// The sender and receiver directory: the checked save of the record form,
// edits by id across a growing store, the import read by headings with its
// report of refused rows, and the page driven by keys and clicks.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "platform/MessageBox.h"
#include "refdata/DirectoryTable.h"
#include "shell/BrantleClientApp.h"
#include "shipping/DirectoryForm.h"
#include "shipping/DirectoryPage.h"
#include "shipping/DirectoryRecordDlg.h"
#include "tests/FileChooserListing.h"
#include "tests/FileSizeLimit.h"
#include "tests/QtTestSupport.h"
#include "ui/ViewHost.h"
#include "tests/TempFolder.h"
#include "tests/refdata/RepositoryLanguage.h"

namespace {

DirectoryTexts Texts(std::u16string code, std::u16string name, std::u16string phone,
                     std::u16string address) {
  DirectoryTexts t;
  t[kDirCode] = std::move(code);
  t[kDirName] = std::move(name);
  t[kDirPhone] = std::move(phone);
  t[kDirAddress] = std::move(address);
  t[kDirCity] = u"深圳";
  return t;
}

// The directory store whose writes can be made to fail: each commit takes
// one of `writesLeft` (-1: no limit); with none left the write fails as a
// failed flush does, after the change was made in the mapping.
class FailingDirectoryTable : public CDirectoryTable {
 public:
  int Commit() override {
    if (writesLeft == 0) return 0;
    if (writesLeft > 0) --writesLeft;
    return CDirectoryTable::Commit();
  }
  int writesLeft = -1;
};

class DirectoryTest : public testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    ASSERT_TRUE(refdatatest::LoadRepositoryLanguage(AppLanguage(), "00"));
    ASSERT_EQ(0, index_.Load(folder_ / "rsdata.dat"));
  }
  void TearDown() override {
    table_.Close();
    TempFolderTest::TearDown();
  }

  int32_t Save(int32_t id, DirectoryTexts t) {
    DirectoryRecord saved{};
    return CDirectoryEditor(index_).Save(id, t, saved) ? saved.id : 0;
  }
  // A new store of 495 entries ("Name k", phone "3k", "Street k") whose
  // next change is the one that maps it again, with room for 500 more
  // entries: under a file-size limit that change fails.
  void FillToTheRemap() {
    table_.Close();
    std::filesystem::remove(folder_ / "rsdata.dat");
    ASSERT_EQ(0, index_.Load(folder_ / "rsdata.dat"));
    for (int k = 0; k < 495; ++k) {
      const std::u16string n = WideFromGbk(std::to_string(k));
      ASSERT_GT(Save(-1, Texts(u"", u"Name " + n, u"3" + n, u"Street " + n)), 0);
    }
    while (table_.ChangeCounter() < CMappedRecordFile::kRemapChanges - 1) ASSERT_EQ(1, table_.Touch());
  }
  std::string CodeOf(int32_t id) {
    auto* r = static_cast<DirectoryRecord*>(table_.FindById(id));
    return r ? std::string(r->code) : std::string("<none>");
  }

  platform::RecordingMessageBoxService boxes_;
  platform::ScopedMessageBoxService scope_{&boxes_};
  FailingDirectoryTable table_;
  CDirectoryIndex index_{table_};
};

TEST_F(DirectoryTest, SaveMakesCodesAndRefusesAnotherEntrysNameOrPhone) {
  // An empty code comes from the name's initials; a typed one is lower-cased.
  const int32_t zhang = Save(-1, Texts(u"", u"张三", u"13800000001", u"深圳市南山区"));
  ASSERT_GT(zhang, 0);
  EXPECT_EQ("zs", CodeOf(zhang));
  const int32_t li = Save(-1, Texts(u"LS01", u"李四", u"13800000002", u"广州市天河区"));
  ASSERT_GT(li, 0);
  EXPECT_EQ("ls01", CodeOf(li));

  // Saved again under its own name, phone and code.
  EXPECT_EQ(zhang, Save(zhang, Texts(u"zs", u"张三", u"13800000001", u"深圳市福田区")));

  struct Case {
    DirectoryTexts texts;
    const char16_t* message;
  } cases[] = {
      {Texts(u"", u"李四", u"139", u"北京市朝阳区"), u"相同姓名的记录已经存在。"},
      {Texts(u"", u"王五", u"13800000002", u"北京市朝阳区"), u"相同电话号码的记录已经存在。"},
      {Texts(u"ZS", u"王五", u"", u"北京市朝阳区"), u"编码重复，不能保存。"},
      {Texts(u"", u"王五", u"", u"abcd"), nullptr},  // an address of 4 bytes
  };
  for (auto& c : cases) {
    boxes_.Clear();
    EXPECT_EQ(0, Save(-1, c.texts));
    ASSERT_EQ(1u, boxes_.Count());
    if (c.message) EXPECT_EQ(c.message, boxes_.LastText());
  }
  EXPECT_EQ(2, table_.GetCount());
}

// Every edit names its entry by id: growing the store (which maps it anew)
// between the load and the save changes the entry that was loaded.
TEST_F(DirectoryTest, EditAfterTheStoreGrewChangesTheRightEntry) {
  const int32_t first = Save(-1, Texts(u"", u"Anna", u"1001", u"Street 1"));
  const int32_t second = Save(-1, Texts(u"", u"Bert", u"1002", u"Street 2"));
  for (int k = 0; k < 300; ++k)
    ASSERT_GT(Save(-1, Texts(u"", u"Name" + WideFromGbk(std::to_string(k)),
                             u"2" + WideFromGbk(std::to_string(k)), u"Street x")),
              0);
  DirectoryTexts edited = Texts(u"", u"Bert", u"1002", u"Changed street");
  ASSERT_EQ(second, Save(second, edited));
  auto* b = static_cast<DirectoryRecord*>(table_.FindById(second));
  ASSERT_NE(nullptr, b);
  EXPECT_STREQ("Changed street", b->address);
  auto* a = static_cast<DirectoryRecord*>(table_.FindById(first));
  ASSERT_NE(nullptr, a);
  EXPECT_STREQ("Street 1", a->address);
  // The indexes follow: the phone finds the edited entry.
  EXPECT_EQ(second, index_.FindByPhone("1002")->id);
}

class MapSheet : public DirectorySheet {
 public:
  std::map<std::pair<int, int>, std::u16string> cells;
  std::u16string Cell(int row, int column) override {
    auto it = cells.find({row, column});
    return it == cells.end() ? std::u16string() : it->second;
  }
  void Row(int row, std::initializer_list<std::u16string> values) {
    int c = 1;
    for (const auto& v : values) cells[{row, c++}] = v;
  }
};

TEST_F(DirectoryTest, ImportReadsByHeadingsAndReportsRefusedRows) {
  Save(-1, Texts(u"", u"已有", u"555", u"Old street"));
  MapSheet sheet;
  // Headings in another order, one beyond the thirteenth column ignored.
  sheet.Row(1, {u"地址", u" 电话 ", u"姓名", u"备注", u"编码", u"", u"", u"", u"", u"", u"", u"",
                u"", u"国家"});
  sheet.Row(2, {u"A", u"1", u"甲", u"memo 1", u""});           // address of 1 byte accepted
  sheet.Row(3, {u"Road 3", u"3", u"已有", u"", u""});          // name already stored: skipped
  sheet.Row(5, {u"Road 5", u"5", u"乙", u"", u"BIGCODE"});     // row 4 empty: skipped
  sheet.Row(6, {u"Road 6", u"6", u"丙", u"", u"toolongcode12"});  // code of 13: refused
  sheet.Row(7, {u"Road 7", u"", u"丁", u"", u""});             // no phone: skipped
  sheet.Row(8, {u"Road 8", u"8", u"戊", u"", u""});
  sheet.cells[{8, 14}] = u"Nowhere";
  // Rows 9 .. 11 empty: the import ends at row 11; row 12 is not read.
  sheet.Row(12, {u"Road 12", u"12", u"己", u"", u""});
  std::vector<int32_t> added;
  const DirectoryImportResult r =
      ImportDirectorySheet(index_, sheet, [&](const DirectoryRecord& d) { added.push_back(d.id); });
  ASSERT_TRUE(r.headingsFound);
  EXPECT_EQ(3, r.written);
  EXPECT_EQ(1, r.refused);
  EXPECT_EQ(2, r.skipped);
  EXPECT_EQ(3u, added.size());
  EXPECT_NE(std::u16string::npos, r.report.find(u"编码")) << Utf8FromWide(r.report);
  const DirectoryRecord* yi = index_.FindByName(GbkFromWide(u"乙"));
  ASSERT_NE(nullptr, yi);
  EXPECT_STREQ("bigcode", yi->code);
  const DirectoryRecord* jia = index_.FindByName(GbkFromWide(u"甲"));
  ASSERT_NE(nullptr, jia);
  EXPECT_STREQ("memo 1", jia->memo);
  EXPECT_STREQ("A", jia->address);
  EXPECT_EQ(nullptr, index_.FindByName(GbkFromWide(u"己")));
  EXPECT_STREQ("", index_.FindByName(GbkFromWide(u"戊"))->country);

  const std::u16string summary = DirectoryImportSummary(r);
  EXPECT_EQ(0u, summary.find(u"本次导入共成功写入3条名录。"));

  MapSheet missing;
  missing.Row(1, {u"姓名", u"电话"});
  EXPECT_FALSE(ImportDirectorySheet(index_, missing, nullptr).headingsFound);
}

// A cell longer than its field is refused by the field's check, named in
// the report: never stored as an empty field, and a long name never reads
// as the empty name that ends the import.
TEST_F(DirectoryTest, ALongCellRefusesItsRowByName) {
  MapSheet sheet;
  sheet.Row(1, {u"姓名", u"电话", u"地址", u"备注"});
  sheet.Row(2, {u"甲", u"301", u"Road 1", std::u16string(255, u'm')});
  // Rows 3 to 10 empty; an empty name after row 10 would end the import.
  sheet.Row(11, {std::u16string(255, u'n'), u"311", u"Road 11", u""});
  sheet.Row(12, {u"乙", u"312", u"Road 12", u"ok"});
  const DirectoryImportResult r = ImportDirectorySheet(index_, sheet, nullptr);
  EXPECT_EQ(1, r.written);
  EXPECT_EQ(2, r.refused);
  EXPECT_EQ(u"第    2 行,[备注]超过 254 字符。\r\n第   11 行,[姓名]超过 30 字符。\r\n", r.report);
  EXPECT_EQ(nullptr, index_.FindByName(GbkFromWide(u"甲")));
  ASSERT_NE(nullptr, index_.FindByName(GbkFromWide(u"乙")));
  EXPECT_STREQ("ok", index_.FindByName(GbkFromWide(u"乙"))->memo);
}

// Codes are lower-cased letter by letter: a double-byte character stays
// whole, even when its second byte falls in A-Z (黃 is FC 53, 蘇 CC 4B).
// The form's save and the import alike.
TEST_F(DirectoryTest, CodesLowerOnlySingleByteLetters) {
  struct Case {
    const char16_t* typed;
    const char16_t* stored;
  } cases[] = {{u"黃AB", u"黃ab"}, {u"蘇X1", u"蘇x1"}, {u"Q黃蘇Z", u"q黃蘇z"}, {u"MiXed", u"mixed"}};
  int k = 0;
  for (const Case& c : cases) {
    const std::u16string n = WideFromGbk(std::to_string(++k));
    const int32_t saved = Save(-1, Texts(c.typed, u"Form " + n, u"100" + n, u"Street " + n));
    ASSERT_GT(saved, 0) << Utf8FromWide(c.typed);
    EXPECT_EQ(GbkFromWide(c.stored), CodeOf(saved)) << Utf8FromWide(c.typed);
    // The import, once the form's entry is gone.
    index_.RemoveById(saved);
    MapSheet sheet;
    sheet.Row(1, {u"姓名", u"电话", u"地址", u"编码"});
    sheet.Row(2, {u"Sheet " + n, u"200" + n, u"Road " + n, c.typed});
    ASSERT_EQ(1, ImportDirectorySheet(index_, sheet, nullptr).written) << Utf8FromWide(c.typed);
    const DirectoryRecord* imported = index_.FindByName(GbkFromWide(u"Sheet " + n));
    ASSERT_NE(nullptr, imported);
    EXPECT_EQ(GbkFromWide(c.stored), std::string(imported->code)) << Utf8FromWide(c.typed);
  }
}

// A write of the store that fails is told (text 21400) and leaves the
// store as it was: the new entry is not found, so saving it again is not
// refused as a duplicate; an edit keeps the stored texts; an import stops
// at the row that was not written.
TEST_F(DirectoryTest, AFailedWriteIsToldAndLeavesTheStoreAsItWas) {
  const std::u16string failed = AppLanguage().Text(21400);
  ASSERT_NE(std::u16string::npos, failed.find(u"本地记录文件写入失败"));
  auto toldFailure = [&] {
    return boxes_.Count() == 1 && boxes_.LastText().rfind(failed.substr(0, failed.find(u'%')), 0) == 0;
  };
  const int32_t kept = Save(-1, Texts(u"", u"张三", u"13800000001", u"深圳市南山区"));
  ASSERT_GT(kept, 0);

  table_.writesLeft = 0;
  boxes_.Clear();
  EXPECT_EQ(0, Save(-1, Texts(u"LS", u"李四", u"13800000002", u"广州市天河区")));
  EXPECT_TRUE(toldFailure()) << Utf8FromWide(boxes_.LastText());
  EXPECT_EQ(1, table_.GetCount());
  EXPECT_EQ(nullptr, index_.FindByName(GbkFromWide(u"李四")));
  EXPECT_FALSE(index_.IsCodeTaken("ls", 0));

  boxes_.Clear();
  EXPECT_EQ(0, Save(kept, Texts(u"zs", u"张三", u"13800000001", u"深圳市福田区")));
  EXPECT_TRUE(toldFailure()) << Utf8FromWide(boxes_.LastText());
  EXPECT_EQ(GbkFromWide(u"深圳市南山区"),
            std::string(static_cast<DirectoryRecord*>(table_.FindById(kept))->address));

  table_.writesLeft = -1;
  boxes_.Clear();
  const int32_t li = Save(-1, Texts(u"LS", u"李四", u"13800000002", u"广州市天河区"));
  EXPECT_GT(li, 0);
  EXPECT_EQ(0u, boxes_.Count());
  EXPECT_EQ("ls", CodeOf(li));

  // The import: the second row's write fails; the third is not read.
  MapSheet sheet;
  sheet.Row(1, {u"姓名", u"电话", u"地址"});
  sheet.Row(2, {u"甲", u"301", u"Road 1"});
  sheet.Row(3, {u"乙", u"302", u"Road 2"});
  sheet.Row(4, {u"丙", u"303", u"Road 3"});
  table_.writesLeft = 1;
  boxes_.Clear();
  std::vector<int32_t> added;
  const DirectoryImportResult r =
      ImportDirectorySheet(index_, sheet, [&](const DirectoryRecord& d) { added.push_back(d.id); });
  EXPECT_EQ(1, r.written);
  EXPECT_EQ(1u, added.size());
  EXPECT_TRUE(toldFailure()) << Utf8FromWide(boxes_.LastText());
  EXPECT_EQ(3, table_.GetCount());
  EXPECT_NE(nullptr, index_.FindByName(GbkFromWide(u"甲")));
  EXPECT_EQ(nullptr, index_.FindByName(GbkFromWide(u"乙")));
  EXPECT_EQ(nullptr, index_.FindByName(GbkFromWide(u"丙")));
}

// ---- the page ----

class TestPage : public CDirectoryPage {
 public:
  using CDirectoryPage::CDirectoryPage;
};

class ScreenHost : public CViewHost {
 public:
  QSize ScreenSize() const override { return QSize(1280, 720); }
};

class DirectoryPageTest : public DirectoryTest {
 protected:
  void Build(const std::string& language) {
    ASSERT_TRUE(refdatatest::LoadRepositoryLanguage(AppLanguage(), language));
    page_ = std::make_unique<TestPage>();
    page_->SetDirectory(&index_);
    page_->index = 4;
    page_->host = &host_;
    page_->CreatePageWindow(nullptr, QSize(1280, 720));
    page_->OnPageCreated();
    page_->show();
  }
  void Type(int field, const QString& text) {
    QWidget* box = page_->Form()->Box(field);
    box->setFocus();
    // Typed character by character, as an input method hands them over.
    for (QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(box, &press);
    }
  }
  void Shot(const QString& name) {
    QDir().mkpath(BRANTLE_BINARY_DIR "/screenshots");
    EXPECT_TRUE(page_->grab().toImage().save(QStringLiteral(BRANTLE_BINARY_DIR "/screenshots/") +
                                             name + ".png"));
  }
  ScreenHost host_;
  std::unique_ptr<TestPage> page_;
};

TEST_F(DirectoryPageTest, OperatorAddsEditsAndDeletesEntries) {
  Save(-1, Texts(u"", u"张三", u"13800000001", u"深圳市南山区科技园"));
  Build("00");
  ASSERT_EQ(1, page_->grid->RowCount());

  CDirectoryRecordDlg* form = page_->Form();
  Type(kDirName, QStringLiteral("李四"));
  Type(kDirPhone, QStringLiteral("13900000002"));
  Type(kDirAddress, QStringLiteral("广州市天河区体育西路"));
  Type(kDirCompany, QStringLiteral("天河贸易"));
  QTest::keyClick(form->Box(kDirCompany), Qt::Key_S, Qt::ControlModifier);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return page_->grid->RowCount() == 2; }));
  EXPECT_EQ(u"ls", page_->grid->CellText(1, 1));
  EXPECT_EQ(u"天河贸易", page_->grid->CellText(1, 3));
  EXPECT_EQ(-1, form->EditedId());

  // Enter in the phone box finds the entry and loads it.
  Type(kDirPhone, QStringLiteral("13800000001"));
  QTest::keyClick(form->Box(kDirPhone), Qt::Key_Return);
  const int32_t zhang = page_->grid->GetRowId(0);
  EXPECT_EQ(zhang, form->EditedId());
  EXPECT_EQ(u"张三", form->BoxText(kDirName));
  Shot("directory_page_zh");

  // Enter in an empty phone box looks nothing up: the entry without a
  // phone is not loaded over what is typed.
  Save(-1, Texts(u"", u"王五", u"", u"北京市朝阳区"));
  form->ClearForm();
  Type(kDirName, QStringLiteral("赵六"));
  form->Box(kDirPhone)->setFocus();
  QTest::keyClick(form->Box(kDirPhone), Qt::Key_Return);
  EXPECT_EQ(-1, form->EditedId());
  EXPECT_EQ(u"赵六", form->BoxText(kDirName));
  EXPECT_EQ(u"", form->BoxText(kDirAddress));
  EXPECT_NE(form->Box(kDirPhone), form->focusWidget());

  // Enter in the code box moves on without a look-up; a new entry keyed
  // with a taken code is refused at the save, and the entry of that code
  // stays as it was.
  form->ClearForm();
  Type(kDirCode, QStringLiteral("LS"));
  QTest::keyClick(form->Box(kDirCode), Qt::Key_Return);
  EXPECT_EQ(-1, form->EditedId());
  EXPECT_EQ(u"", form->BoxText(kDirName));
  EXPECT_NE(form->Box(kDirCode), form->focusWidget());
  Type(kDirName, QStringLiteral("周七"));
  Type(kDirAddress, QStringLiteral("杭州市西湖区文三路"));
  boxes_.Clear();
  QTest::keyClick(form->Box(kDirName), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(u"编码重复，不能保存。", boxes_.LastText());
  EXPECT_EQ(-1, form->EditedId());
  ASSERT_NE(nullptr, index_.FindByName(GbkFromWide(u"李四")));
  EXPECT_STREQ("ls", index_.FindByName(GbkFromWide(u"李四"))->code);
  page_->FillList();
  form->LoadRecord(zhang);
  const int32_t wang = index_.FindByName(GbkFromWide(u"王五"))->id;
  index_.RemoveById(wang);
  page_->FillList();

  // Delete while the form is shown: the form's entry, whatever is selected.
  page_->grid->SetRowSelected(1, true, false);
  boxes_.QueueAnswer(platform::kIdYes);
  page_->OnDelete();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return page_->grid->RowCount() == 1; }));
  EXPECT_EQ(u"李四", page_->grid->CellText(0, 2));
  EXPECT_EQ(u"1", page_->grid->CellText(0, 0));

  // In the list-only layout the selected rows go.
  page_->ShowListMode(1);
  page_->grid->SetRowSelected(0, true, false);
  boxes_.QueueAnswer(platform::kIdYes);
  page_->OnDelete();
  EXPECT_EQ(0, page_->grid->RowCount());
  EXPECT_EQ(0, table_.GetCount());
}

// A deletion whose store cannot be mapped again (the disk full when the
// store must make room) is told with text 21400; the store is opened again
// from its file, so the page lists what the file holds instead of an empty
// directory.  Both delete commands: the selected rows and the form's entry.
TEST_F(DirectoryPageTest, ADeletionTheStoreCannotTakeIsToldAndTheEntriesStayListed) {
  const std::u16string failed = AppLanguage().Text(21400);
  const std::u16string failedHead = failed.substr(0, failed.find(u'%'));
  for (const bool fromForm : {false, true}) {
    SCOPED_TRACE(fromForm ? "the form's entry" : "the selected rows");
    ASSERT_NO_FATAL_FAILURE(FillToTheRemap());
    Build("00");
    ASSERT_EQ(495, page_->grid->RowCount());
    const int32_t first = page_->grid->GetRowId(0);
    boxes_.Clear();
    boxes_.QueueAnswer(platform::kIdYes);
    {
      testsupport::FileSizeLimit full(std::filesystem::file_size(folder_ / "rsdata.dat"));
      ASSERT_TRUE(full.ok());
      if (fromForm) {
        page_->OnRowDoubleClick(0);
        ASSERT_EQ(first, page_->Form()->EditedId());
      } else {
        page_->ShowListMode(1);
        page_->grid->SetRowSelected(0, true, false);
      }
      page_->OnDelete();
    }
    ASSERT_EQ(2u, boxes_.Count()) << Utf8FromWide(boxes_.LastText());  // the question, the failure
    EXPECT_EQ(0u, boxes_.LastText().rfind(failedHead, 0)) << Utf8FromWide(boxes_.LastText());
    EXPECT_NE(std::u16string::npos, boxes_.LastText().find(u"rsdata.dat"));
    // The removal reached the file before the room could not be made: the
    // other 494 entries are in the store and in the list.
    ASSERT_TRUE(table_.IsOpen());
    EXPECT_EQ(494, table_.GetCount());
    EXPECT_EQ(nullptr, table_.FindById(first));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return page_->grid->RowCount() == 494; }));
    EXPECT_EQ(u"Name 1", page_->grid->CellText(0, 2));
    EXPECT_EQ(u"Name 494", page_->grid->CellText(493, 2));
    EXPECT_NE(nullptr, index_.FindByName("Name 494"));
    // With room on the disk again the store takes changes as before.
    boxes_.Clear();
    EXPECT_GT(Save(-1, Texts(u"", u"After", u"9999", u"Street after")), 0);
    EXPECT_EQ(0u, boxes_.Count());
    EXPECT_EQ(495, table_.GetCount());
    page_.reset();
  }
}

// A save or an import whose store cannot be mapped again (the disk full when
// the store must make room) is told with text 21400 and leaves the store
// open on its file, as a failed deletion does: the look-ups of page 4 and the
// entry pages find the stored entries, not an empty directory.
TEST_F(DirectoryTest, AFailedSaveOrImportLeavesTheStoreOpenOnItsFile) {
  const std::u16string failed = AppLanguage().Text(21400);
  const std::u16string failedHead = failed.substr(0, failed.find(u'%'));
  enum class Change { kNew, kEdit, kImport };
  const std::pair<const char*, Change> cases[] = {
      {"a new entry", Change::kNew}, {"an edit", Change::kEdit}, {"an import", Change::kImport}};
  for (const auto& [what, change] : cases) {
    SCOPED_TRACE(what);
    ASSERT_NO_FATAL_FAILURE(FillToTheRemap());
    const int32_t edited = index_.FindByName("Name 7")->id;
    boxes_.Clear();
    {
      testsupport::FileSizeLimit full(std::filesystem::file_size(folder_ / "rsdata.dat"));
      ASSERT_TRUE(full.ok());
      if (change == Change::kNew) {
        EXPECT_EQ(0, Save(-1, Texts(u"", u"New", u"9000", u"Street new")));
      } else if (change == Change::kEdit) {
        EXPECT_EQ(0, Save(edited, Texts(u"", u"Name 7", u"37", u"Street seven")));
      } else {
        MapSheet sheet;
        sheet.Row(1, {u"姓名", u"电话", u"地址"});
        sheet.Row(2, {u"New", u"9000", u"Street new"});
        sheet.Row(3, {u"Later", u"9001", u"Street later"});
        EXPECT_EQ(0, ImportDirectorySheet(index_, sheet, nullptr).written);
      }
    }
    ASSERT_EQ(1u, boxes_.Count()) << Utf8FromWide(boxes_.LastText());
    EXPECT_EQ(0u, boxes_.LastText().rfind(failedHead, 0)) << Utf8FromWide(boxes_.LastText());
    EXPECT_NE(std::u16string::npos, boxes_.LastText().find(u"rsdata.dat"));
    // The change reached the file before the room could not be made: the
    // store holds what the file holds, and the look-ups find the entries.
    ASSERT_TRUE(table_.IsOpen());
    EXPECT_EQ(change == Change::kEdit ? 495 : 496, table_.GetCount());
    ASSERT_NE(nullptr, index_.FindByName("Name 0"));
    ASSERT_NE(nullptr, index_.FindByName("Name 494"));
    ASSERT_NE(nullptr, index_.FindByPhone("3494"));
    EXPECT_EQ("Name 494", std::string(index_.FindByPhone("3494")->name));
    EXPECT_EQ(nullptr, index_.FindByName("Later"));
    const DirectoryRecord* seven = index_.FindByName("Name 7");
    ASSERT_NE(nullptr, seven);
    EXPECT_EQ(change == Change::kEdit ? "Street seven" : "Street 7", std::string(seven->address));
    // With room on the disk again the store takes changes as before.
    boxes_.Clear();
    EXPECT_GT(Save(-1, Texts(u"", u"After", u"9999", u"Street after")), 0);
    EXPECT_EQ(0u, boxes_.Count()) << Utf8FromWide(boxes_.LastText());
    EXPECT_NE(nullptr, index_.FindByName("After"));
  }
}

TEST_F(DirectoryPageTest, CopyAllAndPasteAllKeepTheCodeOut) {
  Save(-1, Texts(u"", u"Carl Smith", u"+1 555 0100", u"1 Main Street"));
  Save(-1, Texts(u"", u"Dora Jones", u"+1 555 0101", u"2 Side Street"));
  Build("01");
  page_->OnRowDoubleClick(0);
  page_->OnCopyAll();
  EXPECT_TRUE(page_->pasteReady);
  page_->OnNewRecord();
  page_->Form()->SetBoxText(kDirCode, u"keep");
  page_->OnPasteAll();
  EXPECT_EQ(u"keep", page_->Form()->BoxText(kDirCode));
  EXPECT_EQ(u"Carl Smith", page_->Form()->BoxText(kDirName));
  EXPECT_EQ(u"1 Main Street", page_->Form()->BoxText(kDirAddress));
  page_->OnRowDoubleClick(1);
  Shot("directory_page_en");
}

// The import's file dialog offers the application's Excel filter, the one
// the start-up widens once the office suite reads the newer workbooks: it
// lists the .xls workbooks, then the .xlsx ones as well.
TEST_F(DirectoryPageTest, TheImportListsTheWorkbooksOfTheApplicationsExcelFilter) {
  struct AppHost : ScreenHost {
    CBrantleClientApp* Application() override { return app; }
    CBrantleClientApp* app = nullptr;
  };
  CBrantleClientApp app;
  app.excelFileFilter = u"Excel file (*.xls,*.xlsx)|*.xls;*.xlsx|";
  AppHost host;
  Build("00");
  QString offered;
  page_->chooseImportFile = [&](const QString& filter) {
    offered = filter;
    return std::u16string();
  };
  const std::filesystem::path samples = folder_ / "chooser";
  std::filesystem::create_directories(samples);
  testsupport::WriteChooserSamples(samples);
  auto listed = [&] { return testsupport::ListedFiles(offered.split(QStringLiteral(";;")), samples); };
  page_->OnImportExcel();  // without the application
  EXPECT_EQ(std::vector<QStringList>{QStringList{QStringLiteral("a.xls")}}, listed());
  host.app = &app;
  page_->host = &host;
  page_->OnImportExcel();
  EXPECT_EQ(std::vector<QStringList>({QStringList{QStringLiteral("a.xls"), QStringLiteral("b.xlsx")}}),
            listed());
  page_->host = &host_;
}

}  // namespace
