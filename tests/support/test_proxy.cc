/*
 * Runs a small HTTP CONNECT proxy on a loopback address that plays one scripted behaviour: it
 * tunnels, answers with a fixed status, closes, stalls, or handshakes with its own certificate.
 * One thread accepts connections and starts a worker for each, which reads the request head,
 * records it, checks credentials and then acts out the scenario. The mutex guards the recorded
 * heads, the open sockets, the workers and the stopping flag. Each wait lists the wake socket
 * first, so stop() ends them all with one signal. Two free functions hand out loopback ports, one
 * that refuses connections and one to listen on.
 */
#include "support/test_proxy.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "text/ascii_text.h"
#include "platform/platform.h"
#include "support/loopback.h"
#include "support/test_site.h"
#include "support/test_socket.h"

namespace {

// Bound on every read and write, so that a peer that goes quiet in the
// middle of one cannot hold a thread for long (waits between them watch
// the wake socket instead).
constexpr int kIoTimeoutSeconds = 5;
// In bytes. A head that reaches this size without its blank line makes readHead() fail, and the
// connection is closed without an answer or a record.
constexpr size_t kHeadLimit = 16384;
// How long a connection that the proxy ends waits for the client to read
// the last bytes and leave.
constexpr uint64_t kLingerMs = 2000;
const char kEstablished[] = "HTTP/1.1 200 Connection established\r\n\r\n";

// True only when every byte was handed over. A send that fails or runs into the socket's timeout
// ends it, and part of the data may have gone out by then. With length 0 it sends nothing and
// succeeds, which answerAndClose() relies on for an empty answer.
bool sendAll(TestSocket socket, const char* data, size_t length) {
  for (size_t sent = 0; sent < length;) {
    // Winsock's send takes its length as an int, so a larger block goes out in pieces; send may
    // also take less than it was offered, and the loop goes on from there.
    int part = static_cast<int>(std::min<size_t>(length - sent, 65536));
    int written = static_cast<int>(send(socket, data + sent, part, 0));
    if (written <= 0) return false;
    sent += static_cast<size_t>(written);
  }
  return true;
}

bool sendAll(TestSocket socket, const std::string& bytes) {
  return sendAll(socket, bytes.data(), bytes.size());
}

// The body is built first because Content-Length needs its size.
std::string statusAnswer(int status) {
  std::string line = std::to_string(status) + " " + reasonPhrase(status);
  std::string body = "<html><body><h1>" + line + "</h1></body></html>\n";
  return "HTTP/1.1 " + line +
         "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

std::string authenticationAnswer() {
  std::string body = "<html><body><h1>407 Proxy Authentication Required</h1></body></html>\n";
  return "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
         "realm=\"test\"\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Strips spaces and tabs at both ends; text made only of them becomes empty.
std::string trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Strict: whole groups of four, padding only at the end.
bool decodeBase64(const std::string& text, std::string* decoded) {
  if (text.size() % 4 != 0) return false;
  decoded->clear();
  unsigned bits = 0;
  int bitCount = 0;
  size_t padding = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    int value;
    if (c >= 'A' && c <= 'Z') {
      value = c - 'A';
    } else if (c >= 'a' && c <= 'z') {
      value = c - 'a' + 26;
    } else if (c >= '0' && c <= '9') {
      value = c - '0' + 52;
    } else if (c == '+') {
      value = 62;
    } else if (c == '/') {
      value = 63;
    } else if (c == '=' && i + 2 >= text.size()) {
      // Padding is taken only in the last two places, so "QQ==" passes and "Q===" does not.
      ++padding;
      continue;
    } else {
      return false;
    }
    // A digit after padding, as in "QQ=Q", is refused.
    if (padding != 0) return false;
    // Six bits come in per digit and eight go out as soon as they are there. For "QQ==", Q is 16:
    // the first leaves 6 bits, the second makes 16 * 64 + 16 = 1040 with 12 bits, and 1040 >> 4
    // gives 65, "A". Older bits shifted out at the top are already written, so losing them does no
    // harm.
    bits = (bits << 6) | static_cast<unsigned>(value);
    bitCount += 6;
    if (bitCount >= 8) {
      bitCount -= 8;
      decoded->push_back(static_cast<char>((bits >> bitCount) & 0xFF));
    }
  }
  return true;
}

// The host and port of "CONNECT host:port HTTP/1.1"; an IPv6 host comes
// in brackets.
bool connectTarget(const std::string& head, std::string* host, std::string* port) {
  std::string line = head.substr(0, head.find("\r\n"));
  if (line.rfind("CONNECT ", 0) != 0) return false;
  size_t start = 8;
  size_t end = line.find(' ', start);
  if (end == std::string::npos) return false;
  std::string target = line.substr(start, end - start);
  size_t colon;
  // In "[::1]:443" the bracket closes at 4 and the colon must follow at 5, which gives host "::1"
  // and port "443".
  if (!target.empty() && target[0] == '[') {
    size_t close = target.find(']');
    if (close == std::string::npos || close + 1 >= target.size() || target[close + 1] != ':') {
      return false;
    }
    *host = target.substr(1, close - 1);
    colon = close + 1;
  } else {
    colon = target.rfind(':');
    if (colon == std::string::npos) return false;
    *host = target.substr(0, colon);
    // A bare "::1:443" would split at its last colon into "::1" and "443"; an IPv6 host without
    // brackets is refused instead.
    if (host->find(':') != std::string::npos) return false;
  }
  *port = target.substr(colon + 1);
  // At most five digits and nothing else, so that std::stol below can neither throw nor overflow;
  // the range check then refuses 0 and 65536 to 99999.
  if (host->empty() || port->empty() || port->size() > 5 ||
      port->find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  long number = std::stol(*port);
  return number >= 1 && number <= 65535;
}

}  // namespace

TestProxy::TestProxy(ProxyScenario scenario) : scenario_(std::move(scenario)) {}

TestProxy::~TestProxy() { stop(); }

bool TestProxy::start(uint16_t port, const char* bindAddress, const std::string& certFile,
                      const std::string& keyFile) {
  // The proxy writes to connections a client may already have closed.
  platform::socketStartup();
  if (scenario_.behaviour == ProxyBehaviour::kOwnCertificate) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    // Stored before the checks, so that stop() frees the context even when loading the certificate
    // or key fails.
    context_ = context;
    if (context == nullptr || SSL_CTX_use_certificate_chain_file(context, certFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
      ERR_clear_error();
      return false;
    }
  }
  listener_ = openBoundTo(bindAddress, port, SOCK_STREAM, &port_);
  if (listener_ == platform::kInvalidSocket) return false;
  // Both sockets must exist before the thread starts, since serve() waits on them at once. After a
  // false return, stop() closes whatever was opened.
  wake_ = openSignal();
  if (wake_ == platform::kInvalidSocket) return false;
  thread_ = std::thread(&TestProxy::serve, this);
  return true;
}

// The accepting thread is joined first, so no connection or worker can be added once the lists are
// handled below. A second call finds nothing left to join or close.
void TestProxy::stop() {
  if (thread_.joinable()) {
    // Never read: every wait of every thread sees it from now on.
    raiseSignal(wake_);
    thread_.join();
  }
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the same lock as the shutdowns: a site socket is either in live_ by now and shut
    // down here, or track() refuses it afterwards.
    stopping_ = true;
    // For the threads blocked in a read or write rather than a wait.
    for (platform::SocketHandle socket : live_) shutdownBoth(socket);
    workers.swap(workers_);
  }
  // Joined without the lock, because each worker takes it in closeTracked() before it ends.
  for (std::thread& worker : workers) worker.join();
  closeIfOpen(&listener_);
  closeIfOpen(&wake_);
  SSL_CTX_free(context_);
  context_ = nullptr;
}

// Returns a copy, as workers may still be adding heads.
std::vector<std::string> TestProxy::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void TestProxy::serve() {
  for (;;) {
    const TestSocket waiting[2] = {wake_, listener_};
    int readable = waitReadable(waiting, 2, -1);
    // Bit i of the result stands for entry i of the array, so bit 0 is the wake socket here and in
    // the other waits.
    if (readable < 0 || (readable & 1)) return;
    TestSocket connection = acceptTestConnection(listener_);
    if (connection == platform::kInvalidSocket) continue;
    connections_.fetch_add(1);
    // The socket is listed before its worker exists, so that closeTracked() finds it there. No
    // look at stopping_ is needed: stop() sets it only after joining this thread.
    std::lock_guard<std::mutex> lock(mutex_);
    live_.push_back(connection);
    workers_.emplace_back(&TestProxy::serveConnection, this, connection);
  }
}

// Owns the client socket: the helpers it calls only send, read or shut down, and the one close is
// at the end, whichever path was taken.
void TestProxy::serveConnection(TestSocket client) {
  setTestSocketTimeouts(client, kIoTimeoutSeconds);
  std::string head;
  if (readHead(client, &head)) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Recorded before the credentials are checked, so requests() also holds the heads that get a
      // 407.
      requests_.push_back(head);
    }
    // An empty user means that the proxy asks for no credentials.
    if (!scenario_.user.empty() && !authorized(head)) {
      answerAndClose(client, authenticationAnswer());
    } else {
      switch (scenario_.behaviour) {
        case ProxyBehaviour::kTunnel:
          tunnel(client, head);
          break;
        case ProxyBehaviour::kStatus:
          // To a client, a 2xx answer to CONNECT means an open tunnel, so it counts as one
          // although no site is contacted.
          if (scenario_.status >= 200 && scenario_.status < 300) tunnels_.fetch_add(1);
          answerAndClose(client, statusAnswer(scenario_.status));
          break;
        case ProxyBehaviour::kClose:
          // With no bytes to send, the client just reads the end of the connection.
          answerAndClose(client, "");
          break;
        case ProxyBehaviour::kStall:
          waitForClientToLeave(client);
          break;
        case ProxyBehaviour::kOwnCertificate:
          tunnels_.fetch_add(1);
          if (sendAll(client, kEstablished)) ownHandshake(client);
          break;
      }
    }
  }
  closeTracked(client);
}

// Peeks before it takes, so that bytes a client sends right behind the
// head (its TLS hello, say) stay in the socket for the tunnel or the
// proxy's own handshake.
bool TestProxy::readHead(TestSocket client, std::string* head) {
  char chunk[4096];
  while (head->size() < kHeadLimit) {
    const TestSocket waiting[2] = {wake_, client};
    int readable = waitReadable(waiting, 2, -1);
    if (readable < 0 || (readable & 1)) return false;
    size_t room = std::min(sizeof chunk, kHeadLimit - head->size());
    int peeked = static_cast<int>(recv(client, chunk, static_cast<int>(room), MSG_PEEK));
    if (peeked <= 0) return false;
    size_t before = head->size();
    std::string seen = *head + std::string(chunk, static_cast<size_t>(peeked));
    // The blank line may be split between two reads, so the search starts three bytes back. With
    // 100 bytes held that end in "\r\n\r" and "\n" peeked next, it is found at 97, and 97 + 4 -
    // 100 = 1 byte is taken.
    size_t end = seen.find("\r\n\r\n", before >= 3 ? before - 3 : 0);
    size_t take = end == std::string::npos ? static_cast<size_t>(peeked) : end + 4 - before;
    int taken = static_cast<int>(recv(client, chunk, static_cast<int>(take), 0));
    if (taken <= 0) return false;
    head->append(chunk, static_cast<size_t>(taken));
    if (head->find("\r\n\r\n") != std::string::npos) return true;
  }
  return false;
}

// Walks the header lines after the request line. The first Proxy-Authorization header decides;
// later ones are not looked at.
bool TestProxy::authorized(const std::string& head) const {
  size_t start = head.find("\r\n");
  while (start != std::string::npos && start + 2 < head.size()) {
    start += 2;
    size_t end = head.find("\r\n", start);
    if (end == std::string::npos) break;
    std::string line = head.substr(start, end - start);
    start = end;
    size_t colon = line.find(':');
    if (colon == std::string::npos || !textcode::equalsIgnoringCase(line.substr(0, colon), "proxy-authorization")) {
      continue;
    }
    std::string value = trimmed(line.substr(colon + 1));
    size_t space = value.find(' ');
    if (space == std::string::npos || !textcode::equalsIgnoringCase(value.substr(0, space), "basic")) return false;
    std::string decoded;
    // The decoded text is compared whole, so a password may itself contain a colon.
    return decodeBase64(trimmed(value.substr(space + 1)), &decoded) &&
           decoded == scenario_.user + ":" + scenario_.password;
  }
  return false;
}

void TestProxy::tunnel(TestSocket client, const std::string& head) {
  std::string host;
  std::string port;
  if (!connectTarget(head, &host, &port)) {
    answerAndClose(client, statusAnswer(400));
    return;
  }
  addrinfo hints{};
  // The name may resolve to IPv4 and IPv6 addresses; they are tried in the order given until one
  // connects.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  TestSocket site = platform::kInvalidSocket;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) == 0) {
    for (addrinfo* address = found; address != nullptr; address = address->ai_next) {
      TestSocket attempt = openFamilySocket(address->ai_family, SOCK_STREAM);
      if (attempt == platform::kInvalidSocket) continue;
      // Listed before connect(), so that stop() can shut it down during the attempt. When stop()
      // came first, the socket is in no list and is closed directly.
      if (!track(attempt)) {
        platform::closeSocket(attempt);
        break;
      }
      // Also bounds the connect on POSIX hosts.
      setTestSocketTimeouts(attempt, kIoTimeoutSeconds);
      if (connect(attempt, address->ai_addr, static_cast<socklen_t>(address->ai_addrlen)) == 0) {
        site = attempt;
        break;
      }
      closeTracked(attempt);
    }
    freeaddrinfo(found);
  }
  // Reached when the name does not resolve as well as when no address accepts.
  if (site == platform::kInvalidSocket) {
    answerAndClose(client, statusAnswer(502));
    return;
  }
  // Counted before the answer goes out, so a client that has read the 200 finds its tunnel in the
  // count.
  tunnels_.fetch_add(1);
  if (sendAll(client, kEstablished)) relay(client, site);
  closeTracked(site);
}

// Copies bytes unchanged both ways in one thread. The end of either side, or a failed send, ends
// both directions, and the callers then close the two sockets.
void TestProxy::relay(TestSocket client, TestSocket site) {
  char chunk[16384];
  for (;;) {
    const TestSocket waiting[3] = {wake_, client, site};
    int readable = waitReadable(waiting, 3, -1);
    if (readable < 0 || (readable & 1)) return;
    const TestSocket from[2] = {client, site};
    const TestSocket to[2] = {site, client};
    for (int side = 0; side < 2; ++side) {
      // Side 0 is the client with bit 2, side 1 the site with bit 4; a result of 6 forwards one
      // chunk each way in the same pass.
      if ((readable & (2 << side)) == 0) continue;
      int received = static_cast<int>(recv(from[side], chunk, static_cast<int>(sizeof chunk), 0));
      if (received <= 0 || !sendAll(to[side], chunk, static_cast<size_t>(received))) return;
    }
  }
}

void TestProxy::ownHandshake(TestSocket client) {
  // A client that never starts TLS holds the thread only in a wait.
  const TestSocket waiting[2] = {wake_, client};
  int readable = waitReadable(waiting, 2, -1);
  if (readable < 0 || (readable & 1)) return;
  SSL* tls = SSL_new(context_);
  if (tls == nullptr) return;
  bool shook = SSL_set_fd(tls, static_cast<int>(client)) == 1 && SSL_accept(tls) == 1;
  // Frees the TLS state without sending a closing alert. SSL_set_fd leaves the socket's ownership
  // with the caller, so it is still open for the orderly end below.
  SSL_free(tls);
  ERR_clear_error();
  if (shook) answerAndClose(client, "");
}

// Leaves the close to the caller. Closing a TCP socket while unread input is waiting can reset the
// connection and cost the client the answer, so this ends the sending side and discards input
// until the client leaves or the time is up.
void TestProxy::answerAndClose(TestSocket client, const std::string& answer) {
  if (!sendAll(client, answer)) return;
  shutdownSending(client);
  uint64_t deadline = platform::monotonicMilliseconds() + kLingerMs;
  for (;;) {
    uint64_t now = platform::monotonicMilliseconds();
    // Keeps the unsigned difference below from wrapping. The wait shrinks as time passes, so a
    // client that keeps sending cannot extend it: 500 ms in, at most 1500 remain.
    if (now >= deadline) return;
    const TestSocket waiting[2] = {wake_, client};
    int readable = waitReadable(waiting, 2, static_cast<int>(deadline - now));
    if (readable <= 0 || (readable & 1)) return;
    if (!discardIncoming(client)) return;
  }
}

// True when the client ended the connection, false when the wake socket or a failed wait ended it.
bool TestProxy::waitForClientToLeave(TestSocket client) {
  for (;;) {
    const TestSocket waiting[2] = {wake_, client};
    int readable = waitReadable(waiting, 2, -1);
    if (readable < 0 || (readable & 1)) return false;
    if (!discardIncoming(client)) return true;
  }
}

// False once stop() has begun; the socket then stays the caller's to close.
bool TestProxy::track(TestSocket socket) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_) return false;
  live_.push_back(socket);
  return true;
}

// Removal and close happen under one lock. Otherwise stop() could shut down a handle that was
// already closed and given to another socket.
void TestProxy::closeTracked(TestSocket socket) {
  std::lock_guard<std::mutex> lock(mutex_);
  live_.erase(std::remove(live_.begin(), live_.end(), socket), live_.end());
  platform::closeSocket(socket);
}

// Returns a port where connections are refused, or 0 when none could be had.
uint16_t unusedLoopbackPort() {
  platform::socketStartup();
  uint16_t port = 0;
  TestSocket socket = openRefusing("127.0.0.1", &port);
  if (socket == platform::kInvalidSocket) return 0;
  // Held until the test program ends: a port let go could be given to a
  // test's site running beside this one, and a run's ten attempts that
  // count on the refusal would meet that site instead.
  static std::mutex mutex;
  static std::vector<TestSocket> held;
  std::lock_guard<std::mutex> lock(mutex);
  held.push_back(socket);
  return port;
}

// Unlike unusedLoopbackPort(), it closes its socket so that the caller can listen on the port;
// nothing reserves the port after that. Returns 0 on failure.
uint16_t loopbackPortToListenOn() {
  platform::socketStartup();
  uint16_t port = 0;
  TestSocket socket = openBoundTo("127.0.0.1", 0, SOCK_STREAM, &port);
  if (socket == platform::kInvalidSocket) return 0;
  platform::closeSocket(socket);
  return port;
}
