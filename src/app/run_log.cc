#include "app/run_log.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "config/console_texts.h"
#include "platform/platform.h"

namespace {

// A console text without its line end: the log ends its lines itself.
std::string withoutLineEnd(const char* consoleText) {
  std::string text = consoleText;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// `format` with each %s replaced by the next of `values`. The texts are
// Shift_JIS, whose second bytes are never '%'.
std::string fill(const std::string& format, std::initializer_list<std::string> values) {
  std::string filled;
  const std::string* value = values.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' &&
        value != values.end()) {
      filled += *value++;
      ++i;
    } else {
      filled += format[i];
    }
  }
  return filled;
}

std::string timeText(const LogTime& time) {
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
    joined += argument;
  }
  return joined;
}

std::string failureText(const MarketOutcome& outcome) {
  switch (outcome.failure) {
    case MarketFailure::kNone:
      break;
    case MarketFailure::kGaveUp:
    case MarketFailure::kUnreachable:
      return withoutLineEnd(text::kGaveUp);
    case MarketFailure::kConnectFailed:
      return withoutLineEnd(text::kConnectFailed);
    case MarketFailure::kCertificateRejected:
      return withoutLineEnd(text::kConnectFailed) + text::kLogCertificateRejected;
    case MarketFailure::kHostNotFound:
      return withoutLineEnd(text::kConnectFailed) + text::kLogHostNotFound;
    case MarketFailure::kProxyAuthFailed:
      return withoutLineEnd(text::kProxyAuthFailed);
    case MarketFailure::kLayoutUnknown:
      return withoutLineEnd(text::kLayoutUnknown);
    case MarketFailure::kCannotWrite:
      return fill(withoutLineEnd(text::kCannotWriteFormat), {outcome.fileName});
    case MarketFailure::kPageLimit:
      return fill(text::kLogPageLimitFormat, {std::to_string(kPageLimit)});
    case MarketFailure::kWeekChangedTwice:
      return text::kLogWeekChangedTwice;
    case MarketFailure::kNotWeekBefore:
      return withoutLineEnd(text::kNotWeekBefore);
    case MarketFailure::kNotAFile:
      return fill(withoutLineEnd(text::kNotAFileFormat), {outcome.fileName});
    case MarketFailure::kCannotRead:
      return fill(withoutLineEnd(text::kCannotReadFormat), {outcome.fileName});
    case MarketFailure::kCatchUpSkipped:
      return withoutLineEnd(text::kCatchUpSkipped);
  }
  return "";
}

// What became of the market: its file, the site's lack of data, or why it
// failed and whether an earlier file was left in place.
std::string marketText(const MarketOutcome& outcome) {
  if (outcome.failure == MarketFailure::kNone) {
    if (outcome.alreadyThere) return fill(text::kLogAlreadyThereFormat, {outcome.fileName});
    if (outcome.fileName.empty()) return text::kLogNoData;
    std::string line =
        fill(text::kLogWrittenFormat,
             {std::to_string(outcome.pages), std::to_string(outcome.rows), outcome.fileName});
    if (outcome.shrankFrom > 0) {
      char shrank[128];
      std::snprintf(shrank, sizeof shrank, text::kShrankFormat,
                    static_cast<int>(outcome.shrankFrom), static_cast<int>(outcome.rows));
      line += text::kLogAnd;
      line += withoutLineEnd(shrank);
    }
    return line;
  }
  std::string line = failureText(outcome);
  if (outcome.oldFileKept) {
    line += text::kLogAnd;
    line += fill(withoutLineEnd(text::kNotUpdatedFormat), {outcome.fileName});
  }
  return line;
}

}  // namespace

LogTime localTimeNow() {
  time_t now = time(nullptr);
  // The program has one thread, so localtime's shared result is safe.
  const tm* local = localtime(&now);
  if (local == nullptr) return LogTime{};
  return LogTime{local->tm_year + 1900, local->tm_mon + 1, local->tm_mday,
                 local->tm_hour,        local->tm_min,     local->tm_sec};
}

std::string runLogBlock(const RunRecord& run) {
  std::string block;
  addLine(block,
          fill(text::kLogStartFormat,
               {timeText(run.started), argumentsText(run.arguments),
                std::string(run.previousWeek != 0 ? text::kLogPreviousWeek : text::kLogThisWeek)}));
  if (run.folderFailed) addLine(block, withoutLineEnd(text::kCannotMakeFolder));
  if (!run.unusableSetting.empty()) {
    addLine(block, fill(withoutLineEnd(text::kProxyUnusableFormat), {run.unusableSetting}));
  }
  if (run.internetSettingsUnusable) addLine(block, withoutLineEnd(text::kSystemProxyUnusable));
  for (const MarketRecord& market : run.markets) {
    addLine(block, std::string(market.displayName) + (market.catchUp ? text::kCatchUpMark : "") +
                       ": " + marketText(market.outcome));
  }
  addLine(block, fill(text::kLogEndFormat, {timeText(run.ended), std::to_string(run.exitStatus)}));
  block += "\r\n";
  return block;
}

int32_t appendRunLog(const char* path, const std::string& block) {
  // A name the host cannot take whole is never written to in part: its cut
  // form would be another file.
  bool fits = std::strlen(path) < static_cast<size_t>(platform::kPathLimit);
  if (fits && platform::appendToFile(path, block.data(), block.size()) == 0) return 0;
  platform::consolePrintf(stdout, text::kCannotWriteFormat, path);
  return -1;
}
