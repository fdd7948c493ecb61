// One weekly page: download with pacing and retries, conversion, parsing.
#include <openssl/ssl.h>

#include <algorithm>
#include <string>

#include "config/console_texts.h"
#include "net/answer_check.h"
#include "net/proxy_tunnel.h"
#include "net/quote_client.h"
#include "net/week_page_request.h"
#include "parse/week_page_parser.h"

namespace {

constexpr int kAttempts = 10;
constexpr int32_t kShortAnswerLimit = 10000;

uint32_t milliseconds(int32_t value) { return value > 0 ? static_cast<uint32_t>(value) : 0; }
uint32_t seconds(int32_t value) { return milliseconds(value) * 1000u; }

}  // namespace

void QuoteClient::waitBeforeRetry() { announcedWait(pacing.waitTime1Sec); }

void QuoteClient::announcedWait(int32_t waitSeconds) {
  platform::consolePrintf(stdout, text::kWaitFormat, waitSeconds);
  sleeper(seconds(waitSeconds));
}

bool QuoteClient::attemptTimeRanOut() const { return deadlineMs != 0 && clock() >= deadlineMs; }

PageAttempt QuoteClient::attemptWeekPage(const char* request, int32_t requestLength,
                                         int32_t previousWeek, int32_t* month, int32_t* day,
                                         int32_t* rowCount, std::vector<QuoteRow>& rows) {
  PageAttempt tried;
  if (connectTls() != 0) {
    tried.failedAt = connectFailedAt;
    tried.timedOut = attemptTimeRanOut();
    return tried;
  }
  if (!writeRequest(request, requestLength)) {
    tried.failedAt = AttemptStep::kRequest;
    tried.timedOut = attemptTimeRanOut();
    disconnectTls();
    return tried;
  }
  tried.failedAt = AttemptStep::kAnswer;
  AnswerEnd end = receiveAnswer();
  tried.timedOut = end == AnswerEnd::kFailed && attemptTimeRanOut();
  tried.answerBytes = receivedLength;
  tried.status = proxyAnswerStatus(std::string(rawBuffer, std::min(receivedLength, int32_t{16})));
  AnswerBody body;
  if (end == AnswerEnd::kClosed) body = checkAnswer(rawBuffer, receivedLength);
  tried.whole = body.whole;
  // Shorter answers are taken for a site that is busy.
  if (body.whole && receivedLength >= kShortAnswerLimit) {
    tried.failedAt = AttemptStep::kPage;
    // The header goes along: it is ASCII, which converts to itself, and
    // keeps the text's offsets those of the answer.
    convertAnswerText(rawBuffer, body.start, body.length, textBuffer, bufferCapacity, &pageText_);
    int32_t parsed = parseWeekPage(textBuffer, previousWeek, month, day, rowCount, rows,
                                   &tried.kind);
    if (tried.kind == PageKind::kNoData) {
      tried.failedAt = AttemptStep::kDone;
      tried.result = kFetchNoData;
    } else if (tried.kind == PageKind::kQuotePage) {
      tried.failedAt = AttemptStep::kDone;
      tried.result = parsed == 0 ? kFetchRows : kFetchNoRows;
    }
  }
  disconnectTls();
  if (end == AnswerEnd::kTooLarge) releaseLargeBuffers();
  return tried;
}

int32_t QuoteClient::requestIfReady(int32_t siteCode, int32_t page, int32_t previousWeek,
                                    char* request) {
  if (ready == 0) return -1;
  return formatWeekPageRequest(request, kRequestBufferSize, siteCode, page, previousWeek,
                               hostForUrl(site.host).c_str());
}

PageAttempt QuoteClient::tryWeekPageOnce(int32_t siteCode, int32_t page, int32_t previousWeek,
                                         int32_t* month, int32_t* day, int32_t* rowCount,
                                         std::vector<QuoteRow>& rows) {
  *rowCount = 0;
  rows.clear();
  char request[kRequestBufferSize];
  int32_t requestLength = requestIfReady(siteCode, page, previousWeek, request);
  if (requestLength < 0) return PageAttempt{};
  return attemptWeekPage(request, requestLength, previousWeek, month, day, rowCount, rows);
}

int32_t QuoteClient::fetchWeekPage(int32_t siteCode, int32_t page, int32_t previousWeek,
                                   int32_t* month, int32_t* day, int32_t* rowCount,
                                   std::vector<QuoteRow>& rows) {
  *rowCount = 0;
  rows.clear();
  neverConnected = 0;
  if (rawBuffer != nullptr) rawBuffer[0] = '\0';
  // Nothing could be fetched: never the end of a market.
  char request[kRequestBufferSize];
  int32_t requestLength = requestIfReady(siteCode, page, previousWeek, request);
  if (requestLength < 0) return kFetchGaveUp;

  bool connectedOnce = false;
  for (int attempt = 0;;) {
    PageAttempt tried =
        attemptWeekPage(request, requestLength, previousWeek, month, day, rowCount, rows);
    bool connected = tried.failedAt != AttemptStep::kConnect &&
                     tried.failedAt != AttemptStep::kTunnel &&
                     tried.failedAt != AttemptStep::kHandshake;
    connectedOnce = connectedOnce || connected;
    if (!connected) {
      // A certificate that was rejected once will be rejected again, and a
      // proxy that refused the credentials will refuse them again: both
      // are for the user to mend, not for the waits, and the caller says
      // which it was.
      if (proxyAuthFailed || certificateRejected) return kFetchGaveUp;
      // Any other failure to reach the site is never silent.
      platform::consoleWrite(stdout, text::kConnectFailed);
    } else if (tried.failedAt == AttemptStep::kRequest) {
      platform::consoleWrite(stdout, text::kConnectFailed);
    } else if (pacing.sleepTimeMs > 0) {
      sleeper(milliseconds(pacing.sleepTimeMs));
    }
    // A whole answer that is no quote page (a maintenance page, an error
    // page sent as "200") says nothing of the market: it is tried again
    // like any other failed attempt.
    if (tried.failedAt == AttemptStep::kDone) return tried.result;

    // No wait after the last attempt: nothing follows it.
    if (++attempt >= kAttempts) {
      platform::consoleWrite(stdout, text::kGaveUp);
      neverConnected = connectedOnce ? 0 : 1;
      return kFetchGaveUp;
    }
    announcedWait(attempt == 1 ? pacing.waitTime1Sec : pacing.waitTimesSec);
  }
}
