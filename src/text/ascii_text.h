// ASCII rules for protocol words and setting values (header names,
// schemes, "none"), where the locale must not count.
#ifndef TARLOX_TEXT_ASCII_TEXT_H_
#define TARLOX_TEXT_ASCII_TEXT_H_

#include <cstddef>
#include <string_view>

namespace textcode {

inline char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Without the blanks (spaces, tabs, line ends) around it.
inline std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace textcode

#endif  // TARLOX_TEXT_ASCII_TEXT_H_
