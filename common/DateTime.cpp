// Date normalisers, query bounds, month presets and the web date parser.

#include "common/DateTime.h"

#include <cstdio>
#include <ctime>
#include <utility>
#include <vector>

#include "common/GbkText.h"
#include "common/TextCodec.h"
#include "common/WideText.h"

namespace {

// Numbers are held below this so that no reading overflows.
constexpr int kNumberCap = 999999999;

// Works on char and char16_t alike by comparing code unit values, so only the ASCII digits '0' to
// '9' count as digits.
template <class C>
bool IsDigit(C c) {
  return c >= C('0') && c <= C('9');
}

template <class C>
bool IsAsciiLetter(C c) {
  return (c >= C('a') && c <= C('z')) || (c >= C('A') && c <= C('Z'));
}

// Walks the numbers of a text.  First() reads the number at the first digit;
// Next() skips the digits of the current number, then everything that is not
// a digit, and reads the number there (0 when the text ends).
template <class C>
class Numbers {
 public:
  // The walk starts at pos, so a caller that has already moved past blanks or a sign can Read()
  // the number right there, without First() skipping ahead to a later one.
  explicit Numbers(std::basic_string_view<C> s, size_t pos = 0) : s_(s), pos_(pos) {}

  int First() {
    while (pos_ < s_.size() && !IsDigit(s_[pos_])) ++pos_;
    return Read();
  }
  // For "2025.07.31", First() gives 2025 and three Next() calls give 7, 31 and then 0 once the
  // text is used up.
  int Next() {
    while (pos_ < s_.size() && IsDigit(s_[pos_])) ++pos_;
    while (pos_ < s_.size() && !IsDigit(s_[pos_])) ++pos_;
    return Read();
  }
  // The number at the current position (0 when there is no digit there).
  int Read() const {
    // The sum is kept in a long long and capped after each digit, so it never exceeds the cap
    // times ten plus nine. An over-long run such as "1234567890123" reads as 999999999.
    long long v = 0;
    for (size_t i = pos_; i < s_.size() && IsDigit(s_[i]); ++i) {
      v = v * 10 + (s_[i] - C('0'));
      if (v > kNumberCap) v = kNumberCap;
    }
    return static_cast<int>(v);
  }
  // True when the current position holds a digit.
  bool HasNumber() const { return pos_ < s_.size() && IsDigit(s_[pos_]); }
  // The position after the digits of the current number.
  size_t EndOfNumber() const {
    size_t i = pos_;
    while (i < s_.size() && IsDigit(s_[i])) ++i;
    return i;
  }

 private:
  std::basic_string_view<C> s_;
  size_t pos_;
};

// Copies each byte into one char16_t unchanged, so the result is meaningful only for ASCII input
// such as the snprintf output passed in here.
std::u16string Widen(const char* ascii) {
  std::u16string out;
  for (const char* p = ascii; *p; ++p) out.push_back(static_cast<char16_t>(*p));
  return out;
}

// The value of `count` digits at `pos` (all known to be digits).
template <class C>
int DigitsAt(std::basic_string_view<C> s, size_t pos, size_t count) {
  int v = 0;
  // The size guard means a text that ends early gives fewer digits rather than reading past its
  // end.
  for (size_t i = pos; i < pos + count && i < s.size(); ++i) v = v * 10 + (s[i] - C('0'));
  return v;
}

template <class C>
bool AllDigits(std::basic_string_view<C> s) {
  for (C c : s)
    if (!IsDigit(c)) return false;
  return true;
}

// Eight digits yyyymmdd with day 1-31, month 1-12 and year from 1900: the
// date with the day held to the month.
template <class C>
bool EightDigitDate(std::basic_string_view<C> s, std::u16string& out) {
  // Instantiated for both GBK bytes and UTF-16. For example, "20250231" has its day held to 28 and
  // becomes "2025.02.28", while "20241301" is rejected because month 13 is out of range.
  if (s.size() != 8 || !AllDigits(s)) return false;
  int y = DigitsAt(s, 0, 4), m = DigitsAt(s, 4, 2), d = DigitsAt(s, 6, 2);
  if (d < 1 || d > 31 || m < 1 || m > 12 || y < 1900) return false;
  if (d > DaysInMonth(y, m)) d = DaysInMonth(y, m);
  out = FormatDateText(y, m, d);
  return true;
}

// Only holds the day down to the month's length; callers check that day is at least 1 first.
int ClampDay(int year, int month, int day) {
  int last = DaysInMonth(year, month);
  return day > last ? last : day;
}

}  // namespace

// Gregorian rule: 2000 is a leap year, 1900 is not.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Returning 0 for a bad month makes IsValidDate's day check fail for that month.
  if (month < 1 || month > 12) return 0;
  if (month == 2 && IsLeapYear(year)) return 29;
  return kDays[month - 1];
}

bool IsValidDate(int year, int month, int day) {
  return year >= 100 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

// localtime_r is the POSIX reentrant form, so no shared std::tm is touched.
CivilDate LocalToday() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::u16string FormatDateText(int year, int month, int day) {
  char buf[48];
  // The year is not zero-padded, so year 999 prints as "999.01.01"; the buffer has room for any
  // int values.
  std::snprintf(buf, sizeof buf, "%d.%02d.%02d", year, month, day);
  return Widen(buf);
}

std::u16string FormatDateTimeText(int year, int month, int day, int hour, int minute,
                                  int second) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%d.%02d.%02d %02d:%02d:%02d", year, month, day, hour,
                minute, second);
  return Widen(buf);
}

std::u16string NormalizeDateInput(std::u16string_view text) {
  // Texts of seven units or fewer give kNoDate.
  if (text.size() <= 7) return std::u16string(kNoDate);
  std::u16string out;
  if (EightDigitDate(text, out)) return out;
  Numbers<char16_t> numbers(text);
  int year = numbers.First();
  // A year below 1000, including 0 when the text has no digits, is taken as 2000 plus that number.
  // The 3000 limit is checked after this, so "25-07-04" becomes "2025.07.04".
  if (year < 1000) year += 2000;
  if (year > 3000) return std::u16string(kNoDate);
  int month = numbers.Next();
  if (month < 1 || month > 12) month = 1;
  int day = numbers.Next();
  if (day < 1 || day > 31)
    day = 15;
  else
    day = ClampDay(year, month, day);
  return FormatDateText(year, month, day);
}

std::u16string NormalizeDateText(std::u16string_view text) {
  // The text is parsed as GBK bytes, and the 30 limit counts bytes, not characters.
  std::string gbk = GbkFromWide(text);
  std::string_view s = gbk;
  if (s.size() > 30) return std::u16string(kNoDate);
  std::u16string out;
  if (EightDigitDate(s, out)) return out;
  // The year as a standard decimal number at the start: leading blanks
  // skipped, a sign allowed.
  size_t pos = 0;
  while (pos < s.size() && (s[pos] == ' ' || (s[pos] >= '\t' && s[pos] <= '\r'))) ++pos;
  bool negative = false;
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) negative = s[pos++] == '-';
  Numbers<char> numbers(s, pos);
  // Read() rather than First(): the year must begin right after the blanks and sign. A leading
  // letter therefore reads 0 and ends in kNoDate.
  int year = numbers.Read();
  if (negative) year = -year;
  int month = numbers.Next();
  int day = numbers.Next();
  // Any missing or zero field rejects the text; a negative sign rejects it too. Fields that are
  // too large are held down instead: "99.13.40" becomes 2099, month 12, day 31, giving
  // "2099.12.31".
  if (year <= 0 || month <= 0 || day <= 0) return std::u16string(kNoDate);
  if (year < 1000) year += 2000;
  if (month > 12) month = 12;
  if (day >= 32) day = 31;
  return FormatDateText(year, month, ClampDay(year, month, day));
}

std::u16string NormalizeDateTimeText(std::u16string_view text) {
  // A length outside 8 to 31 gives kNoDate, but a year outside 2000 to 9999 gives kNoDateTime.
  if (text.size() < 8 || text.size() > 31) return std::u16string(kNoDate);
  Numbers<char16_t> numbers(text);
  int year = numbers.First();
  if (year < 2000 || year > 9999) return std::u16string(kNoDateTime);
  int month = numbers.Next();
  // The first field out of range ends the parse: the fields before it are kept and the rest become
  // their lowest values. For example, "2025-07-31 25:10" becomes "2025.07.31 00:00:00".
  if (month < 1 || month > 12) return FormatDateTimeText(year, 1, 1, 0, 0, 0);
  int day = numbers.Next();
  if (day < 1 || day > 31) return FormatDateTimeText(year, month, 1, 0, 0, 0);
  day = ClampDay(year, month, day);
  int hour = numbers.Next();
  if (hour > 23) return FormatDateTimeText(year, month, day, 0, 0, 0);
  int minute = numbers.Next();
  if (minute > 59) return FormatDateTimeText(year, month, day, hour, 0, 0);
  int second = numbers.Next();
  // Fields never read negative, since Numbers reads only digits, so just the upper limits are
  // checked. A missing hour, minute or second reads 0.
  if (second > 59) second = 0;
  return FormatDateTimeText(year, month, day, hour, minute, second);
}

std::u16string& NormalizeDateTimeInput(std::u16string& text) {
  text = NormalizeDateTimeText(text);
  return text;
}

std::u16string& MakeQueryDateTimeBound(std::u16string& text, bool upper) {
  // The text is trimmed before its length is checked against 8 to 31; out of range, it is cleared.
  TrimW(text);
  if (text.size() < 8 || text.size() > 31) {
    text.clear();
    return text;
  }
  std::u16string_view s = text;
  int year, month, day, hour = 0, minute = 0, second = 0;
  // An all-digit text is taken by position as yyyymmddhhmmss, each time pair read only when the
  // text reaches it. For example, "2025073110" gives hour 10.
  if (AllDigits(s)) {
    year = DigitsAt(s, 0, 4);
    month = DigitsAt(s, 4, 2);
    day = DigitsAt(s, 6, 2);
    if (s.size() > 9) hour = DigitsAt(s, 8, 2);
    if (s.size() > 11) minute = DigitsAt(s, 10, 2);
    if (s.size() > 13) second = DigitsAt(s, 12, 2);
  } else {
    Numbers<char16_t> numbers(s);
    year = numbers.First();
    month = numbers.Next();
    day = numbers.Next();
    // The time fields are read only when something follows the day's digits. "2025.07.31"
    // therefore keeps hour, minute and second at 0.
    if (numbers.EndOfNumber() < s.size()) {
      hour = numbers.Next();
      minute = numbers.Next();
      second = numbers.Next();
    }
  }
  // An upper bound reaches to the end of the period the text names: a
  // missing second means the whole minute, and only then may a missing
  // minute mean the whole hour, and a missing hour the whole day.
  if (upper && second == 0) {
    // For example, as an upper bound "2025.07.31" becomes "2025.07.31 23:59:59.998", "…10:00"
    // becomes "10:59:59" and "…10:30" becomes "10:30:59". As a lower bound "2025.07.31" becomes
    // "2025.07.31 00:00:00.0".
    second = 59;
    if (minute == 0) {
      minute = 59;
      if (hour == 0) hour = 23;
    }
  }
  // Validation follows the widening, and IsValidDate also requires a year from 100 to 9999. A bad
  // bound leaves the text empty.
  if (!IsValidDate(year, month, day) || hour > 23 || minute > 59 || second > 59) {
    text.clear();
    return text;
  }
  text = FormatDateTimeText(year, month, day, hour, minute, second);
  text += upper ? u".998" : u".0";
  return text;
}

void CycleMonthRange(std::u16string& from, std::u16string& to) {
  CycleMonthRange(from, to, LocalToday());
}

void CycleMonthRange(std::u16string& from, std::u16string& to, const CivilDate& today) {
  std::u16string first = FormatDateText(today.year, today.month, 1);
  std::u16string todayText = FormatDateText(today.year, today.month, today.day);
  // The texts compare lexicographically, which orders them correctly because the format pads month
  // and day. With today 2025-07-15 the presses cycle: today only, then "2025.07.01" to today, then
  // "2025.06.01" to "2025.06.30", then back to today. On the 1st, today equals the month's first
  // day, so the month-to-date step is skipped.
  if (from.empty() || from < first) {
    from = todayText;
    to = todayText;
  } else if (from != to || from == first) {
    int year = today.year, month = today.month - 1;
    // January steps back to December of the year before.
    if (month == 0) {
      month = 12;
      --year;
    }
    from = FormatDateText(year, month, 1);
    to = FormatDateText(year, month, DaysInMonth(year, month));
  } else {
    from = first;
    to = todayText;
  }
}

std::u16string CutDateText(std::u16string& text, size_t n) {
  // Unless the text starts with '2' to '9', it is left unchanged and empty is returned. Otherwise
  // it is cut to n units in place and a copy is returned, so n of 10 turns "2025.07.31 10:00:00"
  // into "2025.07.31".
  if (text.empty() || text[0] < u'2' || text[0] > u'9') return {};
  if (text.size() > n) text.resize(n);
  return text;
}

std::u16string& DropZeroTime(std::u16string& text) {
  // Acts only when position 10 is a blank, as in this file's date-time format. "2025.07.31
  // 00:00:00" becomes "2025.07.31", but a nonzero second keeps the time.
  if (text.size() < 11 || text[10] != u' ') return text;
  for (size_t i = 11; i < text.size(); ++i)
    if (text[i] != u'0' && text[i] != u':') return text;
  text.resize(10);
  return text;
}

int SplitDateEnglishMonth(std::u16string_view text, std::u16string& day,
                          std::u16string& month) {
  static const char* const kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  day.clear();
  month.clear();
  Numbers<char16_t> numbers(text);
  // Read() at position 0, so the year must open the text. "2025.07.04" returns 2025 with month
  // "JUL" and day "4"; on failure both outputs stay empty and -1 is returned.
  int year = numbers.Read();
  if (year < 2000 || year > 9999) return -1;
  int m = numbers.Next();
  if (m < 1 || m > 12) return -1;
  month = Widen(kMonths[m - 1]);
  char buf[16];
  // The day is printed unpadded, and as "0" when there is no third number.
  std::snprintf(buf, sizeof buf, "%d", numbers.Next());
  day = Widen(buf);
  return year;
}

// ---- Web dates ----

std::string& RemoveNumericRefs(std::string& text) {
  size_t i = 0;
  // The size test comes first so that size minus 6 never wraps below zero.
  while (text.size() >= 6 && i <= text.size() - 6) {
    if (text[i] == '&' && text[i + 1] == '#' && text[i + 2] >= '1' && text[i + 2] <= '9') {
      size_t close = std::string::npos;
      // The ';' must lie 5 to 7 bytes after the '&', so "&#160;" is removed but "&#39;" stays.
      // After an erase, i is not advanced, so a reference that directly follows is checked too.
      for (size_t k = i + 5; k <= i + 7 && k < text.size(); ++k)
        if (text[k] == ';') {
          close = k;
          break;
        }
      if (close != std::string::npos) {
        text.erase(i, close - i + 1);
        continue;
      }
    }
    ++i;
  }
  return text;
}

size_t RemoveWeekdayName(std::string& text, bool reportOnly) {
  static const char* const kWeekdays[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  size_t pos = std::string::npos;
  for (const char* word : kWeekdays) {
    // The weekday found is the first in table order, not the first in the text, and the match
    // ignores ASCII case.
    pos = GbkFindNoCase(text, word);
    if (pos != std::string::npos) break;
  }
  if (pos == std::string::npos || reportOnly) return pos;
  // The cut runs over the rest of the word and any following spaces or commas, so "Tue, 01 Jul
  // 2025" becomes "01 Jul 2025". With reportOnly the text is left as it is.
  size_t end = pos + 3;
  while (end < text.size() && IsAsciiLetter(text[end])) ++end;
  while (end < text.size() && (text[end] == ' ' || text[end] == ',')) ++end;
  text.erase(pos, end - pos);
  return pos;
}

namespace {

struct MonthWord {
  const char* word;
  int month;
};

// The GBK forms of the Cyrillic month words, made once.
const std::vector<std::pair<std::string, int>>& RussianMonthWords() {
  // The static is initialized once, on first use.
  static const auto words = [] {
    static const std::pair<const char16_t*, int> kWide[] = {
        {u"янв", 1}, {u"фев", 2}, {u"мар", 3}, {u"апр", 4}, {u"мая", 5},
        {u"май", -5}, {u"воз", -5},  // -5: searched in the unchanged text
        {u"июн", 6}, {u"июл", 7}, {u"авг", 8}, {u"сен", 9}, {u"окт", 10},
        {u"ноя", 11}, {u"дек", 12}};
    std::vector<std::pair<std::string, int>> out;
    for (const auto& [w, m] : kWide) out.emplace_back(GbkFromWide(w), m);
    return out;
  }();
  return words;
}

// The digit value of a character of "一".."十" (GBK), 0 for another.
int ChineseNumeral(std::string_view ch) {
  static const char* const kNumerals[10] = {"\xD2\xBB", "\xB6\xFE", "\xC8\xFD", "\xCB\xC4",
                                            "\xCE\xE5", "\xC1\xF9", "\xC6\xDF", "\xB0\xCB",
                                            "\xBE\xC5", "\xCA\xAE"};
  // Returns the table position plus one, so the tenth entry gives 10.
  for (int i = 0; i < 10; ++i)
    if (ch == kNumerals[i]) return i + 1;
  return 0;
}

constexpr std::string_view kMonthSign = "\xD4\xC2";  // 月
constexpr std::string_view kTen = "\xCA\xAE";        // 十
constexpr std::string_view kAfternoon = "\xCF\xC2\xCE\xE7";  // 下午

}  // namespace

int ParseMonthName(std::string_view input) {
  std::string text(input);
  // The weekday is removed only when present, from a copy cut to 255 bytes in whole characters.
  if (RemoveWeekdayName(text, true) != std::string::npos) {
    text = GbkCopyN(input, 255);
    RemoveWeekdayName(text, false);
  }

  size_t sign = GbkFind(text, kMonthSign);
  if (sign != std::string::npos) {
    // One or two digits right before the month sign give the month, so "12月" gives 12. Without
    // digits, the character before the sign is read as a numeral, a preceding 十 adds 10, and an
    // unrecognized numeral gives 255.
    if (sign >= 1 && IsDigit(text[sign - 1])) {
      int v = text[sign - 1] - '0';
      if (sign >= 2 && IsDigit(text[sign - 2])) v += (text[sign - 2] - '0') * 10;
      return v;
    }
    if (sign < 2) return -1;
    int v = ChineseNumeral(std::string_view(text).substr(sign - 2, 2));
    if (v == 0) v = 255;
    if ((v == 1 || v == 2 || v == 255) && sign >= 4 &&
        std::string_view(text).substr(sign - 4, 2) == kTen)
      v += 10;
    return v;
  }

  static const MonthWord kThreeLetters[] = {
      {"JAN", 1}, {"GEN", 1}, {"ENE", 1}, {"FEB", 2}, {"MAR", 3}, {"APR", 4},  {"ABR", 4},
      {"MAY", 5}, {"MAJ", 5}, {"MAG", 5}, {"MAI", 5}, {"JUN", 6}, {"GIU", 6},  {"JUL", 7},
      {"LUG", 7}, {"AUG", 8}, {"AGO", 8}, {"AGU", 8}, {"SEP", 9}, {"SET", 9},  {"OCT", 10},
      {"OKT", 10}, {"OTT", 10}, {"NOV", 11}, {"DEC", 12}, {"DIC", 12}, {"DES", 12}};
  // The first letter A-S on a character boundary.
  for (size_t i = 0; i < text.size(); i += IsGbkLead(text[i]) ? 2 : 1) {
    char c = text[i];
    char upperC = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    if (upperC < 'A' || upperC > 'S') continue;
    if (text.size() - i >= 3) {
      std::string word = text.substr(i, 3);
      GbkUpper(word);
      for (const auto& w : kThreeLetters)
        if (word == w.word) return w.month;
    }
    break;
  }

  // The later searches look only at the first 62 bytes, in whole characters, and match a word
  // anywhere within them; the first table entry found wins.
  std::string head = GbkCopyN(text, 62);
  std::string upperHead = head;
  GbkUpper(upperHead);
  static const MonthWord kSearched[] = {
      {"JAN", 1}, {"GEN", 1}, {"FEB", 2}, {"MAR", 3}, {"APR", 4}, {"MAY", 5}, {"MAJ", 5},
      {"MAG", 5}, {"MAI", 5}, {"JUN", 6}, {"JUL", 7}, {"AUG", 8}, {"AGO", 8}, {"AGU", 8},
      {"SEP", 9}, {"OCT", 10}, {"OKT", 10}, {"OTT", 10}, {"NOV", 11}, {"DEC", 12},
      {"DIC", 12}, {"DES", 12}};
  for (const auto& w : kSearched)
    if (GbkFind(upperHead, w.word) != std::string::npos) return w.month;

  std::string lowerHead = head;
  // Only single-byte characters are lowered, so GBK trail bytes in the A to Z range are never
  // altered.
  for (size_t i = 0; i < lowerHead.size(); i += IsGbkLead(lowerHead[i]) ? 2 : 1)
    if (lowerHead[i] >= 'A' && lowerHead[i] <= 'Z') lowerHead[i] = static_cast<char>(lowerHead[i] + 32);
  static const MonthWord kSpanish[] = {
      {"enero", 1}, {"febrero", 2}, {"marzo", 3}, {"abril", 4}, {"mayo", 5}, {"junio", 6},
      {"julio", 7}, {"agosto", 8}, {"septiempre", 9}, {"octubre", 10}, {"noviembre", 11},
      {"diciembre", 12}};
  for (const auto& w : kSpanish)
    if (GbkFind(lowerHead, w.word) != std::string::npos) return w.month;

  std::string cyrillicHead = head;
  // Cyrillic is lowered so that either case matches the lower-case words; the negative entries are
  // searched in the full, unaltered text instead.
  GbkCyrillicCase(cyrillicHead, false);
  for (const auto& [word, m] : RussianMonthWords()) {
    if (word.empty()) continue;
    if (m > 0 ? GbkFind(cyrillicHead, word) != std::string::npos
              : GbkFind(text, word) != std::string::npos)
      return m > 0 ? m : -m;
  }
  return -1;
}

bool ParseHttpDate(std::string_view input, DateTimeFields& out) {
  // The fields are zeroed first, so a false return leaves them all 0.
  out = DateTimeFields{0, 0, 0, 0, 0, 0};
  std::string text(input);
  RemoveNumericRefs(text);
  bool afternoon = GbkFindNoCase(text, "PM") != std::string::npos ||
                   GbkFind(text, kAfternoon) != std::string::npos;
  for (const char* suffix : {"st", "nd", "rd", "th"}) {
    size_t p = GbkFind(text, suffix);
    if (p == std::string::npos) continue;
    // Only the first suffix found is acted on, even when it does not follow a digit; "4th" becomes
    // "4  ".
    if (p > 0 && IsDigit(text[p - 1])) text[p] = text[p + 1] = ' ';
    break;
  }
  int month = ParseMonthName(text);
  if (month <= 0) return false;

  std::string_view s = text;
  Numbers<char> numbers(s);
  // The month is a word, so the numbers read are the day, then the year. "Tue, 15 Jul 2025
  // 14:05:09 GMT" gives day 15, year 2025, hour 14, minute 5 and second 9.
  int day = numbers.First();
  int year = numbers.Next();
  // Requires digits where the year was read; a day read as 0 is rejected just below.
  if (!numbers.HasNumber()) return false;
  if (year < 100) year += 2000;
  if (year > 9999 || month > 12 || day < 1 || day > 31) return false;
  out.year = year;
  out.month = month;
  out.day = day;

  out.hour = numbers.Next();
  // Once the date is set the result is true; a bad hour or minute only stops the time fields from
  // being filled further.
  if (out.hour < 0 || out.hour > 24) return true;
  out.minute = numbers.Next();
  if (out.minute > 59) return true;
  size_t afterMinute = numbers.EndOfNumber();
  std::string_view rest = s.substr(afterMinute);
  size_t letter = GbkFindLetter(rest);
  // PM applies if "PM" or 下午 appears anywhere, or if the first letter after the minute is 'p'.
  // Then "3:15 pm" gives hour 15.
  if (afternoon || (letter != std::string::npos && (rest[letter] == 'p' || rest[letter] == 'P')))
    if (out.hour < 12) out.hour += 12;
  // A 24 that is left after the 12-hour step becomes 0.
  if (out.hour > 23) out.hour = 0;
  // "am" is looked for only after the minute, so "12:30 am" gives hour 0.
  if (out.hour == 12 && GbkFindNoCase(rest, "am") != std::string::npos) out.hour = 0;
  // A missing second reads 0, and the second is not range-checked.
  out.second = numbers.Next();
  return true;
}
