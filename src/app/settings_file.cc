/*
 * Picks one settings file out of up to three candidates and words what the run has to say about
 * it. chooseSettingsFile holds the order of preference and findSettingsFile applies it to this
 * host, writing the path and folder that loading then uses. settingsFileWords reads the global
 * settings and notices, so it belongs after loading. settingsFilePlaces spells out the same order
 * separately, so a change to one must be made in the other.
 */
#include "app/settings_file.h"

#include <cstdio>

#include "config/console_texts.h"
#include "config/message_text.h"
#include "config/settings.h"
#include "output/failure_reason.h"
#include "platform/platform.h"

std::string userSettingsFile(const std::string& userConfigFolder, char separator) {
  // Without this test an empty folder would give a relative name, looked up in whatever folder is
  // current.
  if (userConfigFolder.empty()) return "";
  return userConfigFolder + "tarlox" + separator + "tarlox.ini";
}

std::string chooseSettingsFile(const std::string& userFile, const std::string& besideProgram,
                               const std::string& machineFile,
                               const std::function<bool(const char* path)>& exists) {
  if (!userFile.empty() && exists(userFile.c_str())) return userFile;
  if (!besideProgram.empty() && exists(besideProgram.c_str())) return besideProgram;
  if (!machineFile.empty() && exists(machineFile.c_str())) return machineFile;
  return besideProgram;
}

std::string folderOf(const std::string& path, char separator) {
  size_t last = path.rfind(separator);
  // The separator is kept: "/etc/tarlox/tarlox.ini" gives "/etc/tarlox/".
  return last == std::string::npos ? "" : path.substr(0, last + 1);
}

void findSettingsFile(const char* besideProgram, const char* exeFolder, const char* machineFile,
                      char* settingsPath, char* settingsFolder, int capacity) {
  std::string chosen = chooseSettingsFile(
      userSettingsFile(platform::userConfigFolder(), platform::kPathSeparator), besideProgram,
      machineFile,
      // Only a file the run can read is one's own: a folder that cannot be
      // looked into (another account's home, under sudo -u or a service's
      // User=) must not take the file beside the program away.
      [](const char* path) { return platform::fileKindOf(path) == platform::FileKind::kRegular; });
  // This also holds when no candidate exists, since the choice then falls back to besideProgram.
  std::string folder = chosen == besideProgram ? std::string(exeFolder)
                                                : folderOf(chosen, platform::kPathSeparator);
  // The terminator needs a byte too: a capacity of 260 takes at most 259. Path and folder are
  // replaced together, so that relative names are not resolved against the folder of a file that
  // was given up.
  if (chosen.size() >= static_cast<size_t>(capacity) ||
      folder.size() >= static_cast<size_t>(capacity)) {
    chosen = besideProgram;
    folder = exeFolder;
  }
  std::snprintf(settingsPath, static_cast<size_t>(capacity), "%s", chosen.c_str());
  std::snprintf(settingsFolder, static_cast<size_t>(capacity), "%s", folder.c_str());
}

std::vector<std::string> settingsFilePlaces(const std::string& besideProgram) {
  std::vector<std::string> places;
  for (const std::string& place :
       {userSettingsFile(platform::userConfigFolder(), platform::kPathSeparator), besideProgram,
        platform::machineSettingsFile()}) {
    // Empty means the host has no such place; whether a file exists there is not looked at.
    if (!place.empty()) places.push_back(place);
  }
  return places;
}

std::vector<std::string> settingsFileWords(const char* besideProgram) {
  std::vector<std::string> words;
  if (settings.settingsRead == 0) {
    // A missing file is reported with all the places searched, an unreadable one with just the
    // path in use.
    if (platform::fileKindOf(settings.settingsPath) == platform::FileKind::kMissing) {
      std::string places;
      for (const std::string& place : settingsFilePlaces(besideProgram)) {
        if (!places.empty()) places += text::kLogAnd;
        places += shownPath(place);
      }
      words.push_back(withoutLineEnd(fillText(text::kSettingsMissingFormat, {places}).c_str()));
    } else {
      words.push_back(withoutLineEnd(
          fillText(text::kSettingsUnreadableFormat, {shownPath(settings.settingsPath)}).c_str()));
    }
  }
  for (const SettingsNotice& notice : settingsNotices) words.push_back(notice.text);
  return words;
}
