// Settings files (profile reader).
#ifndef TARLOX_PLATFORM_PROFILE_H_
#define TARLOX_PLATFORM_PROFILE_H_

#include <cstdint>

namespace platform {

// Value of `key` in `section` of the INI file at `path` into `out` (at most
// capacity - 1 bytes and a NUL), or `defaultText` when the file, the section
// or the key is missing. Returns the number of bytes stored.
int readProfileString(const char* section, const char* key, const char* defaultText, char* out,
                      int capacity, const char* path);
// Integer value of `key`: blanks, an optional sign and leading decimal digits
// (no digits: 0), as the 32-bit unsigned value of that number; `defaultValue`
// when the file, the section or the key is missing.
uint32_t readProfileInt(const char* section, const char* key, int defaultValue, const char* path);

}  // namespace platform

#endif  // TARLOX_PLATFORM_PROFILE_H_
