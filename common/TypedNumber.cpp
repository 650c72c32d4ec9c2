/*
 * Decides whether text typed into a form reads wholly as a plain decimal or whole number, and
 * turns it into a value. The value is read from an ASCII copy, so the C library parsers never see
 * non-ASCII characters.
 */
#include "common/TypedNumber.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

std::string Ascii(std::u16string_view text) {
  std::string out;
  // Each non-ASCII unit becomes '?', where strtod and strtoll stop reading, so text that starts
  // with full-width digits reads as 0.
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

}  // namespace

bool IsTypedNumber(std::u16string_view text, bool whole) {
  size_t at = 0, end = text.size();
  while (at < end && (text[at] == u' ' || text[at] == u'\t')) ++at;
  while (end > at && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
  // Blank or empty text passes as a number, and the readers then give 0 for it.
  if (at == end) return true;
  if (text[at] == u'-' || text[at] == u'+') ++at;
  int digits = 0, points = 0;
  for (; at < end; ++at) {
    if (text[at] >= u'0' && text[at] <= u'9') ++digits;
    else if (text[at] == u'.' && !whole && points == 0) ++points;
    else return false;
  }
  return digits > 0;
}

double TypedDecimal(std::u16string_view text) {
  const double v = std::strtod(Ascii(text).c_str(), nullptr);
  return std::isfinite(v) ? v : 0;
}

int32_t TypedInteger(std::u16string_view text) {
  const long long v = std::strtoll(Ascii(text).c_str(), nullptr, 10);
  return static_cast<int32_t>(std::clamp<long long>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}
