#include "net/quote_client.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/local_site.h"

namespace {

// The port of an address of either family, in network byte order.
uint16_t portOf(const SiteAddress& site) {
  if (site.address.ss_family == AF_INET6) {
    return reinterpret_cast<const sockaddr_in6*>(&site.address)->sin6_port;
  }
  return reinterpret_cast<const sockaddr_in*>(&site.address)->sin_port;
}

bool isIpv4Loopback(const SiteAddress& site) {
  return site.address.ss_family == AF_INET && site.length == sizeof(sockaddr_in) &&
         reinterpret_cast<const sockaddr_in*>(&site.address)->sin_addr.s_addr ==
             htonl(INADDR_LOOPBACK);
}

class QuoteClientTest : public testing::Test {
 protected:
  void SetUp() override {
    localSite() = QuoteSite{};
    localSite().host = "localhost";
    localPacing() = Pacing{};
  }
};

TEST_F(QuoteClientTest, ConstructionResolvesTheSiteAndOwnsTheBuffers) {
  localSite().port = 8443;
  QuoteClient client(localSiteAs("localhost"), localPacing());
  EXPECT_EQ(client.ready, 1);
  // Every address of the name, each with the port; 127.0.0.1 among them.
  ASSERT_FALSE(client.serverAddresses.empty());
  bool loopbackFound = false;
  for (const SiteAddress& address : client.serverAddresses) {
    EXPECT_EQ(portOf(address), htons(8443));
    loopbackFound = loopbackFound || isIpv4Loopback(address);
  }
  EXPECT_TRUE(loopbackFound);
  EXPECT_EQ(client.socketHandle, platform::kInvalidSocket);
  EXPECT_EQ(client.tlsConnection, nullptr);
  EXPECT_NE(client.tlsContext, nullptr);  // with the system's roots
  EXPECT_EQ(client.tlsSession, nullptr);
  EXPECT_EQ(client.bufferCapacity, 10000000);
  EXPECT_NE(client.rawBuffer, nullptr);
  EXPECT_NE(client.textBuffer, nullptr);
  EXPECT_EQ(client.site.host, "localhost");
}

TEST_F(QuoteClientTest, PortFromTheSettingElseTheServiceDatabaseElse443) {
  const servent* https = getservbyname("https", "tcp");
  uint16_t databasePort = https != nullptr ? static_cast<uint16_t>(https->s_port) : htons(443);
  struct Case {
    int32_t setting;
    uint16_t port;
  };
  const Case cases[] = {
      {1, htons(1)},      {65535, htons(65535)}, {0, databasePort},
      {-1, databasePort}, {65536, databasePort},
  };
  for (const Case& c : cases) {
    localSite().port = c.setting;
    QuoteClient client(localSiteAs("127.0.0.1"), localPacing());
    ASSERT_EQ(client.serverAddresses.size(), 1u) << c.setting;
    EXPECT_EQ(portOf(client.serverAddresses[0]), c.port) << c.setting;
  }
}

TEST_F(QuoteClientTest, AnUnknownHostLeavesTheClientNotReady) {
  for (const char* host : {"no-such-host.invalid", ""}) {
    QuoteClient client(localSiteAs(host), localPacing());
    EXPECT_EQ(client.ready, 0) << host;
    EXPECT_TRUE(client.serverAddresses.empty());
    EXPECT_EQ(client.socketHandle, platform::kInvalidSocket);
    // The buffers exist all the same; the teardown frees them.
    EXPECT_NE(client.rawBuffer, nullptr);
    client.teardown();
    EXPECT_EQ(client.rawBuffer, nullptr);
    EXPECT_EQ(client.textBuffer, nullptr);
  }
}

// Allocations a test lets succeed before memory "runs out".
int allocationsLeft = 0;

char* allocateWhileAllowed(size_t bytes) {
  if (allocationsLeft <= 0) return nullptr;
  --allocationsLeft;
  return allocateAnswerBuffer(bytes);
}

TEST_F(QuoteClientTest, WithoutBothBuffersTheClientIsNotReady) {
  for (int allowed : {0, 1}) {
    allocationsLeft = allowed;
    QuoteClient client(localSiteAs("localhost"), localPacing(), allocateWhileAllowed);
    EXPECT_EQ(client.ready, 0) << allowed;
    EXPECT_EQ(client.bufferCapacity, 10000000);
    // The one buffer that was had is freed by the teardown (the leak
    // checker of the sanitized build watches this).
  }
}

TEST_F(QuoteClientTest, ANotReadyClientRefusesToFetchSilently) {
  TestSite site(SiteContent{}, SiteScenario{});
  ASSERT_TRUE(startLocalSite(site));
  allocationsLeft = 0;
  QuoteClient client(localSiteAs("localhost"), localPacing(), allocateWhileAllowed);
  client.sleeper = recordSleep;
  std::vector<QuoteRow> rows(3);
  int32_t month = 4;
  int32_t day = 1;
  int32_t rowCount = 99;
  testing::internal::CaptureStdout();
  // Gave up, never the end of a market: a caller must not take it for one.
  EXPECT_EQ(client.fetchWeekPage(11, 1, 0, &month, &day, &rowCount, rows), kFetchGaveUp);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(rowCount, 0);
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(month, 4);
  EXPECT_EQ(day, 1);
  EXPECT_TRUE(recordedSleeps().empty());
  EXPECT_EQ(site.connections(), 0);
}

TEST_F(QuoteClientTest, TeardownRunsOnce) {
  QuoteClient client(localSiteAs("localhost"), localPacing());
  client.teardown();
  client.teardown();
  EXPECT_EQ(client.rawBuffer, nullptr);
  EXPECT_EQ(client.textBuffer, nullptr);
}  // and the destructor does not run it again

}  // namespace
