// One weekly page: download with pacing and retries, conversion, parsing.
#include <openssl/ssl.h>

#include "config/console_texts.h"
#include "net/answer_check.h"
#include "net/quote_client.h"
#include "net/week_page_request.h"
#include "parse/week_page_parser.h"

namespace {

constexpr int kAttempts = 10;
constexpr int32_t kShortAnswerLimit = 10000;

uint32_t milliseconds(int32_t value) { return value > 0 ? static_cast<uint32_t>(value) : 0; }
uint32_t seconds(int32_t value) { return milliseconds(value) * 1000u; }

}  // namespace

int32_t QuoteClient::fetchWeekPage(int32_t siteCode, int32_t page, int32_t previousWeek,
                                   int32_t* month, int32_t* day, int32_t* rowCount,
                                   std::vector<QuoteRow>& rows) {
  *rowCount = 0;
  rows.clear();
  if (rawBuffer != nullptr) rawBuffer[0] = '\0';
  if (ready == 0) return -1;

  char request[kRequestBufferSize];
  int32_t requestLength = formatWeekPageRequest(request, sizeof request, siteCode, page,
                                                previousWeek, site.host.c_str());
  if (requestLength < 0) return -1;

  for (int attempt = 0;;) {
    bool whole = false;
    if (connectTls() != 0) {
      // A failure to reach the site is never silent.
      platform::consoleWrite(stdout, text::kConnectFailed);
      // A certificate that was rejected once will be rejected again.
      if (certificateRejected) return -2;
    } else if (!writeRequest(request, requestLength)) {
      disconnectTls();
      platform::consoleWrite(stdout, text::kConnectFailed);
    } else {
      AnswerEnd end = receiveAnswer();
      whole = end != AnswerEnd::kFailed &&
              answerIsWhole(rawBuffer, receivedLength, end == AnswerEnd::kClosedWithNotify);
      platform::convertUtf8ToShiftJis(rawBuffer, receivedLength, textBuffer, bufferCapacity);
      disconnectTls();
      if (pacing.sleepTimeMs > 0) sleeper(milliseconds(pacing.sleepTimeMs));
    }
    // Shorter answers are taken for a site that is busy.
    if (whole && receivedLength >= kShortAnswerLimit) break;

    if (attempt == 0) {
      platform::consolePrintf(stdout, text::kWaitFormat, pacing.waitTime1Sec);
      sleeper(seconds(pacing.waitTime1Sec));
    } else {
      platform::consolePrintf(stdout, text::kWaitFormat, pacing.waitTimesSec);
      sleeper(seconds(pacing.waitTimesSec));
    }
    if (++attempt >= kAttempts) {
      platform::consoleWrite(stdout, text::kGaveUp);
      return -2;
    }
  }
  return parseWeekPage(textBuffer, previousWeek, month, day, rowCount, rows);
}
