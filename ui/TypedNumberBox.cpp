#include "ui/TypedNumberBox.h"

#include <QLineEdit>

#include <string>

#include "common/LanguageTable.h"
#include "common/TypedNumber.h"
#include "platform/MessageBox.h"

namespace {
// "%1 must be a number."
constexpr int32_t kTextNotANumber = 610000;
constexpr int32_t kTextErrorCaption = 20003;
}  // namespace

std::u16string NotANumberText(std::u16string_view caption) {
  while (!caption.empty() &&
         (caption.back() == u':' || caption.back() == u'\uFF1A' || caption.back() == u' '))
    caption.remove_suffix(1);
  return AppLanguage().TextWithString(kTextNotANumber, caption);
}

void ShowNotANumber(std::u16string_view caption) {
  platform::ShowMessageBox(NotANumberText(caption), AppLanguage().Text(kTextErrorCaption),
                           platform::kMbOk | platform::kMbIconError);
}

bool TypedBoxReads(QLineEdit* box, bool whole, std::u16string_view caption) {
  if (IsTypedNumber(box->text().toStdU16String(), whole)) return true;
  ShowNotANumber(caption);
  box->setFocus();
  box->selectAll();
  return false;
}
