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

struct ssl_ctx_st;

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
  void serve();
  void serveConnection(platform::SocketHandle client);
  // Reads the CONNECT head, and no byte past it. False when the client
  // left, the head grew too long, or the proxy stops.
  bool readHead(platform::SocketHandle client, std::string* head);
  bool authorized(const std::string& head) const;
  void tunnel(platform::SocketHandle client, const std::string& head);
  void relay(platform::SocketHandle client, platform::SocketHandle site);
  void ownHandshake(platform::SocketHandle client);
  // Sends the last bytes of a connection and lets the client read them to
  // the end before the close, which would otherwise reset the connection
  // when unread bytes of the client are still in it.
  void answerAndClose(platform::SocketHandle client, const std::string& answer);
  // Holds the connection until the client goes away or the proxy stops.
  // True when the client went away.
  bool waitForClientToLeave(platform::SocketHandle client);
  // Sockets of live connections, which stop() shuts down so that a thread
  // blocked on one of them returns; a thread closes its own sockets only
  // after it has taken them out, so stop() never reaches a reused handle.
  bool track(platform::SocketHandle socket);
  void closeTracked(platform::SocketHandle socket);

  ProxyScenario scenario_;
  ssl_ctx_st* context_ = nullptr;  // kOwnCertificate only
  platform::SocketHandle listener_ = platform::kInvalidSocket;
  // A datagram socket that every wait of the proxy's threads watches: a
  // datagram on it, never read, means "stop".
  platform::SocketHandle wake_ = platform::kInvalidSocket;
  uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<int> connections_{0};
  std::atomic<int> tunnels_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  // Under mutex_: a thread for each connection, its live sockets, and
  // whether stop() has begun (no connection starts after it).
  std::vector<std::thread> workers_;
  std::vector<platform::SocketHandle> live_;
  bool stopping_ = false;
};

// A loopback port on which nothing listens (refused at once), held bound
// until the test program ends so that no other server is given it.
uint16_t unusedLoopbackPort();
// A loopback port that was free a moment ago, for another program to
// listen on; it may be taken in between, which the caller must allow for.
uint16_t loopbackPortToListenOn();

#endif  // TARLOX_TESTS_SUPPORT_TEST_PROXY_H_
