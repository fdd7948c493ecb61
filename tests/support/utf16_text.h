// Text saved as UTF-16, for the tests of files users save in Notepad's
// "Unicode" encodings.
#ifndef TARLOX_TESTS_SUPPORT_UTF16_TEXT_H_
#define TARLOX_TESTS_SUPPORT_UTF16_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The UTF-16 bytes of `text`, in the given byte order and without a mark,
// read by UTF-8's pattern without its checks, so that the three bytes a
// lone surrogate would have (ED A0 80 for D800) become that unit alone; a
// point beyond U+FFFF becomes a pair of surrogates.
inline std::string utf16Bytes(std::string_view text, bool bigEndian) {
  std::string bytes;
  auto unit = [&](uint32_t value) {
    char high = static_cast<char>(value >> 8);
    char low = static_cast<char>(value & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  };
  for (size_t i = 0; i < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    uint32_t codePoint = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length && i + k < text.size(); ++k) {
      codePoint = (codePoint << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += length;
    if (codePoint >= 0x10000) {
      unit(0xD800 + ((codePoint - 0x10000) >> 10));
      unit(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
    } else {
      unit(codePoint);
    }
  }
  return bytes;
}

// A file saved as UTF-16 with its byte-order mark, from its UTF-8 text.
inline std::string utf16FileFromUtf8(std::string_view utf8, bool bigEndian) {
  return (bigEndian ? "\xFE\xFF" : "\xFF\xFE") + utf16Bytes(utf8, bigEndian);
}

#endif  // TARLOX_TESTS_SUPPORT_UTF16_TEXT_H_
