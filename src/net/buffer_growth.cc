/*
 * Computes in 64 bits and narrows only after the int32 limit is checked.
 */
#include "net/buffer_growth.h"

#include <limits>

int32_t answerCapacityFor(int64_t receivedLength, int32_t capacity) {
  constexpr int64_t kLargest = std::numeric_limits<int32_t>::max();
  int64_t threshold = 3 * receivedLength / 2;
  if (threshold < capacity) return capacity;
  if (threshold >= kLargest) return -1;
  // 1000 bytes received give threshold 1500, so capacity 1500 grows to 2250.
  int64_t grown = 3 * threshold / 2;
  return static_cast<int32_t>(grown > kLargest ? kLargest : grown);
}
