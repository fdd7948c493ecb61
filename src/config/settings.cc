#include "config/settings.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "config/market_table.h"
#include "config/profile.h"

Settings settings;
std::vector<SettingsNotice> settingsNotices;

// A name under a reserved example domain: the real site's name is the
// user's to set in the settings file.
const char kDefaultSiteHost[] = "quotes.example.com";

namespace {

constexpr int kValueBufferSize = 260;

void copyText(char* destination, int capacity, const char* source) {
  std::snprintf(destination, static_cast<size_t>(capacity), "%s", source);
}

// The first value that cannot be used is the one the run names.
void noteUnusable(const char* section, const char* key) {
  if (settings.unusableSetting[0] != '\0') return;
  std::snprintf(settings.unusableSetting, sizeof settings.unusableSetting, "[%s] %s", section, key);
}

// A text value in the host's form; the default stands in for one that has
// none, and the value is named.
void readText(const Profile& profile, const char* section, const char* key,
              const char* defaultText, char* out, int capacity) {
  if (readProfileString(profile, section, key, defaultText, out, capacity) >= 0) return;
  noteUnusable(section, key);
  copyText(out, capacity, defaultText);
}

// Where `name` lies (pathBesideProgram), spelled as the run uses it
// (platform::pathAsUsed): the place messages and the run log name; as
// placed when that spelling does not fit. 0, or -1 and `out` empty.
int32_t placeBesideProgram(const char* name, char* out, int capacity) {
  const std::string home = platform::homeFolder();
  if (pathBesideProgram(name, settings.settingsFolder, platform::kPathRules, out, capacity,
                        home.c_str()) != 0) {
    return -1;
  }
  std::string used = platform::pathAsUsed(out, platform::kPathRules, platform::currentDrive());
  if (used.size() < static_cast<size_t>(capacity)) copyText(out, capacity, used.c_str());
  return 0;
}

// A relative name lies beside the settings file, as the output folder does: a
// scheduled task's current folder is never what the user meant. The name is
// read whole into `out` (capacity bytes), never cut to another file's name:
// one that does not fit comes out empty, or with `keepOverlong` cut to the
// room, which must then be far beyond what the host allows, so that its use
// refuses it by name.
void readPathBesideProgram(const Profile& profile, const char* section, const char* key, char* out,
                           int capacity, bool keepOverlong = false) {
  std::string value(static_cast<size_t>(capacity) + 1, '\0');
  readText(profile, section, key, "", value.data(), capacity + 1);
  out[0] = '\0';
  if (value[0] == '\0') return;
  if (std::strlen(value.c_str()) >= static_cast<size_t>(capacity)) {
    if (keepOverlong) copyText(out, capacity, value.c_str());
    return;
  }
  placeBesideProgram(value.c_str(), out, capacity);
}

// The output folder is the whole folder, so that messages name it in full,
// and it always ends with the separator, so that file names can follow it
// directly. A relative value, and an empty one as well as none at all,
// lies beside the settings file: a scheduled task's current folder (System32, or
// / under cron) is never what the user meant. A value that leaves no room
// for the separator cannot be used: it becomes empty, which the folder
// step refuses.
void loadOutputFolder(const Profile& profile) {
  // One byte more than a folder can hold, so that an over-long value is seen
  // as such instead of being silently cut to another folder's name.
  char value[platform::kPathLimit + 1];
  readText(profile, "Path", "csvout", "", value, static_cast<int>(sizeof value));
  char* folder = settings.outputFolder;
  if (placeBesideProgram(value, folder, platform::kPathLimit) != 0) return;
  int length = static_cast<int>(std::strlen(folder));
  if (platform::endsWithPathSeparator(folder, platform::kPathRules)) return;
  if (length + 2 > platform::kPathLimit) {
    folder[0] = '\0';
    return;
  }
  folder[length++] = platform::kPathSeparator;
  folder[length] = '\0';
}

// Integer keys keep their built-in value unless the file gives one in range.
// The reader's result is unsigned, so a negative number is never in range.
void loadRanged(const Profile& profile, const char* section, const char* key, uint32_t low,
                uint32_t high, int32_t* field) {
  // A number is text too: one with a character the host cannot hold is
  // refused like any other value, so that one rule says what stops a run.
  char text[kValueBufferSize];
  if (readProfileString(profile, section, key, "", text, kValueBufferSize) < 0) {
    noteUnusable(section, key);
  }
  uint32_t value = readProfileInt(profile, section, key, 0);
  if (value >= low && value <= high) *field = static_cast<int32_t>(value);
}

// The key a market is read from. Growth's key is spelled "grouth", as
// settings files have kept it for years; "growth", the spelling a user
// writes, is read when that is missing.
const char* marketKeyIn(const Profile& profile, const char* key) {
  std::string found;
  if (std::strcmp(key, "grouth") == 0 && !findProfileValue(profile, "Market", key, &found) &&
      findProfileValue(profile, "Market", "growth", &found)) {
    return "growth";
  }
  return key;
}

bool startsWithOn(const char* value) {
  return (value[0] == 'o' || value[0] == 'O') && (value[1] == 'n' || value[1] == 'N');
}

}  // namespace

int32_t pathBesideProgram(const char* name, const char* baseFolder,
                          const platform::PathRules& rules, char* out, int capacity,
                          const char* homeFolder) {
  const char* colon = rules.hasDrives ? std::strchr(name, ':') : nullptr;
  bool rooted = platform::findPathSeparator(name, rules) == name;
  int length;
  if (!rules.hasDrives && homeFolder[0] != '\0' && name[0] == '~' && name[1] == rules.separator) {
    // The shell's "~/": a settings file shared between accounts, or one
    // copied from another machine, names each user's own folder.
    bool homeEnds = platform::endsWithPathSeparator(homeFolder, rules);
    length = std::snprintf(out, static_cast<size_t>(capacity), "%s%s", homeFolder,
                           name + (homeEnds ? 2 : 1));
  } else if (colon != nullptr && colon == name + 1 &&
      platform::findPathSeparator(colon + 1, rules) != colon + 1) {
    // The folder walk takes "C:quotes" from the root of drive C; spelled so,
    // the files go where the walk made the folder, not under whatever
    // folder is current on that drive.
    length = std::snprintf(out, static_cast<size_t>(capacity), "%.2s%c%s", name, rules.separator,
                           name + 2);
  } else if (colon != nullptr || rooted) {
    // A colon anywhere but after a drive letter makes no Windows name: left
    // as written, so that the folder walk sees it and refuses it.
    length = std::snprintf(out, static_cast<size_t>(capacity), "%s", name);
  } else {
    length = std::snprintf(out, static_cast<size_t>(capacity), "%s%s", baseFolder, name);
  }
  if (length < 0 || length >= capacity) {
    if (capacity > 0) out[0] = '\0';
    return -1;
  }
  return 0;
}

void resetSettings() {
  std::memset(&settings, 0, sizeof settings);
  settings.waitTime1Sec = 50;
  settings.waitTimesSec = 5;
  settings.waitTime1Ms = 50000;
  settings.waitTimesMs = 5000;
  copyText(settings.siteHost, kHostNameLimit, kDefaultSiteHost);
  settings.siteTimeoutSec = 60;
  settings.settingsEncoding = textcode::FileEncoding::kAnsi;
  settingsNotices.clear();
}

void loadSettings(const char* settingsPath, const char* settingsFolder) {
  if (settingsPath != settings.settingsPath)
    copyText(settings.settingsPath, platform::kPathLimit, settingsPath);
  if (settingsFolder != settings.settingsFolder)
    copyText(settings.settingsFolder, platform::kPathLimit, settingsFolder);
  settings.unusableSetting[0] = '\0';
  const Profile profile = loadProfile(settings.settingsPath);
  settings.settingsRead = profile.read ? 1 : 0;
  settings.settingsEncoding = profile.encoding;
  char value[kValueBufferSize];

  loadOutputFolder(profile);

  readText(profile, "Config", "period", "this", value, kValueBufferSize);
  settings.previousWeek = (std::strcmp(value, "last") == 0 || std::strcmp(value, "LAST") == 0);
  // Off unless asked for, so that a run without the key fetches exactly
  // the week it is for; "on" as the market keys spell it.
  readText(profile, "Config", "catchup", "off", value, kValueBufferSize);
  settings.catchUp = startsWithOn(value) ? 1 : 0;

  loadRanged(profile, "Control", "SleepTime", 0, 3000, &settings.sleepTimeMs);
  loadRanged(profile, "Control", "WaitTime1", 10, 300, &settings.waitTime1Sec);
  settings.waitTime1Ms = settings.waitTime1Sec * 1000;
  loadRanged(profile, "Control", "WaitTimes", 1, 30, &settings.waitTimesSec);
  settings.waitTimesMs = settings.waitTimesSec * 1000;

  clearMarketSelection();
  for (int i = 0; i < kMarketCount; ++i) {
    readText(profile, "Market", marketKeyIn(profile, marketTable[i].iniKey),
             marketTable[i].iniDefault, value, kValueBufferSize);
    if (startsWithOn(value)) selectMarket(i);
  }

  // The quote site: our own section, read after the market selection.
  readText(profile, "Site", "host", kDefaultSiteHost, settings.siteHost, kHostNameLimit);
  settings.sitePort = 0;
  loadRanged(profile, "Site", "port", 1, 65535, &settings.sitePort);
  readPathBesideProgram(profile, "Site", "cafile", settings.siteCaFile, platform::kPathLimit);
  loadRanged(profile, "Site", "timeout", 1, 600, &settings.siteTimeoutSec);
  // Exempt from the host's form: the proxy's address is ASCII, and its
  // credentials go out as UTF-8.
  std::string proxy;
  if (readProfileUtf8(profile, "Site", "proxy", "", &proxy) != 0) noteUnusable("Site", "proxy");
  copyText(settings.siteProxy, kProxySettingLimit, proxy.c_str());

  // The run log: empty writes none. A name longer than even its room is
  // kept cut, so that the run refuses it by name rather than write none
  // without a word.
  readPathBesideProgram(profile, "Path", "log", settings.logPath, kLogPathCapacity, true);

  // Last: they say what the run made of each value.
  settingsNotices = findSettingsNotices(profile);
}
