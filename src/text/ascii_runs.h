// Finds where ASCII starts and stops in UTF-8 text, sixteen bytes at a time
// where the processor has SSE2 (every x86-64 one), eight elsewhere, for the
// converters' shortcut: ASCII is the same in Shift_JIS, so only the
// runs between it need the system's converter.
#ifndef TARLOX_TEXT_ASCII_RUNS_H_
#define TARLOX_TEXT_ASCII_RUNS_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace textcode {

namespace ascii_runs_detail {

constexpr uint64_t kEveryByte = 0x0101010101010101u;
constexpr uint64_t kTopBits = 0x8080808080808080u;

inline uint64_t loadWord(const unsigned char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

}  // namespace ascii_runs_detail

// Length of the run of ASCII bytes other than NUL at the start of `text`
// (NUL needs the converters' care: it shows as '?').
inline size_t asciiRunLength(const unsigned char* text, size_t length) {
  using namespace ascii_runs_detail;
  size_t run = 0;
#if defined(__SSE2__)
  // A mask bit for each byte with its top bit set or that is NUL; the first
  // one ends the run.
  const __m128i zero = _mm_setzero_si128();
  for (; length - run >= 16; run += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + run));
    unsigned stops = static_cast<unsigned>(_mm_movemask_epi8(bytes) |
                                           _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)));
    if (stops != 0) return run + static_cast<size_t>(__builtin_ctz(stops));
  }
#endif
  // Whole words while none of their bytes has its top bit set and none is
  // NUL (the second term has a top bit set in a word with a zero byte).
  for (; length - run >= 8; run += 8) {
    uint64_t word = loadWord(text + run);
    if (((word | ((word - kEveryByte) & ~word)) & kTopBits) != 0) break;
  }
  while (run < length && text[run] != 0 && text[run] < 0x80) ++run;
  return run;
}

// Length of the run of bytes from 0x80 up at the start of `text`. No
// well-formed sequence holds a byte below 0x80, so the run ends between
// characters, or at a fault that would have stopped the converter there
// anyway.
inline size_t otherRunLength(const unsigned char* text, size_t length) {
  using namespace ascii_runs_detail;
  size_t run = 0;
#if defined(__SSE2__)
  for (; length - run >= 16; run += 16) {
    unsigned high = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + run))));
    if (high != 0xFFFF) return run + static_cast<size_t>(__builtin_ctz(~high));
  }
#endif
  for (; length - run >= 8; run += 8) {
    if ((loadWord(text + run) & kTopBits) != kTopBits) break;
  }
  while (run < length && text[run] >= 0x80) ++run;
  return run;
}

}  // namespace textcode

#endif  // TARLOX_TEXT_ASCII_RUNS_H_
