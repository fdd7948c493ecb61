#include "support/test_site.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/loopback.h"
#include "support/test_socket.h"

namespace {

// Bound on every read and write of the site, so that a client that goes
// quiet cannot hold the site's thread (stalls wait on purpose, see below).
constexpr int kIoTimeoutSeconds = 5;
constexpr size_t kRequestLimit = 16384;
constexpr size_t kWriteChunk = 65536;
const char kContentLengthLine[] = "\r\nContent-Length:";
// An endless answer goes out in writes of about this size, and in chunks of
// this size when chunked without a chunkBytes limit.
constexpr size_t kEndlessPiece = 16384;
// How long an endless answer waits for room at a time before it looks
// again whether the site stops or the client has gone.
constexpr int kEndlessWaitMs = 20;
const char kEndlessHeader[] =
    "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\nConnection: close\r\n\r\n";

SSL_CTX* asContext(void* context) { return static_cast<SSL_CTX*>(context); }

// Reads the request up to the blank line that ends its header.
std::string readRequest(SSL* tls) {
  std::string request;
  char chunk[4096];
  while (request.size() < kRequestLimit && request.find("\r\n\r\n") == std::string::npos) {
    int received = SSL_read(tls, chunk, sizeof chunk);
    if (received <= 0) break;
    request.append(chunk, static_cast<size_t>(received));
  }
  return request;
}

bool writeAll(SSL* tls, const char* data, size_t length) {
  for (size_t sent = 0; sent < length;) {
    int part = static_cast<int>(std::min(kWriteChunk, length - sent));
    int written = SSL_write(tls, data + sent, part);
    if (written <= 0) return false;
    sent += static_cast<size_t>(written);
  }
  return true;
}

// A query value of the request line as a number of up to six digits, or -1.
int queryNumber(const std::string& line, const char* name) {
  size_t query = line.find('?');
  if (query == std::string::npos) return -1;
  size_t end = line.find(' ', query);
  const std::string key = std::string(name) + "=";
  for (size_t start = query + 1; start < end;) {
    size_t stop = std::min(line.find('&', start), end);
    if (line.compare(start, key.size(), key) == 0) {
      std::string value = line.substr(start + key.size(), stop - start - key.size());
      if (value.empty() || value.size() > 6 ||
          value.find_first_not_of("0123456789") != std::string::npos) {
        return -1;
      }
      return std::atoi(value.c_str());
    }
    start = stop + 1;
  }
  return -1;
}

std::string requestLine(const std::string& request) {
  return request.substr(0, request.find("\r\n"));
}

// The request's page (hm=), or -1 when it names none.
int requestedPage(const std::string& request) {
  int page = queryNumber(requestLine(request), "hm");
  return page >= 1 ? page : -1;
}

// The request's period: 1 for the previous week (hp=weekly_p), else 0.
int requestedPeriod(const std::string& request) {
  return requestLine(request).find("hp=weekly_p") != std::string::npos ? 1 : 0;
}

// The request with its page number (hm=) replaced.
std::string withPage(const std::string& request, int page) {
  std::string line = requestLine(request);
  size_t at = line.find("?hm=");
  if (at == std::string::npos) at = line.find("&hm=");
  if (at == std::string::npos) return request;
  size_t value = at + 4;
  size_t digits = line.find_first_not_of("0123456789", value);
  return std::string(request, 0, value) + std::to_string(page) +
         std::string(request, std::min(digits, line.size()));
}

// The answer without its Content-Length header line, if it has one.
std::string withoutContentLength(std::string answer) {
  size_t headerEnd = answer.find("\r\n\r\n");
  size_t at = answer.find(kContentLengthLine);
  if (at != std::string::npos && at < headerEnd) {
    size_t lineEnd = answer.find("\r\n", at + 2);
    answer.erase(at, lineEnd - at);
  }
  return answer;
}

// Waits `intervalMs` for the site to stop or the peer to go away (or say
// anything, which in the middle of an answer is its close); true when
// neither happened.
bool quietFor(TestSocket wake, TestSocket socket, int intervalMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(intervalMs);
  for (;;) {
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return true;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    const TestSocket waiting[2] = {wake, socket};
    if (waitReadable(waiting, 2, static_cast<int>(left.count())) != 0) return false;
  }
}

// Sends the answer a byte at a time, each its own TLS record. True when
// all of it went out.
bool drip(SSL* tls, TestSocket wake, TestSocket socket, const std::string& answer, int intervalMs) {
  for (size_t sent = 0; sent < answer.size(); ++sent) {
    if (sent > 0 && !quietFor(wake, socket, intervalMs)) return false;
    if (SSL_write(tls, answer.data() + sent, 1) != 1) return false;
  }
  return true;
}

// A reset throws away whatever the kernel has not sent yet, so the bytes
// promised before it must have reached the peer first. Gives up when the
// site stops or the peer does not take them in time.
void waitUntilSent(TestSocket wake, TestSocket socket) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kIoTimeoutSeconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (unsentBytes(socket) == 0) return;
    if (waitReadable(&wake, 1, 1) != 0) return;
  }
}

bool isAnswerFault(FaultKind kind) {
  return kind != FaultKind::kRefuse && kind != FaultKind::kStallHandshake;
}

std::vector<size_t> sortedEdges(const std::vector<size_t>& edges) {
  std::vector<size_t> sorted = edges;
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

// Where the chunk that starts at `offset` of a body of `size` bytes ends.
size_t chunkEnd(size_t offset, size_t size, size_t chunkBytes, const std::vector<size_t>& edges) {
  size_t end = size;
  if (chunkBytes > 0 && size - offset > chunkBytes) end = offset + chunkBytes;
  auto next = std::upper_bound(edges.begin(), edges.end(), offset);
  if (next != edges.end() && *next < end) end = *next;
  return end;
}

std::string chunkSizeLine(size_t size) {
  char line[32];
  std::snprintf(line, sizeof line, "%zx\r\n", size);
  return line;
}

// The body lines of an endless answer, taken in pieces of any size.
class EndlessLines {
 public:
  std::string take(size_t bytes) {
    char line[64];
    while (pending_.size() < bytes) {
      int length =
          std::snprintf(line, sizeof line, "%012llu an answer that never ends\n", ++number_);
      pending_.append(line, static_cast<size_t>(length));
    }
    std::string taken = pending_.substr(0, bytes);
    pending_.erase(0, bytes);
    return taken;
  }

 private:
  std::string pending_;
  unsigned long long number_ = 0;
};

// Sends an endless answer until the site stops or the client goes away.
// The socket turns non-blocking, so that a client that stops reading holds
// the site's thread no longer than one short wait.
void sendEndless(SSL* tls, TestSocket wake, TestSocket socket, const SiteScenario& scenario,
                 bool chunked) {
  if (platform::setSocketNonBlocking(socket) != 0) return;
  const std::vector<size_t> edges = sortedEdges(scenario.chunkEdges);
  const size_t chunkBytes = scenario.chunkBytes > 0 ? scenario.chunkBytes : kEndlessPiece;
  std::string pending = kEndlessHeader;
  if (chunked) {
    pending = chunkedAnswer(pending, scenario);
    pending.resize(pending.find("\r\n\r\n") + 4);
  }
  EndlessLines lines;
  size_t bodyOffset = 0;
  const TestSocket waiting[2] = {wake, socket};
  for (;;) {
    // Anything from the client in the middle of an answer is its close.
    if (waitReadable(waiting, 2, 0) != 0) return;
    int written = SSL_write(tls, pending.data(), static_cast<int>(pending.size()));
    if (written > 0) {
      pending.clear();
      while (pending.size() < kEndlessPiece) {
        if (!chunked) {
          pending = lines.take(kEndlessPiece);
          continue;
        }
        size_t end = chunkEnd(bodyOffset, SIZE_MAX, chunkBytes, edges);
        pending += chunkSizeLine(end - bodyOffset) + lines.take(end - bodyOffset) + "\r\n";
        bodyOffset = end;
      }
      continue;
    }
    if (SSL_get_error(tls, written) != SSL_ERROR_WANT_WRITE) return;
    // The same bytes are offered again once there is room, as TLS wants.
    while (platform::waitForSocket(socket, true, kEndlessWaitMs) == 0) {
      if (waitReadable(waiting, 2, 0) != 0) return;
    }
  }
}

}  // namespace

const char* reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "Error";
  }
}

std::string faultStatusAnswer(int status, long long bodyBytes, bool withContentLength) {
  size_t size = static_cast<size_t>(std::max(0LL, bodyBytes));
  const char* reason = reasonPhrase(status);
  std::string title = std::to_string(status) + " " + reason;
  std::string head = "<!DOCTYPE html>\n<html><head><title>" + title +
                     "</title></head><body>\n<h1>" + reason + "</h1>\n<p>";
  const std::string tail = "</p>\n</body></html>\n";
  std::string body = head;
  const std::string filler = "The server cannot answer the request now. ";
  while (body.size() + tail.size() < size) body += filler;
  body.resize(size > tail.size() ? size - tail.size() : 0);
  body += tail;
  body.erase(0, body.size() - size);  // an error page shorter than its frame keeps its end
  std::string header = "HTTP/1.0 " + title + "\r\nContent-Type: text/html\r\n";
  if (withContentLength) header += "Content-Length: " + std::to_string(size) + "\r\n";
  header += "Connection: close\r\n\r\n";
  return header + body;
}

std::string faultGarbage(long long bytes) {
  std::string garbage(static_cast<size_t>(std::max(0LL, bytes)), '\0');
  uint32_t state = 0x2545F491u;
  for (char& byte : garbage) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<char>(state >> 24);
  }
  if (!garbage.empty()) garbage[0] = '\xFE';
  if (garbage.size() > 1) garbage[1] = '\0';
  return garbage;
}

std::string faultMaintenanceAnswer(long long bodyBytes, bool withContentLength) {
  size_t size = static_cast<size_t>(std::max(0LL, bodyBytes));
  const std::string head =
      "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"UTF-8\">\n"
      "<title>メンテナンス中</title>\n"
      "<style>\nbody{font-family:sans-serif;margin:40px}\n.notice{color:#333}\n</style>\n"
      "</head>\n<body>\n<div class=\"notice\">\n<h1>ただいまメンテナンス中です</h1>\n";
  const std::string filler =
      "<p>システムの保守作業のため、サービスを一時停止しております。"
      "ご迷惑をおかけしますが、しばらくお待ちください。</p>\n";
  const std::string tail = "</div>\n</body>\n</html>\n";
  std::string body;
  if (size < head.size() + tail.size()) {
    size_t kept = std::min(size, tail.size());
    body = std::string(size - kept, '\n') + tail.substr(tail.size() - kept);
  } else {
    body = head;
    while (body.size() + filler.size() + tail.size() <= size) body += filler;
    size_t rest = size - body.size() - tail.size();
    if (rest >= 8) {
      body += "<!--" + std::string(rest - 8, '-') + "-->\n";
    } else {
      body.append(rest, '\n');
    }
    body += tail;
  }
  std::string header = "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\n";
  if (withContentLength) header += "Content-Length: " + std::to_string(size) + "\r\n";
  header += "Connection: close\r\n\r\n";
  return header + body;
}

std::string faultEndlessAnswer(size_t bytes) {
  std::string answer = kEndlessHeader;
  EndlessLines lines;
  if (answer.size() < bytes) answer += lines.take(bytes - answer.size());
  answer.resize(bytes);
  return answer;
}

std::string chunkedBody(const std::string& body, size_t chunkBytes,
                        const std::vector<size_t>& edges, long long badLineAt) {
  const std::vector<size_t> sorted = sortedEdges(edges);
  std::string chunked;
  chunked.reserve(body.size() + body.size() / std::max<size_t>(chunkBytes, 64) * 12 + 64);
  bool badLineDone = badLineAt < 0;
  for (size_t offset = 0; offset < body.size();) {
    size_t end = chunkEnd(offset, body.size(), chunkBytes, sorted);
    if (!badLineDone && offset >= static_cast<size_t>(badLineAt)) {
      chunked += "zz\r\n";
      badLineDone = true;
    } else {
      chunked += chunkSizeLine(end - offset);
    }
    chunked.append(body, offset, end - offset);
    chunked += "\r\n";
    offset = end;
  }
  chunked += badLineDone ? "0\r\n\r\n" : "zz\r\n\r\n";
  return chunked;
}

std::string chunkedAnswer(const std::string& answer, const SiteScenario& scenario,
                          long long badLineAt) {
  size_t headerEnd = answer.find("\r\n\r\n");
  if (headerEnd == std::string::npos) return answer;
  std::string header = withoutContentLength(answer.substr(0, headerEnd + 4));
  header.resize(header.size() - 2);
  if (scenario.chunkedContentLength >= 0) {
    header += "Content-Length: " + std::to_string(scenario.chunkedContentLength) + "\r\n";
  }
  header += "Transfer-Encoding: chunked\r\n\r\n";
  return header + chunkedBody(answer.substr(headerEnd + 4), scenario.chunkBytes,
                              scenario.chunkEdges, badLineAt);
}

TestSite::TestSite(SiteContent content, SiteScenario scenario)
    : content_(std::move(content)),
      scenario_(std::move(scenario)),
      faultUses_(scenario_.faults.size(), 0),
      faultArmed_(scenario_.faults.size(), false) {
  weeks_.push_back(content_);
  for (size_t move = 0; move < scenario_.weekMovesAfterAnswers.size(); ++move) {
    weeks_.push_back(nextWeek(weeks_.back()));
  }
}

TestSite::~TestSite() { stop(); }

bool TestSite::start(const std::string& certFile, const std::string& keyFile, uint16_t port,
                     const char* bindAddress) {
  // The site writes to connections a client may already have closed.
  platform::socketStartup();
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  context_ = context;
  if (context == nullptr || SSL_CTX_use_certificate_chain_file(context, certFile.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(context, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
    ERR_clear_error();
    return false;
  }
  if (scenario_.refuseResumption) {
    // Neither tickets nor a session cache: every handshake is a full one.
    SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_options(context, SSL_OP_NO_TICKET);
    SSL_CTX_set_num_tickets(context, 0);
  }
  bindAddress_ = bindAddress;
  listener_ = openBoundTo(bindAddress_.c_str(), port, SOCK_STREAM, &port_);
  if (listener_ == platform::kInvalidSocket) return false;
  wake_ = openSignal();
  relisten_ = openSignal();
  if (wake_ == platform::kInvalidSocket || relisten_ == platform::kInvalidSocket) return false;
  armFaultsAfter(0);  // page 1's faults act from the start
  thread_ = std::thread(&TestSite::serve, this);
  return true;
}

void TestSite::stop() {
  if (thread_.joinable()) {
    // Never read: every wait of the site's thread sees it from now on.
    raiseSignal(wake_);
    thread_.join();
  }
  for (TestSocket* handle : {&listener_, &newListener_, &wake_, &relisten_}) closeIfOpen(handle);
  SSL_CTX_free(asContext(context_));
  context_ = nullptr;
}

bool TestSite::listenAgain() {
  if (!thread_.joinable()) return false;
  uint16_t port = 0;
  TestSocket listener = openBoundTo(bindAddress_.c_str(), port_, SOCK_STREAM, &port);
  if (listener == platform::kInvalidSocket) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (newListener_ != platform::kInvalidSocket) {
      platform::closeSocket(listener);
      return false;
    }
    newListener_ = listener;
  }
  return raiseSignal(relisten_);
}

std::vector<std::string> TestSite::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::vector<std::string> TestSite::serverNames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return serverNames_;
}

void TestSite::serve() {
  for (int index = 0;; ++index) {
    if (scenario_.maxConnections >= 0 && index >= scenario_.maxConnections) break;
    const TestSocket waiting[3] = {wake_, relisten_, listener_};
    int readable = waitReadable(waiting, 3, -1);
    if (readable < 0) break;
    if (readable & 1) return;  // stop() wants the thread back
    if (readable & 2) {
      takeNewListener();
      --index;
      continue;
    }
    TestSocket connection = acceptTestConnection(listener_);
    if (connection == platform::kInvalidSocket) {
      --index;
      continue;
    }
    connections_.fetch_add(1);
    if (scenario_.refuseAfter >= 0 && index + 1 >= scenario_.refuseAfter) {
      closeIfOpen(&listener_);
    }
    serveConnection(connection, index);
    platform::closeSocket(connection);
  }
  finished_.store(true);
}

void TestSite::takeNewListener() {
  char discard = 0;
  recv(relisten_, &discard, 1, 0);
  std::lock_guard<std::mutex> lock(mutex_);
  if (newListener_ == platform::kInvalidSocket) return;
  closeIfOpen(&listener_);
  listener_ = newListener_;
  newListener_ = platform::kInvalidSocket;
}

void TestSite::serveConnection(TestSocket socket, int index) {
  setTestSocketTimeouts(socket, kIoTimeoutSeconds);
  if (index < scenario_.hangUps) return;
  bool stall = index < scenario_.stalls;
  if (takeHandshakeStall() || (stall && scenario_.stallAt == StallPoint::kBeforeHandshake)) {
    waitForPeerToLeave(socket);
    return;
  }
  SSL* tls = SSL_new(asContext(context_));
  if (tls == nullptr) return;
  if (SSL_set_fd(tls, static_cast<int>(socket)) == 1 && SSL_accept(tls) == 1) {
    handshakes_.fetch_add(1);
    if (SSL_session_reused(tls)) resumedHandshakes_.fetch_add(1);
    const char* serverName = SSL_get_servername(tls, TLSEXT_NAMETYPE_host_name);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      serverNames_.push_back(serverName != nullptr ? serverName : "");
    }
    std::string request = readRequest(tls);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request);
    }
    if (stall) {
      waitForPeerToLeave(socket);
    } else {
      int page = requestedPage(request);
      // A move counts the answers before this one.
      int week = weekAfter(pageAnswers_.load());
      if (page >= 1) pageAnswers_.fetch_add(1);
      std::string sized;
      const std::string* answer;
      if (scenario_.answerBytes >= 0) {
        sized = sizedAnswer(static_cast<size_t>(scenario_.answerBytes));
        answer = &sized;
      } else {
        answer = &cachedAnswer(request, week, false);
      }
      // Armed before the answer goes out: a client may connect again as
      // soon as it has the last byte, and must find the site refusing.
      if (page >= 1) armFaultsAfter(page);
      const PageFault* fault =
          page >= 1 ? takeAnswerFault(page, requestedPeriod(request)) : nullptr;
      if (fault != nullptr) {
        size_t cut = static_cast<size_t>(std::max(0LL, fault->bytes));
        switch (fault->kind) {
          case FaultKind::kCut:
            writeAll(tls, answer->data(), std::min(cut, answer->size()));
            break;
          case FaultKind::kCutWithClose:
            if (writeAll(tls, answer->data(), std::min(cut, answer->size()))) SSL_shutdown(tls);
            break;
          case FaultKind::kReset: {
            writeAll(tls, answer->data(), std::min(cut, answer->size()));
            waitUntilSent(wake_, socket);
            // The close that follows sends a reset instead of the end.
            linger hardClose{};
            hardClose.l_onoff = 1;
            hardClose.l_linger = 0;
            setsockopt(socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hardClose),
                       sizeof hardClose);
            break;
          }
          case FaultKind::kDrip:
            if (drip(tls, wake_, socket, *answer, fault->intervalMs)) SSL_shutdown(tls);
            break;
          case FaultKind::kStatus: {
            std::string error =
                faultStatusAnswer(fault->status, fault->bytes, !scenario_.omitContentLength);
            if (chunking()) error = chunkedAnswer(error, scenario_);
            if (writeAll(tls, error.data(), error.size())) SSL_shutdown(tls);
            break;
          }
          case FaultKind::kMaintenance: {
            std::string notice = faultMaintenanceAnswer(fault->bytes, !scenario_.omitContentLength);
            if (chunking()) notice = chunkedAnswer(notice, scenario_);
            if (writeAll(tls, notice.data(), notice.size())) SSL_shutdown(tls);
            break;
          }
          case FaultKind::kServePage:
          case FaultKind::kUnknownLayout: {
            const std::string& other =
                fault->kind == FaultKind::kUnknownLayout ? cachedAnswer(request, week, true)
                : scenario_.answerBytes >= 0
                    ? *answer
                    : cachedAnswer(withPage(request, fault->otherPage), week, false);
            if (writeAll(tls, other.data(), other.size())) SSL_shutdown(tls);
            break;
          }
          case FaultKind::kEndless:
            sendEndless(tls, wake_, socket, scenario_, chunking());
            break;
          case FaultKind::kHoldOpen:
            if (writeAll(tls, answer->data(), answer->size())) waitForPeerToLeave(socket);
            break;
          case FaultKind::kBadChunkLine: {
            std::string plain =
                scenario_.answerBytes >= 0 ? sized : plainAnswer(request, week, false);
            std::string bad = chunkedAnswer(plain, scenario_, std::max(0LL, fault->bytes));
            if (writeAll(tls, bad.data(), bad.size())) SSL_shutdown(tls);
            break;
          }
          case FaultKind::kNoData: {
            std::string noData = noDataAnswer(request, week);
            if (writeAll(tls, noData.data(), noData.size())) SSL_shutdown(tls);
            break;
          }
          case FaultKind::kGarbage: {
            std::string garbage = faultGarbage(fault->bytes);
            if (writeAll(tls, garbage.data(), garbage.size())) SSL_shutdown(tls);
            break;
          }
          case FaultKind::kRefuse:
          case FaultKind::kStallHandshake:
            break;
        }
      } else {
        size_t length = answer->size();
        if (index < scenario_.shortAnswers) length = std::min(length, scenario_.shortAnswerBytes);
        bool drop = scenario_.dropAfterBytes >= 0;
        if (drop) length = std::min(length, static_cast<size_t>(scenario_.dropAfterBytes));
        // Only a whole answer ends with the TLS close; a dropped one just ends.
        if (writeAll(tls, answer->data(), length) && !drop) SSL_shutdown(tls);
      }
    }
  }
  SSL_free(tls);
  ERR_clear_error();
}

// Faults on the page after `answeredPage` that act before a request: a
// refusal closes the listener now (once for good, whatever listenAgain()
// does later), a handshake stall waits for the next connections.
void TestSite::armFaultsAfter(int answeredPage) {
  for (size_t i = 0; i < scenario_.faults.size(); ++i) {
    const PageFault& fault = scenario_.faults[i];
    if (fault.page != answeredPage + 1) continue;
    if (fault.kind == FaultKind::kStallHandshake) faultArmed_[i] = true;
    if (fault.kind == FaultKind::kRefuse && faultUses_[i] == 0) {
      faultUses_[i] = 1;
      closeIfOpen(&listener_);
    }
  }
}

bool TestSite::takeHandshakeStall() {
  for (size_t i = 0; i < scenario_.faults.size(); ++i) {
    const PageFault& fault = scenario_.faults[i];
    if (fault.kind != FaultKind::kStallHandshake || !faultArmed_[i]) continue;
    if (fault.times >= 0 && faultUses_[i] >= fault.times) continue;
    ++faultUses_[i];
    return true;
  }
  return false;
}

// The first fault of the page and period, in list order, that has
// requests left.
const PageFault* TestSite::takeAnswerFault(int page, int period) {
  for (size_t i = 0; i < scenario_.faults.size(); ++i) {
    const PageFault& fault = scenario_.faults[i];
    if (fault.page != page || !isAnswerFault(fault.kind)) continue;
    if (fault.period >= 0 && fault.period != period) continue;
    if (fault.times >= 0 && faultUses_[i] >= fault.times) continue;
    ++faultUses_[i];
    return &fault;
  }
  return nullptr;
}

// Holds a stalled connection open until the client closes it or the site
// stops. True when the client closed it.
bool TestSite::waitForPeerToLeave(TestSocket socket) {
  for (;;) {
    const TestSocket waiting[2] = {wake_, socket};
    int readable = waitReadable(waiting, 2, -1);
    if (readable < 0 || (readable & 1)) return false;
    if (!discardIncoming(socket)) return true;
  }
}

bool TestSite::chunking() const {
  return scenario_.chunkBytes > 0 || !scenario_.chunkEdges.empty();
}

// The week the site is at after `answers` page answers (0: the first).
int TestSite::weekAfter(int answers) const {
  int week = 0;
  for (int move : scenario_.weekMovesAfterAnswers) {
    if (answers >= move) ++week;
  }
  return week;
}

const std::string& TestSite::cachedAnswer(const std::string& request, int week,
                                          bool unknownLayout) {
  std::string key =
      std::to_string(week) + (unknownLayout ? " unknown " : " page ") + requestLine(request);
  auto found = answers_.find(key);
  if (found != answers_.end()) return found->second;
  std::string answer = plainAnswer(request, week, unknownLayout);
  if (chunking()) answer = chunkedAnswer(answer, scenario_);
  return answers_.emplace(key, std::move(answer)).first->second;
}

// The "no data" page the site answers an empty market with, in place of
// the page the request asks for.
std::string TestSite::noDataAnswer(const std::string& request, int week) {
  SiteContent empty = weeks_[static_cast<size_t>(week)];
  empty.emptyMarkets.push_back(queryNumber(requestLine(request), "ba"));
  std::string answer = siteAnswer(empty, request);
  if (scenario_.omitContentLength) answer = withoutContentLength(std::move(answer));
  return chunking() ? chunkedAnswer(answer, scenario_) : answer;
}

// The answer before chunking.
std::string TestSite::plainAnswer(const std::string& request, int week, bool unknownLayout) {
  const SiteContent& content = weeks_[static_cast<size_t>(week)];
  std::string line = requestLine(request);
  std::string asked = request;
  if (scenario_.repeatLastPage) {
    int siteCode = queryNumber(line, "ba");
    int page = requestedPage(request);
    bool previousWeek = line.find("hp=weekly_p") != std::string::npos;
    if (siteCode >= 0 && page >= 1) {
      int stocks = static_cast<int>(siteMarketStocks(content, siteCode, previousWeek).size());
      int lastPage = (stocks + kSiteRowsPerPage - 1) / kSiteRowsPerPage;
      if (lastPage >= 1 && page > lastPage) asked = withPage(request, lastPage);
    }
  }
  std::string answer =
      unknownLayout ? siteUnknownLayoutAnswer(content, asked) : siteAnswer(content, asked);
  if (scenario_.omitContentLength) answer = withoutContentLength(std::move(answer));
  return answer;
}
