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

#include "config/proxy_setting.h"
#include "net/fetch_result.h"
#include "net/page_text.h"
#include "net/site_address.h"
#include "parse/quote_row.h"
#include "parse/week_page_parser.h"
#include "net/attempt_time.h"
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
  // Also the name (or address) its certificate must carry; an IPv6 address
  // may stand in brackets.
  std::string host;
  int32_t port = 0;    // 1-65535; otherwise the service database's https port, else 443
  std::string caFile;  // empty: the system's trusted roots
  // Bound on a whole download attempt: connect, handshake, request and
  // answer together, so that a server that drips its answer cannot hold the
  // client; 0: no bound.
  int32_t timeoutMs = 60000;
  // The proxy every connection goes through; no host: straight to the site.
  ProxyServer proxy;
};

// The TLS context of a run, made once and handed to every client: the
// trusted roots are read once per run, not once per market. Verification
// is on. Null when the roots cannot be loaded (a `caFile` that cannot be
// read, say). Released with releaseSiteTlsContext; each client keeps its
// own reference, so the run may release its own at any time.
ssl_ctx_st* makeSiteTlsContext(const std::string& caFile);
void releaseSiteTlsContext(ssl_ctx_st* context);

// How the client paces its downloads: a pause after every download, and
// the waits before retrying a short answer.
struct Pacing {
  int32_t sleepTimeMs = 0;
  int32_t waitTime1Sec = 50;  // before the first retry
  int32_t waitTimesSec = 5;   // before each later retry
};

// The steps of one download attempt, in their order.
enum class AttemptStep {
  kConnect,    // a TCP connection to the site (or its proxy)
  kTunnel,     // the proxy's tunnel to the site
  kHandshake,  // TLS with the site, its certificate checked
  kRequest,    // the request written
  kAnswer,     // a whole "200" answer of a page's size
  kPage,       // a quote page (or the no-data page) in it
  kDone,       // none failed
};

// What one attempt at a weekly page came to, for a caller that tells each
// step apart.
struct PageAttempt {
  AttemptStep failedAt = AttemptStep::kConnect;  // kDone when no step failed
  bool timedOut = false;  // the failed step ran out of the attempt's time
  int32_t status = -1;    // the answer's HTTP status; -1: none could be read
  bool whole = false;     // the answer arrived whole
  int32_t answerBytes = 0;
  PageKind kind = PageKind::kNotQuotePage;
  // kFetchRows, kFetchNoRows or kFetchNoData when the attempt got a page;
  // kFetchGaveUp otherwise.
  int32_t result = kFetchGaveUp;
};

// What one client leaves to the next client of the same run: the last
// session the site gave it, so that the next market's first handshake can
// be a short one as well, and its answer buffers, whose memory the system
// has already handed over, so that the next market does not pay for it
// again. The buffers were allocated by allocateAnswerBuffer.
struct ClientLegacy {
  ssl_session_st* tlsSession = nullptr;
  char* rawBuffer = nullptr;
  char* textBuffer = nullptr;
  int32_t bufferCapacity = 0;
  // What the text buffer holds (see convertAnswerText): the markets' pages
  // share their furniture too.
  PageTextMemory pageText;
};
// Releases what `legacy` still holds, and leaves it empty.
void releaseClientLegacy(ClientLegacy* legacy);

// Allocates one answer buffer of `bytes` bytes, released with delete[];
// null when memory is exhausted.
using BufferAllocator = char* (*)(size_t bytes);
char* allocateAnswerBuffer(size_t bytes);

class QuoteClient {
 public:
  // Always yields an object; `ready` tells whether it can be used. Every
  // answer buffer comes from `allocator`, which tests replace to run out of
  // memory. Connections are made from `tlsContext` (see
  // makeSiteTlsContext); without one the client makes its own. With a
  // `legacy` of the same run and site, the client takes what the one before
  // it left there instead of allocating buffers and starting without a
  // session; the legacy is empty afterwards.
  explicit QuoteClient(const QuoteSite& site, const Pacing& pacing = Pacing{},
                       BufferAllocator allocator = allocateAnswerBuffer,
                       ssl_ctx_st* tlsContext = nullptr, ClientLegacy* legacy = nullptr);
  // Runs teardown when it has not run yet.
  ~QuoteClient();
  QuoteClient(const QuoteClient&) = delete;
  QuoteClient& operator=(const QuoteClient&) = delete;

  void teardown();
  // Moves the session and the buffers into `legacy` (releasing what it held
  // before) for the run's next client; the client keeps neither, and can
  // fetch nothing more.
  void handOver(ClientLegacy* legacy);
  // The wait before a first retry, with its message: for a caller that asks
  // for a page again (one that repeated the page before it, say).
  void waitBeforeRetry();
  // Starts an attempt's time limit, then connects: a socket to the first of
  // the addresses that answers, a tunnel through the proxy when there is
  // one, and TLS with the site on top, with a TLS object of its own. 0, or
  // -1 with nothing of the attempt left open (certificateRejected and
  // proxyAuthFailed tell when the site's certificate or the proxy's
  // demand for credentials was the reason).
  int32_t connectTls();
  int32_t disconnectTls();  // always 0
  // Whether the last attempt's time limit has passed.
  bool attemptTimeRanOut() const;

  // Downloads, converts and parses one weekly page: kFetchRows with rows;
  // kFetchNoRows for a quote page (one that carries the week heading) that
  // arrived whole without a complete row; kFetchNoData for the site's
  // no-data page; kFetchGaveUp when no whole quote page could be had: ten
  // attempts failed, the server's certificate was rejected, or the proxy
  // refused the credentials (407, with its message): neither is worth
  // trying again. An attempt fails when it cannot connect or write its
  // request, or its answer is cut, reset, runs out of time, grows past
  // kAnswerSizeLimit, is no "200" answer, is shorter than a page can be, or
  // is not a quote page (a maintenance page, say); each failure is followed
  // by the same waits.
  int32_t fetchWeekPage(int32_t siteCode, int32_t page, int32_t previousWeek, int32_t* month,
                        int32_t* day, int32_t* rowCount, std::vector<QuoteRow>& rows);
  // One attempt at the page, as fetchWeekPage makes each of its own, but
  // without a word, a pause or a retry: for a check that reports how far it
  // got. A client that is not ready fails at kConnect.
  PageAttempt tryWeekPageOnce(int32_t siteCode, int32_t page, int32_t previousWeek,
                              int32_t* month, int32_t* day, int32_t* rowCount,
                              std::vector<QuoteRow>& rows);

  int32_t ready = 0;
  // Where every connection goes, in order: the site's addresses, or the
  // proxy's when there is one. Looked up once per client.
  std::vector<SiteAddress> serverAddresses;
  platform::SocketHandle socketHandle = platform::kInvalidSocket;
  ssl_st* tlsConnection = nullptr;
  // The run's context (or the client's own), held for the client's life,
  // so that the roots are read once, not for every page or market.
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
  // The step the last connectTls failed at (kConnect, kTunnel or
  // kHandshake); kDone when it connected.
  AttemptStep connectFailedAt = AttemptStep::kDone;
  // The proxy answered the last connectTls with 407: its credentials are
  // wrong or missing.
  int32_t proxyAuthFailed = 0;
  // The name of the site (or of its proxy) could not be looked up when the
  // client was made (one reason it is not ready), so that the caller can
  // say why it cannot connect.
  int32_t hostNotFound = 0;
  // The `caFile` of the site could not be read as trusted roots when the
  // client was made (one reason it is not ready).
  int32_t caFileUnreadable = 0;
  // The last fetchWeekPage gave up without one of its attempts connecting:
  // the site (or its proxy) refused, did not answer, or broke off the
  // handshake every time.
  int32_t neverConnected = 0;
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
  // The page's request into `request` (kRequestBufferSize bytes): its
  // length, or -1 when the client is not ready or the request cannot be
  // made; nothing can be fetched then.
  int32_t requestIfReady(int32_t siteCode, int32_t page, int32_t previousWeek, char* request);
  // One attempt with the formatted request: connect, ask, receive, check
  // and parse.
  PageAttempt attemptWeekPage(const char* request, int32_t requestLength, int32_t previousWeek,
                              int32_t* month, int32_t* day, int32_t* rowCount,
                              std::vector<QuoteRow>& rows);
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
  // The attempt's time limit, as every step of the connection takes it.
  AttemptTime attemptTime() const;
  // Releases what connectTls made so far and reports the failure.
  int32_t abandonConnection();

  // The site as the proxy's CONNECT names it: "host:port".
  std::string tunnelTarget_;
  // What the last page left in the text buffer (see convertAnswerText).
  PageTextMemory pageText_;
  bool socketsStarted_ = false;
  bool tornDown_ = false;
};

#endif  // TARLOX_NET_QUOTE_CLIENT_H_
