// Settings files and what the profile reader must make of them: one table
// for the reader's own tests on every host and for the comparison with the
// Windows profile reader under Wine (profile_win32_test.cc).
#ifndef TARLOX_TESTS_CONFIG_PROFILE_CASES_H_
#define TARLOX_TESTS_CONFIG_PROFILE_CASES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/utf16_text.h"

// The whole of a literal, NUL bytes or code units inside it included.
template <size_t N>
constexpr std::string_view bytesOf(const char (&text)[N]) {
  return {text, N - 1};
}
template <size_t N>
constexpr std::u16string_view unitsOf(const char16_t (&text)[N]) {
  return {text, N - 1};
}

// A file saved as UTF-16 with its byte-order mark, as Notepad's "Unicode"
// (little endian) and "Unicode big endian" save it.
inline std::string utf16File(std::u16string_view text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : text) {
    char high = static_cast<char>(unit >> 8);
    char low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

struct ProfileTextCase {
  std::string_view file;
  const char* section;
  const char* key;
  const char* expected;  // read with the default "DEFAULT" into 260 bytes
};

inline constexpr ProfileTextCase kProfileTextCases[] = {
    {"[Path]\ncsvout=/data/quotes/\n", "Path", "csvout", "/data/quotes/"},
    // Section and key names match without regard to case.
    {"[path]\nCSVOUT=/a\n", "Path", "csvout", "/a"},
    {"[PATH]\nCsvOut=/a\n", "path", "CSVOUT", "/a"},
    // Blanks around names and values are trimmed; CR LF lines work.
    {"  [ Path ]  \r\n  csvout  =  /a b  \r\n", "Path", "csvout", "/a b"},
    {"[Path]\ncsvout=\t/tabbed\t\n", "Path", "csvout", "/tabbed"},
    {"[Path]\n\n\n   \ncsvout=/after-blank-lines\n", "Path", "csvout", "/after-blank-lines"},
    // Blanks inside a name are part of it.
    {"[Path]\ncsv out=/a\n", "Path", "csvout", "DEFAULT"},
    // The first matching section and key win.
    {"[Path]\ncsvout=/first\ncsvout=/second\n[Path]\ncsvout=/third\n", "Path", "csvout", "/first"},
    {"[Path]\nother=1\n[Path]\ncsvout=/later-section\n", "Path", "csvout", "DEFAULT"},
    {"[Config]\nperiod=this\n[Path]\ncsvout=/a\n[Config]\nperiod=last\n", "Config", "period",
     "this"},
    // Comment lines are skipped; a semicolon later in a line is text.
    {"[Path]\n;csvout=/commented\ncsvout=/real\n", "Path", "csvout", "/real"},
    {"[Path]\n  ; csvout=/commented\n", "Path", "csvout", "DEFAULT"},
    {"[Path]\ncsvout=/a ;not a comment\n", "Path", "csvout", "/a ;not a comment"},
    {"[Path]\n#csvout=/hash\n", "Path", "csvout", "DEFAULT"},
    // One pair of quotes is removed.
    {"[Config]\nperiod=\"last\"\n", "Config", "period", "last"},
    {"[Config]\nperiod='last'\n", "Config", "period", "last"},
    {"[Config]\nperiod=\"\"last\"\"\n", "Config", "period", "\"last\""},
    {"[Config]\nperiod=\"last'\n", "Config", "period", "\"last'"},
    {"[Config]\nperiod=\"\n", "Config", "period", "\""},
    {"[Config]\nperiod=\" last \"\n", "Config", "period", " last "},
    // Present but empty: an empty text, not the default.
    {"[Path]\ncsvout=\n", "Path", "csvout", ""},
    {"[Path]\ncsvout=   \n", "Path", "csvout", ""},
    // Missing key or section: the default.
    {"[Path]\nother=1\n", "Path", "csvout", "DEFAULT"},
    {"[Config]\ncsvout=/wrong-section\n", "Path", "csvout", "DEFAULT"},
    {"csvout=/no-section\n", "Path", "csvout", "DEFAULT"},
    {"", "Path", "csvout", "DEFAULT"},
    // A line without an equals sign holds no value.
    {"[Path]\ncsvout\n", "Path", "csvout", "DEFAULT"},
    // A key must be the whole name before the equals sign: neither a
    // longer name nor the start of the wanted one, nor no name at all.
    {"[Market]\nprimes=on\nprime2=on\n", "Market", "prime", "DEFAULT"},
    {"[Market]\nprim=off\n", "Market", "prime", "DEFAULT"},
    {"[Market]\np=off\n", "Market", "prime", "DEFAULT"},
    {"[Control]\n=7\n", "Control", "SleepTime", "DEFAULT"},
    {"[Control]\n  =7\nSleepTime=5\n", "Control", "SleepTime", "5"},
    // A section too: not a longer name, not the start of one, not [].
    {"[Paths]\ncsvout=/longer\n", "Path", "csvout", "DEFAULT"},
    {"[Pat]\ncsvout=/prefix\n", "Path", "csvout", "DEFAULT"},
    {"[]\ncsvout=/unnamed\n", "Path", "csvout", "DEFAULT"},
    {"[]\ncsvout=/unnamed\n[Path]\ncsvout=/named\n", "Path", "csvout", "/named"},
    // Only the first equals sign splits.
    {"[Site]\nhost=a=b\n", "Site", "host", "a=b"},
    // The last line need not end with a line break.
    {"[Site]\nhost=last-line", "Site", "host", "last-line"},
    // Shift_JIS values and names pass as they are: C:\株価\表示\ .
    {"[Path]\ncsvout=C:\\\x8A\x94\x89\xBF\\\x95\x5C\x8E\xA6\\\n", "Path", "csvout",
     "C:\\\x8A\x94\x89\xBF\\\x95\x5C\x8E\xA6\\"},
    // A UTF-8 mark: the file is UTF-8 (ASCII reads the same either way).
    {"\xEF\xBB\xBF[Path]\r\ncsvout=/after-the-mark\r\n", "Path", "csvout", "/after-the-mark"},
    // A NUL byte ends the value: the text before it, blanks and all, with
    // quotes only when both are before it; the lines after it still count.
    {bytesOf("[Path]\ncsvout=sub\0rest\n"), "Path", "csvout", "sub"},
    {bytesOf("[Path]\r\ncsvout=sub \0rest  \r\n"), "Path", "csvout", "sub "},
    {bytesOf("[Path]\ncsvout=\"sub\0rest\"\n"), "Path", "csvout", "\"sub"},
    {bytesOf("[Path]\ncsvout=\"sub\"\0rest\n"), "Path", "csvout", "sub"},
    {bytesOf("[Path]\ncsvout=\0rest\n"), "Path", "csvout", ""},
    {bytesOf("[Path]\nother=a\0b\ncsvout=/next-line\n"), "Path", "csvout", "/next-line"},
    // ... and a name: what stands before it is the whole name.
    {bytesOf("[Path]\ncsvout\0junk=/cut-key\n"), "Path", "csvout", "/cut-key"},
    {bytesOf("[Path]\ncsv\0out=/wrong\ncsvout=/right\n"), "Path", "csvout", "/right"},
    {bytesOf("[Path\0junk]\ncsvout=/cut-section\n"), "Path", "csvout", "/cut-section"},
    // Longer than the 260 bytes it is read into: cut to 259.
    {"[Path]\ncsvout="
     "012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"
     "012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"
     "012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"
     "0123456789"
     "\n",
     "Path", "csvout",
     "012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"
     "012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"
     "0123456789012345678901234567890123456789012345678901234567890123456789012345678"},
};

// Files saved as UTF-16 (Notepad's "Unicode"): each text is written in both
// byte orders, after the byte-order mark. A value comes as UTF-8 on every
// host; one that is no text (a lone surrogate) is refused (null), never
// read as another character.
struct ProfileUtf16Case {
  std::u16string_view text;
  const char* section;
  const char* key;
  const char* utf8;      // ours; read with the default "DEFAULT" into 260 bytes
  const char* shiftJis;  // the Windows ANSI reader's at code page 932
  // What the Windows reader gives where it differs on purpose: for a
  // character without a Shift_JIS form it puts a look-alike letter or '?',
  // so that a folder name turns silently into another one.
  const char* windowsGives = nullptr;
};

inline constexpr ProfileUtf16Case kProfileUtf16Cases[] = {
    // D:\株価\週足\ .
    {u"[Path]\r\ncsvout=D:\\\u682A\u4FA1\\\u9031\u8DB3\\\r\n", "Path", "csvout",
     "D:\\\xE6\xA0\xAA\xE4\xBE\xA1\\\xE9\x80\xB1\xE8\xB6\xB3\\",
     "D:\\\x8A\x94\x89\xBF\\\x8F\x54\x91\xAB\\"},
    // D:\表\能\ : both characters end in the byte of '\' in Shift_JIS.
    {u"[Path]\r\ncsvout=D:\\\u8868\\\u80FD\\\r\n[Config]\r\nperiod=last\r\n", "Path", "csvout",
     "D:\\\xE8\xA1\xA8\\\xE8\x83\xBD\\", "D:\\\x95\x5C\\\x94\x5C\\"},
    // Sections and keys after Japanese lines, and Japanese names:
    // [設定] 出力=表 .
    {u"[Path]\r\ncsvout=D:\\\u8868\\\u80FD\\\r\n[Config]\r\nperiod=last\r\n", "Config", "period",
     "last", "last"},
    {u"[\u8A2D\u5B9A]\r\n\u51FA\u529B=\u8868\r\n[Path]\r\ncsvout=/after\r\n", "Path", "csvout",
     "/after", "/after"},
    // The rules of the other files hold: names in any case, blanks trimmed,
    // one pair of quotes removed, line feeds alone, the first key winning.
    {u"  [ path ]  \r\n  CSVOUT =  /a b  \r\n", "Path", "csvout", "/a b", "/a b"},
    {u"[Path]\r\ncsvout=\"\u682A\u4FA1\"\r\n", "Path", "csvout", "\xE6\xA0\xAA\xE4\xBE\xA1",
     "\x8A\x94\x89\xBF"},
    {u"[Path]\ncsvout=/first\ncsvout=/second", "Path", "csvout", "/first", "/first"},
    {u"[Path]\r\n;csvout=/commented\r\nother=1\r\n", "Path", "csvout", "DEFAULT", "DEFAULT"},
    {u"", "Path", "csvout", "DEFAULT", "DEFAULT"},
    // A U+0000 ends the value as a NUL byte does.
    {unitsOf(u"[Path]\r\ncsvout=sub\0rest\r\n[Config]\r\nperiod=last\r\n"), "Path", "csvout",
     "sub", "sub"},
    {unitsOf(u"[Path]\r\ncsvout=sub\0rest\r\n[Config]\r\nperiod=last\r\n"), "Config", "period",
     "last", "last"},
    // A surrogate without its partner stands for no character: refused.
    {u"[Path]\r\ncsvout=a\xD800z\r\n", "Path", "csvout", nullptr, nullptr, "a?z"},
    {u"[Path]\r\ncsvout=a\xDC00\xD800z\r\n", "Path", "csvout", nullptr, nullptr, "a??z"},
    {u"[Path]\r\ncsvout=a\xD800", "Path", "csvout", nullptr, nullptr, "a?"},
    // ... which does not touch the other values.
    {u"[Path]\r\ncsvout=a\xD800z\r\n[Config]\r\nperiod=last\r\n", "Config", "period", "last",
     "last"},
    // Characters without a Shift_JIS form, which ours reads as they are:
    // e with an acute accent, 𠮷 (U+20BB7, a pair of surrogates), the yen
    // sign (best fit: '\').
    {u"[Path]\r\ncsvout=a\u00E9z\r\n", "Path", "csvout", "a\xC3\xA9z", nullptr, "aez"},
    {u"[Path]\r\ncsvout=\xD842\xDFB7\u91CE\u5BB6\r\n", "Path", "csvout",
     "\xF0\xA0\xAE\xB7\xE9\x87\x8E\xE5\xAE\xB6", nullptr, "??\x96\xEC\x89\xC6"},
    {u"[Path]\r\ncsvout=a\u00A5z\r\n", "Path", "csvout", "a\xC2\xA5z", nullptr, "a\\z"},
};

struct ProfileIntCase {
  const char* value;  // of Control/SleepTime; null: no such key
  int defaultValue;
  uint32_t expected;
  // What the Windows reader gives where it differs on purpose: it wraps
  // numbers beyond 32 bits into range, ours stops at the limit.
  int64_t windowsWraps = -1;
};

inline constexpr ProfileIntCase kProfileIntCases[] = {
    {"3000", 0, 3000u},
    {"  42  ", 0, 42u},
    {"+7", 0, 7u},
    {"12abc", 0, 12u},
    {"abc", 9, 0u},
    {"", 9, 9u},  // empty: the default
    {"   ", 9, 9u},
    {nullptr, 9, 9u},
    {"-1", 0, 4294967295u},
    {"-300", 0, 4294966996u},
    {"- 5", 0, 0u},
    {"4294967295", 0, 4294967295u},
    {"007", 0, 7u},
    // Prefixes for other bases, lower case only, as the Windows reader has.
    {"0x10", 0, 16u},
    {"0X1f", 0, 0u},
    {"0b101", 0, 5u},
    {"0o17", 0, 15u},
    {"0o19", 0, 1u},
    {"-0x10", 0, 4294967280u},
    {"+0x10", 0, 16u},
    {"0x", 0, 0u},
    {"0xZ", 0, 0u},
    {"0xfFz", 0, 255u},
    {"0x1FFFFFFFF", 0, 4294967295u},
    {"0x100000005", 0, 4294967295u, 5},
    {"1 2", 0, 1u},
    {"\"15\"", 0, 15u},
    {"99999999999", 0, 4294967295u, 1215752191},
    {"4294967296", 0, 4294967295u, 0},
    {"4294967339", 0, 4294967295u, 43},  // 2^32 + 43
    {"-99999999999", 0, 2147483648u, 3079215105},
};

#endif  // TARLOX_TESTS_CONFIG_PROFILE_CASES_H_
