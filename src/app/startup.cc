#include "app/startup.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

void printBanner() {
  platform::consoleWrite(stderr, "Tarlox v1.04 (c) 2026 the tarlox developers\n");
  platform::consoleWrite(stderr,
                         "Lorvi\x8FT\x91\xAB\x83\x66\x81[\x83^\x8E\xE6\x93\xBE\x83\x5C\x83t\x83g"
                         "\n");  // Lorvi週足データ取得ソフト
}

bool isHelpRequest(int argc, const char* const* argv) {
  return argc == 2 && (std::strcmp(argv[1], "/?") == 0 || std::strcmp(argv[1], "?") == 0);
}

void printHelp() {
  static const char* const kLines[] = {
      // 使用方法：Tarlox [option1] [option2] ...
      "\x8Eg\x97p\x95\xFB\x96@\x81\x46Tarlox [option1] [option2] ...\n\n",
      // optionは下記を複数指定可能
      "option\x82\xCD\x89\xBA\x8BL\x82\xF0\x95\xA1\x90\x94\x8Ew\x92\xE8\x89\xC2\x94\x5C\n",
      "\x81@p : \x91O\x8FT\x95\xAA\n",  // 　p : 前週分
      "\x81@a : \x91S\x8Es\x8F\xEA\n",  // 　a : 全市場
      // 　t : プライム   s : スタンダード
      "\x81@t : \x83v\x83\x89\x83\x43\x83\x80   s : \x83X\x83^\x83\x93\x83_\x81[\x83h\n",
      "\x81@g : \x83O\x83\x8D\x81[\x83X\n",  // 　g : グロース
      // 　n : 名証プレミア   m : 名証メイン
      "\x81@n : \x96\xBC\x8F\xD8\x83v\x83\x8C\x83~\x83\x41   m : "
      "\x96\xBC\x8F\xD8\x83\x81\x83\x43\x83\x93\n",
      // 　w : スキャナ互換データ
      "\x81@w : \x83X\x83L\x83\x83\x83i\x8C\xDD\x8A\xB7\x83\x66\x81[\x83^\n",
      // 　市場指定なし : 全市場
      "\x81@\x8Es\x8F\xEA\x8Ew\x92\xE8\x82\xC8\x82\xB5 : \x91S\x8Es\x8F\xEA\n",
  };
  for (const char* line : kLines) platform::consoleWrite(stderr, line);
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
