// One weekly page: download with pacing and retries, conversion, parsing.
#include <openssl/ssl.h>

#include "app/settings.h"
#include "net/quote_client.h"
#include "net/week_page_request.h"
#include "parse/week_page_parser.h"

namespace {

constexpr int kAttempts = 10;
// Shorter answers are taken for a site that is busy, and tried again.
constexpr int32_t kShortAnswerLimit = 10000;

const char kConnectFailed[] = "\x90\xDA\x91\xB1\x8E\xB8\x94\x73\n";  // 接続失敗
const char kWaitFormat[] = "%d\x95\x62\x91\xD2\x8B\x40";             // %d秒待機
const char kGaveUp[] = "\x8E\xE6\x93\xBE\x95\x73\x94\x5C\n";         // 取得不能

uint32_t milliseconds(int32_t value) { return value > 0 ? static_cast<uint32_t>(value) : 0; }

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
                                                previousWeek, hostName.c_str());
  if (requestLength < 0) return -1;

  for (int attempt = 0;;) {
    // A failure to reach the site is never silent.
    if (connectTls() != 0) {
      platform::consoleWrite(stdout, kConnectFailed);
      return -1;
    }
    if (SSL_write(tlsConnection, request, requestLength) <= 0) {
      disconnectTls();
      platform::consoleWrite(stdout, kConnectFailed);
      return -1;
    }
    receiveAnswer();
    platform::convertUtf8ToShiftJis(rawBuffer, textBuffer, bufferCapacity);
    disconnectTls();
    if (settings.sleepTimeMs > 0) sleeper(milliseconds(settings.sleepTimeMs));
    if (receivedLength >= kShortAnswerLimit) break;

    if (attempt == 0) {
      platform::consolePrintf(stdout, kWaitFormat, settings.waitTime1Sec);
      sleeper(milliseconds(settings.waitTime1Ms));
    } else {
      platform::consolePrintf(stdout, kWaitFormat, settings.waitTimesSec);
      sleeper(milliseconds(settings.waitTimesMs));
    }
    if (++attempt >= kAttempts) {
      platform::consoleWrite(stdout, kGaveUp);
      return -2;
    }
  }
  return parseWeekPage(textBuffer, previousWeek, month, day, rowCount, rows);
}
