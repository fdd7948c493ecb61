/*
 * Checks the fixed-width DAT output: date line, rows, the price and name fields on their own, and
 * file names. A row depends on the one before it, because the writer compares its code with a
 * buffer the caller keeps, marks a repeat with R and then stores the new code there. The rows of
 * one file must therefore share one buffer and be written in order. Widths are counted in
 * Shift_JIS bytes, which is why names cut inside a character get cases of their own.
 */
#include "output/dat_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/page_generator.h"
#include "support/temp_dir.h"

namespace {

// The name must already be Shift_JIS, which lets tests pass broken byte sequences that a
// conversion from UTF-8 could not produce.
QuoteRow makeRow(const std::string& code, const std::string& shiftJisName, double open, double high,
                 double low, double close, double per, int32_t volume) {
  QuoteRow row{};
  std::strncpy(row.code, code.c_str(), kCodeSize - 1);
  std::strncpy(row.name, shiftJisName.c_str(), kNameSize - 1);
  row.open = open;
  row.high = high;
  row.low = low;
  row.close = close;
  row.per = per;
  row.dividend = 99.0;  // never written
  row.volume = volume;
  return row;
}

QuoteRow sampleRow() {
  return makeRow("1234", utf8ToShiftJis("見本工業ホールディングス"), 1500.0, 1580.0, 1490.5, 1575.0,
                 15.3, 123400);
}

std::string nameField(const std::string& shiftJisName) {
  // One byte beyond the field's width holds the NUL that the conversion to std::string relies on.
  char field[kDatNameWidth + 1];
  makeDatNameField(shiftJisName.c_str(), field);
  return field;
}

TEST(DatFileTest, WorkedExampleByteForByte) {
  std::string bytes = bytesWrittenBy([](FILE* file) {
    // Starts empty and is updated by the row calls, so the second sample row finds its own code
    // here and gets the R.
    char previousCode[kCodeSize] = "";
    writeDatDateLine(file, 2025, 6, 13);
    writeDatRow(file, sampleRow(), previousCode);
    writeDatRow(file, sampleRow(), previousCode);
    writeDatRow(file, makeRow("567", "ABC", 98.0, 99.96, 97.5, 99.5, 8.4, 2500), previousCode);
  });
  EXPECT_EQ(bytes,
            utf8ToShiftJis("20250613\r\n"
                           "1234 見本工業   1500  15801490.5  1575      15.3    123400\r\n"
                           "1234 見本工業R  1500  15801490.5  1575      15.3    123400\r\n"
                           " 567 ABC          98    99  97.5  99.5       8.4      2500\r\n"));
}

// The sum is 4 for the code, 1 blank, 8 for the name, 1 for the mark, four prices of 6, 10 for the
// PER, 10 for the volume and 2 for the line end.
TEST(DatFileTest, RowLineIsSixtyBytesWhenEveryFieldFits) {
  std::string bytes = bytesWrittenBy([](FILE* file) {
    char previousCode[kCodeSize] = "";
    writeDatRow(file, sampleRow(), previousCode);
  });
  EXPECT_EQ(bytes.size(), 60u);
}

// Six columns are a minimum, not a limit: 12345.5 takes seven and pushes the rest of the line
// along. Whole-number texts are cut, not rounded, so 99.96 gives 99 although one decimal would
// round it to 100.0. A whole value does not always lose its decimal: 1000000.0 keeps it, while
// 2500000000.0 does not.
TEST(DatFileTest, PriceFields) {
  const struct {
    double value;
    const char* field;
  } cases[] = {
      {1500.0, "  1500"},
      {1490.5, "1490.5"},
      {0.0, "     0"},
      {0.04, "     0"},
      {-5.0, "    -5"},
      {99.96, "    99"},
      {12345.5, "12345.5"},
      {999999.0, "999999"},
      {1000000.0, "1000000.0"},
      {-0.04, "     0"},
      {-99999.9, "-99999.9"},
      {-100000.0, "-100000.0"},
      {-12.3, " -12.3"},
      // Beyond the 32-bit integers: still cut to a whole number.
      {2500000000.0, "2500000000"},
      {3000000001.0, "3000000001"},
  };
  for (const auto& c : cases) EXPECT_EQ(datPriceField(c.value), c.field) << c.value;
}

// A name of one single-byte and four double-byte characters has 9 bytes, so a cut after 8 would
// leave half of the last one; that half becomes a blank. With two single-byte characters in front
// the cut falls between characters and nothing needs replacing.
TEST(DatFileTest, NameFields) {
  const struct {
    const char* what;
    std::string name;  // Shift_JIS
    std::string field;
  } cases[] = {
      {"exactly 8 bytes", "ABCDEFGH", "ABCDEFGH"},
      {"longer, cut after 8", "ABCDEFGHIJ", "ABCDEFGH"},
      {"empty", "", "        "},
      {"short, padded", "ABC", "ABC     "},
      {"four double-byte characters", utf8ToShiftJis("見本工業ホールディングス"),
       utf8ToShiftJis("見本工業")},
      // The fourth character would be cut: its lead byte gives way to a blank.
      {"A then double-byte", utf8ToShiftJis("A見本工業"), utf8ToShiftJis("A見本工 ")},
      {"double-byte cut after odd bytes", utf8ToShiftJis("AB見本工業"), utf8ToShiftJis("AB見本工")},
      {"half-width katakana are single bytes", utf8ToShiftJis("ｿﾆｰｸﾞﾙｰﾌﾟ"),
       utf8ToShiftJis("ｿﾆｰｸﾞﾙｰﾌ")},
      {"line breaks and tabs", "A\rB\nC\tD", "A B C D "},
      {"lead byte without its second byte", "ABCD\x8C", "ABCD    "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nameField(c.name), c.field) << c.what;
    EXPECT_EQ(nameField(c.name).size(), 8u) << c.what;
  }
}

// The mark directly follows the name field. R is a valid second byte in Shift_JIS, so a lead byte
// left at the field's end would join with it and the mark would be lost to a reader.
TEST(DatFileTest, CutCharacterDoesNotSwallowTheRepeatMark) {
  std::string bytes = bytesWrittenBy([](FILE* file) {
    // Preset to the row's own code, so the very first row already counts as a repeat.
    char previousCode[kCodeSize] = "1301";
    writeDatRow(file, makeRow("1301", utf8ToShiftJis("A見本工業"), 1, 2, 3, 4, 5, 6), previousCode);
  });
  EXPECT_EQ(bytes,
            utf8ToShiftJis("1301 A見本工 R     1     2     3     4       5.0         6\r\n"));
}

TEST(DatFileTest, RepeatMarks) {
  std::string bytes = bytesWrittenBy([](FILE* file) {
    char previousCode[kCodeSize] = "";
    // Only neighbours are compared: the third "1" follows another "1" and is marked, while the
    // second follows "2" and is not.
    const char* codes[] = {"", "1", "2", "1", "1", "12345"};
    for (const char* code : codes)
      writeDatRow(file, makeRow(code, "N", 1, 1, 1, 1, 1, 1), previousCode);
    // The buffer must end with the last code written, even one longer than the four-column field.
    EXPECT_STREQ(previousCode, "12345");
  });
  // What follows the mark is the same for all six rows, so the expected lines differ only in code
  // and mark.
  const char* tail = "     1     1     1     1       1.0         1\r\n";
  EXPECT_EQ(bytes, std::string("     N       R") + tail +  // empty code equals the empty start
                       "   1 N        " + tail +           //
                       "   2 N        " + tail +           //
                       "   1 N        " + tail +           // equal codes apart: no mark
                       "   1 N       R" + tail +           //
                       "12345 N        " + tail);          // a long code moves the rest
}

// Month and day are padded to two digits, which keeps the date at eight digits.
TEST(DatFileTest, DateLine) {
  std::string bytes = bytesWrittenBy([](FILE* file) {
    writeDatDateLine(file, 2025, 6, 13);
    writeDatDateLine(file, 2026, 12, 1);
  });
  EXPECT_EQ(bytes, "20250613\r\n20261201\r\n");
}

// Only the last two digits of the year enter the name, so 2100 gives 00 and 999 gives 99; years a
// century apart share a file name.
TEST(DatFileTest, FileNames) {
  const struct {
    const char* folder;
    int32_t year, month, day;
    const char* name;
  } cases[] = {
      {"C:\\quotes\\", 2025, 6, 13, "C:\\quotes\\W250613.DAT"},
      {"/srv/q/", 2005, 1, 2, "/srv/q/W050102.DAT"},
      {"", 2100, 12, 31, "W001231.DAT"},
      {"", 999, 1, 1, "W990101.DAT"},
  };
  for (const auto& c : cases) EXPECT_EQ(datFileName(c.folder, c.year, c.month, c.day), c.name);
}

}  // namespace
