#include "print/PrintText.h"

#include <QString>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>
#include <cstdarg>
#include <cstdio>

#include "common/FieldCheck.h"
#include "common/HtmlText.h"
#include "common/TextCodec.h"

std::u16string Decoded(std::string_view gbk) {
  size_t nul = gbk.find('\0');
  if (nul != std::string_view::npos) gbk = gbk.substr(0, nul);
  if (gbk.empty()) return {};
  return WideFromFieldText(gbk, 4096);
}

std::u16string Upper(std::u16string_view text) {
  QString s = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())).toUpper();
  return s.toStdU16String();
}

std::u16string Trimmed(std::u16string_view text) {
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  size_t b = 0, e = text.size();
  while (b < e && blank(text[b])) ++b;
  while (e > b && blank(text[e - 1])) --e;
  return std::u16string(text.substr(b, e - b));
}

std::u16string Printf16(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return WideFromGbk(buffer);
}

namespace {

// The cut of a GBK text longer than `length`: before the last blank within
// the first `length` bytes, else at the end of that span (a double-byte
// character that straddles it stays whole, ending the span after it).
size_t CutPoint(std::string_view text, size_t length) {
  size_t i = 0, lastBlank = 0;
  bool blank = false;
  while (i < length && i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x81 && i + 1 < text.size()) {
      i += 2;
      continue;
    }
    if (c == ' ' && i > 0) {
      lastBlank = i;
      blank = true;
    }
    ++i;
  }
  return blank ? lastBlank : i;
}

}  // namespace

namespace {

// Where the three lines of an address lie in its GBK bytes: at the line
// feeds when it has any, else cut before the last blank within `length`
// bytes, the third line taking what is left.
using LineSpans = std::array<std::pair<size_t, size_t>, 3>;
LineSpans SplitSpans(std::string_view gbk, size_t length) {
  LineSpans spans{};
  size_t lf = gbk.find('\n');
  if (lf != std::string_view::npos) {
    spans[0] = {0, lf};
    size_t lf2 = gbk.find('\n', lf + 1);
    if (lf2 != std::string_view::npos) {
      spans[1] = {lf + 1, lf2};
      spans[2] = {lf2 + 1, gbk.size()};
    } else {
      spans[1] = {lf + 1, gbk.size()};
    }
  } else if (gbk.size() <= length) {
    spans[0] = {0, gbk.size()};
  } else {
    size_t cut = CutPoint(gbk, length);
    spans[0] = {0, cut};
    if (gbk.size() - cut <= length) {
      spans[1] = {cut, gbk.size()};
    } else {
      size_t cut2 = cut + CutPoint(gbk.substr(cut), length);
      spans[1] = {cut, cut2};
      spans[2] = {cut2, gbk.size()};
    }
  }
  return spans;
}

}  // namespace

void SplitAddressLines(std::string_view gbk, std::string& line1, std::string& line2,
                       std::string& line3, size_t length) {
  size_t nul = gbk.find('\0');
  if (nul != std::string_view::npos) gbk = gbk.substr(0, nul);
  const LineSpans spans = SplitSpans(gbk, length);
  std::string* lines[3] = {&line1, &line2, &line3};
  for (size_t i = 0; i < 3; ++i) {
    std::string& line = *lines[i];
    line = gbk.substr(spans[i].first, spans[i].second - spans[i].first);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    HtmlToText(line);
  }
}

std::array<std::u16string, 3> SplitDecodedAddressLines(std::string_view gbk, size_t length) {
  const std::u16string text = Decoded(gbk);
  // The decoded text measured as a GBK line: ASCII takes a byte, any other
  // character two (a surrogate pair is one character), so the cuts fall
  // where they fall for a GBK address and never inside a character.
  std::string measure;
  std::vector<size_t> unitAt;  // the text position of each measured byte
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0x80) {
      measure.push_back(static_cast<char>(c));
      unitAt.push_back(i);
      continue;
    }
    const size_t first = i;
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1])) ++i;
    measure.append("\xB0\xA1");
    unitAt.insert(unitAt.end(), {first, first});
  }
  unitAt.push_back(text.size());
  const LineSpans spans = SplitSpans(measure, length);
  std::array<std::u16string, 3> lines;
  for (size_t i = 0; i < 3; ++i) {
    const size_t from = unitAt[spans[i].first], to = unitAt[spans[i].second];
    std::u16string line = text.substr(from, to - from);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    // Markup goes as from a GBK line; a character without a GBK code rides
    // through as its reference and comes back whole.
    std::string narrow = GbkFromWideEscaped(line, line.size() * 10 + 1, true);
    HtmlToText(narrow);
    lines[i] = WideFromCodePage(narrow, narrow.size() + 1, 936);
  }
  return lines;
}

int CopiesToPrint(int count) {
  if (count > kForcedCopies) count -= kForcedCopies;
  if (count < 1) count = 1;
  if (count > kMaxCopies) count = kMaxCopies;
  return count;
}

int CopiesWithTemplate(int templateCopies, int callerCopies) {
  templateCopies = std::clamp(templateCopies, 1, kMaxCopies);
  return templateCopies >= 2 && callerCopies <= 1 ? templateCopies : callerCopies;
}

void PutAddressLines(std::map<std::u16string, std::u16string>& values, std::u16string_view name,
                     std::string_view gbk) {
  const std::array<std::u16string, 3> lines = SplitDecodedAddressLines(gbk, 30);
  for (size_t i = 0; i < 3; ++i)
    values[std::u16string(name) + static_cast<char16_t>(u'1' + i)] = lines[i];
}
