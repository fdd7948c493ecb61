#include "support/test_site.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cstring>

#include "platform/platform.h"
#include "support/test_socket.h"

namespace {

// Bound on every read and write of the site, so that a client that goes
// quiet cannot hold the site's thread (stalls wait on purpose, see below).
constexpr int kIoTimeoutSeconds = 5;
constexpr size_t kRequestLimit = 16384;
constexpr size_t kWriteChunk = 65536;

SSL_CTX* asContext(void* context) { return static_cast<SSL_CTX*>(context); }

void closeIfOpen(TestSocket* socket) {
  if (*socket != platform::kInvalidSocket) platform::closeSocket(*socket);
  *socket = platform::kInvalidSocket;
}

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

}  // namespace

TestSite::TestSite(SiteContent content, SiteScenario scenario)
    : content_(std::move(content)), scenario_(scenario) {}

TestSite::~TestSite() { stop(); }

bool TestSite::start(const std::string& certFile, const std::string& keyFile, uint16_t port) {
  // The site writes to connections a client may already have closed.
  platform::socketStartup();
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  context_ = context;
  if (context == nullptr || SSL_CTX_use_certificate_chain_file(context, certFile.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(context, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
    ERR_clear_error();
    return false;
  }
  listener_ = openTestSocket(SOCK_STREAM);
  if (listener_ == platform::kInvalidSocket) return false;
  int reuse = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse),
             sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  socklen_t length = sizeof address;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 16) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return false;
  }
  port_ = ntohs(address.sin_port);
  // stop() wakes the site's thread with a datagram to this socket of its own.
  wake_ = openTestSocket(SOCK_DGRAM);
  sockaddr_in wakeAddress{};
  wakeAddress.sin_family = AF_INET;
  wakeAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t wakeLength = sizeof wakeAddress;
  if (wake_ == platform::kInvalidSocket ||
      bind(wake_, reinterpret_cast<sockaddr*>(&wakeAddress), sizeof wakeAddress) != 0 ||
      getsockname(wake_, reinterpret_cast<sockaddr*>(&wakeAddress), &wakeLength) != 0) {
    return false;
  }
  wakeAddress_ = wakeAddress;
  thread_ = std::thread(&TestSite::serve, this);
  return true;
}

void TestSite::stop() {
  if (thread_.joinable()) {
    char wake = 1;
    sendto(wake_, &wake, 1, 0, reinterpret_cast<const sockaddr*>(&wakeAddress_),
           sizeof wakeAddress_);
    thread_.join();
  }
  closeIfOpen(&listener_);
  closeIfOpen(&wake_);
  SSL_CTX_free(asContext(context_));
  context_ = nullptr;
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
    int readable = waitReadable(wake_, listener_);
    if (readable < 0) break;
    if (readable & 1) return;  // stop() wants the thread back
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

void TestSite::serveConnection(TestSocket socket, int index) {
  platform::setSocketTimeouts(socket, kIoTimeoutSeconds);
  if (index < scenario_.hangUps) return;
  bool stall = index < scenario_.stalls;
  if (stall && scenario_.stallAt == StallPoint::kBeforeHandshake) {
    waitForPeerToLeave(socket);
    return;
  }
  SSL* tls = SSL_new(asContext(context_));
  if (tls == nullptr) return;
  if (SSL_set_fd(tls, static_cast<int>(socket)) == 1 && SSL_accept(tls) == 1) {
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
      std::string sized;
      const std::string* answer;
      if (scenario_.answerBytes >= 0) {
        sized = sizedAnswer(static_cast<size_t>(scenario_.answerBytes));
        answer = &sized;
      } else {
        answer = &cachedAnswer(request);
      }
      size_t length = answer->size();
      if (index < scenario_.shortAnswers) length = std::min(length, scenario_.shortAnswerBytes);
      bool drop = scenario_.dropAfterBytes >= 0;
      if (drop) length = std::min(length, static_cast<size_t>(scenario_.dropAfterBytes));
      // Only a whole answer ends with the TLS close; a dropped one just ends.
      if (writeAll(tls, answer->data(), length) && !drop) SSL_shutdown(tls);
    }
  }
  SSL_free(tls);
  ERR_clear_error();
}

// Holds a stalled connection open until the client closes it or the site
// stops. True when the client closed it.
bool TestSite::waitForPeerToLeave(TestSocket socket) {
  for (;;) {
    int readable = waitReadable(wake_, socket);
    if (readable < 0 || (readable & 1)) return false;
    if (!discardIncoming(socket)) return true;
  }
}

const std::string& TestSite::cachedAnswer(const std::string& request) {
  std::string line = request.substr(0, request.find("\r\n"));
  auto found = answers_.find(line);
  if (found == answers_.end()) {
    found = answers_.emplace(line, siteAnswer(content_, request)).first;
  }
  return found->second;
}
