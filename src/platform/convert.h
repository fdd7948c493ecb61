// Text conversion.
#ifndef TARLOX_PLATFORM_CONVERT_H_
#define TARLOX_PLATFORM_CONVERT_H_

#include <cstdint>

namespace platform {

// Converts the NUL-terminated UTF-8 text `utf8` into Shift_JIS (code page
// 932) in `out`, NUL-terminated, never writing more than `outCapacity`
// bytes. A character without a Shift_JIS form becomes the geta mark (0x81
// 0xAC), an invalid UTF-8 byte becomes '?', and conversion always runs on to
// the end of the input or of the room. Returns the number of bytes stored
// before the NUL.
int32_t convertUtf8ToShiftJis(const char* utf8, char* out, int32_t outCapacity);
// The same for the `length` bytes at `utf8`, which may hold NUL bytes: each
// becomes '?', as an invalid byte does, and the conversion goes on after it.
// A negative length converts nothing.
int32_t convertUtf8ToShiftJis(const char* utf8, int32_t length, char* out, int32_t outCapacity);

}  // namespace platform

#endif  // TARLOX_PLATFORM_CONVERT_H_
