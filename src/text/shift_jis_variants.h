// Characters that Shift_JIS text from JIS-minded sources uses but that the
// Windows code page 932 table leaves out, so that every converter gives
// them the same bytes.
#ifndef TARLOX_TEXT_SHIFT_JIS_VARIANTS_H_
#define TARLOX_TEXT_SHIFT_JIS_VARIANTS_H_

#include <cstdint>

namespace textcode {

// Stores the Shift_JIS form of `codePoint` in `out` and returns its length
// (1 or 2) when it is one of these characters; returns 0 otherwise.
int shiftJisVariant(uint32_t codePoint, unsigned char out[2]);

}  // namespace textcode

#endif  // TARLOX_TEXT_SHIFT_JIS_VARIANTS_H_
