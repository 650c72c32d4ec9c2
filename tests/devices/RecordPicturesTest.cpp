// The pictures of a record without a window and without a server: the
// statements of every kind, the cache's file names and times, the fitting
// into the display area, and the session's rules over a scripted link.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <QString>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/LanguageTable.h"
#include "devices/RecordPictures.h"
#include "image/ImageLog.h"
#include "image/RasterImage.h"
#include "platform/MessageBox.h"
#include "platform/QtDispatcher.h"
#include "platform/QtWaitForWork.h"
#include "tests/devices/AttachmentTestFiles.h"
#include "tests/refdata/RepositoryLanguage.h"

namespace {

namespace fs = std::filesystem;
using attachmenttest::ReadFile;
using attachmenttest::WriteFile;
using pictures::PictureSession;
using serverlink::FileReplyFault;

// A JPEG of w x h pixels of one colour, made by the image library.
std::string JpegOf(uint32_t w, uint32_t h) {
  CRasterImage image(w, h, 24);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) image.SetPixelColor(x, y, RGBQUAD{200, 100, 50, 0});
  uint8_t* buffer = nullptr;
  size_t size = 0;
  if (!image.Encode(buffer, size, FormatJpeg)) return {};
  std::string bytes(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return bytes;
}

// Each case drives the four statement builders with key 7, second argument 9 and position 5, so
// the expected texts show where each number lands: the key in the WHERE clause, the position in
// npos or wpos, and the call's arguments in the order key, 9, position.
TEST(PictureStatements, EveryKindNamesItsTableKeyAndPosition) {
  struct Case {
    int kind;
    const char* index;
    const char* description;
    const char* data;
    const char* allot;
  };
  // Kind 1 alone uses the iid and wpos columns, and kinds 3, 5 and 6 share one table and key
  // column; kinds 1 and 6 give an empty allotment statement, which the session tests below rely on
  // when those kinds refuse to upload.
  const Case cases[] = {
      {0, "SELECT npos FROM brantle.dbo.w_goods_pic WHERE giid=7 ORDER BY npos",
       "SELECT cext,ilen,ddate FROM brantle.dbo.w_goods_pic WHERE giid=7 AND npos=5",
       "SELECT vdata FROM brantle.dbo.w_goods_pic WHERE giid=7 AND npos=5",
       "{?=CALL brantle.dbo.cp_w_goods_pic_set(7,9,5)}"},
      {1, "SELECT wpos FROM brantle.dbo.w_g_in_pic WHERE iid=7 ORDER BY wpos",
       "SELECT cext,ilen,ddate FROM brantle.dbo.w_g_in_pic WHERE iid=7 AND wpos=5",
       "SELECT vdata FROM brantle.dbo.w_g_in_pic WHERE iid=7 AND wpos=5", ""},
      {2, "SELECT npos FROM brantle.dbo.rec_trans_pic WHERE iid=7 ORDER BY npos",
       "SELECT cext,ilen,ddate FROM brantle.dbo.rec_trans_pic WHERE iid=7 AND npos=5",
       "SELECT vdata FROM brantle.dbo.rec_trans_pic WHERE iid=7 AND npos=5",
       "{?=CALL brantle.dbo.cp_rec_trans_pic_set(7,9,5)}"},
      {3, "SELECT npos FROM brantle.dbo.client_rec_picc WHERE irid=7 ORDER BY npos",
       "SELECT cext,ilen,ddate FROM brantle.dbo.client_rec_picc WHERE irid=7 AND npos=5",
       "SELECT vdata FROM brantle.dbo.client_rec_picc WHERE irid=7 AND npos=5",
       "{?=CALL brantle.dbo.cp_client_rec_picc_set(7,9,5)}"},
      {5, "SELECT npos FROM brantle.dbo.client_rec_picc WHERE irid=7 ORDER BY npos",
       "SELECT cext,ilen,ddate FROM brantle.dbo.client_rec_picc WHERE irid=7 AND npos=5",
       "SELECT vdata FROM brantle.dbo.client_rec_picc WHERE irid=7 AND npos=5",
       "{?=CALL brantle.dbo.cp_client_rec_picc_set(7,9,5)}"},
      {6, "SELECT npos FROM brantle.dbo.client_rec_picc WHERE irid=7 ORDER BY npos",
       "SELECT cext,ilen,ddate FROM brantle.dbo.client_rec_picc WHERE irid=7 AND npos=5",
       "SELECT vdata FROM brantle.dbo.client_rec_picc WHERE irid=7 AND npos=5", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.index, pictures::IndexSql(c.kind, 7)) << c.kind;
    EXPECT_EQ(c.description, pictures::DescriptionSql(c.kind, 7, 5)) << c.kind;
    EXPECT_EQ(c.data, pictures::DataSql(c.kind, 7, 5)) << c.kind;
    EXPECT_EQ(c.allot, pictures::AllotSql(c.kind, 7, 9, 5)) << c.kind;
  }
  // A kind outside the table, above or below it, yields an empty statement.
  EXPECT_EQ("", pictures::IndexSql(7, 1));
  EXPECT_EQ("", pictures::IndexSql(-1, 1));
  // The extension and the account are quoted like every text.
  EXPECT_EQ("UPDATE brantle.dbo.w_goods_pic SET ilen=3,cext='a''b',ddate=GETDATE(),vdata=? "
            "WHERE giid=7 AND npos=2",
            pictures::StoreSql(0, 3, "a'b", "O'Neil", 7, 2));
  // Kinds 2 and 4 also write the account into cinput, with the apostrophe doubled like the
  // extension's; kind 0 has no such column.
  EXPECT_EQ("UPDATE brantle.dbo.rec_trans_pic SET ilen=3,cext='jpg',ddate=GETDATE(),"
            "cinput='O''Neil',vdata=? WHERE iid=7 AND npos=2",
            pictures::StoreSql(2, 3, "jpg", "O'Neil", 7, 2));
  EXPECT_EQ("UPDATE brantle.dbo.client_rec_picc SET ilen=3,cext='png',ddate=GETDATE(),"
            "cinput='admin',vdata=? WHERE irid=7 AND npos=2",
            pictures::StoreSql(4, 3, "png", "admin", 7, 2));
  // Kind 1 has no store statement, just as it has no allotment statement.
  EXPECT_EQ("", pictures::StoreSql(1, 3, "png", "admin", 7, 2));
}

TEST(PictureCache, FileNamesFoldersAndExtensions) {
  // The program folder is given with its trailing slash and joined to the kind's own subfolder as
  // it stands.
  EXPECT_EQ("/p/DATA_GDPIC", pictures::CacheFolder(0, "/p/"));
  EXPECT_EQ("/p/DATA_TEMP/CAPPIC", pictures::CacheFolder(3, "/p/"));
  // A name is the kind's prefix, the key padded to eight digits and the position padded to at
  // least two: key 123 and position 5 become 00000123_05, while position 100 keeps all three
  // digits.
  EXPECT_EQ("/c/REC00000123_05.jpg", pictures::CacheFileName("/c", 3, 123, 5, "jpg"));
  EXPECT_EQ("/c/WP00713101_12.bmp", pictures::CacheFileName("/c", 0, 713101, 12, "bmp"));
  EXPECT_EQ("/c/WIN00000001_100.gif", pictures::CacheFileName("/c", 1, 1, 100, "gif"));
  EXPECT_EQ("/c/TRS00000001_01.png", pictures::CacheFileName("/c", 2, 1, 1, "png"));
  struct Ext {
    const char* text;
    bool plain;
  };
  // "jpg" and "J2K" pass; an empty text, a dot pair, slashes, a backslash, a quote and a space are
  // all refused.
  for (const Ext& e : {Ext{"jpg", true}, Ext{"J2K", true}, Ext{"", false}, Ext{"/../../x", false},
                       Ext{"a'b", false}, Ext{"..", false}, Ext{"j g", false}, Ext{"p\\g", false}})
    EXPECT_EQ(e.plain, pictures::IsPlainExtension(std::string_view(e.text))) << e.text;

  struct Upload {
    const char16_t* path;
    const char16_t* extension;
  };
  // The extension comes from the last dot of the file's own name: a dot in a folder name or a
  // trailing dot gives none, a backslash also ends a folder name, "jpeg" gives none, and "a'b"
  // comes back as it stands and is refused later by IsPlainExtension.
  const Upload uploads[] = {{u"/tmp/a.jpg", u"jpg"},   {u"/tmp/photo.jpeg", u""},
                            {u"/tmp/x.y/file", u""},   {u"/tmp/a.", u""},
                            {u"/tmp/a.b.PNG", u"PNG"}, {u"C:\\d\\x.gif", u"gif"},
                            {u"/tmp/x.a'b", u"a'b"},   {u"noext", u""}};
  for (const Upload& u : uploads)
    EXPECT_EQ(std::u16string(u.extension), pictures::UploadExtension(u.path));

  // A stored time text becomes one decimal number of its year, month, day, hour, minute and second
  // digits; fractional seconds are ignored, and a text without a time or with a non-digit gives 0.
  EXPECT_EQ(20240320100000, pictures::StoredTimeNumber("2024-03-20 10:00:00"));
  EXPECT_EQ(20240320100000, pictures::StoredTimeNumber("2024-03-20 10:00:00.000"));
  EXPECT_EQ(0, pictures::StoredTimeNumber("2024-03-20"));
  EXPECT_EQ(0, pictures::StoredTimeNumber("2024-0x-20 10:00:00"));
}

// Every case fits into 640 by 480 with the smaller of the two scales, up or down: 1600x800 gives
// min(0.4, 0.6) = 0.4, so 640x320; 480x640 gives min(1.33, 0.75) = 0.75, so 360x480; 1x1 gives
// min(640, 480), so 480x480; a zero side gives 0x0.
TEST(PictureDisplay, FittedIntoTheDisplayAreaWithTheAspectKept) {
  struct Case {
    uint32_t w, h;
    int fw, fh;
  };
  const Case cases[] = {{320, 240, 640, 480}, {1600, 800, 640, 320}, {640, 480, 640, 480},
                        {100, 50, 640, 320},  {64, 48, 640, 480},    {480, 640, 360, 480},
                        {1, 1, 480, 480},     {0, 10, 0, 0}};
  for (const Case& c : cases) {
    const pictures::DisplaySize s = pictures::FitToDisplay(c.w, c.h);
    EXPECT_EQ(c.fw, s.width) << c.w << "x" << c.h;
    EXPECT_EQ(c.fh, s.height) << c.w << "x" << c.h;
  }
}

// A server that answers from a table: the index and description replies by
// key and position, "sPicData" from stored bytes, the allotment from a
// queue; every request is noted.
class ScriptedPictureLink : public pictures::PictureLink {
 public:
  // One stored picture: its extension, its bytes, whose size is the length the description reply
  // reports, and the time text that reply carries.
  struct Row {
    std::string ext;
    std::string bytes;
    std::string stored = "2024-03-20 10:00:00";
  };
  // std::map keeps positions ascending, so the index reply lists them in order whatever order a
  // test inserts them in.
  std::map<uint32_t, Row> rows;  // by position
  // The code every allotment call returns; tests set it to refuse a position or to allot one other
  // than the one requested.
  int32_t allotted = 1;
  int uploadResult = 1;
  std::vector<std::string> queries;
  std::vector<std::string> calls;
  std::vector<std::string> uploads;
  int downloads = 0;
  // A download that writes nothing, when `fails`: its result and fault
  // (else the download writes the row's bytes and answers 2).
  bool fails = false;
  int failedResult = 0;
  FileReplyFault failedFault = FileReplyFault::kNone;

  // Index statements, known by their leading column, get every position; any other statement is
  // taken as a description, and its position is read from the digits after its last '='.
  std::string Query(std::string_view sql, const std::vector<uint32_t>&) override {
    queries.emplace_back(sql);
    if (sql.find("SELECT npos") == 0 || sql.find("SELECT wpos") == 0) {
      std::string list;
      for (const auto& [position, row] : rows)
        list += std::string(list.empty() ? "" : ",") + "{\"0\":" + std::to_string(position) + "}";
      return "{\"ReturnValue\":1,\"iTotal\":" + std::to_string(rows.size()) + ",\"List\":[" +
             list + "]}";
    }
    // A description statement ends in "npos=5", so atoi of the text after the last '=' gives 5; a
    // position with no row gets an empty list.
    const size_t at = sql.rfind('=');
    const uint32_t position = static_cast<uint32_t>(std::atoi(std::string(sql.substr(at + 1)).c_str()));
    auto it = rows.find(position);
    if (it == rows.end()) return "{\"ReturnValue\":1,\"iTotal\":0,\"List\":[]}";
    return "{\"ReturnValue\":3,\"iTotal\":1,\"List\":[{\"0\":\"" + it->second.ext + "\",\"1\":" +
           std::to_string(it->second.bytes.size()) + ",\"2\":\"" + it->second.stored + "\"}]}";
  }
  // Every call succeeds as a call; only out.code, from allotted, varies.
  bool Call(std::string_view sql, serverlink::ProcedureResult& out) override {
    calls.emplace_back(sql);
    out.code = allotted;
    return true;
  }
  int DownloadPicture(int32_t, std::string_view sql, const std::string& path,
                      FileReplyFault& fault) override {
    ++downloads;
    if (fails) {
      fault = failedFault;
      return failedResult;
    }
    // Parsed as in Query; operator[] on a position with no row inserts an empty row, so an empty
    // file is written.
    const size_t at = sql.rfind('=');
    const uint32_t position = static_cast<uint32_t>(std::atoi(std::string(sql.substr(at + 1)).c_str()));
    WriteFile(path, rows[position].bytes);
    return 2;
  }
  int Upload(int32_t, std::string_view sql, std::string_view) override {
    uploads.emplace_back(sql);
    return uploadResult;
  }
};

class PictureSessionRules : public ::testing::Test {
 protected:
  void SetUp() override {
    // The message texts that tests compare come from the language table loaded here; if it does
    // not load, the test stops.
    ASSERT_TRUE(refdatatest::LoadRepositoryLanguage(AppLanguage(), "01"));
    // The folder carries the process id and the test's name so that separate test processes get
    // separate folders; remove_all first clears whatever an earlier run left.
    folder_ = fs::temp_directory_path() /
              ("brantle-pictures-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // The trailing slash is needed because CacheFolder joins the folder text as it stands, as the
    // "/p/" cases show.
    env_.programFolder = folder_.string() + "/";
    // An account with an apostrophe, so store statements must show it doubled.
    env_.accountGbk = "O'Neil";
    // 320x240 scales by exactly 2 to the full 640x480, the size several tests check.
    jpeg_ = JpegOf(320, 240);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::u16string Text(int id) const { return AppLanguage().Text(id); }
  // The same path the session computes, so tests can find or plant a cached file.
  std::string CacheFile(int kind, uint32_t key, uint32_t position, const char* ext) const {
    return pictures::CacheFileName(pictures::CacheFolder(kind, env_.programFolder), kind, key,
                                   position, ext);
  }
  fs::path Chosen(const std::string& name, const std::string& bytes) const {
    const fs::path path = folder_ / name;
    WriteFile(path, bytes);
    return path;
  }

  fs::path folder_;
  PictureSession::Environment env_;
  ScriptedPictureLink link_;
  std::string jpeg_;
  platform::RecordingMessageBoxService boxes_;
  // Declared after boxes_: members are built in declaration order and destroyed in reverse, so the
  // recording service exists before it is installed and outlives its installation.
  platform::ScopedMessageBoxService scope_{&boxes_};
};

TEST_F(PictureSessionRules, PositionsAndTheFirstFiveLinks) {
  for (uint32_t p : {1u, 2u, 5u, 7u, 9u, 12u}) link_.rows[p] = {"jpg", jpeg_};
  PictureSession s(link_, env_, 7, 9, 3, true);
  s.Refresh();
  EXPECT_EQ((std::vector<uint32_t>{1, 2, 5, 7, 9, 12}), s.Positions());
  // Six positions are listed, but link texts are made for the first five only.
  EXPECT_EQ((std::vector<std::u16string>{u"#1", u"#2", u"#5", u"#7", u"#9"}), s.LinkTexts());
  // ShowLink counts from zero: link 2 is the third position, 5, opened from kind 3's cache under
  // key 7.
  ASSERT_TRUE(s.ShowLink(2));
  EXPECT_EQ(CacheFile(3, 7, 5, "jpg"), s.OpenedFile());

  // Link #4 of a record with three positions does nothing.
  link_.rows.clear();
  for (uint32_t p : {1u, 2u, 3u}) link_.rows[p] = {"jpg", jpeg_};
  PictureSession three(link_, env_, 8, 9, 3, true);
  three.Refresh();
  // An unchanged query count shows that a link past the three positions reaches no server.
  const size_t before = link_.queries.size();
  EXPECT_FALSE(three.ShowLink(3));
  EXPECT_FALSE(three.ShowLink(4));
  EXPECT_EQ(before, link_.queries.size());
  EXPECT_EQ(nullptr, three.Picture());
  EXPECT_FALSE(three.OpenEnabled());
}

TEST_F(PictureSessionRules, CachedFileIsUsedWhileNotOlderThanTheServersTime) {
  link_.rows[1] = {"jpg", jpeg_};
  // The last argument, false, forbids uploads; the cache rule does not depend on it.
  PictureSession s(link_, env_, 7, 0, 3, false);
  s.Refresh();
  ASSERT_TRUE(s.ShowPosition(1));
  EXPECT_EQ(1, link_.downloads);
  const std::string file = CacheFile(3, 7, 1, "jpg");
  EXPECT_EQ(jpeg_, ReadFile(file));
  struct stat st{};
  ASSERT_EQ(0, ::stat(file.c_str(), &st));
  // The cache file is written with no execute bit for anyone.
  EXPECT_EQ(0u, st.st_mode & 0111);
  // Newer than 2024-03-20 10:00:00: shown from the cache.
  ASSERT_TRUE(s.ShowPosition(1));
  EXPECT_EQ(1, link_.downloads);
  // The same second counts as not older.
  std::tm t{};
  t.tm_year = 124;
  t.tm_mon = 2;
  t.tm_mday = 20;
  t.tm_hour = 10;
  t.tm_isdst = -1;
  utimbuf same{std::mktime(&t), std::mktime(&t)};
  ASSERT_EQ(0, ::utime(file.c_str(), &same));
  ASSERT_TRUE(s.ShowPosition(1));
  EXPECT_EQ(1, link_.downloads);
  // One second older: fetched again.
  utimbuf older{same.actime - 1, same.modtime - 1};
  ASSERT_EQ(0, ::utime(file.c_str(), &older));
  ASSERT_TRUE(s.ShowPosition(1));
  EXPECT_EQ(2, link_.downloads);
}

TEST_F(PictureSessionRules, StoredExtensionsThatAreNoPlainNameAreNeitherWrittenNorShown) {
  // Row 1 is too short, rows 2 and 3 carry refused extensions, and row 4 is good; row 4 is shown
  // first so the test can check that it stays.
  link_.rows[1] = {"jpg", jpeg_.substr(0, 100)};
  link_.rows[2] = {"/../../x", jpeg_};
  link_.rows[3] = {"a'b", jpeg_};
  link_.rows[4] = {"jpg", jpeg_};
  PictureSession s(link_, env_, 7, 0, 3, true);
  s.Refresh();
  ASSERT_TRUE(s.ShowPosition(4));
  const std::string shown = s.OpenedFile();
  // 100 bytes or fewer: no picture, silently.
  EXPECT_FALSE(s.ShowPosition(1));
  EXPECT_EQ(0u, boxes_.Count());
  for (uint32_t p : {2u, 3u}) {
    boxes_.Clear();
    EXPECT_FALSE(s.ShowPosition(p)) << p;
    ASSERT_EQ(1u, boxes_.Count()) << p;
    // The message's %1 is filled with the refused position.
    std::u16string expected = Text(713000);
    expected.replace(expected.find(u"%1"), 2, p == 2 ? u"2" : u"3");
    EXPECT_EQ(expected, boxes_.LastText());
  }
  // Only row 4 was downloaded: short and badly named rows are turned away before any download.
  EXPECT_EQ(1, link_.downloads);
  EXPECT_EQ(shown, s.OpenedFile());  // the earlier picture stays
  EXPECT_FALSE(fs::exists(folder_ / "x"));
  EXPECT_FALSE(fs::exists(folder_ / "DATA_TEMP" / "x"));
  // Exactly one regular file, row 4's cache, exists anywhere under the folder, so neither the
  // short picture nor the refused extensions left a file behind.
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder_))
    if (entry.is_regular_file()) ++files;
  EXPECT_EQ(1u, files);
}

TEST_F(PictureSessionRules, APictureThatCannotBeDecodedKeepsThePreviousOne) {
  link_.rows[1] = {"jpg", jpeg_};
  // 500 bytes pass the length check but are no picture.
  link_.rows[2] = {"jpg", std::string(500, 'z')};
  PictureSession s(link_, env_, 7, 0, 3, true);
  s.Refresh();
  ASSERT_TRUE(s.ShowPosition(1));
  // The pointer is compared later, to show that the same image object is kept and not decoded
  // again.
  const CRasterImage* first = s.Picture();
  EXPECT_FALSE(s.ShowPosition(2));
  EXPECT_EQ(Text(300024), boxes_.LastText());
  EXPECT_EQ(first, s.Picture());
  EXPECT_EQ(CacheFile(3, 7, 1, "jpg"), s.OpenedFile());
  // The display keeps the fitted size of the 320x240 picture that stays.
  EXPECT_EQ(640, s.Display().width);
  EXPECT_EQ(480, s.Display().height);
}

// A download that left no picture file shows nothing, least of all the
// older copy of the picture beside it in the cache, and says why; the
// picture shown before stays.  The failed result may be any number: the
// picture's length, or even 2.
TEST_F(PictureSessionRules, OnlyACurrentOrWhollyWrittenPictureIsShown) {
  link_.rows[1] = {"jpg", jpeg_};
  link_.rows[2] = {"jpg", jpeg_};
  // Position 2 is shown first, so its 320-wide picture is the one each failure must leave in
  // place.
  PictureSession s(link_, env_, 7, 0, 3, false);
  s.Refresh();
  ASSERT_TRUE(s.ShowPosition(2));
  const std::string before = s.OpenedFile();
  const std::string cached = CacheFile(3, 7, 1, "jpg");
  // The cache folder's text is converted to UTF-16 to fill the %1 of the not-written reason.
  const std::u16string folder =
      QString::fromStdString(pictures::CacheFolder(3, env_.programFolder)).toStdU16String();
  auto with = [](std::u16string text, std::u16string_view value) {
    text.replace(text.find(u"%1"), 2, value);
    return text;
  };
  // A result equal to the picture's full length, or 2 in the second case, still fails when the
  // fault says the file was not written or is not whole.
  const int length = static_cast<int>(jpeg_.size());
  const struct {
    const char* what;
    int result;
    FileReplyFault fault;
    std::u16string reason;
  } cases[] = {
      {"not written", length, FileReplyFault::kNotWritten, with(Text(713005), folder)},
      {"not written, a length of 2", 2, FileReplyFault::kNotWritten, with(Text(713005), folder)},
      {"not whole", length, FileReplyFault::kNotWhole, Text(713004)},
      {"no newer file", 0, FileReplyFault::kNone, with(Text(713006), u"0")},
      {"connection error", -3, FileReplyFault::kNone, with(Text(713006), u"-3")},
  };
  // A 64x48 picture stands in as the older cached copy and is easy to tell apart from the server's
  // bytes.
  const std::string older = JpegOf(64, 48);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round plants the older copy again and ages it, so the session must download instead of
    // using the cache.
    WriteFile(cached, older);
    utimbuf old{946684800, 946684800};  // 2000-01-01, older than the server's copy
    ASSERT_EQ(0, ::utime(cached.c_str(), &old));
    link_.fails = true;
    link_.failedResult = c.result;
    link_.failedFault = c.fault;
    boxes_.Clear();
    EXPECT_FALSE(s.ShowPosition(1));
    ASSERT_EQ(1u, boxes_.Count());
    // The outer message takes the position in %1 and the case's reason in %2.
    std::u16string expected = with(Text(713003), u"1");
    expected.replace(expected.find(u"%2"), 2, c.reason);
    EXPECT_EQ(expected, boxes_.LastText());
    EXPECT_EQ(before, s.OpenedFile());
    ASSERT_NE(nullptr, s.Picture());
    // Width 320 is position 2's picture, not the 64-wide copy in the cache.
    EXPECT_EQ(320u, s.Picture()->GetWidth());
    // The failed download left the older file as it was.
    EXPECT_EQ(older, ReadFile(cached));
  }
  // Written whole: shown.
  link_.fails = false;
  boxes_.Clear();
  ASSERT_TRUE(s.ShowPosition(1));
  EXPECT_EQ(cached, s.OpenedFile());
  EXPECT_EQ(jpeg_, ReadFile(cached));
  EXPECT_EQ(0u, boxes_.Count());
}

TEST_F(PictureSessionRules, ChosenFilesAreCheckedBeforeTheyCanGoUp) {
  PictureSession s(link_, env_, 7, 9, 3, true);
  s.Refresh();
  // A chosen file is checked for existence, then size, then decoding; each refusal has its own
  // message.
  EXPECT_FALSE(s.ChooseFile((folder_ / "missing.jpg").u16string()));
  EXPECT_EQ(Text(300021), boxes_.LastText());
  // One byte over the 512,000-byte limit.
  EXPECT_FALSE(s.ChooseFile(Chosen("big.jpg", std::string(512001, 'x')).u16string()));
  EXPECT_EQ(Text(300022), boxes_.LastText());
  EXPECT_FALSE(s.ChooseFile(Chosen("bad.jpg", std::string(1000, 'x')).u16string()));
  EXPECT_EQ(Text(300024), boxes_.LastText());
  EXPECT_FALSE(s.UploadEnabled());
  EXPECT_EQ(nullptr, s.Picture());

  // "photo.jpeg" decodes but has no usable extension.
  ASSERT_TRUE(s.ChooseFile(Chosen("photo.jpeg", jpeg_).u16string()));
  EXPECT_TRUE(s.UploadEnabled());
  // The extension is checked before the server is asked, as the empty call list shows.
  EXPECT_FALSE(s.Upload(1));
  EXPECT_EQ(Text(300026), boxes_.LastText());
  // Nor has "x.a'b".
  ASSERT_TRUE(s.ChooseFile(Chosen("x.a'b", jpeg_).u16string()));
  EXPECT_FALSE(s.Upload(1));
  EXPECT_EQ(Text(300026), boxes_.LastText());
  EXPECT_TRUE(link_.calls.empty());

  ASSERT_TRUE(s.ChooseFile(Chosen("photo.jpg", jpeg_).u16string()));
  // 0, 256 and -1 are refused before any allotment call.
  for (int outside : {0, 256, -1}) {
    EXPECT_FALSE(s.Upload(outside));
    EXPECT_EQ(Text(300025), boxes_.LastText());
  }
  EXPECT_TRUE(link_.calls.empty());
  // Exactly 512,000 bytes is taken as far as the decoding.
  std::string edge = jpeg_ + std::string(512000 - jpeg_.size(), '\0');
  EXPECT_TRUE(s.ChooseFile(Chosen("edge.jpg", edge).u16string()));
}

TEST_F(PictureSessionRules, UploadAllotsStoresAndRefreshes) {
  PictureSession s(link_, env_, 7, 9, 3, true);
  s.Refresh();
  ASSERT_TRUE(s.ChooseFile(Chosen("photo.jpg", jpeg_).u16string()));
  // The server allots 4 although 3 is requested; the store statement must use 4.
  link_.allotted = 4;
  link_.rows[4] = {"jpg", jpeg_};
  const size_t before = link_.queries.size();
  ASSERT_TRUE(s.Upload(3));
  ASSERT_EQ(1u, link_.calls.size());
  // The allotment call carries the key 7, the second argument 9 and the requested position 3.
  EXPECT_EQ("{?=CALL brantle.dbo.cp_client_rec_picc_set(7,9,3)}", link_.calls[0]);
  ASSERT_EQ(1u, link_.uploads.size());
  // ilen is the chosen file's byte count, cext its extension, the account quoted, and npos the
  // allotted 4.
  EXPECT_EQ("UPDATE brantle.dbo.client_rec_picc SET ilen=" + std::to_string(jpeg_.size()) +
                ",cext='jpg',ddate=GETDATE(),cinput='O''Neil',vdata=? WHERE irid=7 AND npos=4",
            link_.uploads[0]);
  // Exactly one more query after the upload, the index refresh, which now lists position 4.
  EXPECT_EQ(before + 1, link_.queries.size());  // the refresh
  EXPECT_EQ((std::vector<uint32_t>{4}), s.Positions());
  // After a store that succeeds, the chosen file is let go.
  EXPECT_FALSE(s.UploadEnabled());
  EXPECT_EQ(0, s.ChosenLength());
}

TEST_F(PictureSessionRules, RefusedPositionsAndFailedStoresAreShown) {
  PictureSession s(link_, env_, 7, 9, 3, true);
  s.Refresh();
  ASSERT_TRUE(s.ChooseFile(Chosen("photo.jpg", jpeg_).u16string()));
  // Allotment codes at or below zero, and 256, are refused with one message, and no bytes go up.
  for (int32_t refused : {-2, -1, 0, 256, -9}) {
    link_.allotted = refused;
    EXPECT_FALSE(s.Upload(1));
    EXPECT_EQ(Text(300029), boxes_.LastText()) << refused;
  }
  EXPECT_TRUE(link_.uploads.empty());

  // The bytes do not arrive: shown with the server's code, not refreshed,
  // the chosen file kept for another try.
  link_.allotted = 1;
  link_.uploadResult = -720;
  const size_t before = link_.queries.size();
  EXPECT_FALSE(s.Upload(1));
  std::u16string expected = Text(713001);
  expected.replace(expected.find(u"%1"), 2, u"-720");
  EXPECT_EQ(expected, boxes_.LastText());
  // After a failed store, no refresh query is sent.
  EXPECT_EQ(before, link_.queries.size());
  EXPECT_TRUE(s.UploadEnabled());
  // An upload result of 0 fails just the same, again without a refresh.
  link_.uploadResult = 0;
  EXPECT_FALSE(s.Upload(1));
  EXPECT_EQ(before, link_.queries.size());
}

TEST_F(PictureSessionRules, ReadOnlyAndViewOnlyKindsNeverUpload) {
  PictureSession readOnly(link_, env_, 7, 9, 3, false);
  readOnly.Refresh();
  EXPECT_FALSE(readOnly.ChooseEnabled());
  EXPECT_FALSE(readOnly.ChooseFile(Chosen("photo.jpg", jpeg_).u16string()));
  EXPECT_FALSE(readOnly.Upload(1));
  // Kinds 1 and 6 let a file be chosen, but with no allotment statement Upload returns false
  // without a message.
  for (int kind : {1, 6}) {
    PictureSession viewOnly(link_, env_, 7, 9, kind, true);
    viewOnly.Refresh();
    ASSERT_TRUE(viewOnly.ChooseFile(Chosen("photo.jpg", jpeg_).u16string()));
    EXPECT_FALSE(viewOnly.Upload(1));
  }
  EXPECT_TRUE(link_.calls.empty());
  EXPECT_TRUE(link_.uploads.empty());
  EXPECT_EQ(0u, boxes_.Count());
  // The caption text is chosen by kind: kind 0 has none, and kinds 3 and 6 share one.
  EXPECT_EQ(0, PictureSession(link_, env_, 1, 0, 0, true).CaptionTextId());
  EXPECT_EQ(300010, PictureSession(link_, env_, 1, 0, 2, true).CaptionTextId());
  EXPECT_EQ(300011, PictureSession(link_, env_, 1, 0, 3, true).CaptionTextId());
  EXPECT_EQ(300011, PictureSession(link_, env_, 1, 0, 6, true).CaptionTextId());
}

TEST_F(PictureSessionRules, OnlyPlainPictureFilesGoToTheDesktop) {
  const fs::path picture = Chosen("a.jpg", jpeg_);
  ::chmod(picture.c_str(), 0644);
  // A regular picture file with no execute bit may be opened with the desktop.
  EXPECT_TRUE(pictures::MayOpenWithDesktop(picture.string()));
  ::chmod(picture.c_str(), 0755);
  // Any execute bit makes it refused.
  EXPECT_FALSE(pictures::MayOpenWithDesktop(picture.string()));
  const fs::path desktop = Chosen("a.desktop", jpeg_);
  ::chmod(desktop.c_str(), 0644);
  // A name ending in ".desktop" is refused even with a plain mode and picture bytes inside.
  EXPECT_FALSE(pictures::MayOpenWithDesktop(desktop.string()));
  // A missing file and a directory are refused as well.
  EXPECT_FALSE(pictures::MayOpenWithDesktop((folder_ / "none.jpg").string()));
  EXPECT_FALSE(pictures::MayOpenWithDesktop(folder_.string()));
}

// Pictures are decoded off the window's thread while it waits as it does
// for the server.  A JPEG cut short makes the library write its notice of
// the early end: the sink sees which thread decoded, and the window's wait.
TEST_F(PictureSessionRules, PicturesAreDecodedOffTheWindowsThread) {
  // Half a JPEG still decodes to a 320x240 image, but the library logs its notice of the early
  // end, which gives this test its hook.
  const std::string cut = jpeg_.substr(0, jpeg_.size() / 2);
  struct Notice {
    std::thread::id thread;
    int windowWaits;
  };
  std::vector<Notice> notices;
  // The sink runs on the decoding thread, so each push is guarded.
  std::mutex lock;
  // SetLogSink hands back the sink it replaces, which is put back at the end.
  const image::LogSink previous = image::SetLogSink([&](std::string_view) {
    std::lock_guard<std::mutex> guard(lock);
    // The window's thread, asked meanwhile, is inside one wait.
    notices.push_back({std::this_thread::get_id(),
                       platform::CallOnUiThread([] { return platform::WaitForWorkDepth(); })});
  });
  const std::thread::id window = std::this_thread::get_id();
  link_.rows[1] = {"jpg", cut};
  PictureSession s(link_, env_, 7, 0, 3, true);
  s.Refresh();
  struct Step {
    const char* what;
    std::function<bool()> run;
  } steps[] = {
      {"a stored picture", [&] { return s.ShowPosition(1); }},
      {"a chosen file", [&] { return s.ChooseFile(Chosen("cut.jpg", cut).u16string()); }},
  };
  // Each step must log from a thread other than the window's, and the window's thread, inside
  // exactly one wait, must still answer CallOnUiThread.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    notices.clear();
    ASSERT_TRUE(step.run());
    ASSERT_NE(nullptr, s.Picture());
    EXPECT_EQ(320u, s.Picture()->GetWidth());
    EXPECT_EQ(240u, s.Picture()->GetHeight());
    // Exactly one notice per decode.
    ASSERT_EQ(1u, notices.size());
    EXPECT_NE(window, notices[0].thread);
    EXPECT_EQ(1, notices[0].windowWaits);
  }
  image::SetLogSink(previous);
}

}  // namespace
