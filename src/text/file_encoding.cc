/*
 * Sorts a file's bytes into one of the encodings and turns them into text. detectFileEncoding
 * looks for a mark first and validates UTF-8 only without one; decodeFileText then takes the
 * encoding, drops the mark and rewrites UTF-16 through appendUtf16AsUtf8. UTF-8 and the host's own
 * text come out as plain copies, so a caller needs isUnicode to tell which it holds.
 */
#include "text/file_encoding.h"

#include "text/utf8_sequence.h"

namespace textcode {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";

// Expects the mark to be gone already. Little-endian 3D D8 00 DE gives the units D83D and DE00,
// which join as 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
void appendUtf16AsUtf8(std::string_view bytes, bool bigEndian, std::string* utf8) {
  auto unitAt = [&](size_t i) {
    uint32_t first = static_cast<unsigned char>(bytes[i]);
    uint32_t second = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? (first << 8) | second : (second << 8) | first;
  };
  // Rounding down also keeps unitAt, which reads bytes i and i + 1, inside `bytes`.
  size_t units = bytes.size() / 2;
  // A starting size, not a limit: units from U+0800 up take three bytes each, and the string grows
  // as needed.
  utf8->reserve(units * 3 / 2);
  for (size_t i = 0; i < units; ++i) {
    uint32_t unit = unitAt(2 * i);
    // The bound is tested before the next unit is read; the mask accepts DC00 to DFFF.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units &&
        (unitAt(2 * i + 2) & 0xFC00) == 0xDC00) {
      appendUtf8(0x10000 + ((unit - 0xD800) << 10) + (unitAt(2 * i + 2) - 0xDC00), utf8);
      // Steps over the low half; the loop's own increment passes the high one.
      ++i;
      continue;
    }
    if (unit < 0xD800 || unit > 0xDFFF) {
      appendUtf8(unit, utf8);
      continue;
    }
    // A lone surrogate: the bytes UTF-8's pattern would give it, which no
    // well-formed UTF-8 holds.
    *utf8 += static_cast<char>(0xE0 | (unit >> 12));
    *utf8 += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    *utf8 += static_cast<char>(0x80 | (unit & 0x3F));
  }
}

}  // namespace

// Each limit is where the payload bits run out: 7, 11, then 16. U+3042 takes the third branch and
// becomes E3 81 82.
void appendUtf8(uint32_t codePoint, std::string* utf8) {
  if (codePoint < 0x80) {
    *utf8 += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    *utf8 += static_cast<char>(0xC0 | (codePoint >> 6));
    *utf8 += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    *utf8 += static_cast<char>(0xE0 | (codePoint >> 12));
    *utf8 += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    *utf8 += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    *utf8 += static_cast<char>(0xF0 | (codePoint >> 18));
    *utf8 += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    *utf8 += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    *utf8 += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

// Empty text passes, since the loop never runs.
bool isWellFormedUtf8(std::string_view text) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
  size_t done = 0;
  while (done < text.size()) {
    uint32_t codePoint;
    int length = utf8SequenceLength(bytes + done, text.size() - done, &codePoint);
    if (length == 0) return false;
    done += static_cast<size_t>(length);
  }
  return true;
}

FileEncoding detectFileEncoding(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Mark)) return FileEncoding::kUtf8WithMark;
  if (bytes.starts_with(kUtf16LittleEndianMark)) return FileEncoding::kUtf16LittleEndian;
  if (bytes.starts_with(kUtf16BigEndianMark)) return FileEncoding::kUtf16BigEndian;
  bool beyondAscii = false;
  for (unsigned char byte : bytes) {
    if (byte >= 0x80) {
      beyondAscii = true;
      break;
    }
  }
  // A file that is empty or pure ASCII ends as kAnsi without being validated.
  return beyondAscii && isWellFormedUtf8(bytes) ? FileEncoding::kUtf8 : FileEncoding::kAnsi;
}

bool isUnicode(FileEncoding encoding) { return encoding != FileEncoding::kAnsi; }

std::string decodeFileText(std::string_view bytes, FileEncoding encoding) {
  std::string text;
  switch (encoding) {
    case FileEncoding::kUtf8WithMark:
      if (bytes.starts_with(kUtf8Mark)) bytes.remove_prefix(kUtf8Mark.size());
      return std::string(bytes);
    case FileEncoding::kUtf16LittleEndian:
    case FileEncoding::kUtf16BigEndian:
      // Either mark is removed, but the byte order comes from `encoding` alone.
      if (bytes.starts_with(kUtf16LittleEndianMark) || bytes.starts_with(kUtf16BigEndianMark)) {
        bytes.remove_prefix(2);
      }
      appendUtf16AsUtf8(bytes, encoding == FileEncoding::kUtf16BigEndian, &text);
      return text;
    case FileEncoding::kUtf8:
    case FileEncoding::kAnsi:
      break;
  }
  return std::string(bytes);
}

}  // namespace textcode
