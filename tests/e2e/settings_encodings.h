// Settings files saved the ways users' editors save them: the same text as
// UTF-8 with and without a byte-order mark, as UTF-16 of either byte order
// (with its mark, as Notepad writes it) and as Shift_JIS, for the
// end-to-end tests that hold every encoding to the same run.
#ifndef TARLOX_TESTS_E2E_SETTINGS_ENCODINGS_H_
#define TARLOX_TESTS_E2E_SETTINGS_ENCODINGS_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "support/page_generator.h"
#include "support/utf16_text.h"

enum class SettingsEncoding {
  kUtf8,               // no mark: what Notepad saves by default
  kUtf8WithMark,       // EF BB BF first
  kUtf16LittleEndian,  // FF FE first: Notepad's "Unicode"
  kUtf16BigEndian,     // FE FF first
  kShiftJis,           // no mark: the Japanese "ANSI"
};

inline const char* encodingName(SettingsEncoding encoding) {
  switch (encoding) {
    case SettingsEncoding::kUtf8:
      return "UTF-8 without a mark";
    case SettingsEncoding::kUtf8WithMark:
      return "UTF-8 with a mark";
    case SettingsEncoding::kUtf16LittleEndian:
      return "UTF-16 LE";
    case SettingsEncoding::kUtf16BigEndian:
      return "UTF-16 BE";
    case SettingsEncoding::kShiftJis:
      return "Shift_JIS";
  }
  return "?";
}

// A UTF-16 code unit with no partner, spelled in UTF-8's pattern (ED A0 80
// for D800): a UTF-16 file gets the lone unit itself, a UTF-8 file these
// three bytes, which no well-formed UTF-8 holds. A tool that checked the
// text would refuse to write either, so the tests write the bytes.
inline std::string loneSurrogate(uint16_t unit) {
  std::string bytes;
  bytes += static_cast<char>(0xE0 | (unit >> 12));
  bytes += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
  bytes += static_cast<char>(0x80 | (unit & 0x3F));
  return bytes;
}

// The file's bytes for `text` (UTF-8) saved as `encoding`. Text for a
// Shift_JIS file must be text Shift_JIS holds: a character turned into "?"
// would make the case another one.
inline std::string settingsFileBytes(const std::string& text, SettingsEncoding encoding) {
  switch (encoding) {
    case SettingsEncoding::kUtf8:
      return text;
    case SettingsEncoding::kUtf8WithMark:
      return "\xEF\xBB\xBF" + text;
    case SettingsEncoding::kUtf16LittleEndian:
      return "\xFF\xFE" + utf16Bytes(text, false);
    case SettingsEncoding::kUtf16BigEndian:
      return "\xFE\xFF" + utf16Bytes(text, true);
    case SettingsEncoding::kShiftJis: {
      std::string shiftJis = utf8ToShiftJis(text);
      EXPECT_EQ(shiftJisToUtf8(shiftJis), text) << "text that Shift_JIS cannot hold";
      return shiftJis;
    }
  }
  return text;
}

// Every byte but the unreserved ASCII ones as %XX, as a user escapes a
// password for a URL.
inline std::string percentEscaped(const std::string& bytes) {
  std::string escaped;
  for (char c : bytes) {
    unsigned char byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~') {
      escaped += c;
    } else {
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", byte);
      escaped += code;
    }
  }
  return escaped;
}

#endif  // TARLOX_TESTS_E2E_SETTINGS_ENCODINGS_H_
