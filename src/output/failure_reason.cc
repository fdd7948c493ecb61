#include "output/failure_reason.h"

#include "config/console_texts.h"
#include "config/message_text.h"
#include "platform/platform.h"

std::string shownPath(const std::string& path) { return platform::shiftJisFromHostText(path); }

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
  return text::kWriteOtherError;
}

std::string failureReason(const MarketOutcome& outcome) {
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
      if (outcome.detail.empty()) return withoutLineEnd(text::kProxyAuthFailed);
      return fillText(withoutLineEnd(text::kProxyAuthFailedFormat),
                      {outcome.detail, outcome.detailOrigin});
    case MarketFailure::kLayoutUnknown:
      return withoutLineEnd(text::kLayoutUnknown);
    case MarketFailure::kCannotWrite:
      return fillText(withoutLineEnd(text::kCannotWriteFormat), {shownPath(outcome.fileName)}) +
             writeCauseText(outcome.writeCause);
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

std::string fileVerdict(const MarketOutcome& outcome) {
  if (outcome.oldFileKept) {
    return fillText(withoutLineEnd(text::kNotUpdatedFormat), {shownPath(outcome.fileName)});
  }
  if (outcome.fileNotMade) {
    return fillText(withoutLineEnd(text::kNotMadeFormat), {shownPath(outcome.fileName)});
  }
  return "";
}
