// Console output.
#ifndef TARLOX_PLATFORM_CONSOLE_H_
#define TARLOX_PLATFORM_CONSOLE_H_

#include <cstdio>

namespace platform {

// Writes Shift_JIS text to stdout or stderr. Where the console expects UTF-8
// (POSIX with a UTF-8 locale) the text is converted on the way out.
void consoleWrite(FILE* stream, const char* shiftJisText);
// Formats with the C library's rules, then writes as consoleWrite does.
void consolePrintf(FILE* stream, const char* format, ...)
#if defined(__GNUC__) || defined(__clang__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

}  // namespace platform

#endif  // TARLOX_PLATFORM_CONSOLE_H_
