// How paths are spelled: the separators and drives of each host, as rules
// any host can apply to any text. Paths are UTF-8 on every host, so no byte
// of a character other than ASCII is ever taken for a separator.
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
};
constexpr PathRules kWindowsPathRules = {'\\', '/', true};
constexpr PathRules kPosixPathRules = {'/', '\0', false};

// The first separator in `text`, or null.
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
