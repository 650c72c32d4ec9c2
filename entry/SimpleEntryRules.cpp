/*
 * Holds the form rules that need no widgets: the slot layout from a kind list, the last active
 * slot from the locks, which locked kinds keep their text, and how a row ends. CPieceNumbers keeps
 * the piece count, a 1-based index of the piece to key next and the numbers keyed so far, and
 * writes each confirmed number into the matching piece line.
 */
#include "entry/SimpleEntryRules.h"

#include "common/FixedField.h"
#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "common/WideText.h"

namespace simpleentry {

RowLayout LayOutRow(std::span<const uint8_t> kinds) {
  RowLayout row;
  row.kindOfSlot.fill(-1);
  row.slotOfKind.fill(-1);
  int i = 0;
  // The layout stops at the first kind out of range, so if the third kind is out of range, only
  // slots 0 and 1 show and lastShown is 1.
  for (; i < kSlots && i < static_cast<int>(kinds.size()) && kinds[i] < kWaybillFieldKinds; ++i) {
    row.kindOfSlot[i] = kinds[i];
    // When a kind repeats, the first slot that has it is the one looked up.
    if (row.slotOfKind[kinds[i]] < 0) row.slotOfKind[kinds[i]] = i;
  }
  row.lastShown = i - 1;
  return row;
}

int LastActiveSlot(std::span<const bool> locked, int lastShown) {
  // Slot 0 is never checked, so it is returned even when locked.
  for (int i = lastShown; i > 0; --i)
    if (i < static_cast<int>(locked.size()) && !locked[i]) return i;
  return 0;
}

bool LockedSlotKeepsText(int kind) { return kind != 2 && kind != 3 && kind != 25; }

RowEnd FinishRow(int pieceCount, int numberedPieces) {
  return pieceCount > 1 && numberedPieces < pieceCount ? RowEnd::PieceNumbers : RowEnd::Save;
}

void CPieceNumbers::Rebuild(int pieceCount, std::span<const PieceLine> pieces) {
  count_ = pieceCount;
  // A single piece keys no numbers, so its index is 0.
  index_ = pieceCount > 1 ? 1 : 0;
  rows_.clear();
  for (const PieceLine& p : pieces) rows_.push_back(WideFromGbk(FixedText(p.cxNum)));
}

void CPieceNumbers::Reset() {
  rows_.clear();
  index_ = 0;
  count_ = 1;
}

CPieceNumbers::Confirm CPieceNumbers::ConfirmNumber(std::u16string_view typed,
                                                    std::vector<PieceLine>& pieces) {
  if (count_ <= 1 || index_ < 1) return Confirm::Ignored;
  std::u16string number(typed);
  TrimW(number);
  if (number.size() < kShortestPieceNumber) return Confirm::Refused;
  // Past the last piece every piece has its number already: the save after
  // it did not go through, and the number is the last piece's again.
  const bool again = index_ > count_;
  // For example, count 3 with index 4 rewrites row 2 and leaves the index at 4.
  const size_t at = static_cast<size_t>((again ? count_ : index_) - 1);
  if (rows_.size() <= at) rows_.resize(at + 1);
  rows_[at] = number;
  // Missing piece lines are added with weight 1.
  if (pieces.size() <= at) {
    PieceLine line{};
    line.ixWeight = 1;
    pieces.resize(at + 1, line);
  }
  // The number is stored as narrow text of at most 30.
  SetFixedText(pieces[at].cxNum, NarrowFieldFromWide(number, 30, false));
  if (!again) ++index_;
  return Confirm::Taken;
}

std::u16string CPieceNumbers::CurrentNumber() const {
  // Returns empty when there is no index yet or nothing has been keyed at it.
  if (index_ < 1 || static_cast<size_t>(index_) > rows_.size()) return {};
  return rows_[static_cast<size_t>(index_ - 1)];
}

std::u16string CPieceNumbers::ProgressText() const {
  std::u16string text = AppLanguage().Text(500000);
  // %1 becomes the index and %2 the count.
  ReplaceAllW(text, u"%1", WideFromGbk(std::to_string(index_)));
  ReplaceAllW(text, u"%2", WideFromGbk(std::to_string(count_)));
  return text;
}

}  // namespace simpleentry
