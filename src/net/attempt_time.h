// The one time limit of a download attempt, which every step of the
// connection (the socket, a proxy's tunnel, TLS, the answer) shares.
#ifndef TARLOX_NET_ATTEMPT_TIME_H_
#define TARLOX_NET_ATTEMPT_TIME_H_

#include <cstdint>

#include "platform/platform.h"

struct AttemptTime {
  uint64_t deadlineMs = 0;  // on `clock`; 0: no limit
  uint64_t (*clock)() = platform::monotonicMilliseconds;
  int (*socketWaiter)(platform::SocketHandle socketHandle, bool forWriting,
                      int timeoutMs) = platform::waitForSocket;
};

// Milliseconds left before the deadline: 0 when it has passed, -1 when
// there is no limit.
int timeLeftMs(const AttemptTime& time);

// Waits until the socket can be read (or written), at most until the
// deadline. False when the time ran out or the wait failed.
bool waitForSocketInTime(const AttemptTime& time, platform::SocketHandle socketHandle,
                         bool forWriting);

#endif  // TARLOX_NET_ATTEMPT_TIME_H_
