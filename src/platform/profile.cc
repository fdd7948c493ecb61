// Settings-file reader, the same on every host. It follows the Windows
// profile reader's rules, because users move their settings files between
// machines; on Windows it stands in for that reader, whose integers wrap
// beyond 32 bits.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform {
namespace {

std::string_view trim(std::string_view text) {
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

// Shift_JIS for UTF-8 text. A NUL byte stays one, where the conversion
// would make it '?': the name or value it stands in ends there, whatever
// the file's encoding.
std::string shiftJisFromUtf8(std::string_view utf8) {
  std::string shiftJis;
  while (true) {
    size_t nul = utf8.find('\0');
    std::string_view piece = utf8.substr(0, nul);
    // Shift_JIS never needs more bytes than UTF-8 for the same text.
    std::string converted(piece.size() + 1, '\0');
    int32_t length =
        convertUtf8ToShiftJis(piece.data(), static_cast<int32_t>(piece.size()), converted.data(),
                              static_cast<int32_t>(converted.size()));
    shiftJis.append(converted.data(), static_cast<size_t>(length));
    if (nul == std::string_view::npos) return shiftJis;
    shiftJis += '\0';
    utf8.remove_prefix(nul + 1);
  }
}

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

// UTF-8 for the UTF-16 text in `bytes`, so that it takes the UTF-8 file's
// way to Shift_JIS and its characters come out alike. A surrogate without
// its partner stands for no character and becomes '?', as a byte that is no
// UTF-8 does; an odd last byte is half a code unit and is dropped.
std::string utf8FromUtf16(std::string_view bytes, bool bigEndian) {
  auto unitAt = [&](size_t i) {
    uint32_t first = static_cast<unsigned char>(bytes[i]);
    uint32_t second = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? (first << 8) | second : (second << 8) | first;
  };
  size_t units = bytes.size() / 2;
  std::string utf8;
  utf8.reserve(units * 3 / 2);
  for (size_t i = 0; i < units; ++i) {
    uint32_t unit = unitAt(2 * i);
    if (unit < 0xD800 || unit > 0xDFFF) {
      appendUtf8(unit, &utf8);
    } else if (unit <= 0xDBFF && i + 1 < units && (unitAt(2 * i + 2) & 0xFC00) == 0xDC00) {
      appendUtf8(0x10000 + ((unit - 0xD800) << 10) + (unitAt(2 * i + 2) - 0xDC00), &utf8);
      ++i;
    } else {
      utf8 += '?';
    }
  }
  return utf8;
}

// The file's text in Shift_JIS. Files saved as UTF-8 or UTF-16 (Notepad's
// "Unicode") carry a byte-order mark; without the conversion, the mark
// would hide the first section's name, and UTF-16 would match no name at
// all. As with the Windows reader, their text is read as the Shift_JIS it
// stands for.
bool readWholeFile(const char* path, std::string* contents) {
  if (!path || !*path) return false;
  FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) contents->append(chunk, got);
  std::fclose(file);
  std::string_view bytes(*contents);
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    *contents = shiftJisFromUtf8(bytes.substr(3));
  } else if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    *contents = shiftJisFromUtf8(utf8FromUtf16(bytes.substr(2), bytes[0] == '\xFE'));
  }
  return true;
}

// A NUL byte ends the name or value it stands in: the callers see C
// strings, and the length returned must be the one they see. The Windows
// reader cuts there too.
std::string_view upToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

// The value of the first `key` in the first `section` of that name.
bool findValue(const char* path, const char* section, const char* key, std::string* value) {
  std::string contents;
  if (!readWholeFile(path, &contents)) return false;
  std::string_view rest(contents);
  bool inSection = false;
  bool sectionSeen = false;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = trim(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      if (sectionSeen) return false;
      size_t close = line.find(']');
      std::string_view name =
          trim(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1));
      inSection = sameName(upToNul(name), section);
      sectionSeen = inSection;
      continue;
    }
    if (!inSection) continue;
    size_t equals = line.find('=');
    if (equals == std::string_view::npos || !sameName(upToNul(trim(line.substr(0, equals))), key)) {
      continue;
    }
    // Cut before the quotes are looked at: a closing quote after the NUL
    // is not part of the value.
    std::string_view found = upToNul(trim(line.substr(equals + 1)));
    if (found.size() >= 2 && (found[0] == '"' || found[0] == '\'') && found.back() == found[0]) {
      found = found.substr(1, found.size() - 2);
    }
    value->assign(found);
    return true;
  }
  return false;
}

// The value of a digit of any base up to 16; 16 or more for anything else.
uint64_t digitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint64_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<uint64_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<uint64_t>(c - 'A' + 10);
  return 16;
}

}  // namespace

int readProfileString(const char* section, const char* key, const char* defaultText, char* out,
                      int capacity, const char* path) {
  if (capacity <= 0) return 0;
  std::string value;
  if (!findValue(path, section, key, &value)) value = defaultText ? defaultText : "";
  size_t length = value.size() < static_cast<size_t>(capacity) ? value.size()
                                                               : static_cast<size_t>(capacity) - 1;
  std::memcpy(out, value.data(), length);
  out[length] = '\0';
  return static_cast<int>(length);
}

uint32_t readProfileInt(const char* section, const char* key, int defaultValue, const char* path) {
  std::string value;
  // An empty value counts as a missing one, as with the Windows reader.
  if (!findValue(path, section, key, &value) || value.empty()) {
    return static_cast<uint32_t>(defaultValue);
  }
  const char* p = value.c_str();
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  // The Windows reader takes 0x, 0o and 0b (lower case) for hexadecimal,
  // octal and binary numbers.
  uint64_t base = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'o' || p[1] == 'b')) {
    base = p[1] == 'x' ? 16 : p[1] == 'o' ? 8 : 2;
    p += 2;
  }
  // Numbers beyond 32 bits stop growing rather than wrap, so that no huge
  // value in the file comes back as a small, valid-looking one.
  uint64_t magnitude = 0;
  const uint64_t limit = negative ? 0x80000000u : 0xFFFFFFFFu;
  for (;; ++p) {
    uint64_t digit = digitValue(*p);
    if (digit >= base) break;
    magnitude = magnitude * base + digit;
    if (magnitude > limit) magnitude = limit;
  }
  uint32_t result = static_cast<uint32_t>(magnitude);
  return negative ? 0u - result : result;
}

}  // namespace platform
