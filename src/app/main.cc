// The program's whole life: start-up, the output folder, the command line,
// then one job per selected market.
#include <cstdio>
#include <cstdlib>

#include "app/command_line.h"
#include "app/output_folder.h"
#include "app/startup.h"
#include "config/console_texts.h"
#include "config/market_table.h"
#include "config/settings.h"
#include "output/market_job_services.h"
#include "platform/platform.h"

namespace {

QuoteSite siteFromSettings() {
  QuoteSite site;
  site.host = settings.siteHost;
  site.port = settings.sitePort;
  site.caFile = settings.siteCaFile;
  site.timeoutMs = settings.siteTimeoutSec * 1000;
  return site;
}

Pacing pacingFromSettings() {
  Pacing pacing;
  pacing.sleepTimeMs = settings.sleepTimeMs;
  pacing.waitTime1Sec = settings.waitTime1Sec;
  pacing.waitTimesSec = settings.waitTimesSec;
  return pacing;
}

}  // namespace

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
    platform::consoleWrite(stdout, text::kCannotMakeFolder);
    std::exit(1);
  }
  applyCommandLine(argc, arguments);

  platform::consoleWrite(stderr, text::kHeading);
  QuoteSiteServices services(siteFromSettings(), pacingFromSettings());
  // A scheduled task must learn of a market that failed; the others still
  // run.
  int status = 0;
  for (const MarketEntry& entry : marketTable) {
    if (!entry.selected) continue;
    if (runMarketJob(services, entry, settings.previousWeek, settings.outputFolder) != 0) {
      status = 1;
    }
  }
  platform::sleepMilliseconds(100);
  std::exit(status);
}
