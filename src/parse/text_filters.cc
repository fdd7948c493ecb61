// The three in-place text filters and the number conversions of the weekly
// page parser.
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

#include "parse/number_text.h"
#include "parse/week_page_parser.h"

namespace {

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// The bytes that the C library's isspace accepts in the "C" locale.
bool isCBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Steps over leading blanks and one sign, as the C library's conversions do.
const char* skipBlanksAndSign(const char* p, bool* negative) {
  while (isCBlank(*p)) ++p;
  *negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  return p;
}

// A price has a few digits: up to 15 of them make an integer below 2^53
// and up to 22 decimals a power of ten that a double holds exactly, so
// one division, which rounds correctly, gives the very double from_chars
// gives, at a small part of its cost. Both readings of a decimal go through
// here, so that they cannot differ in a bit.
constexpr int kExactDigits = 15;
// At namespace scope, so that no call builds the table anew on the stack.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
double scaledDecimal(uint64_t digits, int decimals) {
  return static_cast<double>(digits) / kPowersOfTen[decimals];
}

}  // namespace

void blankNonDigits(char* text) {
  for (char* p = text; *p != '\0'; ++p) {
    if (!isAsciiDigit(*p)) *p = ' ';
  }
}

void keepDigitsAndPoint(char* text) {
  char* kept = text;
  for (const char* p = text; *p != '\0'; ++p) {
    if (isAsciiDigit(*p) || *p == '.') *kept++ = *p;
  }
  *kept = '\0';
}

void stripSignsAndCommas(char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '+') ++p;
  char* kept = text;
  for (; *p != '\0'; ++p) {
    if (*p == ' ') break;
    if (*p != ',') *kept++ = *p;
  }
  *kept = '\0';
}

double decimalFromText(const char* text) {
  bool negative;
  const char* p = skipBlanksAndSign(text, &negative);
  // The longest leading part made of digits, at most one point, digits.
  const char* start = p;
  bool nonzeroBeforePoint = false;
  while (isAsciiDigit(*p)) {
    nonzeroBeforePoint |= *p != '0';
    ++p;
  }
  if (*p == '.') {
    ++p;
    while (isAsciiDigit(*p)) ++p;
  }
  double value = 0.0;
  uint64_t digits = 0;
  int digitCount = 0;
  int decimals = 0;
  bool afterPoint = false;
  for (const char* q = start; q < p; ++q) {
    if (*q == '.') {
      afterPoint = true;
      continue;
    }
    digits = digits * 10 + static_cast<uint64_t>(*q - '0');
    ++digitCount;
    if (afterPoint) ++decimals;
  }
  if (digitCount > 0 && digitCount <= kExactDigits) {
    value = scaledDecimal(digits, decimals);
    return negative ? -value : value;
  }
  std::from_chars_result result = std::from_chars(start, p, value, std::chars_format::fixed);
  if (result.ec == std::errc::result_out_of_range) {
    // Too large (a nonzero integer part) or too small, as strtod reports it.
    value = nonzeroBeforePoint ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (result.ec != std::errc()) {
    value = 0.0;  // no digit at all, such as "" or "."
  }
  return negative ? -value : value;
}

int32_t integerFromText(const char* text) {
  bool negative;
  const char* p = skipBlanksAndSign(text, &negative);
  // The magnitude stops growing once it is past every 32-bit value; the
  // remaining digits are read and ignored.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t magnitude = 0;
  for (; isAsciiDigit(*p); ++p) {
    if (magnitude <= kLimit) magnitude = magnitude * 10 + (*p - '0');
  }
  if (negative) {
    return magnitude >= kLimit ? std::numeric_limits<int32_t>::min()
                               : static_cast<int32_t>(-magnitude);
  }
  return magnitude >= kLimit ? std::numeric_limits<int32_t>::max()
                             : static_cast<int32_t>(magnitude);
}

bool decimalFromCellText(const char* begin, const char* end, double* value) {
  // 32 bytes hold at most 32 digits: the loop needs no other bound, and a
  // longer text has too many digits or other bytes anyway.
  if (end - begin > 32) return false;
  uint64_t digits = 0;  // wraps past 20 digits, but is then not used
  int digitCount = 0;
  int digitsBeforePoint = -1;  // none while no point was met
  for (const char* p = begin; p < end; ++p) {
    unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
    if (digit < 10) {
      digits = digits * 10 + digit;
      ++digitCount;
    } else if (*p == '.') {
      if (digitsBeforePoint >= 0) return false;  // decimalFromText stops at the second
      digitsBeforePoint = digitCount;
    } else if (*p != ',') {
      return false;  // a sign, a blank, a unit: the filters' business
    }
  }
  // No digit at all goes through from_chars in decimalFromText.
  if (digitCount == 0 || digitCount > kExactDigits) return false;
  int decimals = digitsBeforePoint < 0 ? 0 : digitCount - digitsBeforePoint;
  *value = scaledDecimal(digits, decimals);
  return true;
}

bool integerFromCellText(const char* begin, const char* end, int32_t* value) {
  // At most 18 digits: the magnitude stays far below 2^64.
  if (end - begin > 18) return false;
  uint64_t magnitude = 0;
  const char* p = begin;
  // integerFromText stops at the first point that the filters keep; the
  // commas before it are gone by then.
  for (; p < end && *p != '.'; ++p) {
    if (isAsciiDigit(*p)) {
      magnitude = magnitude * 10 + static_cast<uint64_t>(*p - '0');
    } else if (*p != ',') {
      return false;
    }
  }
  for (; p < end; ++p) {
    if (!isAsciiDigit(*p) && *p != '.' && *p != ',') return false;
  }
  constexpr uint64_t kMax = std::numeric_limits<int32_t>::max();
  *value = static_cast<int32_t>(magnitude > kMax ? kMax : magnitude);
  return true;
}
