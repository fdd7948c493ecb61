#include "config/settings_words.h"

#include <algorithm>
#include <cstring>

#include "config/console_texts.h"
#include "config/market_table.h"
#include "config/message_text.h"
#include "config/settings.h"
#include "platform/platform.h"
#include "text/ascii_text.h"

namespace {

using textcode::equalsIgnoringCase;

enum class ValueKind { kText, kNumber, kOnOff, kPeriod };

struct KnownKey {
  const char* section;
  const char* key;
  ValueKind kind;
};

// Every key the program reads, in the order the sample file lists them.
std::vector<KnownKey> knownKeys() {
  std::vector<KnownKey> keys = {
      {"Path", "csvout", ValueKind::kText},       {"Path", "log", ValueKind::kText},
      {"Config", "period", ValueKind::kPeriod},   {"Config", "catchup", ValueKind::kOnOff},
      {"Control", "SleepTime", ValueKind::kNumber}, {"Control", "WaitTime1", ValueKind::kNumber},
      {"Control", "WaitTimes", ValueKind::kNumber},
  };
  for (const MarketEntry& entry : marketTable) keys.push_back({"Market", entry.iniKey, ValueKind::kOnOff});
  keys.push_back({"Market", "growth", ValueKind::kOnOff});
  for (const char* key : {"host", "port", "cafile", "timeout", "proxy"}) {
    const bool number = std::strcmp(key, "port") == 0 || std::strcmp(key, "timeout") == 0;
    keys.push_back({"Site", key, number ? ValueKind::kNumber : ValueKind::kText});
  }
  return keys;
}

const char* const kSections[] = {"Path", "Config", "Control", "Market", "Site"};

// A name or value from the file as the console and the log show it:
// Shift_JIS (a file's own 8-bit bytes are), a control character as '?',
// so that nothing in the file can move the cursor or start a line.
std::string shown(const Profile& profile, const std::string& text) {
  std::string result = text;
  if (profile.unicode) {
    std::string converted(text.size() * 2 + 1, '\0');
    int32_t length = platform::convertUtf8ToShiftJis(text.data(), static_cast<int32_t>(text.size()),
                                                     converted.data(),
                                                     static_cast<int32_t>(converted.size()));
    result.assign(converted.data(), static_cast<size_t>(length));
  }
  for (char& c : result) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return result;
}

// Whether the reader's number takes the whole value: a sign, the base
// prefixes it knows, and digits to the end.
bool whollyNumber(const std::string& value) {
  const char* p = value.c_str();
  if (*p == '-' || *p == '+') ++p;
  int base = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'o' || p[1] == 'b')) {
    base = p[1] == 'x' ? 16 : p[1] == 'o' ? 8 : 2;
    p += 2;
  }
  if (*p == '\0') return false;
  for (; *p != '\0'; ++p) {
    const char c = *p;
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : 99;
    if (digit >= base) return false;
  }
  return true;
}

// The number the run uses for a number key, after its range.
std::string numberInUse(const char* key) {
  int32_t value = 0;
  if (std::strcmp(key, "SleepTime") == 0) value = settings.sleepTimeMs;
  if (std::strcmp(key, "WaitTime1") == 0) value = settings.waitTime1Sec;
  if (std::strcmp(key, "WaitTimes") == 0) value = settings.waitTimesSec;
  if (std::strcmp(key, "port") == 0) value = settings.sitePort > 0 ? settings.sitePort : 443;
  if (std::strcmp(key, "timeout") == 0) value = settings.siteTimeoutSec;
  return std::to_string(value);
}

// Whether the run took an on/off key as on.
bool onInUse(const char* key) {
  if (std::strcmp(key, "catchup") == 0) return settings.catchUp != 0;
  const char* rowKey = std::strcmp(key, "growth") == 0 ? "grouth" : key;
  for (const MarketEntry& entry : marketTable) {
    if (std::strcmp(entry.iniKey, rowKey) == 0) return entry.selected != 0;
  }
  return false;
}

// Optimal string alignment distance without regard to ASCII case: a letter
// added, dropped or changed, or two neighbours swapped, is one edit.
size_t editDistance(const std::string& a, const std::string& b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) &&
          lower(a[i - 2]) == lower(b[j - 1])) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

std::string nearestHint(const std::string& name) {
  return name.empty() ? "" : fillText(text::kNearestNameFormat, {name});
}

}  // namespace

std::string nearestName(const std::string& name, const std::vector<std::string>& known) {
  std::string nearest;
  size_t best = 3;
  for (const std::string& candidate : known) {
    const size_t distance = editDistance(name, candidate);
    if (distance < best && distance * 3 <= candidate.size()) {
      best = distance;
      nearest = candidate;
    }
  }
  return nearest;
}

std::string withoutCredentials(const std::string& value) {
  const size_t at = value.rfind('@');
  if (at == std::string::npos) return value;
  const size_t scheme = value.find("://");
  const size_t start = scheme != std::string::npos && scheme < at ? scheme + 3 : 0;
  return value.substr(0, start) + "***" + value.substr(at);
}

std::vector<SettingsNotice> findSettingsNotices(const Profile& profile) {
  const std::vector<KnownKey> keys = knownKeys();
  std::vector<std::string> sectionNames(std::begin(kSections), std::end(kSections));
  // Each key as a hint names it: bare within its own section, with its
  // section from another.
  auto keyHint = [&](const std::string& section, const std::string& key) {
    std::vector<std::string> names;
    for (const KnownKey& known : keys) names.push_back(known.key);
    const std::string nearest = nearestName(key, names);
    if (nearest.empty()) return std::string();
    for (const KnownKey& known : keys) {
      if (nearest != known.key) continue;
      return nearestHint(equalsIgnoringCase(section, known.section)
                             ? nearest
                             : "[" + std::string(known.section) + "] " + nearest);
    }
    return std::string();
  };

  std::vector<SettingsNotice> notices;
  bool knownSection = false;
  bool sectionRead = false;
  for (const ProfileLine& line : profileLines(profile)) {
    const std::string section = shown(profile, line.section);
    if (line.isSection) {
      knownSection = false;
      sectionRead = line.read;
      for (const char* name : kSections) knownSection = knownSection || equalsIgnoringCase(line.section, name);
      // A second section of a name is passed over whole: a user who added
      // one at the end would otherwise wait for values never read.
      if (knownSection && !line.read) {
        notices.push_back({withoutLineEnd(fillText(text::kRepeatedFormat, {"[" + section + "]"}).c_str()),
                           text::kCheckRepeatedRemedy});
      }
      if (!knownSection && line.read) {
        const std::string nearest = nearestName(line.section, sectionNames);
        notices.push_back(
            {withoutLineEnd(fillText(text::kUnknownSectionFormat,
                                     {section, nearest.empty() ? "" : nearestHint("[" + nearest + "]")})
                                .c_str()),
             text::kCheckNameRemedy});
      }
      continue;
    }
    const std::string key = shown(profile, line.key);
    const std::string value = shown(profile, withoutCredentials(line.value));
    if (line.section.empty()) {
      std::string hint;
      for (const KnownKey& known : keys) {
        if (hint.empty() && equalsIgnoringCase(line.key, known.key)) {
          hint = fillText(text::kBelongsInFormat, {known.section});
        }
      }
      if (hint.empty()) hint = keyHint("", line.key);
      notices.push_back({withoutLineEnd(fillText(text::kOutsideSectionFormat, {key, value, hint}).c_str()),
                         text::kCheckSectionRemedy});
      continue;
    }
    // Keys of an unknown or a second section were said with it.
    if (!knownSection || !sectionRead) continue;
    if (!line.read) {
      notices.push_back({withoutLineEnd(fillText(text::kRepeatedFormat,
                                                 {"[" + section + "] " + key + "=" + value})
                                            .c_str()),
                         text::kCheckRepeatedRemedy});
      continue;
    }
    const KnownKey* match = nullptr;
    for (const KnownKey& known : keys) {
      if (equalsIgnoringCase(line.section, known.section) && equalsIgnoringCase(line.key, known.key)) {
        match = &known;
      }
    }
    if (match == nullptr) {
      notices.push_back({withoutLineEnd(fillText(text::kUnknownKeyFormat,
                                                 {section, key, value, keyHint(line.section, line.key)})
                                            .c_str()),
                         text::kCheckNameRemedy});
      continue;
    }
    // A value with no form the host can use is named by the run as such.
    std::string hostForm;
    if (profile.unicode && !platform::hostTextFromUtf8(line.value, &hostForm)) continue;
    const std::string& v = line.value;
    switch (match->kind) {
      case ValueKind::kText:
        break;
      case ValueKind::kNumber:
        // An empty value is read as a missing one.
        if (!v.empty() && !whollyNumber(v)) {
          notices.push_back({withoutLineEnd(fillText(text::kNotANumberFormat,
                                                     {section, key, value, numberInUse(match->key)})
                                                .c_str()),
                             text::kCheckNumberRemedy});
        }
        break;
      case ValueKind::kOnOff:
        // An empty value is off, as the guide says.
        if (!v.empty() && !equalsIgnoringCase(v, "on") && !equalsIgnoringCase(v, "off")) {
          notices.push_back(
              {withoutLineEnd(fillText(text::kNotOneOfFormat, {section, key, value, "on", "off",
                                                               onInUse(match->key) ? "on" : "off"})
                                  .c_str()),
               fillText(text::kCheckOneOfRemedyFormat, {"on", "off"})});
        }
        break;
      case ValueKind::kPeriod:
        // "Last" reads as this week: only the two spellings of last are
        // the week before.
        if (!v.empty() && !equalsIgnoringCase(v, "this") && v != "last" && v != "LAST") {
          notices.push_back({withoutLineEnd(fillText(text::kNotOneOfFormat,
                                                     {section, key, value, "this", "last",
                                                      settings.previousWeek != 0 ? "last" : "this"})
                                                .c_str()),
                             fillText(text::kCheckOneOfRemedyFormat, {"this", "last"})});
        }
        break;
    }
  }
  return notices;
}
