/*
 * Finds separators in a path and rewrites a path in a host's own spelling, under rules the caller
 * passes in. The other functions all ask isPathSeparator, so a change there reaches each of them,
 * and nothing is kept between calls.
 */
#include "text/path_spelling.h"

namespace textcode {

bool isPathSeparator(char byte, const PathRules& rules) {
  return byte == rules.separator || (rules.otherSeparator != '\0' && byte == rules.otherSeparator);
}

// Paths are UTF-8, whose bytes beyond ASCII are never a separator's: the
// bytes are looked at one by one.

const char* findPathSeparator(const char* text, const PathRules& rules) {
  for (const char* p = text; *p != '\0'; ++p) {
    if (isPathSeparator(*p, rules)) return p;
  }
  return nullptr;
}

bool endsWithPathSeparator(const char* text, const PathRules& rules) {
  const char* last = nullptr;
  for (const char* p = text; *p != '\0'; ++p) last = p;
  return last != nullptr && isPathSeparator(*last, rules);
}

std::string pathAsUsed(const char* path, const PathRules& rules, int drive) {
  std::string used;
  const char* p = path;
  if (isPathSeparator(p[0], rules)) {
    // With drives, \\server keeps both separators and gets no drive letter, while \quotes with
    // drive 3 becomes C:\quotes.
    if (rules.hasDrives && isPathSeparator(p[1], rules)) {
      used.assign(2, rules.separator);
      p += 2;
    } else if (rules.hasDrives && drive >= 1 && drive <= 26) {
      used += static_cast<char>('A' + drive - 1);
      used += ':';
    }
  }
  // True after a network path's opening pair, so a third separator in a row is dropped; false
  // after "C:", whose root separator must still be written.
  bool afterSeparator = !used.empty() && used.back() == rules.separator;
  while (*p != '\0') {
    const char* next = p + 1;
    if (isPathSeparator(*p, rules)) {
      if (!afterSeparator) used += rules.separator;
      afterSeparator = true;
    } else {
      used.append(p, static_cast<size_t>(next - p));
      afterSeparator = false;
    }
    p = next;
  }
  return used;
}

}  // namespace textcode
