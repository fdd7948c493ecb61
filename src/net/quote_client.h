// The client of the quote site: resolves it once, owns the answer buffers,
// and opens one TLS connection per download attempt.
//
// Module net: the quote site's client and the weekly page download. It may
// include parse, config and platform; its inputs come in as arguments.
#ifndef TARLOX_NET_QUOTE_CLIENT_H_
#define TARLOX_NET_QUOTE_CLIENT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/fetch_result.h"
#include "parse/quote_row.h"
#include "platform/platform.h"

struct ssl_st;
struct ssl_ctx_st;
struct ssl_session_st;

constexpr int32_t kInitialBufferCapacity = 10000000;
// Far above any real page (the largest are a few hundred kilobytes): an
// answer that grows past it is no page, and its attempt fails rather than
// take the machine's memory.
constexpr int32_t kAnswerSizeLimit = 64 * 1024 * 1024;

// Where the quote site is, which roots vouch for it, and how long it may
// take to answer.
struct QuoteSite {
  std::string host;    // also the name its certificate must carry
  int32_t port = 0;    // 1-65535; otherwise the service database's https port, else 443
  std::string caFile;  // empty: the system's trusted roots
  // Bound on a whole download attempt: connect, handshake, request and
  // answer together, so that a server that drips its answer cannot hold the
  // client; 0: no bound.
  int32_t timeoutMs = 60000;
};

// How the client paces its downloads: a pause after every download, and
// the waits before retrying a short answer.
struct Pacing {
  int32_t sleepTimeMs = 0;
  int32_t waitTime1Sec = 50;  // before the first retry
  int32_t waitTimesSec = 5;   // before each later retry
};

// Allocates one answer buffer of `bytes` bytes, released with delete[];
// null when memory is exhausted.
using BufferAllocator = char* (*)(size_t bytes);
char* allocateAnswerBuffer(size_t bytes);

class QuoteClient {
 public:
  // Always yields an object; `ready` tells whether it can be used. Every
  // answer buffer comes from `allocator`, which tests replace to run out of
  // memory.
  explicit QuoteClient(const QuoteSite& site, const Pacing& pacing = Pacing{},
                       BufferAllocator allocator = allocateAnswerBuffer);
  // Runs teardown when it has not run yet.
  ~QuoteClient();
  QuoteClient(const QuoteClient&) = delete;
  QuoteClient& operator=(const QuoteClient&) = delete;

  void teardown();
  // The wait before a first retry, with its message: for a caller that asks
  // for a page again (one that repeated the page before it, say).
  void waitBeforeRetry();
  // Starts an attempt's time limit, then connects with a TLS object of its
  // own: 0, or -1 with nothing of the attempt left open (certificateRejected
  // tells whether the server's certificate was the reason).
  int32_t connectTls();
  int32_t disconnectTls();  // always 0

  // Downloads, converts and parses one weekly page: kFetchRows with rows;
  // kFetchNoRows for a quote page (one that carries the week heading) that
  // arrived whole without a complete row; kFetchNoData for the site's
  // no-data page; kFetchGaveUp when no whole quote page could be had: ten
  // attempts failed, or the server's certificate was rejected (not worth
  // trying again). An attempt fails when it cannot connect or write its
  // request, or its answer is cut, reset, runs out of time, grows past
  // kAnswerSizeLimit, is no "200" answer, is shorter than a page can be, or
  // is not a quote page (a maintenance page, say); each failure is followed
  // by the same waits.
  int32_t fetchWeekPage(int32_t siteCode, int32_t page, int32_t previousWeek, int32_t* month,
                        int32_t* day, int32_t* rowCount, std::vector<QuoteRow>& rows);

  int32_t ready = 0;
  sockaddr_in serverAddress{};
  platform::SocketHandle socketHandle = platform::kInvalidSocket;
  ssl_st* tlsConnection = nullptr;
  // Made once with the trusted roots and kept for the client's life, so
  // that the roots are read once, not for every page.
  ssl_ctx_st* tlsContext = nullptr;
  // The last session the site gave a verified connection of this client,
  // offered again on the next one so that its handshake can be a short
  // one. Lives in memory only, and dies with the client.
  ssl_session_st* tlsSession = nullptr;
  int32_t bufferCapacity = 0;
  char* rawBuffer = nullptr;
  char* textBuffer = nullptr;
  int32_t receivedLength = 0;
  int32_t certificateRejected = 0;  // of the last connectTls
  // The site's name could not be looked up when the client was made (one
  // reason it is not ready), so that the caller can say why it cannot
  // connect.
  int32_t hostNotFound = 0;
  uint64_t deadlineMs = 0;  // the attempt's end on the monotonic clock; 0: none
  QuoteSite site;
  Pacing pacing;
  // Every pause and retry wait goes through here, so tests need not wait.
  void (*sleeper)(uint32_t milliseconds) = platform::sleepMilliseconds;
  // The attempt's clock and every wait on its socket, so that tests can
  // hold each wait against the attempt's deadline.
  uint64_t (*clock)() = platform::monotonicMilliseconds;
  int (*socketWaiter)(platform::SocketHandle socketHandle, bool forWriting,
                      int timeoutMs) = platform::waitForSocket;
  BufferAllocator allocateBuffer;

 private:
  // How an answer ended. Whether the server closed with the TLS alert or
  // without it tells nothing of the answer: its length or its end must.
  enum class AnswerEnd { kClosed, kFailed, kTooLarge };
  // Says that the client waits `waitSeconds` seconds, then waits.
  void announcedWait(int32_t waitSeconds);
  // Sends the request within the attempt's time limit.
  bool writeRequest(const char* request, int32_t length);
  // Reads the answer until the server closes the connection, and tells how
  // it ended: a read error, a reset, the time limit or a lack of memory is
  // a failure; an answer that grows past kAnswerSizeLimit is too large.
  AnswerEnd receiveAnswer();
  // After a TLS call that returned `result`: when the call only asks to be
  // made again once the socket can be read or written, waits for that within
  // the attempt's time limit. False when the call failed for good or the
  // time ran out.
  bool waitIfAsked(int result);
  // Replaces both buffers by ones of `capacity` bytes (larger, or smaller
  // again), keeping the received bytes; false, with the old buffers kept,
  // when memory runs out.
  bool growBuffers(int32_t capacity);
  // Gives back buffers grown for an answer too large to be a page: the
  // next attempt starts with buffers of the initial size again.
  void releaseLargeBuffers();
  // The context every connection is made from: verification on, the
  // trusted roots loaded. False when it cannot be made.
  bool makeTlsContext();
  // Releases what connectTls made so far and reports the failure.
  int32_t abandonConnection();

  bool socketsStarted_ = false;
  bool tornDown_ = false;
};

#endif  // TARLOX_NET_QUOTE_CLIENT_H_
