// Conversions between UTF-8 and Shift_JIS for the tests, with the system's
// code-page conversions. A byte or character that cannot be converted
// becomes "?".
#include <string>

#include "platform/platform.h"
#include "support/page_generator.h"

// clang-format off
#include <windows.h>
// clang-format on

namespace {

std::string convert(unsigned fromCodePage, unsigned toCodePage, const std::string& input) {
  if (input.empty()) return std::string();
  int wideLength = MultiByteToWideChar(fromCodePage, 0, input.data(),
                                       static_cast<int>(input.size()), nullptr, 0);
  if (wideLength <= 0) return std::string();
  std::wstring wide(static_cast<size_t>(wideLength), L'\0');
  MultiByteToWideChar(fromCodePage, 0, input.data(), static_cast<int>(input.size()), wide.data(),
                      wideLength);
  int length =
      WideCharToMultiByte(toCodePage, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
  std::string output(static_cast<size_t>(length > 0 ? length : 0), '\0');
  WideCharToMultiByte(toCodePage, 0, wide.data(), wideLength, output.data(), length, nullptr,
                      nullptr);
  return output;
}

}  // namespace

std::string utf8ToShiftJis(const std::string& utf8) { return convert(CP_UTF8, 932, utf8); }

std::string shiftJisToUtf8(const std::string& shiftJis) { return convert(932, CP_UTF8, shiftJis); }
