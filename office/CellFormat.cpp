/*
 * Converts between cell positions, column names, serial dates and the texts a sheet shows, and
 * decides whether typed text would be kept as text or read as a formula. The date helpers count
 * days from 1970-01-01 on a year that starts in March, so leap days fall last; SerialFromDate and
 * DateCellText are both differences of those counts against a null date. The text tests work on
 * UTF-16 units and look only at digit-like characters and runs of Latin letters.
 */
#include "office/CellFormat.h"

#include <cmath>
#include <cstdio>

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February count as months 11 and 12 of the year before, so the leap day ends the
  // shifted year. Example: 1970-01-01 gives era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 +
  // 135080 - 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  // Floor division on negative day counts, so days before 0000-03-01 land in the era below rather
  // than era 0.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Months 1 and 2 belong to the shifted year, so the calendar year is one higher for them.
  year = static_cast<int>(y + (month <= 2));
}

}  // namespace

std::string ExcelCellAddress(int row, int column) {
  if (row < 1 || column < 1 || column > 18278) return {};
  std::string letters;
  if (column <= 26) {
    letters.push_back(static_cast<char>('A' + column - 1));
  } else if (column <= 702) {
    // Example: column 28 gives 27 / 26 - 1 = 0 ("A") and 27 % 26 = 1 ("B"), so "AB".
    letters.push_back(static_cast<char>('A' + (column - 1) / 26 - 1));
    letters.push_back(static_cast<char>('A' + (column - 1) % 26));
  } else {
    int c = column - 1;
    char three[3];
    for (int i = 2; i >= 0; --i) {
      three[i] = static_cast<char>('A' + c % 26);
      // Bijective base 26, so there is no zero digit and each step subtracts one; column 703 gives
      // c = 702, then 26, then 0, which is "AAA".
      c = c / 26 - 1;
    }
    letters.assign(three, 3);
  }
  return letters + std::to_string(row);
}

int ExcelColumnNumber(std::string_view text) {
  if (text.empty()) return 0;
  if (text[0] >= '1' && text[0] <= '9') {
    int64_t value = 0;
    for (char c : text) {
      // Reading stops at the first non-digit, so "12abc" gives 12.
      if (c < '0' || c > '9') break;
      value = value * 10 + (c - '0');
      // The value is checked after every digit, so anything past the int range gives 0, never a
      // wrapped number.
      if (value > 0x7FFFFFFF) return 0;
    }
    return static_cast<int>(value);
  }
  if (text.size() > 3) return 0;
  int number = 0;
  for (char c : text) {
    if (c < 'A' || c > 'Z') return 0;
    // No overflow is possible here because at most three letters reach this loop; "ZZZ" is 18278.
    number = number * 26 + (c - 'A' + 1);
  }
  return number;
}

namespace {

// Digits in any script the sheet's number reading may take, and the Chinese
// numerals (read as numbers in some number formats).
bool IsDigitLike(char16_t c) {
  if (c >= u'0' && c <= u'9') return true;
  if (c >= 0xFF10 && c <= 0xFF19) return true;  // full-width
  if ((c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9)) return true;
  if (c >= 0x0966 && c <= 0x096F) return true;
  if (c >= 0x2070 && c <= 0x2189) return true;  // super-, subscripts, number forms
  if (c >= 0x2460 && c <= 0x24FF) return true;  // enclosed numerals
  static constexpr std::u16string_view kChinese = u"〇零一二三四五六七八九十百千万亿两壹贰叁肆伍陆柒捌玖拾佰仟";
  return kChinese.find(c) != std::u16string_view::npos;
}

bool IsLatinLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// Words a number, date or time may contain: month and day names and their
// short forms, the time-of-day markers, truth words and the exponent and
// infinity spellings.  Upper case.
bool IsNumberWord(std::u16string_view upper) {
  static constexpr std::u16string_view kWords[] = {
      u"JAN", u"FEB", u"MAR", u"APR", u"MAY", u"JUN", u"JUL", u"AUG", u"SEP", u"SEPT",
      u"OCT", u"NOV", u"DEC", u"JANUARY", u"FEBRUARY", u"MARCH", u"APRIL", u"JUNE", u"JULY",
      u"AUGUST", u"SEPTEMBER", u"OCTOBER", u"NOVEMBER", u"DECEMBER", u"SUN", u"MON", u"TUE",
      u"TUES", u"WED", u"THU", u"THUR", u"THURS", u"FRI", u"SAT", u"SUNDAY", u"MONDAY",
      u"TUESDAY", u"WEDNESDAY", u"THURSDAY", u"FRIDAY", u"SATURDAY", u"AM", u"PM", u"TRUE",
      u"FALSE", u"INF", u"INFINITY", u"NAN", u"E"};
  for (auto w : kWords)
    if (w == upper) return true;
  return false;
}

std::u16string Upper(std::u16string_view text) {
  std::u16string u(text);
  for (auto& c : u)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return u;
}

}  // namespace

bool ReadsAsFormula(std::u16string_view text) {
  if (text.empty()) return false;
  if (text.front() == u'=' || text.front() == u'@') return true;
  if (text.front() != u'+' && text.front() != u'-') return false;
  std::u16string_view rest = text.substr(1);
  bool digit = false;
  for (char16_t c : rest) {
    if (c >= u'0' && c <= u'9') {
      digit = true;
    } else if (c != u'.' && c != u',' && c != u'%' && c != u' ' && c != u'e' && c != u'E') {
      return true;
    }
  }
  // "+12", "-1.5e3" and "+" alone stay values; "-.," has no digit and is taken for a formula, as
  // is any other character after the sign.
  return !rest.empty() && !digit;
}

bool ReadsAsPlainText(std::u16string_view text) {
  if (text.empty()) return true;
  char16_t first = text[0];
  static constexpr std::u16string_view kLeads = u"=+-'#@(*/ \t\r\n\u00A0\u2212\u3000\uFF0B\uFF0D\uFF1D";
  // A leading digit or sign-like character, blank or control character may start a value, so the
  // text is not certain to stay as typed.
  if (kLeads.find(first) != std::u16string_view::npos || first < 0x20 || IsDigitLike(first))
    return false;
  bool digits = false;
  for (char16_t c : text) digits = digits || IsDigitLike(c);
  if (!digits) {
    // Truth words are the only texts without digits that read as values;
    // a short single word may be one in the sheet's language.
    size_t e = text.find_last_not_of(u' ');
    std::u16string_view word = text.substr(0, e + 1);
    // "TRUE" or "Yes" is a short single word and fails; "Closed" fails too at 6 characters, while
    // "Pending" passes.
    return word.size() > 6 || word.find_first_of(u" \t\u3000") != std::u16string_view::npos;
  }
  for (size_t i = 0; i < text.size();) {
    if (!IsLatinLetter(text[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < text.size() && IsLatinLetter(text[j])) ++j;
    // Single letters are skipped because a lone "E" or date letter can sit in a number; "Room 12"
    // passes through "ROOM", "A12" does not.
    if (j - i >= 2 && !IsNumberWord(Upper(text.substr(i, j - i)))) return true;
    i = j;
  }
  return false;
}

int ColumnWidthCharacters(int pixels) {
  if (pixels <= 0) return 0;
  // Rounds up: 9 pixels give 2 characters, 8 give 1.
  return (pixels + 7) / 8;
}

std::string NumberCellText(double value) {
  if (!std::isfinite(value)) return {};
  // Large enough for "%f" of the largest finite double, which has 309 integer digits.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.15G", value);
  std::string text = buffer;
  // Only large magnitudes are rewritten; small ones such as "1E-20" keep their exponent form.
  // Example: 1e20 becomes "100000000000000000000.000000", then "100000000000000000000".
  if (text.find("E+") != std::string::npos) {
    std::snprintf(buffer, sizeof buffer, "%f", value);
    text = buffer;
    auto point = text.find('.');
    if (point != std::string::npos &&
        text.find_first_not_of('0', point + 1) == std::string::npos)
      text.erase(point);
  }
  return text;
}

double SerialFromDate(int year, int month, int day, int hour, int minute, int second,
                      int nullYear, int nullMonth, int nullDay) {
  int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                 DaysFromCivil(nullYear, static_cast<unsigned>(nullMonth),
                               static_cast<unsigned>(nullDay));
  // Example: 1900-01-01 12:00:00 against 1899-12-30 gives 2 days plus 43200 / 86400, so 2.5.
  return static_cast<double>(days) + (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

std::string DateCellText(double serial, int nullYear, int nullMonth, int nullDay) {
  // The bound keeps the computed seconds and year well inside their integer types.
  if (!std::isfinite(serial) || std::fabs(serial) > 1e8) return {};
  // Whole seconds, rounded, so that 0.99999999 of a day is the next midnight.
  int64_t seconds = std::llround(serial * 86400.0);
  // Floor division: -1 second gives day -1 and second of day 86399, the last second of the
  // previous day.
  int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  int64_t secondOfDay = seconds - days * 86400;
  int year, month, day;
  CivilFromDays(days + DaysFromCivil(nullYear, static_cast<unsigned>(nullMonth),
                                     static_cast<unsigned>(nullDay)),
                year, month, day);
  char buffer[64];
  // Example: serial 2.5 rounds to 216000 seconds, day 2, second 43200, so "1900-01-01 12:00:00";
  // serial 2 prints only "1900-01-01".
  if (secondOfDay == 0) {
    std::snprintf(buffer, sizeof buffer, "%d-%02d-%02d", year, month, day);
  } else {
    std::snprintf(buffer, sizeof buffer, "%d-%02d-%02d %02d:%02d:%02d", year, month, day,
                  static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
                  static_cast<int>(secondOfDay % 60));
  }
  return buffer;
}
