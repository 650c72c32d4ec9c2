// Page 1's list rows read from a reply: every cell as the plain readers give
// it (the value read as GBK text of at most 1024 bytes, widened and cut to
// the column's length; the numbers as snprintf writes them), whatever form
// the value takes: plain ASCII, UTF-8, escapes, a character GBK lacks, a
// bare number, null, an empty or an unclosed string; a value repeated from
// the row before reads the same again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <deque>
#include <string>
#include <vector>

#include "common/Json.h"
#include "common/LanguageTable.h"
#include "common/TextCodec.h"
#include "entry/FullFormPageRows.h"

namespace {

// Grid column, reply key and longest text of some text columns.
struct TextColumn {
  int column;
  int key;
  size_t chars;
};
constexpr TextColumn kTextColumns[] = {{1, 59, 63}, {4, 6, 30}, {9, 60, 15}, {17, 28, 255}};

std::u16string Plain(int key, const std::string& object, size_t chars) {
  std::u16string text = WideFromGbk(JsonGetString(std::to_string(key), object, 1024));
  if (text.size() > chars) text.resize(chars);
  return text;
}

std::u16string Fixed(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return WideFromGbk(text);
}

std::u16string Named(int base, int n) {
  return n >= 0 && n < 3 ? AppLanguage().Text(base + n) : std::u16string(u"未知");
}

TEST(WaybillReplyReader, ReadsEveryCellAsThePlainReaders) {
  const std::string values[] = {
      "\"BR17000001\"",
      "\"12345678901234567890123456789012345678901234567890\"",  // longer than 15 and 30
      "\"\xE4\xB8\x8A\xE6\xB5\xB7\"",                              // UTF-8
      "\"a\\u0022b\\u4E2D\\x41\"",                                 // escapes
      "\"x\xF0\x9F\x98\x80y\"",                                    // a character GBK lacks
      "\"30x20x10C\"",                                             // a class letter to drop
      "\"\\u9648\\u5148\\u751F\"",                                   // GBK texts as the stand-in sends them
      "\"BR\\u4e2d1 x\\u56FD\"",                                      // lower-case hex beside ASCII
      "\"\\u4E2D\\u4E2D\\u4E2D\\u4E2D\\u4E2D\\u4E2D\\u4E2D\\u4E2D\\u4E2D\\u4E2D\\u4E2D\\u4E2D\\u4E2D\\u4E2D\\u4E2D\\u4E2D\"",
      "\"a\\u0041\\u4E2D\"",                                         // an escape of ASCII
      "\"\\u4E2D\\u20AC\"",                                          // the euro sign, one GBK byte
      "\"\\u4E2D\\u00A0\\u4E2D\"",                                   // a unit GBK lacks
      "\"\\uD83D\\uDE00\\u4E2D\"",                                   // a surrogate pair
      "\"\\u4E2D\\u4E2\"",                                           // a short escape
      "\"\\u4E2D\\u\"",                                              // an escape with no digits
      "\"\\u4E2D\\n\\u4E2D\"",                                       // another escape
      "\"\\u4E2D\\u0000x\"",                                         // an escaped NUL
      "\"\\u4E2D\xE4\xB8\x8A\"",                                      // an escape beside UTF-8
      "42",
      "null",
      "\"\"",
      "\"open",
  };
  const std::string numbers[] = {
      "\"0\":1,\"2\":2.5,\"3\":-0.005,\"7\":3,\"9\":2,\"10\":77,\"31\":0,\"32\":12345,\"48\":-5",
      "\"0\":-1,\"2\":1e300,\"3\":\"7.25\",\"7\":\"x\",\"9\":5,\"10\":\"12\",\"31\":4,\"48\":99",
  };
  // Each value twice in a row: the second row reads it as the first did.
  std::vector<std::string> twice;
  for (const std::string& value : values) twice.insert(twice.end(), 2, value);
  WaybillReplyReader reader;
  // The objects outlive the reader, as a reply's rows do.
  std::deque<std::string> objects;
  for (const std::string& head : numbers) {
    for (const std::string& value : twice) {
      std::string& object = objects.emplace_back("{" + head);
      for (const TextColumn& t : kTextColumns) object += ",\"" + std::to_string(t.key) + "\":" + value;
      object += "}";
      SCOPED_TRACE(object);
      int32_t id = -99;
      const std::vector<QString> cells = reader.Cells(object, id);
      ASSERT_EQ(cells.size(), static_cast<size_t>(kWaybillListColumns));
      EXPECT_EQ(id, JsonGetInt("10", object, 0));
      EXPECT_EQ(id, WaybillRowId(object));
      EXPECT_TRUE(cells[0].isEmpty());
      for (const TextColumn& t : kTextColumns) {
        std::u16string expected = Plain(t.key, object, t.chars);
        if (t.column == 9) expected = DimensionsShown(expected);
        EXPECT_EQ(cells[static_cast<size_t>(t.column)].toStdU16String(), expected) << t.column;
      }
      EXPECT_TRUE(cells[2].isNull()) << "a missing value is a cell never set";
      EXPECT_EQ(cells[6].toStdU16String(), Named(20090, JsonGetInt("0", object, -1)));
      EXPECT_EQ(cells[7].toStdU16String(), WideFromGbk(std::to_string(JsonGetInt("7", object, 0))));
      EXPECT_EQ(cells[8].toStdU16String(), Fixed("%.3f", JsonGetDouble("2", object, 0)));
      EXPECT_EQ(cells[10].toStdU16String(), Fixed("%.2f", JsonGetDouble("3", object, 0)));
      EXPECT_EQ(cells[13].toStdU16String(), Named(20060, JsonGetInt("9", object, -1)));
      EXPECT_EQ(cells[25].toStdU16String(),
                WideFromGbk(std::to_string(std::max(JsonGetInt("31", object, 0), 1))));
      EXPECT_EQ(cells[26].toStdU16String(), Fixed("%.2f", JsonGetInt("32", object, 0) / 100.0));
      EXPECT_EQ(cells[27].toStdU16String(), Fixed("%.2f", JsonGetInt("48", object, 0) / 100.0));
      // The one-row form gives the same texts.
      const WaybillListRow row = WaybillRowFromReply(object);
      for (int c = 0; c < kWaybillListColumns; ++c)
        EXPECT_EQ(row[static_cast<size_t>(c)], cells[static_cast<size_t>(c)].toStdU16String()) << c;
    }
  }
}

// The weight, amount and money columns as snprintf writes them, for values
// on and beside the halves where rounding turns, negative ones and zeros,
// the largest and the odd ones, and many random values of every size.
TEST(WaybillReplyReader, WritesNumbersAsSnprintf) {
  std::vector<std::string> values = {
      "0", "-0", "0.0005", "0.0015", "0.0025", "2.675", "1.005", "0.125", "0.375", "-0.125",
      "-0.001", "-0.0004", "0.9995", "0.99949999999999994", "9.9995", "999999999999.995",
      "999999999999.9995", "1000000000000", "1e12", "-1e12", "123456789012.3456", "4503599627370496.5",
      "1e300", "-1e300", "1e-300", "5e-324", "12.5", "2.5", "0.5", "-2.5", "7.25", "\"7.25\"", "null",
      "\"x\"", "1e999", "-1e999", "0.045", "0.055", "1.0049999999999999", "1.0050000000000001"};
  std::mt19937_64 random(11);
  for (int i = 0; i < 20000; ++i) {
    const int exponent = static_cast<int>(random() % 30) - 8;
    const double value = std::ldexp(static_cast<double>(random() % 1000000007) / 1000000007.0, exponent * 2) *
                         (random() % 2 ? 1 : -1);
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    values.push_back(text);
    // Values with few decimals, as weights and amounts mostly are, and
    // their halves.
    std::snprintf(text, sizeof text, "%.4f", static_cast<double>(random() % 100000000) / 10000.0);
    values.push_back(text);
  }
  WaybillReplyReader reader;
  std::deque<std::string> objects;
  for (const std::string& value : values) {
    const std::string& object = objects.emplace_back("{\"2\":" + value + ",\"3\":" + value + "}");
    int32_t id = 0;
    const std::vector<QString> cells = reader.Cells(object, id);
    EXPECT_EQ(cells[8].toStdU16String(), Fixed("%.3f", JsonGetDouble("2", object, 0))) << object;
    EXPECT_EQ(cells[10].toStdU16String(), Fixed("%.2f", JsonGetDouble("3", object, 0))) << object;
  }
  for (const int32_t hundredths : {0, 1, -1, 5, 12345, -12345, 2147483647, -2147483647 - 1}) {
    const std::string& object = objects.emplace_back("{\"32\":" + std::to_string(hundredths) +
                                                     ",\"48\":" + std::to_string(hundredths) + "}");
    int32_t id = 0;
    const std::vector<QString> cells = reader.Cells(object, id);
    EXPECT_EQ(cells[26].toStdU16String(), Fixed("%.2f", hundredths / 100.0)) << object;
    EXPECT_EQ(cells[27].toStdU16String(), Fixed("%.2f", hundredths / 100.0)) << object;
  }
}

TEST(WaybillReplyReader, ReadsGbkEscapesAsTheirCharacters) {
  struct Case {
    const char* value;
    std::u16string number;  // column 1, 63 characters at most
    std::u16string lwh;     // column 9, 15 characters at most, a class letter dropped
  };
  const std::u16string fifteen(15, u'中');
  const Case cases[] = {
      {R"("\u9648\u5148\u751F")", u"陈先生", u"陈先生"},
      {R"("BR\u4e2d1 x\u56FDC")", u"BR中1 x国C", u"BR中1 x国"},
      {R"("\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D\u4E2DZ")",
       std::u16string(16, u'中') + u"Z", fifteen},
      {R"("\u4E2D\u20AC")", u"中€", u"中€"},
      {R"("\u4E2D\u0041")", u"中A", u"中"},
  };
  WaybillReplyReader reader;
  std::deque<std::string> objects;
  for (const Case& c : cases) {
    const std::string& object =
        objects.emplace_back(std::string(R"({"10":5,"59":)") + c.value + R"(,"60":)" + c.value + "}");
    SCOPED_TRACE(object);
    int32_t id = 0;
    const std::vector<QString> cells = reader.Cells(object, id);
    EXPECT_EQ(id, 5);
    EXPECT_EQ(cells[1].toStdU16String(), c.number);
    EXPECT_EQ(cells[9].toStdU16String(), c.lwh);
  }
}

TEST(WaybillReplyReader, ReadsAListAsObjectByObject) {
  const std::string a = R"({"0":1,"10":7,"1":"BR1","5":"\u4E0A\u6D77","6":"30x20x10C"})";
  const std::string b = R"({"0":2,"10":8,"1":"BR2","5":"[x]","6":"{"})";
  const std::string c = R"({"0":0,"10":9,"1":"BR\"3","5":null,"6":[1,[2]]})";
  // Replies of every shape: the list read through the reader gives the rows
  // JsonListBody and JsonNextObject give, with the same cells.
  const std::string replies[] = {
      R"({"iTotal":3,"List":[)" + a + "," + b + "," + c + "]}",
      R"({"iTotal":3,"List":[ )" + a + " ,\r\n " + b + ",," + c + " ] ,\"bEnd\":1}",
      R"({"iTotal":2,"List":[)" + a + "," + b + R"(],"Other":[)" + c + "]}",
      R"({"iTotal":1,"List":[)" + a + "]",                  // never closed
      R"({"iTotal":2,"List":[)" + a + ",\"x\"," + b + "]}",  // a string between rows
      R"({"iTotal":1,"List":[]})",
      R"({"iTotal":1,"List":)" + a + "}",                    // no list, one object
      R"({"iTotal":1})",
      "",
  };
  for (const std::string& reply : replies) {
    SCOPED_TRACE(reply);
    std::vector<std::vector<QString>> expected;
    std::vector<int32_t> expectedIds;
    WaybillReplyReader byObject;
    const std::string_view list = JsonListBody(reply, "List");
    size_t pos = 0;
    std::string_view object;
    while (JsonNextObject(list, pos, object)) {
      int32_t id = 0;
      expected.push_back(byObject.Cells(object, id));
      expectedIds.push_back(id);
    }
    WaybillReplyReader byList;
    JsonListReader reader(reply, "List");
    std::vector<QString> cells;
    int32_t id = 0;
    size_t n = 0;
    while (byList.Next(reader, cells, id)) {
      ASSERT_LT(n, expected.size());
      EXPECT_EQ(cells, expected[n]) << n;
      EXPECT_EQ(id, expectedIds[n]) << n;
      ++n;
    }
    EXPECT_EQ(n, expected.size());
    // Read into one buffer of rows, each row's first cell given: the same
    // cells and ids.
    WaybillReplyReader intoRows;
    JsonListReader again(reply, "List");
    GridTextRows rows(kWaybillListColumns);
    while (intoRows.Next(again, rows, QString::number(rows.RowCount() + 1))) {
    }
    ASSERT_EQ(rows.RowCount(), expected.size());
    for (size_t r = 0; r < rows.RowCount(); ++r) {
      EXPECT_EQ(rows.Cell(r, 0), QString::number(r + 1));
      for (int c = 1; c < kWaybillListColumns; ++c)
        EXPECT_EQ(rows.Cell(r, c), expected[r][static_cast<size_t>(c)]) << r << "," << c;
      EXPECT_EQ(rows.Id(r), expectedIds[r]) << r;
    }
  }
}

}  // namespace
