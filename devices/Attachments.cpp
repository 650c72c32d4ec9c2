/*
 * Keeps the attachments of records in six kinds of tables: it builds their list, add, delete and
 * data statements, compresses and checks the stored bytes, and writes downloads to disk.
 * AttachmentSession holds one record's list and a small state: Browse chooses a local file
 * (kFileChosen), Pick chooses a listed row (kRowPicked), Act then adds or downloads by that state,
 * and a successful Delete goes back to kNothing. All server work passes through the AttachmentLink
 * interface, which ServerAttachmentLink implements over CServerLink; the account, rights and
 * folders come from EnvironmentOf. An add calls the kind's add procedure for a new id and then
 * uploads the compressed bytes into that row, removing the row again if the upload fails.
 */
#include "devices/Attachments.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <cstdio>

#include "common/FieldCheck.h"
#include "common/Json.h"
#include "common/LanguageTable.h"
#include "common/SafeFileName.h"
#include "common/TextCodec.h"
#include "common/WideText.h"
#include "devices/ServerWork.h"
#include "platform/MessageBox.h"
#include "platform/QtWaitForWork.h"
#include "server/PagedList.h"
#include "server/ServerLink.h"

namespace attachment {

namespace {

// Language ids.
constexpr int kTextCannotOpen = 20031;
constexpr int kTextMessageCaption = 20001;
constexpr int kTextNoRight = 20024;
constexpr int kTextServerError = 20023;
constexpr int kTextAddButton = 340003;
constexpr int kTextDownloadButton = 340004;
// Caption adds the kind to this id, so each kind has its own caption text at this id plus its
// index.
constexpr int kTextKindCaption = 340020;
constexpr int kTextTooLongToOffer = 340030;
constexpr int kTextEmptyFile = 340031;
constexpr int kTextCaptionByText = 340032;
constexpr int kTextCaptionById = 340033;
constexpr int kTextDownloadFailed = 340034;
constexpr int kTextDamaged = 340035;
constexpr int kTextDownloaded = 340036;
constexpr int kTextTooLongToAdd = 340037;
constexpr int kTextCompressFailed = 340038;
constexpr int kTextNotDeletable = 340039;
constexpr int kTextNotOpened = 703000;
constexpr int kTextUploadFailedRemoved = 703001;
constexpr int kTextUploadFailedKept = 703002;

// "xRight" byte 13 of the attachment rights.
constexpr int kRightByte = 13;
// The add and delete rights are two bits of the same rights byte; RightsOf tests both.
constexpr unsigned kAddMask = 0x08;
constexpr unsigned kDeleteMask = 0x04;

// Indexed by kind. Each entry gives the table, its key column, and whether the key is text
// (quoted) or a number (written as digits).
constexpr KindTable kKinds[kKindCount] = {
    {"client_rec_file", "irid", false},     {"ivc_affix", "iiid", false},
    {"client_rec_pack_file", "cawb", true}, {"client_fee_file", "ifid", false},
    {"in_otherfee_file", "iidi", false},    {"out_payment_file", "iido", false},
};

std::string Num(int64_t n) { return std::to_string(n); }

// Takes the text by value and returns the replaced copy, for filling %1, %2 and %3 in language
// texts.
std::u16string Replace(std::u16string text, std::u16string_view mark, std::u16string_view value) {
  ReplaceAllW(text, mark, value);
  return text;
}

std::u16string Text(int id) { return AppLanguage().Text(id); }

std::u16string Wide(const QString& s) { return s.toStdU16String(); }
QString Q(std::u16string_view s) {
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

// The account cut to its 30 bytes, with its quotes doubled.
std::string QuotedAccount(std::string_view accountGbk) {
  std::string account(accountGbk);
  // The account is cut before quoting, so the cut cannot split a doubled quote.
  GbkTruncate(account, kKeyTextBytes);
  return QuoteSqlNarrow(account);
}

std::string QuotedKeyText(const RecordKey& key) {
  return NarrowFieldFromWide(key.text, kKeyTextBytes, true);
}

std::string KeyArgument(const RecordKey& key) {
  // Callers check the kind first; KindTableOf gives null for an unknown kind.
  return KindTableOf(key.kind)->keyIsText ? "'" + QuotedKeyText(key) + "'" : Num(key.id);
}

class ServerAttachmentLink : public AttachmentLink {
 public:
  explicit ServerAttachmentLink(CServerLink& link) : link_(link) {}

  std::string Query(std::string_view sql, const std::vector<uint32_t>& types) override {
    return serverwork::Query(link_, sql, types);
  }
  bool Call(std::string_view sql, serverlink::ProcedureResult& out) override {
    return serverwork::Call(link_, sql, ProcedureTypes(), out);
  }
  int Upload(int32_t length, std::string_view sql, std::string_view bytes) override {
    return serverwork::Upload(link_, length, sql, bytes);
  }
  int Download(int32_t length, std::string_view sql, std::string& out) override {
    // Only downloads run under platform::WaitForWork around the link's own call; the other calls
    // go through the serverwork helpers.
    return platform::WaitForWork([&] { return link_.DownloadData(length, sql, out); });
  }
  std::u16string LastErrorText() override { return link_.LastErrorText(); }

 private:
  CServerLink& link_;
};

bool EndsWithNoCase(std::u16string_view name, std::u16string_view end) {
  if (name.size() < end.size()) return false;
  for (size_t k = 0; k < end.size(); ++k) {
    char16_t c = name[name.size() - end.size() + k];
    // Only ASCII capitals are folded, so the endings compared must be lower case, as kRunnable's
    // are.
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    if (c != end[k]) return false;
  }
  return true;
}

}  // namespace

// The largest compressed size a file of kAddLimit bytes can have; Download refuses stored lengths
// above it without asking the server.
int64_t CompressedLimit() { return static_cast<int64_t>(compressBound(kAddLimit)); }

const KindTable* KindTableOf(int kind) {
  // Gives null for any kind outside 0 to kKindCount - 1, and every statement builder then returns
  // empty text.
  return kind >= 0 && kind < kKindCount ? &kKinds[kind] : nullptr;
}

// ---- statements ----

std::string ListSql(const RecordKey& key) {
  const KindTable* t = KindTableOf(key.kind);
  if (!t) return {};
  // The server answers with the newest id first; Load then reorders the rows by date.
  return std::string("SELECT iid,ilen,izlen,cfile,coper,ddate FROM brantle.dbo.") + t->table +
         " WHERE " + t->keyColumn + "=" + KeyArgument(key) + " ORDER BY iid DESC";
}

std::vector<uint32_t> ListTypes() {
  // One type per column of ListSql, in order; Load reads them by the keys "0" to "5".
  return {AcsTypeEntry(kSqlCSLong), AcsTypeEntry(kSqlCSLong), AcsTypeEntry(kSqlCSLong),
          AcsTypeEntry(kSqlCChar, 256), AcsTypeEntry(kSqlCChar, 32),
          AcsTypeEntry(kSqlCTimestamp)};
}

std::string AddSql(const RecordKey& key, int32_t length, int32_t compressedLength,
                   std::u16string_view fileName, std::string_view accountGbk) {
  const KindTable* t = KindTableOf(key.kind);
  if (!t) return {};
  // The file name is cut to kFileNameBytes as GBK before quoting; Add cuts the listed name the
  // same way.
  std::string name = GbkFromWide(fileName);
  GbkTruncate(name, kFileNameBytes);
  // The procedure's return code is the new row's id when positive; Add treats 0 or less as a
  // refusal.
  return std::string("{?=CALL brantle.dbo.cp_") + t->table + "_add(" + KeyArgument(key) + "," +
         Num(length) + "," + Num(compressedLength) + ",'" + QuoteSqlNarrow(name) + "','','" +
         QuotedAccount(accountGbk) + "')}";
}

std::string DeleteSql(int kind, int32_t iid, std::string_view accountGbk) {
  const KindTable* t = KindTableOf(kind);
  if (!t) return {};
  // Delete reads the return code: 0 or more is success, and -4 and -2 get their own messages.
  return std::string("{?=CALL brantle.dbo.cp_") + t->table + "_del(" + Num(iid) + ",'" +
         QuotedAccount(accountGbk) + "')}";
}

std::vector<uint32_t> ProcedureTypes() { return {AcsTypeEntry(kSqlCSLong)}; }

std::string DataPutSql(int kind, int32_t iid) {
  const KindTable* t = KindTableOf(kind);
  if (!t) return {};
  // The "?" is filled by the upload with the compressed bytes.
  return std::string("UPDATE brantle.dbo.") + t->table + " SET vdata=? WHERE iid=" + Num(iid);
}

std::string DataGetSql(int kind, int32_t iid) {
  const KindTable* t = KindTableOf(kind);
  if (!t) return {};
  return std::string("SELECT vdata FROM brantle.dbo.") + t->table + " WHERE iid=" + Num(iid);
}

// ---- the bytes ----

bool Compress(std::string_view bytes, std::string& out) {
  // compressBound gives the worst case, so a single compress call fits, and the buffer is then cut
  // to the size actually written.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  out.assign(size, '\0');
  if (compress(reinterpret_cast<Bytef*>(out.data()), &size,
               reinterpret_cast<const Bytef*>(bytes.data()),
               static_cast<uLong>(bytes.size())) != Z_OK) {
    out.clear();
    return false;
  }
  out.resize(size);
  return true;
}

bool Uncompress(std::string_view compressed, size_t length, std::string& out) {
  // A stated length above what an add can store is a damaged (or forged)
  // row: no buffer of that size is made.
  out.clear();
  if (length > static_cast<size_t>(kAddLimit)) return false;
  out.assign(length, '\0');
  // The stream must fill exactly the stated length: a stated 1000 with a stream giving 900 fails
  // and leaves out empty.
  uLongf size = static_cast<uLongf>(length);
  const int result = uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                                reinterpret_cast<const Bytef*>(compressed.data()),
                                static_cast<uLong>(compressed.size()));
  if (result != Z_OK || size != length) {
    out.clear();
    return false;
  }
  return true;
}

// ---- files ----

std::u16string BaseName(std::u16string_view path) {
  // Both slash kinds count as separators; a path that ends in one gives an empty name.
  const size_t cut = path.find_last_of(u"/\\");
  return std::u16string(cut == std::u16string_view::npos ? path : path.substr(cut + 1));
}

std::u16string DownloadPath(std::u16string_view desktop, std::u16string_view programFolder,
                            std::u16string_view storedName) {
  // Only the part after the last separator is kept, so the stored name picks no folder of its own.
  const std::u16string name = SafeFileNameW(BaseName(storedName));
  // The desktop is used when it exists as a folder; otherwise the file goes to the program
  // folder's DATA_TEMP, relative when that folder is empty.
  if (!desktop.empty() && QFileInfo(Q(desktop)).isDir()) {
    std::u16string path(desktop);
    if (path.back() != u'/') path += u'/';
    return path + name;
  }
  std::u16string folder(programFolder);
  if (!folder.empty() && folder.back() != u'/') folder += u'/';
  return folder + u"DATA_TEMP/" + name;
}

bool CouldRunAsProgram(std::u16string_view name, std::string_view bytes) {
  static constexpr std::array<std::u16string_view, 24> kRunnable = {
      u".sh",   u".bash", u".zsh",  u".csh",     u".ksh", u".desktop", u".exe", u".com",
      u".bat",  u".cmd",  u".msi",  u".scr",     u".pif", u".run",     u".bin", u".appimage",
      u".py",   u".pl",   u".rb",   u".jar",     u".js",  u".vbs",     u".ps1", u".elf"};
  for (std::u16string_view end : kRunnable)
    if (EndsWithNoCase(name, end)) return true;
  // Beyond the name, the first bytes are checked for a script's "#!", an ELF or MZ header, or a
  // desktop entry.
  if (bytes.substr(0, 2) == "#!") return true;
  if (bytes.substr(0, 4) == std::string_view("\x7f" "ELF", 4)) return true;
  if (bytes.substr(0, 2) == "MZ") return true;
  if (bytes.substr(0, 15) == "[Desktop Entry]") return true;
  return false;
}

bool WriteDownload(const std::u16string& path, std::string_view bytes) {
  const QString target = Q(path);
  const QFileInfo info(target);
  if (!QDir().mkpath(info.absolutePath())) return false;
  // Written beside the target under a name of its own, then renamed over
  // it: a file of that name is replaced whole, and a link of that name is
  // replaced rather than followed.
  const QString temp = info.absolutePath() + "/." + info.fileName() + ".part" +
                       QString::number(static_cast<qint64>(::getpid()));
  // A file left behind under the temporary name is removed first.
  QFile::remove(temp);
  QFile file(temp);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  bool ok = file.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
            static_cast<qint64>(bytes.size());
  ok = file.flush() && ok;
  // Owner read and write, group and others read: the file is never marked executable.
  ok = file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                           QFileDevice::ReadGroup | QFileDevice::ReadOther) &&
       ok;
  file.close();
  const std::string from = temp.toStdString();
  const std::string to = target.toStdString();
  // std::rename replaces the target in one step when both names are on the same file system.
  if (ok && std::rename(from.c_str(), to.c_str()) != 0) ok = false;
  // On any failure the temporary file is removed and the target is left as it was.
  if (!ok) QFile::remove(temp);
  return ok;
}

// ---- the program's link and rights ----

std::unique_ptr<AttachmentLink> MakeServerAttachmentLink(CServerLink& link) {
  return std::make_unique<ServerAttachmentLink>(link);
}

AttachmentRights RightsOf(const CServerLink& link, int kind) {
  (void)kind;  // one pair of rights serves every kind
  AttachmentRights rights;
  rights.add = link.HasRight(kRightByte, kAddMask) != 0;
  rights.remove = link.HasRight(kRightByte, kDeleteMask) != 0;
  return rights;
}

// ---- the session ----

AttachmentSession::Environment AttachmentSession::EnvironmentOf(const CServerLink& link, int kind) {
  Environment env;
  const ServerSession session = link.Session();
  // The GBK account falls back to the user name when it is empty.
  env.accountGbk = session.accountGbk.empty() ? session.userName : session.accountGbk;
  env.rights = RightsOf(link, kind);
  env.desktopFolder = Wide(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
  env.programFolder = Wide(QString::fromLocal8Bit(link.ProgramFolder().c_str()));
  return env;
}

AttachmentSession::AttachmentSession(AttachmentLink& link, AttachmentOpener& opener,
                                     RecordKey key, Environment env)
    : link_(link), opener_(opener), key_(std::move(key)), env_(std::move(env)) {
  // The waybill number is kept as the opener gave it, up to 30 characters.
  if (key_.text.size() > kKeyTextBytes) key_.text.resize(kKeyTextBytes);
}

std::u16string AttachmentSession::Caption() const {
  const std::u16string kindCaption = Text(kTextKindCaption + key_.kind);
  // The text-keyed kind shows its text only; the others add the numeric id as %3.
  if (key_.kind == kKindAwb)
    return Replace(Replace(Text(kTextCaptionByText), u"%1", kindCaption), u"%2", key_.text);
  return Replace(Replace(Replace(Text(kTextCaptionById), u"%1", kindCaption), u"%2", key_.text),
                 u"%3", Wide(QString::number(key_.id)));
}

bool AttachmentSession::Load() {
  deleteShown_ = false;
  rows_.clear();
  if (!KindTableOf(key_.kind)) return false;
  // Read by id however the server cuts its replies, shown newest first; a
  // list read in part is said and not shown.
  static constexpr pagedlist::KeyColumn kKey[] = {{"iid", "0", pagedlist::KeyColumn::kNumber, 0, true}};
  const std::string sql = ListSql(key_);
  std::vector<std::string> added;
  JsonRowIndex row;
  const pagedlist::Outcome outcome = pagedlist::ReadByKey(
      [&](std::string_view after) { return pagedlist::WithWhere(sql, after); },
      [&](const std::string& text, std::string& reply) {
        reply = link_.Query(text, ListTypes());
        return static_cast<int>(reply.size());
      },
      kKey, [&](std::string_view object) {
    row.Reset(object);
    // The raw date text, up to 32 bytes, is kept only for sorting; the shown date is cut to 30
    // characters.
    added.push_back(row.GetString("5", 32));
    AttachmentRow r;
    r.added = row.GetWString("5", 30);
    r.iid = row.GetInt("0", 0);
    r.fileName = row.GetWString("3", 255);
    r.length = row.GetInt("1", 0);
    r.account = row.GetWString("4", 255);
    r.compressedLength = row.GetInt("2", 0);
    rows_.push_back(std::move(r));
      });
  // A list read only in part is reported with its row count and dropped.
  if (outcome.StoppedShort()) {
    pagedlist::MayWriteFrom({false, static_cast<int>(rows_.size())}, AppLanguage());
    rows_.clear();
    return false;
  }
  if (outcome.failed) return false;
  std::vector<size_t> order(rows_.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  // The sort is stable and descending on the date text, so rows with the same text keep the
  // server's newest-id-first order.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return added[a] > added[b]; });
  std::vector<AttachmentRow> sorted;
  for (size_t k : order) sorted.push_back(std::move(rows_[k]));
  rows_ = std::move(sorted);
  return true;
}

bool AttachmentSession::Browse(const std::u16string& path) {
  QFile file(Q(path));
  if (!file.open(QIODevice::ReadOnly)) {
    platform::ShowMessageBox(Text(kTextCannotOpen));
    return false;
  }
  const int64_t length = file.size();
  // Files over kBrowseLimit and empty files are refused before anything changes.
  if (length > kBrowseLimit) {
    platform::ShowMessageBox(Replace(Text(kTextTooLongToOffer), u"%1", Wide(QString::number(length))));
    return false;
  }
  if (length == 0) {
    platform::ShowMessageBox(Text(kTextEmptyFile));
    return false;
  }
  // Choosing a file switches the action to the add button and hides delete.
  fileField_ = path;
  fileLength_ = length;
  actionTextId_ = kTextAddButton;
  actionEnabled_ = true;
  deleteShown_ = false;
  state_ = kFileChosen;
  return true;
}

bool AttachmentSession::Pick(int32_t iid) {
  // Only ids present in the loaded list can be picked; delete is shown only with the remove right.
  if (iid <= 0) return false;
  const auto it = std::find_if(rows_.begin(), rows_.end(),
                               [iid](const AttachmentRow& r) { return r.iid == iid; });
  if (it == rows_.end()) return false;
  attachmentId_ = iid;
  fileField_ = it->fileName;
  actionTextId_ = kTextDownloadButton;
  actionEnabled_ = true;
  state_ = kRowPicked;
  deleteShown_ = env_.rights.remove;
  return true;
}

bool AttachmentSession::Act() {
  // In kNothing there is nothing to act on, and Act returns false.
  if (state_ == kRowPicked) return Download();
  if (state_ == kFileChosen) return Add();
  return false;
}

void AttachmentSession::ShowServerRefusal(const serverlink::ProcedureResult* result) {
  // A reply that counted carries the server's code; without one the link
  // knows what went wrong.
  if (result)
    platform::ShowMessageBox(Replace(Text(kTextServerError), u"%1", Wide(QString::number(result->code))));
  else
    platform::ShowMessageBox(link_.LastErrorText());
}

bool AttachmentSession::Add() {
  // Needs the add right and a chosen file.
  if (!env_.rights.add || fileField_.empty()) return false;
  QFile file(Q(fileField_));
  if (!file.open(QIODevice::ReadOnly)) {
    platform::ShowMessageBox(Text(kTextCannotOpen));
    return false;
  }
  const int64_t length = file.size();
  if (length > kAddLimit) {
    platform::ShowMessageBox(Replace(Text(kTextTooLongToAdd), u"%1", Wide(QString::number(length))));
    return false;
  }
  const QByteArray bytes = file.readAll();
  // A read shorter than the file's size is reported like a file that cannot be opened.
  if (bytes.size() != length || length == 0) {
    platform::ShowMessageBox(Text(kTextCannotOpen));
    return false;
  }
  std::string compressed;
  if (!Compress(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), compressed)) {
    platform::ShowMessageBox(Text(kTextCompressFailed));
    return false;
  }
  const std::u16string name = BaseName(fileField_);
  const auto zlength = static_cast<int32_t>(compressed.size());
  serverlink::ProcedureResult result;
  if (!link_.Call(AddSql(key_, static_cast<int32_t>(length), zlength, name, env_.accountGbk),
                  result)) {
    ShowServerRefusal(nullptr);
    return false;
  }
  // A positive code is the new row's id; 0 or less is shown with its number.
  if (result.code <= 0) {
    ShowServerRefusal(&result);
    return false;
  }
  const int32_t iid = result.code;
  const int uploaded = link_.Upload(zlength, DataPutSql(key_.kind, iid), compressed);
  // Upload returns 0 or less on failure.
  if (uploaded <= 0) {
    // The row exists without its bytes: take it away again, and say so.
    const std::u16string why = Replace(Text(kTextServerError), u"%1", Wide(QString::number(uploaded)));
    serverlink::ProcedureResult removed;
    // The row counts as gone only when the delete call worked and returned 0 or more; the message
    // says which case happened.
    const bool gone = link_.Call(DeleteSql(key_.kind, iid, env_.accountGbk), removed) &&
                      removed.code >= 0;
    platform::ShowMessageBox(
        Replace(Text(gone ? kTextUploadFailedRemoved : kTextUploadFailedKept), u"%1", why));
    return false;
  }
  attachmentId_ = iid;
  AttachmentRow row;
  // The new row is added to the list directly rather than reloaded, dated now as "yy-MM-dd HH:mm"
  // and named as AddSql cut the name.
  row.added = Wide(QDateTime::currentDateTime().toString(QStringLiteral("yy-MM-dd HH:mm")));
  row.iid = iid;
  std::string nameGbk = GbkFromWide(name);
  GbkTruncate(nameGbk, kFileNameBytes);
  row.fileName = WideFromGbk(nameGbk);
  row.length = static_cast<int32_t>(length);
  row.account = WideFromGbk(env_.accountGbk);
  row.compressedLength = zlength;
  // It goes in front as the newest.
  rows_.insert(rows_.begin(), std::move(row));
  // The state stays kFileChosen, but with the file field empty a second Act makes Add return
  // false.
  fileField_.clear();
  actionEnabled_ = false;
  return true;
}

bool AttachmentSession::Download() {
  downloadedPath_.clear();
  if (state_ != kRowPicked) return false;
  const auto it = std::find_if(rows_.begin(), rows_.end(),
                               [this](const AttachmentRow& r) { return r.iid == attachmentId_; });
  if (it == rows_.end()) return false;
  const AttachmentRow row = *it;
  // A row without stored bytes cannot be downloaded.
  if (row.compressedLength < 1) return false;
  std::string compressed;
  // A stored length above CompressedLimit counts as a failed download; otherwise exactly that many
  // bytes must arrive.
  const int got = row.compressedLength > CompressedLimit()
                      ? -1
                      : link_.Download(row.compressedLength, DataGetSql(key_.kind, row.iid), compressed);
  if (got != row.compressedLength) {
    platform::ShowMessageBox(Text(kTextDownloadFailed));
    return false;
  }
  std::string bytes;
  // A negative length, or bytes that do not uncompress to it exactly, are reported as damaged.
  if (row.length < 0 || !Uncompress(compressed, static_cast<size_t>(row.length), bytes)) {
    platform::ShowMessageBox(Text(kTextDamaged));
    return false;
  }
  const std::u16string path = DownloadPath(env_.desktopFolder, env_.programFolder, row.fileName);
  if (!WriteDownload(path, bytes)) {
    platform::ShowMessageBox(Text(kTextCannotOpen) + u"\r\n" + path, Text(kTextMessageCaption),
                             platform::kMbIconError);
    return false;
  }
  downloadedPath_ = path;
  // The saved path is shown whether or not the file is then opened.
  platform::ShowMessageBox(Replace(Text(kTextDownloaded), u"%1", path), Text(kTextMessageCaption),
                           platform::kMbIconWarning);
  if (openAfterDownload) {
    // A file that looks runnable by its name or its first bytes is never opened; the operator is
    // told instead.
    if (CouldRunAsProgram(path, bytes))
      platform::ShowMessageBox(Replace(Text(kTextNotOpened), u"%1", path), Text(kTextMessageCaption),
                               platform::kMbIconWarning);
    else
      opener_.Open(path);
  }
  return true;
}

void AttachmentSession::ResetToNothing() {
  state_ = kNothing;
  // Goes back to the add button, disabled, with no file and no picked row.
  actionTextId_ = kTextAddButton;
  actionEnabled_ = false;
  fileField_.clear();
  deleteShown_ = false;
  attachmentId_ = 0;
}

bool AttachmentSession::Delete() {
  // Needs the remove right and a picked row.
  if (!env_.rights.remove || attachmentId_ <= 0) return false;
  serverlink::ProcedureResult result;
  if (!link_.Call(DeleteSql(key_.kind, attachmentId_, env_.accountGbk), result)) {
    ShowServerRefusal(nullptr);
    return false;
  }
  // On success the row leaves the list here and the session resets, without a reload.
  if (result.code >= 0) {
    const int32_t iid = attachmentId_;
    rows_.erase(std::remove_if(rows_.begin(), rows_.end(),
                               [iid](const AttachmentRow& r) { return r.iid == iid; }),
                rows_.end());
    ResetToNothing();
    return true;
  }
  // -4 and -2 get their own texts; any other negative code is shown with its number.
  if (result.code == -4)
    platform::ShowMessageBox(Text(kTextNotDeletable));
  else if (result.code == -2)
    platform::ShowMessageBox(Text(kTextNoRight));
  else
    ShowServerRefusal(&result);
  return false;
}

}  // namespace attachment
