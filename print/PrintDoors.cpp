/*
 * Single-record waybill and invoice prints, plus the text that names records not printed. A failed
 * single print tells the operator only when the record could not be loaded, because other failures
 * tell their own reason.
 */
#include "print/PrintDoors.h"

#include "common/LanguageTable.h"
#include "platform/MessageBox.h"
#include "print/PrintContext.h"

namespace {
constexpr int32_t kNotPrintedText = 22100;
}  // namespace

void CPrintDoors::Tell(std::u16string_view text) {
  platform::ShowMessageBox(std::u16string(text));
}

int CPrintDoors::PrintOneWaybill(int32_t recordId, int ownTemplate) {
  return SaidUnlessPrinted(PrintWaybill(recordId, 0, ownTemplate, 1, u""), recordId);
}

int CPrintDoors::PrintOneInvoice(int32_t recordId, int copies) {
  return SaidUnlessPrinted(PrintProformaInvoice(recordId, 0, copies, 0), recordId);
}

int CPrintDoors::SaidUnlessPrinted(int printed, int32_t recordId) {
  if (printed) return 1;
  if (LastPrintFailure() == kRecordMissing) Tell(NotPrintedText({RecordIdText(recordId)}));
  return 0;
}

std::u16string NotPrintedText(const std::vector<std::u16string>& names) {
  std::u16string list;
  for (const std::u16string& name : names) list += (list.empty() ? u"" : u", ") + name;
  return AppLanguage().TextWithString(kNotPrintedText, list);
}

std::u16string RecordIdText(int32_t recordId) {
  // Decimal digits are ASCII, so each char widens to the same char16_t.
  std::string digits = std::to_string(recordId);
  return std::u16string(digits.begin(), digits.end());
}
