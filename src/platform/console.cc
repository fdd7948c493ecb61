// Formatted console output, the same on every host: the text is formatted
// first, then written (and converted where needed) as one piece.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace platform {

void consolePrintf(FILE* stream, const char* format, ...) {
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
