/*
 * Grabs a camera frame into a DIB file, encodes it as JPEG and stores it on the server for a
 * parcel record. Storing takes two calls: a procedure gives the picture's position, then an UPDATE
 * writes the bytes there. A photo that is not stored is kept as a JPEG whose name carries its
 * record id, position, stamp and second id. For kinds that upload, each capture first resends the
 * kept photos, oldest first; those refused go to a separate folder. If no reply came, the new
 * photo is kept rather than sent. Results go to a status text, and failures also go to a log file.
 */
#include "devices/ParcelCapture.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "common/FieldCheck.h"
#include "common/Json.h"
#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "common/WideText.h"
#include "devices/CaptureWnd.h"
#include "image/RasterImage.h"
#include "platform/ProgramEnding.h"
#include "server/ServerLink.h"

namespace {

// Kind, caption, default position and whether a capture uploads. Only kinds 3 to 6 upload. SetKind
// takes its position from this table.
constexpr CaptureKindEntry kKinds[] = {
    {0, u"物品定义", 3, false},  {1, u"物品入库", 10, false}, {2, u"转发到件", 1, false},
    {3, u"快递录单", 1, true},   {4, u"快递补单", 5, true},   {5, u"快递发送", 20, true},
    {6, u"快递扫描", 50, true},
};

constexpr int kJpegQuality = 90;

// Status texts (the first names the waybill, the second a detail).
constexpr int kTextStored = 704000;
constexpr int kTextNotEncoded = 704001;
constexpr int kTextNoPosition = 704002;
constexpr int kTextPositionRefused = 704003;
constexpr int kTextNotStored = 704004;
constexpr int kTextNoFrame = 704005;
constexpr int kTextNoCamera = 704006;
constexpr int kTextNoWaybill = 704007;
constexpr int kTextKept = 704008;
constexpr int kTextNotSent = 724000;

constexpr char kKeptExtension[] = ".jpg";

// The digits and minus sign are ASCII, so widening each char gives the same text.
std::u16string Number(long long value) {
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

// The statement reply's "ReturnValue", or the transfer result when no
// reply came.
int ReplyCode(int sent, const std::string& reply) {
  // A transfer result of 0 or below is passed back as the code itself. A reply without
  // "ReturnValue" reads as 0.
  return sent > 0 ? JsonGetInt("ReturnValue", reply, 0) : sent;
}

// "yyMMddHHmmss" of a moment, local time.
std::string Stamp(std::time_t when) {
  // Twelve digits, two each for year, month, day, hour, minute and second, which
  // ParseKeptPictureName demands. Sorting them as text sorts them in time order within one
  // century.
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  std::strftime(text, sizeof text, "%y%m%d%H%M%S", &local);
  return text;
}

// The whole text must be a number. "12x" fails because the parse stops before the end, and a value
// beyond int32 fails with a range error.
bool ReadInt(std::string_view text, int32_t& out) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

// An empty file still returns true; SendKeptPictures skips empty files itself.
bool ReadFileBytes(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

// Reads the name KeepPicture writes, "<recordId>_<position>_<stamp>_<secondId>.jpg". For example,
// "17_3_<12 digits>_5.jpg" gives record 17, position 3 and second id 5. A ".jpg.part" file does
// not end in ".jpg", so a half-written copy is never listed.
bool ParseKeptPictureName(std::string_view name, KeptPicture& out) {
  const std::string_view ext = kKeptExtension;
  if (name.size() <= ext.size() || name.substr(name.size() - ext.size()) != ext) return false;
  name.remove_suffix(ext.size());
  std::string_view parts[4];
  for (int i = 0; i < 4; ++i) {
    // The first three parts end at an underscore. The fourth takes the rest, so a further
    // underscore makes its number fail to parse.
    const size_t cut = i < 3 ? name.find('_') : name.size();
    if (cut == std::string_view::npos) return false;
    parts[i] = name.substr(0, cut);
    name.remove_prefix(i < 3 ? cut + 1 : cut);
  }
  if (parts[2].size() != 12 || parts[2].find_first_not_of("0123456789") != std::string_view::npos)
    return false;
  KeptPicture picture;
  // Only the record id must be positive; negative positions or second ids parse. `out` is written
  // only when every part passed.
  if (!ReadInt(parts[0], picture.recordId) || !ReadInt(parts[1], picture.position) ||
      !ReadInt(parts[3], picture.secondId) || picture.recordId <= 0)
    return false;
  picture.stamp = std::string(parts[2]);
  out = std::move(picture);
  return true;
}

// Null for a kind not in the table, such as -1.
const CaptureKindEntry* FindCaptureKind(int kind) {
  for (const CaptureKindEntry& entry : kKinds)
    if (entry.kind == kind) return &entry;
  return nullptr;
}

// Three ints of at most 11 characters each, plus the fixed text, fit in 128 bytes.
std::string BuildPictureSlotCall(int32_t recordId, int32_t secondId, int32_t position) {
  char text[128];
  std::snprintf(text, sizeof text, "{?=CALL brantle.dbo.cp_client_rec_picc_set(%d,%d,%d)}",
                recordId, secondId, position);
  return text;
}

// The JPEG goes into the statement as a hex literal, two characters per byte. A 100,000-byte photo
// makes a statement of about 200,000 characters, which the reserve covers along with the fixed
// text and the quoted account.
std::string BuildPictureUpdate(std::string_view jpeg, std::string_view account, int32_t recordId,
                               int32_t position) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  char head[64];
  std::snprintf(head, sizeof head, "UPDATE brantle.dbo.client_rec_picc SET ilen=%d",
                static_cast<int>(jpeg.size()));
  char tail[64];
  std::snprintf(tail, sizeof tail, " WHERE irid=%d AND npos=%d", recordId, position);
  const std::string quoted = QuoteSqlNarrow(account);
  std::string sql;
  sql.reserve(jpeg.size() * 2 + quoted.size() + 160);
  sql += head;
  sql += ",cext='jpg',ddate=GETDATE(),cinput='";
  sql += quoted;
  sql += "',vdata=0x";
  for (unsigned char byte : jpeg) {
    // High nibble first: 0x0A becomes "0A".
    sql += kHex[byte >> 4];
    sql += kHex[byte & 0x0F];
  }
  sql += tail;
  return sql;
}

CParcelCapture::CParcelCapture(serverlink::ProcedureSender send,
                               std::function<std::string()> account, std::string programFolder)
    : send_(std::move(send)), account_(std::move(account)), programFolder_(std::move(programFolder)) {}

// An unknown kind keeps the previous position.
void CParcelCapture::SetKind(int kind) {
  kind_ = kind;
  if (const CaptureKindEntry* entry = FindCaptureKind(kind)) position_ = entry->position;
  status_.clear();
}

std::u16string CParcelCapture::Caption() const {
  std::u16string caption = u"图像捕捉";
  if (const CaptureKindEntry* entry = FindCaptureKind(kind_)) {
    caption += u" - ";
    caption += entry->name;
  }
  return caption;
}

void CParcelCapture::SetParcel(int32_t recordId, int32_t secondId, std::string number) {
  recordId_ = recordId;
  secondId_ = secondId;
  number_ = std::move(number);
}

// Each path is plain concatenation, so programFolder_ must end in its separator.
std::string CParcelCapture::PicturePath() const { return programFolder_ + "DATA/cappic.dib"; }

std::string CParcelCapture::LogPath() const { return programFolder_ + "LOG_ZIZ/capture.log"; }

std::string CParcelCapture::KeptFolder() const { return programFolder_ + "DATA/CAPKEPT/"; }

std::string CParcelCapture::RefusedFolder() const { return programFolder_ + "DATA/CAPREFUSED/"; }

// With no number, the record id stands in, e.g. "#17".
std::u16string CParcelCapture::WaybillText() const {
  if (!number_.empty()) return WideFromGbk(number_);
  return u"#" + Number(recordId_);
}

// %1 is the waybill and %2 the detail. When a copy was kept, the status names the kept file
// instead, while the log keeps the original text plus the kept path. Only failures are logged.
void CParcelCapture::Report(int textId, std::u16string_view detail, bool failure,
                            const std::string& kept) {
  std::u16string text = AppLanguage().Text(textId);
  ReplaceAllW(text, u"%1", WaybillText());
  ReplaceAllW(text, u"%2", detail);
  status_ = text;
  if (!kept.empty()) {
    status_ = AppLanguage().Text(kTextKept);
    ReplaceAllW(status_, u"%1", WaybillText());
    // Kept names are made only of digits, underscores and ".jpg", so widening char by char is
    // exact.
    const std::string name = std::filesystem::path(kept).filename().string();
    ReplaceAllW(status_, u"%2", std::u16string(name.begin(), name.end()));
  }
  if (!failure) return;
  // The program's log keeps every photo that was not stored.
  char ids[64];
  std::snprintf(ids, sizeof ids, " [irid %d, kind %d, position %d]", recordId_, kind_, position_);
  std::string line = Utf8FromWide(text) + ids;
  if (!kept.empty()) line += " kept in " + kept;
  WriteLog(line);
}

void CParcelCapture::WriteLog(const std::string& line) {
  std::error_code error;
  // Errors are ignored. If the log cannot be opened, the line is silently lost.
  std::filesystem::create_directories(programFolder_ + "LOG_ZIZ", error);
  std::ofstream log(LogPath(), std::ios::binary | std::ios::app);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local);
  log << stamp << line << "\n";
}

// The checks run in order: kind, record, window, position 1..255, then grab. The grab writes
// PicturePath, which SendPicture reads back. On success the return value is the record id, even
// when the upload then failed; that outcome is in the status and lastUpload_.
int CParcelCapture::Capture(CCaptureWnd* window) {
  status_.clear();
  if (kind_ == -1) return kCaptureNoKind;
  if (recordId_ <= 0) {
    Report(kTextNoWaybill, {}, false);
    return kCaptureNoRecord;
  }
  if (window == nullptr) {
    Report(kTextNoCamera, {}, true);
    return kCaptureNoWindow;
  }
  if (position_ < 1 || position_ > 255) return kCaptureBadPosition;
  if (window->GrabToDib(PicturePath()) == 0) {
    Report(kTextNoFrame, {}, true);
    return kCaptureGrabFailed;
  }
  const CaptureKindEntry* entry = FindCaptureKind(kind_);
  if (entry != nullptr && entry->uploads) {
    // Kept photos go first, oldest first. If one got no reply, the new photo is kept unsent
    // instead of waiting on the server again.
    const KeptRound round = SendKeptPictures();
    UploadPicture(!round.unanswered);
  }
  return recordId_;
}

UploadOutcome CParcelCapture::UploadPicture(bool send) {
  lastUpload_ = SendPicture(send);
  return lastUpload_;
}

// Encode allocates the block, and the unique_ptr frees it with std::free on every return path
// after this point.
UploadOutcome CParcelCapture::SendPicture(bool send) {
  // 1, 2: the picture as JPEG.
  CRasterImage image(PicturePath().c_str(), FormatUnknown);
  uint8_t* block = nullptr;
  size_t size = 0;
  if (image.IsValid()) {
    image.SetJpegQuality(kJpegQuality);
    if (!image.Encode(block, size, FormatJpeg)) block = nullptr;
  }
  if (block == nullptr) {
    UploadOutcome outcome;
    outcome.result = UploadOutcome::Result::NotEncoded;
    Report(kTextNotEncoded, {}, true);
    return outcome;
  }
  std::unique_ptr<uint8_t, decltype(&std::free)> owned(block, &std::free);
  const std::string_view jpeg(reinterpret_cast<const char*>(owned.get()), size);

  // Marked unanswered so the caller can tell that the server was never asked.
  if (!send) {
    UploadOutcome outcome;
    outcome.result = UploadOutcome::Result::NotSent;
    outcome.bytes = jpeg.size();
    outcome.unanswered = true;
    outcome.kept = KeepPicture(jpeg);
    Report(kTextNotSent, {}, true, outcome.kept);
    return outcome;
  }
  // Every failure keeps the JPEG for a later round. The number shown is the position the server
  // gave, or the reply or transfer code.
  UploadOutcome outcome = StoreJpeg(jpeg, recordId_, secondId_, position_);
  switch (outcome.result) {
    case UploadOutcome::Result::Stored:
      Report(kTextStored, Number(outcome.position), false);
      return outcome;
    case UploadOutcome::Result::NoPosition:
      outcome.kept = KeepPicture(jpeg);
      Report(kTextNoPosition, Number(outcome.position), true, outcome.kept);
      return outcome;
    case UploadOutcome::Result::PositionRefused:
      outcome.kept = KeepPicture(jpeg);
      Report(kTextPositionRefused, Number(outcome.position), true, outcome.kept);
      return outcome;
    default:
      outcome.kept = KeepPicture(jpeg);
      Report(kTextNotStored, Number(outcome.position), true, outcome.kept);
      return outcome;
  }
}

// The position the procedure returns can differ from the one asked for; the bytes go to the
// returned one. Both the new photo and resent kept photos use this path.
UploadOutcome CParcelCapture::StoreJpeg(std::string_view jpeg, int32_t recordId, int32_t secondId,
                                        int32_t position) {
  UploadOutcome outcome;
  outcome.bytes = jpeg.size();
  // 3, 4: the position.
  const uint32_t slotTypes[] = {AcsTypeEntry(kSqlCSLong)};
  serverlink::ProcedureResult slot;
  std::string reply;
  const int sent = send_(BuildPictureSlotCall(recordId, secondId, position), slotTypes, reply);
  // Only a failed transfer counts as unanswered. A reply that is not a one-column procedure result
  // still counts as answered, so a kept copy is moved aside.
  if (sent <= 0 || !serverlink::ReadProcedureReply(reply, 1, slot)) {
    outcome.result = UploadOutcome::Result::NoPosition;
    outcome.position = ReplyCode(sent, reply);
    outcome.unanswered = sent <= 0;
    return outcome;
  }
  outcome.position = slot.code;
  // Codes 0 to 255 are accepted as positions; anything else, e.g. a negative error code, is a
  // refusal.
  if (slot.code < 0 || slot.code > 255) {
    outcome.result = UploadOutcome::Result::PositionRefused;
    return outcome;
  }

  // 5, 6: the bytes; the statement ran when its reply says so.
  const std::string update = BuildPictureUpdate(jpeg, account_ ? account_() : std::string(),
                                                recordId, slot.code);
  reply.clear();
  const int stored = send_(update, {}, reply);
  // Only exactly 1 counts as stored. A reply without "ReturnValue" reads 0 and fails.
  if (ReplyCode(stored, reply) != 1) {
    outcome.result = UploadOutcome::Result::NotStored;
    outcome.position = ReplyCode(stored, reply);
    outcome.unanswered = stored <= 0;
    return outcome;
  }
  outcome.result = UploadOutcome::Result::Stored;
  return outcome;
}

// Returns the kept path, or an empty string when it could not be written. The name uses the
// current record, requested position and second id.
std::string CParcelCapture::KeepPicture(std::string_view jpeg) {
  std::error_code error;
  std::filesystem::create_directories(KeptFolder(), error);
  // A name of its own: a later second when one of the same second exists.
  std::time_t when = std::time(nullptr);
  std::string path;
  // A stamp already taken moves one second on, for up to 1000 tries.
  for (int tries = 0; tries < 1000; ++tries, ++when) {
    char name[96];
    std::snprintf(name, sizeof name, "%d_%d_%s_%d%s", recordId_, position_, Stamp(when).c_str(),
                  secondId_, kKeptExtension);
    path = KeptFolder() + name;
    if (!std::filesystem::exists(path, error)) break;
  }
  // Written whole under a passing name, then given its own.
  const std::string part = path + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(jpeg.data(), static_cast<std::streamsize>(jpeg.size()));
    out.flush();
    if (!out) {
      std::filesystem::remove(part, error);
      return {};
    }
  }
  std::filesystem::rename(part, path, error);
  if (error) {
    std::filesystem::remove(part, error);
    return {};
  }
  return path;
}

// A missing folder gives an empty list. Files outside the name pattern are ignored. Sorting by
// stamp sends the oldest first, and ties are broken by path.
std::vector<KeptPicture> CParcelCapture::KeptPictures() const {
  std::vector<KeptPicture> kept;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(KeptFolder(), error)) {
    KeptPicture picture;
    if (!entry.is_regular_file(error) ||
        !ParseKeptPictureName(entry.path().filename().string(), picture))
      continue;
    picture.path = entry.path().string();
    kept.push_back(std::move(picture));
  }
  std::sort(kept.begin(), kept.end(), [](const KeptPicture& a, const KeptPicture& b) {
    return a.stamp != b.stamp ? a.stamp < b.stamp : a.path < b.path;
  });
  return kept;
}

// Keeps the file name. Returns the new path, or an empty string when the rename failed, leaving
// the file where it was.
std::string CParcelCapture::MoveAside(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(RefusedFolder(), error);
  const std::string target = RefusedFolder() + std::filesystem::path(path).filename().string();
  std::filesystem::rename(path, target, error);
  return error ? std::string() : target;
}

// Stored copies are deleted. Unreadable or empty files stay for a later round. A refused copy is
// moved aside so it is not retried.
CParcelCapture::KeptRound CParcelCapture::SendKeptPictures() {
  KeptRound round;
  for (const KeptPicture& picture : KeptPictures()) {
    // Once the program ends the rest stay kept for its next start.
    if (platform::ProgramEnding()) break;
    std::string jpeg;
    if (!ReadFileBytes(picture.path, jpeg) || jpeg.empty()) continue;
    const UploadOutcome outcome =
        StoreJpeg(jpeg, picture.recordId, picture.secondId, picture.position);
    char ids[96];
    std::snprintf(ids, sizeof ids, " [irid %d, position %d]", picture.recordId, outcome.position);
    if (outcome.result == UploadOutcome::Result::Stored) {
      std::error_code error;
      std::filesystem::remove(picture.path, error);
      WriteLog("kept " + picture.path + " stored" + ids);
      ++round.stored;
      continue;
    }
    // No reply at all: the server is out of reach, the rest waits too.
    if (outcome.unanswered) {
      WriteLog("kept " + picture.path + " not stored again, no reply" + ids);
      round.unanswered = true;
      break;
    }
    // Answered and refused: sending it again would be refused again.
    const std::string moved = MoveAside(picture.path);
    if (moved.empty()) {
      WriteLog("kept " + picture.path + " refused, could not be moved aside" + ids);
      continue;
    }
    WriteLog("kept " + picture.path + " refused, moved to " + moved + ids);
    ++round.refused;
  }
  return round;
}
