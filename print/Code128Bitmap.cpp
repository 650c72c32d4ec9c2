/*
 * Encodes up to 60 ASCII bytes as a Code 128 barcode in a monochrome bitmap file image. Render
 * checks the text and picks a code-set plan: the caller's plan, set A for short texts without
 * lower case, or else the plan from AutomaticCodeSets. It turns the plan into start, switch, data
 * and check values and passes them to DrawSymbols. The picture then goes through Magnify and then
 * Turn; each copies the file image aside and redraws it after Start. SaveFile writes the image
 * under the name SafePath derives from the path and the encoded text.
 */
#include "print/Code128Bitmap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/SafeFileName.h"
#include "print/MonoBitmap.h"

namespace {

// Bar and space widths of the Code 128 values 0 to 106 (bar first); the
// stop symbol carries its terminating bar.
constexpr const char* kPatterns[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212",
    "221213", "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221",
    "223211", "221132", "221231", "213212", "223112", "312131", "311222", "321122", "321221",
    "312212", "322112", "322211", "212123", "212321", "232121", "111323", "131123", "131321",
    "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331", "132131",
    "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131",
    "311123", "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111",
    "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412", "122114",
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111", "111242",
    "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

// Start A is 103, so Render reaches start B (104) and start C (105) by adding the set letter's
// offset from 'A'. DrawSymbols appends the stop symbol after the check symbol.
constexpr int kStartA = 103;
constexpr int kStop = 106;
// White pixel columns left of the start symbol and right of the stop symbol.
constexpr int kQuiet = 8;
// Rows added below the bars when the characters are shown; the glyphs start at row barHeight + 1.
constexpr int kTextRows = 10;
// Symbols from the start to the check: 60 data symbols, 60 switches at most.
constexpr int kMaxSymbols = 2 + 2 * CCode128Bitmap::kMaxText;

// Heights outside 20..150 move to the nearer limit: 5 becomes 20 and 400 becomes 150.
int ClampBarHeight(int barHeight) { return std::clamp(barHeight, 20, 150); }

// The automatic code-set plan: set B, with the longest run of at
// least 6 digits (the last of equal runs; an odd run loses its first digit)
// in set C.
std::string AutomaticCodeSets(std::string_view text) {
  // Example "AB1234567X": the digit run at 2 has length 7 and is the best run. Being odd, it
  // becomes start 3 and length 6, so the plan is "B3C6B1".
  size_t bestStart = 0;
  size_t bestLength = 0;
  for (size_t i = 0; i < text.size();) {
    if (text[i] < '0' || text[i] > '9') {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
    // Using >= lets a later run of equal length replace an earlier one; runs under 6 digits stay
    // in set B.
    if (j - i >= 6 && j - i >= bestLength) {
      bestStart = i;
      bestLength = j - i;
    }
    i = j;
  }
  // Without a run of 6 digits the whole text goes in set B; a group with no count takes up to 60
  // characters.
  if (bestLength == 0) return "B";
  if (bestLength % 2) {
    ++bestStart;
    --bestLength;
  }
  std::string spec;
  char group[8];
  if (bestStart > 0) {
    // Counts are at most 60, so a letter, two digits and the terminator fit the 8-byte buffer.
    std::snprintf(group, sizeof group, "B%u", static_cast<unsigned>(bestStart));
    spec += group;
  }
  std::snprintf(group, sizeof group, "C%u", static_cast<unsigned>(bestLength));
  spec += group;
  const size_t rest = text.size() - bestStart - bestLength;
  if (rest > 0) {
    std::snprintf(group, sizeof group, "B%u", static_cast<unsigned>(rest));
    spec += group;
  }
  return spec;
}

}  // namespace

CCode128Bitmap::CCode128Bitmap() = default;

bool CCode128Bitmap::Render(std::string_view text, int barHeight, bool noText,
                            const char* codeSets, int direction) {
  if (text.empty() || text.size() > static_cast<size_t>(kMaxText)) return false;
  // Zero-filling first leaves every byte after the text at zero.
  text_.fill(0);
  std::memcpy(text_.data(), text.data(), text.size());

  // spec may point into `automatic`, so `automatic` must outlive the parsing loop below.
  std::string automatic;  // short: kept in the string object itself
  std::string_view spec;
  if (codeSets && *codeSets) {
    spec = codeSets;
  } else {
    // On the automatic path, any byte outside 0x20..0x7F rejects the text before a plan is made. A
    // given plan is checked per set in the loop instead.
    bool lowerCase = false;
    for (unsigned char c : text) {
      if (c < 0x20 || c >= 0x80) return false;
      if (c >= 0x60) lowerCase = true;
    }
    // Short texts in set A (the fast path); the rest chosen automatically.
    if (!lowerCase && text.size() <= 13 && (text.size() < 8 || !noText))
      spec = "A";
    else
      spec = automatic = AutomaticCodeSets(text);
  }

  // One value per symbol from the start symbol to the check. kMaxSymbols leaves room for one
  // switch before every data symbol.
  uint8_t values[kMaxSymbols];
  char kinds[kMaxSymbols];  // 'A', 'B', 'C' for a data symbol, 0 otherwise
  int count = 0;
  size_t pos = 0;
  char previous = 0;
  // Each pass reads one group: a set letter and its count. Parsing ends when the text is used up,
  // and any groups left over are ignored.
  for (size_t s = 0; s < spec.size() && pos < text.size();) {
    // Clearing bit 0x20 upper-cases a letter, so "b3c6" reads as "B3C6".
    const char set = static_cast<char>(spec[s] & ~0x20);
    if (set != 'A' && set != 'B' && set != 'C') break;
    // A group repeating the set in use, as in "BB", fails the render, because no switch to the
    // current set is written.
    if (set == previous) return false;
    ++s;
    int wanted = 0;
    // At most two count digits are read. In "B123" the count is 12, and the '3' then fails the
    // set-letter test and ends the plan.
    for (int digits = 0; digits < 2 && s < spec.size() && spec[s] >= '0' && spec[s] <= '9';
         ++digits, ++s)
      wanted = wanted * 10 + (spec[s] - '0');
    if (wanted == 0) wanted = kMaxText;
    // The count is cut to the text that remains: "B60" on 10 bytes takes 10.
    const size_t n = std::min(static_cast<size_t>(wanted), text.size() - pos);
    // The first group gives a start symbol (103, 104 or 105). Later groups give the switch values
    // 101 for A, 100 for B and 99 for C.
    if (previous == 0)
      values[count] = static_cast<uint8_t>(kStartA + (set - 'A'));
    else
      values[count] = static_cast<uint8_t>(set == 'A' ? 101 : set == 'B' ? 100 : 99);
    kinds[count++] = 0;
    previous = set;
    if (set == 'C') {
      // Set C carries digit pairs, so an odd count fails. "C6" on "123456" gives the values 12, 34
      // and 56.
      if (n % 2) return false;
      for (size_t i = pos; i < pos + n; i += 2) {
        const char a = text[i];
        const char b = text[i + 1];
        if (a < '0' || a > '9' || b < '0' || b > '9') return false;
        values[count] = static_cast<uint8_t>((a - '0') * 10 + (b - '0'));
        kinds[count++] = 'C';
      }
    } else {
      // Set A takes 0x20..0x5F and set B takes 0x20..0x7E; both store a character as its code
      // minus 32, so 'A' (0x41) becomes 33.
      const unsigned char top = set == 'A' ? 0x5F : 0x7E;
      for (size_t i = pos; i < pos + n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c > top) return false;
        values[count] = static_cast<uint8_t>(c - 32);
        kinds[count++] = set;
      }
    }
    pos += n;
  }
  // A count of 1 means only the start symbol was written.
  if (count < 2) return false;  // no data symbol

  // The check value is the start value plus each later value times its position, mod 103. For "AB"
  // in set A: 103 + 1*33 + 2*34 = 204, and 204 mod 103 = 101.
  unsigned sum = values[0];
  for (int k = 1; k < count; ++k) sum += static_cast<unsigned>(k) * values[k];
  values[count] = static_cast<uint8_t>(sum % 103);
  kinds[count++] = 0;

  // Magnify multiplies only the width, so it must run before Turn, while the bars are still
  // vertical.
  if (!DrawSymbols(values, kinds, count, ClampBarHeight(barHeight), noText)) return false;
  Magnify();
  Turn(direction);
  return true;
}

bool CCode128Bitmap::DrawSymbols(const uint8_t* values, const char* kinds, int count,
                                 int barHeight, bool noText) {
  // For "AB" in set A there are 4 symbols up to the check: 44 + 13 + 16 = 73 columns.
  const int width = 11 * count + 13 + 2 * kQuiet;
  const int height = barHeight + (noText ? 0 : kTextRows);
  // A picture the file image cannot hold fails before anything is started.
  if (!Fits(width, height)) return false;
  Start(width, height);
  const monobmp::RowView view = View();

  // The bars are drawn only in row 0; the last pass (i == count) draws the stop symbol from
  // kPatterns[kStop].
  int x = kQuiet;
  for (int i = 0; i <= count; ++i) {
    const int value = i < count ? values[i] : kStop;
    const int symbolX = x;
    bool bar = true;
    // Pattern digits alternate bar and space widths, starting with a bar; x advances by every
    // width.
    for (const char* w = kPatterns[value]; *w; ++w, bar = !bar) {
      const int pixels = *w - '0';
      if (bar) view.SetRun(x, pixels, 0);
      x += pixels;
    }
    // Only data symbols get characters, so the start, switch, check and stop symbols stay blank
    // below.
    if (noText || i == count) continue;
    const int textTop = barHeight + 1;
    if (kinds[i] == 'A' || kinds[i] == 'B') {
      // value + 32 restores the ASCII code of a set A or B character.
      monobmp::DrawGlyph(view, static_cast<uint8_t>(value + 32), symbolX, textTop);
    } else if (kinds[i] == 'C') {
      // A set C pair is shown as two narrow digits 5 columns apart within its 11 columns.
      monobmp::DrawNarrowDigit(view, value / 10, symbolX, textTop);
      monobmp::DrawNarrowDigit(view, value % 10, symbolX + 5, textTop);
    }
  }
  // Every bar row as the first; then the solid lines over the symbols.
  for (int y = 1; y < barHeight; ++y) view.CopyRow(0, y);
  // The span from the start symbol to the end of the stop symbol, quiet zones excluded.
  const int symbolsWidth = x - kQuiet;
  // The lines are drawn after the row copy so the copy cannot spread them. A count at or above
  // barHeight blackens every bar row.
  for (int y = 0; y < std::min(topLineRows_, barHeight); ++y) view.SetRun(kQuiet, symbolsWidth, y);
  for (int y = std::max(0, barHeight - bottomLineRows_); y < barHeight; ++y)
    view.SetRun(kQuiet, symbolsWidth, y);
  return true;
}

// Widens every pixel column of the current picture by the magnification, shrinking the factor
// until the wider picture fits.
void CCode128Bitmap::Magnify() {
  int n = magnification_;
  // For example, if 8 times the width does not fit, 7 is tried, and so on; if no factor of 2 or
  // more fits, the picture stays at module 1.
  if (n < 2 || n > 8) return;
  while (n > 1 && !Fits(width_ * n, height_)) --n;
  if (n < 2) return;
  // Start rebuilds image_ in place, so the old picture is read from this copy.
  std::array<uint8_t, kImageCapacity> source;
  std::memcpy(source.data(), image_.data(), fileSize_);
  const monobmp::RowView from(source.data() + monobmp::kHeaderSize, height_, stride_);
  const int oldWidth = width_;
  Start(oldWidth * n, height_);
  const monobmp::RowView to = View();
  for (int y = 0; y < height_; ++y) {
    // A row equal to the one above is copied from the new picture's row above rather than redrawn,
    // so each repeated bar row costs one copy.
    if (from.SameRow(y - 1, y)) {
      to.CopyRow(y - 1, y);
      continue;
    }
    // Each black source column x becomes n black columns starting at x * n.
    for (int x = 0; x < oldWidth; ++x)
      if (from.Get(x, y)) to.SetRun(x * n, n, y);
  }
}

void CCode128Bitmap::Turn(int direction) {
  // Directions outside 1..3, and pictures whose row stride exceeds 200 bytes, stay unturned.
  if (direction < 1 || direction > 3 || stride_ > 200) return;
  if (direction == 1) {
    QuarterTurnClockwise();
  } else if (direction == 2) {
    HalfTurn();
  } else if (QuarterTurnClockwise()) {
    HalfTurn();
  }
}

bool CCode128Bitmap::QuarterTurnClockwise() {
  // Width and height swap, and source pixel (x, y) lands at (oldHeight - 1 - y, x). The result is
  // false, with the picture unchanged, when the turned size does not fit.
  const int newWidth = height_;
  const int newHeight = width_;
  if (!Fits(newWidth, newHeight)) return false;
  std::array<uint8_t, kImageCapacity> source;
  std::memcpy(source.data(), image_.data(), fileSize_);
  const monobmp::RowView from(source.data() + monobmp::kHeaderSize, height_, stride_);
  const int oldWidth = width_;
  const int oldHeight = height_;
  Start(newWidth, newHeight);
  const monobmp::RowView to = View();
  for (int y = 0; y < oldHeight; ++y)
    for (int x = 0; x < oldWidth; ++x)
      if (from.Get(x, y)) to.Set(oldHeight - 1 - y, x);
  return true;
}

void CCode128Bitmap::HalfTurn() {
  // A half turn keeps the size, so it always fits; pixel (x, y) moves to (width - 1 - x, height -
  // 1 - y).
  std::array<uint8_t, kImageCapacity> source;
  std::memcpy(source.data(), image_.data(), fileSize_);
  const monobmp::RowView from(source.data() + monobmp::kHeaderSize, height_, stride_);
  Start(width_, height_);
  const monobmp::RowView to = View();
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x)
      if (from.Get(x, y)) to.Set(width_ - 1 - x, height_ - 1 - y);
}

std::filesystem::path CCode128Bitmap::SafePath(const std::filesystem::path& path) const {
  // Only the file name is searched: the folder is the caller's (the program
  // folder's DATA_TEMP) and stays as it is, whatever the text and the folder
  // hold ("12/" against a folder ".../depot12", "/" against any absolute
  // path).  A name built from a number already made safe holds no
  // forbidden character and stays as it is.
  static constexpr char16_t kForbidden[] = u"<>?:|*/\\\"";
  // Only the final name component is changed; parent_path() is rejoined untouched.
  std::u16string name = path.filename().u16string();
  std::u16string text;
  // Each text byte is widened to one char16_t, so the text is found in the name only where the
  // name's characters have those byte values.
  for (char c : Text()) text.push_back(static_cast<unsigned char>(c));
  if (!text.empty() && text.find_first_of(kForbidden) != std::u16string::npos) {
    // When the text is not in the name, the loop starts at name.size() and replaces nothing.
    const size_t at = name.find(text);
    for (size_t i = at == std::u16string::npos ? name.size() : at; i < name.size(); ++i) {
      switch (name[i]) {
        case u'"': name[i] = u'd'; break;
        case u'*': name[i] = u'a'; break;
        case u':': name[i] = u'c'; break;
        case u'<': name[i] = u'g'; break;
        case u'>': name[i] = u'l'; break;
        case u'?': name[i] = u'q'; break;
        case u'\\': name[i] = u'b'; break;
        case u'|': name[i] = u'p'; break;
        default: break;
      }
    }
  }
  // Then the name's remaining unsafe characters, as every writer of record
  // texts does (common/SafeFileName.h).
  return path.parent_path() / std::filesystem::path(SafeFileNameW(name));
}

bool CCode128Bitmap::SaveFile(const std::filesystem::path& path) const {
  // The base Image writes the file image under the name SafePath chose.
  return Image::SaveFile(SafePath(path));
}
