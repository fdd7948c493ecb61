// The program's whole life: start-up, the output folder, the command line,
// then one job per selected market, and the run log's block at the end.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/output_folder.h"
#include "app/proxy_choice.h"
#include "app/run_log.h"
#include "app/settings_file.h"
#include "app/setup_check.h"
#include "app/site_settings.h"
#include "app/startup.h"
#include "config/console_texts.h"
#include "config/market_table.h"
#include "config/message_text.h"
#include "config/settings.h"
#include "output/market_job_services.h"
#include "platform/platform.h"

namespace {

// Adds the run's block to the log, when the settings name one, and gives
// the run's exit status. A log that cannot be written is said once and
// leaves the markets' files as they are, but fails the run: a scheduled
// task whose log is not kept must learn of it while it still can.
int writeRunLog(RunRecord& run, int status) {
  if (settings.logPath[0] == '\0') return status;
  run.ended = localTimeNow();
  run.exitStatus = status;
  run.previousWeek = settings.previousWeek;
  return appendRunLog(settings.logPath, runLogBlock(run)) == 0 ? status : 1;
}

}  // namespace

int main(int programArgc, char** programArgv) {
  RunRecord run;
  run.started = localTimeNow();
  run.arguments = platform::programArguments(programArgc, programArgv);
  // The readers below take the C form, the program's name first.
  std::vector<const char*> argumentList{programArgc > 0 ? programArgv[0] : ""};
  for (const std::string& argument : run.arguments) argumentList.push_back(argument.c_str());
  argumentList.push_back(nullptr);
  const int argc = static_cast<int>(argumentList.size()) - 1;
  const char* const* arguments = argumentList.data();

  resetSettings();
  // The version alone on standard output, for a caller that reads it.
  if (isVersionRequest(argc, arguments) && refusalOfArguments(argc, arguments).empty()) {
    platform::consoleWrite(stdout, text::kBannerTitle);
    std::exit(0);
  }
  printBanner();
  if (isHelpRequest(argc, arguments)) {
    printHelp();
    std::exit(0);
  }
  // An argument the program does not know meant something to the caller:
  // passed over, the run would fetch what was not asked for and report
  // success. Refused before anything is read, made, fetched or logged,
  // with a status of its own that a task's last result and a shell show.
  const std::string refusal = refusalOfArguments(argc, arguments);
  if (!refusal.empty()) {
    platform::consoleWrite(stdout, refusal.c_str());
    std::exit(2);
  }

  char exePath[platform::kPathLimit] = "";
  char besideProgram[platform::kPathLimit] = "";
  if (platform::executablePath(exePath, platform::kPathLimit) > 0) {
    deriveSettingsPaths(exePath, platform::kPathSeparator, settings.exeFolder, besideProgram,
                        platform::kPathLimit);
  }
  findSettingsFile(besideProgram, settings.exeFolder, platform::machineSettingsFile().c_str(),
                   settings.settingsPath, settings.settingsFolder, platform::kPathLimit);
  run.settingsFile = settings.settingsPath;
  loadSettings(settings.settingsPath, settings.settingsFolder);
  // Before the folder, so that the log of a run that ends there names the
  // week that was asked for.
  applyCommandLine(argc, arguments);
  // The check tries what the run would use, and leaves no trace of its own:
  // no file, no record in the log.
  if (isCheckRequest(argc, arguments)) std::exit(runSetupCheck(exePath));

  // A missing settings file, and what the file says that the run does not
  // understand, are said before anything else: the run goes on as it
  // always has, but a slip must not pass without a word.
  for (const std::string& line : settingsFileWords(besideProgram)) {
    platform::consoleWrite(stdout, (line + "\n").c_str());
    run.settingsWords.push_back(line);
  }

  // A value that cannot be used would name another folder or file than the
  // one written: nothing is made or fetched under it.
  if (settings.unusableSetting[0] != '\0') {
    platform::consolePrintf(stdout, text::kProxyUnusableFormat, settings.unusableSetting);
    run.unusableSetting = settings.unusableSetting;
    writeRunLog(run, 1);
    std::exit(1);
  }

  if (ensureOutputFolder(settings.outputFolder) != 0) {
    platform::consoleWrite(stdout, fillConsoleText(text::kCannotMakeFolderFormat,
                                                   {platform::hostValue(settings.outputFolder)}));
    run.folderFailed = true;
    run.folder = settings.outputFolder;
    writeRunLog(run, 1);
    std::exit(1);
  }

  // A proxy that was asked for but cannot be used stops the run: going
  // straight to the site instead would either fail on a network that only
  // lets the proxy out, after every retry of every market, or pass by a
  // proxy the user meant to use.
  ProxyServer proxy;
  if (chooseProxy(settings.siteProxy, settings.siteHost, sitePortFromSettings(), &proxy, &run.unusableSetting,
                  &run.internetSettingsUnusable) != 0) {
    if (run.internetSettingsUnusable) {
      platform::consoleWrite(stdout, text::kSystemProxyUnusable);
    } else {
      platform::consolePrintf(stdout, text::kProxyUnusableFormat, run.unusableSetting.c_str());
    }
    writeRunLog(run, 1);
    std::exit(1);
  }

  platform::consoleWrite(stderr, text::kHeading);
  // A run with nothing to fetch is a set-up fault (a misspelt key, every
  // market off), not a week without news: a scheduled task must not report
  // success for it every week.
  bool anySelected = false;
  for (const MarketEntry& entry : marketTable) anySelected = anySelected || entry.selected != 0;
  if (!anySelected) {
    platform::consoleWrite(stdout, text::kNoMarketSelected);
    run.noMarketSelected = true;
    writeRunLog(run, 1);
    std::exit(1);
  }
  QuoteSite site = siteFromSettings(proxy);
  // Read once for the whole run: every market's client shares the roots.
  ssl_ctx_st* tlsContext = makeSiteTlsContext(site.caFile);
  QuoteSiteServices services(site, pacingFromSettings(), platform::sleepMilliseconds, tlsContext);
  // A scheduled task must learn of a market that failed; the others still
  // run.
  int status = 0;
  for (const MarketEntry& entry : marketTable) {
    if (!entry.selected) continue;
    MarketRecord market;
    market.displayName = entry.displayName;
    if (runMarketJob(services, entry, settings.previousWeek, settings.outputFolder,
                     &market.outcome) != 0) {
      status = 1;
    }
    run.markets.push_back(market);
    // A run that starts late (a machine that was off at the task's hour)
    // may find the site a week on: the week it missed is fetched now, or
    // it would be lost for good. Its file there already costs one page. It
    // is told what the current week learned: its week, and whether the
    // site could be reached at all.
    if (settings.catchUp != 0 && settings.previousWeek == 0) {
      MarketRecord caughtUp;
      caughtUp.displayName = entry.displayName;
      caughtUp.catchUp = true;
      if (runCatchUpJob(services, entry, market.outcome, settings.outputFolder,
                        &caughtUp.outcome) != 0) {
        status = 1;
      }
      run.markets.push_back(caughtUp);
    }
  }
  releaseSiteTlsContext(tlsContext);
  status = writeRunLog(run, status);
  platform::sleepMilliseconds(100);
  std::exit(status);
}
