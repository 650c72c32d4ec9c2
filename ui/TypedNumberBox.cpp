/*
 * Builds the error texts for typed number boxes from the language table, naming the box by its
 * trimmed caption. It shows them in an error box and, for a refused box, puts the focus on it with
 * its text selected.
 */
#include "ui/TypedNumberBox.h"

#include <QLineEdit>

#include <string>

#include "common/LanguageTable.h"
#include "common/TypedNumber.h"
#include "common/WideText.h"
#include "platform/MessageBox.h"

namespace {
// "%1 must be a number."
constexpr int32_t kTextNotANumber = 610000;
// "%1 must be from %2 to %3."
constexpr int32_t kTextOutOfRange = 610010;
constexpr int32_t kTextErrorCaption = 20003;

// A box's caption without the colon that closes it.
std::u16string_view CaptionOfBox(std::u16string_view caption) {
  // Strips trailing ASCII colons, fullwidth colons and blanks in any mix, so "Weight: " gives
  // "Weight"; a caption made only of these gives an empty name.
  while (!caption.empty() &&
         (caption.back() == u':' || caption.back() == u'\uFF1A' || caption.back() == u' '))
    caption.remove_suffix(1);
  return caption;
}

void ShowBoxError(const std::u16string& text) {
  platform::ShowMessageBox(text, AppLanguage().Text(kTextErrorCaption),
                           platform::kMbOk | platform::kMbIconError);
}

}  // namespace

std::u16string NotANumberText(std::u16string_view caption) {
  return AppLanguage().TextWithString(kTextNotANumber, CaptionOfBox(caption));
}

void ShowNotANumber(std::u16string_view caption) { ShowBoxError(NotANumberText(caption)); }

std::u16string OutOfRangeText(std::u16string_view caption, int low, int high) {
  std::u16string text = AppLanguage().TextWithString(kTextOutOfRange, CaptionOfBox(caption));
  const std::string lowText = std::to_string(low), highText = std::to_string(high);
  // The bounds are widened byte by byte; this is sound only because to_string yields ASCII digits
  // and a minus sign.
  ReplaceAllW(text, u"%2", std::u16string(lowText.begin(), lowText.end()));
  ReplaceAllW(text, u"%3", std::u16string(highText.begin(), highText.end()));
  return text;
}

void RefuseOutOfRange(QLineEdit* box, int low, int high, std::u16string_view caption) {
  ShowBoxError(OutOfRangeText(caption, low, high));
  box->setFocus();
  box->selectAll();
}

bool TypedBoxReads(QLineEdit* box, bool whole, std::u16string_view caption) {
  if (IsTypedNumber(box->text().toStdU16String(), whole)) return true;
  ShowNotANumber(caption);
  box->setFocus();
  box->selectAll();
  return false;
}
