// Reads one character of UTF-8 text, for converters that must tell a
// character the target cannot show from bytes that are not UTF-8 at all.
#ifndef TARLOX_TEXT_UTF8_SEQUENCE_H_
#define TARLOX_TEXT_UTF8_SEQUENCE_H_

#include <cstddef>
#include <cstdint>

namespace textcode {

// Length (1 to 4) of the well-formed UTF-8 sequence that starts at `text`,
// looking at no more than `available` bytes, with its code point in
// `codePoint`; 0 when the bytes there are not a well-formed sequence
// (stray continuation byte, overlong form, surrogate, beyond U+10FFFF, cut
// short).
int utf8SequenceLength(const unsigned char* text, size_t available, uint32_t* codePoint);

}  // namespace textcode

#endif  // TARLOX_TEXT_UTF8_SEQUENCE_H_
