// File attachments against the stand-in server: a megabyte that does not
// compress goes up and comes down byte for byte; the add and delete
// procedures' refusals; the sample attachments stored as "../../x.sh",
// "a/b.pdf" and without bytes; a byte upload the server refuses; and the
// dialog driven with clicks and keys, with its screenshots in
// <build>/screenshots.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "devices/Attachments.h"
#include "server/ProcedureCall.h"
#include "server/ServerLink.h"
#include "tests/QtTestSupport.h"
#include "tests/devices/AttachmentTestFiles.h"
#include "tests/refdata/RepositoryLanguage.h"
#include "tests/server/StandInDatabase.h"
#include "tests/server/StandInLinkSuite.h"
#include "ui/AttachmentDlg.h"
#include "ui/ColorButton.h"
#include "ui/ListGrid.h"
#include "ui/ViewHost.h"

namespace {

namespace fs = std::filesystem;
using attachment::AttachmentSession;
using attachment::RecordKey;
using testsupport::CountOnDatabase;
using testsupport::ExecOnDatabase;

using attachmenttest::RandomBytes;
using attachmenttest::ReadFile;
using attachmenttest::WriteFile;

// Gives the permission bits (owner, group, others) of a path, or 0 when stat fails, so the
// download tests can see that a file lands as 0644 even where an executable one stood.
unsigned Mode(const fs::path& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// Makes the screenshots folder first so the save works on a fresh build; both checks are EXPECTs,
// so a failed grab or save is reported but the dialog drive goes on.
void Save(QWidget& widget, const QString& name) {
  QDir().mkpath(BRANTLE_BINARY_DIR "/screenshots");
  const QString path = QStringLiteral(BRANTLE_BINARY_DIR "/screenshots/") + name + ".png";
  const QImage image = widget.grab().toImage();
  EXPECT_FALSE(image.isNull());
  EXPECT_TRUE(image.save(path)) << path.toStdString();
}

// Opens nothing and keeps each path it was asked to open, so a test can tell whether a download
// was opened or held back.
class RecordingOpener : public attachment::AttachmentOpener {
 public:
  void Open(const std::u16string& path) override { opened.push_back(path); }
  std::vector<std::u16string> opened;
};

// The desktop opener as the program builds it, over a host that notes
// each address instead of opening it.
class NotingHost : public CViewHost {
 public:
  // Keeps the address as text instead of opening it; DesktopOpenerHandsTheHostAFileAddress
  // compares it with a file address built from the desktop path.
  void OpenUrl(const QString& address) override { opened.push_back(address.toStdString()); }
  std::vector<std::string> opened;
};

class AttachmentStandIn : public testsupport::StandInLinkSuite<AttachmentStandIn> {
 public:
  static constexpr const char* kRootName = "brantle-attachments";

 protected:
  // Opens with language "01" and account att73001, which the rights test shows holds both the add
  // and the delete right.
  void SetUp() override { Open("01", u"att73001"); }

  // The order matters: the language is loaded before the link, and the login must succeed before
  // the attachment link and environment are taken from link_. The Chinese dialog test calls this
  // again with "00", which rebuilds server_link_ and env_. Downloads go to a Desktop folder inside
  // the test folder.
  void Open(const std::string& language, std::u16string_view account) {
    ASSERT_TRUE(refdatatest::LoadRepositoryLanguage(AppLanguage(), language));
    ASSERT_NO_FATAL_FAILURE(OpenLink("00", "PC-ATT"));
    ASSERT_GT(link_.Login(account, u"att123", 0), 0);
    server_link_ = attachment::MakeServerAttachmentLink(link_);
    env_ = AttachmentSession::EnvironmentOf(link_, attachment::kKindAwb);
    desktop_ = folder_ / "Desktop";
    fs::create_directories(desktop_);
    env_.desktopFolder = desktop_.u16string();
  }

  // Sessions share one server link, one recording opener and env_; tests that change env_ make a
  // new session afterwards.
  AttachmentSession Make(RecordKey key) {
    return AttachmentSession(*server_link_, opener_, std::move(key), env_);
  }

  std::string Database() const { return server_->Database(); }

  // Column "0" of a procedure called straight through the link.
  int32_t Call(const std::string& sql) {
    // Goes straight through the link to the procedure, past AttachmentSession, so the server's own
    // refusals can be checked.
    serverlink::ProcedureResult result;
    const std::vector<uint32_t> types = attachment::ProcedureTypes();
    EXPECT_TRUE(serverlink::CallProcedure(
        [this](std::string_view text, std::span<const uint32_t> t, std::string& reply) {
          // Replies are read with a cap of 65536.
          return link_.SqlExecute(text, t, &reply, 65536);
        },
        GbkFromWide(std::u16string(sql.begin(), sql.end())), types, result))
        << sql;
    // The procedure's return value: negative for a refusal, the new id for an add, the removed id
    // for a delete.
    return result.code;
  }

  std::unique_ptr<attachment::AttachmentLink> server_link_;
  AttachmentSession::Environment env_;
  RecordingOpener opener_;
  fs::path desktop_;
};

TEST_F(AttachmentStandIn, IncompressibleMegabyteRoundTripsByteForByte) {
  // One mebibyte of random bytes from seed 11 barely compresses, so the stored blob comes out
  // longer than the file.
  const std::string bytes = RandomBytes(1048576, 11);
  const fs::path source = folder_ / "random.bin";
  WriteFile(source, bytes);
  AttachmentSession s = Make(RecordKey{attachment::kKindAwb, 0, u"999-73000001"});
  ASSERT_TRUE(s.Load());
  ASSERT_TRUE(s.Browse(source.u16string()));
  ASSERT_TRUE(s.Add()) << std::string(boxes_.LastText().begin(), boxes_.LastText().end());
  const int32_t iid = s.AttachmentId();
  ASSERT_GT(iid, 0);
  const std::string where = " FROM client_rec_pack_file WHERE iid=" + std::to_string(iid);
  EXPECT_EQ(CountOnDatabase(Database(), "SELECT ilen" + where), 1048576);
  const int64_t stored = CountOnDatabase(Database(), "SELECT length(vdata)" + where);
  // izlen must match the blob actually stored, not the file's length.
  EXPECT_EQ(CountOnDatabase(Database(), "SELECT izlen" + where), stored);
  EXPECT_GT(stored, 1048576 + 256);  // above the file's length + 256

  // A fresh dialog lists it from the server and downloads it.
  AttachmentSession again = Make(RecordKey{attachment::kKindAwb, 0, u"999-73000001"});
  ASSERT_TRUE(again.Load());
  ASSERT_TRUE(again.Pick(iid));
  // With opening off, the download must leave the opener untouched.
  again.openAfterDownload = false;
  ASSERT_TRUE(again.Act()) << std::string(boxes_.LastText().begin(), boxes_.LastText().end());
  EXPECT_EQ(again.DownloadedPath(), (desktop_ / "random.bin").u16string());
  EXPECT_TRUE(ReadFile(desktop_ / "random.bin") == bytes);
  EXPECT_TRUE(opener_.opened.empty());
}

TEST_F(AttachmentStandIn, ProceduresRefuseWhatTheyMustAndDeleteOnce) {
  struct Case {
    const char* sql;
    int32_t code;
  };
  // What the cases show: -1 for an unknown record (waybill 999-00000000, payment 99999, record 0);
  // -3 for a length of 0 or above 1048576, a compressed length above 1048909, a name with a slash,
  // or an empty name; -4 for deleting an id that does not exist.
  const Case cases[] = {
      {"{?=CALL brantle.dbo.cp_client_rec_pack_file_add('999-00000000',10,18,'a.txt','','att73001')}", -1},
      {"{?=CALL brantle.dbo.cp_client_fee_file_add(99999,10,18,'a.txt','','att73001')}", -1},
      {"{?=CALL brantle.dbo.cp_client_rec_file_add(0,10,18,'a.txt','','att73001')}", -1},
      {"{?=CALL brantle.dbo.cp_client_fee_file_add(73001,1048577,1048909,'a.txt','','att73001')}", -3},
      {"{?=CALL brantle.dbo.cp_client_fee_file_add(73001,0,18,'a.txt','','att73001')}", -3},
      {"{?=CALL brantle.dbo.cp_client_fee_file_add(73001,10,1048910,'a.txt','','att73001')}", -3},
      {"{?=CALL brantle.dbo.cp_client_fee_file_add(73001,10,18,'a/b.pdf','','att73001')}", -3},
      {"{?=CALL brantle.dbo.cp_client_fee_file_add(73001,10,18,'','','att73001')}", -3},
      {"{?=CALL brantle.dbo.cp_client_fee_file_del(99999,'att73001')}", -4},
  };
  for (const Case& c : cases) EXPECT_EQ(Call(c.sql), c.code) << c.sql;
  // No refused call may leave a row behind.
  EXPECT_EQ(CountOnDatabase(Database(), "SELECT count(*) FROM client_fee_file WHERE ifid IN (0,99999) OR cfile COLLATE BINARY='a.txt'"), 0);

  // Both lengths at their upper bounds are accepted; the new id lies past the samples, whose ids
  // run up to 73007.
  const int32_t iid = Call("{?=CALL brantle.dbo.cp_client_fee_file_add(73001,1048576,1048909,'full.bin','','att73001')}");
  ASSERT_GT(iid, 73007);
  EXPECT_EQ(Call("{?=CALL brantle.dbo.cp_client_fee_file_del(" + std::to_string(iid) + ",'att73001')}"), iid);
  // A second delete of the same id finds nothing and gives -4, so a delete takes effect once.
  EXPECT_EQ(Call("{?=CALL brantle.dbo.cp_client_fee_file_del(" + std::to_string(iid) + ",'att73001')}"), -4);
}

TEST_F(AttachmentStandIn, NumberWithAQuoteListsAndAddsUnderItsOwnKey) {
  // In SQL the quote is doubled; the session key below carries it raw, and the binary collation
  // makes the count match exactly.
  ASSERT_TRUE(ExecOnDatabase(Database(), "INSERT INTO client_rec_pack(cawb,cairline,cfrom,cdes,ntype) "
                                         "VALUES('999-7300''0002','国航','PEK','LAX',0)"));
  const fs::path source = folder_ / "O'Brien.pdf";
  WriteFile(source, "%PDF-1.4 quote\n");
  AttachmentSession s = Make(RecordKey{attachment::kKindAwb, 0, u"999-7300'0002"});
  ASSERT_TRUE(s.Load());
  EXPECT_TRUE(s.Rows().empty());
  ASSERT_TRUE(s.Browse(source.u16string()));
  ASSERT_TRUE(s.Add());
  EXPECT_EQ(CountOnDatabase(Database(), "SELECT count(*) FROM client_rec_pack_file WHERE "
                                        "cawb COLLATE BINARY='999-7300''0002' AND cfile COLLATE BINARY='O''Brien.pdf' AND coper COLLATE BINARY='att73001'"),
            1);
  AttachmentSession again = Make(RecordKey{attachment::kKindAwb, 0, u"999-7300'0002"});
  ASSERT_TRUE(again.Load());
  ASSERT_EQ(again.Rows().size(), 1u);
  EXPECT_EQ(again.Rows()[0].fileName, u"O'Brien.pdf");
  EXPECT_EQ(again.Caption(), u"Attachments of Master air waybill 999-7300'0002");
}

TEST_F(AttachmentStandIn, SampleDownloadsLandByBaseNameAndScriptsAreNeverOpened) {
  // A file of that name and an executable one is there already.
  WriteFile(desktop_ / "x.sh", "old contents that are longer than the new ones\n");
  // owner_all makes the old x.sh executable (0700), so the download must both shorten it and reset
  // its mode.
  fs::permissions(desktop_ / "x.sh", fs::perms::owner_all);
  AttachmentSession s = Make(RecordKey{attachment::kKindAwb, 0, u"999-73000001"});
  ASSERT_TRUE(s.Load());
  ASSERT_GE(s.Rows().size(), 3u);
  ASSERT_TRUE(s.Pick(73001));
  ASSERT_TRUE(s.Act());
  // The whole old text is gone, with no leftover tail from the longer file.
  EXPECT_EQ(ReadFile(desktop_ / "x.sh"), "#!/bin/sh\necho attachment sample\n");
  EXPECT_EQ(Mode(desktop_ / "x.sh"), 0644u);
  // The sample is stored as "../../x.sh", so nothing may land outside the desktop folder under
  // that name.
  EXPECT_FALSE(fs::exists(folder_ / "x.sh"));
  EXPECT_FALSE(fs::exists(root_ / "x.sh"));
  EXPECT_TRUE(opener_.opened.empty());
  EXPECT_EQ(boxes_.LastText(), u"This file could run as a program and was not opened. It is at " +
                                   (desktop_ / "x.sh").u16string());

  // "a/b.pdf" lands as b.pdf and is opened.
  ASSERT_TRUE(s.Pick(73002));
  // Its name "a/b.pdf" keeps only the base name, and since the file cannot run as a program it is
  // handed to the opener.
  ASSERT_TRUE(s.Act());
  EXPECT_EQ(ReadFile(desktop_ / "b.pdf"), "%PDF-1.4\n% attachment sample\n%%EOF\n");
  EXPECT_EQ(opener_.opened, std::vector<std::u16string>{(desktop_ / "b.pdf").u16string()});

  // The one without bytes.
  ASSERT_TRUE(s.Pick(73003));
  // Record 73003 holds no bytes, so the action fails and no empty file is made.
  EXPECT_FALSE(s.Act());
  EXPECT_EQ(boxes_.LastText(), u"The attachment could not be downloaded.");
  EXPECT_FALSE(fs::exists(desktop_ / "missing.txt"));

  // Without a desktop folder: DATA_TEMP of the program folder.
  env_.desktopFolder.clear();
  // A payment record keyed by id, with no number.
  AttachmentSession temp = Make(RecordKey{attachment::kKindPayment, 73001, {}});
  ASSERT_TRUE(temp.Load());
  ASSERT_TRUE(temp.Pick(73004));
  ASSERT_TRUE(temp.Act());
  EXPECT_EQ(temp.DownloadedPath(), (folder_ / "DATA_TEMP" / "x.sh").u16string());
  EXPECT_EQ(Mode(folder_ / "DATA_TEMP" / "x.sh"), 0644u);
  // Still only the b.pdf from above; this x.sh is not opened either.
  EXPECT_EQ(opener_.opened.size(), 1u);
}

TEST_F(AttachmentStandIn, DesktopOpenerHandsTheHostAFileAddress) {
  NotingHost host;
  DesktopAttachmentOpener opener(&host);
  AttachmentSession s(*server_link_, opener, RecordKey{attachment::kKindPayment, 73001, {}}, env_);
  ASSERT_TRUE(s.Load());
  ASSERT_TRUE(s.Pick(73007));
  ASSERT_TRUE(s.Act());
  // Record 73007 is O'Brien.pdf; the quote stays as it is in the file address.
  EXPECT_EQ(host.opened, std::vector<std::string>{"file://" + (desktop_ / "O'Brien.pdf").string()});
}

// A row whose stated length is above what an add can store is refused as
// damaged before any buffer of that length is made, whatever its bytes
// hold; a row of exactly the most an add stores downloads.
TEST_F(AttachmentStandIn, RowLongerThanAnAddCanStoreIsRefusedAsDamaged) {
  struct Case {
    int32_t iid;
    int64_t length;
    const char* name;
    bool downloads;
  };
  // One case exactly at kAddLimit, one a byte past it.
  const Case cases[] = {{73091, attachment::kAddLimit, "most.txt", true},
                        {73092, attachment::kAddLimit + 1, "forged.txt", false}};
  for (const Case& c : cases) {
    // Rows are forged directly in the table: a run of 'a' bytes is compressed and written as an
    // X'..' hex literal, because ExecOnDatabase takes plain SQL text.
    const std::string bytes(static_cast<size_t>(c.length), 'a');
    std::string z;
    ASSERT_TRUE(attachment::Compress(bytes, z));
    std::string hex;
    static const char kDigits[] = "0123456789ABCDEF";
    for (unsigned char b : z) {
      // High nibble first, then low: the byte 0x7A becomes "7A".
      hex += kDigits[b >> 4];
      hex += kDigits[b & 15];
    }
    ASSERT_TRUE(ExecOnDatabase(
        Database(), "INSERT INTO client_rec_pack_file(iid,cawb,ilen,izlen,cfile,coper,ddate,vdata) VALUES(" +
                        std::to_string(c.iid) + ",'999-73000001'," + std::to_string(c.length) + "," +
                        std::to_string(z.size()) + ",'" + c.name + "','att73001','2023-01-07 10:00:00',X'" + hex +
                        "')"));
  }
  AttachmentSession s = Make(RecordKey{attachment::kKindAwb, 0, u"999-73000001"});
  ASSERT_TRUE(s.Load());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared per case, so LastText belongs to this case alone.
    boxes_.Clear();
    ASSERT_TRUE(s.Pick(c.iid));
    EXPECT_EQ(s.Act(), c.downloads);
    EXPECT_EQ(fs::exists(desktop_ / c.name), c.downloads);
    if (c.downloads)
      EXPECT_EQ(fs::file_size(desktop_ / c.name), static_cast<uintmax_t>(c.length));
    else
      EXPECT_EQ(boxes_.LastText(), AppLanguage().Text(340035));
  }
  // Removes both forged rows once the checks are done.
  ExecOnDatabase(Database(), "DELETE FROM client_rec_pack_file WHERE iid IN(73091,73092)");
}

TEST_F(AttachmentStandIn, RefusedByteUploadRemovesItsRowAndSaysWhy) {
  // The trigger lets the add procedure create the row but aborts the later byte update for
  // refused.txt, so the session has to take back a row that was already added.
  ASSERT_TRUE(ExecOnDatabase(Database(),
                             "CREATE TRIGGER att_refuse BEFORE UPDATE OF vdata ON client_fee_file "
                             "WHEN new.cfile='refused.txt' BEGIN SELECT RAISE(ABORT,'refused'); END;"));
  const fs::path source = folder_ / "refused.txt";
  WriteFile(source, "never stored\n");
  AttachmentSession s = Make(RecordKey{attachment::kKindPayment, 73001, {}});
  ASSERT_TRUE(s.Load());
  const size_t before = s.Rows().size();
  ASSERT_TRUE(s.Browse(source.u16string()));
  EXPECT_FALSE(s.Add());
  // Dropped as soon as the add has run.
  ExecOnDatabase(Database(), "DROP TRIGGER att_refuse;");
  // The half-added row is gone from the table and from the session's list.
  EXPECT_EQ(CountOnDatabase(Database(), "SELECT count(*) FROM client_fee_file WHERE cfile COLLATE BINARY='refused.txt'"), 0);
  EXPECT_EQ(s.Rows().size(), before);
  const std::u16string text = boxes_.LastText();
  // An rfind from position 0 is a prefix test; the server error number varies, so only the text
  // around it is checked.
  EXPECT_EQ(text.rfind(u"The file's content could not be uploaded (Server error: -", 0), 0u)
      << std::string(text.begin(), text.end());
  EXPECT_NE(text.find(u"); the attachment was removed."), std::u16string::npos);
}

TEST_F(AttachmentStandIn, AccountsWithoutTheRightsNeitherAddNorSeeDelete) {
  struct Case {
    const char16_t* account;
    bool add;
    bool remove;
  };
  const Case cases[] = {{u"att73001", true, true}, {u"att73002", true, false}, {u"att73003", false, false}};
  for (const Case& c : cases) {
    // Logs in again on the same link for each account; the rights are read afresh for that login
    // and put into env_ before the session is made.
    ASSERT_GT(link_.Login(c.account, u"att123", 0), 0);
    const attachment::AttachmentRights rights = attachment::RightsOf(link_, attachment::kKindAwb);
    EXPECT_EQ(rights.add, c.add);
    EXPECT_EQ(rights.remove, c.remove);
    env_.rights = rights;
    AttachmentSession s = Make(RecordKey{attachment::kKindAwb, 0, u"999-73000001"});
    ASSERT_TRUE(s.Load());
    ASSERT_TRUE(s.Pick(73002));
    // The delete button is shown only where the account may remove.
    EXPECT_EQ(s.DeleteShown(), c.remove);
  }
}

// ---- the dialog ----

class AttachmentDialogStandIn : public AttachmentStandIn {
 protected:
  void Drive(const QString& screenshot) {
    const fs::path source = folder_ / "manifest.txt";
    WriteFile(source, "manifest lines\n");
    // The dialog keeps the fixture's link, opener and environment; its record is set before
    // InitDialog.
    CAttachmentDlg dialog(*server_link_, opener_, env_);
    dialog.kind = attachment::kKindPayment;
    dialog.keyId = 73001;
    // Stands in for the file chooser, so Browse fills the field without opening a window.
    dialog.chooseFile = [&](QWidget*) { return source.u16string(); };
    dialog.InitDialog();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    CListGrid& list = *dialog.List();
    // Record 73001 starts with at least four sample rows; nothing is picked yet, so the action is
    // disabled and delete is hidden.
    ASSERT_GE(list.RowCount(), 4);
    EXPECT_FALSE(dialog.ActionButton()->isEnabled());
    EXPECT_FALSE(dialog.DeleteButton()->isVisible());

    // Browse, then add with the keyboard (the action button has the focus).
    QTest::mouseClick(dialog.BrowseButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.FileField()->text().toStdU16String(), source.u16string());
    ASSERT_TRUE(dialog.ActionButton()->isEnabled());
    dialog.ActionButton()->setFocus();
    // A Space key on the focused button triggers it the same way a click does.
    QTest::keyClick(dialog.ActionButton(), Qt::Key_Space);
    // The added file appears as the first row; WaitUntil polls until the list is refreshed.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return list.CellText(0, 1) == u"manifest.txt"; }));
    const int32_t added = list.GetRowId(0);
    EXPECT_GT(added, 73007);
    // After an add, the field is emptied and the action is disabled again.
    EXPECT_TRUE(dialog.FileField()->text().isEmpty());
    EXPECT_FALSE(dialog.ActionButton()->isEnabled());

    // Pick "a/b.pdf" with a double click; untick opening; download.
    const int row = list.FindRowById(73005);
    ASSERT_GE(row, 0);
    // Scrolling first keeps the cell's visualRect inside the viewport, so the clicks hit the
    // intended row.
    list.scrollTo(list.model()->index(row, 1));
    const QRect cell = list.visualRect(list.model()->index(row, 1));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, cell.center());
    // The double click picks the row into the session and puts its stored name into the field.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return dialog.Session()->AttachmentId() == 73005; }));
    EXPECT_EQ(dialog.FileField()->text(), QStringLiteral("a/b.pdf"));
    EXPECT_TRUE(dialog.DeleteButton()->isVisible());
    Save(dialog, screenshot);
    // Clicking at x=6, half way down, hits the check box's indicator.
    QTest::mouseClick(dialog.OpenAfterDownloadBox(), Qt::LeftButton, {},
                      QPoint(6, dialog.OpenAfterDownloadBox()->height() / 2));
    EXPECT_FALSE(dialog.OpenAfterDownloadBox()->isChecked());
    QTest::mouseClick(dialog.ActionButton(), Qt::LeftButton);
    EXPECT_EQ(ReadFile(desktop_ / "b.pdf"), "%PDF-1.4\n% attachment sample\n%%EOF\n");
    // With opening unticked, the PDF is written but not handed to the opener.
    EXPECT_TRUE(opener_.opened.empty());

    // Pick the added one again and delete it.
    const int addedRow = list.FindRowById(added);
    list.scrollTo(list.model()->index(addedRow, 1));
    const QRect addedCell = list.visualRect(list.model()->index(addedRow, 1));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, addedCell.center());
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, addedCell.center());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return dialog.Session()->AttachmentId() == added; }));
    // Deleting removes the row from the list and from the table, and hides the button again.
    QTest::mouseClick(dialog.DeleteButton(), Qt::LeftButton);
    EXPECT_EQ(list.FindRowById(added), -1);
    EXPECT_FALSE(dialog.DeleteButton()->isVisible());
    EXPECT_EQ(CountOnDatabase(Database(), "SELECT count(*) FROM client_fee_file WHERE iid=" +
                                              std::to_string(added)),
              0);
  }
};

TEST_F(AttachmentDialogStandIn, EnglishDrivenWithClicksAndKeys) {
  // Uses the language that SetUp loaded ("01").
  Drive(QStringLiteral("attachments_dlg_en"));
}

TEST_F(AttachmentDialogStandIn, ChineseDrivenWithClicksAndKeys) {
  // Reopens in "00" before driving, so the screenshot shows the Chinese screens.
  ASSERT_NO_FATAL_FAILURE(Open("00", u"att73001"));
  Drive(QStringLiteral("attachments_dlg_zh"));
}

}  // namespace
