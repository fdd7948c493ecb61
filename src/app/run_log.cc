/*
 * Turns the plain records of one run into a block of text and appends that block to the log file.
 * The caller fills a RunRecord as the run proceeds, runLogBlock formats it with the times stored
 * there, and appendRunLog converts the bytes for the host and writes them. The end time and exit
 * status must be set before the block is built, since its last text line prints them.
 */
#include "app/run_log.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "config/console_texts.h"
#include "config/message_text.h"
#include "output/failure_reason.h"
#include "platform/platform.h"

namespace {

std::string timeText(const LogTime& time) {
  // Six 32-bit ints of at most 11 characters, five separators and the terminator need 72 bytes, so
  // even absurd values fit.
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", static_cast<int>(time.year),
                static_cast<int>(time.month), static_cast<int>(time.day),
                static_cast<int>(time.hour), static_cast<int>(time.minute),
                static_cast<int>(time.second));
  return text;
}

// One line of the block, with its CR LF.
void addLine(std::string& block, std::string line) {
  for (char& c : line) {
    // Without the cast, a Shift_JIS lead byte such as 0x83 would be negative where char is signed,
    // test as below 0x20 and be replaced. Second bytes start at 0x40 and leave out 0x7F, so no
    // character loses its second half.
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  block += line;
  block += "\r\n";
}

std::string argumentsText(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return text::kLogNoArguments;
  std::string joined;
  for (const std::string& argument : arguments) {
    if (!joined.empty()) joined += ' ';
    joined += shownPath(argument);
  }
  return joined;
}

// What became of the market: its file, the site's lack of data, or why it
// failed and whether an earlier file was left in place.
std::string marketText(const MarketOutcome& outcome) {
  if (outcome.failure == MarketFailure::kNone) {
    // Tested before the empty name below, which on its own would read as a week without data.
    if (outcome.alreadyThere) {
      return fillText(text::kLogAlreadyThereFormat, {shownPath(outcome.fileName)});
    }
    if (outcome.fileName.empty()) return text::kLogNoData;
    std::string line =
        fillText(text::kLogWrittenFormat,
             {std::to_string(outcome.pages), std::to_string(outcome.rows),
              shownPath(outcome.fileName)});
    // A file that went from 120 rows to 90 arrives with shrankFrom 120 and rows 90; zero adds
    // nothing to the line.
    if (outcome.shrankFrom > 0) {
      char shrank[128];
      std::snprintf(shrank, sizeof shrank, text::kShrankFormat,
                    static_cast<int>(outcome.shrankFrom), static_cast<int>(outcome.rows));
      line += text::kLogAnd;
      line += withoutLineEnd(shrank);
    }
    return line;
  }
  std::string line = failureReason(outcome).shiftJis;
  std::string verdict = fileVerdict(outcome).shiftJis;
  if (!verdict.empty()) {
    line += text::kLogAnd;
    line += verdict;
  }
  return line;
}

}  // namespace

LogTime localTimeNow() {
  time_t now = time(nullptr);
  // The program has one thread, so localtime's shared result is safe.
  const tm* local = localtime(&now);
  if (local == nullptr) return LogTime{};
  // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
  return LogTime{local->tm_year + 1900, local->tm_mon + 1, local->tm_mday,
                 local->tm_hour,        local->tm_min,     local->tm_sec};
}

std::string runLogBlock(const RunRecord& run) {
  std::string block;
  addLine(block,
          fillText(text::kLogStartFormat,
               {timeText(run.started), argumentsText(run.arguments),
                std::string(run.previousWeek != 0 ? text::kLogPreviousWeek : text::kLogThisWeek)}));
  // Which of the places a settings file may lie in the run took it from.
  if (!run.settingsFile.empty()) {
    addLine(block, fillText(text::kLogSettingsFileFormat, {shownPath(run.settingsFile)}));
  }
  for (const std::string& line : run.settingsWords) addLine(block, line);
  // The console's texts are reused below without their line end, which addLine would otherwise
  // turn into '?' characters.
  if (run.folderFailed) {
    addLine(block, fillText(withoutLineEnd(text::kCannotMakeFolderFormat), {shownPath(run.folder)}));
  }
  if (!run.unusableSetting.empty()) {
    addLine(block, fillText(withoutLineEnd(text::kProxyUnusableFormat), {run.unusableSetting}));
  }
  if (run.internetSettingsUnusable) addLine(block, withoutLineEnd(text::kSystemProxyUnusable));
  if (run.noMarketSelected) addLine(block, withoutLineEnd(text::kNoMarketSelected));
  for (const MarketRecord& market : run.markets) {
    addLine(block, std::string(market.displayName) + (market.catchUp ? text::kCatchUpMark : "") +
                       ": " + marketText(market.outcome));
  }
  addLine(block, fillText(text::kLogEndFormat, {timeText(run.ended), std::to_string(run.exitStatus)}));
  block += "\r\n";
  return block;
}

bool runLogNameFits(const char* path) {
  // Strictly less, because the terminator takes one of the kPathLimit bytes.
  return std::strlen(path) < static_cast<size_t>(platform::kPathLimit);
}

int32_t appendRunLog(const char* path, const std::string& block) {
  const std::string bytes = platform::runLogText(block);
  // The length is tested first, so a name that does not fit never reaches the append; both
  // failures give the same message.
  if (runLogNameFits(path) && platform::appendToFile(path, bytes.data(), bytes.size()) == 0) return 0;
  platform::consoleWrite(stdout, fillConsoleText(text::kCannotWriteFormat, {platform::hostValue(path)}));
  return -1;
}
