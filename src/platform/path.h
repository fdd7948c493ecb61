// How paths are spelled: the separators, the longest path and the rules of
// each host.
#ifndef TARLOX_PLATFORM_PATH_H_
#define TARLOX_PLATFORM_PATH_H_

#ifndef _WIN32
#include <limits.h>
#endif

namespace platform {

// How one host spells paths. The folder walk takes the rules as a value so
// that each host's rules can be tried on any host.
struct PathRules {
  char separator;
  char otherSeparator;  // also separates; '\0': none
  bool hasDrives;       // drive letters and colons mean something
  bool shiftJisNames;   // names are Shift_JIS: a double-byte character is one
};
constexpr PathRules kWindowsPathRules = {'\\', '/', true, true};
constexpr PathRules kPosixPathRules = {'/', '\0', false, false};

// The first byte of a Shift_JIS double-byte character.
constexpr bool isShiftJisLeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// The first separator in `text`, or null. Under Shift_JIS rules the second
// byte of a double-byte character never counts, even when it is 0x5C.
const char* findPathSeparator(const char* text, const PathRules& rules);
// Whether the last character of `text` (not merely its last byte) is a
// separator.
bool endsWithPathSeparator(const char* text, const PathRules& rules);

#ifdef _WIN32
// MAX_PATH: the longest path, terminating NUL included.
constexpr int kPathLimit = 260;
constexpr char kPathSeparator = '\\';
constexpr bool kHasDrives = true;
constexpr PathRules kPathRules = kWindowsPathRules;
#else
constexpr int kPathLimit = PATH_MAX;
constexpr char kPathSeparator = '/';
constexpr bool kHasDrives = false;
constexpr PathRules kPathRules = kPosixPathRules;
#endif

}  // namespace platform

#endif  // TARLOX_PLATFORM_PATH_H_
