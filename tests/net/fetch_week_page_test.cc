#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <string>
#include <vector>

#include "net/local_site.h"
#include "net/quote_client.h"
#include "support/deadline.h"
#include "support/page_generator.h"

namespace {

// Console texts, Shift_JIS.
const std::string kWait50 = "50\x95\x62\x91\xD2\x8B\x40";                 // 50秒待機
const std::string kWait5 = "5\x95\x62\x91\xD2\x8B\x40";                   // 5秒待機
const std::string kGaveUp = "\x8E\xE6\x93\xBE\x95\x73\x94\x5C\n";         // 取得不能
const std::string kConnectFailed = "\x90\xDA\x91\xB1\x8E\xB8\x94\x73\n";  // 接続失敗

struct Fetch {
  int32_t result = 0;
  int32_t month = 0;
  int32_t day = 0;
  int32_t rowCount = -1;
  std::vector<QuoteRow> rows;
  std::string printed;
};

Fetch fetch(QuoteClient& client, int32_t siteCode, int32_t page, int32_t previousWeek,
            int32_t month = 3, int32_t day = 14) {
  Fetch out;
  out.month = month;
  out.day = day;
  testing::internal::CaptureStdout();
  out.result = client.fetchWeekPage(siteCode, page, previousWeek, &out.month, &out.day,
                                    &out.rowCount, out.rows);
  out.printed = testing::internal::GetCapturedStdout();
  return out;
}

class FetchWeekPageTest : public testing::Test {
 protected:
  // Starts the site and makes the client; the client's waits are recorded.
  void open(const SiteContent& content, const SiteScenario& scenario) {
    site_ = std::make_unique<TestSite>(content, scenario);
    ASSERT_TRUE(startLocalSite(*site_));
    client_ = std::make_unique<QuoteClient>(localSite(), localPacing());
    client_->sleeper = recordSleep;
    ASSERT_EQ(client_->ready, 1);
  }
  void open(const SiteScenario& scenario = SiteScenario{}) { open(SiteContent{}, scenario); }

  std::unique_ptr<TestSite> site_;
  std::unique_ptr<QuoteClient> client_;
};

TEST_F(FetchWeekPageTest, SendsTheExactRequestBytes) {
  open();
  struct Case {
    int32_t siteCode, page, previousWeek;
    std::string request;
  };
  const Case cases[] = {
      {11, 2, 0,
       "GET /markets/kabu/historical/?hp=weekly&ba=11&Gcode=00&hm=2 HTTP/1.0\r\n"
       "Host: localhost\r\n\r\n"},
      {12, 1, 1,
       "GET /markets/kabu/historical/?hp=weekly_p&ba=12&Gcode=00&hm=1 HTTP/1.0\r\n"
       "Host: localhost\r\n\r\n"},
      {0, 3, 0,
       "GET /markets/kabu/historical/?hp=weekly&ba=00&Gcode=00&hm=3 HTTP/1.0\r\n"
       "Host: localhost\r\n\r\n"},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    fetch(*client_, c.siteCode, c.page, c.previousWeek);
    expected.push_back(c.request);
  }
  EXPECT_EQ(site_->requests(), expected);
}

TEST_F(FetchWeekPageTest, HandsTheConvertedPageToTheParser) {
  SiteContent content;
  open(content, SiteScenario{});
  struct Case {
    int32_t siteCode, page, previousWeek;
    int32_t result, rowCount, month, day;
  };
  const Case cases[] = {
      {12, 1, 0, 0, 50, 6, 13},  // week of 6/9 to 6/13
      {12, 3, 0, 0, 20, 6, 13},  // the last, shorter page
      {31, 2, 1, 0, 50, 6, 6},   // previous week, the other kind of company link
      {12, 4, 0, kFetchNoRows, 0, 6, 13},  // past the last page: the heading, no rows
      {0, 12, 0, 0, 50, 6, 13},  // all markets: 600 stocks
  };
  for (const Case& c : cases) {
    Fetch got = fetch(*client_, c.siteCode, c.page, c.previousWeek);
    EXPECT_EQ(got.result, c.result) << c.siteCode << "/" << c.page;
    EXPECT_EQ(got.month, c.month);
    EXPECT_EQ(got.day, c.day);
    ASSERT_EQ(got.rowCount, c.rowCount);
    std::vector<FakeStock> stocks = sitePageStocks(content, c.siteCode, c.previousWeek, c.page);
    ASSERT_EQ(got.rows.size(), stocks.size());
    for (size_t i = 0; i < stocks.size(); ++i) {
      EXPECT_EQ(std::string(got.rows[i].code), stocks[i].code);
      EXPECT_EQ(std::string(got.rows[i].name), utf8ToShiftJis(stocks[i].name));
    }
    EXPECT_EQ(got.printed, "");
  }
  EXPECT_TRUE(recordedSleeps().empty());
  // One connection per page, none kept.
  EXPECT_EQ(site_->connections(), 5);
}

// Page 1 of market 11 with `padding` bytes of furniture: three stocks.
std::string firstPageAnswer(const SiteContent& content) {
  return siteAnswer(content,
                    "GET /markets/kabu/historical/?hp=weekly&ba=11&Gcode=00&hm=1 HTTP/1.0\r\n"
                    "Host: localhost\r\n\r\n");
}

// A site whose page 1 of market 11 is exactly `bytes` bytes long, whole,
// with three rows.
SiteContent pageOfExactly(size_t bytes) {
  SiteContent content;
  content.stocksPerMarket = 3;
  content.paddingBytes = 0;
  size_t unpadded = firstPageAnswer(content).size();
  content.paddingBytes = bytes > unpadded ? bytes - unpadded : 0;
  while (firstPageAnswer(content).size() > bytes) --content.paddingBytes;
  while (firstPageAnswer(content).size() < bytes) ++content.paddingBytes;
  return content;
}

TEST_F(FetchWeekPageTest, APageOf10000BytesIsTakenWithoutRetry) {
  SiteContent content = pageOfExactly(10000);
  ASSERT_EQ(firstPageAnswer(content).size(), 10000u);
  open(content, SiteScenario{});
  client_->pacing.sleepTimeMs = 500;
  Fetch got = fetch(*client_, 11, 1, 0);
  EXPECT_EQ(got.result, kFetchRows);
  EXPECT_EQ(got.rowCount, 3);
  EXPECT_EQ(got.printed, "");
  EXPECT_EQ(recordedSleeps(), std::vector<uint32_t>{500});  // the pause after every download
  EXPECT_EQ(site_->connections(), 1);
  EXPECT_EQ(client_->receivedLength, 10000);
}

// A page shorter than any real one is taken for a busy site's hurried
// answer, even when it looks whole.
TEST_F(FetchWeekPageTest, APageOf9999BytesIsTriedAgainEveryTime) {
  SiteContent content = pageOfExactly(9999);
  ASSERT_EQ(firstPageAnswer(content).size(), 9999u);
  open(content, SiteScenario{});
  Fetch got = fetch(*client_, 11, 1, 0);
  EXPECT_EQ(got.result, kFetchGaveUp);
  EXPECT_EQ(got.rowCount, 0);
  EXPECT_EQ(site_->connections(), 10);
}

// A whole "200" answer without the week heading is no page of the market:
// an error or maintenance page must never pass for the market's end.
TEST_F(FetchWeekPageTest, AWholeAnswerWithoutTheWeekHeadingIsTriedAgain) {
  SiteScenario scenario;
  scenario.answerBytes = 10000;  // no page markers at all
  open(scenario);
  client_->pacing.sleepTimeMs = 500;
  Fetch got = fetch(*client_, 11, 1, 0);
  EXPECT_EQ(got.result, kFetchGaveUp);
  EXPECT_EQ(got.rowCount, 0);
  EXPECT_EQ(got.month, 3);  // no heading: the caller's values stay
  EXPECT_EQ(got.day, 14);
  // Nine waits between ten attempts: none after the last.
  std::string expected = kWait50;
  std::vector<uint32_t> waits{500, 50000};
  for (int attempt = 2; attempt <= 9; ++attempt) {
    expected += kWait5;
    waits.insert(waits.end(), {500, 5000});
  }
  waits.push_back(500);
  EXPECT_EQ(got.printed, expected + kGaveUp);
  EXPECT_EQ(recordedSleeps(), waits);
  EXPECT_EQ(site_->connections(), 10);
}

TEST_F(FetchWeekPageTest, TheNoDataPageHasAResultOfItsOwn) {
  SiteContent content;
  content.emptyMarkets = {12};
  open(content, SiteScenario{});
  for (int32_t page : {1, 2}) {
    Fetch got = fetch(*client_, 12, page, 0);
    EXPECT_EQ(got.result, kFetchNoData);
    EXPECT_EQ(got.rowCount, 0);
    EXPECT_EQ(got.printed, "");
  }
  EXPECT_EQ(site_->connections(), 2);
}

TEST_F(FetchWeekPageTest, TenShortAnswersGiveUp) {
  for (int32_t pause : {0, 500}) {
    SiteScenario scenario;
    scenario.shortAnswers = 10;
    scenario.shortAnswerBytes = 0;
    open(scenario);
    client_->pacing.sleepTimeMs = pause;
    Fetch got = fetch(*client_, 11, 1, 0);
    EXPECT_EQ(got.result, -2);
    EXPECT_EQ(got.rowCount, 0);
    EXPECT_EQ(got.month, 3);
    EXPECT_EQ(got.day, 14);
    std::string expected = kWait50;
    for (int i = 0; i < 8; ++i) expected += kWait5;
    EXPECT_EQ(got.printed, expected + kGaveUp);
    std::vector<uint32_t> waits;
    for (int attempt = 0; attempt < 10; ++attempt) {
      if (pause > 0) waits.push_back(500);
      if (attempt < 9) waits.push_back(attempt == 0 ? 50000 : 5000);
    }
    EXPECT_EQ(recordedSleeps(), waits);
    EXPECT_EQ(site_->connections(), 10);
  }
}

TEST_F(FetchWeekPageTest, RefusedConnectionsAreTriedAgainLikeShortAnswers) {
  SiteScenario scenario;
  scenario.shortAnswers = 2;
  scenario.shortAnswerBytes = 100;
  scenario.refuseAfter = 2;
  open(scenario);
  client_->pacing.sleepTimeMs = 500;
  Fetch got = fetch(*client_, 11, 1, 0);
  EXPECT_EQ(got.result, -2);
  EXPECT_EQ(got.rowCount, 0);
  std::string expected = kWait50 + kWait5;
  for (int attempt = 3; attempt <= 9; ++attempt) expected += kConnectFailed + kWait5;
  EXPECT_EQ(got.printed, expected + kConnectFailed + kGaveUp);
  // No pause after a connection that could not be made, only the wait.
  std::vector<uint32_t> waits{500, 50000, 500, 5000};
  for (int attempt = 3; attempt <= 9; ++attempt) waits.push_back(5000);
  EXPECT_EQ(recordedSleeps(), waits);
  EXPECT_EQ(site_->connections(), 2);
}

TEST_F(FetchWeekPageTest, AConnectionClosedBeforeTheHandshakeIsTriedAgain) {
  SiteScenario scenario;
  scenario.hangUps = 1;  // closed before the handshake could finish
  open(scenario);
  client_->pacing.sleepTimeMs = 500;
  Fetch got = fetch(*client_, 11, 1, 0);
  EXPECT_EQ(got.result, 0);
  EXPECT_EQ(got.rowCount, 50);
  EXPECT_EQ(got.printed, kConnectFailed + kWait50);
  EXPECT_EQ(recordedSleeps(), (std::vector<uint32_t>{50000, 500}));
  EXPECT_EQ(client_->socketHandle, platform::kInvalidSocket);
  EXPECT_EQ(client_->tlsConnection, nullptr);
  EXPECT_EQ(site_->connections(), 2);
}

TEST_F(FetchWeekPageTest, ARejectedCertificateFailsAtOnce) {
  const TestCertificates& certificates = sharedTestCertificates();
  TestSite site(SiteContent{}, SiteScenario{});
  ASSERT_TRUE(site.start(certificates.expiredCert, certificates.expiredKey));
  useLocalSite(site.port(), certificates.rootCert);
  QuoteClient client(localSiteAs("localhost"), localPacing());
  client.sleeper = recordSleep;
  Fetch got = fetch(client, 11, 1, 0);
  EXPECT_EQ(got.result, -2);
  EXPECT_EQ(got.printed, "");  // the caller says why, in its own words
  EXPECT_EQ(client.certificateRejected, 1);
  EXPECT_TRUE(recordedSleeps().empty());  // not worth another attempt
  EXPECT_TRUE(site.requests().empty());
  EXPECT_EQ(site.connections(), 1);
}

// A NUL byte is one more byte that is no text: it must not end the page.
TEST_F(FetchWeekPageTest, ANulByteInTheAnswerDoesNotEndThePage) {
  SiteContent content;
  std::vector<FakeStock> stocks = madeUpStocks(3, 11);
  stocks[0].name = std::string("A\0B", 3);
  content.servedStocks[11] = stocks;
  open(content, SiteScenario{});
  Fetch got = fetch(*client_, 11, 1, 0);
  EXPECT_EQ(got.result, 0);
  ASSERT_EQ(got.rowCount, 3);
  EXPECT_STREQ(got.rows[0].name, "A?B");
  EXPECT_EQ(got.rows[2].code, stocks[2].code);
}

// The one test of a stalled answer: it waits for real (a short limit).
TEST_F(FetchWeekPageTest, AStalledAnswerEndsByTheTimeLimitAndIsTriedAgain) {
  SiteScenario scenario;
  scenario.stalls = 1;
  scenario.stallAt = StallPoint::kAfterRequest;
  open(scenario);
  client_->site.timeoutMs = 300;
  Deadline deadline(std::chrono::seconds(5), "the answer's time limit of 300 ms");
  Fetch got = fetch(*client_, 11, 1, 0);
  EXPECT_EQ(got.result, 0);
  EXPECT_EQ(got.rowCount, 50);
  EXPECT_EQ(got.printed, kWait50);
  EXPECT_EQ(recordedSleeps(), std::vector<uint32_t>{50000});
  EXPECT_EQ(site_->connections(), 2);
}

// Every wait on the socket, with the client's clock reading it was
// measured from and the attempt's deadline.
struct SocketWait {
  uint64_t now;
  int timeoutMs;
  uint64_t deadlineMs;
};
const QuoteClient* waitingClient = nullptr;
uint64_t lastClockReading = 0;
std::vector<SocketWait> socketWaits;

uint64_t readClock() { return lastClockReading = platform::monotonicMilliseconds(); }

int recordSocketWait(platform::SocketHandle socketHandle, bool forWriting, int timeoutMs) {
  socketWaits.push_back({lastClockReading, timeoutMs, waitingClient->deadlineMs});
  return platform::waitForSocket(socketHandle, forWriting, timeoutMs);
}

// However the time goes, an attempt lasts no longer than its limit: each
// wait is cut to what is left of it, the last one included.
TEST_F(FetchWeekPageTest, NoWaitRunsPastTheAttemptsDeadline) {
  SiteScenario scenario;
  scenario.faults.push_back(pageFault(1, FaultKind::kDrip, 0, 0, 30));
  open(scenario);
  client_->site.timeoutMs = 300;
  client_->clock = readClock;
  client_->socketWaiter = recordSocketWait;
  waitingClient = client_.get();
  socketWaits.clear();
  Deadline deadline(std::chrono::seconds(5), "the answer's time limit of 300 ms");
  Fetch got = fetch(*client_, 11, 1, 0);
  waitingClient = nullptr;
  EXPECT_EQ(got.result, kFetchRows);  // the drip ran out of time; the retry was whole
  EXPECT_EQ(got.printed, kWait50);
  ASSERT_GT(socketWaits.size(), 3u);
  for (const SocketWait& wait : socketWaits) {
    ASSERT_NE(wait.deadlineMs, 0u);
    EXPECT_GT(wait.timeoutMs, 0);
    EXPECT_LE(wait.now + static_cast<uint64_t>(wait.timeoutMs), wait.deadlineMs);
  }
}

// A clock that stands still but for one jump past the attempt's deadline,
// made right after the first wait for the answer: the time runs out between
// two waits, as when the machine is suspended or starved of time.
uint64_t frozenNow = 0;
bool jumpPending = false;

uint64_t readFrozenClock() { return frozenNow; }

int waitThenJumpPastTheDeadline(platform::SocketHandle socketHandle, bool forWriting,
                                int timeoutMs) {
  socketWaits.push_back({frozenNow, timeoutMs, waitingClient->deadlineMs});
  // The clock says the time is up: a wait asked for now, however long, ends
  // at once, so that a client that asks anyway fails here and never hangs.
  if (frozenNow >= waitingClient->deadlineMs) return 0;
  int ready = platform::waitForSocket(socketHandle, forWriting, timeoutMs);
  if (jumpPending && SSL_is_init_finished(waitingClient->tlsConnection)) {
    jumpPending = false;
    frozenNow = waitingClient->deadlineMs + 1;
  }
  return ready;
}

// Time that runs out between two waits ends the attempt: no wait, not even
// one of no length, starts after the deadline. The dripped answer needs
// many more waits than the one before the jump.
TEST_F(FetchWeekPageTest, NoWaitStartsOnceTheAttemptsTimeHasRunOut) {
  SiteScenario scenario;
  scenario.faults.push_back(pageFault(1, FaultKind::kDrip, 0, 0, 30));
  open(scenario);
  client_->site.timeoutMs = 2000;
  frozenNow = 1000000;
  jumpPending = true;
  client_->clock = readFrozenClock;
  client_->socketWaiter = waitThenJumpPastTheDeadline;
  waitingClient = client_.get();
  socketWaits.clear();
  Deadline deadline(std::chrono::seconds(10), "an attempt whose time ran out");
  Fetch got = fetch(*client_, 11, 1, 0);
  waitingClient = nullptr;
  // The first attempt reached its answer, and failed there; the retry was
  // whole.
  ASSERT_FALSE(jumpPending);
  EXPECT_EQ(got.result, kFetchRows);
  EXPECT_EQ(got.printed, kWait50);
  EXPECT_EQ(recordedSleeps(), std::vector<uint32_t>{50000});
  EXPECT_EQ(site_->connections(), 2);
  for (const SocketWait& wait : socketWaits) {
    EXPECT_LT(wait.now, wait.deadlineMs) << "a wait of " << wait.timeoutMs << " ms";
    EXPECT_GT(wait.timeoutMs, 0);
    EXPECT_LE(wait.now + static_cast<uint64_t>(wait.timeoutMs), wait.deadlineMs);
  }
}

}  // namespace
