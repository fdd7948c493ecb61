// How large the answer buffers must be for the bytes received so far.
#ifndef TARLOX_NET_BUFFER_GROWTH_H_
#define TARLOX_NET_BUFFER_GROWTH_H_

#include <cstdint>

// The capacity the buffers need once `receivedLength` bytes are in them:
// `capacity` itself while it is more than one and a half times the length;
// else, with t = (3 * length) / 2, the grown size (3 * t) / 2, or the
// largest signed 32-bit size where that is beyond it but still above t;
// -1 when no signed 32-bit size is above t.
int32_t answerCapacityFor(int64_t receivedLength, int32_t capacity);

#endif  // TARLOX_NET_BUFFER_GROWTH_H_
