// libFuzzer target that holds the UTF-8 to Shift_JIS conversion, with its
// ASCII shortcut, to the plain conversion that sends every byte through the
// system's converter: for arbitrary bytes, NUL bytes included, and rooms
// from none to ample, both forms must leave exactly the same bytes in the
// whole buffer and return the same length.
//
// The first two bytes of the input choose a room; the rest is the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/convert_reference.h"
#include "platform/platform.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

constexpr size_t kGuardBytes = 8;

struct Converted {
  int32_t stored;
  std::vector<char> buffer;  // the room and the guard bytes after it
};

enum class Form { kFast, kFastNulTerminated, kPlain };

Converted convert(Form form, const char* text, int32_t length, int32_t capacity) {
  Converted result{0, std::vector<char>(static_cast<size_t>(capacity) + kGuardBytes, '\xEE')};
  char* out = result.buffer.data();
  switch (form) {
    case Form::kFast:
      result.stored = platform::convertUtf8ToShiftJis(text, length, out, capacity);
      break;
    case Form::kFastNulTerminated:
      result.stored = platform::convertUtf8ToShiftJis(text, out, capacity);
      break;
    case Form::kPlain:
      result.stored = platform::convertUtf8ToShiftJisPlain(text, length, out, capacity);
      break;
  }
  return result;
}

void expectSame(const Converted& fast, const Converted& plain) {
  check(fast.stored == plain.stored);
  check(fast.buffer == plain.buffer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 20)) return 0;
  const unsigned selector = static_cast<unsigned>(data[0]) << 8 | data[1];
  const size_t textSize = size - 2;
  // The text on the heap with one byte more for the NUL-terminated form,
  // so that AddressSanitizer sees any read past the end.
  char* text = static_cast<char*>(std::malloc(textSize + 1));
  if (textSize > 0) std::memcpy(text, data + 2, textSize);
  text[textSize] = '\0';
  const int32_t length = static_cast<int32_t>(textSize);
  const int32_t nulTerminatedLength = static_cast<int32_t>(std::strlen(text));

  // Rooms: ample (each byte gives at most two), one chosen by the input
  // anywhere from nothing to ample, and none at all.
  const int32_t ample = static_cast<int32_t>(2 * textSize + 1);
  const int32_t chosen = static_cast<int32_t>(selector % (2 * textSize + 2));
  for (int32_t capacity : {ample, chosen, 0}) {
    const Converted plain = convert(Form::kPlain, text, length, capacity);
    expectSame(convert(Form::kFast, text, length, capacity), plain);
    // The NUL-terminated form converts up to the first NUL.
    expectSame(convert(Form::kFastNulTerminated, text, 0, capacity),
               nulTerminatedLength == length
                   ? plain
                   : convert(Form::kPlain, text, nulTerminatedLength, capacity));
  }
  std::free(text);
  return 0;
}
