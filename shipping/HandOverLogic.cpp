/*
 * Holds the hand-over logic that the form calls, together with the SQL texts and column types the
 * hand-over pages use. SendToNextCarrier runs a server check on one number, parses the returned
 * check text into lines, and tests the parcel against the service kind and carrier rate found from
 * those lines. It then adjusts the weight, may fetch a special price, and runs one of two scan
 * procedures. Every server call goes through the services' wait callback, and each failure returns
 * a negative result and a message. That message is shown only when the request asks for it, except
 * for parse and scan-reply failures, which are always shown.
 */
#include "shipping/HandOverLogic.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/DateTime.h"
#include "common/FieldCheck.h"
#include "common/GbkText.h"
#include "common/Json.h"
#include "common/LanguageTable.h"
#include "server/PagedList.h"
#include "common/TextCodec.h"
#include "common/WideText.h"
#include "refdata/Dictionaries.h"
#include "refdata/ServiceKinds.h"
#include "server/ServerLink.h"

namespace {

// The printf attribute lets the compiler check each call's arguments against its format.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char buffer[2048];
  va_list args;
  va_start(args, format);
  // Output of up to 2047 characters fits the stack buffer. Longer output is formatted again into a
  // string of the exact size: a 3000-character result allocates 3001 and is cut back to 3000.
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // A formatting error gives an empty string.
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<size_t>(n));
  std::string big(static_cast<size_t>(n) + 1, '\0');
  // The argument list is started again because the first vsnprintf used it up.
  va_start(args, format);
  std::vsnprintf(big.data(), big.size(), format, args);
  va_end(args);
  big.resize(static_cast<size_t>(n));
  return big;
}

std::u16string Text(int id) { return AppLanguage().Text(id); }

std::u16string TextWithCode(int id, int code) {
  std::u16string text = Text(id);
  // Every %1 becomes the code in decimal, so code -11 puts -11 into the text.
  ReplaceAllW(text, u"%1", WideFromGbk(std::to_string(code)));
  return text;
}

// Text with no leading number reads as 0.
double ToDouble(const std::string& text) { return std::strtod(text.c_str(), nullptr); }
int ToInt(const std::string& text) { return static_cast<int>(std::strtol(text.c_str(), nullptr, 10)); }

int Wait(const HandOverServices& services, const std::function<int()>& work) {
  // Without a wait callback the work runs directly and its value is returned.
  return services.wait ? services.wait(work) : work();
}

}  // namespace

// ---- The check text ----

bool ParseHandOverCheckText(std::string_view buffer, HandOverCheckText& out) {
  // The output is reset first, so a false return never leaves lines from an earlier parse.
  out = HandOverCheckText{};
  // The text ends at the first zero byte, or at the buffer's end when there is none.
  const size_t end = std::min(buffer.find('\0'), buffer.size());
  std::string_view text = buffer.substr(0, end);
  // The customer-id marker: two bytes after the terminating zero, inside the
  // buffer only.
  const size_t marker = end + 2;
  // A customer id is read only when a zero byte exists and the byte two past it is C; up to 16
  // characters after the C go to atoi. For abc, zero, x, C42 the zero sits at 3, the marker at 5,
  // and customerId becomes 42.
  if (end < buffer.size() && marker < buffer.size() && buffer[marker] == 'C')
    out.customerId = std::atoi(std::string(buffer.substr(marker + 1, 16)).c_str());
  // A leading V drops the first four characters, or all of them when there are fewer.
  if (!text.empty() && text[0] == 'V') text.remove_prefix(std::min<size_t>(4, text.size()));
  if (text.size() < 2) return false;
  size_t from = 0;
  size_t lf = text.find('\n', 2);
  // Exactly kCheckTextLines - 1 breaks are needed, and fewer returns false. The last line takes
  // all the rest, any further breaks included.
  for (int line = 0; line < kCheckTextLines - 1; ++line) {
    if (lf == std::string_view::npos) return false;
    out.lines[line] = std::string(text.substr(from, lf - from));
    from = lf + 1;
    lf = text.find('\n', from);
  }
  out.lines[kCheckTextLines - 1] = std::string(text.substr(from));
  return true;
}

int32_t CheckTextRecordId(const HandOverCheckText& text) {
  const std::string& line = text.lines[12];
  if (line.empty() || line.size() > 10) return 0;
  for (char c : line)
    if (c < '0' || c > '9') return 0;
  long long id = std::atoll(line.c_str());
  return id > 0 && id <= INT32_MAX ? static_cast<int32_t>(id) : 0;
}

// ---- Batch numbers ----

std::u16string MakeHandOverBatchText(int year, int month, int day, int nbatch) {
  // Keeps the last two digits of the year, pads month and day to two digits and nbatch to three,
  // and always ends in -0. Month 3, day 9 and nbatch 7 give 0309-007-0 after the year digits.
  return WideFromGbk(Format("%02d%02d%02d-%03d-0", year % 100, month, day, nbatch));
}

// ---- SQL ----

std::string HandOverCheckSql(const HandOverCheckArgs& a) {
  // The number and station pass through QuoteSqlNarrow. switch25 sends 1 only for the character 1,
  // and the number mode goes last.
  return Format("{?=CALL brantle.dbo.cp_client_rec_send_x_check(?,'%s',%d,%d,%.3f,%d,%c,'%s',%s,%d)}",
                QuoteSqlNarrow(a.number).c_str(), a.carrierId, a.batchId, a.weightKg,
                a.weightCheck, a.switch25 == '1' ? '1' : '0',
                QuoteSqlNarrow(a.station).c_str(), a.switch64 ? "1" : "0", a.numberMode);
}

std::string HandOverScan0Sql(const HandOverScanArgs& a) {
  // Two of the text arguments are always empty and the argument after the batch is always 0.
  return Format("{?=CALL brantle.dbo.cp_client_rec_send_scan_0(%d,%d,'%s','%s',%d,%d,%.2f,'%s','%s',%.3f,1)}",
                a.recordId, a.carrierId, QuoteSqlNarrow(a.carrierName).c_str(), "", a.batchId, 0,
                a.sale, QuoteSqlNarrow(a.userName).c_str(), "", a.weightKg);
}

std::string HandOverScan1Sql(const HandOverScanArgs& a, const SpecialPriceQuery& p) {
  // Adds the carrier cost and the special-price parts to the scan_0 arguments. The cost, sale and
  // extra fee are the final values from SendToNextCarrier, extra fee included.
  return Format("{?=CALL brantle.dbo.cp_client_rec_send_scan_1(%d,%d,'%s',%.2f,'%s',%d,%d,%.2f,'%s','%s',%.3f,1,"
                "%.2f,%.2f,%.2f,0,0,0,%.2f,%.4f,%.2f)}",
                a.recordId, a.carrierId, QuoteSqlNarrow(a.carrierName).c_str(), a.cost, "",
                a.batchId, 0, a.sale, QuoteSqlNarrow(a.userName).c_str(), "", a.weightKg, p.base,
                p.addOn, p.customs, a.extraFee, p.rate, p.otherCustom);
}

std::string SendCancelBatchSql(int32_t firstRecordId, int32_t batchId, int32_t rowCount) {
  return Format("{?=CALL brantle.dbo.cp_client_rec_send_cancel(%d,%d,%d)}", firstRecordId, batchId,
                rowCount);
}

std::string SendCancelOneSql(int32_t recordId, std::string_view userName) {
  return Format("{?=CALL brantle.dbo.cp_client_rec_send_cancel_s(%d,'%s')}", recordId,
                QuoteSqlNarrow(userName).c_str());
}

// Shared by the three page queries below. SendPageColumnTypes must list one type per column, in
// this same order.
const char kSendPageColumns[] =
    "a.irid,a.isid,a.ddate,a.cnum,a.cserviceno,a.nitemtype,a.iitem,a.fweights,a.cdes,a.fsprices,"
    "a.fcost,a.npayway,a.cemskind,a.dsenddate,a.cmemo,a.ctaker,a.fsacustom,a.fsaother,a.cpacking,"
    "a.ctransnote,a.creserve,a.cawb,a.cgoods,a.ibatch";

std::vector<uint32_t> SendPageColumnTypes() {
  const uint32_t slong = AcsTypeEntry(kSqlCSLong), dbl = AcsTypeEntry(kSqlCDouble),
                 ts = AcsTypeEntry(kSqlCTimestamp), byte = AcsTypeEntry(kSqlCUTinyInt);
  auto text = [](unsigned n) { return AcsTypeEntry(kSqlCChar, n); };
  // The 24 entries match the 24 columns of kSendPageColumns position by position, so a new column
  // needs a type at the same place.
  return {slong,    slong,     ts,       text(32), text(32), byte,      slong,    dbl,
          text(64), dbl,       dbl,      byte,     text(16), ts,        text(256), text(32),
          dbl,      dbl,       text(16), text(64), text(32), text(32),  text(256), slong};
}

std::string SendPageRecordSql(int32_t recordId) {
  return Format("SELECT %s FROM brantle.dbo.client_rec a INNER JOIN brantle.dbo.client_arc b "
                "ON(a.icid=b.icid) WHERE a.irid=%d",
                kSendPageColumns, recordId);
}

std::string SendPageBatchSql(int32_t batchId) {
  // Rows of the batch with isid above 0, in record-id order.
  return Format("SELECT %s FROM brantle.dbo.client_rec a WITH (NOLOCK) INNER JOIN "
                "brantle.dbo.client_arc b ON(a.icid=b.icid) WHERE a.isid>0 AND a.ibatch=%d "
                "ORDER BY a.irid",
                kSendPageColumns, batchId);
}

std::string SendPageDateRangeSql(std::u16string_view from, std::u16string_view to) {
  // At most 1000 rows whose send date lies in the range and whose nstate is 1 or 2. Both bounds
  // are quoted and converted to GBK.
  return Format("SELECT TOP %d %s FROM brantle.dbo.client_rec a WITH (NOLOCK) INNER JOIN "
                "brantle.dbo.client_arc b ON(a.icid=b.icid) WHERE a.isid>0 AND a.nstate IN(1,2) "
                "AND a.%s BETWEEN '%s' AND '%s' ORDER BY a.irid",
                1000, kSendPageColumns, "dsenddate", GbkFromWide(QuoteSql(from)).c_str(),
                GbkFromWide(QuoteSql(to)).c_str());
}

std::string MasterAwbListSql(int year, int month, int day, std::string_view after) {
  // Counts records with nstate 0 and a non-empty master AWB, from the given day on. A non-empty
  // after is appended as it stands behind AND.
  return Format("SELECT cawb,COUNT(1) FROM brantle.dbo.client_rec WITH (NOLOCK) WHERE "
                "ddate>='%d.%d.%d' AND nstate=0 AND cawb<>''",
                year, month, day) +
         (after.empty() ? "" : " AND " + std::string(after)) + " GROUP BY cawb ORDER BY cawb";
}

std::vector<uint32_t> MasterAwbListTypes() {
  return {pagedlist::KeyTextType(32), AcsTypeEntry(kSqlCSLong)};
}

std::string MasterAwbRecordsSql(std::u16string_view awb) {
  // The internal number closes the list: the hand-over sends by it.
  return Format("SELECT irid,cdes,fweights,ddate,cserviceno,cemskind,iitem,nstate,cnum FROM "
                "brantle.dbo.client_rec WITH (NOLOCK) WHERE cawb='%s' ORDER BY irid",
                GbkFromWide(QuoteSql(awb)).c_str());
}

std::vector<uint32_t> MasterAwbRecordsTypes() {
  return {AcsTypeEntry(kSqlCSLong),   AcsTypeEntry(kSqlCChar, 64), AcsTypeEntry(kSqlCDouble),
          AcsTypeEntry(kSqlCTimestamp), AcsTypeEntry(kSqlCChar, 32), AcsTypeEntry(kSqlCChar, 16),
          AcsTypeEntry(kSqlCSLong),   AcsTypeEntry(kSqlCUTinyInt), AcsTypeEntry(kSqlCChar, 32)};
}

// Cuts the GBK form of the cell to at most 31 bytes.
std::string SendRecordNumber(std::u16string_view cell) { return GbkCopyN(GbkFromWide(cell), 31); }

std::u16string SendRecordQuerySql(const SendRecordQueryConditions& c) {
  std::u16string sql =
      u"SELECT TOP " + WideFromGbk(std::to_string(kSendRecordQueryRowLimit)) +
      u" a.irid,a.cdes,a.fweights,a.ddate,a.cserviceno,a.cemskind,a.iitem,a.nstate,"
      u"a.cnum,a.cmark FROM brantle.dbo.client_rec a WITH (NOLOCK) INNER JOIN "
      u"brantle.dbo.client_arc b ON(a.icid=b.icid) WHERE a.nstate";
  // listFlag 0 lists only nstate 0, and any other value lists every nstate from 0 up.
  sql += c.listFlag == 0 ? u"=0" : u">=0";
  if (!c.station.empty()) sql += u" AND b.cstation='" + QuoteSql(c.station) + u"'";
  if (!c.clientKind.empty()) sql += u" AND b.ckind LIKE '" + QuoteSql(c.clientKind) + u"'";
  std::u16string from = c.dateFrom, to = c.dateTo;
  // Date texts become query bounds before quoting, the end one with true.
  if (!from.empty()) MakeQueryDateTimeBound(from, false);
  if (!to.empty()) MakeQueryDateTimeBound(to, true);
  if (!from.empty()) sql += u" AND a.ddate>='" + QuoteSql(from) + u"'";
  if (!to.empty()) sql += u" AND a.ddate<='" + QuoteSql(to) + u"'";
  // Only trailing spaces and tabs are removed, so a field of only blanks adds no condition.
  auto trimRight = [](std::u16string text) {
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.pop_back();
    return text;
  };
  const std::u16string destination = trimRight(c.destination), kind = trimRight(c.serviceKind);
  if (!destination.empty()) sql += u" AND a.cdes='" + QuoteSql(destination) + u"'";
  if (!kind.empty()) sql += u" AND a.cemskind='" + QuoteSql(kind) + u"'";
  sql += u" ORDER BY a.irid";
  return sql;
}

// Ten types for the ten selected columns, in select order.
std::vector<uint32_t> SendRecordQueryTypes() {
  return {AcsTypeEntry(kSqlCSLong),     AcsTypeEntry(kSqlCChar, 64), AcsTypeEntry(kSqlCDouble),
          AcsTypeEntry(kSqlCTimestamp), AcsTypeEntry(kSqlCChar, 32), AcsTypeEntry(kSqlCChar, 16),
          AcsTypeEntry(kSqlCSLong),     AcsTypeEntry(kSqlCUTinyInt), AcsTypeEntry(kSqlCChar, 32),
          AcsTypeEntry(kSqlCChar, 16)};
}

// ---- One hand-over ----

namespace {

// Carries the first row of the check reply; when no such row exists, ok stays false and code stays
// -9.
struct CheckReply {
  bool ok = false;      // ReturnValue 2 with a List
  int code = -9;
  std::string second;   // column "1"
};

CheckReply RunCheck(const HandOverServices& s, const HandOverCheckArgs& args) {
  const std::string sql = HandOverCheckSql(args);
  const uint32_t types[] = {AcsTypeEntry(kSqlCSLong), AcsTypeEntry(kSqlCChar, 1024)};
  std::string reply;
  // The execute's own return value is ignored, and success is read from the reply JSON.
  Wait(s, [&] { return s.link->SqlExecute(sql, types, &reply); });
  CheckReply r;
  std::string_view list = JsonListBody(reply, "List");
  // ReturnValue must be 2 and a List must exist; otherwise ok stays false and the caller reports
  // the link's last error.
  if (JsonGetInt("ReturnValue", reply, 0) != 2 || JsonFindKey("List", reply) == kJsonNone) return r;
  size_t pos = 0;
  std::string_view row;
  if (!JsonNextObject(list, pos, row)) return r;
  r.ok = true;
  r.code = JsonGetInt("0", row, -9);
  // Column 1 is capped one byte short of the check buffer, leaving room for the terminating zero
  // added later.
  r.second = JsonGetString("1", row, kCheckTextBufferSize - 1);
  return r;
}

// Maps check codes to text ids. 0 means no text of its own, and the caller then shows text 20023
// with the code; codes -3 and -12 share one text.
int CheckCodeText(int code) {
  switch (code) {
    case -2: return 200020;
    case -3: return 200021;
    case -5: return 200022;
    case -6: return 200023;
    case -7: return 200024;
    case -8: return 200025;
    case -10: return 200026;
    case -12: return 200021;
    case -13: return 200028;
    default: return 0;
  }
}

}  // namespace

HandOverOutcome SendToNextCarrier(const HandOverServices& s, const HandOverSettings& settings,
                                  const HandOverRequest& request) {
  HandOverOutcome out;
  // Records the result and message, and shows the message only when show is true and a show
  // callback exists.
  auto fail = [&](int result, std::u16string text, bool show) {
    out.result = result;
    out.message = std::move(text);
    if (show && s.show) s.show(out.message);
    return out;
  };
  // A missing link covers services built without an app.
  if (s.link == nullptr || request.carrier == nullptr) return fail(-9, Text(kHandOverNoCarrierText), request.showMessages);

  HandOverCheckArgs args;
  args.number = request.number;
  args.carrierId = request.carrier->isid;
  args.batchId = BatchTextToId(request.batchText);
  args.weightKg = request.formWeightKg;
  args.weightCheck = settings.weightCheck;
  args.switch25 = settings.switch25;
  args.station = s.station;
  args.switch64 = settings.switch64;
  args.numberMode = request.numberMode;

  // 2-4: the check, asked again once the operator accepts a weight difference.
  CheckReply check;
  // Runs at most twice. Once the operator accepts a weight difference, weightCheck becomes -1, and
  // a second -11 then fails at once with -8.
  for (;;) {
    check = RunCheck(s, args);
    if (!check.ok) return fail(-9, s.link->LastErrorText(), request.showMessages);
    if (check.code != -11) break;
    // Two fixed words in the server's question are swapped for language texts 30004 and 30025
    // before it is asked.
    std::u16string question = WideFromGbk(check.second);
    ReplaceAllW(question, u"入重", Text(30004));
    ReplaceAllW(question, u"出重", Text(30025));
    question += u"\n";
    question += Text(200028);
    if (args.weightCheck == -1 || !s.askWeight || !s.askWeight(question))
      return fail(-8, TextWithCode(20023, -11), request.showMessages);
    args.weightCheck = -1;
  }
  // Any other negative code fails with -8, and the server's code survives only in the message.
  if (check.code < 0) {
    const int id = CheckCodeText(check.code);
    return fail(-8, id ? Text(id) : TextWithCode(20023, check.code), request.showMessages);
  }

  // The check text, in its zero-filled buffer.
  std::string buffer(kCheckTextBufferSize, '\0');
  // At most kCheckTextBufferSize - 1 bytes are copied, so the buffer keeps a zero after the text
  // for the parser to stop at.
  std::memcpy(buffer.data(), check.second.data(), GbkCopyLength(check.second, kCheckTextBufferSize - 1));
  HandOverCheckText text;
  if (!ParseHandOverCheckText(buffer, text)) return fail(-7, TextWithCode(20023, -9), true);
  // The check code is non-negative here and goes to the form as the record for printing and
  // notifications.
  out.checkedRecordId = check.code;
  out.customerId = text.customerId;
  // The record id of line 12 as a number; the check's own code is the same
  // id and stands in when the line is not one.
  int32_t recordId = CheckTextRecordId(text);
  if (recordId <= 0) recordId = check.code;

  // 5-8: local checks.
  CServiceKind* kind = s.findKind ? s.findKind(text.lines[8]) : nullptr;
  if (kind == nullptr) return fail(-2, Text(200030), request.showMessages);
  const SupplierRate* rate = kind->FindSupplierRate(request.carrier->isid);
  if (rate == nullptr) return fail(-3, Text(200031), request.showMessages);
  // A rate whose nstate is not 0 refuses the carrier with -3, like a missing rate but with its own
  // text.
  if (rate->nstate != 0) return fail(-3, Text(200032), request.showMessages);
  if (settings.areaCheck && !kind->HasArea(text.lines[1])) {
    std::u16string message = Text(200033);
    ReplaceAllW(message, u"%1", WideFromGbk(kind->cemskind));
    ReplaceAllW(message, u"%2", WideFromGbk(text.lines[1]));
    return fail(-4, message, request.showMessages);
  }
  if (!kind->CheckNoMask(request.numberMode == 1 ? text.lines[2] : request.number))
    return fail(-5, Text(200034), request.showMessages);

  // 9: weight and the carrier's extra weight.
  double weight = ToDouble(text.lines[5]);
  int32_t grams = RoundScaled(weight, 1000);
  if (rate->addedWeight != 0 && rate->beginWeight > 0 && text.lines[3] == text.lines[5] &&
      grams >= rate->beginWeight) {
    grams += rate->addedWeight;
    weight = grams * 0.001;
  }

  // 10: prices.
  double cost = ToDouble(text.lines[7]), sale = ToDouble(text.lines[6]), extra = 0;
  SpecialPriceQuery price;
  bool priced = false;
  // A special price is asked only for a weight of at least one gram and a kind with ncost set. It
  // also needs a cost of zero or less, unless feeRequery asks every time.
  if (weight >= 0.001 && (cost <= 0 || settings.feeRequery) && kind->ncost != 0) {
    price.supplierId = request.carrier->isid;
    price.itemCount = ToInt(text.lines[9]);
    price.weightGrams = grams;
    price.itemType = static_cast<uint8_t>(ToInt(text.lines[10]));
    price.language = static_cast<uint8_t>(ToInt(text.lines[13]));
    price.destination = text.lines[1];
    price.serviceKindCode = kind->cemskind;
    // Only a positive answer replaces cost and sale; otherwise the check's prices stay and scan_0
    // is used.
    if (Wait(s, [&] { return s.link->QuerySpecialPrice(price); }) > 0) {
      priced = true;
      cost = price.cost;
      sale = price.salePrice;
      // A rate fother of at least 0.01 is added to both prices: cost 30 and sale 45 with fother 5
      // become 35 and 50, and 5 goes as the extra fee.
      if (rate->fother >= 0.01) {
        extra = rate->fother;
        cost += extra;
        sale += extra;
      }
    }
  }

  // 11-12: the hand-over.
  HandOverScanArgs scan;
  scan.recordId = recordId;
  scan.carrierId = request.carrier->isid;
  scan.carrierName = request.carrier->cname;
  scan.batchId = args.batchId;
  scan.cost = cost;
  scan.sale = sale;
  scan.userName = s.userName;
  scan.weightKg = weight;
  scan.extraFee = extra;
  out.specialPrice = priced;
  // The chosen SQL text also returns to the form in handOverSql.
  out.handOverSql = priced ? HandOverScan1Sql(scan, price) : HandOverScan0Sql(scan);
  const uint32_t types[] = {AcsTypeEntry(kSqlCSLong)};
  std::string reply;
  Wait(s, [&] { return s.link->SqlExecute(out.handOverSql, types, &reply); });
  // The scan needs ReturnValue 1 and a List, and a reply without them fails with -9, always shown.
  if (JsonGetInt("ReturnValue", reply, 0) != 1 || JsonFindKey("List", reply) == kJsonNone)
    return fail(-9, s.link->LastErrorText(), true);
  std::string_view list = JsonListBody(reply, "List");
  size_t pos = 0;
  std::string_view row;
  // A list with no row reads as -9.
  const int result = JsonNextObject(list, pos, row) ? JsonGetInt("0", row, -9) : -9;
  if (result < 0) {
    // Only -2, -3 and -5 have texts of their own here; other codes show text 20023 with the code.
    const int id = result == -2 ? 200020 : result == -3 ? 200021 : result == -5 ? 200022 : 0;
    return fail(result, id ? Text(id) : TextWithCode(20023, result), request.showMessages);
  }
  // Success returns the weight in grams, after any added weight, as the result.
  out.result = grams;
  return out;
}
