// The program's whole life: start-up, the output folder, the command line,
// then one job per selected market.
#include <cstdio>
#include <cstdlib>

#include "app/command_line.h"
#include "app/market_table.h"
#include "app/output_folder.h"
#include "app/settings.h"
#include "app/startup.h"
#include "output/market_job.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  const char* const* arguments = argv;
  resetSettings();
  printBanner();
  if (isHelpRequest(argc, arguments)) {
    printHelp();
    std::exit(0);
  }

  char exePath[platform::kPathLimit];
  if (platform::executablePath(exePath, platform::kPathLimit) > 0) {
    deriveSettingsPaths(exePath, platform::kPathSeparator, settings.exeFolder,
                        settings.settingsPath, platform::kPathLimit);
  }
  loadSettings(settings.settingsPath, settings.exeFolder);

  if (ensureOutputFolder(settings.outputFolder) != 0) {
    // 書き込みフォルダを作れません
    platform::consoleWrite(stdout,
                           "\x8F\x91\x82\xAB\x8D\x9E\x82\xDD\x83t\x83H\x83\x8B\x83_\x82\xF0\x8D"
                           "\xEC\x82\xEA\x82\xDC\x82\xB9\x82\xF1\n");
    std::exit(0);
  }
  applyCommandLine(argc, arguments);

  // 日経株式週間高低取得
  platform::consoleWrite(stderr,
                         "\x93\xFA\x8Co\x8A\x94\x8E\xAE\x8FT\x8A\xD4\x8D\x82\x92\xE1\x8E\xE6\x93"
                         "\xBE\n\n");
  for (int i = 0; i < kMarketCount; ++i) {
    const MarketEntry& entry = marketTable[i];
    if (entry.selected) runMarketJob(i, entry.siteCode, entry.fileSuffix, settings.previousWeek);
  }
  platform::sleepMilliseconds(100);
  std::exit(0);
}
