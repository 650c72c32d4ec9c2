/*
 * Each step cleans the typed numbers and finds the record by comparing pointers across the store.
 * It then weighs, prints or relabels the record according to mode_, a sum of kWeigh, kPrint and
 * kRelabel that is read back digit by digit. Changes are made to the store's records in memory and
 * then committed through the commit door. When a relabel commit fails, the kept weight and
 * transfer number are put back. In relabel mode, inProcess_ carries the record InnerStep found to
 * the next TransferStep or ConfirmStep, and those reset it to -1 once they use it.
 */
#include "ui/ScanStation.h"

#include <cstdio>
#include <cstring>

#include "common/FieldCheck.h"
#include "common/GbkText.h"
#include "common/TextCodec.h"
#include "refdata/RecordStores.h"

namespace {

// The field is zero-filled, then receives at most the bytes GbkCopyLength allows within width - 1,
// so its last byte stays zero.
void PutText(char* field, size_t width, const std::string& text) {
  std::memset(field, 0, width);
  std::memcpy(field, text.data(), GbkCopyLength(text, width - 1));
}

}  // namespace

CScanStation::CScanStation(CWaybillRecordTable& store, Doors doors)
    : store_(store), doors_(std::move(doors)) {}

// Only ASCII blanks are trimmed and only a-z are raised; every other character is kept, so "
// ab12c\n" becomes "AB12C".
std::u16string CScanStation::CleanNumber(std::u16string_view text) {
  auto space = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  std::u16string number(text);
  for (char16_t& c : number) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return number;
}

// Each option fills one decimal digit: weigh plus relabel gives 101. With nothing ticked the mode
// becomes 1 and `weigh` is set true.
int CScanStation::SetOptions(bool& weigh, bool print, bool relabel) {
  mode_ = (weigh ? kWeigh : 0) + (print ? kPrint : 0) + (relabel ? kRelabel : 0);
  if (mode_ == 0) {
    mode_ = kWeigh;
    weigh = true;
  }
  return mode_;
}

// The search runs from the end and compares pointers, so a null record or one not held by the
// store gives -1.
int CScanStation::IndexOf(const InputWaybillRecord* record) const {
  if (record == nullptr) return -1;
  for (int i = store_.GetCount() - 1; i >= 0; --i) {
    if (store_.GetAt(i) == record) return i;
  }
  return -1;
}

InputWaybillRecord* CScanStation::At(int index) const {
  return index >= 0 && index < store_.GetCount()
             ? static_cast<InputWaybillRecord*>(store_.GetAt(index))
             : nullptr;
}

// Two tones are played, 400 Hz for 200 ms and then 700 Hz for 400 ms; nothing sounds without a
// beep door.
void CScanStation::BeepNotFound() {
  if (!doors_.beep) return;
  doors_.beep(400, 200);
  doors_.beep(700, 400);
}

CScanStation::Outcome CScanStation::NotFound(Field field) {
  BeepNotFound();
  Outcome out;
  out.select = out.focus = field;
  out.clearStatus = true;
  return out;
}

std::u16string CScanStation::OldWeight(int index) const {
  char text[64];
  // Steps call this before Weigh, so the line shows the weight the record had before the scan; the
  // text is read as UTF-8 (code page 65001).
  std::snprintf(text, sizeof text, "原重:%.3f", At(index)->waybill.fWeight);
  return WideFromNarrow(text, 65001);
}

int32_t CScanStation::Weigh(int index, double weight) {
  InputWaybillRecord* record = At(index);
  // The units digit is the weigh option. A weight of 0 or less, a missing record, or the weight
  // the record already holds writes nothing and counts as not taken.
  if ((mode_ % 10) != kWeigh || weight <= 0 || record == nullptr || weight == record->waybill.fWeight)
    return 0;
  const double old = record->waybill.fWeight;
  record->waybill.fWeight = weight;
  if (doors_.commit && !doors_.commit()) {
    // Not on the disk: the record keeps its old weight.
    if (InputWaybillRecord* again = At(index)) again->waybill.fWeight = old;
    return 0;
  }
  // The weight is scaled by 1000 into grams, so 1.25 gives 1250.
  return RoundScaled(weight, 1000);
}

CScanStation::Kept CScanStation::Keep(int index) const {
  Kept kept;
  const InputWaybillRecord* record = At(index);
  kept.weight = record->waybill.fWeight;
  std::memcpy(kept.transfer.data(), record->waybill.cNo, kept.transfer.size());
  return kept;
}

void CScanStation::Restore(int index, const Kept& kept) {
  InputWaybillRecord* record = At(index);
  if (record == nullptr) return;
  record->waybill.fWeight = kept.weight;
  std::memcpy(record->waybill.cNo, kept.transfer.data(), kept.transfer.size());
}

bool CScanStation::Print(int index) {
  // The tens digit is the print option: mode 111 gives 11, and 11 % 10 is 1.
  if ((mode_ / 10) % 10 != 1) return false;
  const int32_t id = At(index)->waybill.irID;
  return doors_.print && doors_.print(id);
}

CScanStation::Outcome CScanStation::InnerStep(std::u16string_view text, double weight) {
  Outcome out;
  const std::u16string inner = CleanNumber(text);
  // A short number gives a default outcome, so the dialog changes nothing.
  if (inner.size() < kShortestNumber) return out;
  const int index = IndexOf(store_.FindByNumber(GbkFromWide(inner)));
  if (index < 0) return NotFound(Field::kInner);
  out.status = OldWeight(index);
  // In relabel mode the record is only held here, and focus moves to the transfer box; weighing
  // and printing wait for the transfer number.
  if (mode_ >= kRelabel) {
    inProcess_ = index;
    out.select = out.focus = Field::kTransfer;
    return out;
  }
  const int32_t grams = Weigh(index, weight);
  const bool printed = Print(index);
  // When neither a weight nor a print was taken, the inner number is selected for a rescan and no
  // notice is sent.
  if (grams == 0 && !printed) {
    out.select = out.focus = Field::kInner;
    return out;
  }
  if (doors_.notify) doors_.notify(At(index)->waybill.irID, grams);
  out.clearInner = true;
  out.focus = Field::kInner;
  return out;
}

CScanStation::Outcome CScanStation::TransferStep(std::u16string_view text, double weight) {
  Outcome out;
  const std::u16string transfer = CleanNumber(text);
  if (transfer.size() < kShortestNumber) return out;
  // Without relabel, the transfer box is a second way to find the record, through its transfer
  // number.
  if (mode_ < kRelabel) {
    const int index = IndexOf(store_.FindByTransferNo(GbkFromWide(transfer)));
    if (index < 0) return NotFound(Field::kTransfer);
    out.status = OldWeight(index);
    const int32_t grams = Weigh(index, weight);
    const bool printed = Print(index);
    if (grams == 0 && !printed) {
      out.select = out.focus = Field::kTransfer;
      return out;
    }
    if (doors_.notify) doors_.notify(At(index)->waybill.irID, grams);
    out.clearTransfer = true;
    out.focus = Field::kTransfer;
    return out;
  }
  const int index = inProcess_;
  // The held record is gone or was never set: the steps beep, reset inProcess_, and clear and
  // focus the inner box.
  if (At(index) == nullptr) {
    inProcess_ = -1;
    out = NotFound(Field::kNone);
    out.clearInner = true;
    out.focus = Field::kInner;
    return out;
  }
  const Kept kept = Keep(index);
  // The new number is written before Weigh, so a commit inside Weigh carries it as well; the
  // commit that follows covers the case where no weight was taken.
  PutText(At(index)->waybill.cNo, sizeof At(index)->waybill.cNo, GbkFromWide(transfer));
  const int32_t grams = Weigh(index, weight);
  const bool committed = !doors_.commit || doors_.commit();
  // A new number that did not reach the disk prints nothing: the label
  // would go on the parcel under the old number.
  if (committed)
    Print(index);
  else
    Restore(index, kept);
  // The held record is released on success and on failure alike.
  inProcess_ = -1;
  if (committed) {
    if (doors_.notify) doors_.notify(At(index)->waybill.irID, grams);
    out.clearInner = out.clearTransfer = true;
    out.focus = Field::kInner;
  } else {
    // After a failed commit, the record has its old weight and number back, and the transfer text
    // stays selected.
    out.select = out.focus = Field::kTransfer;
  }
  return out;
}

CScanStation::Outcome CScanStation::ConfirmStep(std::u16string_view innerText,
                                                std::u16string_view transferText, double weight) {
  Outcome out;
  const std::u16string inner = CleanNumber(innerText);
  const std::u16string transfer = CleanNumber(transferText);
  // When both numbers are short, a different pair of tones sounds (400 Hz for 300 ms, then 700 Hz
  // for 400 ms).
  if (inner.size() < kShortestNumber && transfer.size() < kShortestNumber) {
    if (doors_.beep) {
      doors_.beep(400, 300);
      doors_.beep(700, 400);
    }
    out.select = out.focus = Field::kInner;
    return out;
  }
  int index = -1;
  bool byTransfer = false;
  // The inner number is tried first, then the held record, then the transfer number; byTransfer is
  // set only by the last, and it picks the box that gets focus.
  if (inner.size() >= kShortestNumber) {
    index = IndexOf(store_.FindByNumber(GbkFromWide(inner)));
  } else if (At(inProcess_) != nullptr) {
    index = inProcess_;
  }
  if (index < 0 && transfer.size() >= kShortestNumber) {
    index = IndexOf(store_.FindByTransferNo(GbkFromWide(transfer)));
    byTransfer = index >= 0;
  }
  if (index < 0) return NotFound(Field::kInner);
  out.status = OldWeight(index);
  // Weighing comes before any relabel, whatever the mode.
  const int32_t grams = Weigh(index, weight);
  // The new transfer number is written before the print, and a number that
  // did not reach the disk prints nothing.
  bool relabelled = false;
  bool relabelFailed = false;
  if (mode_ >= kRelabel) {
    // In relabel mode a short transfer number only beeps; the weight and the print still go ahead.
    if (transfer.size() < kShortestNumber) {
      // A short number would overwrite the record's transfer number.
      BeepNotFound();
    } else {
      const Kept kept = Keep(index);
      PutText(At(index)->waybill.cNo, sizeof At(index)->waybill.cNo, GbkFromWide(transfer));
      relabelled = !doors_.commit || doors_.commit();
      relabelFailed = !relabelled;
      if (relabelFailed) Restore(index, kept);
    }
  }
  // The print is skipped only when the new number failed to reach the disk.
  const bool printed = !relabelFailed && Print(index);
  // Any taken weight, print or relabel counts as success and clears both boxes; otherwise the
  // transfer text is selected.
  if (grams > 0 || printed || relabelled) {
    if (doors_.notify) doors_.notify(At(index)->waybill.irID, grams);
    out.clearInner = out.clearTransfer = true;
  } else {
    out.select = Field::kTransfer;
  }
  inProcess_ = -1;
  out.focus = byTransfer ? Field::kTransfer : Field::kInner;
  return out;
}
