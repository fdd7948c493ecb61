#include "net/buffer_growth.h"

#include <gtest/gtest.h>

namespace {

TEST(BufferGrowthTest, CapacityForTheReceivedLength) {
  struct Case {
    int64_t receivedLength;
    int32_t capacity;
    int32_t needed;
  };
  const Case cases[] = {
      {0, 10000000, 10000000},
      {65536, 10000000, 10000000},
      {6666666, 10000000, 10000000},  // t = 9,999,999: still below
      {6666667, 10000000, 15000000},  // t = 10,000,000
      {6676384, 10000000, 15021864},  // t = 10,014,576
      {6666667, 15000000, 15000000},  // a grown size stays
      {10000000, 15000000, 22500000},
      {7, 10, 15},  // t = 10: growth on reaching the capacity
      {1, 1, 1},    // t = 1 (3 / 2): nothing left to add to
      // Near the top of the signed 32-bit range: the exact size where it
      // fits, else the largest size, else no size at all.
      {954437176, 1431655764, 2147483646},   // t = 1,431,655,764
      {954437177, 1431655764, 2147483647},   // (3 * t) / 2 = 2,147,483,647 exactly
      {1000000000, 1500000000, 2147483647},  // 2,250,000,000 would not fit
      {1431655764, 2147483647, 2147483647},  // t = 2,147,483,646
      {1431655765, 2147483647, -1},          // t = 2,147,483,647
      {5000000000LL, 2147483647, -1},        // no overflow in the arithmetic
  };
  for (const Case& c : cases) {
    EXPECT_EQ(answerCapacityFor(c.receivedLength, c.capacity), c.needed) << c.receivedLength;
  }
}

}  // namespace
