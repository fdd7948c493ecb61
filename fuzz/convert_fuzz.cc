// libFuzzer target for the UTF-8 to Shift_JIS conversion: arbitrary bytes,
// NUL bytes included, go to the length-taking form with a room chosen by
// the input. It asserts what the callers rely on: nothing is written past
// the room, the output is NUL-terminated and holds no other NUL, and for an
// input without NUL the NUL-terminated form gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

constexpr size_t kGuardBytes = 8;

// Converts with the given room into a buffer that has guard bytes after it.
std::string convert(const char* text, size_t size, int32_t capacity, bool nulTerminatedForm) {
  std::vector<char> out(static_cast<size_t>(capacity) + kGuardBytes, '\xEE');
  int32_t stored = nulTerminatedForm ? platform::convertUtf8ToShiftJis(text, out.data(), capacity)
                                     : platform::convertUtf8ToShiftJis(
                                           text, static_cast<int32_t>(size), out.data(), capacity);
  check(stored >= 0 && stored < capacity);
  check(out[static_cast<size_t>(stored)] == '\0');
  check(std::memchr(out.data(), '\0', static_cast<size_t>(stored)) == nullptr);
  for (size_t i = static_cast<size_t>(capacity); i < out.size(); ++i) check(out[i] == '\xEE');
  return std::string(out.data(), static_cast<size_t>(stored));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // The input on the heap with exactly one byte more for the NUL-terminated
  // form, so that AddressSanitizer sees any read past the end.
  char* text = static_cast<char*>(std::malloc(size + 1));
  std::memcpy(text, data, size);
  text[size] = '\0';

  // Rooms: ample (each byte gives at most two), and one chosen by the input.
  const int32_t ample = static_cast<int32_t>(2 * size + 1);
  const int32_t chosen = size > 0 ? static_cast<int32_t>(data[0] % (size + 2)) + 1 : 1;
  for (int32_t capacity : {ample, chosen}) {
    std::string converted = convert(text, size, capacity, false);
    if (std::memchr(text, '\0', size) == nullptr) {
      check(convert(text, size, capacity, true) == converted);
    }
  }
  std::free(text);
  return 0;
}
