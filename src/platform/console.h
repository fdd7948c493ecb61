// Console output.
#ifndef TARLOX_PLATFORM_CONSOLE_H_
#define TARLOX_PLATFORM_CONSOLE_H_

#include <cstdarg>
#include <cstdio>
#include <string>

namespace platform {

// Writes Shift_JIS text to stdout or stderr. Where the console expects UTF-8
// (POSIX with a UTF-8 locale) the text is converted on the way out.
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
