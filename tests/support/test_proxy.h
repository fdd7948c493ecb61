// A small HTTP proxy of the tests' own for CONNECT tunnels, in the tests'
// process, on a loopback port: it opens tunnels the way office proxies do,
// and misbehaves on purpose for the client's fault tests.
#ifndef TARLOX_TESTS_SUPPORT_TEST_PROXY_H_
#define TARLOX_TESTS_SUPPORT_TEST_PROXY_H_

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

enum class ProxyBehaviour {
  kTunnel,          // answers "HTTP/1.1 200 Connection established" and
                    // relays bytes both ways until either side closes
  kStatus,          // answers "HTTP/1.1 <status> ..." with a short body,
                    // then closes
  kClose,           // reads the CONNECT head, then closes without a word
  kStall,           // reads the CONNECT head and never answers, until the
                    // client goes away or the proxy stops
  kOwnCertificate,  // answers 200, then runs TLS itself with the
                    // certificate and key given to start() (a proxy that
                    // reads the traffic), and never reaches the site
};

struct ProxyScenario {
  ProxyBehaviour behaviour = ProxyBehaviour::kTunnel;
  int status = 502;  // kStatus
  // Not empty: a CONNECT without "Proxy-Authorization: Basic <base64 of
  // user:password>" for exactly these is answered "407 Proxy
  // Authentication Required" (with a Proxy-Authenticate header), then
  // closed, whatever `behaviour` says.
  std::string user;
  std::string password;
};

class TestProxy {
 public:
  explicit TestProxy(ProxyScenario scenario);
  ~TestProxy();  // stops the proxy
  TestProxy(const TestProxy&) = delete;
  TestProxy& operator=(const TestProxy&) = delete;

  // Listens on `bindAddress` ("127.0.0.1" or "::1") at `port` (0: a free
  // one) and serves on a thread of its own, each connection on its own
  // thread. The certificate and key are used by kOwnCertificate only. False
  // when it cannot listen.
  bool start(uint16_t port = 0, const char* bindAddress = "127.0.0.1",
             const std::string& certFile = "", const std::string& keyFile = "");
  void stop();

  uint16_t port() const { return port_; }
  // Connections accepted so far, and tunnels opened (2xx sent).
  int connections() const { return connections_.load(); }
  int tunnels() const { return tunnels_.load(); }
  // The head of every CONNECT request received (request line and header
  // lines, up to and including the empty line), in order.
  std::vector<std::string> requests() const;

 private:
  // Implementation's own members follow.
};

// A loopback port on which nothing listens (refused at once), found by
// binding one and letting it go.
uint16_t unusedLoopbackPort();

#endif  // TARLOX_TESTS_SUPPORT_TEST_PROXY_H_
