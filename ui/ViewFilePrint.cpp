#include "ui/ViewFilePrint.h"

#include <cstdint>
#include <utility>

#include "common/LanguageTable.h"
#include "ui/ViewPage.h"

namespace {

constexpr int32_t kPrintsThroughMenuText = 727000;
constexpr int32_t kPrintsNothingText = 727001;
// The Print menu's caption and its commands' captions, as the menu is
// localised (top caption 103, command captions from 1300).
constexpr int32_t kPrintMenuCaption = 103;
constexpr int32_t kPrintLabelCaption = 1300;
constexpr int32_t kPrintWaybillCaption = 1301;
constexpr int32_t kPrintInvoiceCaption = 1302;

// A menu caption as it reads: an access key "(&P)" left out, and the "&"
// that marks one.
std::u16string ReadCaption(std::u16string caption) {
  const size_t open = caption.find(u"(&");
  if (open != std::u16string::npos && open + 3 < caption.size() && caption[open + 3] == u')')
    caption.erase(open, 4);
  std::u16string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == u'&' && i + 1 < caption.size()) ++i;
    out += caption[i];
  }
  return out;
}

}  // namespace

bool PagePrintsOnFilePrint(int pageIndex) { return pageIndex == 0 || pageIndex == 2 || pageIndex == 15; }

std::u16string FilePrintElsewhereText(const ViewPageFlags& page, const CLanguageTable& language) {
  const std::pair<bool, int32_t> commands[] = {{page.labelEnabled, kPrintLabelCaption},
                                               {page.waybillEnabled, kPrintWaybillCaption},
                                               {page.invoiceEnabled, kPrintInvoiceCaption}};
  std::u16string lines;
  for (const auto& [enabled, caption] : commands) {
    if (!enabled) continue;
    lines += u"\r\n" + ReadCaption(language.Text(kPrintMenuCaption)) + u" \u25B8 " +
             ReadCaption(language.Text(caption));
  }
  if (lines.empty()) return language.Text(kPrintsNothingText);
  return language.Text(kPrintsThroughMenuText) + lines;
}
