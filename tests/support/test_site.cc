#include "support/test_site.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace {

// Bound on every read and write of the site, so that a client that goes
// quiet cannot hold the site's thread (stalls wait on purpose, see below).
constexpr int kIoTimeoutSeconds = 5;
constexpr size_t kRequestLimit = 16384;
constexpr size_t kWriteChunk = 65536;

SSL_CTX* asContext(void* context) { return static_cast<SSL_CTX*>(context); }

void setTimeouts(int socket, int seconds) {
  timeval limit{};
  limit.tv_sec = seconds;
  setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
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
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) return false;
  int reuse = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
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
  int wake[2];
  if (pipe2(wake, O_CLOEXEC) != 0) return false;
  wakeRead_ = wake[0];
  wakeWrite_ = wake[1];
  thread_ = std::thread(&TestSite::serve, this);
  return true;
}

void TestSite::stop() {
  if (thread_.joinable()) {
    char wake = 1;
    ssize_t ignored = write(wakeWrite_, &wake, 1);
    (void)ignored;
    thread_.join();
  }
  for (int* handle : {&listener_, &wakeRead_, &wakeWrite_}) {
    if (*handle >= 0) close(*handle);
    *handle = -1;
  }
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
    pollfd waiting[2] = {{wakeRead_, POLLIN, 0}, {listener_, POLLIN, 0}};
    int count = listener_ >= 0 ? 2 : 1;
    if (poll(waiting, static_cast<nfds_t>(count), -1) < 0) {
      if (errno == EINTR) {
        --index;
        continue;
      }
      break;
    }
    if (waiting[0].revents != 0) return;  // stop() wants the thread back
    int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      --index;
      continue;
    }
    connections_.fetch_add(1);
    if (scenario_.refuseAfter >= 0 && index + 1 >= scenario_.refuseAfter) {
      close(listener_);
      listener_ = -1;
    }
    serveConnection(connection, index);
    close(connection);
  }
  finished_.store(true);
}

void TestSite::serveConnection(int socket, int index) {
  setTimeouts(socket, kIoTimeoutSeconds);
  if (index < scenario_.hangUps) return;
  bool stall = index < scenario_.stalls;
  if (stall && scenario_.stallAt == StallPoint::kBeforeHandshake) {
    waitForPeerToLeave(socket);
    return;
  }
  SSL* tls = SSL_new(asContext(context_));
  if (tls == nullptr) return;
  if (SSL_set_fd(tls, socket) == 1 && SSL_accept(tls) == 1) {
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
bool TestSite::waitForPeerToLeave(int socket) {
  for (;;) {
    pollfd waiting[2] = {{wakeRead_, POLLIN, 0}, {socket, POLLIN, 0}};
    if (poll(waiting, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (waiting[0].revents != 0) return false;
    char discard[4096];
    ssize_t received = recv(socket, discard, sizeof discard, 0);
    if (received == 0 || (received < 0 && errno != EINTR && errno != EAGAIN)) return true;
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
