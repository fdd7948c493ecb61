#include "net/proxy_tunnel.h"

#include <gtest/gtest.h>

#include <string>

#include "support/loopback.h"
#include "support/test_socket.h"

namespace {

ProxyServer proxyWith(const std::string& user, const std::string& password) {
  ProxyServer proxy;
  proxy.host = "proxy.test";
  proxy.port = 3128;
  proxy.user = user;
  proxy.password = password;
  return proxy;
}

// The request compared whole: a credential that is cut, doubled or put on
// the wrong line shows here. Test credentials only, never real ones.
TEST(ProxyTunnelTest, TheConnectRequestNamesTheSiteAndCarriesBasicCredentials) {
  struct Case {
    const char* what;
    ProxyServer proxy;
    const char* target;
    const char* request;
  };
  const Case cases[] = {
      {"no credentials", proxyWith("", ""), "quotes.example.com:443",
       "CONNECT quotes.example.com:443 HTTP/1.1\r\nHost: quotes.example.com:443\r\n\r\n"},
      {"user and password", proxyWith("Aladdin", "open sesame"), "quotes.example.com:443",
       "CONNECT quotes.example.com:443 HTTP/1.1\r\nHost: quotes.example.com:443\r\n"
       "Proxy-Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n\r\n"},
      {"user without password", proxyWith("user", ""), "127.0.0.1:8443",
       "CONNECT 127.0.0.1:8443 HTTP/1.1\r\nHost: 127.0.0.1:8443\r\n"
       "Proxy-Authorization: Basic dXNlcjo=\r\n\r\n"},
      {"an at sign and a colon in the password", proxyWith("me@office", "p:w@"), "[::1]:443",
       "CONNECT [::1]:443 HTTP/1.1\r\nHost: [::1]:443\r\n"
       "Proxy-Authorization: Basic bWVAb2ZmaWNlOnA6d0A=\r\n\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(connectRequest(c.proxy, c.target) == c.request) << c.what;
  }
}

TEST(ProxyTunnelTest, TheStatusComesFromTheStatusLineOnly) {
  struct Case {
    const char* head;
    int32_t status;
  };
  const Case cases[] = {
      {"HTTP/1.1 200 Connection established\r\n\r\n", 200},
      {"HTTP/1.0 200 OK\r\n\r\n", 200},
      {"HTTP/1.1 200\r\n\r\n", 200},
      {"HTTP/1.1 204 No Content\n\n", 204},
      {"HTTP/1.1 407 Proxy Authentication Required\r\n\r\n", 407},
      {"HTTP/1.1 502 Bad Gateway\r\n\r\n", 502},
      {"HTTP/2 200\r\n\r\n", -1},
      {"HTTP/1.1 2000 OK\r\n\r\n", -1},
      {"HTTP/1.1 20 OK\r\n\r\n", -1},
      {"http/1.1 200 OK\r\n\r\n", -1},
      {"SSH-2.0-OpenSSH\r\n\r\n", -1},
      {"", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(proxyAnswerStatus(c.head), c.status) << c.head;
}

// What the socket gives until the peer closes, or until nothing more comes
// within `waitMs`.
std::string readToEnd(platform::SocketHandle socket, int waitMs) {
  std::string got;
  char bytes[256];
  for (;;) {
    int result = platform::receiveSome(socket, bytes, sizeof bytes);
    if (result > 0) {
      got.append(bytes, static_cast<size_t>(result));
    } else if (result != platform::kWouldBlock ||
               platform::waitForSocket(socket, false, waitMs) != 1) {
      return got;
    }
  }
}

// The proxy's answer head and the site's first bytes come in one segment,
// as a quick proxy sends them: the tunnel opens, whichever line ends the
// head uses, and TLS finds the site's bytes where they were.
TEST(ProxyTunnelTest, TheAnswerIsReadToItsEmptyLineAndNotAByteFurther) {
  struct Case {
    const char* what;
    const char* head;
  };
  const Case cases[] = {
      {"CRLF", "HTTP/1.1 200 Connection established\r\n\r\n"},
      {"bare line feeds", "HTTP/1.1 200 Connection established\n\n"},
      {"a header line, bare line feeds", "HTTP/1.0 200 OK\nProxy-agent: test\n\n"},
  };
  // A TLS record's start, as the site's ServerHello would begin.
  const std::string siteBytes("\x16\x03\x03\x00\x02\x02\x00", 7);
  const ProxyServer proxy = proxyWith("", "");
  const std::string target = "localhost:8443";
  ASSERT_EQ(platform::socketStartup(), 0);
  uint16_t port = 0;
  TestSocket listener = openBoundTo("127.0.0.1", 0, SOCK_STREAM, &port);
  ASSERT_NE(listener, platform::kInvalidSocket);
  for (const Case& c : cases) {
    TestSocket client = connectTo("127.0.0.1", port, 5);
    ASSERT_NE(client, platform::kInvalidSocket) << c.what;
    TestSocket peer = acceptTestConnection(listener);
    ASSERT_NE(peer, platform::kInvalidSocket) << c.what;
    setTestSocketTimeouts(peer, 5);
    // Sent and ended before the request even goes out: all of it waits in
    // the client's socket when openTunnel reads.
    std::string answer = std::string(c.head) + siteBytes;
    ASSERT_EQ(send(peer, answer.data(), static_cast<int>(answer.size()), 0),
              static_cast<int>(answer.size()))
        << c.what;
    shutdownSending(peer);
    ASSERT_EQ(platform::setSocketNonBlocking(client), 0) << c.what;
    AttemptTime time;
    time.deadlineMs = platform::monotonicMilliseconds() + 2000;
    EXPECT_EQ(openTunnel(client, proxy, target, time), TunnelResult::kOpen) << c.what;
    EXPECT_TRUE(readToEnd(client, 2000) == siteBytes) << c.what;
    closeIfOpen(&client);
    EXPECT_TRUE(readToEnd(peer, 2000) == connectRequest(proxy, target)) << c.what;
    closeIfOpen(&peer);
  }
  closeIfOpen(&listener);
}

}  // namespace
