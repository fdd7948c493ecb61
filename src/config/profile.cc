// On Windows it stands in for the system's profile reader, whose integers
// wrap beyond 32 bits and which reads a UTF-8 file without a mark as
// Shift_JIS.
#include "config/profile.h"

#include <cstring>

#include "platform/platform.h"
#include "text/ascii_text.h"
#include "text/file_encoding.h"

namespace {

using textcode::equalsIgnoringCase;
using textcode::trimBlanks;

// A NUL byte ends the name or value it stands in: the callers see C
// strings, and the length returned must be the one they see. The Windows
// reader cuts there too.
std::string_view upToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

// The value of a digit of any base up to 16; 16 or more for anything else.
uint64_t digitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint64_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<uint64_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<uint64_t>(c - 'A' + 10);
  return 16;
}

}  // namespace

bool findProfileValue(const Profile& profile, const char* section, const char* key,
                      std::string* value) {
  std::string_view rest(profile.text);
  bool inSection = false;
  bool sectionSeen = false;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = trimBlanks(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      if (sectionSeen) return false;
      size_t close = line.find(']');
      std::string_view name =
          trimBlanks(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1));
      inSection = equalsIgnoringCase(upToNul(name), section);
      sectionSeen = inSection;
      continue;
    }
    if (!inSection) continue;
    size_t equals = line.find('=');
    if (equals == std::string_view::npos ||
        !equalsIgnoringCase(upToNul(trimBlanks(line.substr(0, equals))), key)) {
      continue;
    }
    // Cut before the quotes are looked at: a closing quote after the NUL
    // is not part of the value.
    std::string_view found = upToNul(trimBlanks(line.substr(equals + 1)));
    if (found.size() >= 2 && (found[0] == '"' || found[0] == '\'') && found.back() == found[0]) {
      found = found.substr(1, found.size() - 2);
    }
    value->assign(found);
    return true;
  }
  return false;
}

std::vector<ProfileLine> profileLines(const Profile& profile) {
  std::vector<ProfileLine> lines;
  std::string_view rest(profile.text);
  std::vector<std::string> sectionsSeen;
  std::vector<std::string> keysSeen;  // in the current section
  std::string section;
  bool sectionRead = false;
  auto seen = [](const std::vector<std::string>& names, std::string_view name) {
    for (const std::string& known : names) {
      if (equalsIgnoringCase(known, name)) return true;
    }
    return false;
  };
  // The same reading as findProfileValue's, line by line.
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = trimBlanks(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.empty() || line[0] == ';') continue;
    ProfileLine entry;
    if (line[0] == '[') {
      size_t close = line.find(']');
      std::string_view name = upToNul(
          trimBlanks(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1)));
      section.assign(name);
      sectionRead = !seen(sectionsSeen, name);
      sectionsSeen.push_back(section);
      keysSeen.clear();
      entry.isSection = true;
      entry.section = section;
      entry.read = sectionRead;
      lines.push_back(entry);
      continue;
    }
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    std::string_view key = upToNul(trimBlanks(line.substr(0, equals)));
    std::string_view found = upToNul(trimBlanks(line.substr(equals + 1)));
    if (found.size() >= 2 && (found[0] == '"' || found[0] == '\'') && found.back() == found[0]) {
      found = found.substr(1, found.size() - 2);
    }
    entry.section = section;
    entry.key.assign(key);
    entry.value.assign(found);
    entry.read = sectionRead && !seen(keysSeen, key);
    keysSeen.push_back(entry.key);
    lines.push_back(entry);
  }
  return lines;
}

Profile decodeProfile(std::string_view bytes) {
  textcode::FileEncoding encoding = textcode::detectFileEncoding(bytes);
  Profile profile;
  profile.text = textcode::decodeFileText(bytes, encoding);
  profile.unicode = textcode::isUnicode(encoding);
  profile.read = true;
  profile.encoding = encoding;
  return profile;
}

Profile loadProfile(const char* path) {
  std::string bytes;
  if (path == nullptr || path[0] == '\0' || platform::readWholeFile(path, &bytes) != 0) return {};
  return decodeProfile(bytes);
}

int32_t readProfileString(const Profile& profile, const char* section, const char* key,
                          const char* defaultText, char* out, int capacity) {
  if (capacity <= 0) return 0;
  out[0] = '\0';
  std::string value;
  if (!findProfileValue(profile, section, key, &value)) {
    value = defaultText ? defaultText : "";
  } else {
    std::string hostForm;
    if (profile.unicode ? !platform::hostTextFromUtf8(value, &hostForm)
                        : !platform::hostTextFromAnsiFile(value, &hostForm)) {
      return -1;
    }
    value = std::move(hostForm);
  }
  size_t length = value.size() < static_cast<size_t>(capacity) ? value.size()
                                                               : static_cast<size_t>(capacity) - 1;
  std::memcpy(out, value.data(), length);
  out[length] = '\0';
  return static_cast<int32_t>(length);
}

int32_t readProfileUtf8(const Profile& profile, const char* section, const char* key,
                        const char* defaultText, std::string* out) {
  out->clear();
  std::string value;
  if (!findProfileValue(profile, section, key, &value)) {
    *out = defaultText ? defaultText : "";
    return 0;
  }
  if (profile.unicode) {
    if (!textcode::isWellFormedUtf8(value)) return -1;
    *out = std::move(value);
    return 0;
  }
  return platform::utf8FromShiftJis(value, out) ? 0 : -1;
}

uint32_t readProfileInt(const Profile& profile, const char* section, const char* key,
                        int defaultValue) {
  std::string value;
  // An empty value counts as a missing one, as with the Windows reader.
  if (!findProfileValue(profile, section, key, &value) || value.empty()) {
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
