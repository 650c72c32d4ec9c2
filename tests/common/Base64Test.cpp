/*
 * Tests, with Google Test, the helpers of common/Base64.h: encoding into a bounded buffer,
 * decoding in place with its cleaning, escape and error rules, decoding of a whole field,
 * whitespace stripping, CRC-32, and the time-zone, time stamp and date routines. Decoding is
 * checked three ways: fixed cases, random round trips, and a reference decoder fed random mixtures
 * of pieces. Time tests set TZ through ZoneGuard, which restores the old value and calls tzset on
 * both ends, so each case sees only its own zone.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <utility>

#include "common/Base64.h"

namespace {

using namespace std::string_literals;

// Each case is encoded twice: into `out` with a capacity of exactly the needed length, which must
// return 0 and report that length, and through the overload that returns a string. For example,
// "ab" gives "YWI=": 4 characters, one of them a pad.
TEST(Base64Encode, KnownTextsAndPadding) {
  struct Case {
    std::string bytes, text;
  } cases[] = {
      {"", ""},         {"abc", "YWJj"},       {"\0"s, "AA=="},      {"ab", "YWI="},
      {"abcd", "YWJjZA=="}, {"\xff\xfe\xfd", "//79"}, {"hello world", "aGVsbG8gd29ybGQ="},
  };
  for (const auto& c : cases) {
    std::string out = "untouched";
    size_t needed = 0;
    EXPECT_EQ(Base64Encode(c.bytes.data(), c.bytes.size(), out, c.text.size(), &needed), 0);
    EXPECT_EQ(out, c.text);
    EXPECT_EQ(needed, c.text.size());
    EXPECT_EQ(Base64Encode(c.bytes), c.text);
  }
}

// One byte needs 4 characters. A capacity of 3 returns -2, reports 4 in `needed` and leaves `out`
// as it was; a capacity of 4 with a null `needed` succeeds.
TEST(Base64Encode, CapacityBelowNeededWritesNothing) {
  std::string out = "keep";
  size_t needed = 0;
  EXPECT_EQ(Base64Encode("\0", 1, out, 3, &needed), -2);
  EXPECT_EQ(out, "keep");
  EXPECT_EQ(needed, 4u);
  EXPECT_EQ(Base64Encode("\0", 1, out, 4, nullptr), 0);
  EXPECT_EQ(out, "AA==");
}

// Decoding replaces the text with the bytes and returns their count, or a negative error, so the
// text is compared only for results of 0 or more.
TEST(Base64Decode, ResultsAndErrors) {
  struct Case {
    std::string text;
    int result;
    std::string bytes;  // when result >= 0
  } cases[] = {
      {"YWJj", 3, "abc"},
      {"YW\r\nJj", 3, "abc"},             // line break inside
      {" Y W J j\t", 3, "abc"},
      {"AA==", 1, "\0"s},
      {"YWI=", 2, "ab"},
      {"YWI\\u003D", 2, "ab"},            // "=" written as its JSON escape
      {"Ly8v", 3, "///"},
      {"\\u002F\\u002F79", 3, "\xff\xfe\xfd"},  // "/" escaped
      {"YW=", 0, ""},                      // shorter than 4 after cleaning
      {"", 0, ""},
      {"YWJjZA", -2, ""},                  // length 6
      {"YWJ*", -1, ""},
      {"=WJj", -1, ""},
      {"Y=Jj", -1, ""},
      {"YW\xc3\xa9", -1, ""},               // byte of 128 or above
      {"YQ==YWJj", 4, "aabc"},             // decoding goes on after "="
      {"YQ=A", 1, "a"},                    // "=" third gives one byte
      {"\\u0080AAA", -2, ""},              // escape at 80 is not undone
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(Base64Decode(text), c.result) << c.text;
    if (c.result >= 0) {
      EXPECT_EQ(text, c.bytes) << c.text;
    }
  }
}

// The fixed seed makes every run use the same bytes, so a failing length can be repeated. For
// every length from 0 to 199, decoding the encoding must give back that length and the same bytes.
TEST(Base64Decode, RoundTripOfRandomBytes) {
  std::mt19937 rng(7);
  for (int len = 0; len < 200; ++len) {
    std::string bytes(len, '\0');
    for (auto& b : bytes) b = static_cast<char>(rng());
    std::string text = Base64Encode(bytes);
    int n = Base64Decode(text);
    if (len < 3) {
      // texts shorter than 4 characters decode to nothing
      EXPECT_EQ(n, len == 0 ? 0 : len) << len;
    } else {
      EXPECT_EQ(n, len);
    }
    if (len > 0) {
      EXPECT_EQ(text, bytes);
    }
  }
}

// The decoder against the rules spelled out group by group, on texts mixing
// alphabet characters, "=", blanks, escapes and bad characters; on an error
// the text is left cleaned and undecoded.
TEST(Base64Decode, FollowsTheRulesGroupByGroup) {
  const std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // The 6-bit value of an alphabet character, or -1 for any other byte.
  auto value = [&](char c) -> int {
    const size_t at = alphabet.find(c);
    return c != '\0' && at != std::string::npos ? static_cast<int>(at) : -1;
  };
  auto reference = [&](std::string& text) {
    std::string clean;
    for (char c : text)
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') clean += c;
    std::string unescaped;
    for (size_t i = 0; i < clean.size(); ++i) {
      if (clean.compare(i, 4, "\\u00") == 0 && i + 6 <= clean.size() &&
          std::isxdigit(static_cast<unsigned char>(clean[i + 4])) &&
          std::isxdigit(static_cast<unsigned char>(clean[i + 5]))) {
        const int v = std::stoi(clean.substr(i + 4, 2), nullptr, 16);
        if (v < 0x80) {
          unescaped += static_cast<char>(v);
          i += 5;
          continue;
        }
      }
      unescaped += clean[i];
    }
    text = unescaped;
    if (text.size() < 4) {
      text.clear();
      return 0;
    }
    if (text.size() % 4 != 0) return -2;
    std::string bytes;
    for (size_t g = 0; g < text.size(); g += 4) {
      const int a = value(text[g]), b = value(text[g + 1]);
      // "=" is marked -2 only in the third or fourth place. In the first two places value() gives
      // -1 and the group fails. A "=" third with a letter fourth stops after one byte, as in
      // "YQ=A".
      const int c = text[g + 2] == '=' ? -2 : value(text[g + 2]);
      const int d = text[g + 3] == '=' ? -2 : value(text[g + 3]);
      if (a < 0 || b < 0 || c == -1 || d == -1) return -1;
      // Worked example: "YWJj" is 24, 22, 9, 35. (24<<2)|(22>>4) = 97 'a'; (6<<4)|(9>>2) = 98 'b';
      // (1<<6)|35 = 99 'c'.
      bytes += static_cast<char>((a << 2) | (b >> 4));
      if (c == -2) continue;
      bytes += static_cast<char>(((b & 15) << 4) | (c >> 2));
      if (d == -2) continue;
      bytes += static_cast<char>(((c & 3) << 6) | d);
    }
    // On an error the function has already returned, so the text stays cleaned and unescaped but
    // undecoded.
    text = bytes;
    return static_cast<int>(text.size());
  };
  // The pieces cover whole groups, pads, blanks, escapes that are undone and one that is not, a
  // bad character, a lone UTF-8 lead byte and a NUL. Random concatenations of up to 11 of them
  // reach every rule.
  const std::string pieces[] = {"QUJD", "YQ==", "YWI=", "=", " ", "\r\n", "\\u003D", "\\u002F",
                                "\\u00E9", "*", "\xC3", "A", "Zm9v", "\0"s};
  std::mt19937 rng(105);
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    const int count = static_cast<int>(rng() % 12);
    for (int k = 0; k < count; ++k) text += pieces[rng() % std::size(pieces)];
    std::string ours = text, theirs = text;
    ASSERT_EQ(Base64Decode(ours), reference(theirs)) << text;
    ASSERT_EQ(ours, theirs) << text;
  }
}

// Base64DecodeText writes to a separate output and returns 0 or -1, and a failure leaves the
// output empty. Empty or all-blank input is -1, while "YW" is 0 with no bytes.
TEST(Base64DecodeText, FieldForms) {
  struct Case {
    std::string text;
    int result;
    std::string bytes;
  } cases[] = {
      {"YWJj", 0, "abc"},
      {"YWJjZA", 0, "abc"},               // trailing part of fewer than 4 ignored
      {"YW Jj\r\n", 0, "abc"},
      {"+ YWJj", 0, "abc"},               // leading "+ " skipped
      {"YWI\\u003D", 0, "ab"},
      {"", -1, ""},
      {" \t\r\n", -1, ""},
      {"YW*j", -1, ""},
      {"YW", 0, ""},
  };
  for (const auto& c : cases) {
    std::string out = "junk";
    EXPECT_EQ(Base64DecodeText(c.text, out), c.result) << c.text;
    if (c.result == 0) EXPECT_EQ(out, c.bytes) << c.text;
    else EXPECT_TRUE(out.empty());
  }
}

TEST(StripWhitespace, RemovesOnlyTheFourBlanks) {
  std::string s = " a\tb\nc\rd \x0b";
  // The vertical tab \x0b is not one of the four blanks, so it stays.
  EXPECT_EQ(StripWhitespace(s), "abcd\x0b");
}

TEST(Crc32, CheckValueAndZlibAgreement) {
  // 0xCBF43926 is the standard CRC-32 check value of "123456789". The random block is then
  // compared with zlib's crc32 started from 0.
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc32(""), 0u);
  EXPECT_EQ(Crc32("a"), 0xE8B7BE43u);
  std::mt19937 rng(3);
  std::string bytes(100000, '\0');
  for (auto& b : bytes) b = static_cast<char>(rng());
  EXPECT_EQ(Crc32(bytes.data(), bytes.size()),
            crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

TEST(TimeZoneHours, BiasIsCutTowardZero) {
  struct Case {
    int biasMinutesWest, hours;
  } cases[] = {{-480, 8}, {300, -5}, {-330, 5}, {210, -3}, {0, 0}, {-345, 5}, {-60, 1}, {59, 0}};
  for (const auto& c : cases) EXPECT_EQ(TimeZoneHoursFromBias(c.biasMinutesWest), c.hours) << c.biasMinutesWest;
}

// Runs a body with TZ set to `zone`, restoring the old value.
class ZoneGuard {
 public:
  // It records whether TZ was set at all, so the destructor can unset it rather than set it to an
  // empty value.
  explicit ZoneGuard(const char* zone) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneGuard() {
    if (had_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

TEST(TimeZoneHours, FromTheSystemZoneStandardTime) {
  struct Case {
    const char* tz;
    int hours;
  } cases[] = {{"CST-8", 8}, {"EST5EDT,M3.2.0,M11.1.0", -5}, {"IST-5:30", 5},
               {"NST3:30NDT,M3.2.0,M11.1.0", -3}, {"UTC0", 0}};
  for (const auto& c : cases) {
    ZoneGuard zone(c.tz);
    EXPECT_EQ(TimeZoneHours(), c.hours) << c.tz;
    EXPECT_EQ(StoreTimeZoneHours(), c.hours);
    EXPECT_EQ(StoredTimeZoneHours(), c.hours);
  }
}

TEST(StoredTimeZoneHours, SetWhenTheProgramStarts) {
  // CurrentUtcTime relies on the hours being kept before main runs, without
  // any caller having to remember StoreTimeZoneHours.  A fresh process in
  // UTC+8 must see 8 at once.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ZoneGuard zone("CST-8");
  EXPECT_EXIT(std::exit(StoredTimeZoneHours() == 8 ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(ServerTimeStamp, IsUnixTimeLessZoneHours) {
  ZoneGuard zone("CST-8");
  int64_t before = std::time(nullptr);
  int64_t stamp = ServerTimeStamp();
  int64_t after = std::time(nullptr);
  // The stamp is the Unix time less 8 hours, and must lie between the two clock reads made around
  // it.
  EXPECT_GE(stamp, before - 8 * 3600);
  EXPECT_LE(stamp, after - 8 * 3600);
}

TEST(ServerTimeStamp, FollowsAChangeOfZone) {
  // The zone is kept between requests; a change of TZ is still seen.
  for (auto [tz, hours] : {std::pair{"CST-8", 8}, {"EST5", -5}, {"CST-8", 8}, {"UTC0", 0}}) {
    ZoneGuard zone(tz);
    int64_t before = std::time(nullptr);
    int64_t stamp = ServerTimeStamp();
    int64_t after = std::time(nullptr);
    EXPECT_GE(stamp, before - hours * 3600LL) << tz;
    EXPECT_LE(stamp, after - hours * 3600LL) << tz;
  }
}

TEST(CurrentUtcTime, LocalWallClockLessStoredHoursAndSeconds) {
  using namespace std::chrono;
  for (const char* tz : {"CST-8", "EST5", "IST-5:30"}) {
    ZoneGuard zone(tz);
    int hours = StoreTimeZoneHours();
    std::tm tm{};
    const std::time_t first = std::time(nullptr);
    localtime_r(&first, &tm);  // the zones have no summer time: one offset
    // Each result lies between the clock read before and after it, however
    // long the machine takes in between.
    auto expectRead = [&](int seconds, int64_t less) {
      const std::time_t before = std::time(nullptr);
      sys_seconds out;
      const int result = CurrentUtcTime(out, seconds);
      const std::time_t after = std::time(nullptr);
      const int64_t got = out.time_since_epoch().count();
      // tm_gmtoff is the zone's offset in seconds east. For IST-5:30 that is 19800 against 5
      // stored hours, so the result keeps the extra 1800 seconds.
      EXPECT_GE(got, before + tm.tm_gmtoff - 3600LL * hours - less) << tz << " " << seconds;
      EXPECT_LE(got, after + tm.tm_gmtoff - 3600LL * hours - less) << tz << " " << seconds;
      return result;
    };
    EXPECT_EQ(expectRead(0, 0), hours);
    // A positive `seconds` is taken off the result: 90 removes 90 seconds.
    expectRead(90, 90);
    expectRead(-90, 0);  // not above 0: ignored
  }
}

TEST(PackDateTimeNumber, DecimalFields) {
  // The fields are packed decimally as yyyymmddhhmmss, so comparing the numbers compares the
  // times.
  EXPECT_EQ(PackDateTimeNumber(2024, 3, 5, 6, 7, 8), 20240305060708LL);
  EXPECT_EQ(PackDateTimeNumber(9999, 12, 31, 23, 59, 59), 99991231235959LL);
  EXPECT_LT(PackDateTimeNumber(2024, 3, 5, 6, 7, 8), PackDateTimeNumber(2024, 3, 5, 6, 7, 9));
}

TEST(ParseDateText, DaysFromDateToNow) {
  using namespace std::chrono;
  // "now" is 2024-03-10 15:00 local time.
  local_seconds now = local_days(2024y / March / 10) + 15h;
  struct Case {
    const char* text;
    int days;
  } cases[] = {
      {"2024-03-10", 0},     {"2024-03-09", 1},     {"24-1-5", 65},
      {"2024/1/5 12:00", 65}, {"date: 2024.3.1", 9}, {"2024-03-11", 0},  // -9 h: cut toward zero
      {"2024-03-12", -1},     {"2024-02-29", 10},    {"99-1-1", -27324},
      {"2024-13-01", kBadDateText}, {"2023-02-30", kBadDateText}, {"2024-0-1", kBadDateText},
      {"0-1-1", kBadDateText},      {"2024-01", kBadDateText},    {"", kBadDateText},
      {"abc", kBadDateText},        {"2024-1-0", kBadDateText},   {"99999999999-1-1", kBadDateText},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseDateText(c.text, now), c.days) << c.text;
}

TEST(ParseDateText, AgainstTheClock) {
  // With the real clock, text after the date is ignored, and 2000-01-01 lies more than 8000 days
  // back.
  EXPECT_EQ(ParseDateText("1999-12-31x"), ParseDateText("1999/12/31"));
  EXPECT_GT(ParseDateText("2000-01-01"), 8000);
  EXPECT_EQ(ParseDateText("2023-02-30"), kBadDateText);
}

}  // namespace
