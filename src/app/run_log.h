// The run log: a file that every run adds one block to, so that a run
// without a console (a scheduled task) leaves something to read. The block
// is made in memory from plain records, the times among them, so that its
// bytes can be checked whole; it is written with one call, so that two runs
// at once never mix their lines.
#ifndef TARLOX_APP_RUN_LOG_H_
#define TARLOX_APP_RUN_LOG_H_

#include <cstdint>
#include <string>
#include <vector>

#include "output/market_job.h"

// A moment on the local clock.
struct LogTime {
  int32_t year = 1970;
  int32_t month = 1;
  int32_t day = 1;
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
};

// The local clock now; 1970-01-01 00:00:00 when it cannot be read.
LogTime localTimeNow();

struct MarketRecord {
  const char* displayName = "";  // Shift_JIS, as the console shows it
  bool catchUp = false;          // the week before, caught up: （前週） follows the name
  MarketOutcome outcome;
};

struct RunRecord {
  LogTime started;
  std::vector<std::string> arguments;  // as given, the program's name left out
  int32_t previousWeek = 0;            // 1: the week before was asked for
  std::string settingsFile;            // the settings file the run read; empty: not said
  // What the run said of its settings file (none found, or what it does
  // not understand), Shift_JIS, one line each.
  std::vector<std::string> settingsWords;
  bool folderFailed = false;           // the output folder `folder` could not be made
  std::string folder;                  // the output folder, whole, as the run used it
  // Not empty: the run stopped before its markets because the value this
  // names ("[Path] csvout", "[Site] proxy", "https_proxy", ...) cannot be
  // used.
  std::string unusableSetting;
  // The run stopped there because the proxy the Windows Internet settings
  // name cannot be used.
  bool internetSettingsUnusable = false;
  // The run had no market to fetch: none selected, by the settings or a
  // letter.
  bool noMarketSelected = false;
  std::vector<MarketRecord> markets;   // in the order they ran
  LogTime ended;
  int32_t exitStatus = 0;
};

// The run's block: its start, the settings file it read, one line per market (or what stopped the run
// before them), its end, then an empty line; Shift_JIS, every line ending with
// CR LF. Control characters in what the run was given (an argument, a file
// name) come out as '?', so that no value can break a line or start one.
std::string runLogBlock(const RunRecord& run);

// Whether the host can take `path` whole as a file's name: a cut form
// would be another file, so a name that does not fit is never written to.
bool runLogNameFits(const char* path);

// Adds `block` to the log `path` in one write, in the host's log encoding
// (platform::runLogText), making the file when it is missing. 0; or -1, after saying on standard output that the log cannot be
// written.
int32_t appendRunLog(const char* path, const std::string& block);

#endif  // TARLOX_APP_RUN_LOG_H_
