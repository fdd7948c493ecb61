// UTF-8 to Shift_JIS with the system's code page conversions (65001 to 932).
#include <cstring>
#include <string>

#include "platform/convert_reference.h"
#include "platform/platform.h"
#include "text/ascii_runs.h"
#include "text/file_encoding.h"
#include "text/shift_jis_variants.h"
#include "text/utf8_sequence.h"

namespace platform {

using textcode::asciiRunLength;
using textcode::otherRunLength;
using textcode::shiftJisVariant;
using textcode::utf8SequenceLength;

namespace {

constexpr int kCodePageShiftJis = 932;
// Input bytes handed to the system per call: long enough that the calls
// cost little, short enough for buffers on the stack.
constexpr size_t kRunBytes = 4096;

struct Output {
  char* write;
  size_t room;  // bytes left before the NUL's byte
};

bool put(Output* output, const void* bytes, size_t length) {
  if (output->room < length) return false;
  std::memcpy(output->write, bytes, length);
  output->write += length;
  output->room -= length;
  return true;
}

bool putGeta(Output* output) {
  return put(output, "\x81\xAC", 2);  // 〓 (geta mark)
}

// Converts one well-formed character; false when its bytes do not fit.
bool convertCharacter(const unsigned char* text, int length, Output* output) {
  wchar_t wide[2];
  int wideLength = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS,
                                       reinterpret_cast<const char*>(text), length, wide, 2);
  char narrow[4];
  BOOL usedDefault = FALSE;
  int narrowLength = wideLength <= 0 ? 0
                                     : WideCharToMultiByte(kCodePageShiftJis, WC_NO_BEST_FIT_CHARS,
                                                           wide, wideLength, narrow, sizeof narrow,
                                                           nullptr, &usedDefault);
  if (narrowLength <= 0 || usedDefault) return putGeta(output);
  return put(output, narrow, static_cast<size_t>(narrowLength));
}

// Converts `length` bytes of well-formed characters that have no variant
// mapping. The whole run goes through the system in one step; when it holds
// a character without a Shift_JIS form or does not fit, it goes again
// character by character. False when the room ran out.
bool convertRun(const unsigned char* text, size_t length, Output* output) {
  wchar_t wide[kRunBytes + 4];
  char narrow[2 * (kRunBytes + 4)];
  int wideLength =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(text),
                          static_cast<int>(length), wide, static_cast<int>(kRunBytes + 4));
  BOOL usedDefault = FALSE;
  int narrowLength = wideLength <= 0 ? 0
                                     : WideCharToMultiByte(kCodePageShiftJis, WC_NO_BEST_FIT_CHARS,
                                                           wide, wideLength, narrow, sizeof narrow,
                                                           nullptr, &usedDefault);
  if (narrowLength > 0 && !usedDefault && put(output, narrow, static_cast<size_t>(narrowLength))) {
    return true;
  }
  for (size_t done = 0; done < length;) {
    uint32_t codePoint = 0;
    int step = utf8SequenceLength(text + done, length - done, &codePoint);
    if (step == 0) return false;  // cannot happen: the run was checked
    if (!convertCharacter(text + done, step, output)) return false;
    done += static_cast<size_t>(step);
  }
  return true;
}

// With `passAscii`, runs of ASCII are copied (Shift_JIS has the same
// bytes, and most of a page is ASCII markup) and the system sees only the
// runs between them; without it, every character goes through the system.
int32_t convertBytes(const char* utf8, size_t length, char* out, int32_t outCapacity,
                     bool passAscii) {
  if (out == nullptr || outCapacity <= 0) return 0;
  Output output{out, static_cast<size_t>(outCapacity) - 1};
  const unsigned char* read = reinterpret_cast<const unsigned char*>(utf8);
  size_t left = utf8 == nullptr ? 0 : length;
  while (left > 0) {
    size_t limit = left;
    if (passAscii) {
      size_t ascii = asciiRunLength(read, left);
      if (ascii > 0) {
        size_t copied = ascii < output.room ? ascii : output.room;
        put(&output, read, copied);
        if (copied < ascii) break;
        read += ascii;
        left -= ascii;
        continue;
      }
      if (read[0] != '\0') limit = otherRunLength(read, left);
    }
    // Gather well-formed characters up to the next one that needs care. A
    // NUL byte needs care: the system would pass it through, and the
    // NUL-terminated output would end there.
    size_t run = 0;
    uint32_t codePoint = 0;
    unsigned char variant[2];
    int step = 0;
    int variantLength = 0;
    while (run < limit && run < kRunBytes) {
      if (read[run] == '\0') {
        step = 0;  // shows as '?', as a byte that is no UTF-8 does
        break;
      }
      step = utf8SequenceLength(read + run, limit - run, &codePoint);
      if (step == 0) break;
      variantLength = shiftJisVariant(codePoint, variant);
      if (variantLength > 0) break;
      run += static_cast<size_t>(step);
    }
    if (run > 0) {
      if (!convertRun(read, run, &output)) break;
      read += run;
      left -= run;
      continue;
    }
    // The byte at `read` is a NUL, or the character there is a variant or no
    // UTF-8 at all.
    bool stored = step == 0 ? put(&output, "?", 1)
                            : put(&output, variant, static_cast<size_t>(variantLength));
    if (!stored) break;
    size_t consumed = step == 0 ? 1 : static_cast<size_t>(step);
    read += consumed;
    left -= consumed;
  }
  *output.write = '\0';
  return static_cast<int32_t>(output.write - out);
}

}  // namespace

int32_t convertUtf8ToShiftJis(const char* utf8, int32_t length, char* out, int32_t outCapacity) {
  return convertBytes(utf8, length < 0 ? 0 : static_cast<size_t>(length), out, outCapacity, true);
}

int32_t convertUtf8ToShiftJis(const char* utf8, char* out, int32_t outCapacity) {
  return convertBytes(utf8, utf8 == nullptr ? 0 : std::strlen(utf8), out, outCapacity, true);
}

int32_t convertUtf8ToShiftJisPlain(const char* utf8, int32_t length, char* out,
                                   int32_t outCapacity) {
  return convertBytes(utf8, length < 0 ? 0 : static_cast<size_t>(length), out, outCapacity, false);
}

}  // namespace platform

namespace platform {

namespace {

// The UTF-16 form of `text` in code page `codePage`; false when a byte
// sequence is not valid there.
bool widen(UINT codePage, std::string_view text, std::wstring* wide) {
  wide->clear();
  if (text.empty()) return true;
  int length = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(),
                                   static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return false;
  wide->resize(static_cast<size_t>(length));
  return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(),
                             static_cast<int>(text.size()), wide->data(), length) == length;
}

}  // namespace

// Host text is UTF-8 whatever the system's code page: the paths go to the
// wide calls. In a Windows path the byte 0x5C is the separator, so the yen
// sign (and the overline, whose JIS Roman byte is the tilde) are shown as
// the geta mark like any other character Shift_JIS lacks, never as the
// byte of another character the name could hold.
std::string shiftJisFromHostText(std::string_view hostText) {
  std::string text;
  size_t start = 0;
  auto convertUpTo = [&](size_t end) {
    // A character never takes more bytes in Shift_JIS than in UTF-8.
    std::string piece(end - start + 1, '\0');
    int32_t length = convertUtf8ToShiftJis(hostText.data() + start,
                                           static_cast<int32_t>(end - start), piece.data(),
                                           static_cast<int32_t>(piece.size()));
    text.append(piece.data(), static_cast<size_t>(length));
  };
  for (size_t at = 0; at < hostText.size();) {
    uint32_t codePoint = 0;
    int length = utf8SequenceLength(reinterpret_cast<const unsigned char*>(hostText.data()) + at,
                                    hostText.size() - at, &codePoint);
    if (length > 0 && (codePoint == 0x00A5 || codePoint == 0x203E)) {
      convertUpTo(at);
      text += "\x81\xAC";
      start = at + static_cast<size_t>(length);
    }
    at += length > 0 ? static_cast<size_t>(length) : 1;
  }
  convertUpTo(hostText.size());
  return text;
}

bool hostTextFromUtf8(std::string_view utf8, std::string* out) {
  out->clear();
  if (!textcode::isWellFormedUtf8(utf8)) return false;
  out->assign(utf8);
  return true;
}

// A settings file users keep from earlier years is Shift_JIS, on any
// system: the code page decides nothing.
bool hostTextFromAnsiFile(std::string_view bytes, std::string* out) {
  return utf8FromShiftJis(bytes, out);
}

bool utf8FromShiftJis(std::string_view shiftJis, std::string* out) {
  out->clear();
  std::wstring wide;
  if (!widen(kCodePageShiftJis, shiftJis, &wide)) return false;
  if (wide.empty()) return true;
  int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                   nullptr, 0, nullptr, nullptr);
  if (length <= 0) return false;
  std::string utf8(static_cast<size_t>(length), '\0');
  if (WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(),
                          length, nullptr, nullptr) != length) {
    return false;
  }
  *out = std::move(utf8);
  return true;
}

}  // namespace platform
