/*
 * Reads and edits one waybill's tracking record: its status row, a header text and its numbered
 * tracking lines, in one of two table sets chosen by a name suffix ("" or "_en"). The builders
 * produce plain queries and stored-procedure calls, and ReadTrackingWriteResult decodes procedure
 * replies into an ok flag or an error text. CTrackingEditor keeps the loaded content and the line
 * being edited in public fields. A read must succeed (contentRead) before SaveLine, DeleteLine or
 * Submit send anything, and each successful line write reloads the lines. All server traffic goes
 * through TrackingEditorLink.
 */
#include "shipping/TrackingEditor.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "common/DateTime.h"
#include "common/FieldCheck.h"
#include "common/Json.h"
#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "common/WideText.h"
#include "platform/QtWaitForWork.h"
#include "server/PagedList.h"
#include "server/ServerLink.h"
#include "ui/RequestFailure.h"

namespace {

// Adapts CServerLink to TrackingEditorLink; each query or execute runs inside
// platform::WaitForWork, and its result code is passed through.
class ServerTrackingLink : public TrackingEditorLink {
 public:
  explicit ServerTrackingLink(CServerLink& link) : link_(link) {}
  int Query(std::string_view sql, std::span<const uint32_t> types, std::string& reply) override {
    return platform::WaitForWork([&] { return link_.SqlQuery(sql, types, &reply); });
  }
  int Execute(std::string_view sql, std::span<const uint32_t> types,
              std::string& reply) override {
    return platform::WaitForWork([&] { return link_.SqlExecute(sql, types, &reply); });
  }
  std::string UserName() override { return link_.Session().userName; }

 private:
  CServerLink& link_;
};

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a 160-byte buffer; vsnprintf cuts any longer result.
std::string Printf(const char* format, ...) {
  char buffer[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// Escapes wide text for SQL, then converts it to GBK for the narrow statements.
std::string Quoted(std::u16string_view text) { return GbkFromWide(QuoteSql(text)); }

// Formats the current local time with strftime; it is the editor's default `now` clock.
std::u16string LocalNow(const char* format) {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char buffer[64];
  std::strftime(buffer, sizeof buffer, format, &local);
  return WideFromGbk(buffer);
}

// Every write procedure replies with one SLONG, its result code.
const uint32_t kResultTypes[] = {AcsTypeEntry(kSqlCSLong)};

// "Choose a status first."
constexpr int32_t kTextChooseState = 725000;

std::u16string Text(int32_t id) { return AppLanguage().Text(id); }

// Keeps at most the first n UTF-16 units.
std::u16string Cut(std::u16string text, size_t n) {
  if (text.size() > n) text.resize(n);
  return text;
}

}  // namespace

std::unique_ptr<TrackingEditorLink> MakeServerTrackingLink(CServerLink& link) {
  return std::make_unique<ServerTrackingLink>(link);
}

// ---- statements ----

std::string BuildTrackingStatusQuery(int32_t irid) {
  // The reply columns nstate, dadate, csign, ctno and ftweight are read as keys "0".."4" in Read.
  return Printf("SELECT nstate,dadate,csign,ctno,ftweight FROM brantle.dbo.client_rec WHERE irid=%d",
                irid);
}

std::string BuildTrackingHeaderQuery(std::u16string_view suffix, int32_t irid) {
  return "SELECT cinfo FROM brantle.dbo.check_info" + GbkFromWide(suffix) +
         Printf(" WHERE irid=%d", irid);
}

std::string BuildTrackingLinesQuery(std::u16string_view suffix, int32_t irid) {
  return "SELECT wpos,npos,cdate,cplace,cinfo FROM brantle.dbo.check_detail" +
         GbkFromWide(suffix) + Printf(" WHERE irid=%d ORDER BY npos,wpos", irid);
}

std::string BuildTrackingLineSave(std::u16string_view suffix, int32_t irid, int32_t wpos,
                                  int32_t npos, std::u16string_view date,
                                  std::u16string_view place, std::u16string_view detail,
                                  std::string_view userName) {
  // A positive wpos edits that existing line (_mod with irid, wpos and npos), while 0 adds a new
  // line (_add with irid and npos).
  std::string sql = "{?=CALL brantle.dbo.cp_check_detail" + GbkFromWide(suffix);
  if (wpos > 0)
    sql += Printf("_mod(%d,%d,%d,'", irid, wpos, npos);
  else
    sql += Printf("_add(%d,%d,'", irid, npos);
  sql += Quoted(date) + "','" + Quoted(place) + "','" + Quoted(detail) + "','" +
         QuoteSqlNarrow(userName) + "','')}";
  return sql;
}

std::string BuildTrackingLineDelete(std::u16string_view suffix, int32_t irid, int32_t wpos) {
  return "{?=CALL brantle.dbo.cp_check_detail" + GbkFromWide(suffix) +
         Printf("_del(%d,%d)}", irid, wpos);
}

std::string BuildTrackingInfoSet(std::u16string_view suffix, int32_t irid, int state,
                                 std::u16string_view header, std::u16string_view signedBy,
                                 std::u16string_view deliveryDate) {
  // The state is passed twice, as the second and the last argument, and the delivery date is
  // normalised first.
  return "{?=CALL brantle.dbo.cp_check_info" + GbkFromWide(suffix) +
         Printf("_set(%d,%d,'", irid, state) + Quoted(header) + "','" + Quoted(signedBy) + "','" +
         GbkFromWide(NormalizeDateTimeText(deliveryDate)) + Printf("',%d)}", state);
}

// Proposes 5 past the last listed line whose position is below 100, capped at 99. For example,
// positions 5, 10 and 150 give 15, and a last such position of 97 gives 99. With no such line it
// proposes 5.
int NextTrackingPosition(const std::vector<TrackingLine>& lines) {
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    if (it->npos < 100) return it->npos + 5 > 99 ? 99 : it->npos + 5;
  return 5;
}

// Returns 0 when acceptable, else a nonzero refusal code for the first problem found: empty date,
// empty detail, or a bad position. A position must be 1 to 6 digits with a value of at most 255,
// and a new line may not take 100..199.
int CheckTrackingLine(std::u16string_view date, std::u16string_view detail,
                      std::u16string_view position, bool newLine) {
  std::u16string d(date), x(detail), p(position);
  if (TrimW(d).empty()) return 310040;
  if (TrimW(x).empty()) return 310041;
  TrimW(p);
  if (p.empty() || p.size() > 6) return 310042;
  int value = 0;
  for (char16_t c : p) {
    if (c < u'0' || c > u'9') return 310042;  // a sign is no position either
    value = value * 10 + (c - u'0');
  }
  // Six digits are at most 999999, so value cannot overflow before this check.
  if (value > 255) return 310042;
  if (newLine && value >= 100 && value <= 199) return 310042;
  return 0;
}

// A failed send, a ReturnValue other than 1 or an empty List gives an error text carrying the send
// result (when sent <= 0) or the ReturnValue. Otherwise, the first row's column 0 is the procedure
// result (-9 when missing), and a negative result is an error with its own text for -1..-3. cError
// is appended to either error.
TrackingWriteResult ReadTrackingWriteResult(int sent, std::string_view reply) {
  TrackingWriteResult r;
  const int32_t returnValue = JsonGetInt("ReturnValue", reply, 0);
  const std::u16string serverText = JsonGetWString("cError", reply, 255);
  if (sent <= 0 || returnValue != 1 || JsonListBody(reply, "List").empty()) {
    r.error = AppLanguage().TextWithNumber(20023, sent <= 0 ? sent : returnValue);
    if (!serverText.empty()) r.error += u"\r\n" + serverText;
    return r;
  }
  std::string_view list = JsonListBody(reply, "List");
  size_t pos = 0;
  std::string_view row;
  r.result = JsonNextObject(list, pos, row) ? JsonGetInt("0", row, -9) : -9;
  if (r.result < 0) {
    switch (r.result) {
      case -1: r.error = Text(22310); break;
      case -2: r.error = Text(22311); break;
      case -3: r.error = Text(22312); break;
      default: r.error = AppLanguage().TextWithNumber(22313, r.result); break;
    }
    if (!serverText.empty()) r.error += u"\r\n" + serverText;
    return r;
  }
  r.ok = true;
  return r;
}

// ---- the editor ----

CTrackingEditor::CTrackingEditor(TrackingEditorLink& link) : now(LocalNow), link_(link) {}

bool CTrackingEditor::Open(int32_t recordId, std::u16string_view number) {
  Content content;
  // Reads into a local Content first, so a failed read leaves the shown record, irid and number
  // untouched.
  if (!Read(recordId, number, Suffix(), content)) return false;
  irid = recordId;
  baseNumber_ = std::u16string(number);
  Show(std::move(content));
  return true;
}

bool CTrackingEditor::SwitchLanguage() {
  Content content;
  // Loads with the suffix "_en" when chinese is set, else with no suffix, and flips chinese only
  // after that read succeeds.
  if (!Read(irid, baseNumber_, chinese ? u"_en" : u"", content)) return false;
  chinese = !chinese;
  Show(std::move(content));
  return true;
}

// Replaces every shown field, marks the content read, clears the failure text and resets the edit
// line, so the proposed position comes from the new lines.
void CTrackingEditor::Show(Content&& content) {
  numberText = std::move(content.numberText);
  state = content.state;
  deliveryDate = std::move(content.deliveryDate);
  signedBy = std::move(content.signedBy);
  header = std::move(content.header);
  lines = std::move(content.lines);
  contentRead = true;
  readFailure.clear();
  ResetLine();
}

bool CTrackingEditor::Read(int32_t recordId, std::u16string_view number,
                           std::u16string_view suffix, Content& content) {
  static const uint32_t kTypes[] = {AcsTypeEntry(kSqlCUTinyInt), AcsTypeEntry(kSqlCTimestamp, 16),
                                    AcsTypeEntry(kSqlCChar, 32), AcsTypeEntry(kSqlCChar, 32),
                                    AcsTypeEntry(kSqlCDouble)};
  std::string reply;
  // Each of the three reads sets readFailure, and the first failure stops the read with content
  // only partly filled.
  int got = link_.Query(BuildTrackingStatusQuery(recordId), kTypes, reply);
  readFailure = RequestFailureText(got, reply);
  if (!readFailure.empty()) return false;
  const std::string_view list = JsonListBody(reply, "List");
  size_t pos = 0;
  std::string_view row;
  // An answer without a row fails the read with text 20005, even though the request itself
  // succeeded.
  if (JsonGetInt("iTotal", reply, 0) <= 0 || list.empty() || !JsonNextObject(list, pos, row)) {
    readFailure = Text(20005);
    return false;
  }
  content.numberText = std::u16string(number) + u"\r\n";
  const std::u16string tno = JsonGetWString("3", row, 30);
  if (!tno.empty()) content.numberText += Text(30152) + u":" + tno + u"  ";
  const double weight = JsonGetDouble("4", row, 0);
  // The weight is added to the number text only when it is at least 0.001 and showTrackingWeight
  // is set, with three decimals.
  if (weight >= 0.001 && showTrackingWeight) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", weight);
    content.numberText += Text(30153) + u":" + WideFromGbk(buffer);
  }
  content.signedBy = JsonGetWString("2", row, 30);
  content.state = JsonGetInt("0", row, 0);
  const std::u16string delivered = JsonGetWString("1", row, 30);
  // A delivery date is kept only when its first character is '2' or above; its dashes become dots.
  if (!delivered.empty() && delivered[0] >= u'2') {
    content.deliveryDate = delivered;
    ReplaceCharW(content.deliveryDate, u'-', u'.');
  }

  // The header: an answer without a row is no header; a failed request is
  // no answer at all.
  static const uint32_t kHeaderTypes[] = {AcsTypeEntry(kSqlCChar, 4096)};
  reply.clear();
  got = link_.Query(BuildTrackingHeaderQuery(suffix, recordId), kHeaderTypes, reply);
  readFailure = RequestFailureText(got, reply);
  if (!readFailure.empty()) return false;
  const std::string_view headerList = JsonListBody(reply, "List");
  size_t at = 0;
  std::string_view headerRow;
  // A header answer without a row leaves content.header empty instead of failing.
  if (JsonNextObject(headerList, at, headerRow))
    content.header = JsonGetWString("0", headerRow, 4095);
  // The lines are read last, and their success decides the whole read.
  return ReadLines(recordId, suffix, content.lines);
}

bool CTrackingEditor::ReadLines(int32_t recordId, std::u16string_view suffix,
                                std::vector<TrackingLine>& out) {
  static const uint32_t kTypes[] = {AcsTypeEntry(kSqlCSLong), AcsTypeEntry(kSqlCUTinyInt),
                                    AcsTypeEntry(kSqlCChar, 32), AcsTypeEntry(kSqlCChar, 128),
                                    AcsTypeEntry(kSqlCChar, 256)};
  // By position, lines of one position by their ids, however the server
  // cuts its replies; lines read in part are not worked on (the next
  // position is proposed from them).
  static constexpr pagedlist::KeyColumn kKey[] = {{"npos", "1"}, {"wpos", "0"}};
  out.clear();
  const std::string sql = BuildTrackingLinesQuery(suffix, recordId);
  int got = 0;
  std::string failedReply;
  // The query callback records each result code and reply, so after a failure the text is built
  // from the last request sent.
  const pagedlist::Outcome outcome = pagedlist::ReadByKey(
      [&](std::string_view after) { return pagedlist::WithWhere(sql, after); },
      [&](const std::string& text, std::string& reply) {
        got = link_.Query(text, kTypes, reply);
        failedReply = reply;
        return got;
      },
      kKey, [&](std::string_view row) {
    TrackingLine line;
    line.wpos = JsonGetInt("0", row, 0);
    line.npos = JsonGetInt("1", row, 0);
    line.date = JsonGetWString("2", row, 30);
    line.place = JsonGetWString("3", row, 126);
    line.detail = JsonGetWString("4", row, 255);
    out.push_back(std::move(line));
      });
  if (outcome.failed) {
    readFailure = RequestFailureText(got, failedReply);
    // When the failed request's result code gives no text, the reply alone is tried with a result
    // code of 0.
    if (readFailure.empty()) readFailure = RequestFailureText(0, failedReply);
    return false;
  }
  readFailure.clear();
  // A cut list also fails, with a text carrying the count read so far; out keeps those lines.
  if (outcome.cut) {
    readFailure = AppLanguage().TextWithNumber(kListIncompleteText, static_cast<int>(out.size()));
    return false;
  }
  return true;
}

bool CTrackingEditor::ReloadLines() {
  contentRead = ReadLines(irid, Suffix(), lines);
  // On failure the lines are emptied and contentRead stays false, which blocks later writes until
  // a read succeeds.
  if (!contentRead) lines.clear();
  ResetLine();
  return contentRead;
}

// Starts a new line: wpos 0 so that SaveLine adds rather than edits, the current time as its date,
// and the next proposed position. Saving follows canEdit, while deleting stays off.
void CTrackingEditor::ResetLine() {
  wpos = 0;
  date = now("%Y-%m-%d %H:%M");
  place.clear();
  detail.clear();
  lineLabel = Text(canEdit ? 310028 : 310029);
  saveEnabled = canEdit;
  deleteEnabled = false;
  position = WideFromGbk(std::to_string(NextTrackingPosition(lines)));
  positionEnabled = true;
  newLine = true;
}

void CTrackingEditor::PickLine(size_t index) {
  if (index >= lines.size()) return;
  const TrackingLine& line = lines[index];
  wpos = line.wpos;
  position = WideFromGbk(std::to_string(line.npos));
  date = line.date;
  place = line.place;
  detail = line.detail;
  lineLabel = AppLanguage().TextWithNumber(canEdit ? 310026 : 310027, line.npos);
  deleteEnabled = canEdit;
  // Editing the position is allowed only outside 100..199, the range a new line may not use
  // either.
  positionEnabled = line.npos < 100 || line.npos >= 200;
  newLine = false;
}

TrackingWriteResult CTrackingEditor::SaveLine(int& refusal) {
  refusal = CheckTrackingLine(date, detail, position, newLine);
  // Returns an empty result (not ok, no error) when the line is refused or nothing is loaded;
  // refusal tells the two cases apart.
  if (refusal != 0 || irid < 1 || !contentRead) return {};
  std::u16string p(position);
  // The position has passed CheckTrackingLine, so it is 1 to 6 digits and stoi cannot throw.
  const int npos = std::stoi(Utf8FromWide(TrimW(p)));
  // The date, place and detail are cut to 19, 126 and 254 units before sending.
  const std::string sql = BuildTrackingLineSave(Suffix(), irid, wpos, npos, Cut(date, 19),
                                                Cut(place, 126), Cut(detail, 254),
                                                link_.UserName());
  TrackingWriteResult r = Write(sql);
  if (r.ok) ReloadLines();
  return r;
}

TrackingWriteResult CTrackingEditor::DeleteLine() {
  // Only a picked existing line (wpos > 0) can be deleted.
  if (irid < 1 || wpos <= 0 || !contentRead) return {};
  const std::string sql = BuildTrackingLineDelete(Suffix(), irid, wpos);
  TrackingWriteResult r = Write(sql);
  if (r.ok) ReloadLines();
  return r;
}

TrackingWriteResult CTrackingEditor::Submit() {
  if (irid < 1 || !contentRead) return {};
  // Only a state in 0..10 is sent; any other value gives the choose-a-status text without a
  // request.
  if (state < 0 || state > 10) {
    TrackingWriteResult none;
    none.error = Text(kTextChooseState);
    return none;
  }
  std::u16string sign = signedBy;
  TrimW(sign);
  // The header is cut to 4090 units and the trimmed signer to 30.
  const std::string sql =
      BuildTrackingInfoSet(Suffix(), irid, state, Cut(header, 4090), Cut(sign, 30), deliveryDate);
  return Write(sql);
}

TrackingWriteResult CTrackingEditor::Write(const std::string& sql) {
  // Every statement sent is appended to `sent`, whether or not it succeeds.
  sent.push_back(sql);
  std::string reply;
  const int got = link_.Execute(sql, kResultTypes, reply);
  return ReadTrackingWriteResult(got, reply);
}
