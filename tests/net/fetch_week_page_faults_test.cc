// What a download does when its page misbehaves the way real networks and
// busy sites do: each fault once (the next attempt brings the page whole)
// and every time (the download gives up, and says so).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "net/local_site.h"
#include "net/quote_client.h"
#include "support/deadline.h"
#include "support/page_generator.h"

namespace {

const std::string kWait50 = utf8ToShiftJis("50秒待機");
const std::string kWait5 = utf8ToShiftJis("5秒待機");
const std::string kGaveUp = utf8ToShiftJis("取得不能\n");
const std::string kConnectFailed = utf8ToShiftJis("接続失敗\n");

struct FaultCase {
  const char* what;
  PageFault fault;
  bool noContentLength = false;
  bool beforeTheRequest = false;  // a failed connection, which the client reports
};

const FaultCase kFaults[] = {
    {"refused", pageFault(1, FaultKind::kRefuse), false, true},
    {"handshake never finished", pageFault(1, FaultKind::kStallHandshake), false, true},
    {"cut after 15,000 bytes", pageFault(1, FaultKind::kCut, 15000)},
    {"cut after 40,000 bytes", pageFault(1, FaultKind::kCut, 40000)},
    {"cut after 40,000 bytes, closed properly", pageFault(1, FaultKind::kCutWithClose, 40000)},
    {"cut after 40,000 bytes, no length", pageFault(1, FaultKind::kCut, 40000), true},
    {"reset after 40,000 bytes", pageFault(1, FaultKind::kReset, 40000)},
    {"dripping a byte every 20 ms", pageFault(1, FaultKind::kDrip, 0, 0, 20)},
    {"status 503 with a 50 KB error page", pageFault(1, FaultKind::kStatus, 50000, 503)},
    {"status 404 with a 50 KB error page", pageFault(1, FaultKind::kStatus, 50000, 404)},
    {"20 KB of binary garbage", pageFault(1, FaultKind::kGarbage, 20000)},
};

struct Outcome {
  int32_t result;
  int32_t rowCount;
  std::string printed;
};

class FetchWeekPageFaultsTest : public testing::TestWithParam<FaultCase> {
 protected:
  Outcome fetchWith(PageFault fault) {
    const FaultCase& c = GetParam();
    SiteScenario scenario;
    scenario.faults.push_back(fault);
    scenario.omitContentLength = c.noContentLength;
    TestSite site(SiteContent{}, scenario);
    EXPECT_TRUE(startLocalSite(site));
    refusingSite() = fault.kind == FaultKind::kRefuse && fault.times == 1 ? &site : nullptr;
    QuoteSite quoteSite = localSite();
    // Short, so that stalls and drips end soon; long enough for a whole page.
    bool waitsOut = fault.kind == FaultKind::kStallHandshake || fault.kind == FaultKind::kDrip;
    quoteSite.timeoutMs = waitsOut ? 400 : 5000;
    QuoteClient client(quoteSite, localPacing());
    client.sleeper = sleepAndListenAgain;

    Outcome outcome{};
    std::vector<QuoteRow> rows;
    int32_t month = 1, day = 1;
    testing::internal::CaptureStdout();
    {
      Deadline deadline(std::chrono::seconds(25),
                        std::string("the attempt's time limit, ") + c.what);
      outcome.result = client.fetchWeekPage(11, 1, 0, &month, &day, &outcome.rowCount, rows);
    }
    outcome.printed = testing::internal::GetCapturedStdout();
    refusingSite() = nullptr;
    return outcome;
  }
};

TEST_P(FetchWeekPageFaultsTest, OnceIsTriedAgainAndThePageArrivesWhole) {
  PageFault once = GetParam().fault;
  once.times = 1;
  Outcome got = fetchWith(once);
  EXPECT_EQ(got.result, 0);
  EXPECT_EQ(got.rowCount, 50);
  EXPECT_EQ(got.printed, (GetParam().beforeTheRequest ? kConnectFailed : "") + kWait50);
  EXPECT_EQ(recordedSleeps(), std::vector<uint32_t>{50000});
}

TEST_P(FetchWeekPageFaultsTest, EveryTimeGivesUpAfterTenAttempts) {
  PageFault always = GetParam().fault;
  always.times = -1;
  Outcome got = fetchWith(always);
  EXPECT_EQ(got.result, -2);
  EXPECT_EQ(got.rowCount, 0);
  std::string failed = GetParam().beforeTheRequest ? kConnectFailed : "";
  std::string expected = failed + kWait50;
  for (int attempt = 2; attempt <= 10; ++attempt) expected += failed + kWait5;
  EXPECT_EQ(got.printed, expected + kGaveUp);
  std::vector<uint32_t> waits{50000};
  for (int attempt = 2; attempt <= 10; ++attempt) waits.push_back(5000);
  EXPECT_EQ(recordedSleeps(), waits);
}

INSTANTIATE_TEST_SUITE_P(Faults, FetchWeekPageFaultsTest, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                           return caseName(info.param.what);
                         });

// Without a length, a page that the server ended with the closing alert
// is taken as it came: the alert is the server's word that it is whole.
TEST(FetchWeekPageFaultsTest, WithoutALengthAProperlyClosedAnswerIsTakenAsItCame) {
  SiteContent content;
  content.paddingBytes = 0;
  SiteScenario scenario;
  scenario.omitContentLength = true;
  scenario.faults.push_back(PageFault{1, FaultKind::kCutWithClose, -1, 12000});
  TestSite site(content, scenario);
  ASSERT_TRUE(startLocalSite(site));
  QuoteClient client(localSite(), localPacing());
  client.sleeper = recordSleep;
  std::vector<QuoteRow> rows;
  int32_t month = 1, day = 1, rowCount = 0;
  testing::internal::CaptureStdout();
  int32_t result = client.fetchWeekPage(11, 1, 0, &month, &day, &rowCount, rows);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(result, 0);
  EXPECT_GT(rowCount, 0);
  EXPECT_LT(rowCount, 50);
  EXPECT_EQ(site.connections(), 1);
}

}  // namespace
