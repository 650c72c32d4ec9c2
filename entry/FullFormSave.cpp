/*
 * Loads a waybill reply into the form's values and state, resets the form to its defaults, and
 * turns the form back into a WaybillRecord plus the SQL calls that save or delete it. LoadFullForm
 * must run before CFullFormSaver::Save or Delete, since both do nothing while
 * FullFormState::loadedId is not positive. Save checks every number box, then the date, kind and
 * each text rule, and fills a copy of the loaded record. It then prices the waybill when it is
 * editable, calls the modify procedure and sends the follow-up statements. The saver's callbacks
 * (focus, focusNumber, clearForm, captureWindow, page, printCache) are each tested before use, so
 * any of them may be left empty.
 */
#include "entry/FullFormSave.h"

#include <QObject>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <utility>

#include "common/FieldCheck.h"
#include "common/FixedField.h"
#include "common/GbkText.h"
#include "common/Json.h"
#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "platform/MessageBox.h"
#include "platform/QtMessages.h"
#include "refdata/WaybillCache.h"
#include "ui/ViewPage.h"

namespace {

// Looks up a text of the application's language by its id; captions and messages below are all
// taken this way.
std::u16string Text(int id) { return AppLanguage().Text(id); }

// The standard messages of a number box with the box's name: "%1: please
// enter a whole number.", "%1: please enter a number.".
constexpr int kTextNeedWholeNumber = 21383, kTextNeedNumber = 21382;

// The names of the number boxes, in the order of their ids.
constexpr int kNumberCaptions[kFfNumberCount] = {30004, 30005, 30031, 30032, 30028, 180008,
                                                 30027, 30062, 30063, 30066, 30023};

// Whether a box holds anything but blanks.
bool HoldsText(std::u16string_view text) {
  // Only space and tab count as blanks, so an empty or all-blank text gives false and
  // FullFormNumberRefusal refuses it.
  return text.find_first_not_of(u" \t") != std::u16string_view::npos;
}

// Shows an error box with an OK button, its caption taken from text 20003.
void ShowError(std::u16string_view text) {
  platform::ShowMessageBox(text, Text(20003), platform::kMbOk | platform::kMbIconError);
}

// Only ASCII a–z are raised; every other character is left as it is, e.g. "cn-12a" becomes
// "CN-12A".
std::u16string Upper(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return text;
}

// One checked text: its record field, limits and caption.
struct TextRule {
  // The index of the box in FullFormValues::texts, and also the rule's position in kRules.
  int text;
  // Where the fixed character field lies in WaybillRecord and its full size, terminator included.
  size_t offset, size;
  // The length limits handed to the length check, and the text id of the box's name used in its
  // message.
  int minimum, maximum, caption;
  // Chooses CheckFieldLengthEncoded instead of CheckFieldLength for this box.
  bool encoded;
};

// Offset and size come from the member itself, so a rule cannot point past or beside its field
// when the record's layout changes.
#define TR(text, name, lo, hi, caption, enc) \
  TextRule { text, offsetof(WaybillRecord, name), sizeof(WaybillRecord::name), lo, hi, caption, enc }

// FullFormTextOf indexes this array by text id, so each entry must sit at the position of its kFf
// id. Save checks the boxes in this order and stops at the first refusal. Only the waybill number
// has a minimum (7). The encoded check is used for the receiver's address, city, country, name,
// province and unit.
const TextRule kRules[kFfTextCount] = {
    TR(kFfNum, cNum, 7, 30, 30002, false),          TR(kFfAddrFrom, cAddrFrom, 0, 62, 30000, false),
    TR(kFfDepart, cDepart, 0, 30, 30046, false),    TR(kFfDes, cDes, 0, 62, 30001, false),
    TR(kFfGoods, cGoods, 0, 254, 30026, false),     TR(kFfMark, cMark, 0, 15, 30040, false),
    TR(kFfMemo, cMemo, 0, 254, 30022, false),       TR(kFfMoney, cMoney, 0, 3, 30111, false),
    TR(kFfOrigin, cOrigin, 0, 3, 30112, false),     TR(kFfPack, cPack, 0, 15, 30029, false),
    TR(kFfTransNote, cTransNote, 0, 63, 30030, false), TR(kFfPayDir, cPayDir, 0, 3, 30113, false),
    TR(kFfRAddr, cRAddr, 0, 254, 30011, true),      TR(kFfRCity, cRCity, 0, 126, 30013, true),
    TR(kFfRCountry, cRCountry, 0, 126, 30012, true), TR(kFfReceiver, cReceiver, 0, 62, 30007, true),
    TR(kFfREMail, cREMail, 0, 62, 30048, false),    TR(kFfRPhone, cRPhone, 0, 62, 30008, false),
    TR(kFfRPostcode, cRPostcode, 0, 15, 30010, false), TR(kFfRProvince, cRProvince, 0, 62, 30014, true),
    TR(kFfRSms, cRSms, 0, 22, 30049, false),        TR(kFfRUnit, cRUnit, 0, 254, 30009, true),
    TR(kFfRIDCard, cRIDCard, 0, 30, 30068, false),  TR(kFfSAddr, cSAddr, 0, 126, 30036, false),
    TR(kFfSCity, cSCity, 0, 63, 30039, false),      TR(kFfSCountry, cSCountry, 0, 62, 30037, false),
    TR(kFfSender, cSender, 0, 30, 30006, false),    TR(kFfSEMail, cSEMail, 0, 62, 30047, false),
    TR(kFfSPhone, cSPhone, 0, 62, 30033, false),    TR(kFfSPostcode, cSPostcode, 0, 15, 30035, false),
    TR(kFfSProvince, cSProvince, 0, 30, 30038, false), TR(kFfSSms, cSSms, 0, 22, 30042, false),
    TR(kFfSUnit, cSUnit, 0, 126, 30034, false),     TR(kFfSIDCard, cSIDCard, 0, 30, 30067, false),
    TR(kFfNo, cNo, 0, 30, 30003, false),            TR(kFfRNo, cRNo, 0, 30, 30041, false),
    TR(kFfCNo, cCNo, 0, 30, 30045, false),          TR(kFfReserve, cReserve, 0, 30, 30050, false),
    TR(kFfBy1, cBy1, 0, 62, 30052, false),          TR(kFfBy2, cBy2, 0, 62, 30053, false),
    TR(kFfBy3, cBy3, 0, 62, 30054, false),          TR(kFfBy4, cBy4, 0, 62, 30055, false),
    TR(kFfBy5, cBy5, 0, 254, 30056, false),         TR(kFfGoodsA, cGoodsA, 0, 254, 30058, false),
    TR(kFfGCodeA, cGCodeA, 0, 62, 30059, false),    TR(kFfGCodeB, cGCodeB, 0, 62, 30060, false),
    TR(kFfGCodeC, cGCodeC, 0, 62, 30061, false),    TR(kFfGUnit, cGUnit, 0, 15, 30065, false),
};
#undef TR

// The field's first byte inside the record, found from the rule's offset.
const char* FieldBytes(const WaybillRecord& w, const TextRule& r) {
  return reinterpret_cast<const char*>(&w) + r.offset;
}

}  // namespace

// strnlen stops at the first zero or at the field's size, so a field filled to its last byte
// without a terminator is still read within bounds.
std::u16string FullFormTextOf(const WaybillRecord& record, int text) {
  const TextRule& r = kRules[text];
  const char* bytes = FieldBytes(record, r);
  return WideFromFieldText(std::string_view(bytes, strnlen(bytes, r.size)), 4000);
}

// Returns false and leaves values and state untouched on an empty reply, or when icID or irID is
// missing or not positive (both read with default 0).
bool LoadFullForm(std::string_view reply, FullFormValues& values, FullFormState& state) {
  if (reply.empty()) return false;
  const int32_t customer = JsonGetInt("icID", reply, 0);
  const int32_t id = JsonGetInt("irID", reply, 0);
  if (customer <= 0 || id <= 0) return false;
  InputWaybillRecord loaded{};
  std::vector<PieceLine> pieces;
  std::vector<GoodsLine> goods;
  // Fills the loaded record and its piece and goods lines from the same reply.
  ReadWaybillReply(reply, id, customer, loaded, pieces, goods);
  const WaybillRecord& w = loaded.waybill;

  state.loadedId = id;
  state.customerId = customer;
  state.editable = 1;
  for (const char* key : {"iFid", "iPid", "iIid", "iQid", "iFsid", "iFcid"})
    if (JsonGetInt(key, reply, 0) >= 1) state.editable = 0;
  // The loaded record is the base Save copies, so every field the form does not show is written
  // back as it was loaded.
  state.working = loaded;
  state.pieces = std::move(pieces);
  state.goods = std::move(goods);
  state.goodsChanged = false;
  state.freightSettled = w.fAmountC;
  state.codTotal = w.fGoods;
  state.codSettled = w.fGoodsC;
  // The baseline BuildFullFormExtrasStatement compares against; it is not replaced by a save.
  state.loadedExtras = FullFormExtrasOf(w);

  for (int t = 0; t < kFfTextCount; ++t) values.texts[t] = FullFormTextOf(w, t);
  values.kind = WideFromGbk(FixedText(w.cZizKind));
  char date[32];
  // Month and day are padded to two digits, e.g. month 3, day 7 give ".03.07"; BuildModPartCall
  // writes them unpadded.
  std::snprintf(date, sizeof date, "%d.%02d.%02d", w.year, w.month, w.day);
  values.date = WideFromGbk(date);
  values.payIndex = w.nPayWay;
  values.classIndex = w.nLanguage;
  values.itemType = w.nItemType;
  auto& n = values.numbers;
  n[kFfWeight] = FormattedNumber("%.3f", w.fWeight);
  n[kFfAmount] = FormattedNumber("%.2f", w.fAmount);
  // Money kept in hundredths is shown divided by 100, e.g. an iDValue of 150 gives "1.50".
  n[kFfDValue] = FormattedNumber("%.2f", w.iDValue / 100.0);
  n[kFfIValue] = FormattedNumber("%.2f", w.iIValue / 100.0);
  n[kFfPrice] = FormattedNumber("%.2f", w.iPrice / 100.0);
  n[kFfItem] = WideFromGbk(std::to_string(w.iItem));
  n[kFfQuantity] = WideFromGbk(std::to_string(w.iQuantity));
  n[kFfGCustom] = FormattedNumber("%.2f", w.fGCustom);
  n[kFfGCRate] = FormattedNumber("%.4f", w.fGCRate);
  n[kFfGWeight] = FormattedNumber("%.3f", w.fgWeight);
  n[kFfReserveNo] = WideFromGbk(std::to_string(w.iReserve));
  return true;
}

// Drops the loaded waybill (loadedId 0, so Save and Delete do nothing) and sets the defaults.
// Texts not in the list below, such as the sender's boxes, the pay way and the kind, keep their
// values.
void ClearFullForm(FullFormValues& values, FullFormState& state, std::u16string_view today) {
  state.loadedId = 0;
  state.customerId = 0;
  state.editable = 1;
  state.freightSettled = state.codTotal = state.codSettled = 0;
  state.loadedExtras = {};
  state.goods.clear();
  state.pieces.clear();
  state.goodsChanged = false;
  values.classIndex = 0;
  values.itemType = 1;
  // The pay direction follows the pay way: index 2 gives "CC", any other index "PP".
  values.texts[kFfPayDir] = values.payIndex == 2 ? u"CC" : u"PP";
  values.numbers[kFfAmount] = u"0";
  // A date already in the box is kept; only an empty one gets today.
  if (values.date.empty()) values.date = today;
  for (int t : {kFfDes, kFfGoods, kFfPack, kFfGCodeA, kFfGCodeB, kFfGCodeC, kFfGoodsA, kFfGUnit,
                kFfMark, kFfMemo, kFfNum, kFfSIDCard, kFfRIDCard, kFfReceiver, kFfRPhone,
                kFfRUnit, kFfRPostcode, kFfRAddr, kFfRCountry, kFfRProvince, kFfRCity, kFfREMail,
                kFfRSms, kFfTransNote, kFfNo, kFfRNo, kFfCNo, kFfReserve, kFfBy1, kFfBy2, kFfBy3,
                kFfBy4, kFfBy5})
    values.texts[t].clear();
  values.texts[kFfOrigin] = u"CN";
  auto& n = values.numbers;
  n[kFfDValue] = u"0";
  n[kFfIValue] = u"0";
  n[kFfPrice] = u"1.00";
  n[kFfQuantity] = u"1";
  n[kFfGCustom] = u"0";
  n[kFfGCRate] = u"0";
  n[kFfGWeight] = u"0";
  n[kFfItem] = u"1";
  n[kFfWeight] = u"0";
  n[kFfReserveNo] = u"0";
}

// Builds the modify call. Its arguments are positional, so inserting or moving one shifts every
// later argument. Raw parts go in unquoted as given, Text parts quoted, and Fixed parts with the
// given number of decimals. The date is quoted and unpadded (month 3, day 7 give ".3.7'"). The
// money in hundredths (iPrice, iDValue, iIValue) is sent as whole numbers, and fWeight is sent
// twice.
std::string BuildModPartCall(const WaybillRecord& w, int32_t loadedId) {
  SqlArgList a;
  char date[48];
  std::snprintf(date, sizeof date, "'%d.%d.%d'", w.year, w.month, w.day);
  a.Int(loadedId).Int(w.nItemType).Int(w.nLanguage).Raw(date).Int(w.nState).Int(w.nPayWay);
  a.Text(FixedText(w.cAddrFrom)).Text(FixedText(w.cDes)).Text(FixedText(w.cNum)).Text(FixedText(w.cNo))
      .Fixed(w.fWeight, 3).Fixed(w.fAmount, 2);
  a.Text(FixedText(w.cSender)).Text(FixedText(w.cReceiver)).Text(FixedText(w.cRPhone)).Text(FixedText(w.cRUnit))
      .Text(FixedText(w.cRPostcode)).Text(FixedText(w.cRAddr)).Text(FixedText(w.cRCountry))
      .Text(FixedText(w.cRCity)).Text(FixedText(w.cRProvince)).Text(FixedText(w.cMName))
      .Text(FixedText(w.cTaker));
  a.Raw("''").Raw("''").Raw("'1900.1.1'").Raw("'1900.1.1'").Raw("''").Text(FixedText(w.cMemo));
  // The dimensions are quoted like every other text.
  a.Int(w.iReserve).Int(w.iBatch).Fixed(w.fWeights, 3).Text(FixedText(w.cLwh)).Fixed(w.fWeightb, 3)
      .Int(w.iPiid).Fixed(w.fsPrice, 2);
  a.Int(w.iDays).Fixed(0, 2).Fixed(w.fBase, 2).Fixed(w.faAddOn, 2).Fixed(w.faCustoms, 2)
      .Fixed(w.faOther, 2).Fixed(w.fBaseRate, 4);
  a.Text(FixedText(w.cGoods)).Int(w.iQuantity).Int(w.iPrice).Text(FixedText(w.cPack))
      .Text(FixedText(w.cTransNote));
  a.Int(w.iDValue).Int(w.iIValue).Fixed(w.faGet, 2).Fixed(w.faCarry, 2).Fixed(w.faSafe, 2)
      .Fixed(w.faPack, 2).Raw("0").Fixed(w.fBaseRate, 2);
  a.Text(FixedText(w.cMoney)).Fixed(0, 2);
  a.Text(FixedText(w.cSUnit)).Text(FixedText(w.cSAddr)).Text(FixedText(w.cSPhone)).Text(FixedText(w.cSPostcode))
      .Text(FixedText(w.cSCountry)).Text(FixedText(w.cSProvince)).Text(FixedText(w.cSCity))
      .Text(FixedText(w.cMark)).Text(FixedText(w.cPayDir)).Text(FixedText(w.cOrigin));
  a.Int(w.iItem).Raw("''").Int(w.nFrom).Fixed(w.fWeight, 3);
  a.Text(FixedText(w.cRNo)).Raw("0").Raw("0").Text(FixedText(w.cSSms)).Fixed(w.fGoods, 2)
      .Raw("'1900.1.1'");
  a.Text(FixedText(w.cCNo)).Text(FixedText(w.cDepart)).Text(FixedText(w.cSEMail)).Text(FixedText(w.cREMail))
      .Text(FixedText(w.cRSms)).Text(FixedText(w.cReserve)).Raw("0").Raw("0").Raw("0").Raw("0")
      .Raw("0").Raw("''").Text(FixedText(w.cBy1)).Text(FixedText(w.cBy2)).Text(FixedText(w.cBy3))
      .Text(FixedText(w.cBy4)).Text(FixedText(w.cBy5));
  // iCubic goes in unquoted as the decimal text of its unsigned 32-bit value.
  a.Raw(std::to_string(static_cast<uint32_t>(w.iCubic))).Text(FixedText(w.cGoodsA))
      .Text(FixedText(w.cGCodeA)).Text(FixedText(w.cGCodeB)).Text(FixedText(w.cGCodeC));
  a.Fixed(w.fGCustom, 2).Fixed(w.fGCRate, 4).Fixed(w.faCheck, 2).Fixed(w.faRemote, 2)
      .Fixed(w.faBy, 2).Fixed(w.fDiscount, 4).Raw("0");
  a.Text(FixedText(w.cSIDCard)).Text(FixedText(w.cRIDCard)).Fixed(w.fgWeight, 2)
      .Text(FixedText(w.cZizKind));
  // The call escape with a leading "?=" for the return value, which CallWaybillProcedure reads
  // into its result.
  return "{?=CALL brantle.dbo.cp_client_rec_mod_part(" + a.Joined() + ")}";
}

// Only the unit and the two settled amounts; fgWeight is written by the extras statement
// unconditionally.
FullFormExtras FullFormExtrasOf(const WaybillRecord& w) {
  FullFormExtras extras;
  extras.unit = std::string(FixedText(w.cGUnit));
  extras.freightSettled = w.fAmountC;
  extras.codSettled = w.fGoodsC;
  return extras;
}

// Adds a SET part only for a value that differs from the loaded one. Amounts are compared after
// formatting to two decimals, so 12.341 against 12.344 ("12.34" both) counts as unchanged.
// fgweight is always set last, so the statement never has an empty SET list or a trailing comma.
std::string BuildFullFormExtrasStatement(int32_t irid, const WaybillRecord& w,
                                         const FullFormExtras& loaded) {
  auto amount = [](double value) {
    SqlArgList text;
    text.Fixed(value, 2);
    return text.Joined();
  };
  std::string sql = "UPDATE brantle.dbo.client_rec SET ";
  const FullFormExtras now = FullFormExtrasOf(w);
  if (now.unit != loaded.unit) sql += "cunit='" + QuoteSqlNarrow(now.unit) + "',";
  if (amount(now.freightSettled) != amount(loaded.freightSettled))
    sql += "famountc=" + amount(now.freightSettled) + ",";
  if (amount(now.codSettled) != amount(loaded.codSettled))
    sql += "fgoodsc=" + amount(now.codSettled) + ",";
  SqlArgList weight;
  weight.Fixed(w.fgWeight, 3);
  return sql + "fgweight=" + weight.Joined() + " WHERE irid=" + std::to_string(irid);
}

// The leading "?" takes the procedure's output; the user name is quoted with QuoteSqlNarrow, and
// the station flag is sent as 1 or 0.
std::string BuildFullFormDeleteCall(int32_t id, std::string_view userName, bool userHasStation) {
  return "{?=CALL brantle.dbo.cp_client_rec_del(?," + std::to_string(id) + ",'" +
         QuoteSqlNarrow(userName) + "'," + (userHasStation ? "1" : "0") + ")}";
}

// Empty when the box holds a non-blank text that IsTypedNumber accepts; otherwise the message
// naming the box. An empty box is therefore refused, never read as 0.
std::u16string FullFormNumberRefusal(std::u16string_view text, bool whole,
                                     std::u16string_view caption) {
  if (HoldsText(text) && IsTypedNumber(text, whole)) return {};
  return AppLanguage().TextWithString(whole ? kTextNeedWholeNumber : kTextNeedNumber, caption);
}

// The box index picks both the whole-number rule and the caption from kNumberCaptions, which is
// ordered by box id.
std::u16string FullFormNumberRefusal(int number, std::u16string_view text) {
  return FullFormNumberRefusal(text, FullFormNumberIsWhole(number), Text(kNumberCaptions[number]));
}

bool FullFormNumberIsWhole(int number) {
  // Only the item count, quantity and reserve number must be whole; every other number box accepts
  // decimals.
  return number == kFfItem || number == kFfQuantity || number == kFfReserveNo;
}

void ShowFullFormError(std::u16string_view text) { ShowError(text); }

// A settled amount of 0 means fully settled: with freight collect, a total of 80 and settled 0,
// settled becomes 80. Returns 1 when settled freight exceeds its total, which leaves the COD
// amounts unchanged. Returns 2 when settled COD exceeds its total, and 0 otherwise. Without
// freight collect, settled freight is always set to 0.
int ConfirmCodAmounts(bool freightCollect, double freightTotal, double& freightSettled,
                      double codTotal, double& codSettled) {
  if (freightCollect) {
    if (freightSettled > freightTotal) return 1;
    if (freightSettled == 0) freightSettled = freightTotal;
  } else {
    freightSettled = 0;
  }
  if (codSettled > codTotal) return 2;
  if (codSettled == 0) codSettled = codTotal;
  return 0;
}

// ---- the saver ----

CFullFormSaver::CFullFormSaver(WaybillSaveLink& link, FullFormValues& values, FullFormState& state)
    : link_(link), values_(values), state_(state) {}

// Requires a date text of 8 to 30 characters, then lets TakeWaybillDate set the record's year,
// month and day; a text it cannot take is refused with message 22681.
bool CFullFormSaver::CheckBusinessDate(WaybillRecord& w) {
  std::string date;
  std::u16string dateText = values_.date;
  if (!CheckFieldLength(dateText, date, 8, 30, Text(22680), false)) return false;
  if (!TakeWaybillDate(date, w)) {
    ShowError(Text(22681));
    return false;
  }
  return true;
}

// Works on a copy of the loaded record, so a stopped save leaves state_ unchanged. The
// upper-casing of some boxes does reach values_, though.
CFullFormSaver::Outcome CFullFormSaver::Save() {
  if (state_.loadedId <= 0) return Outcome::NothingLoaded;
  // The number boxes take numbers only, as a number box of the framework
  // does: an empty box holds no number either (a weight emptied is never
  // stored as 0).  The message names the box; its text stays.
  for (int n = 0; n < kFfNumberCount; ++n) {
    // Every number box is checked before anything else is read; the first one refused gets the
    // focus and stops the save.
    const std::u16string refusal = FullFormNumberRefusal(n, values_.numbers[n]);
    if (refusal.empty()) continue;
    ShowError(refusal);
    if (focusNumber) focusNumber(n);
    return Outcome::Stopped;
  }
  InputWaybillRecord working = state_.working;
  WaybillRecord& w = working.waybill;

  if (!CheckBusinessDate(w)) return Outcome::Stopped;

  // The kind; numbers and postcodes in upper case.
  std::string narrow;
  std::u16string kind = values_.kind;
  if (!CheckFieldLength(kind, narrow, 0, 15, Text(30073), false)) return Outcome::Stopped;
  SetFixedText(w.cZizKind, narrow);
  // Upper-cased in the form's own values, so the boxes show upper case even if a later check stops
  // the save.
  for (int t : {kFfNum, kFfRPostcode, kFfSPostcode, kFfNo}) values_.texts[t] = Upper(values_.texts[t]);

  for (const TextRule& r : kRules) {
    std::u16string text = values_.texts[r.text];
    const std::u16string caption = Text(r.caption);
    const bool fits = r.encoded ? CheckFieldLengthEncoded(text, narrow, r.minimum, r.maximum, caption)
                                : CheckFieldLength(text, narrow, r.minimum, r.maximum, caption, false);
    if (!fits) {
      // The focus callback receives the box's text id, which is also the rule's index.
      if (focus) focus(r.text);
      return Outcome::Stopped;
    }
    char* field = reinterpret_cast<char*>(&w) + r.offset;
    // Zeroing first leaves no bytes of a longer old value, and copying at most size−1 bytes keeps
    // the terminator.
    std::memset(field, 0, r.size);
    std::memcpy(field, narrow.data(), GbkCopyLength(narrow, r.size - 1));
  }

  // Numbers.
  const auto& n = values_.numbers;
  w.fGCustom = TypedDecimal(n[kFfGCustom]);
  w.fGCRate = TypedDecimal(n[kFfGCRate]);
  w.iReserve = TypedInteger(n[kFfReserveNo]);
  w.fAmount = TypedDecimal(n[kFfAmount]);
  w.fAmountC = state_.freightSettled;
  w.fGoods = state_.codTotal;
  w.fGoodsC = state_.codSettled;
  w.fWeight = TypedDecimal(n[kFfWeight]);
  // fWeightb follows the typed weight; both are sent to the modify call.
  w.fWeightb = w.fWeight;
  // Hundredths again: a typed 12.34 is stored as 1234.
  w.iDValue = RoundScaled(TypedDecimal(n[kFfDValue]), 100);
  w.iIValue = RoundScaled(TypedDecimal(n[kFfIValue]), 100);
  w.iPrice = RoundScaled(TypedDecimal(n[kFfPrice]), 100);
  w.iItem = TypedInteger(n[kFfItem]);
  w.iQuantity = TypedInteger(n[kFfQuantity]);
  w.fgWeight = TypedDecimal(n[kFfGWeight]);
  if (!SettleWaybillQuantities(w)) return Outcome::Stopped;
  // A negative list index (no choice) is stored as 0 rather than wrapping in the narrowing to
  // uint8_t.
  w.nItemType = static_cast<uint8_t>(std::max(values_.itemType, 0));
  w.nLanguage = static_cast<uint8_t>(std::max(values_.classIndex, 0));
  w.nPayWay = static_cast<uint8_t>(std::max(values_.payIndex, 0));
  w.pieceLineCount = static_cast<int32_t>(state_.pieces.size());
  w.goodsLineCount = static_cast<int32_t>(state_.goods.size());

  // Actual weight and dimensions from the pieces.
  std::string lwh = TakePieceMeasures(state_.pieces, w);
  // The volume letter is added only while the measure text is shorter than 15 characters.
  if (lwh.size() < 15) lwh = WithVolumeLetter(std::move(lwh), volumeLetter);
  SetFixedText(w.cLwh, lwh);

  // Pricing of an editable waybill.  A waybill that is not priced keeps the
  // fee as typed: it already holds its surcharges.
  double price = 0;
  // Pricing needs an editable waybill and a weight of at least 0.001. A price found replaces the
  // typed fee with price plus surcharges; if none is found the user is told and the typed fee
  // stays.
  if (state_.editable && w.fWeight >= 0.001) {
    if (PriceWaybill(link_, w, price))
      w.fAmount = price + WaybillSurcharges(w);
    else
      ShowPriceNotFound(w);
  }
  // An fAccord below 0.01 takes the fee.
  if (w.fAccord < 0.01) w.fAccord = w.fAmount;

  // The call.
  int32_t result = 0;
  if (!CallWaybillProcedure(link_, BuildModPartCall(w, state_.loadedId), 1, result))
    return Outcome::Stopped;
  // A negative result is a refusal code mapped to its message; any other value is the record id
  // used by the follow-ups and stored in irID.
  if (result < 0) {
    ShowWaybillRefusal(link_, SaveRefusalMessageId(result));
    return Outcome::Stopped;
  }
  if (captureWindow) {
    if (QObject* camera = captureWindow())
      platform::PostPrivateMessage(camera, WM_CAPTURE_PARCEL,
                                   static_cast<quintptr>(state_.customerId), working);
  }

  // The follow-up statements, each checked.
  WaybillFollowUps followUps;
  followUps.irid = result;
  followUps.replacedGoodsOf = state_.loadedId;
  followUps.pieces = state_.pieces;
  // Against the values loaded, kept until a save stored everything: a save
  // repeated after a failed follow-up writes the changes again.
  followUps.extras = BuildFullFormExtrasStatement(result, w, state_.loadedExtras);
  followUps.extrasCaption = 22682;
  followUps.goods = state_.goods;
  const std::u16string missing = SendWaybillFollowUps(link_, followUps, state_.goodsChanged);
  w.irID = result;
  // Taken as the new base once the modify call succeeded, even when a follow-up then fails.
  state_.working = working;
  // The waybill changed on the server, whatever of its rows failed: a print
  // must not read the copy from before this save.
  if (printCache != nullptr) printCache->Invalidate(result);
  // A partial save leaves the form filled and posts no page notice, so the user can save again.
  if (!missing.empty()) {
    ShowWaybillNotStored(missing);
    return Outcome::PartlySaved;
  }
  // Wparam 1 marks a save; Delete posts 0.
  if (page) platform::PostPrivateMessage(page.data(), WM_PAGE_NOTIFY, 1, working);
  if (clearForm) clearForm();
  return Outcome::Saved;
}

// Returns false when nothing is loaded, when the user declines, when the call fails or when the
// server refuses. On success it notifies the page and clears the form.
bool CFullFormSaver::Delete() {
  // Nothing to delete without a loaded waybill.
  if (state_.loadedId <= 0) return false;
  if (!ConfirmWaybillDelete()) return false;
  int32_t result = 0;
  if (!CallWaybillProcedure(
          link_, BuildFullFormDeleteCall(state_.loadedId, link_.UserName(), link_.UserHasStation()),
          2, result))
    return false;
  if (result < 0) {
    ShowWaybillRefusal(link_, DeleteRefusalMessageId(result));
    return false;
  }
  // The posted record carries the loaded id in irID, even when working was never saved.
  state_.working.waybill.irID = state_.loadedId;
  if (page) platform::PostPrivateMessage(page.data(), WM_PAGE_NOTIFY, 0, state_.working);
  if (clearForm) clearForm();
  return true;
}
