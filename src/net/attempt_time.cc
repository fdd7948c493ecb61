/*
 * Turns the attempt's fixed deadline into a fresh remaining time before each wait.
 */
#include "net/attempt_time.h"

#include <algorithm>
#include <climits>

int timeLeftMs(const AttemptTime& time) {
  if (time.deadlineMs == 0) return -1;
  uint64_t now = time.clock();
  // Tested before the subtraction, which is unsigned and would wrap past the deadline.
  if (now >= time.deadlineMs) return 0;
  return static_cast<int>(std::min<uint64_t>(time.deadlineMs - now, INT_MAX));
}

bool waitForSocketInTime(const AttemptTime& time, platform::SocketHandle socketHandle,
                         bool forWriting) {
  int left = timeLeftMs(time);
  if (left == 0) return false;
  return time.socketWaiter(socketHandle, forWriting, left < 0 ? INT_MAX : left) == 1;
}
