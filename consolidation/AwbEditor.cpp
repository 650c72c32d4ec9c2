/*
 * Holds the master air waybill form's logic without its window. Free functions build the header
 * query, read its reply into an AwbHeader, check the typed numbers and airports, and build the
 * save and delete procedure calls. CAwbEditor keeps the current header, the loaded number, the
 * prefix and the flags, and runs those functions through the EditorServices callbacks. A save
 * checks the new number, the number boxes, the airports and the bags' destinations in that order,
 * may then price the freight from the flight, calls the procedure and clears the form. Delete
 * confirms, calls its procedure and clears the same way. Both report the number through paneSaved
 * or paneDeleted only after Clear has run.
 */
#include "consolidation/AwbEditor.h"

#include <QDate>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "common/FieldCheck.h"
#include "common/DateTime.h"
#include "common/GbkText.h"
#include "common/Json.h"
#include "common/TypedNumber.h"
#include "common/TextCodec.h"
#include "common/WideText.h"
#include "consolidation/AwbBags.h"
#include "refdata/AirlineTable.h"
#include "refdata/AwbBagLists.h"
#include "refdata/BagDefaults.h"
#include "server/ServerLink.h"

namespace awb {

namespace {

// A text column entry is 65536 plus its byte width, the same form the bag list uses.
constexpr uint32_t C(unsigned width) { return (1u << 16) + width; }
const uint32_t kL = AcsTypeEntry(kSqlCSLong);
const uint32_t kD = AcsTypeEntry(kSqlCDouble);
const uint32_t kT = AcsTypeEntry(kSqlCTimestamp);

// There are 68 entries, one per column of HeaderSql in order, and ReadHeader reads the reply by
// these positions as keys "0" to "67".
const std::array<uint32_t, 68> kHeaderTypes = {
    C(32), C(64), C(64), kT,                        // cairline cfrom cdes ddate
    kL, kL, kL, kD,                                 // ipcs iweight itweight ffreight
    C(32), C(64), C(32), C(256), kL,                // cpacking ctransnote csize cmemo nstate
    C(32), C(32), C(32), C(32), C(16), kT,          // cinput creceiver cagent cphone cflightno dfdate
    C(8), C(16), kT,                                // cairport cflightno2 dfdate2
    C(8), C(128), C(16), C(64),                     // cairport2 cothercharge cmark cbroker
    kD, kD, kD, kD,                                 // fcustout fcustin fdelivery fother
    kL, kL, kL, kL, kL,                             // the five marks
    kT, kT, C(4), kT, C(32), C(16), C(16),          // detd deta cccode dcdate ccno ctranstype ctradetype
    kL, kL, kL, kL, kL, kL,                         // ntype, the five suppliers
    C(64), C(128), C(24), C(16),                    // shipper
    kL, kL, kL, C(64),                              // nsendway iitemi iweightg cpaynote
    kD, kD, kD, kD, kD, kD, kD, kD,                 // seven fee parts, add rate
    kL, C(16), C(8), C(256)};                       // nptype cpayway cgtype cgoods

// Widens each byte on its own, which is used here only for snprintf, to_string and time texts.
std::u16string Ascii(const char* text) {
  std::u16string out;
  for (; *text; ++text) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text)));
  return out;
}

// For example, Fixed(1.5, 2) gives "1.50".
std::u16string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return Ascii(text);
}

std::u16string Trimmed(std::u16string_view text) {
  std::u16string t(text);
  return TrimW(t);
}

// A number box's value as the checks read it: wholly a number, else 0.
double Number(std::u16string_view text) { return IsTypedNumber(text, false) ? TypedDecimal(text) : 0; }

std::u16string Cut(std::u16string text, size_t n) {
  if (text.size() > n) text.resize(n);
  return text;
}

// Only ASCII letters change, here and in Lower.
std::u16string Upper(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return text;
}

std::u16string Lower(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return text;
}

// Appends the parts of a procedure's argument list.
class ArgumentList {
 public:
  // The head ends with the open parenthesis. Next puts a comma before every argument but the
  // first, and Finish closes the call with ")}".
  explicit ArgumentList(std::string head) : sql_(std::move(head)) {}
  // A text argument through the one quoting function: trimmed, cut to its
  // column's bytes, quotes doubled.
  ArgumentList& Text(std::u16string_view text, size_t bytes) {
    Next();
    sql_ += '\'';
    sql_ += NarrowFieldFromWide(text, bytes, true);
    sql_ += '\'';
    return *this;
  }
  ArgumentList& Int(int64_t value) {
    Next();
    sql_ += std::to_string(value);
    return *this;
  }
  // The decimals count fixes how many digits are written, so Real(3.14159, 2) appends "3.14".
  ArgumentList& Real(double value, int decimals) {
    Next();
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    sql_ += text;
    return *this;
  }
  std::string Finish() { return sql_ + ")}"; }

 private:
  void Next() {
    if (!first_) sql_ += ',';
    first_ = false;
  }
  std::string sql_;
  bool first_ = true;
};

std::u16string Wide(const std::string& gbk) { return WideFromGbk(gbk); }

}  // namespace

// Only state 0 opens the bag list. A user with awbEdit may edit at any state. Deleting needs state
// 0 and every fee mark at 0, so state 0 with one mark at 1 can be edited but not deleted.
AwbFlags LoadedFlags(int32_t state, const std::array<int32_t, kFeeCount>& marks,
                     const AwbRights& rights) {
  AwbFlags f;
  f.bagsOpen = state == 0;
  f.editable = state == 0 || rights.awbEdit;
  bool anyMark = false;
  for (int32_t m : marks) anyMark = anyMark || m != 0;
  f.deletable = state == 0 && !anyMark;
  return f;
}

// Amount box i is open only when the user has awbEdit and the mark chosen by kAmountLockMark[i] is
// 0.
std::array<bool, kFeeCount> AmountsEnabled(const std::array<int32_t, kFeeCount>& marks,
                                           const AwbRights& rights) {
  std::array<bool, kFeeCount> enabled{};
  for (int i = 0; i < kFeeCount; ++i)
    enabled[static_cast<size_t>(i)] =
        rights.awbEdit && marks[static_cast<size_t>(kAmountLockMark[static_cast<size_t>(i)])] == 0;
  return enabled;
}

// A non-zero state shown to a user without awbEdit gets text 410003. Otherwise stateText chooses
// which of the other two texts is shown.
StateLabel LoadedStateLabel(int32_t state, const AwbRights& rights) {
  if (state != 0 && !rights.awbEdit) return {410003, 0x0000FF};
  return {rights.stateText ? 410001 : 410002, 0xFF0000};
}

// Reads only rows with ntype 0 or 1. The number goes in as given, with only its quotes doubled.
std::string HeaderSql(std::u16string_view number) {
  return "SELECT cairline,cfrom,cdes,ddate,ipcs,iweight,itweight,ffreight,cpacking,ctransnote,"
         "csize,cmemo,nstate,cinput,creceiver,cagent,cphone,cflightno,dfdate,cairport,cflightno2,"
         "dfdate2,cairport2,cothercharge,cmark,cbroker,fcustout,fcustin,fdelivery,fother,ifreight,"
         "icustout,icustin,idelivery,iother,detd,deta,cccode,dcdate,ccno,ctranstype,ctradetype,"
         "ntype,isfreight,iscustout,iscustin,isdelivery,isother,csname,csaddr,csphone,cspostcode,"
         "nsendway,iitemi,iweightg,cpaynote,fabase,faaddon,fadoc,fatruck,fasafe,faother,faprice,"
         "faaddrate,nptype,cpayway,cgtype,cgoods FROM brantle.dbo.client_rec_pack WHERE cawb='" +
         QuoteSqlNarrow(GbkFromWide(number)) + "' AND ntype IN(0,1)";
}

std::span<const uint32_t> HeaderTypes() { return kHeaderTypes; }

// Reads only the first object of the List, using the column positions of HeaderSql as keys. The
// header is built in a local and moved into `h` only at the end, so a failed read leaves `h`
// unchanged.
bool ReadHeader(std::string_view reply, AwbHeader& h) {
  if (reply.size() <= 9 || JsonFindKey("List", reply) == kJsonNone) return false;
  std::string_view list = JsonListBody(reply, "List");
  std::string_view object;
  size_t pos = 0;
  if (!JsonNextObject(list, pos, object)) return false;
  JsonRowIndex r(object);
  auto text = [&r](int column, size_t n) { return r.GetWString(std::to_string(column), n); };
  auto integer = [&r](int column) { return r.GetInt(std::to_string(column), 0); };
  auto real = [&r](int column) { return r.GetDouble(std::to_string(column), 0); };
  // A date cut to 16 characters; the server's empty date (1900-01-01)
  // shows empty, so that the flight look-up fills it.
  auto date = [&](int column) {
    std::u16string value = text(column, 30);
    return CutDateText(value, 16);
  };
  AwbHeader n;
  n.cairline = text(0, 15);
  n.cfrom = text(1, 63);
  n.cdes = text(2, 63);
  n.ddate = text(3, 30);
  n.ipcs = integer(4);
  n.iweight = integer(5);
  // itweight holds grams, so 12345 * 0.001 shows as "12.345".
  n.weight = Fixed(integer(6) * 0.001, 3);
  n.amounts[kFreight] = Fixed(real(7), 2);
  n.cpacking = text(8, 30);
  n.ctransnote = text(9, 63);
  n.csize = text(10, 30);
  n.cmemo = text(11, 255);
  n.nstate = integer(12);
  n.cinput = text(13, 30);
  n.creceiver = text(14, 15);
  n.cagent = text(15, 30);
  n.cphone = text(16, 30);
  n.cflightno = text(17, 15);
  n.dfdate = date(18);
  n.cairport = text(19, 7);
  n.cflightno2 = text(20, 15);
  n.dfdate2 = date(21);
  n.cairport2 = text(22, 7);
  n.cothercharge = text(23, 127);
  n.cmark = text(24, 15);
  n.cbroker = text(25, 63);
  n.amounts[kClearance] = Fixed(real(26), 2);    // fcustout
  n.amounts[kDeclaration] = Fixed(real(27), 2);  // fcustin
  n.amounts[kForwarding] = Fixed(real(28), 2);
  n.amounts[kOther] = Fixed(real(29), 2);
  // The marks are kFeeCount columns starting at 30, in fee order. The suppliers follow the same
  // pattern from column 43.
  for (int i = 0; i < kFeeCount; ++i) n.marks[static_cast<size_t>(i)] = integer(30 + i);
  n.detd = date(35);
  n.deta = date(36);
  n.cccode = text(37, 3);
  n.dcdate = date(38);
  n.ccno = text(39, 30);
  n.ctranstype = text(40, 15);
  n.ctradetype = text(41, 15);
  n.ntype = integer(42);
  for (int i = 0; i < kFeeCount; ++i) n.suppliers[static_cast<size_t>(i)] = integer(43 + i);
  n.csname = text(48, 63);
  n.csaddr = text(49, 126);
  n.csphone = text(50, 22);
  n.cspostcode = text(51, 15);
  n.nsendway = integer(52);
  // Pieces go to the box as integer text, so 0 shows as "0" rather than empty.
  n.iitemi = Ascii(std::to_string(integer(53)).c_str());
  // iweightg is in grams, so 2500 becomes "2.500".
  n.gross = Fixed(integer(54) / 1000.0, 3);
  n.cpaynote = text(55, 63);
  // Columns 56 to 62 are the fee parts, and column 63 is the add rate.
  for (int i = 0; i < kFeePartCount; ++i) n.feeParts[static_cast<size_t>(i)] = real(56 + i);
  n.faaddrate = real(63);
  n.nptype = integer(64);
  n.cpayway = text(65, 15);
  n.cgtype = text(66, 7);
  n.cgoods = text(67, 255);
  h = std::move(n);
  return true;
}

// A pane row is a one-character state mark, the number, then "<destination>". The number is the
// part before '<' with its first character dropped, so "M123-45<XYZ>..." gives "123-45". Text
// without '<' is taken whole as the number.
std::u16string NumberOfLoadText(std::u16string_view text) {
  const size_t lt = text.find(u'<');
  if (lt == std::u16string_view::npos) return std::u16string(text);
  std::u16string_view number = text.substr(0, lt);
  if (!number.empty()) number.remove_prefix(1);
  return std::u16string(number);
}

// Splits at the first '-' and keeps the dash with the prefix, so "123-4567" gives "123-" and
// "4567". Without a dash the prefix is empty.
void SplitPrefix(std::u16string_view number, std::u16string& prefix, std::u16string& rest) {
  const size_t dash = number.find(u'-');
  if (dash == std::u16string_view::npos) {
    prefix.clear();
    rest = std::u16string(number);
    return;
  }
  prefix = std::u16string(number.substr(0, dash + 1));
  rest = std::u16string(number.substr(dash + 1));
}

// Any of ' " & < > refuses the number. A '<' would also cut the number short when NumberOfLoadText
// reads the pane row back.
int32_t CheckNewNumber(std::u16string_view number) {
  if (Trimmed(number).empty()) return 410085;
  if (number.find_first_of(u"'\"&<>") != std::u16string_view::npos) return 410086;
  return 0;
}

// The flight is trimmed and cut to 15 units before conversion. The origin is checked as a
// departure port, then the destination as an arrival port, and finally their GBK bytes must
// differ. The first failure decides the text id.
int32_t CheckAirports(std::u16string_view origin, std::u16string_view destination,
                      std::u16string_view firstFlight, const FlightPortCheck& check) {
  const std::string from = GbkFromWide(origin);
  const std::string to = GbkFromWide(destination);
  const std::string flight = GbkFromWide(Cut(Trimmed(firstFlight), 15));
  if (!check(from, flight, true)) return 410087;
  if (!check(to, flight, false)) return 410088;
  if (from == to) return 410089;
  return 0;
}

// Freight is priced from the flight only when all of these hold: its mark is 0 or less, switch 18
// is on, the user has awbEdit, the weight is at least 1 g, and the freight is under 0.01. A weight
// of "0.0005" therefore skips pricing.
bool FreightFromPriceApplies(int32_t freightMark, bool switch18, bool awbEdit, double weightKg,
                             double freight) {
  return freightMark <= 0 && switch18 && awbEdit && weightKg >= 0.001 && freight < 0.01;
}

// A typed airport always wins. Otherwise, when both ports are three characters after trimming,
// "ABC" and "XYZ" give "ABC/XYZ". Any other lengths send empty text.
std::u16string AirportToSend(std::u16string_view airport, std::u16string_view origin,
                             std::u16string_view destination) {
  std::u16string a = Trimmed(airport);
  if (!a.empty()) return a;
  const std::u16string from = Trimmed(origin);
  const std::u16string to = Trimmed(destination);
  if (from.size() == 3 && to.size() == 3) return from + u"/" + to;
  return {};
}

// The argument order must match the procedure's parameter list exactly, and each Text width is
// that column's byte width. Without awbEdit every amount is sent as 0.
std::string SaveSql(const AwbHeader& h, const SaveInput& in) {
  auto amount = [&](int fee) { return in.awbEdit ? Number(h.amounts[static_cast<size_t>(fee)]) : 0.0; };
  ArgumentList a("{?=CALL brantle.dbo.cp_client_rec_x_pack_set(");
  a.Int(in.isNew ? 1 : 0).Text(Upper(Trimmed(in.number)), 30).Text(h.cairline, 15);
  a.Text(h.cfrom, 63).Text(h.cdes, 63);
  // The typed weight is scaled by 1000 through RoundScaled, the inverse of ReadHeader's * 0.001.
  a.Int(in.parcelRows).Int(in.chargeableGrams).Int(RoundScaled(Number(h.weight), 1000));
  a.Real(amount(kFreight), 2);
  a.Text(h.cpacking, 30).Text(h.ctransnote, 63).Text(h.csize, 30).Text(h.cmemo, 255);
  // The input user sent is always the current user, not h.cinput, and the receiver goes trimmed
  // and lower-cased.
  a.Text(in.userName, 30).Text(Lower(Trimmed(h.creceiver)), 15).Text(h.cagent, 30);
  a.Text(h.cphone, 30).Text(h.cflightno, 15).Text(NormalizeDateTimeText(Trimmed(h.dfdate)), 30);
  a.Text(AirportToSend(h.cairport, h.cfrom, h.cdes), 7).Text(h.cflightno2, 15);
  a.Text(NormalizeDateTimeText(Trimmed(h.dfdate2)), 30).Text(h.cairport2, 7);
  a.Text(h.cothercharge, 127).Text(h.cmark, 15).Text(h.cbroker, 63);
  // Declaration (fcustin) is sent before clearance (fcustout), the reverse of their order in
  // HeaderSql.
  a.Real(amount(kDeclaration), 2).Real(amount(kClearance), 2);
  a.Real(amount(kForwarding), 2).Real(amount(kOther), 2);
  a.Text(NormalizeDateText(Trimmed(h.detd)), 30).Text(NormalizeDateText(Trimmed(h.deta)), 30);
  a.Text(h.cccode, 3).Text(NormalizeDateText(Trimmed(h.dcdate)), 30).Text(h.ccno, 30);
  // The empty width-0 texts, "KGM", the station and the trailing 0 fill parameters that no header
  // field holds.
  a.Text(h.ctranstype, 15).Text(u"", 0).Text(h.ctradetype, 15);
  // ntype is sent only as 1 or 0, so any other value goes as 0.
  a.Int(h.ntype == 1 ? 1 : 0).Text(u"KGM", 3).Text(in.station, 15).Text(u"", 0).Int(0);
  for (int32_t s : h.suppliers) a.Int(s);
  a.Text(h.csname, 63).Text(h.csaddr, 126).Text(h.csphone, 22).Text(h.cspostcode, 15);
  // Pieces are sent only when iitemi reads as a whole number, and as 0 otherwise.
  a.Int(h.nsendway).Int(IsTypedNumber(h.iitemi, true) ? TypedInteger(h.iitemi) : 0);
  a.Int(RoundScaled(Number(h.gross), 1000));
  a.Text(h.cpaynote, 63);
  // Fee parts go with two decimals and the add rate with four.
  for (double part : h.feeParts) a.Real(part, 2);
  a.Real(h.faaddrate, 4).Int(h.nptype).Text(h.cpayway, 15).Text(h.cgtype, 7).Text(h.cgoods, 255);
  return a.Finish();
}

std::string DeleteSql(std::u16string_view number, std::u16string_view userName) {
  return ArgumentList("{?=CALL brantle.dbo.cp_client_rec_pack_del(")
      .Text(number, 60)
      .Text(userName, 30)
      .Finish();
}

// Codes without their own message give 0, which the callers show as the server's error text.
// DeleteRefusalText follows the same rule.
int32_t SaveRefusalText(int32_t code) {
  switch (code) {
    case -1: return 410091;
    case -2: return 20024;
    case -4: return 410092;
    case -5: return 410093;
    default: return 0;
  }
}

int32_t DeleteRefusalText(int32_t code) {
  switch (code) {
    case -2: return 360062;
    case -4: return 410094;
    case -5: return 410095;
    default: return 0;
  }
}

// The row is built in the shape NumberOfLoadText reads back. The ETD is added, as its first 10
// units in brackets, only when its leading number is above 2000, so an empty date adds nothing.
std::u16string PaneRowText(int32_t state, std::u16string_view number, std::u16string_view destination,
                           std::u16string_view etd, std::u16string_view agent) {
  std::u16string text(1, AwbStateMark(state));
  text += number;
  text += u'<';
  text += destination;
  text += u'>';
  if (std::atoi(GbkFromWide(Trimmed(etd)).c_str()) > 2000) {
    text += u'[';
    text += etd.substr(0, 10);
    text += u']';
  }
  text += agent;
  return text;
}

// Every box is checked even after a failure, but refuse keeps only the first refusal. The message
// therefore names the first bad box in the order weight, gross, pieces, amounts. `numbers` is
// reset first, and a refused box leaves its value at 0.
bool ReadHeaderNumbers(const AwbHeader& h, HeaderNumbers& numbers, NumberRefusal& refusal) {
  refusal = NumberRefusal{};
  auto refuse = [&refusal](int box, int32_t textId) {
    if (refusal.box < 0) refusal = NumberRefusal{box, textId};
  };
  // A weight: wholly a number and not negative.
  auto weight = [&](std::u16string_view text, int box) {
    if (!IsTypedNumber(text, false)) {
      refuse(box, kNotANumberText);
      return 0.0;
    }
    const double kg = TypedDecimal(text);
    if (kg < 0) {
      refuse(box, kNegativeNumberText);
      return 0.0;
    }
    return kg;
  };
  numbers = HeaderNumbers{};
  numbers.weightKg = weight(h.weight, kWeightBox);
  numbers.grossKg = weight(h.gross, kGrossBox);
  // Pieces are tested as any number, then as a whole number, then as not negative. So "2.5" is
  // refused as not whole rather than as not a number.
  if (!IsTypedNumber(h.iitemi, false)) {
    refuse(kPiecesBox, kNotANumberText);
  } else if (!IsTypedNumber(h.iitemi, true)) {
    refuse(kPiecesBox, kNotWholeText);
  } else if (const int32_t pieces = TypedInteger(h.iitemi); pieces < 0) {
    refuse(kPiecesBox, kNegativeNumberText);
  } else {
    numbers.pieces = pieces;
  }
  for (size_t f = 0; f < kFeeCount; ++f) {
    if (IsTypedNumber(h.amounts[f], false))
      numbers.amounts[f] = TypedDecimal(h.amounts[f]);
    else
      refuse(kFirstAmountBox + static_cast<int>(f), kNotANumberText);
  }
  return refusal.box < 0;
}

// Strips trailing ASCII or full-width colons and blanks from the box caption before filling it
// into the message. An unknown box or a missing text source gives empty text.
std::u16string NumberRefusalText(const NumberRefusal& refusal,
                                 const std::function<std::u16string(int32_t textId)>& text) {
  if (!text || refusal.box < 0 || refusal.box >= kNumberBoxCount) return {};
  std::u16string caption = text(kNumberBoxCaptions[static_cast<size_t>(refusal.box)]);
  while (!caption.empty() && (caption.back() == u':' || caption.back() == u'：' || caption.back() == u' '))
    caption.pop_back();
  return FillArgsW(text(refusal.textId), {caption});
}

// If the held text has any bare "\n" (one not after "\r"), the shown text is returned unchanged.
// Otherwise every "\n" in the shown text gets a "\r" before it, so held "a\r\nb" and shown "a\nb"
// give "a\r\nb".
std::u16string WithLineEnds(std::u16string_view shown, std::u16string_view held) {
  bool bare = false;
  for (size_t i = 0; i < held.size() && !bare; ++i) bare = held[i] == u'\n' && (i == 0 || held[i - 1] != u'\r');
  std::u16string out;
  out.reserve(shown.size() + 16);
  for (char16_t c : shown) {
    if (c == u'\n' && !bare) out += u'\r';
    out += c;
  }
  return out;
}

// Boxes that are not wholly numbers count as 0, so "10", "abc" and "2.5" give "Σ12.50".
std::u16string AmountSumText(const std::array<std::u16string, kFeeCount>& amounts) {
  double sum = 0;
  for (const std::u16string& a : amounts) sum += Number(a);
  return u"Σ" + Fixed(sum, 2);
}

// Clears pieces and sets the input user even without defaults. With defaults, each listed field is
// overwritten whatever it held, and type is kept only as 1 or 0.
void ApplyDefaults(AwbHeader& h, const BagDefaults* d, std::u16string_view userName) {
  h.iitemi.clear();
  h.cinput = Cut(std::u16string(userName), 30);
  if (d == nullptr) return;
  h.cflightno = Wide(d->firstFlight);
  h.cairport = Wide(d->airport);
  h.cfrom = Wide(d->origin);
  h.cdes = Wide(d->destination);
  h.cccode = Wide(d->customsCode);
  h.ctranstype = Wide(d->transportMode);
  h.ctradetype = Wide(d->tradeMode);
  h.cmark = Wide(d->waybillLabel);
  h.cpacking = Wide(d->packing);
  h.ctransnote = Wide(d->consignmentMemo);
  h.ntype = d->type == 1 ? 1 : 0;
}

// Origin and destination change only when the flight has them, and the airport always becomes
// "begin/end". Times fill only empty date boxes. They also need both flight times at 0 or above,
// and either ETD and ETA both empty or no first-flight date. An arrival time below the departure
// time goes on `tomorrow`. The shipper is copied only when all four shipper fields are empty, and
// suppliers only where they are 0. The returned flags mark the suppliers that were filled.
std::array<bool, kFeeCount> ApplyFlight(const FlightEntry& f, AwbHeader& h, std::u16string_view today,
                                        std::u16string_view tomorrow) {
  if (!f.cfrom.empty()) h.cfrom = Wide(f.cfrom);
  if (!f.cdes.empty()) h.cdes = Wide(f.cdes);
  h.cairport = Wide(f.cportb) + u"/" + Wide(f.cporte);
  if (f.wdepart >= 0 && f.warrive >= 0 &&
      ((h.deta.empty() && h.detd.empty()) || h.dfdate.empty())) {
    const std::u16string depart = Ascii(FormatHhmm(f.wdepart).c_str());
    const std::u16string arrive = Ascii(FormatHhmm(f.warrive).c_str());
    if (!depart.empty()) {
      const std::u16string at = std::u16string(today) + u" " + depart;
      if (h.detd.empty()) h.detd = at;
      if (h.dfdate.empty()) h.dfdate = at;
    }
    if (!arrive.empty() && h.deta.empty())
      h.deta = std::u16string(f.warrive < f.wdepart ? tomorrow : today) + u" " + arrive;
  }
  if (h.csname.empty() && h.csaddr.empty() && h.csphone.empty() && h.cspostcode.empty())
    ApplyFlightShipper(f, h);
  std::array<bool, kFeeCount> filled{};
  for (size_t i = 0; i < kFeeCount; ++i) {
    if (f.isid[i] > 0 && h.suppliers[i] == 0) {
      h.suppliers[i] = f.isid[i];
      filled[i] = true;
    }
  }
  return filled;
}

void ApplyFlightShipper(const FlightEntry& f, AwbHeader& h) {
  h.csname = Wide(f.csname);
  h.csaddr = Wide(f.csaddr);
  h.csphone = Wide(f.csphone);
  h.cspostcode = Wide(f.cspostcode);
}

std::u16string DateAtHalfPastTwelve(std::u16string_view date) { return std::u16string(date) + u" 12:30"; }

// Uses the login station when there is one, else the application's, cut to 15 units.
std::u16string OperatorStation(std::u16string_view loginStation, std::u16string_view applicationStation) {
  return Cut(std::u16string(loginStation.empty() ? applicationStation : loginStation), 15);
}

// The whole statement goes to GBK, so its non-ASCII kind literal matches the stored GBK value.
std::string TemplateListSql() {
  return GbkFromWide(u"SELECT cname FROM brantle.dbo.sys_model WHERE ckind='AWB导出' ORDER BY cname");
}

// ---- CAwbEditor ----

CAwbEditor::CAwbEditor(EditorServices services) : services_(std::move(services)) {}

// Does nothing when either callback is missing.
void CAwbEditor::Show(int32_t textId) {
  if (services_.showMessage && services_.text) services_.showMessage(services_.text(textId));
}

void CAwbEditor::ShowServerError() {
  if (services_.showMessage && services_.lastErrorText) services_.showMessage(services_.lastErrorText());
}

// Keeps the chosen airline across the reset and applies the defaults again. prefix and stateLabel
// are not reset, so the next new number keeps the airline's prefix.
void CAwbEditor::Clear() {
  const std::u16string airline = header.cairline;
  header = AwbHeader{};
  header.cairline = airline;
  ApplyDefaults(header, services_.defaults, services_.userName);
  numberEdit.clear();
  loadedNumber.clear();
  parcelListLoaded = false;
  parcelRows = 0;
  chargeableGrams = 0;
  flags = AwbFlags{};
}

// A pane row is first reduced to its number. A failed query or read returns false and leaves the
// editor unchanged. On success Clear drops the previous waybill's parcel sums and flags before the
// read header moves in, and `loading` stays set while the state is replaced.
bool CAwbEditor::Load(std::u16string_view text) {
  const std::u16string number = NumberOfLoadText(text);
  if (!services_.query) return false;
  std::string reply;
  const int length = services_.query(HeaderSql(number), HeaderTypes(), reply);
  AwbHeader read;
  if (length <= 9 || !ReadHeader(reply, read)) return false;
  loading = true;
  Clear();
  header = std::move(read);
  loadedNumber = number;
  SplitPrefix(number, prefix, numberEdit);
  flags = LoadedFlags(header.nstate, header.marks, services_.rights);
  stateLabel = LoadedStateLabel(header.nstate, services_.rights);
  loading = false;
  return true;
}

// Sends the flight number cut to 15 bytes, the weight in grams, the seven fee parts and the add
// rate. They are replaced only when QueryFlightPrice returns above 0. Freight becomes the sum of
// the first six parts, so pricePerKg is kept but not added in.
void CAwbEditor::TakeFlightPrice() {
  if (services_.airlines == nullptr) return;
  FlightPriceQuery q;
  q.cftno = NarrowFieldFromWide(header.cflightno, 15, false);
  q.itemType = header.nptype;
  q.weight = RoundScaled(Number(header.weight), 1000);
  std::array<double, kFeePartCount>& p = header.feeParts;
  q.freight = p[0];
  q.addRateFee = p[1];
  q.documentFee = p[2];
  q.fee1 = p[3];
  q.fee2 = p[4];
  q.otherFee = p[5];
  q.pricePerKg = p[6];
  q.addRate = header.faaddrate;
  if (services_.airlines->QueryFlightPrice(q) <= 0) return;
  p = {q.freight, q.addRateFee, q.documentFee, q.fee1, q.fee2, q.otherFee, q.pricePerKg};
  header.faaddrate = q.addRate;
  header.amounts[kFreight] = Fixed(p[0] + p[1] + p[2] + p[3] + p[4] + p[5], 2);
}

// Returns true without asking when there are no defaults, switch 23 is off, the destination is
// empty or there is no query. It stops asking once the collected lines pass 256 units. Each bag is
// queried by its id with an empty number.
bool CAwbEditor::BagsBoundForDestination(std::span<const int32_t> bagIds) {
  const BagDefaults* d = services_.defaults;
  if (d == nullptr || !d->switch23 || header.cdes.empty() || !services_.query) return true;
  std::u16string lines;
  for (int32_t id : bagIds) {
    if (lines.size() > 256) break;
    std::string reply;
    const int length = services_.query(DestinationSql(id, u""), DestinationTypes(), reply);
    CheckDestinationReply(length, reply, header.cdes, lines);
  }
  if (lines.empty()) return true;
  if (services_.showMessage && services_.text) services_.showMessage(services_.text(410090) + u"\r\n" + lines);
  return false;
}

// Shows the message for the first refused box and passes that box's index to numberRefused.
bool CAwbEditor::CheckNumbers() {
  HeaderNumbers numbers;
  NumberRefusal refusal;
  if (ReadHeaderNumbers(header, numbers, refusal)) return true;
  if (services_.showMessage) services_.showMessage(NumberRefusalText(refusal, services_.text));
  if (numberRefused) numberRefused(refusal.box);
  return false;
}

int CAwbEditor::Save(std::span<const int32_t> bagIds) {
  if (!flags.editable) return 0;
  // The trim is stored back into numberEdit, so it stays even when the save is refused.
  numberEdit = Trimmed(numberEdit);
  SaveInput in;
  in.isNew = loadedNumber.empty();
  if (in.isNew) {
    if (const int32_t refused = CheckNewNumber(numberEdit)) {
      Show(refused);
      return 0;
    }
    // A new number is the airline prefix plus the typed rest, so "123-" and "4567" give
    // "123-4567".
    in.number = prefix + numberEdit;
  } else {
    in.number = loadedNumber;
  }
  if (!CheckNumbers()) return 0;
  const BagDefaults* d = services_.defaults;
  if (d != nullptr && d->checkAirport && services_.airlines != nullptr) {
    // With airport checking on, origin and destination are upper-cased and trimmed in the header
    // before the check, and stay that way even if it refuses.
    header.cfrom = Upper(Trimmed(header.cfrom));
    header.cdes = Upper(Trimmed(header.cdes));
    CAirlineTable* table = services_.airlines;
    const int32_t refused = CheckAirports(
        header.cfrom, header.cdes, header.cflightno,
        [table](std::string_view port, std::string_view flight, bool departure) {
          return table->CheckFlightPort(port, flight, departure);
        });
    if (refused != 0) {
      Show(refused);
      return 0;
    }
  }
  if (!BagsBoundForDestination(bagIds)) return 0;
  // Pricing runs before the values are trimmed and sent, so the priced freight is the one saved.
  if (FreightFromPriceApplies(header.marks[kFreight], d != nullptr && d->switch18,
                              services_.rights.awbEdit, Number(header.weight),
                              Number(header.amounts[kFreight])))
    TakeFlightPrice();
  header.cairport = Trimmed(header.cairport);
  header.cfrom = Trimmed(header.cfrom);
  header.cdes = Trimmed(header.cdes);
  in.number = Upper(in.number);
  header.creceiver = Lower(header.creceiver);
  in.userName = services_.userName;
  in.station = services_.station;
  in.awbEdit = services_.rights.awbEdit;
  // Switch 25 sends zero parcel sums, and a loaded parcel list sends its own counts.
  if (d != nullptr && d->switch25) {
    in.parcelRows = 0;
    in.chargeableGrams = 0;
  } else if (parcelListLoaded) {
    in.parcelRows = parcelRows;
    in.chargeableGrams = chargeableGrams;
  } else {
    // Until the parcel list is read the stored sums go back unchanged.
    in.parcelRows = header.ipcs;
    in.chargeableGrams = header.iweight;
  }
  // One long value, the procedure's return code.
  static const uint32_t kTypes[] = {AcsTypeEntry(kSqlCSLong)};
  serverlink::ProcedureResult result;
  if (!services_.execute ||
      !serverlink::CallProcedure(services_.execute, SaveSql(header, in), kTypes, result)) {
    ShowServerError();
    return 0;
  }
  if (result.code < 0) {
    if (const int32_t text = SaveRefusalText(result.code))
      Show(text);
    else
      ShowServerError();
    return 0;
  }
  // The pane row uses state 0 for a new waybill. It is built before Clear wipes the header.
  const std::u16string row = PaneRowText(in.isNew ? 0 : header.nstate, in.number, header.cdes,
                                         header.detd, header.cagent);
  const std::u16string savedNumber = in.number;
  Clear();
  if (paneSaved) paneSaved(savedNumber, row);
  return 1;
}

int CAwbEditor::Delete() {
  // Needs a loaded, deletable waybill and a yes from confirmDelete. A missing confirm callback
  // counts as no.
  if (!flags.deletable || loadedNumber.empty()) return 0;
  if (!services_.confirmDelete || !services_.confirmDelete()) return 0;
  static const uint32_t kTypes[] = {AcsTypeEntry(kSqlCSLong)};
  serverlink::ProcedureResult result;
  if (!services_.execute ||
      !serverlink::CallProcedure(services_.execute, DeleteSql(loadedNumber, services_.userName),
                                 kTypes, result)) {
    ShowServerError();
    return 0;
  }
  if (result.code < 0) {
    if (const int32_t text = DeleteRefusalText(result.code))
      Show(text);
    else
      ShowServerError();
    return 0;
  }
  const std::u16string number = loadedNumber;
  Clear();
  if (paneDeleted) paneDeleted(number);
  return 1;
}

// The airline is set before Clear, which keeps it. The prefix then comes from the airline whose
// brief equals the name cut to 63 GBK bytes, plus "-". With no match the previous prefix stays.
void CAwbEditor::ChooseAirline(std::u16string_view name) {
  header.cairline = std::u16string(name);
  Clear();
  if (services_.airlines == nullptr) return;
  const std::string narrow = GbkCopyN(GbkFromWide(name), 63);
  for (const auto& airline : services_.airlines->Airlines()) {
    if (airline->cbrief == narrow) {
      prefix = Wide(airline->cprefix) + u"-";
      return;
    }
  }
}

// Dates are "yyyy.mm.dd" from the local clock, with today for departures and the next day for
// arrivals earlier than departure.
std::array<bool, kFeeCount> CAwbEditor::TakeFlight(const FlightEntry& flight) {
  const QDate today = QDate::currentDate();
  const auto day = [](const QDate& d) {
    return QString::asprintf("%04d.%02d.%02d", d.year(), d.month(), d.day()).toStdU16String();
  };
  return ApplyFlight(flight, header, day(today), day(today.addDays(1)));
}

}  // namespace awb
