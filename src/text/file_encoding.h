// How the bytes of a text file a user saved are to be read: which encoding
// they are in, and their text as UTF-8 where they are Unicode.
#ifndef TARLOX_TEXT_FILE_ENCODING_H_
#define TARLOX_TEXT_FILE_ENCODING_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace textcode {

enum class FileEncoding {
  kUtf8WithMark,       // EF BB BF first
  kUtf16LittleEndian,  // FF FE first (Notepad's "Unicode")
  kUtf16BigEndian,     // FE FF first
  kUtf8,               // no mark, every byte well-formed UTF-8, some character beyond ASCII
  kAnsi,               // anything else: the host's own 8-bit text (Shift_JIS on Windows)
};

// A byte-order mark decides. Without one, text that is well-formed UTF-8
// and holds at least one character beyond ASCII is UTF-8: what Notepad
// saves by default, and what Shift_JIS text almost never happens to be.
// ASCII alone reads the same either way and counts as the host's own.
FileEncoding detectFileEncoding(std::string_view bytes);

bool isUnicode(FileEncoding encoding);

// The text of `bytes`, read as `encoding`: UTF-8 for the Unicode
// encodings, the mark left out; the bytes as they stand for kAnsi. A UTF-16
// surrogate without its partner stands for no character: it comes out as
// the three bytes a surrogate would have, which no well-formed UTF-8 holds,
// so that a value containing it is refused where it is used rather than
// read as another character. An odd last byte of UTF-16 is half a code unit
// and is dropped.
std::string decodeFileText(std::string_view bytes, FileEncoding encoding);

// Whether every byte of `text` belongs to a well-formed UTF-8 sequence.
bool isWellFormedUtf8(std::string_view text);

// Adds the UTF-8 form of `codePoint` (up to U+10FFFF) to `utf8`.
void appendUtf8(uint32_t codePoint, std::string* utf8);

}  // namespace textcode

#endif  // TARLOX_TEXT_FILE_ENCODING_H_
