#include "config/proxy_setting.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace {

// What a failing case may print of its value: credentials never, even the
// made-up ones here, so that no habit of printing them takes hold. The
// case's number tells cases apart that differ only there.
std::string traceOf(size_t index, const std::string& value) {
  size_t at = value.rfind('@');
  if (at == std::string::npos) return "case " + std::to_string(index) + ": " + value;
  size_t scheme = value.find("://");
  size_t start = scheme == std::string::npos || scheme > at ? 0 : scheme + 3;
  return "case " + std::to_string(index) + ": " + value.substr(0, start) + "<credentials>" +
         value.substr(at);
}

TEST(ProxySettingTest, ReadsUsableProxyValues) {
  struct Case {
    const char* value;
    const char* host;
    int32_t port;
    const char* user;
    const char* password;
  } cases[] = {
      {"http://proxy.example.com:8080", "proxy.example.com", 8080, "", ""},
      {"proxy.example.com:3128", "proxy.example.com", 3128, "", ""},
      {"HTTP://Proxy.Example.com:80/", "Proxy.Example.com", 80, "", ""},
      {"hTtP://proxy_1.corp-net.example", "proxy_1.corp-net.example", kDefaultProxyPort, "", ""},
      {"proxy.example.com", "proxy.example.com", kDefaultProxyPort, "", ""},
      {"proxy.example.com/", "proxy.example.com", kDefaultProxyPort, "", ""},
      {"10.1.2.3:65535", "10.1.2.3", 65535, "", ""},
      {"http://[2001:db8::1]:3128/", "2001:db8::1", 3128, "", ""},
      {"[::1]", "::1", kDefaultProxyPort, "", ""},
      {"http://alice:s3cret@proxy.example.com:8080", "proxy.example.com", 8080, "alice", "s3cret"},
      {"http://alice%40corp.example:p%3Ass%3aw%2Fd@[::1]:1", "::1", 1, "alice@corp.example",
       "p:ss:w/d"},
      {"bob@proxy.example.com:8080", "proxy.example.com", 8080, "bob", ""},
      {"bob:@proxy.example.com", "proxy.example.com", kDefaultProxyPort, "bob", ""},
      // The password keeps every ':' after the first; the host starts after
      // the last '@'.
      {"bob:a:b@c@proxy.example.com:81", "proxy.example.com", 81, "bob", "a:b@c"},
      {"http://%E5%A4%AA%e9%83%8e:x@proxy.example.com", "proxy.example.com", kDefaultProxyPort,
       "\xE5\xA4\xAA\xE9\x83\x8E", "x"},
      {"proxy.example.com:08080", "proxy.example.com", 8080, "", ""},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(traceOf(i, c.value));
    ProxyServer proxy;
    ASSERT_EQ(parseProxyUrl(c.value, &proxy), 0);
    EXPECT_EQ(proxy.host, c.host);
    EXPECT_EQ(proxy.port, c.port);
    EXPECT_TRUE(proxy.user == c.user);
    EXPECT_TRUE(proxy.password == c.password);
  }
}

TEST(ProxySettingTest, RefusesValuesNamingNoUsableProxy) {
  const char* cases[] = {
      "",
      "https://proxy.example.com:8080",
      "socks5://proxy.example.com:1080",
      "socks5h://proxy.example.com",
      "ftp://proxy.example.com",
      "http://",
      "http://:8080",
      "http://user:pw@",
      "http://user:pw@:8080",
      "proxy.example.com:",
      "proxy.example.com:0",
      "proxy.example.com:65536",
      "proxy.example.com:99999999999",
      "proxy.example.com:-1",
      "proxy.example.com:80a",
      "proxy.example.com:+80",
      "proxy.example.com:80:81",
      "http://proxy.example.com:8080/path",
      "http://proxy.example.com//",
      "http://proxy.example.com?x=1",
      "http://proxy.example.com#top",
      "proxy example.com",
      " proxy.example.com",
      "proxy.example.com:8080 ",
      "proxy.example.com\t",
      "proxy.example.com\r\n",
      "proxy\x7f.example.com",
      "proxy!.example.com",
      "pr\xC3\xB6xy.example.com",
      "10.1.2.256",
      "[2001:db8::1",
      "[2001:db8::g]",
      "[proxy.example.com]:80",
      "[::1]80",
      "2001:db8::1",
      "http://user%4:pw@proxy.example.com",
      "http://user:pw%@proxy.example.com",
      "http://user:p%zzw@proxy.example.com",
      "http://user:p%00w@proxy.example.com",
      "http://user:p/w@proxy.example.com",
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(traceOf(i, cases[i]));
    ProxyServer proxy{"stale.example.com", 3128, "stale-user", "stale-password"};
    EXPECT_EQ(parseProxyUrl(cases[i], &proxy), -1);
    EXPECT_EQ(proxy.host, "");
    EXPECT_EQ(proxy.port, kDefaultProxyPort);
    EXPECT_TRUE(proxy.user.empty());
    EXPECT_TRUE(proxy.password.empty());
  }
  ProxyServer proxy{"stale.example.com", 3128, "", ""};
  EXPECT_EQ(parseProxyUrl(nullptr, &proxy), -1);
  EXPECT_EQ(proxy.host, "");
}

TEST(ProxySettingTest, NoneAsksForADirectConnection) {
  struct Case {
    const char* value;
    bool none;
  } cases[] = {
      {"none", true},
      {"NONE", true},
      {"NoNe", true},
      {" none\t", true},
      {"", false},
      {"   ", false},
      {"no", false},
      {"nones", false},
      {"none none", false},
      {"n one", false},
      {"off", false},
      {"http://none", false},
      {"none.example.com", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(isNoProxyValue(c.value), c.none);
  }
  EXPECT_FALSE(isNoProxyValue(nullptr));
}

}  // namespace
