// The test proxy and the test site's loopback addresses, seen from raw
// sockets and a plain TLS client written here, so that they hold whatever
// the program's client does with them.
#include "support/test_proxy.h"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "support/loopback.h"
#include "support/shared_certificates.h"
#include "support/site_content.h"
#include "support/test_site.h"
#include "support/test_socket.h"

namespace {

// Each test starts a target (the echo server here or the HTTPS test site), puts a proxy in front
// of it where the proxy is under test, and talks to it through a connection of its own. A CONNECT
// head goes out, exactly the 200 reply is read back, and then raw bytes or a TLS handshake run
// over the same socket. The TLS client borrows that socket, so the connection must outlive it.
// What came back is compared first, then the counts and heads that proxy, target and site
// recorded.
constexpr int kIoTimeoutSeconds = 5;
// Long enough for loopback bytes to arrive; what a test waits in vain for
// ("nothing comes") takes this long.
constexpr int kQuietMs = 200;
// Far more than a closing proxy needs, far less than a hang.
constexpr int kEndMs = 3000;
// An array and not a pointer, so that sizeof gives its length: 40 with the NUL. Reads of the reply
// therefore ask for sizeof - 1, 39 bytes, and leave what the tunnel carries next in the socket.
const char kEstablished[] = "HTTP/1.1 200 Connection established\r\n\r\n";

// Each line in `extraLines` must bring its own CRLF; the last CRLF added here is the empty line
// that ends the head. "localhost:80" without extra lines gives "CONNECT localhost:80 HTTP/1.1",
// "Host: localhost:80" and the empty line.
std::string connectHead(const std::string& target, const std::string& extraLines = "") {
  return "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n" + extraLines + "\r\n";
}

// Adds no brackets: an IPv6 host has to come as "[::1]", or its colons would run into the one
// before the port.
std::string hostAndPort(const char* host, uint16_t port) {
  return std::string(host) + ":" + std::to_string(port);
}

// A connection of the test's own, closed when it goes.
class Client {
 public:
  Client(const char* address, uint16_t port)
      : socket_(connectTo(address, port, kIoTimeoutSeconds)) {}
  ~Client() { close(); }
  // A copy would close the same socket a second time, by when its number may belong to another
  // connection.
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool connected() const { return socket_ != platform::kInvalidSocket; }
  // Lends the socket; this object still closes it.
  TestSocket socket() const { return socket_; }

  bool send(const std::string& bytes) {
    // The system may take only part of the bytes, so the loop goes on from where it stopped. An
    // empty string sends nothing and counts as sent.
    for (size_t sent = 0; sent < bytes.size();) {
      int part = static_cast<int>(
          ::send(socket_, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0));
      if (part <= 0) return false;
      sent += static_cast<size_t>(part);
    }
    return true;
  }

  // What arrives within `waitMs`, stopping early at the end of the
  // connection (a reset counts as one) or once `most` bytes came.
  std::string readFor(int waitMs, bool* ended, size_t most = SIZE_MAX) {
    std::string got;
    *ended = false;
    // The deadline is set once for the whole call: bytes that trickle in do not prolong it, as a
    // fresh timeout for each read would.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (got.size() < most) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      // Time running out leaves `ended` false, which is how a caller tells a silent connection
      // from a closed one.
      if (waitReadable(&socket_, 1, static_cast<int>(left.count())) <= 0) break;
      char chunk[16384];
      // Never takes a byte beyond `most`; the rest stays in the socket for the next read. With
      // `most` 39 and 30 bytes in hand, room is 9.
      size_t room = std::min(sizeof chunk, most - got.size());
      int received = static_cast<int>(recv(socket_, chunk, static_cast<int>(room), 0));
      if (received <= 0) {
        *ended = true;
        break;
      }
      got.append(chunk, static_cast<size_t>(received));
    }
    return got;
  }

  // May be called more than once: the handle is invalid after the first call, so the destructor
  // has nothing left to close.
  void close() {
    if (socket_ != platform::kInvalidSocket) platform::closeSocket(socket_);
    socket_ = platform::kInvalidSocket;
  }

 private:
  TestSocket socket_;
};

// A plain TCP target: each connection gets back what it sends until
// `limit` bytes went back, then is closed (or closes first).
class EchoServer {
 public:
  // The limit holds for each connection anew, not for the server's whole life.
  explicit EchoServer(size_t limit) : limit_(limit) {}
  ~EchoServer() {
    if (thread_.joinable()) {
      // Set before the waking connection is made. The other way round, the thread could take that
      // connection for a client, count it and go back to its accept, and the join would not
      // return.
      stopping_.store(true);
      // A connection of its own takes the thread out of its accept.
      Client wake(address_, port_);
      thread_.join();
    }
    if (listener_ != platform::kInvalidSocket) platform::closeSocket(listener_);
  }
  EchoServer(const EchoServer&) = delete;
  EchoServer& operator=(const EchoServer&) = delete;

  bool start(const char* address) {
    platform::socketStartup();
    // Keeps the pointer, not the text, and the destructor connects to it again, so the string must
    // outlive the server. The tests pass literals.
    address_ = address;
    // Port 0 lets the system choose a free port, which port_ then holds. Listener and port are set
    // before the thread starts, so it can read them without a lock.
    listener_ = openBoundTo(address, 0, SOCK_STREAM, &port_);
    if (listener_ == platform::kInvalidSocket) return false;
    thread_ = std::thread([this] { serve(); });
    return true;
  }
  uint16_t port() const { return port_; }
  int connections() const { return connections_.load(); }

 private:
  void serve() {
    for (;;) {
      TestSocket connection = acceptTestConnection(listener_);
      // Looked at before anything is counted, so the destructor's waking connection never shows in
      // connections().
      if (stopping_.load()) {
        if (connection != platform::kInvalidSocket) platform::closeSocket(connection);
        return;
      }
      if (connection == platform::kInvalidSocket) continue;
      connections_.fetch_add(1);
      // One thread serves one connection after another; without a timeout a silent peer would hold
      // it, and the destructor's join, for as long as the peer stays open.
      setTestSocketTimeouts(connection, kIoTimeoutSeconds);
      char chunk[16384];
      for (size_t echoed = 0; echoed < limit_;) {
        // Reads no more than may still be echoed: with a limit of 1 a single byte is taken,
        // returned, and the connection closed. The tests send no more than the limit, since
        // closing with unread bytes can reach the peer as a reset and lose the echo.
        size_t room = std::min(sizeof chunk, limit_ - echoed);
        int received = static_cast<int>(recv(connection, chunk, static_cast<int>(room), 0));
        if (received <= 0 || ::send(connection, chunk, received, 0) != received) break;
        echoed += static_cast<size_t>(received);
      }
      platform::closeSocket(connection);
    }
  }

  size_t limit_;
  const char* address_ = "127.0.0.1";
  TestSocket listener_ = platform::kInvalidSocket;
  uint16_t port_ = 0;
  std::thread thread_;
  // Written by the destructor's thread and read by the serving one; the count below goes the other
  // way, read by a test while the server runs.
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
};

// A TLS client over a connection that is already there (a tunnel, say).
class TlsClient {
 public:
  TlsClient() = default;
  // Both calls accept null, so a handshake that stopped halfway, or was never tried, needs no case
  // of its own. The socket stays open: SSL_set_fd does not hand over its ownership.
  ~TlsClient() {
    SSL_free(tls_);
    SSL_CTX_free(context_);
  }
  TlsClient(const TlsClient&) = delete;
  TlsClient& operator=(const TlsClient&) = delete;

  // Checks the chain against the test root and the certificate against
  // `expected`, a name or an address literal; with `expected` null it
  // checks nothing.
  bool handshake(TestSocket socket, const char* expected) {
    // Call it once per object: context and session are assigned without freeing earlier ones.
    context_ = SSL_CTX_new(TLS_client_method());
    if (context_ == nullptr) return false;
    if (expected != nullptr) {
      // The test root is the one trust anchor loaded; the system's own certificates play no part
      // in the result.
      if (SSL_CTX_load_verify_locations(context_, sharedTestCertificates().rootCert.c_str(),
                                        nullptr) != 1) {
        return false;
      }
      // Without this an OpenSSL client completes the handshake even when verification fails, and a
      // wrong certificate would pass unnoticed.
      SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
    }
    tls_ = SSL_new(context_);
    if (tls_ == nullptr || SSL_set_fd(tls_, static_cast<int>(socket)) != 1) return false;
    if (expected != nullptr) {
      X509_VERIFY_PARAM* check = SSL_get0_param(tls_);
      // Parsing as an address decides which entries count. "::1" parses and is matched against the
      // certificate's IP entries, with no server name sent, as that extension carries DNS names.
      // "localhost" does not parse and is sent and matched as a host name. "[::1]" would not parse
      // either, so callers leave the brackets off.
      bool literal = X509_VERIFY_PARAM_set1_ip_asc(check, expected) == 1;
      if (!literal &&
          (SSL_set_tlsext_host_name(tls_, expected) != 1 || SSL_set1_host(tls_, expected) != 1)) {
        return false;
      }
    }
    bool shook = SSL_connect(tls_) == 1;
    // SSL_get_error also looks at the thread's error queue, so an old entry left there could
    // falsify the verdict on a later read.
    ERR_clear_error();
    return shook;
  }

  // Still answers after a failed handshake, because the session is kept until destruction; that is
  // how tests tell why a certificate was turned down.
  long verifyResult() const { return SSL_get_verify_result(tls_); }

  std::string peerCommonName() const {
    // This call takes a reference of its own, hence the X509_free below. The name buffer starts
    // empty, so a subject without a common name gives "".
    X509* peer = SSL_get1_peer_certificate(tls_);
    if (peer == nullptr) return "";
    char name[256] = "";
    X509_NAME_get_text_by_NID(X509_get_subject_name(peer), NID_commonName, name, sizeof name);
    X509_free(peer);
    return name;
  }

  // Sends `request` and reads the answer to its TLS close; false when the
  // close did not come.
  bool exchange(const std::string& request, std::string* answer) {
    if (SSL_write(tls_, request.data(), static_cast<int>(request.size())) !=
        static_cast<int>(request.size())) {
      return false;
    }
    char chunk[16384];
    for (;;) {
      int received = SSL_read(tls_, chunk, sizeof chunk);
      if (received <= 0) {
        // Zero return means that the peer's TLS close arrived. A bare end of the TCP connection, a
        // reset or a timeout gives another code, so an answer cut short is false here, with the
        // bytes so far left in `answer`.
        bool closed = SSL_get_error(tls_, received) == SSL_ERROR_ZERO_RETURN;
        ERR_clear_error();
        return closed;
      }
      answer->append(chunk, static_cast<size_t>(received));
    }
  }

 private:
  SSL_CTX* context_ = nullptr;
  SSL* tls_ = nullptr;
};

// Bytes of every value, NUL among them, different in every round.
std::string payload(size_t bytes, int round) {
  std::string made(bytes, '\0');
  // The same round always gives the same bytes, so a failure can be repeated. The state must not
  // start at zero, which the shifts and XORs would never leave.
  uint32_t state = 2463534242u + static_cast<uint32_t>(round);
  for (char& byte : made) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<char>(state & 0xFF);
  }
  return made;
}

std::string basic(const std::string& userAndPassword) {
  // Four characters for each begun group of three bytes, plus the NUL that EVP_EncodeBlock writes.
  // Five bytes give 4 * (1 + 1) + 1 = 9: eight characters and the NUL. The returned length leaves
  // the NUL out.
  std::vector<unsigned char> encoded(4 * (userAndPassword.size() / 3 + 1) + 1);
  int length = EVP_EncodeBlock(encoded.data(),
                               reinterpret_cast<const unsigned char*>(userAndPassword.data()),
                               static_cast<int>(userAndPassword.size()));
  return std::string(reinterpret_cast<const char*>(encoded.data()), static_cast<size_t>(length));
}

// The Content-Length of an answer's header matches its body.
bool bodyMatchesContentLength(const std::string& answer) {
  size_t end = answer.find("\r\n\r\n");
  // The leading CRLF ties the match to the start of a line, and a match behind the header's end,
  // in the body, is refused below.
  size_t field = answer.find("\r\nContent-Length: ");
  if (end == std::string::npos || field == std::string::npos || field > end) return false;
  // 18 is the length of the searched text, CRLF and ": " included, so the number starts there.
  // With the header ending at offset 100 and 154 bytes in all, the body has 154 - 100 - 4 = 50
  // bytes. An empty body, or a value that is no number, fails as 0.
  long long declared = std::atoll(answer.c_str() + field + 18);
  return declared > 0 && static_cast<size_t>(declared) == answer.size() - end - 4;
}

TEST(TestProxyTest, ATunnelRelaysBothWaysToATargetNamedAnyWayAndEndsWithIt) {
  constexpr size_t kRound = 16384;
  constexpr int kRounds = 4;
  struct Case {
    const char* name;
    const char* proxyAddress;
    const char* targetAddress;  // where the target listens
    const char* targetHost;     // how the CONNECT names it
    bool pipelined;             // the first bytes go out with the head
  };
  const Case cases[] = {
      {"a name", "127.0.0.1", "127.0.0.1", "localhost", false},
      {"an IPv4 literal, bytes right behind the head", "127.0.0.1", "127.0.0.1", "127.0.0.1", true},
      {"an IPv6 literal", "127.0.0.1", "::1", "[::1]", false},
      {"a proxy on IPv6", "::1", "127.0.0.1", "127.0.0.1", true},
  };
  bool ipv6 = loopbackIpv6Available();
  bool passedOver = false;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    bool needsIpv6 =
        std::string(test.proxyAddress) == "::1" || std::string(test.targetAddress) == "::1";
    if (needsIpv6 && !ipv6) {
      // Noted here and reported after the loop, because GTEST_SKIP returns from the test and would
      // drop the cases still to come.
      passedOver = true;
      continue;
    }
    // Target, proxy and client are destroyed in reverse order, so the client's end is closed
    // before the target's destructor waits for its thread. The limit is 4 * 16384 = 65536 bytes,
    // used up by the last round exactly.
    EchoServer target(kRound * kRounds);
    ASSERT_TRUE(target.start(test.targetAddress));
    TestProxy proxy(ProxyScenario{});
    ASSERT_TRUE(proxy.start(0, test.proxyAddress));
    Client client(test.proxyAddress, proxy.port());
    ASSERT_TRUE(client.connected());

    std::string head =
        connectHead(hostAndPort(test.targetHost, target.port()), "User-Agent: tarlox tests\r\n");
    bool ended = false;
    for (int round = 0; round < kRounds; ++round) {
      std::string bytes = payload(kRound, round);
      if (round == 0) {
        ASSERT_TRUE(client.send(test.pipelined ? head + bytes : head));
        EXPECT_EQ(client.readFor(kEndMs, &ended, sizeof kEstablished - 1), kEstablished);
      }
      // A pipelined first round has gone out with the head already; sending it again would use up
      // the echo limit one round early.
      if (round != 0 || !test.pipelined) {
        ASSERT_TRUE(client.send(bytes));
      }
      // Compared as a whole only: a difference in 16 KiB of binary would
      // bury the message.
      EXPECT_TRUE(client.readFor(kEndMs, &ended, kRound) == bytes) << "round " << round;
      ASSERT_FALSE(ended);
    }
    // The target has echoed all it will and closed: so does the proxy.
    EXPECT_EQ(client.readFor(kEndMs, &ended), "");
    EXPECT_TRUE(ended);
    // A few bytes past the head at most, should the binary behind it have
    // been taken for head.
    std::vector<std::string> recorded = proxy.requests();
    for (std::string& request : recorded) request = request.substr(0, head.size() + 8);
    EXPECT_EQ(recorded, std::vector<std::string>{head});
    EXPECT_EQ(proxy.connections(), 1);
    EXPECT_EQ(proxy.tunnels(), 1);
    EXPECT_EQ(target.connections(), 1);
  }
  if (passedOver) GTEST_SKIP() << "no IPv6 loopback: its cases were passed over";
}

TEST(TestProxyTest, ATunnelCarriesTlsToTheSiteInEitherFamily) {
  const TestCertificates& certificates = sharedTestCertificates();
  struct Case {
    const char* siteAddress;
    const char* targetHost;
    const char* expected;  // what the client checks the certificate for
  };
  const Case cases[] = {
      {"127.0.0.1", "localhost", "localhost"},
      {"::1", "[::1]", "::1"},
  };
  bool ipv6 = loopbackIpv6Available();
  for (const Case& test : cases) {
    SCOPED_TRACE(test.targetHost);
    if (std::string(test.siteAddress) == "::1" && !ipv6) continue;
    SiteScenario scenario;
    scenario.answerBytes = 300;
    TestSite site(SiteContent{}, scenario);
    ASSERT_TRUE(
        site.start(certificates.localhostCert, certificates.localhostKey, 0, test.siteAddress));
    TestProxy proxy(ProxyScenario{});
    ASSERT_TRUE(proxy.start());
    Client client("127.0.0.1", proxy.port());
    ASSERT_TRUE(client.send(connectHead(hostAndPort(test.targetHost, site.port()))));
    bool ended = false;
    ASSERT_EQ(client.readFor(kEndMs, &ended, sizeof kEstablished - 1), kEstablished);

    TlsClient tls;
    // The handshake starts on the very socket that carried the CONNECT, right behind the reply.
    ASSERT_TRUE(tls.handshake(client.socket(), test.expected));
    const std::string request = "GET /?hm=1 HTTP/1.0\r\nHost: localhost\r\n\r\n";
    std::string answer;
    EXPECT_TRUE(tls.exchange(request, &answer));
    EXPECT_EQ(answer, sizedAnswer(300));
    EXPECT_EQ(site.requests(), std::vector<std::string>{request});
    EXPECT_EQ(proxy.tunnels(), 1);
  }
  if (!ipv6) GTEST_SKIP() << "no IPv6 loopback: its case was passed over";
}

TEST(TestProxyTest, WithCredentialsAskedOnlyTheRightOnesOpenATunnel) {
  const std::string user = "tarlox-user";
  // Basic credentials are split at the first colon, so the password may hold colons itself. The
  // wrong password below is "pass", the part before its colon, which a check that split at every
  // colon would let in.
  const std::string password = "pass:word with colon";
  const std::string right = basic(user + ":" + password);
  struct Case {
    const char* name;
    std::string lines;  // header lines the CONNECT carries
    bool admitted;
  };
  // The broken base64 lacks its first character: 32 bytes encode to 44 characters, and 43 is no
  // multiple of four. The last case relies on HTTP taking field names and schemes in any case and
  // allowing blanks around a value.
  const Case cases[] = {
      {"none", "", false},
      {"a wrong password", "Proxy-Authorization: Basic " + basic(user + ":pass") + "\r\n", false},
      {"a wrong user", "Proxy-Authorization: Basic " + basic("other:" + password) + "\r\n", false},
      {"another scheme", "Proxy-Authorization: Bearer " + right + "\r\n", false},
      {"broken base64", "Proxy-Authorization: Basic " + right.substr(1) + "\r\n", false},
      {"for the site, not the proxy", "Authorization: Basic " + right + "\r\n", false},
      {"the right ones", "Proxy-Authorization: Basic " + right + "\r\n", true},
      {"the right ones, names in other cases",
       "Accept: */*\r\nproxy-authorization:  BASIC " + right + " \r\n", true},
  };
  const std::string challenge =
      "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
      "realm=\"test\"\r\n";

  // One echoed byte makes the target close, so admitted tunnels end by themselves just as refused
  // connections do, and `ended` is expected in both.
  EchoServer target(1);
  ASSERT_TRUE(target.start("127.0.0.1"));
  ProxyScenario scenario;
  scenario.user = user;
  scenario.password = password;
  TestProxy proxy(scenario);
  ASSERT_TRUE(proxy.start());
  std::vector<std::string> heads;
  int admitted = 0;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Client client("127.0.0.1", proxy.port());
    heads.push_back(connectHead(hostAndPort("127.0.0.1", target.port()), test.lines));
    ASSERT_TRUE(client.send(heads.back()));
    bool ended = false;
    if (test.admitted) {
      ++admitted;
      EXPECT_EQ(client.readFor(kEndMs, &ended, sizeof kEstablished - 1), kEstablished);
      ASSERT_TRUE(client.send("x"));
      EXPECT_EQ(client.readFor(kEndMs, &ended), "x");
    } else {
      std::string answer = client.readFor(kEndMs, &ended);
      EXPECT_EQ(answer.substr(0, challenge.size()), challenge);
      EXPECT_TRUE(bodyMatchesContentLength(answer));
    }
    EXPECT_TRUE(ended);
    // A running count: a refused case must leave it where it was. It ends at 2 of 8 connections,
    // the same number the target saw.
    EXPECT_EQ(proxy.tunnels(), admitted);
  }
  EXPECT_EQ(proxy.connections(), static_cast<int>(std::size(cases)));
  // Not EXPECT_EQ: the heads carry the credentials.
  EXPECT_TRUE(proxy.requests() == heads) << "the recorded heads differ from those sent";
  EXPECT_EQ(target.connections(), admitted);
}

TEST(TestProxyTest, EachBehaviourAnswersAsToldAndStopEndsEveryConnectionAtOnce) {
  const TestCertificates& certificates = sharedTestCertificates();
  EchoServer target(1);
  ASSERT_TRUE(target.start("127.0.0.1"));
  // Nothing listens on this port, so the proxy's own connect fails and it has to answer 502. Zero
  // would mean that no port was found.
  const uint16_t closedPort = unusedLoopbackPort();
  ASSERT_NE(closedPort, 0);
  auto scenario = [](ProxyBehaviour behaviour, int status = 502) {
    ProxyScenario made;
    made.behaviour = behaviour;
    made.status = status;
    return made;
  };
  struct Case {
    const char* name;
    ProxyScenario scenario;
    uint16_t targetPort;
    std::string answerStart;  // the whole answer when `endsAtOnce` is false
    bool endsAtOnce;          // or stays open until stop()
    int tunnels;
  };
  // "close" and "stall" both answer nothing and differ in `ended` alone. The proxy with its own
  // certificate counts a tunnel as soon as it has sent the 200, before any TLS.
  const Case cases[] = {
      {"status 503", scenario(ProxyBehaviour::kStatus, 503), target.port(),
       "HTTP/1.1 503 Service Unavailable\r\n", true, 0},
      {"status 403", scenario(ProxyBehaviour::kStatus, 403), target.port(),
       "HTTP/1.1 403 Forbidden\r\n", true, 0},
      {"close", scenario(ProxyBehaviour::kClose), target.port(), "", true, 0},
      {"stall", scenario(ProxyBehaviour::kStall), target.port(), "", false, 0},
      {"a tunnel to a closed port", scenario(ProxyBehaviour::kTunnel), closedPort,
       "HTTP/1.1 502 Bad Gateway\r\n", true, 0},
      {"a tunnel nobody talks in", scenario(ProxyBehaviour::kTunnel), target.port(), kEstablished,
       false, 1},
      {"its own certificate, no hello yet", scenario(ProxyBehaviour::kOwnCertificate),
       target.port(), kEstablished, false, 1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    TestProxy proxy(test.scenario);
    ASSERT_TRUE(proxy.start(0, "127.0.0.1", certificates.otherHostCert, certificates.otherHostKey));
    Client client("127.0.0.1", proxy.port());
    std::string head = connectHead(hostAndPort("localhost", test.targetPort));
    ASSERT_TRUE(client.send(head));
    bool ended = false;
    // A connection that stays open costs the whole wait, so it gets the short one; for the others
    // the long wait is just an upper bound.
    std::string answer = client.readFor(test.endsAtOnce ? kEndMs : kQuietMs, &ended);
    EXPECT_EQ(ended, test.endsAtOnce);
    if (test.endsAtOnce && !test.answerStart.empty()) {
      EXPECT_EQ(answer.substr(0, test.answerStart.size()), test.answerStart);
      EXPECT_TRUE(bodyMatchesContentLength(answer)) << answer;
    } else {
      EXPECT_EQ(answer, test.answerStart);
    }
    EXPECT_EQ(proxy.requests(), std::vector<std::string>{head});
    EXPECT_EQ(proxy.connections(), 1);
    EXPECT_EQ(proxy.tunnels(), test.tunnels);

    auto stopping = std::chrono::steady_clock::now();
    proxy.stop();
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - stopping);
    // The client still holds its end open here, so stop() must not wait for it to leave; one
    // second is well below the five of the socket timeouts.
    EXPECT_LT(took.count(), 1000);
    if (!test.endsAtOnce) {
      EXPECT_EQ(client.readFor(kEndMs, &ended), "");
      EXPECT_TRUE(ended);
    }
  }
}

TEST(TestProxyTest, ItsOwnCertificateIsWhatTheClientSeesAndTheSiteIsNeverReached) {
  const TestCertificates& certificates = sharedTestCertificates();
  TestSite site(SiteContent{}, SiteScenario{});
  ASSERT_TRUE(site.start(certificates.localhostCert, certificates.localhostKey));
  ProxyScenario scenario;
  scenario.behaviour = ProxyBehaviour::kOwnCertificate;
  TestProxy proxy(scenario);
  ASSERT_TRUE(proxy.start(0, "127.0.0.1", certificates.otherHostCert, certificates.otherHostKey));

  // One proxy serves both rounds, so it also has to survive a client that breaks off the handshake
  // over the certificate.
  for (bool checked : {true, false}) {
    SCOPED_TRACE(checked ? "checked for localhost" : "unchecked");
    Client client("127.0.0.1", proxy.port());
    ASSERT_TRUE(client.send(connectHead(hostAndPort("localhost", site.port()))));
    bool ended = false;
    ASSERT_EQ(client.readFor(kEndMs, &ended, sizeof kEstablished - 1), kEstablished);
    TlsClient tls;
    if (checked) {
      EXPECT_FALSE(tls.handshake(client.socket(), "localhost"));
      // This code, rather than one about the issuer, shows that the chain led to the test root and
      // that it was the name that failed.
      EXPECT_EQ(tls.verifyResult(), X509_V_ERR_HOSTNAME_MISMATCH);
    } else {
      EXPECT_TRUE(tls.handshake(client.socket(), nullptr));
      EXPECT_EQ(tls.peerCommonName(), "other-host.test");
      // The proxy ends the connection after the handshake, without a word.
      std::string answer;
      EXPECT_FALSE(tls.exchange("GET / HTTP/1.0\r\n\r\n", &answer));
      EXPECT_EQ(answer, "");
    }
  }
  EXPECT_EQ(proxy.tunnels(), 2);
  // Both CONNECTs counted as tunnels, yet the proxy never connected to the site they named.
  EXPECT_EQ(site.connections(), 0);
}

TEST(TestSiteTest, ServesOnEitherLoopbackUnderItsCertificatesEntriesOnly) {
  const TestCertificates& certificates = sharedTestCertificates();
  struct Case {
    const char* bindAddress;
    bool nameOnly;         // the certificate without IP entries
    const char* expected;  // what the client checks the certificate for
    bool accepted;
  };
  // The two refusals are the cases that check an address against a certificate without IP entries;
  // "localhost" passes with either certificate and on either address.
  const Case cases[] = {
      {"127.0.0.1", false, "127.0.0.1", true},
      {"127.0.0.1", false, "localhost", true},
      {"127.0.0.1", true, "127.0.0.1", false},
      {"127.0.0.1", true, "localhost", true},
      {"::1", false, "::1", true},
      {"::1", false, "localhost", true},
      {"::1", true, "::1", false},
      {"::1", true, "localhost", true},
  };
  bool ipv6 = loopbackIpv6Available();
  bool passedOver = false;
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.bindAddress) + (test.nameOnly ? ", name only" : "") +
                 ", checked for " + test.expected);
    if (std::string(test.bindAddress) == "::1" && !ipv6) {
      passedOver = true;
      continue;
    }
    SiteScenario scenario;
    scenario.answerBytes = 100;
    TestSite site(SiteContent{}, scenario);
    ASSERT_TRUE(site.start(test.nameOnly ? certificates.nameOnlyCert : certificates.localhostCert,
                           test.nameOnly ? certificates.nameOnlyKey : certificates.localhostKey, 0,
                           test.bindAddress));
    Client client(test.bindAddress, site.port());
    ASSERT_TRUE(client.connected());
    TlsClient tls;
    ASSERT_EQ(tls.handshake(client.socket(), test.expected), test.accepted);
    if (!test.accepted) {
      // A refused handshake has to fail for the address and not for the chain; with no session
      // there is no answer to fetch.
      EXPECT_EQ(tls.verifyResult(), X509_V_ERR_IP_ADDRESS_MISMATCH);
      continue;
    }
    std::string answer;
    EXPECT_TRUE(tls.exchange("GET /?hm=1 HTTP/1.0\r\nHost: localhost\r\n\r\n", &answer));
    EXPECT_EQ(answer, sizedAnswer(100));
  }
  if (passedOver) GTEST_SKIP() << "no IPv6 loopback: its cases were passed over";
}

TEST(TestSiteTest, ListensAgainOnTheAddressItStartedOn) {
  if (!loopbackIpv6Available()) GTEST_SKIP() << "no IPv6 loopback";
  const TestCertificates& certificates = sharedTestCertificates();
  SiteScenario scenario;
  scenario.answerBytes = 100;
  PageFault refusal;
  // Page 1 is the first the site would serve, so the refusal applies from the start: the first
  // connect below must fail until listenAgain() is called.
  refusal.page = 1;
  refusal.kind = FaultKind::kRefuse;
  scenario.faults = {refusal};
  TestSite site(SiteContent{}, scenario);
  ASSERT_TRUE(site.start(certificates.localhostCert, certificates.localhostKey, 0, "::1"));
  EXPECT_FALSE(Client("::1", site.port()).connected());
  ASSERT_TRUE(site.listenAgain());
  // The same port on IPv4 must stay closed, which shows that the site came back on ::1 and not on
  // a default address or on both.
  EXPECT_FALSE(Client("127.0.0.1", site.port()).connected());
  Client client("::1", site.port());
  ASSERT_TRUE(client.connected());
  TlsClient tls;
  ASSERT_TRUE(tls.handshake(client.socket(), "::1"));
  std::string answer;
  EXPECT_TRUE(tls.exchange("GET /?hm=1 HTTP/1.0\r\nHost: localhost\r\n\r\n", &answer));
  EXPECT_EQ(answer, sizedAnswer(100));
}

}  // namespace
