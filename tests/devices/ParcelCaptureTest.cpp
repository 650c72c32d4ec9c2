// What a capture does, against a server that answers as the test says: the
// codes of a capture that cannot run, the kinds, the statements (the
// update grows with the picture, the account is quoted), and every failed
// upload shown with its waybill and kept in the program's log, without a
// message box.

#include <gtest/gtest.h>

#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/Json.h"
#include "devices/CaptureWnd.h"
#include "devices/ParcelCapture.h"
#include "image/RasterImage.h"
#include "platform/MessageBox.h"
#include "tests/LanguageFiles.h"
#include "tests/TempFolder.h"
#include "tests/devices/FakeFrameSource.h"

namespace {

using cameratest::FakeFrameSource;

// A reply of a procedure with one result column.
std::string ProcedureReply(int code) {
  return "{\"ReturnValue\":1,\"iTotal\":1,\"bEnd\":true,\"List\":[{\"0\":" +
         std::to_string(code) + "}]}";
}

class ParcelCaptureTest : public testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    ASSERT_TRUE(testsupport::LoadRepositoryLanguageOnce("parcel-capture"));
    std::filesystem::create_directories(folder_ / "DATA");
    capture_ = std::make_unique<CParcelCapture>(
        [this](std::string_view sql, std::span<const uint32_t> types, std::string& reply) {
          sent_.push_back({std::string(sql), types.size()});
          const size_t n = sent_.size() - 1;
          reply = n < replies_.size() ? replies_[n] : std::string();
          return n < results_.size() ? results_[n] : static_cast<int>(reply.size());
        },
        [] { return std::string("O'Neil"); }, folder_.string() + "/");
    window_ = std::make_unique<CCaptureWnd>(source_, 0, 0, 320, 240, &parent_, u"", 100, 10);
    ASSERT_EQ(1, window_->Connect(-1));
  }
  std::string Log() const {
    std::ifstream in(folder_ / "LOG_ZIZ" / "capture.log", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  struct Sent {
    std::string sql;
    size_t types;
  };
  static std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The JPEG of the grabbed picture as an upload encodes it.
  std::string ExpectedJpeg() const {
    CRasterImage grabbed(capture_->PicturePath().c_str(), FormatUnknown);
    if (!grabbed.IsValid()) return {};
    grabbed.SetJpegQuality(90);
    uint8_t* block = nullptr;
    size_t size = 0;
    if (!grabbed.Encode(block, size, FormatJpeg)) return {};
    std::string jpeg(reinterpret_cast<const char*>(block), size);
    std::free(block);
    return jpeg;
  }
  // The hex digits of an update's bytes.
  static std::string HexOf(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char byte : bytes) {
      hex += kHex[byte >> 4];
      hex += kHex[byte & 0x0F];
    }
    return hex;
  }

  std::vector<Sent> sent_;
  std::vector<std::string> replies_;
  std::vector<int> results_;  // transfer results; default: the reply's length
  QWidget parent_;
  FakeFrameSource source_;
  platform::RecordingMessageBoxService boxes_;
  platform::ScopedMessageBoxService scope_{&boxes_};
  std::unique_ptr<CParcelCapture> capture_;
  std::unique_ptr<CCaptureWnd> window_;
};

TEST_F(ParcelCaptureTest, KindsGiveCaptionAndPosition) {
  struct Case {
    int kind;
    const char16_t* caption;
    int position;
  } cases[] = {{0, u"图像捕捉 - 物品定义", 3},  {1, u"图像捕捉 - 物品入库", 10},
               {2, u"图像捕捉 - 转发到件", 1},  {3, u"图像捕捉 - 快递录单", 1},
               {4, u"图像捕捉 - 快递补单", 5},  {5, u"图像捕捉 - 快递发送", 20},
               {6, u"图像捕捉 - 快递扫描", 50}, {-1, u"图像捕捉", 50}};
  EXPECT_EQ(10, capture_->Position()) << "before any kind";
  for (const Case& c : cases) {
    capture_->SetKind(c.kind);
    EXPECT_EQ(c.caption, capture_->Caption()) << c.kind;
    EXPECT_EQ(c.position, capture_->Position()) << c.kind;
  }
}

TEST_F(ParcelCaptureTest, StatementsOfTheUpload) {
  EXPECT_EQ("{?=CALL brantle.dbo.cp_client_rec_picc_set(74003,2,20)}",
            BuildPictureSlotCall(74003, 2, 20));
  EXPECT_EQ("UPDATE brantle.dbo.client_rec_picc SET ilen=3,cext='jpg',ddate=GETDATE(),"
            "cinput='O''Neil',vdata=0xFFD80A WHERE irid=12 AND npos=5",
            BuildPictureUpdate(std::string("\xFF\xD8\x0A", 3), "O'Neil", 12, 5));
  // 1,000 bytes: 2,000 digits; 200,000 bytes are written whole.
  for (size_t bytes : {size_t{1000}, size_t{200000}}) {
    std::string jpeg(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i) jpeg[i] = static_cast<char>(i * 7);
    const std::string sql = BuildPictureUpdate(jpeg, "admin", 1, 1);
    const size_t from = sql.find("vdata=0x") + 8;
    const size_t to = sql.find(" WHERE irid=1 AND npos=1");
    ASSERT_NE(std::string::npos, to);
    EXPECT_EQ(bytes * 2, to - from) << bytes;
    EXPECT_EQ("00070E151C", sql.substr(from, 10));
    EXPECT_EQ(std::string::npos, sql.substr(from, to - from).find_first_not_of("0123456789ABCDEF"));
    EXPECT_EQ("UPDATE brantle.dbo.client_rec_picc SET ilen=" + std::to_string(bytes) + ",",
              sql.substr(0, sql.find(',') + 1));
  }
}

TEST_F(ParcelCaptureTest, ACaptureThatCannotRunSendsNothing) {
  const std::string picture = capture_->PicturePath();
  // No kind.
  capture_->SetParcel(74003, 2, "BR74000003");
  EXPECT_EQ(kCaptureNoKind, capture_->Capture(window_.get()));
  EXPECT_TRUE(capture_->StatusText().empty());
  capture_->SetKind(3);
  // Positions 0 and 300: nothing at all, not even a word.
  for (int position : {0, 300, -1, 256}) {
    capture_->SetPosition(position);
    EXPECT_EQ(kCaptureBadPosition, capture_->Capture(window_.get())) << position;
    EXPECT_TRUE(capture_->StatusText().empty()) << position;
  }
  capture_->SetPosition(1);
  // No waybill yet.
  capture_->SetParcel(0, 0, "");
  EXPECT_EQ(kCaptureNoRecord, capture_->Capture(window_.get()));
  EXPECT_EQ(u"没有运单，未拍照", capture_->StatusText());
  // No camera: the save's photo is lost, so the operator hears of it.
  capture_->SetParcel(74003, 2, "BR74000003");
  EXPECT_EQ(kCaptureNoWindow, capture_->Capture(nullptr));
  EXPECT_EQ(u"BR74000003 未拍照：没有摄像头", capture_->StatusText());
  // The grab fails: no file, no upload.
  source_.failingGrabStep = 2;
  EXPECT_EQ(kCaptureGrabFailed, capture_->Capture(window_.get()));
  EXPECT_EQ(u"BR74000003 未拍照：没有图像", capture_->StatusText());
  EXPECT_FALSE(std::filesystem::exists(picture));
  EXPECT_TRUE(sent_.empty());
  EXPECT_EQ(0u, boxes_.Count());
  const std::string log = Log();
  EXPECT_NE(std::string::npos, log.find("BR74000003 未拍照：没有摄像头 [irid 74003, kind 3, position 1]"))
      << log;
  EXPECT_NE(std::string::npos, log.find("BR74000003 未拍照：没有图像")) << log;
}

TEST_F(ParcelCaptureTest, KindsWithoutUploadKeepThePictureInTheFile) {
  capture_->SetKind(1);
  capture_->SetParcel(5, 0, "");
  EXPECT_EQ(5, capture_->Capture(window_.get()));
  EXPECT_TRUE(std::filesystem::exists(capture_->PicturePath()));
  EXPECT_TRUE(sent_.empty());
  EXPECT_TRUE(capture_->StatusText().empty());
}

TEST_F(ParcelCaptureTest, AStoredPictureIsShownWithItsPosition) {
  capture_->SetKind(4);
  capture_->SetParcel(74004, 2, "BR74000004");
  replies_ = {ProcedureReply(6), "{\"ReturnValue\":1,\"iTotal\":0,\"bEnd\":true}"};
  EXPECT_EQ(74004, capture_->Capture(window_.get()));
  ASSERT_EQ(2u, sent_.size());
  EXPECT_EQ("{?=CALL brantle.dbo.cp_client_rec_picc_set(74004,2,5)}", sent_[0].sql);
  EXPECT_EQ(1u, sent_[0].types);
  EXPECT_EQ(0u, sent_[1].types);
  EXPECT_NE(std::string::npos, sent_[1].sql.find("cinput='O''Neil',vdata=0xFFD8"));
  EXPECT_EQ(" WHERE irid=74004 AND npos=6", sent_[1].sql.substr(sent_[1].sql.size() - 28));
  EXPECT_EQ(u"BR74000004 已存入位置 6", capture_->StatusText());
  EXPECT_TRUE(Log().empty());
}

TEST_F(ParcelCaptureTest, EveryFailedUploadIsShownAndLogged) {
  struct Case {
    const char* name;
    std::vector<std::string> replies;
    std::vector<int> results;
    bool wideFrame;  // a frame the JPEG encoder refuses
    UploadOutcome::Result result;
    size_t requests;
    const char16_t* status;
  } cases[] = {
      {"no reply", {""}, {-7}, false, UploadOutcome::Result::NoPosition, 1,
       u"#74005 未存：没有位置（-7）"},
      {"server error", {"{\"ReturnValue\":-406}"}, {}, false, UploadOutcome::Result::NoPosition, 1,
       u"#74005 未存：没有位置（-406）"},
      {"all taken", {ProcedureReply(-2)}, {}, false, UploadOutcome::Result::PositionRefused, 1,
       u"#74005 未存：位置被拒（-2）"},
      {"beyond 255", {ProcedureReply(256)}, {}, false, UploadOutcome::Result::PositionRefused, 1,
       u"#74005 未存：位置被拒（256）"},
      {"update refused", {ProcedureReply(1), "{\"ReturnValue\":-406}"}, {}, false,
       UploadOutcome::Result::NotStored, 2, u"#74005 未存：更新失败（-406）"},
      {"update lost", {ProcedureReply(1), ""}, {60, -5}, false, UploadOutcome::Result::NotStored, 2,
       u"#74005 未存：更新失败（-5）"},
      {"not encodable", {}, {}, true, UploadOutcome::Result::NotEncoded, 0,
       u"#74005 未存：图像无法编码"},
  };
  capture_->SetKind(5);
  for (const Case& c : cases) {
    std::filesystem::remove(folder_ / "LOG_ZIZ" / "capture.log");
    std::filesystem::remove_all(capture_->KeptFolder());
    sent_.clear();
    replies_ = c.replies;
    results_ = c.results;
    source_.frame = c.wideFrame ? cameratest::TestFrame(70000, 2) : cameratest::TestFrame();
    // The hand-over page names only the record id.
    capture_->SetParcel(74005, 3, "");
    EXPECT_EQ(74005, capture_->Capture(window_.get())) << c.name;
    EXPECT_EQ(c.requests, sent_.size()) << c.name;
    EXPECT_EQ(c.result, capture_->LastUpload().result) << c.name;
    const std::string log = Log();
    const std::vector<KeptPicture> kept = capture_->KeptPictures();
    if (c.wideFrame) {
      // Nothing was encoded: nothing to keep.
      EXPECT_EQ(c.status, capture_->StatusText()) << c.name;
      EXPECT_TRUE(kept.empty()) << c.name;
      EXPECT_NE(std::string::npos,
                log.find(Utf8FromWide(c.status) + " [irid 74005, kind 5, position 20]\n"))
          << c.name << ": " << log;
      continue;
    }
    // The JPEG that was sent is kept, and both the status and the log name
    // its file.
    ASSERT_EQ(1u, kept.size()) << c.name;
    EXPECT_EQ(kept[0].path, capture_->LastUpload().kept) << c.name;
    EXPECT_EQ(74005, kept[0].recordId);
    EXPECT_EQ(20, kept[0].position);
    EXPECT_EQ(3, kept[0].secondId);
    const std::string name = std::filesystem::path(kept[0].path).filename().string();
    EXPECT_EQ("74005_20_", name.substr(0, 9)) << name;
    EXPECT_EQ(u"未存，已留存 " + std::u16string(name.begin(), name.end()),
              capture_->StatusText())
        << c.name;
    EXPECT_NE(std::string::npos, log.find(Utf8FromWide(c.status) +
                                          " [irid 74005, kind 5, position 20] kept in " +
                                          kept[0].path + "\n"))
        << c.name << ": " << log;
    EXPECT_EQ(capture_->KeptFolder() + name, kept[0].path);
    EXPECT_EQ(ExpectedJpeg(), FileText(kept[0].path)) << c.name;
  }
  EXPECT_EQ(0u, boxes_.Count());
}

TEST(KeptPictureName, ReadsWaybillPositionTimeAndCustomer) {
  KeptPicture kept;
  ASSERT_TRUE(ParseKeptPictureName("74005_20_261212033942_3.jpg", kept));
  EXPECT_EQ(74005, kept.recordId);
  EXPECT_EQ(20, kept.position);
  EXPECT_EQ("261212033942", kept.stamp);
  EXPECT_EQ(3, kept.secondId);
  ASSERT_TRUE(ParseKeptPictureName("9_1_261212033942_-4.jpg", kept));
  EXPECT_EQ(-4, kept.secondId);
  for (const char* name :
       {"74005_20_261212033942_3.jpg.part", "74005_20_261212033942_3.png",
        "74005_20_26121203394_3.jpg", "74005_20_261212033942.jpg",
        "0_20_261212033942_3.jpg", "x_20_261212033942_3.jpg",
        "74005_20_26121203394x_3.jpg", "74005_20_261212033942_3_4.jpg", ".jpg"})
    EXPECT_FALSE(ParseKeptPictureName(name, kept)) << name;
}

// Kept photographs go again, oldest first, before the next capture's own
// upload; a file goes only when its bytes were stored.  One the server
// answered and refused is moved to the refused folder and logged once, and
// never sent again; a server out of reach ends the round, and the parcel's
// own JPEG is then kept without a request of its own.
TEST_F(ParcelCaptureTest, KeptPicturesAreSentAgainBeforeTheNextUpload) {
  const std::string refused = "{\"ReturnValue\":-406}";
  const std::string done = "{\"ReturnValue\":1,\"iTotal\":0,\"bEnd\":true}";
  capture_->SetKind(3);
  // The first parcel's update is refused: its JPEG is kept.
  replies_ = {ProcedureReply(1), refused};
  capture_->SetParcel(74021, 7, "");
  capture_->Capture(window_.get());
  ASSERT_EQ(UploadOutcome::Result::NotStored, capture_->LastUpload().result);
  ASSERT_EQ(2u, sent_.size());
  const std::string first = ExpectedJpeg();
  ASSERT_EQ(1u, capture_->KeptPictures().size());
  const std::string firstName =
      std::filesystem::path(capture_->KeptPictures()[0].path).filename().string();

  // The second capture sends it again and the server refuses it again (one
  // case per way of refusing): it moves aside; the second parcel's own
  // update is refused too and kept.
  struct Refusal {
    const char* name;
    std::string slotReply, updateReply;
    size_t requests;  // for the kept one
    int code;
  } refusals[] = {
      {"no usable position", "{\"ReturnValue\":-406}", "", 1, -406},
      {"position refused", ProcedureReply(-1), "", 1, -1},
      {"update refused", ProcedureReply(1), refused, 2, -406},
  };
  std::string second;
  for (const Refusal& r : refusals) {
    std::filesystem::remove_all(capture_->RefusedFolder());
    std::filesystem::remove_all(capture_->KeptFolder());
    std::filesystem::remove(folder_ / "LOG_ZIZ" / "capture.log");
    std::filesystem::create_directories(capture_->KeptFolder());
    {
      std::ofstream(capture_->KeptFolder() + firstName, std::ios::binary) << first;
    }
    sent_.clear();
    replies_ = {r.slotReply};
    if (r.requests == 2) replies_.push_back(r.updateReply);
    for (const std::string& reply : {ProcedureReply(1), refused}) replies_.push_back(reply);
    source_.frame = cameratest::TestFrame(304, 240);
    capture_->SetParcel(74022, 7, "");
    capture_->Capture(window_.get());
    ASSERT_EQ(r.requests + 2, sent_.size()) << r.name;
    EXPECT_EQ(BuildPictureSlotCall(74021, 7, 1), sent_[0].sql) << r.name;
    EXPECT_EQ(BuildPictureSlotCall(74022, 7, 1), sent_[r.requests].sql) << r.name;
    EXPECT_EQ(UploadOutcome::Result::NotStored, capture_->LastUpload().result) << r.name;
    second = ExpectedJpeg();
    const std::vector<KeptPicture> kept = capture_->KeptPictures();
    ASSERT_EQ(1u, kept.size()) << r.name;
    EXPECT_EQ(74022, kept[0].recordId) << r.name;
    const std::string aside = capture_->RefusedFolder() + firstName;
    EXPECT_EQ(first, FileText(aside)) << r.name;
    const std::string log = Log();
    const std::string line = "kept " + capture_->KeptFolder() + firstName + " refused, moved to " +
                             aside + " [irid 74021, position " + std::to_string(r.code) + "]\n";
    EXPECT_NE(std::string::npos, log.find(line)) << r.name << ": " << log;
    EXPECT_EQ(log.find(line), log.rfind(line)) << r.name << ": logged once\n" << log;
    EXPECT_EQ(std::string::npos, log.find("kept " + aside)) << r.name << ": not sent\n" << log;
  }
  ASSERT_NE(first, second);

  // The server is out of reach: the kept one gets no reply; the third
  // parcel's JPEG is kept at once, without a request of its own.
  sent_.clear();
  replies_ = {""};
  results_ = {-7};
  source_.frame = cameratest::TestFrame(272, 240);
  capture_->SetParcel(74023, 7, "");
  capture_->Capture(window_.get());
  results_.clear();
  ASSERT_EQ(1u, sent_.size());
  EXPECT_EQ(BuildPictureSlotCall(74022, 7, 1), sent_[0].sql);
  EXPECT_EQ(UploadOutcome::Result::NotSent, capture_->LastUpload().result);
  const std::string third = ExpectedJpeg();
  std::vector<KeptPicture> kept = capture_->KeptPictures();
  ASSERT_EQ(2u, kept.size());
  EXPECT_EQ(74023, kept[1].recordId);
  EXPECT_EQ(third, FileText(kept[1].path));
  EXPECT_EQ(kept[1].path, capture_->LastUpload().kept);
  const std::string thirdName = std::filesystem::path(kept[1].path).filename().string();
  EXPECT_EQ(u"未存，已留存 " + std::u16string(thirdName.begin(), thirdName.end()),
            capture_->StatusText());
  EXPECT_NE(std::string::npos,
            Log().find("#74023 未存：服务器没有应答，未发送 [irid 74023, kind 3, position 1] kept in " +
                       kept[1].path + "\n"))
      << Log();

  // Both kept ones are stored, then the parcel's own; the one moved aside
  // is not sent.
  sent_.clear();
  replies_ = {ProcedureReply(2), done, ProcedureReply(1), done, ProcedureReply(4), done};
  source_.frame = cameratest::TestFrame(288, 240);
  capture_->SetParcel(74024, 7, "BR74000024");
  EXPECT_EQ(74024, capture_->Capture(window_.get()));
  ASSERT_EQ(6u, sent_.size());
  EXPECT_EQ(BuildPictureSlotCall(74022, 7, 1), sent_[0].sql);
  EXPECT_EQ(BuildPictureSlotCall(74023, 7, 1), sent_[2].sql);
  EXPECT_EQ(BuildPictureSlotCall(74024, 7, 1), sent_[4].sql);
  auto bytesOf = [](const std::string& sql) {
    const size_t from = sql.find("vdata=0x") + 8;
    return sql.substr(from, sql.find(" WHERE ") - from);
  };
  EXPECT_EQ(HexOf(second), bytesOf(sent_[1].sql));
  EXPECT_NE(std::string::npos, sent_[1].sql.find(" WHERE irid=74022 AND npos=2"));
  EXPECT_EQ(HexOf(third), bytesOf(sent_[3].sql));
  EXPECT_EQ(HexOf(ExpectedJpeg()), bytesOf(sent_[5].sql));
  EXPECT_EQ(u"BR74000024 已存入位置 4", capture_->StatusText());
  EXPECT_TRUE(capture_->KeptPictures().empty());
  EXPECT_TRUE(std::filesystem::exists(capture_->RefusedFolder() + firstName));
  const std::string log = Log();
  EXPECT_NE(std::string::npos, log.find(" stored [irid 74022, position 2]")) << log;
  EXPECT_NE(std::string::npos, log.find(" not stored again, no reply [irid 74022, position -7]")) << log;
  // The refused one was logged once, when it moved, and never tried since.
  EXPECT_EQ(log.find("refused, moved to"), log.rfind("refused, moved to")) << log;

  // A capture of a kind that uploads nothing sends nothing.
  sent_.clear();
  capture_->SetKind(1);
  capture_->Capture(window_.get());
  EXPECT_TRUE(sent_.empty());
  EXPECT_EQ(0u, boxes_.Count());
}

}  // namespace
