// Finds where ASCII starts and stops in UTF-8 text, eight bytes at a time,
// for the converters' shortcut: ASCII is the same in Shift_JIS, so only the
// runs between it need the system's converter.
#ifndef TARLOX_TEXT_ASCII_RUNS_H_
#define TARLOX_TEXT_ASCII_RUNS_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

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
  for (; length - run >= 8; run += 8) {
    if ((loadWord(text + run) & kTopBits) != kTopBits) break;
  }
  while (run < length && text[run] >= 0x80) ++run;
  return run;
}

}  // namespace textcode

#endif  // TARLOX_TEXT_ASCII_RUNS_H_
