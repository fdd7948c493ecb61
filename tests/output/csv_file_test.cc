/*
 * Checks the CSV output byte for byte: header, rows, quoting of names and file names. Rows are
 * built in memory, written through a callback that receives an open file, and the resulting bytes
 * are compared with Shift_JIS text. Figures are held against two kinds of expectation: fixed lines
 * for the rules a reader should see, and the C library's own formatting for large sets of values.
 * Expected lines are mostly written in UTF-8 and converted, so they match the file only after that
 * conversion.
 */
#include "output/csv_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/page_generator.h"
#include "support/temp_dir.h"

namespace {

// The name is converted before it is copied, because the size limit counts Shift_JIS bytes. The
// row starts zeroed and at most size - 1 bytes are copied, so both texts keep a terminating NUL
// even when they are cut.
QuoteRow makeRow(const std::string& code, const std::string& utf8Name, double open, double high,
                 double low, double close, double per, double dividend, int32_t volume) {
  QuoteRow row{};
  std::string name = utf8ToShiftJis(utf8Name);
  std::strncpy(row.code, code.c_str(), kCodeSize - 1);
  std::strncpy(row.name, name.c_str(), kNameSize - 1);
  row.open = open;
  row.high = high;
  row.low = low;
  row.close = close;
  row.per = per;
  row.dividend = dividend;
  row.volume = volume;
  return row;
}

QuoteRow sampleRow() {
  return makeRow("1234", "見本工業ホールディングス", 1500.0, 1580.0, 1490.5, 1575.0, 15.3, 40.0,
                 123400);
}

// Two values here exercise formatting: the three-digit code is padded to " 567", and 99.96 rounds
// up to 100.0 at one decimal.
QuoteRow abcRow() { return makeRow("567", "ABC", 98.0, 99.96, 97.5, 99.5, 8.4, 2.5, 2500); }

TEST(CsvFileTest, WorkedExampleByteForByte) {
  std::string bytes = bytesWrittenBy([](FILE* file) {
    writeCsvHeader(file);
    writeCsvRow(file, sampleRow());
    writeCsvRow(file, abcRow());
  });
  EXPECT_EQ(bytes, utf8ToShiftJis("コード,銘柄名,始値,高値,安値,終値,ＰＥＲ,配当,出来高\r\n"
                                  "1234,見本工業ホールディングス,1500.0,1580.0,1490.5,1575.0,"
                                  "15.3,40.00,123400\r\n"
                                  " 567,ABC,98.0,100.0,97.5,99.5,8.4,2.50,2500\r\n"));
}

// The expected bytes are spelled out instead of converted, so an error in the conversion helper
// cannot hide the same error in the header.
TEST(CsvFileTest, HeaderIsTheShiftJisLiteral) {
  std::string bytes = bytesWrittenBy([](FILE* file) { writeCsvHeader(file); });
  // The letters of ＰＥＲ are full-width, two bytes each.
  EXPECT_EQ(bytes,
            "\x83\x52\x81\x5B\x83\x68,\x96\xC1\x95\xBF\x96\xBC,\x8E\x6E\x92\x6C,"
            "\x8D\x82\x92\x6C,\x88\xC0\x92\x6C,\x8F\x49\x92\x6C,\x82\x6F\x82\x64\x82\x71,"
            "\x94\x7A\x93\x96,\x8F\x6F\x97\x88\x8D\x82\r\n");
}

struct RowCase {
  const char* what;
  QuoteRow row;
  const char* line;  // UTF-8
};

// The code is right-aligned in four columns but never cut. The dividend has two decimals, the
// other prices and the PER one. Rounding acts on the stored binary value: 0.05 is stored slightly
// above 0.05 and gives 0.1, and -0.04 rounds to zero but keeps its sign as -0.0.
TEST(CsvFileTest, RowLines) {
  const RowCase cases[] = {
      {"long code widens the first field", makeRow("12345", "X", 1, 2, 3, 4, 5, 6, 7),
       "12345,X,1.0,2.0,3.0,4.0,5.0,6.00,7\r\n"},
      {"zero dividend and volume", makeRow("1", "X", 0, 0, 0, 0, 0, 0, 0),
       "   1,X,0.0,0.0,0.0,0.0,0.0,0.00,0\r\n"},
      {"negative values keep their sign", makeRow("9999", "X", -1.26, -0.04, 0, 0, -3, -0.5, -7),
       "9999,X,-1.3,-0.0,0.0,0.0,-3.0,-0.50,-7\r\n"},
      {"rounded, not cut", makeRow("1", "X", 0.05, 99.94, 99.95001, 0, 0, 1.005001, 0),
       "   1,X,0.1,99.9,100.0,0.0,0.0,1.01,0\r\n"},
      {"empty name", makeRow("1", "", 1, 1, 1, 1, 1, 1, 1), "   1,,1.0,1.0,1.0,1.0,1.0,1.00,1\r\n"},
      {"large volume", makeRow("1", "X", 0, 0, 0, 0, 0, 0, 2147483647),
       "   1,X,0.0,0.0,0.0,0.0,0.0,0.00,2147483647\r\n"},
  };
  for (const RowCase& c : cases) {
    std::string bytes = bytesWrittenBy([&](FILE* file) { writeCsvRow(file, c.row); });
    EXPECT_EQ(bytes, utf8ToShiftJis(c.line)) << c.what;
  }
}

// The figures are the C library's "%.1f" and "%.2f" and the volume its
// "%d", whatever the values: ties of the exact binary value, values past
// the 64-bit range, the sign of zero, the infinities a figure too long
// for a double reads as, and the extremes of the volume, each against the
// C library itself.
TEST(CsvFileTest, FiguresAreThoseOfTheCLibrarysFormat) {
  // Decimal intuition misleads for some of these: 0.25 is an exact tie at one decimal, whereas
  // 0.35 is stored slightly below its written value and so prints as 0.3.
  const double values[] = {
      0.25,  0.35,  0.45,   2.5,    0.125,   1.005,     1.015,  1e-300, -1e-300, 5e-324,
      0.05,  0.949, 0.9499, 0.95,   -0.05,   -0.0,      1e15,   1e16,   1e17 + 1, 9.5e18,
      1e22,  1e23,  1e300,  -1e308, 1.7976931348623157e308, 123456789.95, 2.675,  0.015,
      -2.25, 1.0 / 3, 2.0 / 3, std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity()};
  const int32_t volumes[] = {0, -1, 10, std::numeric_limits<int32_t>::max(),
                             std::numeric_limits<int32_t>::min()};
  size_t next = 0;
  for (double value : values) {
    // The index wraps round, so the five volumes are spread over the longer list of values.
    int32_t volume = volumes[next++ % (sizeof volumes / sizeof volumes[0])];
    // Each value also yields its negative, a tenth, and its triple and tenfold, so one entry tests
    // several magnitudes. For the largest double, the tenfold and the triple overflow to infinity.
    QuoteRow row = makeRow("1", "X", value, -value, value * 10, value / 10, value * 3, value,
                           volume);
    // The largest double has 309 digits before the point, so six such figures with signs and
    // decimals stay below 2000 characters.
    char expected[4096];
    std::snprintf(expected, sizeof expected, "   1,X,%.1f,%.1f,%.1f,%.1f,%.1f,%.2f,%d\r\n",
                  row.open, row.high, row.low, row.close, row.per, row.dividend, row.volume);
    std::string bytes = bytesWrittenBy([&](FILE* file) { writeCsvRow(file, row); });
    EXPECT_EQ(bytes, expected) << value;
  }
}

// Prices as the page writes them, with up to three decimals, many of them
// half-way between two texts of one or two decimals, and values near the
// edge of the shortcut the writer takes for small ones (2^51 scaled): each
// line as the C library writes it.
TEST(CsvFileTest, FiguresOfEveryPriceAreThoseOfTheCLibrarysFormat) {
  std::vector<double> values;
  // Counting in whole thousandths and dividing once gives the double nearest to each price; adding
  // 0.007 repeatedly would gather rounding errors. As 7 shares no factor with 10, the last digit
  // runs through all ten values: -20.000, -19.993, -19.986 and so on.
  for (int thousandths = -20000; thousandths <= 200000; thousandths += 7) {
    values.push_back(thousandths / 1000.0);
  }
  // Dividing by 10 or 100 undoes the scaling for one or two decimals, so these values land on
  // 2^51, 2^52 or 2^53 once scaled. The steps put values on both sides of those edges.
  for (double edge : {0x1p51 / 10, 0x1p51 / 100, 0x1p52 / 10, 0x1p53 / 100}) {
    for (double step : {-2.0, -1.0, -0.5, 0.0, 0.5, 1.0}) values.push_back(edge + step);
  }
  std::vector<QuoteRow> rows;
  std::string expected;
  for (double value : values) {
    QuoteRow row = makeRow("1", "X", value, value / 3, value * 7, -value, value + 0.05,
                           value * 1.5, 0);
    char line[4096];
    std::snprintf(line, sizeof line, "   1,X,%.1f,%.1f,%.1f,%.1f,%.1f,%.2f,%d\r\n", row.open,
                  row.high, row.low, row.close, row.per, row.dividend, row.volume);
    expected += line;
    rows.push_back(row);
  }
  // All rows go through one call and are compared as one text, so the expected lines must be
  // gathered in the same order as the rows.
  std::string written = bytesWrittenBy([&](FILE* file) {
    for (const QuoteRow& row : rows) writeCsvRow(file, row);
  });
  EXPECT_EQ(written, expected);
}

// A comma, a quote, a CR or an LF puts the name in quotes, and quotes inside it are doubled: a
// name of one quote becomes four. Looking for these as single bytes works in Shift_JIS because the
// second byte of a character starts at 0x40, above all four of them.
TEST(CsvFileTest, NamesThatWouldBreakTheLineAreQuoted) {
  const struct {
    const char* name;   // UTF-8
    const char* field;  // UTF-8, as written
  } cases[] = {
      {"A,B", "\"A,B\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"line\nfeed", "\"line\nfeed\""},
      {"cr\r", "\"cr\r\""},
      // Everything else stays byte for byte as before.
      {"見本工業", "見本工業"},
      {"A&amp;B 'x'", "A&amp;B 'x'"},
      {"ソニー；ＡＢＣ，", "ソニー；ＡＢＣ，"},  // full-width punctuation is no separator
  };
  for (const auto& c : cases) {
    std::string bytes = bytesWrittenBy(
        [&](FILE* file) { writeCsvRow(file, makeRow("1", c.name, 1, 2, 3, 4, 5, 6, 7)); });
    EXPECT_EQ(bytes,
              utf8ToShiftJis(std::string("   1,") + c.field + ",1.0,2.0,3.0,4.0,5.0,6.00,7\r\n"))
        << c.name;
  }
}

TEST(CsvFileTest, CodeAndNameWithoutNulStayInsideTheirFields) {
  QuoteRow row = makeRow("", "", 1, 2, 3, 4, 5, 6, 7);
  // Overwriting the whole arrays removes the NULs makeRow left, so only the field sizes can stop
  // the writer. It must end one byte short of each size, as the expected text shows.
  std::memset(row.code, '1', kCodeSize);
  std::memset(row.name, 'N', kNameSize);
  std::string bytes = bytesWrittenBy([&](FILE* file) { writeCsvRow(file, row); });
  EXPECT_EQ(bytes, std::string(kCodeSize - 1, '1') + "," + std::string(kNameSize - 1, 'N') +
                       ",1.0,2.0,3.0,4.0,5.0,6.00,7\r\n");
}

// The folder is put in front unchanged, so it must bring its own separator. The suffix is a
// character code, with a blank meaning none, and the year is padded to four digits, which turns
// 999 into 0999.
TEST(CsvFileTest, FileNames) {
  const struct {
    const char* folder;
    int32_t year, month, day, suffix;
    const char* name;
  } cases[] = {
      {"C:\\quotes\\", 2025, 6, 13, 't', "C:\\quotes\\20250613t.csv"},
      {"C:\\quotes\\", 2025, 6, 13, ' ', "C:\\quotes\\20250613.csv"},
      {"/srv/quotes/", 2026, 12, 1, 's', "/srv/quotes/20261201s.csv"},
      {"", 999, 1, 2, 'g', "09990102g.csv"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(csvFileName(c.folder, c.year, c.month, c.day, c.suffix), c.name);
  }
}

TEST(CsvFileTest, FileNameIsNotCutAtThePathLimit) {
  // With its slash the folder has 401 characters, more than the 260 of Windows' MAX_PATH.
  std::string folder(400, 'd');
  folder += '/';
  EXPECT_EQ(csvFileName(folder.c_str(), 2025, 6, 13, 't'), folder + "20250613t.csv");
}

}  // namespace
