/*
 * Turns a market's outcome into the words shown for it: why it failed, and what became of its
 * file. Both functions choose a fixed message, strip its line end and fill its places where it has
 * some; the caller adds its own line end. Paths go through shownPath first, so that they match the
 * Shift_JIS text around them.
 */
#include "output/failure_reason.h"

#include "config/console_texts.h"
#include "config/message_text.h"
#include "platform/platform.h"

std::string shownPath(const std::string& path) { return platform::shiftJisFromHostText(path); }

std::string failureReason(const MarketOutcome& outcome) {
  // There is no default: a failure value without a case here would give the empty text, the same
  // as no failure.
  switch (outcome.failure) {
    case MarketFailure::kNone:
      break;
    case MarketFailure::kGaveUp:
    case MarketFailure::kUnreachable:
      return withoutLineEnd(text::kGaveUp);
    case MarketFailure::kConnectFailed:
      return withoutLineEnd(text::kConnectFailed);
    case MarketFailure::kCertificateRejected:
      return withoutLineEnd(text::kCertificateRejected);
    case MarketFailure::kHostNotFound:
      return withoutLineEnd(text::kHostNotFound);
    case MarketFailure::kCaFileUnreadable:
      return fillText(withoutLineEnd(text::kCaFileUnreadableFormat), {shownPath(outcome.detail)});
    case MarketFailure::kProxyAuthFailed:
      // The format has places for the detail and its origin, so an empty detail takes the message
      // without places.
      if (outcome.detail.empty()) return withoutLineEnd(text::kProxyAuthFailed);
      return fillText(withoutLineEnd(text::kProxyAuthFailedFormat),
                      {outcome.detail, outcome.detailOrigin});
    case MarketFailure::kLayoutUnknown:
      return withoutLineEnd(text::kLayoutUnknown);
    case MarketFailure::kCannotWrite:
      return fillText(withoutLineEnd(text::kCannotWriteFormat), {shownPath(outcome.fileName)});
    case MarketFailure::kPageLimit:
      return fillText(withoutLineEnd(text::kPageLimitFormat), {std::to_string(kPageLimit)});
    case MarketFailure::kWeekChangedTwice:
      return withoutLineEnd(text::kWeekChangedTwice);
    case MarketFailure::kNotWeekBefore:
      return withoutLineEnd(text::kNotWeekBefore);
    case MarketFailure::kNotAFile:
      return fillText(withoutLineEnd(text::kNotAFileFormat), {shownPath(outcome.fileName)});
    case MarketFailure::kCannotRead:
      return fillText(withoutLineEnd(text::kCannotReadFormat), {shownPath(outcome.fileName)});
    case MarketFailure::kCatchUpSkipped:
      return withoutLineEnd(text::kCatchUpSkipped);
  }
  return "";
}

std::string fileVerdict(const MarketOutcome& outcome) {
  // runJob sets one of these two flags when a failed job still has its staged file open; otherwise
  // both stay false and the text is empty.
  if (outcome.oldFileKept) {
    return fillText(withoutLineEnd(text::kNotUpdatedFormat), {shownPath(outcome.fileName)});
  }
  if (outcome.fileNotMade) {
    return fillText(withoutLineEnd(text::kNotMadeFormat), {shownPath(outcome.fileName)});
  }
  return "";
}
