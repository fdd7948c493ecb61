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
  size_t chunkBytes = 0;          // every answer chunked in chunks of this size
  // Wine's sockets now and then end a connection that its site reset with
  // a plain close, which the client cannot tell from the server's end.
  bool needsTrueResets = false;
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
    {"a maintenance page", pageFault(1, FaultKind::kMaintenance, 60000)},
    {"a maintenance page without length", pageFault(1, FaultKind::kMaintenance, 60000), true},
    // What a page script that dies mid-page leaves: a proper close, no length.
    {"cut inside a row, no length, closed properly", pageFault(1, FaultKind::kCutWithClose, 140500),
     true},
    {"whole, then reset", pageFault(1, FaultKind::kReset, 1LL << 40), false, false, 0, true},
    {"whole, then held open past the time limit", pageFault(1, FaultKind::kHoldOpen)},
    {"chunked, cut mid-chunk, closed properly", pageFault(1, FaultKind::kCutWithClose, 70000),
     false, false, 4096},
    {"chunked, a malformed chunk line", pageFault(1, FaultKind::kBadChunkLine, 50000), false, false,
     4096},
};

struct Outcome {
  int32_t result;
  int32_t rowCount;
  std::string printed;
};

class FetchWeekPageFaultsTest : public testing::TestWithParam<FaultCase> {
 protected:
  void SetUp() override {
#ifdef _WIN32
    if (GetParam().needsTrueResets) GTEST_SKIP() << "the site's reset may arrive as a close";
#endif
  }

  Outcome fetchWith(PageFault fault) {
    const FaultCase& c = GetParam();
    SiteScenario scenario;
    scenario.faults.push_back(fault);
    scenario.omitContentLength = c.noContentLength;
    scenario.chunkBytes = c.chunkBytes;
    TestSite site(SiteContent{}, scenario);
    EXPECT_TRUE(startLocalSite(site));
    refusingSite() = fault.kind == FaultKind::kRefuse && fault.times == 1 ? &site : nullptr;
    QuoteSite quoteSite = localSite();
    // Short, so that stalls and drips end soon; long enough for a whole page.
    bool waitsOut = fault.kind == FaultKind::kStallHandshake || fault.kind == FaultKind::kDrip ||
                    fault.kind == FaultKind::kHoldOpen;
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
  // Nine waits between the ten attempts, none after the last.
  std::string expected = failed + kWait50;
  for (int attempt = 2; attempt <= 9; ++attempt) expected += failed + kWait5;
  EXPECT_EQ(got.printed, expected + failed + kGaveUp);
  std::vector<uint32_t> waits{50000};
  for (int attempt = 2; attempt <= 9; ++attempt) waits.push_back(5000);
  EXPECT_EQ(recordedSleeps(), waits);
}

INSTANTIATE_TEST_SUITE_P(Faults, FetchWeekPageFaultsTest, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                           return caseName(info.param.what);
                         });

// Many servers end an answer by closing the connection without the TLS
// close: a page that arrived whole is taken as it is, at once, whether its
// length or its closing tag tells that it is whole. Taken for a failure, it
// would fail every attempt at such a site, and every market would end
// unfetched.
TEST(FetchWeekPageFaultsTest, AWholePageEndedByAPlainCloseIsTakenAtOnce) {
  const struct {
    const char* what;
    bool noContentLength;
  } cases[] = {{"with Content-Length", false}, {"no length, ended by </html>", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SiteScenario scenario;
    // A cut past the answer's end: all of it, then the socket closes.
    PageFault plainClose = pageFault(1, FaultKind::kCut, 1LL << 40);
    plainClose.times = -1;
    scenario.faults.push_back(plainClose);
    scenario.omitContentLength = c.noContentLength;
    TestSite site(SiteContent{}, scenario);
    ASSERT_TRUE(startLocalSite(site));
    QuoteClient client(localSite(), localPacing());
    client.sleeper = recordSleep;
    std::vector<QuoteRow> rows;
    int32_t month = 1, day = 1, rowCount = 0;
    testing::internal::CaptureStdout();
    int32_t result;
    {
      Deadline deadline(std::chrono::seconds(25), std::string("a plain close, ") + c.what);
      result = client.fetchWeekPage(11, 1, 0, &month, &day, &rowCount, rows);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(result, kFetchRows);
    EXPECT_EQ(rowCount, 50);
    EXPECT_EQ(month, 6);
    EXPECT_EQ(day, 13);
    EXPECT_TRUE(recordedSleeps().empty());
    EXPECT_EQ(site.requests().size(), 1u);
    EXPECT_EQ(site.connections(), 1);
  }
}

// A chunked page is joined before it is read: chunk edges inside a name, a
// price and a volume change nothing of the rows, and a Content-Length beside
// the chunks is ignored.
TEST(FetchWeekPageFaultsTest, AChunkedPageGivesTheRowsOfThePlainOne) {
  SiteContent content;
  const std::string page = sitePage(content, 11, 0, 1);
  const std::vector<FakeStock> stocks = sitePageStocks(content, 11, 0, 1);
  std::vector<size_t> edges;
  edges.push_back(page.find(">" + stocks[3].name + "</a>") + 4);  // inside a name
  edges.push_back(page.find(stocks[7].cells[1]) + 1);              // inside a price
  edges.push_back(page.find(stocks[20].cells[8]) + 2);             // inside a volume
  for (size_t edge : edges) ASSERT_NE(edge, std::string::npos + 4);

  auto fetchPage = [&](const SiteScenario& scenario) {
    TestSite site(content, scenario);
    EXPECT_TRUE(startLocalSite(site));
    QuoteClient client(localSite(), localPacing());
    client.sleeper = recordSleep;
    std::vector<QuoteRow> rows;
    int32_t month = 1, day = 1, rowCount = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(client.fetchWeekPage(11, 1, 0, &month, &day, &rowCount, rows), kFetchRows);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(site.connections(), 1);
    EXPECT_EQ(month, 6);
    EXPECT_EQ(day, 13);
    return rows;
  };
  const std::vector<QuoteRow> plain = fetchPage(SiteScenario{});
  ASSERT_EQ(plain.size(), 50u);

  struct Case {
    const char* what;
    size_t chunkBytes;
    std::vector<size_t> edges;
    long long contentLength;
  } cases[] = {
      {"chunks of 4 KB", 4096, {}, -1},
      {"edges inside a name, a price and a volume", 0, edges, -1},
      {"a wrong Content-Length beside the chunks", 4096, {}, 1234},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SiteScenario scenario;
    scenario.chunkBytes = c.chunkBytes;
    scenario.chunkEdges = c.edges;
    scenario.chunkedContentLength = c.contentLength;
    std::vector<QuoteRow> rows = fetchPage(scenario);
    ASSERT_EQ(rows.size(), plain.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(plain[i].code);
      EXPECT_STREQ(rows[i].code, plain[i].code);
      EXPECT_STREQ(rows[i].name, plain[i].name);
      EXPECT_EQ(rows[i].open, plain[i].open);
      EXPECT_EQ(rows[i].high, plain[i].high);
      EXPECT_EQ(rows[i].low, plain[i].low);
      EXPECT_EQ(rows[i].close, plain[i].close);
      EXPECT_EQ(rows[i].per, plain[i].per);
      EXPECT_EQ(rows[i].dividend, plain[i].dividend);
      EXPECT_EQ(rows[i].volume, plain[i].volume);
    }
  }
}

}  // namespace
