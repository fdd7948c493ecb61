#include "text/shift_jis_variants.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace {

std::string utf8Of(uint32_t codePoint) {
  std::string out;
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
  return out;
}

// The table stands in for what the C library's code page 932 converter does
// with these characters, so that hosts without it give the same bytes.
TEST(ShiftJisVariantsTest, AgreesWithTheLibraryConverter) {
  const uint32_t variants[] = {0x00A2, 0x00A3, 0x00A5, 0x00AC, 0x2014,
                               0x2016, 0x203E, 0x2212, 0x301C};
  for (uint32_t codePoint : variants) {
    unsigned char bytes[2] = {0, 0};
    int length = textcode::shiftJisVariant(codePoint, bytes);
    ASSERT_GT(length, 0) << codePoint;
    char converted[8];
    int32_t convertedLength =
        platform::convertUtf8ToShiftJis(utf8Of(codePoint).c_str(), converted, sizeof converted);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(length)),
              std::string(converted, static_cast<size_t>(convertedLength)))
        << codePoint;
  }
}

TEST(ShiftJisVariantsTest, OtherCharactersAreNotVariants) {
  unsigned char bytes[2] = {0, 0};
  EXPECT_EQ(textcode::shiftJisVariant(0xFF5E, bytes), 0);  // FULLWIDTH TILDE maps as it is
  EXPECT_EQ(textcode::shiftJisVariant('A', bytes), 0);
  EXPECT_EQ(textcode::shiftJisVariant(0x1F600, bytes), 0);
}

}  // namespace
