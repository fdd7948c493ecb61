// Console output on POSIX: the program's texts are Shift_JIS; a terminal
// whose locale is UTF-8 gets them converted.
#include <iconv.h>
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace platform {
namespace {

// The character set of LC_CTYPE as the environment sets it: LC_ALL wins,
// then LC_CTYPE, then LANG.
bool consoleWantsUtf8() {
  const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  const char* locale = nullptr;
  for (const char* name : names) {
    const char* value = std::getenv(name);
    if (value && *value) {
      locale = value;
      break;
    }
  }
  if (!locale) return false;
  const char* codeset = std::strchr(locale, '.');
  if (!codeset) return false;
  ++codeset;
  size_t length = std::strcspn(codeset, "@");
  return (length == 5 && strncasecmp(codeset, "utf-8", 5) == 0) ||
         (length == 4 && strncasecmp(codeset, "utf8", 4) == 0);
}

std::string toUtf8(const char* text, size_t length) {
  std::string out;
  iconv_t converter = iconv_open("UTF-8", "CP932");
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::string(text, length);
  char* in = const_cast<char*>(text);
  size_t inLeft = length;
  char chunk[1024];
  while (inLeft > 0) {
    char* outPtr = chunk;
    size_t outLeft = sizeof chunk;
    size_t result = iconv(converter, &in, &inLeft, &outPtr, &outLeft);
    out.append(chunk, static_cast<size_t>(outPtr - chunk));
    if (result == static_cast<size_t>(-1) && errno != E2BIG) {
      // A byte that is no Shift_JIS: show it as a question mark and go on.
      out.push_back('?');
      ++in;
      --inLeft;
    }
  }
  iconv_close(converter);
  return out;
}

}  // namespace

void consoleWrite(FILE* stream, const char* shiftJisText) {
  size_t length = std::strlen(shiftJisText);
  if (consoleWantsUtf8()) {
    std::string converted = toUtf8(shiftJisText, length);
    std::fwrite(converted.data(), 1, converted.size(), stream);
  } else {
    std::fwrite(shiftJisText, 1, length, stream);
  }
  std::fflush(stream);
}

// Names are bytes here: the Shift_JIS text shows them as every stream does.
void consoleWrite(FILE* stream, const ConsoleText& text) { consoleWrite(stream, text.shiftJis.c_str()); }

}  // namespace platform
