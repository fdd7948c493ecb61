/*
 * Decodes one sequence by letting the lead byte fix the length and the range of the second byte,
 * then gathering six bits from each byte that follows.
 */
#include "text/utf8_sequence.h"

namespace textcode {

int utf8SequenceLength(const unsigned char* text, size_t available, uint32_t* codePoint) {
  if (available == 0) return 0;
  unsigned char lead = text[0];
  if (lead < 0x80) {
    *codePoint = lead;
    return 1;
  }
  int length;
  uint32_t value;
  // The smallest second byte each lead allows rules out overlong forms,
  // surrogates and values beyond U+10FFFF in one comparison.
  unsigned char secondLow = 0x80;
  unsigned char secondHigh = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    // E0 80 80 would be an overlong form; E0 A0 80, the first one allowed, is U+0800.
    if (lead == 0xE0) secondLow = 0xA0;
    if (lead == 0xED) secondHigh = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) secondLow = 0x90;
    if (lead == 0xF4) secondHigh = 0x8F;
  } else {
    // Continuation bytes, C0, C1 and leads from F5 up end here.
    return 0;
  }
  // Must come before text[1] is read. On this and every other 0 return, `codePoint` is left
  // unwritten.
  if (available < static_cast<size_t>(length)) return 0;
  if (text[1] < secondLow || text[1] > secondHigh) return 0;
  // For E3 81 82 the value goes from 3 to 0xC1 here, then to 0x3042 in the loop.
  value = (value << 6) | (text[1] & 0x3F);
  for (int i = 2; i < length; ++i) {
    if ((text[i] & 0xC0) != 0x80) return 0;
    value = (value << 6) | (text[i] & 0x3F);
  }
  *codePoint = value;
  return length;
}

}  // namespace textcode
