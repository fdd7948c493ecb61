#include "text/path_spelling.h"

namespace textcode {

bool isPathSeparator(char byte, const PathRules& rules) {
  return byte == rules.separator || (rules.otherSeparator != '\0' && byte == rules.otherSeparator);
}

namespace {

// Where the character that starts at `text` ends.
const char* nextCharacter(const char* text, const PathRules& rules) {
  if (rules.shiftJisNames && isShiftJisLeadByte(static_cast<unsigned char>(text[0])) &&
      text[1] != '\0') {
    return text + 2;
  }
  return text + 1;
}

}  // namespace

const char* findPathSeparator(const char* text, const PathRules& rules) {
  for (const char* p = text; *p != '\0'; p = nextCharacter(p, rules)) {
    if (isPathSeparator(*p, rules)) return p;
  }
  return nullptr;
}

bool endsWithPathSeparator(const char* text, const PathRules& rules) {
  const char* last = nullptr;
  for (const char* p = text; *p != '\0'; p = nextCharacter(p, rules)) last = p;
  return last != nullptr && isPathSeparator(*last, rules);
}

}  // namespace textcode
