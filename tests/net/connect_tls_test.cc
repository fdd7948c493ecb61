#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <string>

#include "net/local_site.h"
#include "net/quote_client.h"
#include "support/deadline.h"
#include "support/open_handles.h"

namespace {

// Nothing of an attempt is left open; the client's context stays.
void expectIdle(const QuoteClient& client) {
  EXPECT_EQ(client.socketHandle, platform::kInvalidSocket);
  EXPECT_EQ(client.tlsConnection, nullptr);
  EXPECT_NE(client.tlsContext, nullptr);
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
  // Not ready: a job fails its market as for a site it cannot reach.
  EXPECT_EQ(client.ready, 0);
  EXPECT_EQ(client.tlsContext, nullptr);
  EXPECT_EQ(client.connectTls(), -1);
  EXPECT_EQ(client.socketHandle, platform::kInvalidSocket);
  EXPECT_EQ(client.tlsConnection, nullptr);
  EXPECT_EQ(site.connections(), 0);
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

// Fetches page 1 `times` times; the answers are read whole, so that a
// TLS 1.3 site has sent its session tickets.
void fetchPages(QuoteClient& client, int times) {
  for (int i = 0; i < times; ++i) {
    std::vector<QuoteRow> rows;
    int32_t month = 1, day = 1, rowCount = 0;
    ASSERT_EQ(client.fetchWeekPage(11, 1, 0, &month, &day, &rowCount, rows), 0) << i;
  }
}

TEST(ConnectTlsTest, EveryAttemptHasItsOwnConnectionAndLaterOnesResumeTheSession) {
  TestSite site(SiteContent{}, SiteScenario{});
  ASSERT_TRUE(startLocalSite(site));
  QuoteClient client(localSiteAs("localhost"), localPacing());
  client.sleeper = recordSleep;
  ssl_ctx_st* context = client.tlsContext;
  fetchPages(client, 5);
  EXPECT_EQ(site.handshakes(), 5);
  EXPECT_EQ(site.resumedHandshakes(), 4);  // all but the first
  EXPECT_NE(client.tlsSession, nullptr);
  EXPECT_EQ(client.tlsContext, context);  // made once
  expectIdle(client);

  // A session belongs to its client: another one starts with a full
  // handshake.
  QuoteClient other(localSiteAs("localhost"), localPacing());
  other.sleeper = recordSleep;
  fetchPages(other, 1);
  EXPECT_EQ(site.resumedHandshakes(), 4);
  // The sanitized build's leak checker shows that the sessions and the
  // contexts are freed with their clients.
}

// The run reads its roots once: every market's client connects from the
// one context, holds it for its life, and keeps its sessions to itself.
TEST(ConnectTlsTest, ClientsOfOneRunShareItsContext) {
  TestSite site(SiteContent{}, SiteScenario{});
  ASSERT_TRUE(startLocalSite(site));
  ssl_ctx_st* runContext = makeSiteTlsContext(localSite().caFile);
  ASSERT_NE(runContext, nullptr);
  {
    QuoteClient first(localSiteAs("localhost"), localPacing(), allocateAnswerBuffer, runContext);
    first.sleeper = recordSleep;
    EXPECT_EQ(first.tlsContext, runContext);
    fetchPages(first, 2);
  }
  QuoteClient second(localSiteAs("localhost"), localPacing(), allocateAnswerBuffer, runContext);
  second.sleeper = recordSleep;
  EXPECT_EQ(second.tlsContext, runContext);
  // The run may let go of its own hold first.
  releaseSiteTlsContext(runContext);
  fetchPages(second, 1);
  EXPECT_EQ(site.handshakes(), 3);
  EXPECT_EQ(site.resumedHandshakes(), 1);  // the first client's second page only
  // A context whose roots cannot be read is none; each client then tries
  // on its own and is not ready.
  EXPECT_EQ(makeSiteTlsContext("/no/such/roots.pem"), nullptr);
}

// A client hands its session and its buffers to the run's next one: the
// next market's first handshake is a short one as well, its certificate
// having been checked on the first, and the buffers are the same memory.
// The handed-over client fetches nothing more.
TEST(ConnectTlsTest, AClientHandsItsSessionAndBuffersToTheNext) {
  TestSite site(SiteContent{}, SiteScenario{});
  ASSERT_TRUE(startLocalSite(site));
  ssl_ctx_st* runContext = makeSiteTlsContext(localSite().caFile);
  ASSERT_NE(runContext, nullptr);
  ClientLegacy legacy;
  char* raw = nullptr;
  {
    QuoteClient first(localSiteAs("localhost"), localPacing(), allocateAnswerBuffer, runContext,
                      &legacy);
    first.sleeper = recordSleep;
    raw = first.rawBuffer;
    fetchPages(first, 2);
    first.handOver(&legacy);
    EXPECT_EQ(first.ready, 0);
    EXPECT_EQ(first.rawBuffer, nullptr);
  }
  ASSERT_NE(legacy.tlsSession, nullptr);
  EXPECT_EQ(legacy.rawBuffer, raw);
  QuoteClient second(localSiteAs("localhost"), localPacing(), allocateAnswerBuffer, runContext,
                     &legacy);
  second.sleeper = recordSleep;
  EXPECT_EQ(second.rawBuffer, raw);
  EXPECT_EQ(legacy.tlsSession, nullptr);
  EXPECT_EQ(legacy.rawBuffer, nullptr);
  fetchPages(second, 2);
  EXPECT_EQ(site.handshakes(), 4);
  EXPECT_EQ(site.resumedHandshakes(), 3);  // all but the run's first
  second.handOver(&legacy);
  releaseClientLegacy(&legacy);
  EXPECT_EQ(legacy.rawBuffer, nullptr);
  releaseSiteTlsContext(runContext);
}

TEST(ConnectTlsTest, ASiteThatRefusesResumptionGetsAFullVerifiedHandshakeEveryTime) {
  SiteScenario scenario;
  scenario.refuseResumption = true;
  TestSite site(SiteContent{}, scenario);
  ASSERT_TRUE(startLocalSite(site));
  QuoteClient client(localSiteAs("localhost"), localPacing());
  client.sleeper = recordSleep;
  fetchPages(client, 3);
  EXPECT_EQ(site.handshakes(), 3);
  EXPECT_EQ(site.resumedHandshakes(), 0);
  EXPECT_TRUE(recordedSleeps().empty());  // no attempt failed for it
}

TEST(ConnectTlsTest, ACertificateForAnotherHostIsRejectedAndLeavesNoSession) {
  const TestCertificates& certificates = sharedTestCertificates();
  TestSite site(SiteContent{}, SiteScenario{});
  ASSERT_TRUE(site.start(certificates.otherHostCert, certificates.otherHostKey));
  useLocalSite(site.port(), certificates.rootCert);
  QuoteClient client(localSiteAs("localhost"), localPacing());
  EXPECT_EQ(client.connectTls(), -1);
  EXPECT_EQ(client.certificateRejected, 1);
  EXPECT_EQ(client.tlsSession, nullptr);
  expectIdle(client);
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
