// Process-wide settings: read once from the settings file beside the
// executable, then adjusted by the command line before the first job.
//
// Module config: Settings, the market table, their defaults and every
// console text, the settings file's reader and the user's proxy rules. It may
// include platform and text only. Only app reads the globals
// `settings` and `marketTable`; the modules above take what they need as
// arguments.
#ifndef TARLOX_CONFIG_SETTINGS_H_
#define TARLOX_CONFIG_SETTINGS_H_

#include <cstdint>
#include <vector>

#include "config/settings_words.h"
#include "platform/platform.h"
#include "text/file_encoding.h"

// Longest host name a DNS name can have, and its NUL.
constexpr int kHostNameLimit = 256;
// Room for a proxy with a long user name and password, and its NUL.
constexpr int kProxySettingLimit = 1024;
// Room for a run log's name longer than the host allows, so that the run
// can name it when it refuses it rather than write to a cut name.
constexpr int kLogPathCapacity = 4 * platform::kPathLimit;

struct Settings {
  char exeFolder[platform::kPathLimit];  // ends with the separator; empty: not known
  char settingsPath[platform::kPathLimit];  // the settings file in use (it may not exist)
  int32_t settingsRead;  // 1: the settings file was there and could be read
  textcode::FileEncoding settingsEncoding;  // what it was read as
  // Where relative names in the settings file lie, ending with the
  // separator: the settings file's folder (on Windows, the program's).
  char settingsFolder[platform::kPathLimit];
  char outputFolder[platform::kPathLimit];  // the whole folder; ends with the separator once loaded
  char logPath[kLogPathCapacity];           // the run log ("Path" log), whole; empty: none
  int32_t previousWeek;                     // 1: last week's figures
  // 1: a run for the current week also fetches each market's previous week
  // when its file is missing ("Config" catchup)
  int32_t catchUp;
  int32_t sleepTimeMs;                      // pause after every download
  int32_t waitTime1Sec;                     // wait before the first retry
  int32_t waitTimesSec;                     // wait before each later retry
  int32_t waitTime1Ms;
  int32_t waitTimesMs;
  // The quote site ("Site" section).
  char siteHost[kHostNameLimit];
  int32_t sitePort;                       // 0: the service database's https port, else 443
  char siteCaFile[platform::kPathLimit];  // empty: the system's trusted roots
  int32_t siteTimeoutSec;                 // bound on connect, handshake, write and each read
  // "http://[user[:password]@]host[:port]"; "none": direct whatever the
  // user's settings say; empty: the user's settings decide.
  // UTF-8 whatever the settings file's encoding: the credentials in it go
  // to the proxy as browsers send them.
  char siteProxy[kProxySettingLimit];
  // Not empty: the first value the run cannot use, named as "[Path] csvout"
  // (a character the host's names cannot hold, or no text in the file's
  // encoding); the run stops before its first market.
  char unusableSetting[64];
};

extern Settings settings;
// What the settings file says that the run does not understand, found by
// loadSettings; empty for a file without a slip (and for none at all).
extern std::vector<SettingsNotice> settingsNotices;

// The host name used when the settings file names none.
extern const char kDefaultSiteHost[];

// Where a folder or file that the settings name lies: a name with a drive
// or a leading separator (under `rules`) as it stands; under rules without
// drives, a leading "~/" stands for `homeFolder` when that is not empty;
// any other name, relative, beside the settings file: `baseFolder` (which
// ends with a separator) followed by the name, so that an empty name is
// that folder.
// Under rules with drives, a drive-relative name ("C:quotes") is taken from
// that drive's root and spelled so ("C:\quotes"), and a name with a colon
// elsewhere stands as written (it names nothing, and is refused where it is
// used). Into `out` (capacity bytes); 0, or -1 (and `out` empty) when it
// does not fit.
int32_t pathBesideProgram(const char* name, const char* baseFolder,
                          const platform::PathRules& rules, char* out, int capacity,
                          const char* homeFolder = "");

// Puts every field back to its value before a settings file is read.
void resetSettings();

// Reads the settings file at `settingsPath` into `settings` and the
// market table's selection; missing parts take their defaults. Relative
// names lie in `settingsFolder`; "~/" is the home folder the platform
// names. Text values
// come in the form the host's calls take (config/profile.h); one that has
// no such form keeps its default and is named in `unusableSetting`.
void loadSettings(const char* settingsPath, const char* settingsFolder);

#endif  // TARLOX_CONFIG_SETTINGS_H_
