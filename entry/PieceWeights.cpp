/*
 * Keeps the pieces of a multi-piece waybill without any widgets: it deep-copies the caller's
 * pieces, tracks the current piece and whether the next confirm appends or overwrites, and sums
 * chargeable weights using the class letter it was built with. Confirm is the main path. It checks
 * the goods name, then the percentage, then the chargeable weight, and writes nothing when any
 * check fails. It then fills the PieceLine, copies a new piece when an add count is asked, and
 * calls Advance to choose the next piece. Two small helpers turn a class letter into its divisor
 * label and grams into the weight edit's kilogram text.
 */
#include "entry/PieceWeights.h"

#include <algorithm>
#include <cstdio>

#include "common/ChargeableWeight.h"
#include "refdata/StationCacheSync.h"

namespace {

// Caption numbers handed to PutCheckedField when the piece number and the transfer number are
// checked against kNumberBytes.
constexpr int kNumberCaption = 30002;
constexpr int kTransferCaption = 30003;

}  // namespace

bool PieceValues::IsBlank() const {
  // A default-constructed value is the reference, so quantity and price count as blank at their
  // defaults. Percent and addCount are never compared.
  const PieceValues empty;
  return grams == 0 && length == 0 && width == 0 && height == 0 && name.empty() &&
         quantity == empty.quantity && price == empty.price && alias.empty() &&
         codeA.empty() && codeB.empty() && codeC.empty() && customs == 0 && rate == 0 &&
         number.empty() && transferNo.empty();
}

CPieceWeightsModel::CPieceWeightsModel(int declared,
                                       const std::vector<std::unique_ptr<PieceLine>>& pieces,
                                       char classLetter)
    : declared_(std::max(declared, 1)), letter_(classLetter) {
  // Null entries in the caller's list are skipped, so the model can hold fewer pieces than the
  // caller does. Because each piece is copied, edits do not reach the caller until TakePieces.
  for (const auto& piece : pieces)
    if (piece) pieces_.push_back(std::make_unique<PieceLine>(*piece));
}

void CPieceWeightsModel::Advance() {
  const int listed = static_cast<int>(pieces_.size());
  // Example: with 3 declared and 2 listed, index 2 becomes current in new-piece mode.
  if (listed < declared_) {
    current_ = listed;
    newPiece_ = true;
    return;
  }
  // Example: with 3 declared and 3 listed, current 2 wraps to 0. A listed piece at or beyond the
  // declared count is never reached by Advance.
  current_ = current_ + 1 >= declared_ ? 0 : current_ + 1;
  newPiece_ = false;
}

bool CPieceWeightsModel::MakeCurrent(int index) {
  if (index < 0 || index >= static_cast<int>(pieces_.size())) return false;
  current_ = index;
  newPiece_ = false;
  return true;
}

PieceValues CPieceWeightsModel::ValuesOf(int index) const {
  PieceValues v;
  // An index outside the list gives the defaults, for instance percent 100 and empty texts.
  if (index < 0 || index >= static_cast<int>(pieces_.size())) return v;
  const PieceLine& p = *pieces_[index];
  v.grams = p.ixWeight;
  v.length = p.ixLong;
  v.width = p.ixWidth;
  v.height = p.ixHeight;
  v.percent = p.nxPercent;
  v.name = WideOfField(p.cxGoods);
  v.quantity = p.ixQuantity;
  // Prices are kept in hundredths: a stored 1250 reads back as 12.5.
  v.price = p.ixPrice / 100.0;
  ReadGoodsCodes(p.cxGoodsA, p.cxGCodeA, p.cxGCodeB, p.cxGCodeC, v);
  v.customs = p.fxGCustom;
  v.rate = p.fxGCRate;
  v.number = WideOfField(p.cxNum);
  v.transferNo = WideOfField(p.cxNo);
  return v;
}

int CPieceWeightsModel::AddCount(int asked, int remaining) {
  // Example: asked 5 with 2 remaining gives 2; asked 0 or 0 remaining gives 1.
  return std::max(1, std::min(asked, remaining));
}

CPieceWeightsModel::ConfirmResult CPieceWeightsModel::Confirm(const PieceValues& values) {
  std::u16string goods = values.name;
  std::string goodsNarrow;
  if (!CheckFieldLength(goods, goodsNarrow, 0, kGoodsBytes, AppLanguage().Text(kGoodsNameCaption),
                        false))
    return ConfirmResult::kGoodsRefused;
  // A percentage the piece cannot hold is refused, never changed to fit.
  if (values.percent < 0 || values.percent > kMaxPercent) return ConfirmResult::kPercentRefused;
  // The check above keeps the value within 0..255, which the one-byte field holds.
  const uint8_t percent = static_cast<uint8_t>(values.percent);
  // The same formula as ChargeableOf, so a piece that is stored always adds at least 1 gram to the
  // total.
  if (ChargeableGrams(values.length, values.width, values.height, values.grams, percent,
                      letter_) < 1)
    return ConfirmResult::kNoWeight;

  const int listedBefore = static_cast<int>(pieces_.size());
  PieceLine* piece;
  // current_ is -1 until Advance or MakeCurrent runs, so the first confirm appends. newPiece_ is
  // forced on so that the add count below still applies.
  if (newPiece_ || current_ < 0 || current_ >= listedBefore) {
    pieces_.push_back(std::make_unique<PieceLine>());
    piece = pieces_.back().get();
    newPiece_ = true;
  } else {
    piece = pieces_[current_].get();
  }
  piece->ixLong = values.length;
  piece->ixWidth = values.width;
  piece->ixHeight = values.height;
  piece->ixWeight = values.grams;
  piece->nxPercent = percent;
  piece->ixQuantity = values.quantity;
  // The price goes back to hundredths; 12.5 becomes 1250.
  piece->ixPrice = RoundScaled(values.price, 100);
  stationcache::SetField(piece->cxGoods, sizeof piece->cxGoods, goodsNarrow);
  PutGoodsCodes(piece->cxGoodsA, piece->cxGCodeA, piece->cxGCodeB, piece->cxGCodeC, values);
  PutCheckedField(piece->cxNum, values.number, 0, kNumberBytes, kNumberCaption);
  PutCheckedField(piece->cxNo, values.transferNo, 0, kNumberBytes, kTransferCaption);
  piece->fxGCustom = values.customs;
  piece->fxGCRate = values.rate;

  if (newPiece_ && values.addCount > 1) {
    // listedBefore is counted before the append, so the remaining count includes the piece just
    // stored. Example: 5 declared, 1 listed before, add count 3: AddCount(3, 4) is 3, so 2 copies
    // are added and 4 pieces are listed.
    const int copies = AddCount(values.addCount, declared_ - listedBefore) - 1;
    const PieceLine stored = *piece;
    for (int i = 0; i < copies; ++i) pieces_.push_back(std::make_unique<PieceLine>(stored));
  }
  changed_ = true;
  // Advance now sees the grown list: it picks the next missing piece, or wraps to edit mode once
  // the declared count is reached.
  Advance();
  return ConfirmResult::kStored;
}

int32_t CPieceWeightsModel::ChargeableOf(const PieceLine& piece) const {
  return ChargeableGrams(piece.ixLong, piece.ixWidth, piece.ixHeight, piece.ixWeight,
                         piece.nxPercent, letter_);
}

int64_t CPieceWeightsModel::TotalChargeable() const {
  int64_t total = 0;
  for (const auto& piece : pieces_) total += ChargeableOf(*piece);
  return total;
}

int64_t CPieceWeightsModel::VolumetricOf(int32_t length, int32_t width, int32_t height) const {
  return VolumetricGrams(length, width, height, letter_);
}

// Any other letter, 0 included, gets the ÷6000 label. Colours follow the 0x00BBGGRR layout the
// header names.
DivisorLabel DivisorLabelOf(char classLetter) {
  switch (classLetter) {
    case 'T': return {u"÷3000", 0x0000FF};
    case 'D': return {u"÷5000", 0x008080};
    case 'E': return {u"÷8000", 0xFF00FF};
    case 'S': return {u"÷7000", 0xFF8000};
    case 'W': return {u"÷12000", 0x808000};
    default: return {u"÷6000", 0x008000};
  }
}

std::u16string KilogramText(int64_t grams) {
  char text[48];
  // Example: 12345 grams prints as "12.345". The ASCII digits are widened one char at a time into
  // the UTF-16 result.
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(grams) * 0.001);
  return std::u16string(text, text + std::char_traits<char>::length(text));
}
