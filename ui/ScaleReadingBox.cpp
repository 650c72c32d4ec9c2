/*
 * Port messages decide what the weight box shows: WM_PORT_ERROR empties it and raises the
 * scale-gone message box, and WM_PORT_RECEIVED puts the reader's newest weight into it.
 */
#include "ui/ScaleReadingBox.h"

#include <QLineEdit>

#include "common/LanguageTable.h"
#include "devices/PortMessages.h"
#include "devices/ScaleReader.h"
#include "devices/ScaleSettingsForm.h"
#include "platform/MessageBox.h"
#include "platform/QtMessages.h"
#include "platform/QtText.h"

namespace {
constexpr int kTextScaleGone = 670026;
}  // namespace

// Events that are not private messages give false.
bool IsScaleGone(QEvent* event) {
  auto* m = platform::AsPrivateMessage(event);
  return m != nullptr && m->Message() == devices::WM_PORT_ERROR;
}

std::u16string ScaleGoneText() { return AppLanguage().Text(kTextScaleGone); }

void TellScaleGone() {
  platform::ShowMessageBox(ScaleGoneText(), {}, platform::kMbOk | platform::kMbIconWarning);
}

bool ShowScaleReading(QEvent* event, CScaleReader& reader, QLineEdit* weight) {
  if (IsScaleGone(event)) {
    weight->clear();
    TellScaleGone();
    return true;
  }
  auto* m = platform::AsPrivateMessage(event);
  if (m == nullptr || m->Message() != devices::WM_PORT_RECEIVED) return false;
  const std::u16string text = ScaleWeightText(reader.ReadWeight());
  // When the weight text is empty, the box keeps its earlier weight, but the event still counts as
  // handled.
  if (!text.empty()) weight->setText(platform::ToQString(text));
  return true;
}
