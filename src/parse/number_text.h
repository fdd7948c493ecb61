// Number conversions of the weekly page parser, written so
// that they do not depend on the C locale: the decimal point is always ".".
#ifndef TARLOX_PARSE_NUMBER_TEXT_H_
#define TARLOX_PARSE_NUMBER_TEXT_H_

#include <cstdint>

// The C library's atof with "." as the decimal point, for the texts that
// reach it (digits and points, after keepDigitsAndPoint): reads the longest
// leading part of the form digits, at most one point, digits, and ignores the
// rest. An empty text, or one that begins with no such part, gives 0; a
// number too large for a double gives +infinity and one too small gives 0,
// as atof does. Leading blanks and a sign are accepted as atof accepts them;
// exponents, hexadecimal forms, "inf" and "nan" are not read.
double decimalFromText(const char* text);

// The C library's atol in base 10 with the result clamped to 32 bits, the
// same whatever the width of `long`: skips leading blanks (space, \t, \n, \v,
// \f, \r), takes one optional sign, reads the digits and stops at the first
// other byte. No digit gives 0; a number above 2,147,483,647 gives
// 2,147,483,647 and one below -2,147,483,648 gives -2,147,483,648.
int32_t integerFromText(const char* text);

// A value cell's text [begin, end) read as keepDigitsAndPoint and then
// decimalFromText read it, in one pass and without a copy, where the text has
// the usual form of a price: at most 32 bytes of digits and commas with at
// most one point, and one to fifteen digits. Returns false, and leaves
// `*value` alone, for any other text, which the caller reads the long way.
bool decimalFromCellText(const char* begin, const char* end, double* value);

// A volume cell's text [begin, end) read as keepDigitsAndPoint,
// stripSignsAndCommas and then integerFromText read it, where the text is at
// most 18 bytes of digits, commas and points. Returns false, and leaves
// `*value` alone, for any other text.
bool integerFromCellText(const char* begin, const char* end, int32_t* value);

#endif  // TARLOX_PARSE_NUMBER_TEXT_H_
