#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <string>

#include "net/local_site.h"
#include "support/deadline.h"
#include "net/quote_client.h"
#include "support/open_handles.h"

namespace {

void expectIdle(const QuoteClient& client) {
  EXPECT_EQ(client.socketHandle, platform::kInvalidSocket);
  EXPECT_EQ(client.tlsConnection, nullptr);
  EXPECT_EQ(client.tlsContext, nullptr);
}

TEST(ConnectTlsTest, AValidCertificateGivesAConnectionThatDisconnects) {
  TestSite site(SiteContent{}, SiteScenario{});
  ASSERT_TRUE(startLocalSite(site));
  QuoteClient client(localSite(), localPacing());
  ASSERT_EQ(client.ready, 1);
  ASSERT_EQ(client.connectTls(), 0);
  EXPECT_NE(client.socketHandle, platform::kInvalidSocket);
  EXPECT_NE(client.tlsConnection, nullptr);
  EXPECT_NE(client.tlsContext, nullptr);
  EXPECT_EQ(client.disconnectTls(), 0);
  expectIdle(client);
  // Again on an idle client: nothing to do, the same result.
  EXPECT_EQ(client.disconnectTls(), 0);
  expectIdle(client);
}

TEST(ConnectTlsTest, TheHostNameGoesOutAsServerNameIndicationUnlessItIsAnAddress) {
  TestSite site(SiteContent{}, SiteScenario{});
  ASSERT_TRUE(startLocalSite(site));
  for (const char* host : {"localhost", "127.0.0.1"}) {
    QuoteClient client(localSiteAs(host), localPacing());
    client.sleeper = recordSleep;
    std::vector<QuoteRow> rows;
    int32_t month = 1, day = 1, rowCount = 0;
    // A whole download, so that the site has finished with the handshake.
    EXPECT_EQ(client.fetchWeekPage(11, 1, 0, &month, &day, &rowCount, rows), 0) << host;
  }
  // The certificate names both localhost and 127.0.0.1.
  EXPECT_EQ(site.serverNames(), (std::vector<std::string>{"localhost", ""}));
}

struct RejectionCase {
  const char* what;
  std::string TestCertificates::*cert;
  std::string TestCertificates::*key;
  std::string TestCertificates::*trusted;  // null: the system's roots
};

std::string rejectionName(const testing::TestParamInfo<RejectionCase>& info) {
  const char* names[] = {"OtherHost", "Expired", "SelfSigned", "UnknownRoot", "SystemRoots"};
  return names[info.index];
}

class CertificateRejectionTest : public testing::TestWithParam<RejectionCase> {};

TEST_P(CertificateRejectionTest, LeavesNothingOpen) {
  const TestCertificates& certificates = sharedTestCertificates();
  const RejectionCase& c = GetParam();
  TestSite site(SiteContent{}, SiteScenario{});
  ASSERT_TRUE(site.start(certificates.*c.cert, certificates.*c.key));
  useLocalSite(site.port(), c.trusted != nullptr ? certificates.*c.trusted : "");
  QuoteClient client(localSiteAs("localhost"), localPacing());
  ASSERT_EQ(client.ready, 1);
  EXPECT_EQ(client.connectTls(), -1) << c.what;
  expectIdle(client);
  EXPECT_EQ(site.connections(), 1);
  EXPECT_TRUE(site.requests().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, CertificateRejectionTest,
    testing::Values(RejectionCase{"issued for another host", &TestCertificates::otherHostCert,
                                  &TestCertificates::otherHostKey, &TestCertificates::rootCert},
                    RejectionCase{"expired", &TestCertificates::expiredCert,
                                  &TestCertificates::expiredKey, &TestCertificates::rootCert},
                    RejectionCase{"self-signed", &TestCertificates::selfSignedCert,
                                  &TestCertificates::selfSignedKey, &TestCertificates::rootCert},
                    RejectionCase{"from a root that is not trusted",
                                  &TestCertificates::localhostCert, &TestCertificates::localhostKey,
                                  &TestCertificates::unknownRootCert},
                    RejectionCase{"from a root the system does not know",
                                  &TestCertificates::localhostCert, &TestCertificates::localhostKey,
                                  nullptr}),
    rejectionName);

TEST(ConnectTlsTest, ATrustedRootsFileThatCannotBeReadTrustsNothing) {
  TestSite site(SiteContent{}, SiteScenario{});
  ASSERT_TRUE(startLocalSite(site));
  localSite().caFile = (sharedTestCertificates().rootCert + ".missing");
  QuoteClient client(localSiteAs("localhost"), localPacing());
  EXPECT_EQ(client.connectTls(), -1);
  expectIdle(client);
}

TEST(ConnectTlsTest, NothingListeningLeavesNothingOpenAndALaterConnectStartsAfresh) {
  TestSite closed(SiteContent{}, SiteScenario{});
  ASSERT_TRUE(startLocalSite(closed));
  uint16_t port = closed.port();
  closed.stop();

  QuoteClient client(localSiteAs("localhost"), localPacing());
  int descriptors = openHandleCount();
  EXPECT_EQ(client.connectTls(), -1);
  expectIdle(client);
  EXPECT_EQ(openHandleCount(), descriptors);

  TestSite site(SiteContent{}, SiteScenario{});
  ASSERT_TRUE(site.start(sharedTestCertificates().localhostCert,
                         sharedTestCertificates().localhostKey, port));
  EXPECT_EQ(client.connectTls(), 0);
  EXPECT_EQ(client.disconnectTls(), 0);
}

TEST(ConnectTlsTest, EveryAttemptMakesAndFreesItsOwnTlsObjects) {
  TestSite site(SiteContent{}, SiteScenario{});
  ASSERT_TRUE(startLocalSite(site));
  QuoteClient client(localSiteAs("localhost"), localPacing());
  for (int attempt = 0; attempt < 10; ++attempt) {
    ASSERT_EQ(client.connectTls(), 0) << attempt;
    // A full handshake every time: nothing is carried over.
    EXPECT_FALSE(SSL_session_reused(client.tlsConnection)) << attempt;
    EXPECT_EQ(client.disconnectTls(), 0);
    expectIdle(client);
  }
  EXPECT_EQ(site.connections(), 10);
  // The sanitized build's leak checker shows that nothing was kept.
}

// The one test of the handshake's time limit: it waits for real (a short limit).
TEST(ConnectTlsTest, AHandshakeThatStallsFailsByTheTimeLimit) {
  SiteScenario scenario;
  scenario.stalls = 1;
  scenario.stallAt = StallPoint::kBeforeHandshake;
  TestSite site(SiteContent{}, scenario);
  ASSERT_TRUE(startLocalSite(site));
  localSite().timeoutMs = 300;
  QuoteClient client(localSiteAs("localhost"), localPacing());
  {
    Deadline deadline(std::chrono::seconds(5), "the handshake's time limit of 300 ms");
    EXPECT_EQ(client.connectTls(), -1);
  }
  expectIdle(client);
  // The site answers the next connection as usual.
  EXPECT_EQ(client.connectTls(), 0);
  client.disconnectTls();
}

}  // namespace
