// How paths are spelled: the separators and the Shift_JIS names of Windows,
// as rules any host can apply to any text.
#ifndef TARLOX_TEXT_PATH_SPELLING_H_
#define TARLOX_TEXT_PATH_SPELLING_H_

#include <string>

namespace textcode {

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
// Whether `byte` separates under `rules`.
bool isPathSeparator(char byte, const PathRules& rules);
// `path` as the host takes it, so that messages name the place a run used
// rather than the value as typed: every separator the host's own, a run of
// separators one (only at the start do two stay two: under drives, a
// network path), and under drives a leading separator without a drive
// given the current drive `drive` (1 for A to 26 for Z; 0: none known).
std::string pathAsUsed(const char* path, const PathRules& rules, int drive);

}  // namespace textcode

#endif  // TARLOX_TEXT_PATH_SPELLING_H_
