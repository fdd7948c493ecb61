#include "app/startup.h"

#include <cstdio>
#include <cstring>

#include "config/console_texts.h"
#include "platform/platform.h"

void printBanner() {
  platform::consoleWrite(stderr, text::kBannerTitle);
  platform::consoleWrite(stderr, text::kBannerSubtitle);
}

bool isHelpRequest(int argc, const char* const* argv) {
  if (argc != 2) return false;
  // "-h" and "--help" as every other command asks; a run started by them
  // instead would fetch the markets of the settings file.
  for (const char* word : {"/?", "?", "-h", "--help"}) {
    if (std::strcmp(argv[1], word) == 0) return true;
  }
  return false;
}

void printHelp() {
  for (const char* line : text::kHelpLines) platform::consoleWrite(stderr, line);
}

int deriveSettingsPaths(const char* exePath, char separator, char* exeFolder, char* settingsPath,
                        int capacity) {
  exeFolder[0] = '\0';
  settingsPath[0] = '\0';
  size_t length = std::strlen(exePath);
  size_t room = static_cast<size_t>(capacity);
  if (length >= room) return -1;

  const char* lastSeparator = std::strrchr(exePath, separator);
  size_t folderLength = lastSeparator ? static_cast<size_t>(lastSeparator - exePath) + 1 : length;
  std::memcpy(exeFolder, exePath, folderLength);
  exeFolder[folderLength] = '\0';

  // Only the file name is looked at: a point in a folder's name must not
  // turn another file into the settings file.
  const char* fileName = lastSeparator ? lastSeparator + 1 : exePath;
  const char* point = std::strrchr(fileName, '.');
  size_t stemLength = point ? static_cast<size_t>(point - exePath) + 1 : length;
  const char* ending = point ? "ini" : ".ini";
  if (stemLength + std::strlen(ending) >= room) return 0;
  std::memcpy(settingsPath, exePath, stemLength);
  std::strcpy(settingsPath + stemLength, ending);
  return 0;
}
