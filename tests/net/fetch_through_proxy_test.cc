// A download through an HTTP proxy's CONNECT tunnel: the page as it comes
// straight from the site, and what the user sees when the proxy fails,
// stalls, refuses the credentials or reads the traffic.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "net/local_site.h"
#include "net/quote_client.h"
#include "support/deadline.h"
#include "support/loopback.h"
#include "support/page_generator.h"
#include "support/test_proxy.h"

namespace {

const std::string kWait50 = utf8ToShiftJis("50秒待機");
const std::string kWait5 = utf8ToShiftJis("5秒待機");
const std::string kGaveUp = utf8ToShiftJis("取得不能\n");
const std::string kConnectFailed = utf8ToShiftJis("接続失敗\n");

// Test credentials only.
const char kUser[] = "tester@office";
const char kPassword[] = "s3cret:pw";

struct Fetch {
  int32_t result = 0;
  int32_t rowCount = 0;
  std::vector<QuoteRow> rows;
  std::string printed;
};

bool sameRows(const std::vector<QuoteRow>& a, const std::vector<QuoteRow>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::string(a[i].code) != b[i].code || std::string(a[i].name) != b[i].name ||
        a[i].open != b[i].open || a[i].high != b[i].high || a[i].low != b[i].low ||
        a[i].close != b[i].close || a[i].per != b[i].per || a[i].dividend != b[i].dividend ||
        a[i].volume != b[i].volume) {
      return false;
    }
  }
  return true;
}

Fetch fetchPage(QuoteClient& client) {
  Fetch got;
  int32_t month = 0;
  int32_t day = 0;
  testing::internal::CaptureStdout();
  got.result = client.fetchWeekPage(11, 1, 0, &month, &day, &got.rowCount, got.rows);
  got.printed = testing::internal::GetCapturedStdout();
  return got;
}

ProxyServer proxyAt(uint16_t port, const char* host = "127.0.0.1", const char* user = "",
                    const char* password = "") {
  ProxyServer proxy;
  proxy.host = host;
  proxy.port = port;
  proxy.user = user;
  proxy.password = password;
  return proxy;
}

class FetchThroughProxyTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(startLocalSite(site_)); }

  // A client of the local site through `proxy`, with waits recorded.
  std::unique_ptr<QuoteClient> clientThrough(const ProxyServer& proxy, int timeoutMs = 10000) {
    QuoteSite quoteSite = localSite();
    quoteSite.proxy = proxy;
    quoteSite.timeoutMs = timeoutMs;
    auto client = std::make_unique<QuoteClient>(quoteSite, localPacing());
    client->sleeper = recordSleep;
    return client;
  }

  std::string tunnelTarget() const { return "localhost:" + std::to_string(site_.port()); }

  TestSite site_{SiteContent{}, SiteScenario{}};
};

// The tunnel changes nothing of the page, and TLS runs end to end: the
// site, not the proxy, is asked for its name and checked.
TEST_F(FetchThroughProxyTest, ThePageComesThroughTheTunnelAsItComesDirect) {
  auto direct = clientThrough(ProxyServer{});
  Fetch straight = fetchPage(*direct);
  ASSERT_EQ(straight.result, kFetchRows);

  struct Case {
    const char* what;
    const char* user;
    const char* password;
    std::string head;
  };
  const Case cases[] = {
      {"without credentials", "", "",
       "CONNECT " + tunnelTarget() + " HTTP/1.1\r\nHost: " + tunnelTarget() + "\r\n\r\n"},
      {"with credentials", kUser, kPassword,
       "CONNECT " + tunnelTarget() + " HTTP/1.1\r\nHost: " + tunnelTarget() +
           "\r\nProxy-Authorization: Basic dGVzdGVyQG9mZmljZTpzM2NyZXQ6cHc=\r\n\r\n"},
  };
  for (const Case& c : cases) {
    ProxyScenario scenario;
    scenario.user = c.user;
    scenario.password = c.password;
    TestProxy proxy(scenario);
    ASSERT_TRUE(proxy.start());
    int siteConnections = site_.connections();
    auto client = clientThrough(proxyAt(proxy.port(), "127.0.0.1", c.user, c.password));
    Fetch got = fetchPage(*client);
    EXPECT_EQ(got.result, kFetchRows) << c.what;
    EXPECT_EQ(got.printed, "") << c.what;
    EXPECT_EQ(got.rowCount, straight.rowCount) << c.what;
    EXPECT_TRUE(sameRows(got.rows, straight.rows)) << c.what;
    ASSERT_EQ(proxy.requests().size(), 1u) << c.what;
    EXPECT_TRUE(proxy.requests()[0] == c.head) << c.what;
    EXPECT_EQ(proxy.tunnels(), 1) << c.what;
    EXPECT_EQ(site_.connections(), siteConnections + 1) << c.what;
    EXPECT_EQ(site_.serverNames().back(), "localhost") << c.what;
    EXPECT_TRUE(recordedSleeps().empty()) << c.what;
  }
}

// The proxy is found by its name like the site: every address, both
// families, an IPv6 one too.
TEST_F(FetchThroughProxyTest, AProxyIsReachedByNameOrByItsIpv6Address) {
  std::vector<std::pair<const char*, const char*>> places = {{"127.0.0.1", "localhost"}};
  if (loopbackIpv6Available()) places.push_back({"::1", "::1"});
  for (const auto& [bindAddress, host] : places) {
    TestProxy proxy(ProxyScenario{});
    ASSERT_TRUE(proxy.start(0, bindAddress));
    auto client = clientThrough(proxyAt(proxy.port(), host));
    Fetch got = fetchPage(*client);
    EXPECT_EQ(got.result, kFetchRows) << host;
    EXPECT_EQ(proxy.tunnels(), 1) << host;
  }
}

// An IPv6 site goes to the proxy in brackets, as in a URL, however the
// settings wrote it: bare, "::1:443" leaves the port to be guessed.
TEST_F(FetchThroughProxyTest, AnIpv6SiteIsNamedToTheProxyInBrackets) {
  if (!loopbackIpv6Available()) GTEST_SKIP() << "no IPv6 loopback";
  const TestCertificates& certificates = sharedTestCertificates();
  TestSite site(SiteContent{}, SiteScenario{});
  ASSERT_TRUE(site.start(certificates.localhostCert, certificates.localhostKey, 0, "::1"));
  const std::string target = "[::1]:" + std::to_string(site.port());
  for (const char* host : {"::1", "[::1]"}) {
    TestProxy proxy(ProxyScenario{});
    ASSERT_TRUE(proxy.start());
    localSite().host = host;
    localSite().port = site.port();
    auto client = clientThrough(proxyAt(proxy.port()));
    Fetch got = fetchPage(*client);
    EXPECT_EQ(got.result, kFetchRows) << host;
    ASSERT_FALSE(proxy.requests().empty()) << host;
    EXPECT_EQ(proxy.requests()[0],
              "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n\r\n")
        << host;
    EXPECT_EQ(proxy.requests().size(), 1u) << host;
  }
  EXPECT_EQ(site.handshakes(), 2);
}

// 407: the credentials are wrong or missing, which no retry mends. The
// user is told once, no wait follows, and nothing reaches the site. A 401
// (what some proxies answer wrong credentials with) is the same refusal.
TEST_F(FetchThroughProxyTest, RefusedCredentialsFailAtOnceWithTheirOwnMessage) {
  struct Case {
    const char* what;
    const char* user;
    const char* password;
  };
  const Case cases[] = {
      {"none given", "", ""},
      {"a wrong password", kUser, "wrong"},
      {"a wrong user", "someone", kPassword},
      {"401 to right-looking credentials", kUser, kPassword},
  };
  for (const Case& c : cases) {
    recordedSleeps().clear();
    ProxyScenario scenario;
    scenario.user = kUser;
    scenario.password = kPassword;
    if (std::string(c.what).starts_with("401")) {
      scenario = ProxyScenario{};
      scenario.behaviour = ProxyBehaviour::kStatus;
      scenario.status = 401;
    }
    TestProxy proxy(scenario);
    ASSERT_TRUE(proxy.start());
    int siteConnections = site_.connections();
    auto client = clientThrough(proxyAt(proxy.port(), "127.0.0.1", c.user, c.password));
    Fetch got = fetchPage(*client);
    EXPECT_EQ(got.result, kFetchGaveUp) << c.what;
    EXPECT_EQ(got.printed, "") << c.what;  // the caller says why, naming the proxy
    EXPECT_EQ(client->proxyAuthFailed, 1) << c.what;
    EXPECT_EQ(client->certificateRejected, 0) << c.what;
    EXPECT_TRUE(recordedSleeps().empty()) << c.what;
    EXPECT_EQ(proxy.connections(), 1) << c.what;
    EXPECT_EQ(site_.connections(), siteConnections) << c.what;
  }
}

// A proxy that cannot be reached, closes, stalls or answers anything but
// 2xx or 407 is a failed connection, waited for and tried again like the
// site's own, within the attempt's one time limit.
TEST_F(FetchThroughProxyTest, AProxyThatFailsIsAFailedConnectionTriedTenTimes) {
  struct Case {
    const char* what;
    ProxyScenario scenario;
    bool listening;
  };
  ProxyScenario badGateway;
  badGateway.behaviour = ProxyBehaviour::kStatus;
  badGateway.status = 502;
  ProxyScenario forbidden = badGateway;
  forbidden.status = 403;
  ProxyScenario closes;
  closes.behaviour = ProxyBehaviour::kClose;
  ProxyScenario stalls;
  stalls.behaviour = ProxyBehaviour::kStall;
  const Case cases[] = {
      {"nothing listens", ProxyScenario{}, false},
      {"502 Bad Gateway", badGateway, true},
      {"403 Forbidden", forbidden, true},
      {"closes without an answer", closes, true},
      {"never answers", stalls, true},
  };
  std::string expected = kConnectFailed + kWait50;
  for (int attempt = 2; attempt <= 9; ++attempt) expected += kConnectFailed + kWait5;
  expected += kConnectFailed + kGaveUp;
  for (const Case& c : cases) {
    recordedSleeps().clear();
    TestProxy proxy(c.scenario);
    uint16_t port = unusedLoopbackPort();
    if (c.listening) {
      ASSERT_TRUE(proxy.start());
      port = proxy.port();
    }
    int siteConnections = site_.connections();
    Deadline deadline(std::chrono::seconds(20), std::string(c.what) + ": ten attempts of 200 ms");
    auto client = clientThrough(proxyAt(port), 200);
    Fetch got = fetchPage(*client);
    EXPECT_EQ(got.result, kFetchGaveUp) << c.what;
    EXPECT_EQ(got.printed, expected) << c.what;
    EXPECT_EQ(recordedSleeps().size(), 9u) << c.what;
    EXPECT_EQ(client->proxyAuthFailed, 0) << c.what;
    EXPECT_EQ(site_.connections(), siteConnections) << c.what;
    if (c.listening) {
      EXPECT_EQ(proxy.connections(), 10) << c.what;
    }
  }
}

// A proxy that answers the tunnel with a certificate of its own (one that
// reads the traffic) is refused like any wrong certificate, at once, even
// when a root the client trusts signed it for the site's name.
TEST_F(FetchThroughProxyTest, AProxyThatAnswersWithItsOwnCertificateIsRejected) {
  const TestCertificates& certificates = sharedTestCertificates();
  struct Case {
    const char* what;
    std::string cert;
    std::string key;
  };
  const Case cases[] = {
      {"self-signed for the site's name", certificates.selfSignedCert, certificates.selfSignedKey},
      {"for another name", certificates.otherHostCert, certificates.otherHostKey},
  };
  for (const Case& c : cases) {
    recordedSleeps().clear();
    ProxyScenario scenario;
    scenario.behaviour = ProxyBehaviour::kOwnCertificate;
    TestProxy proxy(scenario);
    ASSERT_TRUE(proxy.start(0, "127.0.0.1", c.cert, c.key));
    auto client = clientThrough(proxyAt(proxy.port()));
    Fetch got = fetchPage(*client);
    EXPECT_EQ(got.result, kFetchGaveUp) << c.what;
    EXPECT_EQ(got.printed, "") << c.what;
    EXPECT_EQ(client->certificateRejected, 1) << c.what;
    EXPECT_TRUE(recordedSleeps().empty()) << c.what;
  }
}

}  // namespace
