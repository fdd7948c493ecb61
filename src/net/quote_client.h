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

#include "parse/quote_row.h"
#include "platform/platform.h"

struct ssl_st;
struct ssl_ctx_st;

constexpr int32_t kInitialBufferCapacity = 10000000;

// Where the quote site is, which roots vouch for it, and how long it may
// take to answer.
struct QuoteSite {
  std::string host;         // also the name its certificate must carry
  int32_t port = 0;         // 1-65535; otherwise the service database's https port, else 443
  std::string caFile;       // empty: the system's trusted roots
  int32_t timeoutSec = 60;  // bound on connect, handshake, write and each read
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
  int32_t connectTls();     // 0, or -1 with nothing left open
  int32_t disconnectTls();  // always 0

  // Downloads, converts and parses one weekly page: 0 with rows, -1 on a
  // failure or a page without rows, -2 after ten short answers.
  int32_t fetchWeekPage(int32_t siteCode, int32_t page, int32_t previousWeek, int32_t* month,
                        int32_t* day, int32_t* rowCount, std::vector<QuoteRow>& rows);

  int32_t ready = 0;
  sockaddr_in serverAddress{};
  platform::SocketHandle socketHandle = platform::kInvalidSocket;
  ssl_st* tlsConnection = nullptr;
  ssl_ctx_st* tlsContext = nullptr;
  int32_t bufferCapacity = 0;
  char* rawBuffer = nullptr;
  char* textBuffer = nullptr;
  int32_t receivedLength = 0;
  QuoteSite site;
  Pacing pacing;
  // Every pause and retry wait goes through here, so tests need not wait.
  void (*sleeper)(uint32_t milliseconds) = platform::sleepMilliseconds;
  BufferAllocator allocateBuffer;

 private:
  // Reads the answer until the server closes the connection.
  void receiveAnswer();
  // Replaces both buffers by ones of `capacity` bytes, keeping the received
  // bytes; false, with the old buffers kept, when memory runs out.
  bool growBuffers(int32_t capacity);
  // Releases what connectTls made so far and reports the failure.
  int32_t abandonConnection();

  bool socketsStarted_ = false;
  bool tornDown_ = false;
};

#endif  // TARLOX_NET_QUOTE_CLIENT_H_
