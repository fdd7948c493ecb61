/*
 * Turns a market's recorded outcome into the words a user reads, without printing anything itself.
 * The failure selects a fixed text, and the outcome's file name, detail or write cause fills it
 * in. The reason and the verdict on the file are separate pieces without line ends, since the job
 * code prints the reason first and adds each "\n" itself.
 */
#include "output/failure_reason.h"

#include "config/console_texts.h"
#include "config/message_text.h"
#include "platform/platform.h"

std::string shownPath(const std::string& path) { return platform::shiftJisFromHostText(path); }

namespace {

// Paths in reasons and verdicts pass through here rather than shownPath, whose plain string
// carries the Shift_JIS form alone.
platform::ConsoleText shownValue(const std::string& path) { return platform::hostValue(path); }

}  // namespace

const char* writeCauseText(platform::FailureCause cause) {
  switch (cause) {
    case platform::FailureCause::kPermission:
      return text::kWriteNoPermission;
    case platform::FailureCause::kNoSpace:
      return text::kWriteNoSpace;
    case platform::FailureCause::kReadOnly:
      return text::kWriteReadOnly;
    case platform::FailureCause::kNameTooLong:
      return text::kWriteNameTooLong;
    case platform::FailureCause::kOther:
      break;
  }
  // Reached by kOther and by a value outside the enumerators, so the result is never null and can
  // be appended as it is.
  return text::kWriteOtherError;
}

platform::ConsoleText failureReason(const MarketOutcome& outcome) {
  switch (outcome.failure) {
    case MarketFailure::kNone:
      break;
    case MarketFailure::kGaveUp:
    // sayFailure returns early for these two, so their words serve other callers.
    case MarketFailure::kUnreachable:
      return withoutLineEnd(text::kGaveUp);
    case MarketFailure::kConnectFailed:
      return withoutLineEnd(text::kConnectFailed);
    case MarketFailure::kCertificateRejected:
      return withoutLineEnd(text::kCertificateRejected);
    case MarketFailure::kHostNotFound:
      return withoutLineEnd(text::kHostNotFound);
    case MarketFailure::kCaFileUnreadable:
      return fillConsoleText(withoutLineEnd(text::kCaFileUnreadableFormat), {shownValue(outcome.detail)});
    case MarketFailure::kProxyAuthFailed:
      // The detail is the place the source named; with none, the wording that has no gaps to fill
      // is used.
      if (outcome.detail.empty()) return withoutLineEnd(text::kProxyAuthFailed);
      return fillConsoleText(withoutLineEnd(text::kProxyAuthFailedFormat),
                      {outcome.detail, outcome.detailOrigin});
    case MarketFailure::kLayoutUnknown:
      return withoutLineEnd(text::kLayoutUnknown);
    case MarketFailure::kCannotWrite: {
      platform::ConsoleText reason =
          fillConsoleText(withoutLineEnd(text::kCannotWriteFormat), {shownValue(outcome.fileName)});
      // The cause follows the filled-in file name on the same line, so writeCause must be set
      // together with the failure.
      reason += writeCauseText(outcome.writeCause);
      return reason;
    }
    case MarketFailure::kPageLimit:
      return fillConsoleText(withoutLineEnd(text::kPageLimitFormat), {std::to_string(kPageLimit)});
    case MarketFailure::kWeekChangedTwice:
      return withoutLineEnd(text::kWeekChangedTwice);
    case MarketFailure::kNotWeekBefore:
      return withoutLineEnd(text::kNotWeekBefore);
    case MarketFailure::kNotAFile:
      return fillConsoleText(withoutLineEnd(text::kNotAFileFormat), {shownValue(outcome.fileName)});
    case MarketFailure::kCannotRead:
      return fillConsoleText(withoutLineEnd(text::kCannotReadFormat), {shownValue(outcome.fileName)});
    case MarketFailure::kCatchUpSkipped:
      // Here the detail is a flag and is not shown: runCatchUpJob fills it just when the current
      // week failed on kCaFileUnreadable.
      return withoutLineEnd(outcome.detail.empty() ? text::kCatchUpSkipped
                                                   : text::kCatchUpSkippedCaFile);
    case MarketFailure::kProxyUnreachable:
      return fillText(withoutLineEnd(text::kProxyUnreachableFormat),
                      {outcome.detail, outcome.detailOrigin});
    case MarketFailure::kProxyRefused:
      return fillText(withoutLineEnd(text::kProxyRefusedFormat),
                      {outcome.detail, outcome.detailOrigin});
  }
  return "";
}

platform::ConsoleText fileVerdict(const MarketOutcome& outcome) {
  // runJob sets one of the two flags when the pages fail with the staged file still open. A failed
  // commit sets neither and so gets an empty verdict.
  if (outcome.oldFileKept) {
    return fillConsoleText(withoutLineEnd(text::kNotUpdatedFormat), {shownValue(outcome.fileName)});
  }
  if (outcome.fileNotMade) {
    return fillConsoleText(withoutLineEnd(text::kNotMadeFormat), {shownValue(outcome.fileName)});
  }
  return "";
}
