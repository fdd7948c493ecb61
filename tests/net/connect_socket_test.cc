#include "net/connect_socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "net/local_site.h"
#include "support/deadline.h"
#include "support/loopback.h"
#include "support/test_proxy.h"
#include "support/test_socket.h"

namespace {

SiteAddress loopbackAddress(const char* address, uint16_t port) {
  SiteAddress site;
  socklen_t length = 0;
  EXPECT_TRUE(numericAddress(address, port, &site.address, &length)) << address;
  site.length = static_cast<int32_t>(length);
  return site;
}

// A loopback port that takes no connection and refuses none: its listener
// has a full queue and never accepts, so that a new connection's first
// packet goes unanswered, as with a host that has gone.
class SilentPort {
 public:
  SilentPort() {
    listener_ = openTestSocket(SOCK_STREAM);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 0) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    for (int i = 0; i < 3; ++i) {
      TestSocket filler = openTestSocket(SOCK_STREAM);
      platform::setSocketNonBlocking(filler);
      connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
      fillers_.push_back(filler);
    }
    // The queue fills as the fillers' handshakes finish.
    waitReadable(&listener_, 1, 200);
  }
  ~SilentPort() {
    for (TestSocket filler : fillers_) platform::closeSocket(filler);
    platform::closeSocket(listener_);
  }
  uint16_t port() const { return port_; }

 private:
  TestSocket listener_;
  std::vector<TestSocket> fillers_;
  uint16_t port_ = 0;
};

AttemptTime limitFromNow(int milliseconds) {
  AttemptTime time;
  time.deadlineMs = platform::monotonicMilliseconds() + static_cast<uint64_t>(milliseconds);
  return time;
}

// A host whose first addresses are gone or refuse must still be reached at
// its last one within the attempt's one limit.
TEST(ConnectSocketTest, AnAddressThatNeverAnswersLeavesTheOthersTheirShare) {
  TestSite site(SiteContent{}, SiteScenario{});
  ASSERT_TRUE(startLocalSite(site));
  SilentPort silent;
  ASSERT_NE(silent.port(), 0);
  uint16_t refused = unusedLoopbackPort();
  struct Case {
    const char* what;
    std::vector<SiteAddress> addresses;
  };
  const Case cases[] = {
      {"silent, then live",
       {loopbackAddress("127.0.0.1", silent.port()), loopbackAddress("127.0.0.1", site.port())}},
      {"silent, silent, refused, then live",
       {loopbackAddress("127.0.0.1", silent.port()), loopbackAddress("127.0.0.1", silent.port()),
        loopbackAddress("127.0.0.1", refused), loopbackAddress("127.0.0.1", site.port())}},
      {"live first", {loopbackAddress("127.0.0.1", site.port())}},
  };
  for (const Case& c : cases) {
    Deadline deadline(std::chrono::seconds(10), c.what);
    platform::SocketHandle connected = connectToAny(c.addresses, limitFromNow(1500));
    EXPECT_NE(connected, platform::kInvalidSocket) << c.what;
    if (connected != platform::kInvalidSocket) platform::closeSocket(connected);
  }
}

TEST(ConnectSocketTest, NoAddressThatAnswersIsAFailureWithinTheLimit) {
  SilentPort silent;
  ASSERT_NE(silent.port(), 0);
  std::vector<SiteAddress> addresses = {loopbackAddress("127.0.0.1", silent.port()),
                                        loopbackAddress("127.0.0.1", unusedLoopbackPort())};
  Deadline deadline(std::chrono::seconds(10), "an attempt's limit of 300 ms");
  EXPECT_EQ(connectToAny(addresses, limitFromNow(300)), platform::kInvalidSocket);
  EXPECT_EQ(connectToAny({}, limitFromNow(300)), platform::kInvalidSocket);
}

// The client looks up every address of both families, and reaches the site
// on ::1 by its address, with or without brackets.
TEST(ConnectSocketTest, AnIpv6SiteIsReachedByItsAddress) {
  if (!loopbackIpv6Available()) GTEST_SKIP() << "this machine has no IPv6 loopback";
  TestSite site(SiteContent{}, SiteScenario{});
  const TestCertificates& certificates = sharedTestCertificates();
  ASSERT_TRUE(site.start(certificates.localhostCert, certificates.localhostKey, 0, "::1"));
  for (const char* host : {"::1", "[::1]"}) {
    useLocalSite(site.port(), certificates.rootCert);
    QuoteClient client(localSiteAs(host), localPacing());
    client.sleeper = recordSleep;
    ASSERT_EQ(client.ready, 1) << host;
    ASSERT_EQ(client.serverAddresses.size(), 1u);
    EXPECT_EQ(client.serverAddresses[0].address.ss_family, AF_INET6);
    std::vector<QuoteRow> rows;
    int32_t month = 0, day = 0, rowCount = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(client.fetchWeekPage(11, 1, 0, &month, &day, &rowCount, rows), kFetchRows) << host;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << host;
    EXPECT_EQ(rowCount, 50);
  }
  // An address goes out without server name indication, and the Host header
  // carries it in brackets.
  for (const std::string& name : site.serverNames()) EXPECT_EQ(name, "");
  ASSERT_FALSE(site.requests().empty());
  EXPECT_NE(site.requests().back().find("\r\nHost: [::1]\r\n"), std::string::npos);
}

// A certificate for the name only does not vouch for the address.
TEST(ConnectSocketTest, ACertificateWithoutTheAddressIsRejectedForAnAddressHost) {
  const TestCertificates& certificates = sharedTestCertificates();
  struct Case {
    const char* bindAddress;
    const char* host;
  };
  std::vector<Case> cases = {{"127.0.0.1", "127.0.0.1"}};
  if (loopbackIpv6Available()) cases.push_back({"::1", "::1"});
  for (const Case& c : cases) {
    TestSite site(SiteContent{}, SiteScenario{});
    ASSERT_TRUE(site.start(certificates.nameOnlyCert, certificates.nameOnlyKey, 0, c.bindAddress));
    useLocalSite(site.port(), certificates.rootCert);
    QuoteClient client(localSiteAs(c.host), localPacing());
    client.sleeper = recordSleep;
    EXPECT_EQ(client.connectTls(), -1) << c.host;
    EXPECT_EQ(client.certificateRejected, 1) << c.host;
    EXPECT_EQ(client.socketHandle, platform::kInvalidSocket);
  }
}

}  // namespace
