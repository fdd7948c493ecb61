#include "text/file_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using textcode::FileEncoding;

// 株価 (stock prices) in each encoding.
const std::string kKabukaUtf8 = "\xE6\xA0\xAA\xE4\xBE\xA1";
const std::string kKabukaShiftJis = "\x8A\x94\x89\xBF";

// One rule decides for every host: the mark, else whether the bytes are
// UTF-8 with something beyond ASCII in them.
TEST(FileEncodingTest, EachFileIsReadAsWhatItWasSavedAs) {
  struct Case {
    const char* what;
    std::string bytes;
    FileEncoding encoding;
    std::string text;  // as decodeFileText gives it
  };
  const Case cases[] = {
      {"UTF-8 with its mark", "\xEF\xBB\xBF" "csvout=" + kKabukaUtf8,
       FileEncoding::kUtf8WithMark, "csvout=" + kKabukaUtf8},
      {"UTF-16 little endian", std::string("\xFF\xFE" "c\0=\0\x2A\x68", 8),
       FileEncoding::kUtf16LittleEndian, "c=" "\xE6\xA0\xAA"},
      {"UTF-16 big endian", std::string("\xFE\xFF\0c\0=\x68\x2A", 8),
       FileEncoding::kUtf16BigEndian, "c=" "\xE6\xA0\xAA"},
      {"UTF-8 without a mark, as Notepad saves it", "csvout=C:\\" + kKabukaUtf8 + "\\",
       FileEncoding::kUtf8, "csvout=C:\\" + kKabukaUtf8 + "\\"},
      {"Shift_JIS", "csvout=C:\\" + kKabukaShiftJis + "\\", FileEncoding::kAnsi,
       "csvout=C:\\" + kKabukaShiftJis + "\\"},
      {"ASCII alone reads the same either way", "[Path]\r\ncsvout=C:\\quotes\\\r\n",
       FileEncoding::kAnsi, "[Path]\r\ncsvout=C:\\quotes\\\r\n"},
      {"empty", "", FileEncoding::kAnsi, ""},
      // One bad byte among UTF-8 makes the whole file the host's own.
      {"UTF-8 with one stray byte", kKabukaUtf8 + "\x80", FileEncoding::kAnsi,
       kKabukaUtf8 + "\x80"},
      {"UTF-8 cut inside its last character", kKabukaUtf8 + "\xE6\xA0", FileEncoding::kAnsi,
       kKabukaUtf8 + "\xE6\xA0"},
      {"an overlong form", "a\xC0\xAF", FileEncoding::kAnsi, "a\xC0\xAF"},
      {"a surrogate in UTF-8", "a\xED\xA0\x80", FileEncoding::kAnsi, "a\xED\xA0\x80"},
      // 表示 in Shift_JIS: 0x95 0x5C 0x8E 0xA6, no UTF-8.
      {"Shift_JIS whose second byte is a backslash", "\x95\x5C\x8E\xA6", FileEncoding::kAnsi,
       "\x95\x5C\x8E\xA6"},
      // A mark that is cut short is no mark.
      {"half a UTF-8 mark", "\xEF\xBB" "a", FileEncoding::kAnsi, "\xEF\xBB" "a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(textcode::detectFileEncoding(c.bytes), c.encoding) << c.what;
    EXPECT_EQ(textcode::decodeFileText(c.bytes, c.encoding), c.text) << c.what;
    EXPECT_EQ(textcode::isUnicode(c.encoding), c.encoding != FileEncoding::kAnsi) << c.what;
  }
}

TEST(FileEncodingTest, Utf16BecomesUtf8AndBrokenUnitsStayVisible) {
  struct Case {
    const char* what;
    std::string units;  // little endian, after the mark
    std::string utf8;
  };
  const Case cases[] = {
      {"𠮷 as a pair of surrogates", std::string("\x42\xD8\xB7\xDF", 4), "\xF0\xA0\xAE\xB7"},
      {"ASCII, two bytes and three bytes", std::string("A\0\xE9\0\x2A\x68", 6),
       "A\xC3\xA9\xE6\xA0\xAA"},
      {"a NUL unit stays a NUL", std::string("a\0\0\0b\0", 6), std::string("a\0b", 3)},
      // A lone surrogate keeps the bytes of its pattern, which no
      // well-formed UTF-8 holds, so that a value with it can be refused.
      {"a lead surrogate alone", std::string("a\0\x00\xD8z\0", 6), "a\xED\xA0\x80z"},
      {"a trail surrogate first", std::string("\x00\xDC\x00\xD8", 4),
       "\xED\xB0\x80\xED\xA0\x80"},
      {"an odd last byte is dropped", std::string("a\0b", 3), "a"},
  };
  for (const Case& c : cases) {
    std::string bytes = "\xFF\xFE" + c.units;
    std::string text = textcode::decodeFileText(bytes, FileEncoding::kUtf16LittleEndian);
    EXPECT_EQ(text, c.utf8) << c.what;
    std::string bigEndian = "\xFE\xFF";
    for (size_t i = 0; i + 1 < c.units.size(); i += 2) {
      bigEndian += c.units[i + 1];
      bigEndian += c.units[i];
    }
    if (c.units.size() % 2 == 1) bigEndian += c.units.back();
    EXPECT_EQ(textcode::decodeFileText(bigEndian, FileEncoding::kUtf16BigEndian), c.utf8)
        << c.what;
  }
  EXPECT_FALSE(textcode::isWellFormedUtf8("a\xED\xA0\x80z"));
  EXPECT_TRUE(textcode::isWellFormedUtf8("\xF0\xA0\xAE\xB7"));
}

}  // namespace
