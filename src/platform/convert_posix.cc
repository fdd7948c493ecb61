// UTF-8 to Shift_JIS with the C library's iconv, code page 932 flavour.
#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/convert_reference.h"
#include "platform/platform.h"
#include "text/ascii_runs.h"
#include "text/file_encoding.h"
#include "text/shift_jis_variants.h"
#include "text/utf8_sequence.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

using textcode::asciiRunLength;
using textcode::otherRunLength;
using textcode::shiftJisVariant;
using textcode::utf8SequenceLength;

namespace {

// The iconv descriptor, opened only once some byte needs it: a page of
// ASCII alone never pays for the open.
class Converter {
 public:
  Converter() = default;
  ~Converter() {
    if (opened_ && usable_) iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // False when the system has no such conversion; every character then
  // takes the replacement's way.
  bool usable() {
    if (!opened_) {
      opened_ = true;
      handle_ = iconv_open("CP932", "UTF-8");
      usable_ = handle_ != reinterpret_cast<iconv_t>(-1);
    }
    return usable_;
  }
  iconv_t handle() const { return handle_; }

 private:
  iconv_t handle_ = reinterpret_cast<iconv_t>(-1);
  bool opened_ = false;
  bool usable_ = false;
};

// Replaces what iconv could not convert at `*read` and steps past it: a
// byte that is no UTF-8 becomes '?', a character without a Shift_JIS form
// the geta mark. False when the replacement does not fit into `*room`.
bool replaceUnconvertible(char** read, size_t* inLeft, char** write, size_t* room) {
  uint32_t codePoint = 0;
  unsigned char bytes[2] = {'?', 0};
  int consumed =
      utf8SequenceLength(reinterpret_cast<const unsigned char*>(*read), *inLeft, &codePoint);
  int produced = 1;
  if (consumed == 0) {
    consumed = 1;
  } else if (codePoint < 0x80) {
    bytes[0] = static_cast<unsigned char>(codePoint);
  } else {
    produced = shiftJisVariant(codePoint, bytes);
    if (produced == 0) {
      bytes[0] = 0x81;  // 〓 (geta mark)
      bytes[1] = 0xAC;
      produced = 2;
    }
  }
  if (*room < static_cast<size_t>(produced)) return false;
  std::memcpy(*write, bytes, static_cast<size_t>(produced));
  *write += produced;
  *room -= static_cast<size_t>(produced);
  *read += consumed;
  *inLeft -= static_cast<size_t>(consumed);
  return true;
}

// Converts `length` bytes that hold no NUL. False when the room ran out
// before the end of the bytes.
bool convertSegment(Converter& converter, const char* text, size_t length, char** write,
                    size_t* room) {
  char* read = const_cast<char*>(text);  // iconv's interface is not const
  size_t inLeft = length;
  while (inLeft > 0) {
    if (converter.usable()) {
      if (iconv(converter.handle(), &read, &inLeft, write, room) != static_cast<size_t>(-1)) break;
      if (errno == E2BIG) return false;
      // EILSEQ or EINVAL: something iconv cannot take stands at `read`.
    }
    // Without a converter every character takes this way: ASCII passes,
    // the rest shows as what cannot be converted.
    if (!replaceUnconvertible(&read, &inLeft, write, room)) return false;
  }
  return true;
}

// What a character came out as, remembered for the rest of the process: a
// page holds thousands of characters outside ASCII in about a thousand
// runs, but only a few hundred distinct ones, and each call of iconv costs
// hundreds of instructions before its first character. The conversion is
// stateless, so a character's bytes never depend on its neighbours. A slot
// is found by the character's own UTF-8 bytes, so that one seen before is
// neither decoded nor checked again (only well-formed ones are kept); it
// holds one character at a time, and one that another took is converted
// again. An empty slot's key, 0, is no character outside ASCII.
struct RememberedCharacter {
  uint32_t key;  // the UTF-8 bytes, the lead byte lowest
  uint8_t length;
  unsigned char bytes[2];
};
constexpr unsigned kRememberedBits = 12;
thread_local RememberedCharacter remembered[1u << kRememberedBits];

inline RememberedCharacter& slotFor(uint32_t key) {
  return remembered[(key * 0x9E3779B1u) >> (32 - kRememberedBits)];
}

// Converts a run of bytes from 0x80 up, character by character, each as
// iconv converts it alone (or as remembered from an earlier time). From
// bytes that are not a well-formed character on, the rest of the run goes
// to iconv whole, whose faults are replaced as they always are. False when
// the room ran out before the end of the run.
bool convertOtherRun(Converter& converter, const unsigned char* text, size_t length, char** write,
                     size_t* room) {
  const unsigned char* const end = text + length;
  // Kept in locals: a store through a char pointer could otherwise be
  // taken to change them.
  char* out = *write;
  size_t space = *room;
  bool whole = true;
  while (text < end) {
    // How many bytes the lead byte says its character takes, and those
    // bytes as one number, the lead byte lowest; checked only when the
    // character is new.
    size_t left = static_cast<size_t>(end - text);
    unsigned char lead = text[0];
    int consumed = 0;
    uint32_t key = lead;
    if (lead >= 0xE0 && lead <= 0xEF && left >= 3) {
      consumed = 3;
      key |= (uint32_t{text[1]} << 8) | (uint32_t{text[2]} << 16);
    } else if (lead >= 0xC2 && lead <= 0xDF && left >= 2) {
      consumed = 2;
      key |= uint32_t{text[1]} << 8;
    } else if (lead >= 0xF0 && lead <= 0xF4 && left >= 4) {
      consumed = 4;
      key |= (uint32_t{text[1]} << 8) | (uint32_t{text[2]} << 16) | (uint32_t{text[3]} << 24);
    }
    RememberedCharacter& slot = slotFor(key);
    // Near the end of the room the run goes to iconv whole too, which then
    // tells by itself where the room runs out and what it does with a
    // character that neither fits nor converts.
    if (consumed == 0 || space < 2) {
      whole = convertSegment(converter, reinterpret_cast<const char*>(text), left, &out, &space);
      break;
    }
    if (slot.key != key) {
      uint32_t codePoint = 0;
      if (textcode::utf8SequenceLength(text, static_cast<size_t>(consumed), &codePoint) !=
          consumed) {
        whole = convertSegment(converter, reinterpret_cast<const char*>(text), left, &out, &space);
        break;
      }
      // One character never takes more than two bytes in Shift_JIS, nor
      // does its replacement: the room here always suffices.
      char converted[8];
      char* convertedEnd = converted;
      size_t convertedRoom = sizeof converted;
      convertSegment(converter, reinterpret_cast<const char*>(text),
                     static_cast<size_t>(consumed), &convertedEnd, &convertedRoom);
      size_t produced = static_cast<size_t>(convertedEnd - converted);
      if (produced < 1 || produced > sizeof slot.bytes) {
        if (space < produced) {
          whole = false;
          break;
        }
        std::memcpy(out, converted, produced);
        out += produced;
        space -= produced;
        text += consumed;
        continue;
      }
      slot.key = key;
      slot.length = static_cast<uint8_t>(produced);
      std::memcpy(slot.bytes, converted, produced);
    }
    // Two bytes of room are there; the second is only kept when it counts.
    out[0] = static_cast<char>(slot.bytes[0]);
    out[1] = static_cast<char>(slot.bytes[1]);
    out += slot.length;
    space -= slot.length;
    text += consumed;
  }
  *write = out;
  *room = space;
  return whole;
}

// Every byte of `text` goes through iconv, in the pieces between NULs.
int32_t convertThroughIconv(const char* utf8, size_t length, char* out, int32_t outCapacity) {
  if (out == nullptr || outCapacity <= 0) return 0;
  char* write = out;
  size_t room = static_cast<size_t>(outCapacity) - 1;  // the NUL's byte
  if (utf8 == nullptr) length = 0;

  Converter converter;
  // iconv would pass a NUL byte through, and the NUL-terminated output would
  // end there; so the input goes to iconv in the pieces between NULs, and
  // each NUL shows as '?', as a byte that is no UTF-8 does.
  const char* read = utf8;
  size_t left = length;
  while (left > 0) {
    const char* nul = static_cast<const char*>(std::memchr(read, '\0', left));
    size_t piece = nul == nullptr ? left : static_cast<size_t>(nul - read);
    if (!convertSegment(converter, read, piece, &write, &room)) break;
    read += piece;
    left -= piece;
    if (left == 0) break;
    if (room == 0) break;
    *write++ = '?';
    --room;
    ++read;
    --left;
  }
  *write = '\0';
  return static_cast<int32_t>(write - out);
}

// ASCII is the same in Shift_JIS, and most of a page is ASCII markup; it
// is copied, and iconv sees only the characters between it that it has not
// seen before. One loop does both, without a call per run: a page changes
// between ASCII and other characters about a thousand times, and the
// characters it remembers, most of them, take the shortest way.
int32_t convertPassingAscii(const char* utf8, size_t length, char* out, int32_t outCapacity) {
  if (out == nullptr || outCapacity <= 0) return 0;
  char* write = out;
  size_t room = static_cast<size_t>(outCapacity) - 1;  // the NUL's byte
  const unsigned char* read = reinterpret_cast<const unsigned char*>(utf8);
  size_t left = utf8 == nullptr ? 0 : length;

  Converter converter;
  while (left > 0) {
#if defined(__SSE2__)
    // Sixteen bytes at a time, two groups a step, while they are all ASCII
    // other than NUL (the bytes from 1 to 0x7F are the ones above zero as
    // signed bytes).
    const __m128i zero = _mm_setzero_si128();
    {
      // Neither the text nor the room may be passed: whole groups only.
      const unsigned char* const spanEnd = read + (left < room ? left : room);
      const unsigned char* const from = read;
      for (;;) {
        if (spanEnd - read >= 32) {
          __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(read));
          __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(read + 16));
          __m128i ascii = _mm_and_si128(_mm_cmpgt_epi8(first, zero), _mm_cmpgt_epi8(second, zero));
          if (_mm_movemask_epi8(ascii) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(write), first);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(write + 16), second);
            read += 32;
            write += 32;
            continue;
          }
        }
        if (spanEnd - read < 16) break;
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(read));
        unsigned ascii = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(bytes, zero)));
        if (ascii != 0xFFFF) {
          // Only the ASCII start is written: no byte of the room beyond the
          // text is touched.
          size_t copied = static_cast<size_t>(__builtin_ctz(~ascii));
          std::memcpy(write, read, copied);
          read += copied;
          write += copied;
          break;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(write), bytes);
        read += 16;
        write += 16;
      }
      size_t copied = static_cast<size_t>(read - from);
      room -= copied;
      left -= copied;
    }
    if (left == 0) break;
#endif
    size_t ascii = asciiRunLength(read, left < 16 ? left : 16);
    if (ascii > 0) {
      size_t copied = ascii < room ? ascii : room;
      std::memcpy(write, read, copied);
      write += copied;
      room -= copied;
      if (copied < ascii) break;
      read += ascii;
      left -= ascii;
      continue;
    }
    if (*read == '\0') {
      // Shows as '?', as a byte that is no UTF-8 does; the NUL-terminated
      // output would otherwise end there.
      if (room == 0) break;
      *write++ = '?';
      --room;
      ++read;
      --left;
      continue;
    }
    // Three-byte characters seen before (kana and kanji, nearly all a page
    // holds besides ASCII), one after the other. A key found in its slot is
    // a well-formed character whose bytes lie within this run, so this is
    // what convertOtherRun would do with each of them.
    if (left >= 3 && room >= 2) {
      // The last place a character of three bytes may start, both for the
      // text and for the room (each takes at most two bytes of it).
      size_t steps = (left - 3) / 3 < (room - 2) / 2 ? (left - 3) / 3 : (room - 2) / 2;
      const unsigned char* const lastStart = read + steps * 3;
      const unsigned char* const from = read;
      char* const writeFrom = write;
      while (read <= lastStart && static_cast<unsigned char>(read[0] - 0xE0) <= 0x0F) {
        uint32_t key = uint32_t{read[0]} | (uint32_t{read[1]} << 8) | (uint32_t{read[2]} << 16);
        const RememberedCharacter& slot = slotFor(key);
        if (slot.key != key) break;
        write[0] = static_cast<char>(slot.bytes[0]);
        write[1] = static_cast<char>(slot.bytes[1]);
        write += slot.length;
        read += 3;
      }
      left -= static_cast<size_t>(read - from);
      room -= static_cast<size_t>(write - writeFrom);
    }
    if (left == 0 || *read < 0x80) continue;
    size_t run = otherRunLength(read, left);
    if (!convertOtherRun(converter, read, run, &write, &room)) break;
    read += run;
    left -= run;
  }
  *write = '\0';
  return static_cast<int32_t>(write - out);
}

}  // namespace

int32_t convertUtf8ToShiftJis(const char* utf8, int32_t length, char* out, int32_t outCapacity) {
  return convertPassingAscii(utf8, length < 0 ? 0 : static_cast<size_t>(length), out, outCapacity);
}

int32_t convertUtf8ToShiftJis(const char* utf8, char* out, int32_t outCapacity) {
  return convertPassingAscii(utf8, utf8 == nullptr ? 0 : std::strlen(utf8), out, outCapacity);
}

int32_t convertUtf8ToShiftJisPlain(const char* utf8, int32_t length, char* out,
                                   int32_t outCapacity) {
  return convertThroughIconv(utf8, length < 0 ? 0 : static_cast<size_t>(length), out, outCapacity);
}

}  // namespace platform

namespace platform {

namespace {

// The whole of `input` through iconv, or false at the first byte it cannot
// take.
bool convertStrictly(const char* to, const char* from, std::string_view input, std::string* out) {
  out->clear();
  iconv_t handle = iconv_open(to, from);
  if (handle == reinterpret_cast<iconv_t>(-1)) return false;
  // A half-width katakana takes one byte in Shift_JIS and three in UTF-8.
  std::string converted(input.size() * 3 + 4, '\0');
  char* read = const_cast<char*>(input.data());  // iconv's interface is not const
  size_t inLeft = input.size();
  char* write = converted.data();
  size_t room = converted.size();
  bool whole = iconv(handle, &read, &inLeft, &write, &room) != static_cast<size_t>(-1) &&
               iconv(handle, nullptr, nullptr, &write, &room) != static_cast<size_t>(-1);
  iconv_close(handle);
  if (!whole) return false;
  converted.resize(converted.size() - room);
  *out = std::move(converted);
  return true;
}

}  // namespace

// POSIX names are bytes; UTF-8 is what a UTF-8 locale, and the user who
// typed the value, mean by them.
std::string shiftJisFromHostText(std::string_view hostText) {
  // A name that is no UTF-8 came from a Shift_JIS settings file as its
  // bytes: it is Shift_JIS already.
  for (size_t at = 0; at < hostText.size();) {
    uint32_t codePoint = 0;
    int length = textcode::utf8SequenceLength(
        reinterpret_cast<const unsigned char*>(hostText.data()) + at, hostText.size() - at,
        &codePoint);
    if (length == 0) return std::string(hostText);
    at += static_cast<size_t>(length);
  }
  // A character never takes more bytes in Shift_JIS than in UTF-8.
  std::string text(hostText.size() + 1, '\0');
  int32_t length = convertUtf8ToShiftJis(hostText.data(), static_cast<int32_t>(hostText.size()),
                                         text.data(), static_cast<int32_t>(text.size()));
  text.resize(static_cast<size_t>(length));
  return text;
}

bool hostTextFromUtf8(std::string_view utf8, std::string* out) {
  out->clear();
  if (!textcode::isWellFormedUtf8(utf8)) return false;
  out->assign(utf8);
  return true;
}

bool hostTextFromAnsiFile(std::string_view bytes, std::string* out) {
  out->assign(bytes);
  return true;
}

bool utf8FromShiftJis(std::string_view shiftJis, std::string* out) {
  return convertStrictly("UTF-8", "CP932", shiftJis, out);
}

}  // namespace platform
