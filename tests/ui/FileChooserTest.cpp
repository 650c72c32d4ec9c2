// The file choosers list the files they offer: each filter the program
// states, opened through Qt's own file dialog on a folder with two
// workbooks, two pictures and a text file, lists what its name promises.

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

#include "common/LanguageTable.h"
#include "devices/Attachments.h"
#include "devices/RecordPictures.h"
#include "tests/FileChooserListing.h"
#include "tests/TempFolder.h"
#include "tests/refdata/RepositoryLanguage.h"
#include "ui/AttachmentDlg.h"
#include "ui/FileFilter.h"
#include "ui/ListGridExport.h"
#include "ui/PictureDlg.h"

namespace {

using testsupport::ListedFiles;
using testsupport::NameFiltersOfTheDialog;

class FileChooserTest : public testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    ASSERT_TRUE(refdatatest::LoadRepositoryLanguage(AppLanguage(), "00"));
    testsupport::WriteChooserSamples(folder_);
  }
};

QStringList Names(std::initializer_list<const char*> names) {
  QStringList list;
  for (const char* name : names) list << QString::fromUtf8(name);
  return list;
}

// The filter texts the program states, as Qt shows them and what each
// entry lists.
TEST_F(FileChooserTest, EveryFilterListsTheFilesItNames) {
  struct Case {
    std::u16string filter;
    QStringList shown;
    std::vector<QStringList> listed;
  };
  const std::u16string excel = u"Excel file (*.xls)|*.xls|";
  const std::u16string newerExcel = u"Excel file (*.xls,*.xlsx)|*.xls;*.xlsx|";
  const Case cases[] = {
      // The application's Excel filter before and after start-up found an
      // office suite that writes the newer workbooks; the imports add "|".
      {excel, Names({"Excel file (*.xls)"}), {Names({"a.xls"})}},
      {excel + u"|", Names({"Excel file (*.xls)"}), {Names({"a.xls"})}},
      {newerExcel, Names({"Excel file (*.xls *.xlsx)"}), {Names({"a.xls", "b.xlsx"})}},
      {newerExcel + u"|", Names({"Excel file (*.xls *.xlsx)"}), {Names({"a.xls", "b.xlsx"})}},
      // The record update's file: the workbooks, then CSV files.
      {newerExcel + u"CSV files (*.csv)|*.csv||",
       Names({"Excel file (*.xls *.xlsx)", "CSV files (*.csv)"}),
       {Names({"a.xls", "b.xlsx"}), {}}},
      // The list export.
      {std::u16string(kGridExportFilter), Names({"Excel file (*.xls)", "Text file (*.txt)"}),
       {Names({"a.xls"}), Names({"e.txt"})}},
      // A number list (its column's caption in brackets).
      {u"[运单号] (*.txt)|*.txt||", Names({"[运单号] (*.txt)"}), {Names({"e.txt"})}},
      // Names without their patterns get them.
      {u"Pictures|*.png;*.jpg|All|*.*||", Names({"Pictures (*.png *.jpg)", "All (*.*)"}),
       {Names({"c.jpg", "d.png"}), Names({"a.xls", "b.xlsx", "c.jpg", "d.png", "e.txt"})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromStdU16String(c.filter).toStdString());
    const QStringList filters = QtNameFilters(c.filter);
    EXPECT_EQ(c.shown, filters);
    EXPECT_EQ(c.shown.join(QStringLiteral(";;")), QtFileFilter(c.filter));
    EXPECT_EQ(c.listed, ListedFiles(filters, folder_));
  }
  EXPECT_TRUE(QtNameFilters(u"").isEmpty());
}

class NoPictures : public pictures::PictureLink {
 public:
  std::string Query(std::string_view, const std::vector<uint32_t>&) override { return {}; }
  bool Call(std::string_view, serverlink::ProcedureResult&) override { return false; }
  int DownloadPicture(int32_t, std::string_view, const std::string&, serverlink::FileReplyFault&) override {
    return 0;
  }
  int Upload(int32_t, std::string_view, std::string_view) override { return 0; }
};

// "选择图片..." offers the pictures.
TEST_F(FileChooserTest, ThePicturesDialogListsThePictures) {
  NoPictures link;
  CPictureDlg dialog(link, {folder_.string() + "/", "admin"}, 1, 0, 0, true);
  const QStringList filters = NameFiltersOfTheDialog([&] { dialog.chooseFile(&dialog); });
  EXPECT_EQ(Names({"图片文件 (*.jpg *.gif *.bmp *.png)"}), filters);
  EXPECT_EQ(std::vector<QStringList>{Names({"c.jpg", "d.png"})}, ListedFiles(filters, folder_));
}

class NoAttachments : public attachment::AttachmentLink {
 public:
  std::string Query(std::string_view, const std::vector<uint32_t>&) override { return {}; }
  bool Call(std::string_view, serverlink::ProcedureResult&) override { return false; }
  int Upload(int32_t, std::string_view, std::string_view) override { return 0; }
  int Download(int32_t, std::string_view, std::string&) override { return 0; }
  std::u16string LastErrorText() override { return {}; }
};

class NoOpener : public attachment::AttachmentOpener {
 public:
  void Open(const std::u16string&) override {}
};

// An attachment may be any file, one without a dot in its name too.
TEST_F(FileChooserTest, TheAttachmentDialogListsEveryFile) {
  std::ofstream(folder_ / "README", std::ios::binary) << "notes";
  NoAttachments link;
  NoOpener opener;
  CAttachmentDlg dialog(link, opener, {});
  const QStringList filters = NameFiltersOfTheDialog([&] { dialog.chooseFile(&dialog); });
  EXPECT_EQ(Names({"*.* (*)"}), filters);
  EXPECT_EQ(std::vector<QStringList>{Names({"README", "a.xls", "b.xlsx", "c.jpg", "d.png", "e.txt"})},
            ListedFiles(filters, folder_));
}

}  // namespace
