#include "text/shift_jis_variants.h"

namespace textcode {

namespace {

struct Variant {
  uint32_t codePoint;
  unsigned char bytes[2];
  int length;
};

// The JIS X 0208 mappings of these characters, where code page 932 maps the
// same bytes to a full-width or other look-alike instead.
constexpr Variant kVariants[] = {
    {0x00A2, {0x81, 0x91}, 2},  // CENT SIGN, as FULLWIDTH CENT SIGN
    {0x00A3, {0x81, 0x92}, 2},  // POUND SIGN, as FULLWIDTH POUND SIGN
    {0x00A5, {0x5C, 0x00}, 1},  // YEN SIGN, as the JIS Roman yen
    {0x00AC, {0x81, 0xCA}, 2},  // NOT SIGN, as FULLWIDTH NOT SIGN
    {0x2014, {0x81, 0x5C}, 2},  // EM DASH, as HORIZONTAL BAR
    {0x2016, {0x81, 0x61}, 2},  // DOUBLE VERTICAL LINE, as PARALLEL TO
    {0x203E, {0x7E, 0x00}, 1},  // OVERLINE, as the JIS Roman overline
    {0x2212, {0x81, 0x7C}, 2},  // MINUS SIGN, as FULLWIDTH HYPHEN-MINUS
    {0x301C, {0x81, 0x60}, 2},  // WAVE DASH, as FULLWIDTH TILDE
};

}  // namespace

int shiftJisVariant(uint32_t codePoint, unsigned char out[2]) {
  for (const Variant& variant : kVariants) {
    if (variant.codePoint == codePoint) {
      out[0] = variant.bytes[0];
      out[1] = variant.bytes[1];
      return variant.length;
    }
  }
  return 0;
}

}  // namespace textcode
