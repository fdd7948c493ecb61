// Console output.
#ifndef TARLOX_PLATFORM_CONSOLE_H_
#define TARLOX_PLATFORM_CONSOLE_H_

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/convert.h"

namespace platform {

// Writes Shift_JIS text to stdout or stderr. On POSIX the text goes out in
// the character set of the locale (LC_ALL, LC_CTYPE, LANG): unchanged for a
// Shift_JIS locale, UTF-8 for a UTF-8 one and for the C locale or none,
// converted for any other the system's converter knows, a character the
// set lacks shown as one '?'.
void consoleWrite(FILE* stream, const char* shiftJisText);

// A console text with host values (paths) put into it. `shiftJis` is the
// whole text as a Shift_JIS stream (a file, a pipe, the run log) shows it,
// each value as shiftJisFromHostText gives it: a character Shift_JIS lacks
// as 〓. `values` says where each value lies in that text and what it is,
// so that a console that takes Unicode can show the name itself.
struct ConsoleText {
  struct Value {
    size_t at;      // offset of the value's Shift_JIS form in `shiftJis`
    size_t length;  // its length there
    std::string hostText;
  };
  std::string shiftJis;
  std::vector<Value> values;

  ConsoleText() = default;
  ConsoleText(std::string text) : shiftJis(std::move(text)) {}  // NOLINT: Shift_JIS as it is
  ConsoleText(const char* text) : shiftJis(text) {}              // NOLINT: the same
  ConsoleText& operator+=(const ConsoleText& more) {
    for (const Value& value : more.values) {
      values.push_back({shiftJis.size() + value.at, value.length, value.hostText});
    }
    shiftJis += more.shiftJis;
    return *this;
  }
};
// A host value (a path) as a console text.
inline ConsoleText hostValue(std::string_view hostText) {
  ConsoleText text(shiftJisFromHostText(hostText));
  text.values.push_back({0, text.shiftJis.size(), std::string(hostText)});
  return text;
}
// Writes `text` as consoleWrite does; a Windows console gets every value
// as it is, a character Shift_JIS lacks included, and every other byte of
// the text as the Shift_JIS text would show.
void consoleWrite(FILE* stream, const ConsoleText& text);
#ifdef _WIN32
// What a Windows console is given for `text`: the Shift_JIS parts from code
// page 932, the values from UTF-8.
std::wstring consoleUtf16(const ConsoleText& text);
#endif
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
