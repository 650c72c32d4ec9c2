/*
 * Builds the SQL text and typed column lists for a bag's header and items, reads the JSON replies
 * back into BagHeader and BagItemRow values, and works out the weights, totals and texts the form
 * shows. Each SELECT pairs with a type list whose entries must follow its column string's order,
 * because the readers fetch columns by position keys "0", "1" and so on. Item rows pass through
 * AccumulateItemWeight, which adds into running totals, while LoadBagItems pages through a bag and
 * sums its rows afresh. Save, delete, item add and item remove go through stored procedures whose
 * return codes the *CodeText functions map to text ids, 0 when no text fits.
 */
#include "consolidation/BaggingLogic.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/FieldCheck.h"
#include "common/Json.h"
#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "common/TypedNumber.h"
#include "common/WideText.h"
#include "server/ServerLink.h"

namespace bagging {

namespace {

// The one quoting helper: cut to n bytes, then quotes doubled.
// Operator and scanned text in SQL: cut to its room on a whole character,
// then quoted by the one quoting helper.
std::string Quoted(std::u16string_view text, size_t n) {
  return QuoteSqlNarrow(NarrowFieldFromWide(text, n, false));
}

std::u16string Text(int id) { return AppLanguage().Text(id); }

// Formats with the given number of decimals, e.g. Fixed(1.5, 3) gives "1.500" and Fixed(2.345, 2)
// rounds through printf.
std::u16string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return WideFromGbk(text);
}

// Decimal digits of the value, e.g. -12 gives "-12"; the ASCII text passes through the GBK
// widening unchanged.
std::u16string Int(int64_t value) { return WideFromGbk(std::to_string(value)); }

std::u16string Replace(std::u16string text, std::u16string_view pattern, std::u16string_view value) {
  ReplaceAllW(text, pattern, value);
  return text;
}

// Type entries for the reply columns: Char carries the column's buffer width, Stamp a fixed width
// of 16, and each list below must keep one entry per selected column in order.
uint32_t Char(unsigned width) { return AcsTypeEntry(kSqlCChar, width); }
uint32_t Long() { return AcsTypeEntry(kSqlCSLong, 0); }
uint32_t Byte() { return AcsTypeEntry(kSqlCUTinyInt, 0); }
uint32_t Real() { return AcsTypeEntry(kSqlCDouble, 0); }
uint32_t Stamp() { return AcsTypeEntry(kSqlCTimestamp, 16); }

// Thirty-seven columns, read by ReadBagHeader as keys "0" to "36"; the by-number and with-id
// queries append ixid, which becomes key "37".
const char kHeaderColumns[] =
    "cxno,cfrom,cdes,cstation,cstationd,cmark,ctype,ctransnote,cmemo,nstate,ntype,corder,cawb,"
    "dsysdate,cinput,iitem,fweight,il,iw,ih,icub,clastmod,dlastmod,cby1,cby2,cby3,cby4,cby5,"
    "nshare,chno,cpack,dpack,caddawb,daddawb,cunpack,dunpack,chorder";

// Compares the first four characters as text, so "2023-05-01" passes while "1900-01-01",
// "2000-12-31" and any time shorter than four characters do not.
bool AfterYear2000(std::u16string_view time) {
  return time.size() >= 4 && time.substr(0, 4) > std::u16string_view(u"2000");
}

// Cuts at the first LF only; a text without one comes back whole.
std::u16string FirstLine(std::u16string text) {
  const size_t lf = text.find(u'\n');
  if (lf != std::u16string::npos) text.resize(lf);
  return text;
}

}  // namespace

// ---- Header ----

std::string BagHeaderSql(int32_t bagId) {
  // No ixid column here, so the reply is read with BagHeaderTypes(false) and withId false.
  return std::string("SELECT ") + kHeaderColumns + " FROM brantle.dbo.client_rec_xbag WHERE ixid=" +
         std::to_string(bagId);
}

// Looks a bag up by its number (cut to 30 bytes and quoted) and asks for ixid too, since the
// caller does not know the id yet.
std::string BagHeaderSqlByNumber(std::u16string_view number) {
  return std::string("SELECT ") + kHeaderColumns + ",ixid FROM brantle.dbo.client_rec_xbag WHERE cxno='" +
         Quoted(number, 30) + "'";
}

std::string BagHeaderSqlWithId(int32_t bagId) {
  return std::string("SELECT ") + kHeaderColumns + ",ixid FROM brantle.dbo.client_rec_xbag WHERE ixid=" +
         std::to_string(bagId);
}

// One entry per kHeaderColumns column in the same order (37 in all); withId appends the Long for
// the trailing ixid.
std::vector<uint32_t> BagHeaderTypes(bool withId) {
  std::vector<uint32_t> t = {Char(32), Char(64), Char(64), Char(16), Char(16), Char(16), Char(16),
                             Char(64), Char(256), Byte(), Byte(), Char(16), Char(32), Stamp(),
                             Char(32), Long(), Real(), Long(), Long(), Long(), Long(), Char(32),
                             Stamp(), Char(64), Char(64), Char(64), Char(64), Char(256), Byte(),
                             Char(32), Char(32), Stamp(), Char(32), Stamp(), Char(32), Stamp(),
                             Char(16)};
  if (withId) t.push_back(Long());
  return t;
}

// Reads only the first object of "List"; when the list holds none (no such bag) it returns false
// and `out` is left as it was, because the header is built in a local and moved in only at the
// end.
bool ReadBagHeader(std::string_view reply, BagHeader& out, bool withId) {
  std::string_view list = JsonListBody(reply, "List");
  size_t pos = 0;
  std::string_view object;
  if (!JsonNextObject(list, pos, object)) return false;
  JsonRowIndex row(object);
  BagHeader h;
  // Column `column` as wide text of at most n characters.
  auto w = [&row](int column, size_t n) { return row.GetWString(std::to_string(column), n); };
  h.number = w(0, 30);
  h.departureAirport = w(1, 63);
  h.destinationAirport = w(2, 63);
  h.departureStation = w(3, 15);
  h.destinationStation = w(4, 15);
  h.label = w(5, 15);
  h.bagType = w(6, 15);
  h.consignmentNote = w(7, 63);
  h.memo = w(8, 255);
  h.state = static_cast<uint8_t>(row.GetInt("9", 0));
  h.type = static_cast<uint8_t>(row.GetInt("10", 0));
  h.order = w(11, 15);
  h.awb = w(12, 30);
  h.created = w(13, 30);
  h.creator = w(14, 30);
  // The creator is kept twice: as wide text and as the raw narrow bytes of the same column.
  h.creatorGbk = row.GetString("14", 31);
  h.items = row.GetInt("15", 0);
  h.weight = row.GetDouble("16", 0);
  h.length = row.GetInt("17", 0);
  h.width = row.GetInt("18", 0);
  h.height = row.GetInt("19", 0);
  h.volume = row.GetInt("20", 0);
  h.modifier = w(21, 30);
  h.modified = w(22, 30);
  // Columns 23 to 26 hold the first four spares at 63 characters; the fifth, column 27, allows
  // 255.
  for (int i = 0; i < 4; ++i) h.spares[i] = w(23 + i, 63);
  h.spares[4] = w(27, 255);
  h.share = static_cast<uint8_t>(row.GetInt("28", 0));
  h.specialNumber = w(29, 30);
  h.sealer = w(30, 30);
  h.sealed = w(31, 30);
  h.loader = w(32, 30);
  h.loaded = w(33, 30);
  h.unsealer = w(34, 30);
  h.unsealed = w(35, 30);
  h.specialOrder = w(36, 15);
  // Column 37 exists only in the queries that append ixid.
  if (withId) h.bagId = row.GetInt("37", 0);
  out = std::move(h);
  return true;
}

// Each entry reads "caption:time【who】" and ends in CRLF; the state line carries the AWB in
// brackets when one is set.
std::u16string BagHistoryText(const BagHeader& h) {
  const CLanguageTable& language = AppLanguage();
  std::u16string text;
  auto line = [&](int id, std::u16string_view time, std::u16string_view who) {
    text += language.Text(id);
    text += u":";
    text += time;
    text += u"【";
    text += who;
    text += u"】\r\n";
  };
  line(20520, h.created, h.creator);
  text += language.Text(20521);
  text += u":";
  text += language.BagStateText(h.state);
  if (!h.awb.empty()) {
    text += u"【AWB:";
    text += h.awb;
    text += u"】";
  }
  text += u"\r\n";
  line(20522, h.modified, h.modifier);
  // The sealed, loaded and unsealed entries appear only with a time past 2000, each preceded by an
  // extra CRLF, which leaves a blank line above it.
  if (AfterYear2000(h.sealed)) {
    text += u"\r\n";
    line(20523, h.sealed, h.sealer);
  }
  if (AfterYear2000(h.loaded)) {
    text += u"\r\n";
    line(20524, h.loaded, h.loader);
  }
  if (AfterYear2000(h.unsealed)) {
    text += u"\r\n";
    line(20524, h.unsealed, h.unsealer);
  }
  return text;
}

// ---- Rights ----

BagAccess BagAccessOf(int state, bool onAwb, bool ownBag, int shareMode, bool supervisionRight) {
  // A bag is open only in state 0 and not yet on an AWB; nothing else opens it.
  BagAccess a;
  const bool open = state == 0 && !onAwb;
  // Editing needs ownership, a share mode of 1 or more, or the supervision right, while deleting
  // needs ownership or supervision, so sharing alone never allows a delete; e.g. state 0, not on
  // an AWB, not own, share 1 gives editable true and deletable false.
  a.editable = open && (ownBag || shareMode >= 1 || supervisionRight);
  a.deletable = open && (ownBag || supervisionRight);
  return a;
}

int32_t ShareArgument(int32_t bagId, bool ownBag, int32_t shareMode) {
  // An existing bag (id above 0) that belongs to someone else sends 9; a new bag, or the
  // operator's own, sends the chosen share mode.
  return bagId > 0 && !ownBag ? 9 : shareMode;
}

// ---- Saving and deleting ----

int CheckBagNumber(std::u16string& number) {
  // The caller's string is changed in place, trimmed and with ASCII a-z raised to A-Z, even when
  // it is then refused; e.g. " ab12 " becomes "AB12" and yields 0.
  number = TrimW(number);
  for (char16_t& c : number)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  // Empty after trimming gives one text id, any of ' " & < > , + gives another.
  if (number.empty()) return 360064;
  if (number.find_first_of(u"'\"&<>,+") != std::u16string::npos) return 360065;
  return 0;
}

uint32_t BagVolume(int32_t length, int32_t width, int32_t height) {
  // The product is taken in 64 bits so three large 32-bit sides cannot overflow; e.g.
  // 2000*2000*1000 = 4,000,000,000 is capped at 2,100,000,000, and a negative product such as
  // -1*5*5 gives 0.
  const int64_t product = static_cast<int64_t>(length) * width * height;
  constexpr int64_t kCap = 2100000000;
  if (product > kCap) return static_cast<uint32_t>(kCap);
  return static_cast<uint32_t>(std::max<int64_t>(product, 0));
}

bool HasNegativeDimension(int32_t length, int32_t width, int32_t height) {
  return length < 0 || width < 0 || height < 0;
}

namespace {
// A caption without its closing colon, to name a box in a message.
std::u16string CaptionName(int id) {
  // Strips every trailing ASCII colon, full-width colon and space, e.g. "Weight: " gives "Weight".
  std::u16string caption = Text(id);
  while (!caption.empty() && (caption.back() == u':' || caption.back() == u'：' || caption.back() == u' '))
    caption.pop_back();
  return caption;
}
}  // namespace

// Checks run in a fixed order and stop at the first refusal: every box must hold a typed number
// (weight may carry decimals, the sides must be whole), then weight must not be negative, then the
// sides.
bool ReadBagMeasures(const TypedBagMeasures& typed, BagHeaderFields& f, BagMeasureRefusal& refusal) {
  struct Box {
    BagMeasure field;
    const std::u16string* text;
    bool whole;
  };
  const Box boxes[] = {{BagMeasure::kWeight, &typed.weight, false},
                       {BagMeasure::kLength, &typed.length, true},
                       {BagMeasure::kWidth, &typed.width, true},
                       {BagMeasure::kHeight, &typed.height, true}};
  for (const Box& box : boxes) {
    if (!IsTypedNumber(*box.text, box.whole)) {
      refusal.field = box.field;
      // The message names the weight caption for the weight box and one shared caption for all
      // three sides.
      refusal.message = Replace(Text(kNotANumberText), u"%1",
                                CaptionName(box.field == BagMeasure::kWeight ? 360014 : 360015));
      return false;
    }
  }
  // `f` is filled before the sign checks, so on a negative-value refusal it already holds the
  // typed numbers.
  f.weight = TypedDecimal(typed.weight);
  f.length = TypedInteger(typed.length);
  f.width = TypedInteger(typed.width);
  f.height = TypedInteger(typed.height);
  if (f.weight < 0) {
    refusal.field = BagMeasure::kWeight;
    refusal.message = Text(kNegativeWeightText);
    return false;
  }
  // The first negative side in order length, width, height is named; e.g. length 12, width -3,
  // height -1 gives kWidth.
  const BagMeasure negative = f.length < 0 ? BagMeasure::kLength
                              : f.width < 0 ? BagMeasure::kWidth
                              : f.height < 0 ? BagMeasure::kHeight
                                              : BagMeasure::kNone;
  if (negative != BagMeasure::kNone) {
    refusal.field = negative;
    refusal.message = Text(kNegativeDimensionText);
    return false;
  }
  return true;
}

std::string SaveBagSql(const BagHeaderFields& f, int32_t bagId, int32_t shareArgument,
                       std::u16string_view account) {
  // An existing bag calls the _mod procedure with its id first; a new bag calls _add with the
  // number as its first argument.
  std::string sql = bagId > 0
                        ? "{?=CALL brantle.dbo.cp_client_rec_xbag_mod(" + std::to_string(bagId) + ",'"
                        : std::string("{?=CALL brantle.dbo.cp_client_rec_xbag_add('");
  // Each text is quoted within its column room and followed by `after`, which closes its quote and
  // opens the next, so "','" separates two texts and the last one closes the call.
  auto add = [&sql](std::u16string_view text, size_t n, const char* after) {
    sql += Quoted(text, n);
    sql += after;
  };
  add(f.number, 30, "','");
  add(f.departureAirport, 63, "','");
  add(f.destinationAirport, 63, "','");
  add(f.departureStation, 15, "','");
  add(f.destinationStation, 15, "','");
  add(f.label, 15, "','");
  add(f.bagType, 15, "','");
  add(f.consignmentNote, 63, "','");
  add(f.memo, 255, "");
  char buffer[160];
  // Closes the memo's quote, writes the fixed 0 and the share argument, then opens the quote of
  // the order field.
  std::snprintf(buffer, sizeof buffer, "',%d,%d,'", 0, shareArgument);
  sql += buffer;
  add(f.order, 15, "','");
  add(account, 30, "',");
  // Weight goes out with three decimals, then the three sides and their volume from BagVolume, so
  // the stored volume is capped the same way.
  std::snprintf(buffer, sizeof buffer, "%.3f,%d,%d,%d,%u,'", f.weight, f.length, f.width, f.height,
                BagVolume(f.length, f.width, f.height));
  sql += buffer;
  for (int i = 0; i < 4; ++i) add(f.spares[i], 63, "','");
  add(f.spares[4], 255, "','");
  add(f.specialNumber, 30, "','");
  add(f.specialOrder, 15, "')}");
  return sql;
}

// Removes the bag by id and names the operator, whose account is cut to 30 bytes.
std::string DeleteBagSql(int32_t bagId, std::u16string_view account) {
  return "{?=CALL brantle.dbo.cp_client_rec_xbag_del(" + std::to_string(bagId) + ",'" +
         Quoted(account, 30) + "')}";
}

// Only codes -1, -2 and -4 have a text; any other code gives 0, and text id 360062 is shared with
// delete's -2 and item add's -3.
int SaveBagCodeText(int32_t code) {
  switch (code) {
    case -1: return 360066;
    case -2: return 360062;
    case -4: return 360067;
    default: return 0;
  }
}

int DeleteBagCodeText(int32_t code) {
  switch (code) {
    case -4: return 360063;
    case -2: return 360062;
    default: return 0;
  }
}

// Builds e.g. "X1[A->B]" followed by the language's text for the bag state.
std::u16string BagListRowText(std::u16string_view number, std::u16string_view from,
                              std::u16string_view to, int state) {
  std::u16string text(number);
  text += u"[";
  text += from;
  text += u"->";
  text += to;
  text += u"]";
  text += AppLanguage().BagStateText(state);
  return text;
}

// ---- Item rows and weights ----

const char kBagItemColumns[] =
    "a.irid,a.cnum,a.cserviceno,a.iitem,a.fweights,a.cemskind,a.cdes,a.caddr,a.cgoods,a.cmoney,"
    "a.idvalue,a.cpaydir,a.ddate,a.cmark,a.cmemo,b.wpos,b.cinput,b.ddate AS dbd,c.cno,a.ccity,"
    "c.ilong,c.iwidth,c.iheight,c.iweight,a.clwh,c.iquantity,c.iprice,c.cgoods,c.cnum";

// Twenty-nine entries, one per kBagItemColumns column in order; ReadBagItemRows reads them as keys
// "0" to "28".
std::vector<uint32_t> BagItemTypes() {
  return {Long(),    Char(32), Char(32), Long(),    Real(),   Char(16), Char(64), Char(256),
          Char(256), Char(4),  Long(),   Char(4),   Stamp(),  Char(16), Char(256), Long(),
          Char(32),  Stamp(),  Char(32), Char(128), Long(),   Long(),   Long(),    Long(),
          Char(16),  Long(),   Long(),   Char(256), Char(32)};
}

namespace {
// Joins each waybill to its bag-item rows and left-joins the piece weight detail on both waybill
// id and piece position, so items without a detail row still come back; the text ends at "b.ixid="
// for the caller's bag id.
std::string ItemsFrom(const char* suffix) {
  return std::string("SELECT ") + kBagItemColumns +
         " FROM brantle.dbo.client_rec AS a INNER JOIN brantle.dbo.client_rec_xbag_item" + suffix +
         " AS b ON(a.irid=b.irid) LEFT OUTER JOIN brantle.dbo.client_rec_weight_detail AS c "
         "ON(a.irid=c.irid AND b.wpos=c.wpos) WHERE b.ixid=";
}
}  // namespace

std::string BagItemsSql(int32_t bagId, int bagState) {
  // Bags in state 3 or higher are read from the "_u" item table, the others from the plain one;
  // rows come in the order they were added.
  return ItemsFrom(bagState >= 3 ? "_u" : "") + std::to_string(bagId) + " ORDER BY b.ddate";
}

std::string BagItemsPageSql(int32_t bagId, int bagState, uint32_t lastId) {
  // Each page resumes after the last waybill id read and orders by waybill then piece position, so
  // a page never splits between rows already read.
  return ItemsFrom(bagState >= 3 ? "_u" : "") + std::to_string(bagId) + " AND a.irid>" +
         std::to_string(lastId) + " ORDER BY a.irid,b.wpos";
}

std::string BagItemReadBackSql(int32_t bagId, int32_t waybillId, bool perWaybill,
                               int32_t piecePosition) {
  // Always reads the plain item table; per-waybill items bring back every piece row of the waybill
  // by position, otherwise only the given position.
  std::string sql = ItemsFrom("") + std::to_string(bagId) + " AND b.irid=" + std::to_string(waybillId);
  sql += perWaybill ? " ORDER BY b.wpos" : " AND b.wpos=" + std::to_string(piecePosition);
  return sql;
}

ItemWeights AccumulateItemWeight(const BagWeightRules& rules, const PieceMeasures& piece,
                                 std::string_view clwh, double waybillKg, int32_t pieces,
                                 BagTotals& totals) {
  ItemWeights w;
  // Piece counts of 0 or below count as one, so divisions by n stay defined.
  const int32_t n = std::max(pieces, 1);
  int32_t l = 0, wd = 0, h = 0;
  // Both hooks are optional: without parseDimensions no letter is read and the sides stay 0,
  // without volumetric every volumetric weight is 0.
  const char letter = rules.parseDimensions ? rules.parseDimensions(clwh, l, wd, h) : 0;
  auto volumetric = [&rules](int32_t a, int32_t b, int32_t c, char k) {
    return rules.volumetric ? rules.volumetric(a, b, c, k) : 0;
  };
  bool pieceDimensions = false;
  // A single piece weighs by the waybill: when the dimension text is longer than 4 characters its
  // volumetric grams become kilograms (e.g. 2500 gives 2.5) as the volumetric part, otherwise the
  // waybill weight is the actual part; the chargeable weight is the larger of the two.
  if (n == 1) {
    double v = 0;
    if (clwh.size() > 4) {
      v = volumetric(l, wd, h, letter) / 1000.0;
      w.volumetricPart = v;
    } else {
      w.actualPart = waybillKg;
    }
    w.actual = waybillKg;
    w.chargeable = std::max(v, waybillKg);
  } else if (piece.length > 0 && piece.width > 0 && piece.height > 0) {
    pieceDimensions = true;
    const int32_t v = volumetric(piece.length, piece.width, piece.height, letter);
    if (v > piece.grams) {
      w.chargeable = v / 1000.0;
      w.volumetricPart = w.chargeable;
      w.actual = piece.grams / 1000.0;
    } else {
      // When the piece's grams are not positive the waybill weight is split evenly, e.g. 10 kg
      // over 4 pieces gives 2.5 each.
      w.chargeable = w.actual = piece.grams > 0 ? piece.grams / 1000.0 : waybillKg / n;
      w.actualPart = w.chargeable;
    }
  } else {
    w.chargeable = w.actual = piece.grams > 0 ? piece.grams / 1000.0 : waybillKg / n;
    w.actualPart = w.chargeable;
  }
  // The waybill's share is split evenly whichever branch ran, so it sums back to the waybill
  // weight over all its pieces.
  w.waybillShare = waybillKg / n;
  char text[64] = "";
  // Shows the piece sides when they decided the weight, else the parsed sides when all are
  // positive, else nothing.
  if (pieceDimensions)
    std::snprintf(text, sizeof text, "%d*%d*%d", piece.length, piece.width, piece.height);
  else if (l > 0 && wd > 0 && h > 0)
    std::snprintf(text, sizeof text, "%d*%d*%d", l, wd, h);
  w.dimensionText = WideFromGbk(text);
  // Adds into the caller's totals, so the caller must start them from zero.
  totals.volumetricPart += w.volumetricPart;
  totals.actualPart += w.actualPart;
  totals.waybillShare += w.waybillShare;
  totals.chargeable += w.chargeable;
  totals.actual += w.actual;
  return w;
}

bool ReadBagItemRows(std::string_view reply, const BagWeightRules& rules,
                     std::vector<BagItemRow>& rows, BagTotals& totals) {
  // False only when the reply has no "List" key; an empty list returns true and appends nothing,
  // and rows already in `rows` are kept.
  if (JsonFindKey("List", reply) == kJsonNone) return false;
  std::string_view list = JsonListBody(reply, "List");
  size_t pos = 0;
  std::string_view object;
  JsonRowIndex row;
  while (JsonNextObject(list, pos, object)) {
    row.Reset(object);
    BagItemRow r;
    auto w = [&row](int column, size_t n) { return row.GetWString(std::to_string(column), n); };
    r.waybillId = row.GetInt("0", 0);
    const int32_t storedPieces = row.GetInt("3", 0);
    // The stored piece count is shown as stored, but every split below divides by at least 1.
    const int32_t pieces = std::max(storedPieces, 1);
    const double waybillKg = row.GetDouble("4", 0);
    r.piecePosition = std::max(row.GetInt("15", 1), 1);
    const std::u16string cno = w(18, 31), pieceNum = w(28, 31), transfer = w(2, 31);
    // The piece cell prefers the detail's cno, then its piece number, then the transfer number for
    // a one-piece waybill, else "-".
    r.cells[1] = !cno.empty()        ? cno
                 : !pieceNum.empty() ? pieceNum
                 : pieces == 1       ? transfer
                                     : u"-";
    r.cells[2] = w(1, 31);
    r.cells[3] = transfer;
    r.cells[4] = Int(r.piecePosition);
    r.cells[5] = Int(storedPieces);
    r.cells[6] = Fixed(waybillKg, 3);
    PieceMeasures piece{row.GetInt("20", 0), row.GetInt("21", 0), row.GetInt("22", 0),
                        row.GetInt("23", 0)};
    const std::string clwh = row.GetString("24", 15);
    r.weights = AccumulateItemWeight(rules, piece, clwh, waybillKg, pieces, totals);
    r.cells[7] = Fixed(r.weights.chargeable, 3);
    r.cells[8] = Fixed(r.weights.actual, 3);
    r.cells[9] = r.weights.dimensionText;
    const std::string kind = row.GetString("5", 15);
    const std::string destination = row.GetString("6", 63);
    r.cells[10] = WideFromGbk(kind);
    r.cells[11] = WideFromGbk(destination);
    // The area cell stays empty when no area hook is given.
    if (rules.area) r.cells[12] = rules.area(kind, destination);
    r.cells[13] = w(19, 127);
    r.cells[14] = w(7, 255);
    const std::u16string pieceGoods = w(27, 255);
    r.cells[15] = !pieceGoods.empty() ? pieceGoods : w(8, 255);
    r.cells[16] = w(9, 3);
    const int32_t quantity = row.GetInt("25", 0), price = row.GetInt("26", 0);
    // Declared value in hundredths: the piece's quantity times price when both are at least 1,
    // else the waybill's value split by whole division, e.g. 1001 over 2 pieces gives 500, shown
    // as "5.00".
    const int64_t hundredths = quantity >= 1 && price >= 1
                                   ? static_cast<int64_t>(quantity) * price
                                   : row.GetInt("10", 0) / pieces;
    r.declared = hundredths / 100.0;
    r.cells[17] = Fixed(r.declared, 2);
    totals.declared += r.declared;
    r.cells[18] = w(11, 3);
    // The date cell keeps the first 10 characters, the memo cell only its first line.
    r.cells[19] = w(12, 30).substr(0, 10);
    r.cells[20] = w(13, 15);
    r.cells[21] = FirstLine(w(14, 255));
    r.added = w(17, 30);
    // The cell shows 16 characters of the add time, while the full text stays in `added` for
    // sorting.
    r.cells[22] = r.added.substr(0, 16);
    rows.push_back(std::move(r));
  }
  return true;
}

// Rebuilds totals from the rows' stored weights alone, without calling any hook.
BagTotals SumBagTotals(const std::vector<BagItemRow>& rows) {
  BagTotals t;
  for (const BagItemRow& r : rows) {
    t.chargeable += r.weights.chargeable;
    t.volumetricPart += r.weights.volumetricPart;
    t.actualPart += r.weights.actualPart;
    t.actual += r.weights.actual;
    t.waybillShare += r.weights.waybillShare;
    t.declared += r.declared;
  }
  return t;
}

BagItemsLoad LoadBagItems(const paged::Sender& send, int32_t bagId, int bagState,
                          const BagWeightRules& rules) {
  BagItemsLoad load;
  BagTotals ignored;
  // The totals gathered while reading pages are thrown away and summed again once all rows are in.
  load.outcome = paged::Read(
      send, [&](uint32_t last) { return BagItemsPageSql(bagId, bagState, last); },
      [&](std::string_view reply) { return ReadBagItemRows(reply, rules, load.rows, ignored); },
      "0");  // a waybill's piece rows come whole
  // Pages arrive in waybill-id order; the stable sort by add-time text restores adding order, and
  // rows with equal times keep their page order.
  std::stable_sort(load.rows.begin(), load.rows.end(),
                   [](const BagItemRow& a, const BagItemRow& b) { return a.added < b.added; });
  load.totals = SumBagTotals(load.rows);
  return load;
}

std::u16string IncompleteListText(size_t rows) {
  return Replace(Text(kIncompleteListText), u"%1", Int(static_cast<int64_t>(rows)));
}

// Fills %1 with the row count, %2 with the chargeable total to 3 decimals and %3 with the declared
// total to 2.
std::u16string ItemTotalsText(size_t rows, const BagTotals& t) {
  std::u16string text = Replace(Text(360050), u"%1", Int(static_cast<int64_t>(rows)));
  text = Replace(text, u"%2", Fixed(t.chargeable, 3));
  return Replace(text, u"%3", Fixed(t.declared, 2));
}

std::u16string WeightTotalsText(const BagTotals& t) {
  char parts[128];
  // Writes e.g. "1.200+3.000=4.200": volumetric part plus actual part and their sum.
  std::snprintf(parts, sizeof parts, "%.3f+%.3f=%.3f", t.volumetricPart, t.actualPart,
                t.volumetricPart + t.actualPart);
  std::u16string text = Replace(Text(360051), u"%1", WideFromGbk(parts));
  text = Replace(text, u"%2", Fixed(t.actual, 3));
  return Replace(text, u"%3", Fixed(t.waybillShare, 3));
}

// ---- Scans ----

std::string ItemAddSql(bool perWaybill, int32_t bagId, int32_t waybillId, int32_t piecePosition,
                       std::u16string_view number, int numberKind, std::u16string_view account,
                       const ItemCheckArgs& checks) {
  const std::string user = Quoted(account, 30);
  // Every add ends with the weight tolerance and four check flags written as 1 or 0, then closes
  // the call.
  const std::string tail = std::to_string(checks.weightTolerance) + "," +
                           (checks.balanceCheck ? "1" : "0") + "," +
                           (checks.dictionaryFlag ? "1" : "0") + "," + (checks.flag21 ? "1" : "0") +
                           "," + (checks.flag22 ? "1" : "0") + ")}";
  // Number kind 1 is sent as "0", any other kind as "1".
  const char* kind = numberKind == 1 ? "0" : "1";
  const std::string bag = std::to_string(bagId);
  // Four procedures: per-waybill by id, per-waybill by number, per-piece by id with its position,
  // per-piece by number.
  if (perWaybill && waybillId > 0)
    return "{?=CALL brantle.dbo.cp_client_rec_xbag_itemm_add_id(" + bag + "," +
           std::to_string(waybillId) + ",'" + user + "'," + tail;
  if (perWaybill)
    return "{?=CALL brantle.dbo.cp_client_rec_xbag_itemm_add_no(" + bag + ",'" + Quoted(number, 30) +
           "','" + user + "'," + kind + ",1," + tail;
  if (waybillId > 0)
    return "{?=CALL brantle.dbo.cp_client_rec_xbag_item_add_id(" + bag + "," +
           std::to_string(waybillId) + "," + std::to_string(piecePosition) + ",'" + user + "'," + tail;
  // Only this call has a leading "?" output, which is why ItemAddColumns gives 2 for it and its
  // reply carries the piece position.
  return "{?=CALL brantle.dbo.cp_client_rec_xbag_item_add_no(?," + bag + ",'" + Quoted(number, 30) +
         "','" + user + "'," + kind + ",2," + tail;
}

size_t ItemAddColumns(bool perWaybill, int32_t waybillId) {
  return !perWaybill && waybillId <= 0 ? 2 : 1;
}

int ItemAddCodeText(int32_t code) {
  switch (code) {
    case -1: return 360070;
    case -2: return 360071;
    case -3: return 360062;
    case -4: return 360072;
    case -12: return 360073;
    case -13: return 360074;
    case -115: return 360075;
    case -116: return 360076;
    default: return 0;
  }
}

ItemAddOutcome SendItemAdd(const serverlink::ProcedureSender& send, std::string_view sql,
                           size_t columns, bool checksOn,
                           const std::function<bool(int32_t warning)>& confirm) {
  // The first type reads the return code, a second one the output piece position.
  std::vector<uint32_t> types = {Long()};
  if (columns == 2) types.push_back(Long());
  ItemAddOutcome out;
  // At most two sends: a first reply with checks on and a code below -100000000 is a warning, and
  // confirm gets -100000000 - code, e.g. -100000005 gives 5.
  for (int attempt = 0; attempt < 2; ++attempt) {
    serverlink::ProcedureResult reply;
    ++out.sends;
    // When the call fails, `replied` is false and any earlier code stays in `out`.
    if (!serverlink::CallProcedure(send, sql, types, reply)) {
      out.replied = false;
      return out;
    }
    out.replied = true;
    out.code = reply.code;
    out.piecePosition = 1;
    // The piece position stays 1 unless the two-column call returned a non-empty output.
    if (columns == 2 && !reply.outputs.empty() && !reply.outputs[0].empty())
      out.piecePosition = static_cast<int32_t>(std::strtol(reply.outputs[0].c_str(), nullptr, 10));
    if (attempt == 0 && checksOn && out.code < -100000000) {
      // Without a confirm hook, or when it answers false, the add counts as cancelled; when it
      // answers true the same text is sent again and the second reply is returned whatever its
      // code.
      if (!confirm || !confirm(-100000000 - out.code)) {
        out.cancelled = true;
        return out;
      }
      continue;
    }
    return out;
  }
  return out;
}

std::string ItemRemoveSql(bool perWaybill, int32_t bagId, int32_t waybillId,
                          int32_t piecePosition, std::u16string_view account, bool pullRight) {
  const std::string user = Quoted(account, 30);
  const char* flag = pullRight ? "1" : "0";
  // The per-waybill call passes no piece position; the per-piece call does. Both end with the pull
  // right as 1 or 0.
  if (perWaybill)
    return "{?=CALL brantle.dbo.cp_client_rec_xbag_itemm_del(" + std::to_string(bagId) + "," +
           std::to_string(waybillId) + ",'" + user + "'," + flag + ")}";
  return "{?=CALL brantle.dbo.cp_client_rec_xbag_item_del(" + std::to_string(bagId) + "," +
         std::to_string(waybillId) + "," + std::to_string(piecePosition) + ",'" + user + "'," + flag +
         ")}";
}

int ItemRemoveCodeText(int32_t code) {
  switch (code) {
    case -5: return 360081;
    case -4: return 360080;
    // Codes -3 and -2 share one text id.
    case -3:
    case -2: return 20024;
    default: return 0;
  }
}

std::string CheckRecordSql(int32_t waybillId, std::u16string_view number, int numberKind) {
  std::string sql = "SELECT cemskind,cdes,cmark,creserve,caddr FROM brantle.dbo.client_rec WHERE ";
  // A positive id looks the waybill up by id; otherwise number kind 1 matches cnum and any other
  // kind cserviceno, the number being cut to 60 bytes.
  if (waybillId > 0) return sql + "irid=" + std::to_string(waybillId);
  return sql + (numberKind == 1 ? "cnum='" : "cserviceno='") + Quoted(number, 60) + "'";
}

std::vector<uint32_t> CheckRecordTypes() { return {Char(16), Char(64), Char(16), Char(32), Char(256)}; }

std::string SpecialFieldSql(int group, std::u16string_view code, int32_t bagId) {
  std::string sql = "UPDATE brantle.dbo.client_rec_xbag SET ";
  // Group 0 writes chno, any other group writes cby followed by its number, e.g. group 3 writes
  // cby3.
  sql += group == 0 ? std::string("chno") : "cby" + std::to_string(group);
  return sql + "='" + Quoted(code, 30) + "' WHERE ixid=" + std::to_string(static_cast<uint32_t>(bagId));
}

std::string BagMemoSql(std::u16string_view value, int32_t bagId) {
  // The memo value is cut to 127 bytes before quoting.
  return "UPDATE brantle.dbo.client_rec_xbag SET cmemo='" + Quoted(value, 127) +
         "' WHERE ixid=" + std::to_string(bagId);
}

std::string ReferenceNumberSql(std::u16string_view reference, int32_t waybillId) {
  return "UPDATE brantle.dbo.client_rec SET crno='" + Quoted(reference, 30) +
         "' WHERE irid=" + std::to_string(static_cast<uint32_t>(waybillId));
}

std::string NumberListSql(const std::vector<std::u16string>& numbers, std::u16string_view station,
                          bool byWaybillNumber) {
  // Only waybills with an empty cawb are found, limited to the station when one is given; each
  // number is cut to 60 bytes and quoted, and ids come back in ascending order.
  std::string sql =
      "SELECT a.irid FROM brantle.dbo.client_rec AS a INNER JOIN brantle.dbo.client_arc AS b "
      "ON(a.icid=b.icid)WHERE a.cawb=''";
  if (!station.empty()) sql += " AND b.cstation='" + Quoted(station, 15) + "'";
  sql += byWaybillNumber ? " AND a.cnum IN(" : " AND a.cserviceno IN(";
  bool first = true;
  for (const std::u16string& n : numbers) {
    if (!first) sql += ",";
    first = false;
    sql += "'" + Quoted(n, 60) + "'";
  }
  return sql + ") ORDER BY a.irid";
}

// Check columns 1 to 4 have a name; any other column gives an empty text.
std::u16string CheckColumnName(int column) {
  switch (column) {
    case 1: return u"快递类别";
    case 2: return u"目的地";
    case 3: return u"标签";
    case 4: return u"留用串";
    default: return {};
  }
}

}  // namespace bagging
