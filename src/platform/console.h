// Console output.
#ifndef TARLOX_PLATFORM_CONSOLE_H_
#define TARLOX_PLATFORM_CONSOLE_H_

#include <cstdarg>
#include <cstdio>
#include <string>

namespace platform {

// Writes Shift_JIS text to stdout or stderr. On POSIX the text goes out in
// the character set of the locale (LC_ALL, LC_CTYPE, LANG): unchanged for a
// Shift_JIS locale, UTF-8 for a UTF-8 one and for the C locale or none,
// converted for any other the system's converter knows, a character the
// set lacks shown as one '?'.
void consoleWrite(FILE* stream, const char* shiftJisText);
// Formats with the C library's rules, then writes as consoleWrite does, in
// one piece.
#if defined(__GNUC__) || defined(__clang__)
__attribute__((format(printf, 2, 3)))
#endif
inline void consolePrintf(FILE* stream, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list copy;
  va_copy(copy, arguments);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length >= 0) {
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    consoleWrite(stream, text.c_str());
  }
  va_end(arguments);
}

}  // namespace platform

#endif  // TARLOX_PLATFORM_CONSOLE_H_
