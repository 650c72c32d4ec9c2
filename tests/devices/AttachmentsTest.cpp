// The attachment statements, the zlib form, where downloads land and how
// they are written, and the session's add / download / delete rules over a
// scripted link (no server, no window).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "devices/Attachments.h"
#include "platform/MessageBox.h"
#include "tests/devices/AttachmentTestFiles.h"
#include "tests/refdata/RepositoryLanguage.h"

namespace {

namespace fs = std::filesystem;
using attachment::AttachmentSession;
using attachment::RecordKey;

using attachmenttest::RandomBytes;
using attachmenttest::ReadFile;
using attachmenttest::WriteFile;

// Kinds 0 to 5 each name their own table and key column in the list statement. Kind 2 keys on the
// string, where the single quote comes out doubled; the other kinds key on the numeric id 7.
TEST(AttachmentStatements, EveryKindNamesItsTableAndKey) {
  struct Case {
    int kind;
    const char* list;
  };
  const Case cases[] = {
      {0, "SELECT iid,ilen,izlen,cfile,coper,ddate FROM brantle.dbo.client_rec_file WHERE irid=7 ORDER BY iid DESC"},
      {1, "SELECT iid,ilen,izlen,cfile,coper,ddate FROM brantle.dbo.ivc_affix WHERE iiid=7 ORDER BY iid DESC"},
      {2, "SELECT iid,ilen,izlen,cfile,coper,ddate FROM brantle.dbo.client_rec_pack_file WHERE cawb='999-1''2' ORDER BY iid DESC"},
      {3, "SELECT iid,ilen,izlen,cfile,coper,ddate FROM brantle.dbo.client_fee_file WHERE ifid=7 ORDER BY iid DESC"},
      {4, "SELECT iid,ilen,izlen,cfile,coper,ddate FROM brantle.dbo.in_otherfee_file WHERE iidi=7 ORDER BY iid DESC"},
      {5, "SELECT iid,ilen,izlen,cfile,coper,ddate FROM brantle.dbo.out_payment_file WHERE iido=7 ORDER BY iid DESC"},
  };
  for (const Case& c : cases) {
    // The same key carries both a numeric id and a string, so each case shows which of the two its
    // kind reads.
    RecordKey key{c.kind, 7, u"999-1'2"};
    EXPECT_EQ(attachment::ListSql(key), c.list) << c.kind;
  }
  // Kind 6 lies past the six known kinds and yields an empty string rather than a statement.
  EXPECT_EQ(attachment::ListSql(RecordKey{6, 7, {}}), "");
  EXPECT_EQ(attachment::DataPutSql(3, 42), "UPDATE brantle.dbo.client_fee_file SET vdata=? WHERE iid=42");
  EXPECT_EQ(attachment::DataGetSql(2, 42), "SELECT vdata FROM brantle.dbo.client_rec_pack_file WHERE iid=42");
  // The account handed to the delete procedure is quoted with its apostrophe doubled, so "O'Neil"
  // becomes 'O''Neil'.
  EXPECT_EQ(attachment::DeleteSql(3, 42, "O'Neil"),
            "{?=CALL brantle.dbo.cp_client_fee_file_del(42,'O''Neil')}");
}

// The add procedure takes, in order, the key, the length, the compressed length, the file name, an
// empty text and the account; every text part has its quotes doubled.
TEST(AttachmentStatements, AddDoublesQuotesAfterCuttingNameKeyAndAccount) {
  // For kind 2 the string key is used and the numeric id 0 is ignored.
  EXPECT_EQ(attachment::AddSql(RecordKey{2, 0, u"999-1'2"}, 10, 18, u"O'Brien.pdf", "d'Arc"),
            "{?=CALL brantle.dbo.cp_client_rec_pack_file_add('999-1''2',10,18,'O''Brien.pdf','','d''Arc')}");
  // For kind 3 the numeric id 73001 is passed unquoted and the empty string key is unused.
  EXPECT_EQ(attachment::AddSql(RecordKey{3, 73001, {}}, 1, 9, u"a.txt", "admin"),
            "{?=CALL brantle.dbo.cp_client_fee_file_add(73001,1,9,'a.txt','','admin')}");
  // A key of 30 characters ending in a quote: cut first, then doubled, so
  // the literal still closes.
  const std::u16string key = std::u16string(29, u'1') + u"'" + u"XYZ";
  // The key is 29 ones, a quote and "XYZ", which is 33 characters. Cutting to 30 keeps the ones
  // and the quote. Doubling the quote then gives two quote marks, and the closing mark makes three
  // before ORDER BY.
  EXPECT_EQ(attachment::ListSql(RecordKey{2, 0, key}),
            "SELECT iid,ilen,izlen,cfile,coper,ddate FROM brantle.dbo.client_rec_pack_file WHERE cawb='" +
                std::string(29, '1') + "''' ORDER BY iid DESC");
}

// A 1048576-byte block of random bytes is the largest file Add accepts, so it tests the worst case
// for the compressed size.
TEST(AttachmentBytes, IncompressibleMegabyteRoundTripsWithinTheBound) {
  const std::string bytes = RandomBytes(1048576, 5);
  std::string z;
  ASSERT_TRUE(attachment::Compress(bytes, z));
  // Random bytes do not compress: the copy is longer than the file plus
  // 256, and no longer than zlib's bound.
  EXPECT_GT(static_cast<int64_t>(z.size()), 1048576 + 256);
  EXPECT_LE(static_cast<int64_t>(z.size()), attachment::CompressedLimit());
  // This equals zlib's compressBound for 1048576 bytes: 1048576 + 256 + 64 + 0 + 13 = 1048909.
  EXPECT_EQ(attachment::CompressedLimit(), 1048909);
  std::string back;
  // Uncompress is given the expected original length and must reproduce the bytes exactly.
  ASSERT_TRUE(attachment::Uncompress(z, bytes.size(), back));
  EXPECT_TRUE(back == bytes);
  // A wrong length or damaged data is refused.
  EXPECT_FALSE(attachment::Uncompress(z, bytes.size() - 1, back));
  std::string damaged = z;
  // Flipping bits in the middle byte must make Uncompress fail rather than return altered bytes.
  damaged[damaged.size() / 2] ^= 0x55;
  EXPECT_FALSE(attachment::Uncompress(damaged, bytes.size(), back));
}

// Only the last component of the stored name survives: "../../x.sh" becomes "x.sh" and
// "C:\tmp\c.doc" becomes "c.doc". Each ':', '?' and leading dot turns into '_', so ".." becomes
// "__". An empty base name, as in "dir/", becomes "_".
TEST(AttachmentFiles, DownloadKeepsTheSafeBaseNameOnly) {
  struct Case {
    std::u16string stored;
    std::u16string name;
  };
  const Case cases[] = {
      {u"../../x.sh", u"x.sh"},      {u"a/b.pdf", u"b.pdf"},     {u"C:\\tmp\\c.doc", u"c.doc"},
      {u"..", u"__"},                {u"dir/", u"_"},             {u"O'Brien.pdf", u"O'Brien.pdf"},
      {u"a:b?.txt", u"a_b_.txt"},    {u".hidden", u"_hidden"},
  };
  // The process id keeps this folder apart from those of other test runs.
  const fs::path desktop = fs::temp_directory_path() / ("att-desk-" + std::to_string(::getpid()));
  fs::create_directories(desktop);
  for (const Case& c : cases) {
    // When the desktop folder exists, the file goes straight into it, joined with a slash.
    EXPECT_EQ(attachment::DownloadPath(desktop.u16string(), u"/prog/", c.stored),
              desktop.u16string() + u"/" + c.name)
        << std::string(c.stored.begin(), c.stored.end());
    // With no desktop, the file goes to DATA_TEMP under the program folder, which is passed with
    // its trailing slash.
    EXPECT_EQ(attachment::DownloadPath(u"", u"/prog/", c.stored), u"/prog/DATA_TEMP/" + c.name);
  }
  // A desktop folder that is not there counts as none.
  EXPECT_EQ(attachment::DownloadPath((desktop / "gone").u16string(), u"/prog/", u"../../x.sh"),
            u"/prog/DATA_TEMP/x.sh");
  fs::remove_all(desktop);
}

TEST(AttachmentFiles, ProgramsAreKnownByNameOrFirstBytes) {
  struct Case {
    std::u16string name;
    std::string bytes;
    bool runnable;
  };
  const Case cases[] = {
      {u"x.sh", "echo", true},         {u"X.SH", "echo", true},
      {u"app.desktop", "", true},      {u"setup.exe", "", true},
      {u"run.py", "", true},           {u"noext", "#!/bin/sh\n", true},
      {u"noext", "\x7f" "ELF\x02", true}, {u"file.pdf", "MZ\x90", true},
      {u"launcher", "[Desktop Entry]\nExec=x", true},
      {u"b.pdf", "%PDF-1.4", false},   {u"notes.txt", "plain text", false},
      {u"shell.txt", "", false},
  };
  // Content outranks the name. "file.pdf" that starts with "MZ" counts as runnable, while
  // "shell.txt" with no bytes does not. Extensions match in any letter case, as "X.SH" shows.
  for (const Case& c : cases)
    EXPECT_EQ(attachment::CouldRunAsProgram(c.name, c.bytes), c.runnable)
        << std::string(c.name.begin(), c.name.end());
}

TEST(AttachmentFiles, WriteReplacesWithoutExecutePermission) {
  const fs::path folder = fs::temp_directory_path() / ("att-write-" + std::to_string(::getpid()));
  // Removing the folder first means the first write must create DATA_TEMP itself.
  fs::remove_all(folder);
  const fs::path target = folder / "DATA_TEMP" / "x.sh";
  // The DATA_TEMP folder is made when missing.
  ASSERT_TRUE(attachment::WriteDownload(target.u16string(), "first version, longer\n"));
  EXPECT_EQ(ReadFile(target), "first version, longer\n");
  // An executable file of that name is replaced whole, and the new one is
  // not executable.
  fs::permissions(target, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  // The new content is shorter than the old, so an exact match shows that no tail of the first
  // version remains.
  ASSERT_TRUE(attachment::WriteDownload(target.u16string(), "#!/bin/sh\n"));
  EXPECT_EQ(ReadFile(target), "#!/bin/sh\n");
  struct stat st{};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The result is owner read and write, read for group and others, and no execute bit whatever the
  // old file had.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder / "DATA_TEMP"), fs::directory_iterator()), 1);
  // A folder in the way: not written.
  fs::create_directories(folder / "DATA_TEMP" / "taken");
  // A directory at the target path makes the write fail instead of being replaced.
  EXPECT_FALSE(attachment::WriteDownload((folder / "DATA_TEMP" / "taken").u16string(), "x"));
  fs::remove_all(folder);
}

// ---- the session over a scripted link ----

class ScriptedLink : public attachment::AttachmentLink {
 public:
  // Every link method records its statement in sent. Query ignores the column types and returns
  // listReply each time.
  std::string Query(std::string_view sql, const std::vector<uint32_t>&) override {
    sent.emplace_back(sql);
    return listReply;
  }
  // Codes are consumed front first. With none left the call reports failure, so a test that queues
  // too few codes reaches the session's failure path.
  bool Call(std::string_view sql, serverlink::ProcedureResult& out) override {
    sent.emplace_back(sql);
    if (codes.empty()) return false;
    out.code = codes.front();
    codes.erase(codes.begin());
    return true;
  }
  // Only the first length bytes are kept, so the test sees exactly what the session declared. The
  // tests use 1 for a stored upload and -404 for a server error.
  int Upload(int32_t length, std::string_view sql, std::string_view bytes) override {
    sent.emplace_back(sql);
    uploaded.assign(bytes.substr(0, static_cast<size_t>(length)));
    return uploadResult;
  }
  // The whole stored blob is handed back. If it is longer than the length asked for, the result is
  // -3 instead of the size.
  int Download(int32_t length, std::string_view sql, std::string& out) override {
    sent.emplace_back(sql);
    out = stored;
    return static_cast<int>(stored.size()) <= length ? static_cast<int>(stored.size()) : -3;
  }
  std::u16string LastErrorText() override { return u"link error"; }

  // The default reply is an empty list, so Load-free tests start with no rows.
  std::string listReply = R"({"ReturnValue":1,"iTotal":0,"List":[]})";
  std::vector<int32_t> codes;
  int uploadResult = 1;
  std::string uploaded;
  std::string stored;
  std::vector<std::string> sent;
};

// Paths are recorded instead of opened, so a test can tell whether a download was opened.
class RecordingOpener : public attachment::AttachmentOpener {
 public:
  void Open(const std::u16string& path) override { opened.push_back(path); }
  std::vector<std::u16string> opened;
};

// Each test gets a fresh folder per process, the account "O'Neil", both rights and a program
// folder ending in a slash.
class AttachmentSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The message texts compared below come from the language table loaded here.
    ASSERT_TRUE(refdatatest::LoadRepositoryLanguage(AppLanguage(), "01"));
    folder_ = fs::temp_directory_path() / ("att-session-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "program");
    env_.accountGbk = "O'Neil";
    // The second right governs deleting, as the delete test shows by turning it off.
    env_.rights = {true, true};
    env_.programFolder = (folder_ / "program").u16string() + u"/";
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Tests that change env_ do so before calling Make.
  AttachmentSession Make(RecordKey key) { return AttachmentSession(link_, opener_, key, env_); }

  fs::path folder_;
  ScriptedLink link_;
  RecordingOpener opener_;
  AttachmentSession::Environment env_;
  platform::RecordingMessageBoxService boxes_;
  // Declared after boxes_, the scope is built after it and destroyed before it, so message boxes
  // go to boxes_ for the whole test.
  platform::ScopedMessageBoxService scope_{&boxes_};
};

// Zero bytes, more than 5,000,000 bytes and a missing file are each refused with one box. Exactly
// 5,000,000 bytes is accepted, and so is 1048577, which only Add refuses.
TEST_F(AttachmentSessionTest, BrowseRefusesEmptyTooLongAndMissingFiles) {
  struct Case {
    const char* name;
    int64_t size;  // -1: no such file
    bool chosen;
    std::u16string message;
  };
  const Case cases[] = {
      {"empty.bin", 0, false, u"The file is empty and cannot be attached."},
      {"big.bin", 5000001, false,
       u"The file has 5000001 bytes: more than 5,000,000 bytes cannot be attached."},
      {"limit.bin", 5000000, true, u""},
      {"over-add.bin", 1048577, true, u""},
      {"none.bin", -1, false, u"The file cannot be opened or is too large."},
  };
  for (const Case& c : cases) {
    boxes_.Clear();
    const fs::path path = folder_ / c.name;
    if (c.size >= 0) {
      // An empty file is created and then resized, so any size appears without writing its bytes.
      std::ofstream(path, std::ios::binary).close();
      fs::resize_file(path, static_cast<uintmax_t>(c.size));
    }
    AttachmentSession s = Make(RecordKey{3, 73001, {}});
    EXPECT_EQ(s.Browse(path.u16string()), c.chosen) << c.name;
    // A refused browse leaves nothing chosen and the action disabled.
    EXPECT_EQ(s.CurrentState(), c.chosen ? AttachmentSession::kFileChosen : AttachmentSession::kNothing);
    EXPECT_EQ(s.ActionEnabled(), c.chosen);
    EXPECT_EQ(boxes_.Count(), c.chosen ? 0u : 1u) << c.name;
    if (!c.chosen) EXPECT_EQ(boxes_.LastText(), c.message);
  }
}

TEST_F(AttachmentSessionTest, AddOverTheLimitIsRefusedBeforeAnythingIsSent) {
  const fs::path path = folder_ / "over.bin";
  WriteFile(path, RandomBytes(1048577, 1));
  AttachmentSession s = Make(RecordKey{2, 0, u"999-73000001"});
  ASSERT_TRUE(s.Browse(path.u16string()));
  EXPECT_FALSE(s.Add());
  EXPECT_EQ(boxes_.LastText(), u"The file has 1048577 bytes: more than 1,048,576 bytes cannot be added.");
  // The add limit of 1048576 bytes is checked before compressing or calling, so the link sees no
  // statement at all.
  EXPECT_TRUE(link_.sent.empty());
}

TEST_F(AttachmentSessionTest, AddSendsTheRowThenTheBytesAndListsIt) {
  const fs::path path = folder_ / "O'Brien.pdf";
  const std::string bytes = RandomBytes(1048576, 2);
  WriteFile(path, bytes);
  // The add procedure's code, 73100, becomes the new row's iid, and the update that follows is
  // keyed on it.
  link_.codes = {73100};
  AttachmentSession s = Make(RecordKey{3, 73001, {}});
  ASSERT_TRUE(s.Browse(path.u16string()));
  ASSERT_TRUE(s.Add());
  ASSERT_EQ(link_.sent.size(), 2u);
  const std::string z = link_.uploaded;
  // The compressed length in the add call must equal the size of what was later uploaded.
  EXPECT_EQ(link_.sent[0], "{?=CALL brantle.dbo.cp_client_fee_file_add(73001,1048576," +
                               std::to_string(z.size()) + ",'O''Brien.pdf','','O''Neil')}");
  EXPECT_EQ(link_.sent[1], "UPDATE brantle.dbo.client_fee_file SET vdata=? WHERE iid=73100");
  std::string back;
  ASSERT_TRUE(attachment::Uncompress(z, bytes.size(), back));
  EXPECT_TRUE(back == bytes);
  // Only two statements went out, so the new row is listed without another list query.
  ASSERT_EQ(s.Rows().size(), 1u);
  EXPECT_EQ(s.Rows()[0].iid, 73100);
  EXPECT_EQ(s.Rows()[0].fileName, u"O'Brien.pdf");
  EXPECT_EQ(s.Rows()[0].length, 1048576);
  EXPECT_EQ(s.Rows()[0].compressedLength, static_cast<int32_t>(z.size()));
  EXPECT_EQ(s.Rows()[0].account, u"O'Neil");
  EXPECT_EQ(s.AttachmentId(), 73100);
  // After a successful add, the file field is empty and the action is disabled.
  EXPECT_TRUE(s.FileField().empty());
  EXPECT_FALSE(s.ActionEnabled());
  EXPECT_EQ(boxes_.Count(), 0u);
}

TEST_F(AttachmentSessionTest, FailedUploadDeletesTheNewRowAndSaysWhy) {
  const fs::path path = folder_ / "a.txt";
  WriteFile(path, "some text\n");
  struct Case {
    std::vector<int32_t> codes;  // add, then delete
    std::u16string message;
  };
  // A delete code equal to the new iid counts as removed; -4 counts as not removed, and the
  // message then asks for a manual delete.
  const Case cases[] = {
      {{73100, 73100},
       u"The file's content could not be uploaded (Server error: -404); the attachment was removed."},
      {{73100, -4},
       u"The file's content could not be uploaded (Server error: -404), and the attachment could not "
       u"be removed: delete it by hand."},
  };
  for (const Case& c : cases) {
    link_.sent.clear();
    link_.codes = c.codes;
    link_.uploadResult = -404;
    boxes_.Clear();
    AttachmentSession s = Make(RecordKey{3, 73001, {}});
    ASSERT_TRUE(s.Browse(path.u16string()));
    EXPECT_FALSE(s.Add());
    // Three statements go out in order: add, update, then the delete of the row just made.
    ASSERT_EQ(link_.sent.size(), 3u);
    EXPECT_EQ(link_.sent[2], "{?=CALL brantle.dbo.cp_client_fee_file_del(73100,'O''Neil')}");
    // The row is gone from the list even when its delete failed.
    EXPECT_TRUE(s.Rows().empty());
    EXPECT_EQ(boxes_.LastText(), c.message);
  }
}

TEST_F(AttachmentSessionTest, DownloadOfAScriptWritesItAndShowsItsPathInsteadOfOpening) {
  const std::string script = "#!/bin/sh\n";
  ASSERT_TRUE(attachment::Compress(script, link_.stored));
  // The row's columns 0 to 5 follow the list statement: iid 5, length 10 (the ten characters of
  // "#!/bin/sh\n"), the compressed length, the file name, the account and the date.
  link_.listReply = R"({"ReturnValue":6,"iTotal":1,"List":[{"0":5,"1":10,"2":)" +
                    std::to_string(link_.stored.size()) +
                    R"(,"3":"../../x.sh","4":"att","5":"2023-01-06 10:00:00"}]})";
  AttachmentSession exact = Make(RecordKey{2, 0, u"999-73000001"});
  ASSERT_TRUE(exact.Load());
  // Pick selects a row by its iid.
  ASSERT_TRUE(exact.Pick(5));
  EXPECT_TRUE(exact.DeleteShown());
  ASSERT_TRUE(exact.Act());
  EXPECT_EQ(link_.sent.back(), "SELECT vdata FROM brantle.dbo.client_rec_pack_file WHERE iid=5");
  // The desktop is empty in this environment, so the file goes under the program folder by its
  // base name.
  const std::u16string expected = env_.programFolder + u"DATA_TEMP/x.sh";
  EXPECT_EQ(exact.DownloadedPath(), expected);
  EXPECT_EQ(ReadFile(fs::path(expected)), script);
  EXPECT_TRUE(opener_.opened.empty());
  // Two boxes appear in order: the saved path, then the notice that the file was not opened.
  ASSERT_EQ(boxes_.Count(), 2u);
  EXPECT_EQ(boxes_.Messages()[0].text, u"The attachment was saved as " + expected);
  EXPECT_EQ(boxes_.Messages()[1].text,
            u"This file could run as a program and was not opened. It is at " + expected);
}

// Without the delete right, the button is hidden and Delete sends nothing. With it, the code the
// server returns decides the outcome and the message.
TEST_F(AttachmentSessionTest, DeleteButtonOnlyWithTheRightAndRefusalsNamed) {
  link_.listReply = R"({"ReturnValue":6,"iTotal":1,"List":[)"
                    R"({"0":5,"1":10,"2":18,"3":"a.txt","4":"att","5":"2023-01-06 10:00:00"}]})";
  env_.rights = {true, false};
  AttachmentSession without = Make(RecordKey{3, 73001, {}});
  ASSERT_TRUE(without.Load());
  ASSERT_TRUE(without.Pick(5));
  EXPECT_FALSE(without.DeleteShown());
  EXPECT_FALSE(without.Delete());
  // Only the list query was sent; Delete made no call.
  EXPECT_EQ(link_.sent.size(), 1u);  // the list query only

  env_.rights = {true, true};
  struct Case {
    int32_t code;
    bool deleted;
    std::u16string message;
  };
  // The success case answers with the picked row's own iid, 5. The codes -4 and -2 have their own
  // messages, and any other code is shown as a server error with its number.
  const Case cases[] = {
      {5, true, u""},
      {-4, false, u"The attachment does not exist or has been deleted."},
      {-2, false, u"Not found, or you have no right to change it."},
      {-7, false, u"Server error: -7"},
  };
  for (const Case& c : cases) {
    boxes_.Clear();
    link_.codes = {c.code};
    AttachmentSession s = Make(RecordKey{3, 73001, {}});
    ASSERT_TRUE(s.Load());
    ASSERT_TRUE(s.Pick(5));
    EXPECT_TRUE(s.DeleteShown());
    EXPECT_EQ(s.Delete(), c.deleted);
    EXPECT_EQ(s.Rows().size(), c.deleted ? 0u : 1u);
    // Once the row is deleted, the selection is cleared and the id returns to 0. A refused delete
    // keeps row 5 picked.
    EXPECT_EQ(s.AttachmentId(), c.deleted ? 0 : 5);
    EXPECT_EQ(s.CurrentState(), c.deleted ? AttachmentSession::kNothing : AttachmentSession::kRowPicked);
    if (c.deleted)
      EXPECT_EQ(boxes_.Count(), 0u);
    else
      EXPECT_EQ(boxes_.LastText(), c.message);
  }
}

}  // namespace
