// The settings file's reader: a Windows profile (INI) file, read by the
// Windows profile reader's rules on every host, because users move their
// settings files between machines.
#ifndef TARLOX_CONFIG_PROFILE_H_
#define TARLOX_CONFIG_PROFILE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/file_encoding.h"

// A settings file as read once.
struct Profile {
  // UTF-8 when `unicode` (a file saved as UTF-8 or UTF-16), else the
  // file's own bytes (Shift_JIS on Windows, whatever its code page).
  std::string text;
  bool unicode = false;
  // Whether a file was read at all (a missing one holds no values), and
  // the encoding it was read as.
  bool read = false;
  textcode::FileEncoding encoding = textcode::FileEncoding::kAnsi;
};

// The file's bytes read as the one rule says (textcode::detectFileEncoding).
Profile decodeProfile(std::string_view bytes);
// The file at `path`; a file that is missing or cannot be read holds no
// values.
Profile loadProfile(const char* path);

// The value of the first `key` in the first `section` of that name, as
// written: blanks around it and one pair of quotes taken off, cut at a NUL.
// Names are matched without regard to ASCII case. False when the section or
// the key is missing.
bool findProfileValue(const Profile& profile, const char* section, const char* key,
                      std::string* value);

// A line of the file that names a section or a key, as the reader sees it:
// the settings' own words for what it passes over.
struct ProfileLine {
  bool isSection = false;
  // The section the line lies in, as written (for a section's line, its
  // own name); empty before the first section.
  std::string section;
  std::string key;    // as written, for a key's line
  std::string value;  // as findProfileValue gives it, for a key's line
  // Whether the reader takes it: for a section, the first of its name; for
  // a key, the first of its name in the first section of that name.
  bool read = false;
};

// Every section's and key's line of the file, in the file's order; comments,
// empty lines and lines without '=' left out.
std::vector<ProfileLine> profileLines(const Profile& profile);

// A value in the form the host's calls take (host text, UTF-8 on every
// host): from a Unicode file as written (platform::hostTextFromUtf8), from
// any other by platform::hostTextFromAnsiFile (Shift_JIS converted on
// Windows, whatever the system's code page; the bytes themselves on POSIX).
// `defaultText` (already in that form) when missing. Into `out` (at most
// capacity - 1 bytes and a NUL); returns the bytes stored, or -1 when the
// value is no text in its file's encoding, and `out` is then empty: a
// character turned into another would name another folder.
int32_t readProfileString(const Profile& profile, const char* section, const char* key,
                          const char* defaultText, char* out, int capacity);
// A value in UTF-8 whatever the file (from a file in the host's own 8-bit
// text, converted from Shift_JIS), for what leaves the machine as UTF-8.
// `defaultText` when missing. 0; -1 when the value is no text in its
// encoding, and `out` is then empty.
int32_t readProfileUtf8(const Profile& profile, const char* section, const char* key,
                        const char* defaultText, std::string* out);
// Integer value of `key`: blanks, an optional sign and leading decimal digits
// (no digits: 0), as the 32-bit unsigned value of that number; `defaultValue`
// when the section or the key is missing or the value is empty.
uint32_t readProfileInt(const Profile& profile, const char* section, const char* key,
                        int defaultValue);

#endif  // TARLOX_CONFIG_PROFILE_H_
