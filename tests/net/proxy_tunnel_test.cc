#include "net/proxy_tunnel.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
