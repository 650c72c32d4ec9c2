// The named requests: numbers, prices, records, templates, files, pictures
// and raw data.  None of them reads the ReturnValue through CheckReturnValue:
// no message, no silent re-login.

#include <cstdio>

#include "common/Json.h"
#include "server/FileReplyFault.h"
#include "server/ServerLink.h"
#include "server/ServerLinkSupport.h"

namespace {

// Shorter SQL is turned away before any lock or request with kServerSqlTooShort, by each of
// DownloadPicture, UploadData and DownloadData.
constexpr size_t kMinSqlLength = 10;
// A request body of this many bytes or more is never posted; the caller gets
// kServerRequestTooLarge. UploadData is the one request that works out its own larger limit.
constexpr size_t kSmallRequestLimit = 1024;
// zlib's compressBound(1,048,576): an attachment of 1 MiB that does not
// compress comes down whole.
constexpr int32_t kDataGetLimit = 1048576 + (1048576 >> 12) + (1048576 >> 14) + 13;
constexpr int kMinDataReply = 10;  // a reply of 9 bytes or fewer carries nothing

}  // namespace

// Returns 1 only when the reply's "cNo" is longer than 6 characters, so a short or missing number
// counts as failure; output stays empty on every early return.
int CServerLink::FetchNumber(unsigned kindNumber, std::string& output, std::string_view kindText,
                             int32_t customerId) {
  output.clear();
  if (!LoggedIn()) return 0;
  // Held until the reply has been read, because each Post overwrites reply_ and another call on
  // this link would otherwise replace it mid-read.
  std::lock_guard<std::recursive_mutex> lock(replyMutex_);
  std::string kind(kindText);
  // A kind number of 2 or more replaces kindText with the number and a star, e.g. 5 becomes "5*";
  // 0 and 1 send kindText as given. Sixteen bytes hold any unsigned value, its star and the
  // terminator.
  if (kindNumber >= 2) {
    char text[16];
    std::snprintf(text, sizeof text, "%u*", kindNumber);
    kind = text;
  }
  std::string json = serverlink::Envelope("sFetchNo", account, loginNumber)
                         .Int("icID", customerId)
                         .Str("cZizKind", kind)
                         .Finish();
  if (json.size() >= kSmallRequestLimit) return kServerRequestTooLarge;
  if (Post(json) <= 0) return 0;
  // Read with the limit 30 and false, as ReplyString defines them.
  output = serverlink::ReplyString(reply_, "cNo", 30, false);
  return output.size() > 6 ? 1 : 0;
}

int CServerLink::QueryPrice(PriceQuery& query) {
  if (!LoggedIn()) return 0;
  std::lock_guard<std::recursive_mutex> lock(replyMutex_);
  std::string json = serverlink::Envelope("sQueryPrice", account, loginNumber)
                         .Int("icID", query.customerId)
                         .Str("cqDes", query.destination)
                         .Int("nqItemType", query.itemType)
                         .Double("fqWeight", query.weightKg, 3)
                         .Str("cqZizKind", query.serviceKind)
                         .Finish();
  if (json.size() >= kSmallRequestLimit) return kServerRequestTooLarge;
  int result = Post(json);
  // A reply under kMinDataReply bytes or with a ReturnValue of 0 or below leaves query untouched.
  if (result < kMinDataReply || serverlink::ReplyInt(reply_, "ReturnValue", 0) <= 0) return 0;
  query.price = serverlink::ReplyDouble(reply_, "fPrice", 0);
  query.salePrice = serverlink::ReplyDouble(reply_, "fsPrice", 0);
  query.addOn = serverlink::ReplyDouble(reply_, "fAddOn", 0);
  query.customs = serverlink::ReplyDouble(reply_, "fCustoms", 0);
  query.other = serverlink::ReplyDouble(reply_, "fOther", 0);
  query.discount = serverlink::ReplyDouble(reply_, "fDiscount", 0);
  // The discount is not taken off, e.g. price 100, addOn 10, customs 5, other 2 gives netPrice 83
  // whatever fDiscount is.
  query.netPrice = query.price - query.addOn - query.customs - query.other;
  // Returns 1, not the reply length as QuerySpecialPrice does.
  return 1;
}

int CServerLink::QuerySpecialPrice(SpecialPriceQuery& query) {
  if (!LoggedIn()) return 0;
  std::lock_guard<std::recursive_mutex> lock(replyMutex_);
  std::string json = serverlink::Envelope("sPriceSp", account, loginNumber)
                         .Int("isID", query.supplierId)
                         .Int("iItem", query.itemCount)
                         .Int("iWeight", query.weightGrams)
                         .Int("nItemType", query.itemType)
                         .Int("nLanguage", query.language)
                         .Str("cDes", query.destination)
                         .Str("cZizKind", query.serviceKindCode)
                         .Finish();
  if (json.size() >= kSmallRequestLimit) return kServerRequestTooLarge;
  int result = Post(json);
  if (result < kMinDataReply || serverlink::ReplyInt(reply_, "ReturnValue", 0) <= 0) return 0;
  query.cost = serverlink::ReplyDouble(reply_, "fCost", 0);
  query.salePrice = serverlink::ReplyDouble(reply_, "fsPrice", 0);
  query.addOn = serverlink::ReplyDouble(reply_, "fAddOn", 0);
  query.customs = serverlink::ReplyDouble(reply_, "fCustoms", 0);
  query.other = serverlink::ReplyDouble(reply_, "fOther", 0);
  query.otherCustom = serverlink::ReplyDouble(reply_, "foCustom", 0);
  query.base = serverlink::ReplyDouble(reply_, "fBase", 0);
  query.rate = serverlink::ReplyDouble(reply_, "fRate", 0);
  // The width asked for by the caller is capped at 1023, the same width the memo is read with.
  query.method = serverlink::ReplyString(reply_, "cMethod", std::min<size_t>(query.methodWidth, 1023), true);
  query.memo = serverlink::ReplyString(reply_, "cMemo", 1023, true);
  return result;
}

namespace {

// The reply length when it carries a record, else 0.
int RecordResult(int result, std::string_view reply) {
  // The record itself stays in reply_; nothing is copied out here.
  if (result < kMinDataReply || serverlink::ReplyInt(reply, "ReturnValue", 0) <= 0) return 0;
  return result;
}

}  // namespace

int CServerLink::FetchRecord(int32_t recordId, std::optional<std::string_view> number,
                             std::string_view secondText) {
  if (!LoggedIn()) return 0;
  std::lock_guard<std::recursive_mutex> lock(replyMutex_);
  serverlink::RequestWriter writer = serverlink::Envelope("sRecData", account, loginNumber);
  // Only one key is sent: a positive recordId wins, then number, then secondText, which is sent
  // even when empty.
  if (recordId > 0) writer.Int("irID", recordId);
  else if (number) writer.Str("cNum", *number);
  else writer.Str("cNo", secondText);
  std::string json = writer.Finish();
  if (json.size() >= kSmallRequestLimit) return kServerRequestTooLarge;
  return RecordResult(Post(json), reply_);
}

int CServerLink::FetchPreInput(int32_t id, std::optional<std::string_view> number,
                               std::optional<std::string_view> secondText,
                               std::optional<std::string_view> thirdText) {
  if (!LoggedIn()) return 0;
  std::lock_guard<std::recursive_mutex> lock(replyMutex_);
  serverlink::RequestWriter writer = serverlink::Envelope("sRecPreInputData", account, loginNumber);
  // Same order with a third choice; when id is 0 or below and no text is given, only the envelope
  // is posted.
  if (id > 0) writer.Int("iID", id);
  else if (number) writer.Str("cNum", *number);
  else if (secondText) writer.Str("cNo", *secondText);
  else if (thirdText) writer.Str("cRNo", *thirdText);
  std::string json = writer.Finish();
  if (json.size() >= kSmallRequestLimit) return kServerRequestTooLarge;
  return RecordResult(Post(json), reply_);
}

int CServerLink::FetchTemplate(int32_t id, std::string_view kind, std::string_view name) {
  if (!LoggedIn()) return 0;
  std::lock_guard<std::recursive_mutex> lock(replyMutex_);
  serverlink::RequestWriter writer = serverlink::Envelope("sModelData", account, loginNumber);
  // The kind is sent with either key; a positive id wins over name.
  writer.Str("cqKind", kind);
  if (id > 0) writer.Int("iqID", id);
  else writer.Str("cqName", name);
  std::string json = writer.Finish();
  if (json.size() >= kSmallRequestLimit) return kServerRequestTooLarge;
  return RecordResult(Post(json), reply_);
}

namespace {
// Per thread, so a worker's download never changes the fault the window thread reads.
thread_local serverlink::FileReplyFault lastFileReplyFault = serverlink::FileReplyFault::kNone;
}  // namespace

serverlink::FileReplyFault serverlink::LastFileReplyFault() { return lastFileReplyFault; }

// The file of a data reply: the transport result when 0 or below, the
// ReturnValue when 0 or below, `written` once the decoded bytes (exactly
// ReturnValue of them) have replaced the local file, else the ReturnValue;
// LastFileReplyFault() says which step failed.
int CServerLink::ReceiveFile(int result, const std::string& path, int written) {
  using serverlink::FileReplyFault;
  lastFileReplyFault = FileReplyFault::kNone;
  if (result <= 0) return result;
  int returnValue = serverlink::ReplyInt(reply_, "ReturnValue", 0);
  if (returnValue <= 0) return returnValue;
  // Set before the size checks so both early returns below report kNotWhole; it goes back to kNone
  // only once the file is written.
  lastFileReplyFault = FileReplyFault::kNotWhole;
  // A ReturnValue larger than the reply buffer cannot have arrived whole, so no decode is tried.
  if (static_cast<size_t>(returnValue) > kReplyCapacity) return returnValue;
  std::string data;
  if (serverlink::ReplyData(reply_, static_cast<size_t>(returnValue), data) != returnValue) {
    return returnValue;
  }
  if (!serverlink::ReplaceFileAtomically(path, data)) {
    lastFileReplyFault = FileReplyFault::kNotWritten;
    return returnValue;
  }
  lastFileReplyFault = FileReplyFault::kNone;
  return written;
}

int CServerLink::DownloadFile(const FileRequest& request) {
  if (!LoggedIn()) return 0;
  std::lock_guard<std::recursive_mutex> lock(replyMutex_);
  // The local file's time text travels with the request, taken from request.localPath, the same
  // path the reply replaces.
  std::string json = serverlink::Envelope("sFileData", account, loginNumber)
                         .Str("dDate", serverlink::LocalFileTimeText(request.localPath))
                         .Int("iqID", request.id)
                         .Int("nqGrade", request.grade)
                         .Str("cqKind", request.kind)
                         .Str("cqKey", request.key)
                         .Str("cqTitle", request.title)
                         .Str("cqFileName", request.fileName)
                         .Finish();
  if (json.size() >= kSmallRequestLimit) return kServerRequestTooLarge;
  // Success here returns 1; DownloadPicture passes 2.
  return ReceiveFile(Post(json), request.localPath, 1);
}

// Posts a request of scrambled SQL ("sPicData", "sDataPut", "sDataGet"):
// envelope, "nCRC", "isLen", "xSql" and, when given, "vData".
int CServerLink::SendDataRequest(std::string_view requestName, int32_t length,
                                 std::string_view sql, std::string_view data,
                                 size_t requestLimit, int& returnValue) {
  returnValue = 0;
  std::string scrambled(sql);
  // Scrambles the copy in place, leaving sql untouched, and returns the value sent as "nCRC".
  uint32_t crc = ScrambleSql(scrambled);
  serverlink::RequestWriter writer = serverlink::Envelope(requestName, account, loginNumber);
  writer.UInt("nCRC", crc).Int("isLen", length).Base64("xSql", scrambled);
  // A put always carries "vData", even with zero bytes; the other requests send it only when data
  // is not empty.
  if (!data.empty() || requestName == "sDataPut") writer.Base64("vData", data);
  std::string json = writer.Finish();
  if (json.size() >= requestLimit) return kServerRequestTooLarge;
  int result = Post(json);
  // returnValue stays 0 when the post fails or is refused, so callers look at result first.
  if (result > 0) returnValue = serverlink::ReplyInt(reply_, "ReturnValue", 0);
  return result;
}

int CServerLink::DownloadPicture(int32_t length, std::string_view sql,
                                 std::string_view localPath) {
  // Cleared first because the early returns below never reach ReceiveFile, and the thread would
  // otherwise report a fault from an earlier call.
  lastFileReplyFault = serverlink::FileReplyFault::kNone;
  if (sql.size() < kMinSqlLength) return kServerSqlTooShort;
  std::lock_guard<std::recursive_mutex> lock(replyMutex_);
  int returnValue = 0;
  int result = SendDataRequest("sPicData", length, sql, {}, kSmallRequestLimit, returnValue);
  if (result == kServerRequestTooLarge) return result;
  return ReceiveFile(result, std::string(localPath), 2);
}

int CServerLink::UploadData(int32_t length, std::string_view sql, std::string_view bytes) {
  if (sql.size() < kMinSqlLength) return kServerSqlTooShort;
  // The length must lie within bytes; only its first length bytes are sent.
  if (length < 0 || static_cast<size_t>(length) > bytes.size()) return kServerRequestTooLarge;
  std::lock_guard<std::recursive_mutex> lock(replyMutex_);
  int returnValue = 0;
  // Room for base64, which grows data by a third, plus the envelope, e.g. length 3000 gives 7024
  // bytes while its base64 takes 4000.
  size_t limit = 2 * static_cast<size_t>(length) + 1024;
  int result = SendDataRequest("sDataPut", length, sql, bytes.substr(0, length), limit,
                               returnValue);
  // The server's ReturnValue once the post went through, else the transport result.
  return result > 0 ? returnValue : result;
}

int CServerLink::DownloadData(int32_t length, std::string_view sql, std::string& output) {
  output.clear();
  if (sql.size() < kMinSqlLength) return kServerSqlTooShort;
  // Checked before the lock, so an oversize request never reaches the server.
  if (length > kDataGetLimit) return kServerLengthTooLarge;
  std::lock_guard<std::recursive_mutex> lock(replyMutex_);
  int returnValue = 0;
  int result = SendDataRequest("sDataGet", length, sql, {}, kSmallRequestLimit, returnValue);
  if (result <= 0) return result;
  if (returnValue <= 0) return returnValue;
  // More than was asked for is refused rather than written past the room.
  if (returnValue > length) return kServerReplyTooLarge;
  // Decodes exactly ReturnValue bytes into output and returns what ReplyData returns.
  return serverlink::ReplyData(reply_, static_cast<size_t>(returnValue), output);
}
