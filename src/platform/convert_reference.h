// The conversion without its ASCII shortcut: every byte goes through the
// system's converter, as before the shortcut existed. Fuzzing holds the
// fast conversion to it, byte for byte.
#ifndef TARLOX_PLATFORM_CONVERT_REFERENCE_H_
#define TARLOX_PLATFORM_CONVERT_REFERENCE_H_

#include <cstdint>

namespace platform {

// Same contract as the length-taking convertUtf8ToShiftJis in platform.h.
int32_t convertUtf8ToShiftJisPlain(const char* utf8, int32_t length, char* out,
                                   int32_t outCapacity);

}  // namespace platform

#endif  // TARLOX_PLATFORM_CONVERT_REFERENCE_H_
