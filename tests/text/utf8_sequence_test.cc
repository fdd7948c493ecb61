/*
 * Checks utf8SequenceLength with two tables: well-formed sequences must give their byte length and
 * code point, malformed ones must give 0.
 */
#include "text/utf8_sequence.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8SequenceTest, WellFormedSequences) {
  struct Case {
    std::string bytes;
    int length;
    uint32_t codePoint;
  };
  // Mostly the first and last code points of each length, plus the neighbours of the surrogate
  // gap, D7FF and E000. The last row shows that following text is left alone: E7 B5 82 gives
  // 0x7000 + 0xD40 + 0x2 = 0x7D42.
  const Case cases[] = {
      {"A", 1, 0x41},
      {"\xC2\x80", 2, 0x80},
      {"\xDF\xBF", 2, 0x7FF},
      {"\xE0\xA0\x80", 3, 0x800},
      {"\xED\x9F\xBF", 3, 0xD7FF},
      {"\xEE\x80\x80", 3, 0xE000},
      {"\xEF\xBF\xBF", 3, 0xFFFF},
      {"\xF0\x90\x80\x80", 4, 0x10000},
      {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"\xE7\xB5\x82zz", 3, 0x7D42},  // 終, followed by more text
  };
  for (const Case& c : cases) {
    uint32_t codePoint = 0;
    EXPECT_EQ(textcode::utf8SequenceLength(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                           c.bytes.size(), &codePoint),
              c.length)
        << c.codePoint;
    EXPECT_EQ(codePoint, c.codePoint);
  }
}

TEST(Utf8SequenceTest, MalformedSequences) {
  // Several rows lie one step outside a valid range: E0 9F BF would decode to 7FF, which fits in
  // two bytes, and F4 90 80 80 to 110000.
  const std::string cases[] = {
      "",                  // nothing there
      "\x80",              // stray continuation byte
      "\xC0\x80",          // overlong NUL
      "\xC1\xBF",          // overlong
      "\xE0\x9F\xBF",      // overlong three-byte form
      "\xED\xA0\x80",      // surrogate
      "\xF0\x8F\xBF\xBF",  // overlong four-byte form
      "\xF4\x90\x80\x80",  // beyond U+10FFFF
      "\xF5\x80\x80\x80",  // lead byte beyond U+10FFFF
      "\xFF",              //
      "\xE7\xB5",          // cut short
      "\xE7\x41\x82",      // ASCII inside
  };
  for (const std::string& bytes : cases) {
    uint32_t codePoint = 0;
    // Only the returned length is checked here; codePoint after a failure is left open.
    EXPECT_EQ(textcode::utf8SequenceLength(reinterpret_cast<const unsigned char*>(bytes.data()),
                                           bytes.size(), &codePoint),
              0)
        << testing::PrintToString(bytes);
  }
}

}  // namespace
