// The market job with the real quote client against the local test site,
// when one page of a five-page market misbehaves: once (the retry brings it
// whole, the file is complete) and every time (last run's file is kept).
// The market's last page is short, so that the page after it ends the
// market at once: only the page a case is about is asked for again.
#include "output/market_job_services.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "config/market_table.h"
#include "net/local_site.h"
#include "support/deadline.h"
#include "support/page_generator.h"
#include "support/temp_dir.h"
#include "support/test_proxy.h"

namespace {

// The real services, on the day the tests' week was fetched.
class LocalSiteServices : public QuoteSiteServices {
 public:
  using QuoteSiteServices::QuoteSiteServices;
  LocalDate today() override { return {2025, 6, 14}; }
};

struct JobRun {
  int32_t result;
  std::string out;
  std::string err;
  MarketOutcome outcome;
  int pageRequests;  // requests with a page number the site answered
};

// `week`: the week of the site's pages, which every page had states.
MarketOutcome outcomeOf(MarketFailure failure, int32_t pages, int32_t rows,
                        const std::string& fileName, bool oldFileKept,
                        LocalDate week = {2025, 6, 13}) {
  MarketOutcome outcome;
  outcome.week = week;
  outcome.failure = failure;
  outcome.pages = pages;
  outcome.rows = rows;
  outcome.fileName = fileName;
  outcome.oldFileKept = oldFileKept;
  return outcome;
}

struct FaultCase {
  const char* what;
  PageFault fault;  // on page 3
  bool beforeTheRequest;
  bool noContentLength = false;
  size_t chunkBytes = 0;  // every answer chunked in chunks of this size
};

const FaultCase kFaults[] = {
    {"refused", pageFault(3, FaultKind::kRefuse), true},
    {"handshake never finished", pageFault(3, FaultKind::kStallHandshake), true},
    {"cut after 15,000 bytes", pageFault(3, FaultKind::kCut, 15000), false},
    {"cut after 40,000 bytes", pageFault(3, FaultKind::kCut, 40000), false},
    {"reset after 40,000 bytes", pageFault(3, FaultKind::kReset, 40000), false},
    {"dripping", pageFault(3, FaultKind::kDrip, 0, 0, 20), false},
    {"status 503", pageFault(3, FaultKind::kStatus, 50000, 503), false},
    {"binary garbage", pageFault(3, FaultKind::kGarbage, 20000), false},
    {"a maintenance page", pageFault(3, FaultKind::kMaintenance, 60000), false},
    {"a maintenance page without length", pageFault(3, FaultKind::kMaintenance, 60000), false,
     true},
    {"cut inside a row, no length, closed properly", pageFault(3, FaultKind::kCutWithClose, 35000),
     false, true},
    {"chunked, cut mid-chunk", pageFault(3, FaultKind::kCutWithClose, 30000), false, false, 4096},
    {"chunked, a malformed chunk line", pageFault(3, FaultKind::kBadChunkLine, 25000), false, false,
     4096},
};

class MarketJobServicesFileTest : public testing::Test {
 protected:
  // Runs `market` against a site of 240 stocks per market (five pages, the
  // last of 40 rows)
  // that behaves as `scenario` says, writing into `into` (the test's folder
  // unless given).
  JobRun run(int market, const SiteScenario& scenario, const TempDir* into = nullptr) {
    TestSite site(content, scenario);
    EXPECT_TRUE(startLocalSite(site));
    bool refuseOnce = !scenario.faults.empty() && scenario.faults[0].kind == FaultKind::kRefuse &&
                      scenario.faults[0].times == 1;
    refusingSite() = refuseOnce ? &site : nullptr;
    QuoteSite quoteSite = localSite();
    quoteSite.timeoutMs = 400;
    LocalSiteServices services(quoteSite, localPacing(), sleepAndListenAgain);
    std::string folder = (into != nullptr ? into : &dir)->path() + "/";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    JobRun outcome{};
    {
      Deadline deadline(std::chrono::seconds(30), "a market job against a misbehaving site");
      outcome.result =
          runMarketJob(services, marketTable[market], 0, folder.c_str(), &outcome.outcome);
    }
    outcome.err = testing::internal::GetCapturedStderr();
    outcome.out = testing::internal::GetCapturedStdout();
    outcome.pageRequests = site.pageAnswers();
    refusingSite() = nullptr;
    return outcome;
  }

  std::vector<std::string> files() const { return dir.fileNames(); }

  // The file of `name` that a run without faults writes.
  std::string cleanFile(int market, const std::string& name) {
    TempDir clean;
    run(market, SiteScenario{}, &clean);
    return clean.read(name);
  }

  TempDir dir;
  SiteContent content = fivePages();

 private:
  static SiteContent fivePages() {
    SiteContent fivePages;
    fivePages.stocksPerMarket = 240;
    fivePages.paddingBytes = 20000;
    return fivePages;
  }
};

// The same runs, for each fault of the table.
class MarketJobServicesTest : public MarketJobServicesFileTest,
                              public testing::WithParamInterface<FaultCase> {};

const char kPrimeFile[] = "20250613t.csv";
const char kScannerFile[] = "W250613.DAT";
const char kOldFile[] = "last run's complete file of the week\r\n";

TEST_P(MarketJobServicesTest, OnceTheRetryCompletesTheFile) {
  PageFault once = GetParam().fault;
  once.times = 1;
  SiteScenario scenario;
  scenario.omitContentLength = GetParam().noContentLength;
  scenario.chunkBytes = GetParam().chunkBytes;
  scenario.faults.push_back(once);
  dir.write(kPrimeFile, kOldFile);

  JobRun got = run(1, scenario);

  std::string failed = GetParam().beforeTheRequest ? utf8ToShiftJis("接続失敗\n") : "";
  EXPECT_EQ(got.result, 0);
  EXPECT_EQ(got.out, failed + utf8ToShiftJis("50秒待機"));
  EXPECT_EQ(got.err, utf8ToShiftJis("プライム.....end\n"));
  EXPECT_EQ(got.outcome, outcomeOf(MarketFailure::kNone, 5, 240, dir.file(kPrimeFile), false));
  EXPECT_EQ(files(), std::vector<std::string>{kPrimeFile});
  EXPECT_EQ(dir.read(kPrimeFile), cleanFile(1, kPrimeFile));
}

TEST_P(MarketJobServicesTest, EveryTimeTheOldFileIsKept) {
  PageFault always = GetParam().fault;
  always.times = -1;
  SiteScenario scenario;
  scenario.omitContentLength = GetParam().noContentLength;
  scenario.chunkBytes = GetParam().chunkBytes;
  scenario.faults.push_back(always);
  dir.write(kPrimeFile, kOldFile);

  JobRun got = run(1, scenario);

  std::string failed = GetParam().beforeTheRequest ? utf8ToShiftJis("接続失敗\n") : "";
  std::string waits = failed + utf8ToShiftJis("50秒待機");
  for (int attempt = 2; attempt <= 9; ++attempt) waits += failed + utf8ToShiftJis("5秒待機");
  EXPECT_EQ(got.result, -1);
  EXPECT_EQ(got.out, waits + failed + utf8ToShiftJis("取得不能\n取得失敗のため") + dir.file(kPrimeFile) +
                         utf8ToShiftJis("を更新しません\n"));
  EXPECT_EQ(got.err, utf8ToShiftJis("プライム..end\n"));
  // Ten failed attempts, whatever failed in them, are no rejected
  // certificate; ten that never connected are a site out of reach.
  MarketFailure failure =
      GetParam().beforeTheRequest ? MarketFailure::kUnreachable : MarketFailure::kGaveUp;
  EXPECT_EQ(got.outcome, outcomeOf(failure, 2, 100, dir.file(kPrimeFile), true));
  EXPECT_EQ(files(), std::vector<std::string>{kPrimeFile});
  EXPECT_EQ(dir.read(kPrimeFile), kOldFile);
}

INSTANTIATE_TEST_SUITE_P(Faults, MarketJobServicesTest, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                           return caseName(info.param.what);
                         });

TEST_F(MarketJobServicesFileTest, TheScannerFileOfAPairWithAFailedPageIsKept) {
  SiteScenario scenario;
  scenario.faults.push_back(PageFault{3, FaultKind::kCut, -1, 40000});
  dir.write(kScannerFile, kOldFile);

  JobRun got = run(6, scenario);

  EXPECT_EQ(got.result, -1);
  EXPECT_EQ(got.err, utf8ToShiftJis("スキャナ互換データ..end\n"));
  std::string tail = utf8ToShiftJis("取得不能\n取得失敗のため") + dir.file(kScannerFile) +
                     utf8ToShiftJis("を更新しません\n");
  ASSERT_GE(got.out.size(), tail.size());
  EXPECT_EQ(got.out.substr(got.out.size() - tail.size()), tail);
  EXPECT_EQ(files(), std::vector<std::string>{kScannerFile});
  EXPECT_EQ(dir.read(kScannerFile), kOldFile);
}

TEST_F(MarketJobServicesFileTest, ASiteThatRepeatsItsLastPageEndsTheMarketThere) {
  SiteScenario scenario;
  scenario.repeatLastPage = true;

  JobRun got = run(1, scenario);

  // The repeat is asked for once more after the first retry wait: a cache
  // that lagged once would have sent the real page then.
  EXPECT_EQ(got.result, 0);
  EXPECT_EQ(got.out, utf8ToShiftJis("50秒待機"));
  EXPECT_EQ(got.err, utf8ToShiftJis("プライム.....end\n"));
  EXPECT_EQ(dir.read(kPrimeFile), cleanFile(1, kPrimeFile));
}

// A cache that lagged once: page 3 comes as page 2 again, then as itself.
TEST_F(MarketJobServicesFileTest, APageRepeatedOnceIsAskedForAgainAndTheFileIsWhole) {
  PageFault lagged = pageFault(3, FaultKind::kServePage);
  lagged.otherPage = 2;
  SiteScenario scenario;
  scenario.faults.push_back(lagged);
  dir.write(kPrimeFile, kOldFile);

  JobRun got = run(1, scenario);

  EXPECT_EQ(got.result, 0);
  EXPECT_EQ(got.out, utf8ToShiftJis("50秒待機"));
  EXPECT_EQ(got.err, utf8ToShiftJis("プライム.....end\n"));
  EXPECT_EQ(files(), std::vector<std::string>{kPrimeFile});
  EXPECT_EQ(dir.read(kPrimeFile), cleanFile(1, kPrimeFile));
}

// The site moves to the next week after answering pages 1 and 2: the market
// is fetched again from page 1 and its file holds the new week whole, under
// the new week's name; the file of the week before is not touched.
TEST_F(MarketJobServicesFileTest, AWeekThatChangesMidMarketIsFetchedAgainWhole) {
  SiteScenario scenario;
  scenario.weekMovesAfterAnswers = {2};
  dir.write(kPrimeFile, kOldFile);

  JobRun got = run(1, scenario);

  const char kNextWeekFile[] = "20250620t.csv";
  EXPECT_EQ(got.result, 0);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, utf8ToShiftJis("プライム.......end\n"));  // 2 pages, then 5 again
  EXPECT_EQ(files(), (std::vector<std::string>{kPrimeFile, kNextWeekFile}));
  EXPECT_EQ(dir.read(kPrimeFile), kOldFile);
  content = nextWeek(content);
  EXPECT_EQ(dir.read(kNextWeekFile), cleanFile(1, kNextWeekFile));
}

// The first `rows` rows of a CSV file: its header and the lines after it.
std::string firstRows(const std::string& file, int rows) {
  size_t end = 0;
  for (int line = 0; line <= rows; ++line) end = file.find('\n', end) + 1;
  return file.substr(0, end);
}

// An empty page after a full one is asked for once more, after the
// client's first retry wait with its message; a second empty answer ends
// the market there.
TEST_F(MarketJobServicesFileTest, AnEmptyPageAfterAFullOneIsAskedForOnceMore) {
  PageFault noDataOnce = pageFault(3, FaultKind::kNoData);
  PageFault noDataAlways = noDataOnce;
  noDataAlways.times = -1;
  struct Case {
    const char* what;
    int stocks;
    std::vector<PageFault> faults;
    int pageRequests;
    int32_t pages, rows;
  };
  const Case cases[] = {
      // Pages 1 to 5, the empty page 6 twice.
      {"the market's last page full", 250, {}, 7, 5, 250},
      // Pages 1, 2, 3 twice, 4, 5 and the page after the short page 5.
      {"the no-data page once after a full page", 240, {noDataOnce}, 7, 5, 240},
      // Pages 1, 2 and 3 twice: the market ends after page 2.
      {"the no-data page every time after a full page", 240, {noDataAlways}, 4, 2, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : files()) std::remove(dir.file(name).c_str());
    content.stocksPerMarket = c.stocks;
    SiteScenario scenario;
    scenario.faults = c.faults;

    JobRun got = run(1, scenario);

    EXPECT_EQ(got.result, 0);
    EXPECT_EQ(got.out, utf8ToShiftJis("50秒待機"));
    EXPECT_EQ(got.err, utf8ToShiftJis("プライム") + std::string(c.pages, '.') + "end\n");
    EXPECT_EQ(got.pageRequests, c.pageRequests);
    EXPECT_EQ(got.outcome,
              outcomeOf(MarketFailure::kNone, c.pages, c.rows, dir.file(kPrimeFile), false));
    EXPECT_EQ(files(), std::vector<std::string>{kPrimeFile});
    EXPECT_EQ(dir.read(kPrimeFile), firstRows(cleanFile(1, kPrimeFile), c.rows));
  }
}

TEST_F(MarketJobServicesFileTest, AWeekThatChangesTwiceFailsTheMarket) {
  SiteScenario scenario;
  scenario.weekMovesAfterAnswers = {2, 4};
  dir.write(kPrimeFile, kOldFile);

  JobRun got = run(1, scenario);

  // The second run began the next week's file on its page 1, where there
  // was none: the reason, then that none was made.
  EXPECT_EQ(got.result, -1);
  EXPECT_EQ(got.out, utf8ToShiftJis("週が2度変わりました\n取得失敗のため") +
                         dir.file("20250620t.csv") + utf8ToShiftJis("は作りませんでした\n"));
  EXPECT_EQ(got.err, utf8ToShiftJis("プライム...end\n"));
  EXPECT_EQ(files(), std::vector<std::string>{kPrimeFile});
  EXPECT_EQ(dir.read(kPrimeFile), kOldFile);
}

// What page 1 can be, besides the market's first page.
TEST_F(MarketJobServicesFileTest, FirstPages) {
  std::string waits = utf8ToShiftJis("50秒待機");
  for (int attempt = 2; attempt <= 9; ++attempt) waits += utf8ToShiftJis("5秒待機");
  PageFault maintenance = pageFault(1, FaultKind::kMaintenance, 60000);
  maintenance.times = -1;
  PageFault unknownLayout = pageFault(1, FaultKind::kUnknownLayout);
  unknownLayout.times = -1;
  struct Case {
    const char* what;
    PageFault fault;
    bool noData;
    int32_t result;
    std::string out;
  } cases[] = {
      {"a maintenance page every time", maintenance, false, -1,
       waits + utf8ToShiftJis("取得不能\n")},
      {"a layout the program does not read", unknownLayout, false, -1,
       utf8ToShiftJis("表の形式が読めません\n")},
      {"the site's no-data page", PageFault{}, true, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SiteScenario scenario;
    if (!c.noData) scenario.faults.push_back(c.fault);
    content.emptyMarkets = c.noData ? std::vector<int>{11} : std::vector<int>{};
    dir.write(kPrimeFile, kOldFile);

    JobRun got = run(1, scenario);

    EXPECT_EQ(got.result, c.result);
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.err, utf8ToShiftJis("プライムend\n"));
    EXPECT_EQ(files(), std::vector<std::string>{kPrimeFile});
    EXPECT_EQ(dir.read(kPrimeFile), kOldFile);
  }
}

// The markets of one run share its context, and each market's client
// takes over the session and the buffers of the one before: only the run's
// first handshake is a full one, and every file is whole.
TEST(MarketJobServicesRunTest, TheNextMarketResumesTheSessionOfTheLast) {
  SiteContent content;
  content.stocksPerMarket = 60;  // two pages, then the one that ends the market
  TestSite site(content, SiteScenario{});
  ASSERT_TRUE(startLocalSite(site));
  ssl_ctx_st* runContext = makeSiteTlsContext(localSite().caFile);
  ASSERT_NE(runContext, nullptr);
  TempDir dir;
  std::string folder = dir.path() + "/";
  {
    LocalSiteServices services(localSite(), localPacing(), recordSleep, runContext);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    MarketOutcome prime;
    MarketOutcome standard;
    EXPECT_EQ(runMarketJob(services, marketTable[1], 0, folder.c_str(), &prime), 0);
    EXPECT_EQ(runMarketJob(services, marketTable[2], 0, folder.c_str(), &standard), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(prime.rows, 60);
    EXPECT_EQ(standard.rows, 60);
  }
  EXPECT_EQ(site.handshakes(), 6);
  EXPECT_EQ(site.resumedHandshakes(), 5);
  EXPECT_EQ(dir.fileNames(), (std::vector<std::string>{"20250613s.csv", "20250613t.csv"}));
  releaseSiteTlsContext(runContext);
}

// Prime's job with a client of `quoteSite`, writing into `dir`, with its
// console captured.
JobRun runPrimeJob(const QuoteSite& quoteSite, const TempDir& dir) {
  LocalSiteServices services(quoteSite, localPacing(), recordSleep);
  std::string folder = dir.path() + "/";
  JobRun got{};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  got.result = runMarketJob(services, marketTable[1], 0, folder.c_str(), &got.outcome);
  got.err = testing::internal::GetCapturedStderr();
  got.out = testing::internal::GetCapturedStdout();
  return got;
}

// The real client says why it could not reach the site when trying again
// would not mend it, and the console says it in the words of the run log:
// a host not found, a certificate the site's chain fails, a cafile that
// cannot be read (missing, or no certificates in it) each have their own.
// The market's block ends with "end" whatever the reason.
TEST(MarketJobServicesSourceTest, TheClientSaysWhyItCouldNotConnect) {
  const TestCertificates& certificates = sharedTestCertificates();
  TempDir files;
  files.write("notes.txt", "not a certificate\n");
  struct Case {
    const char* what;
    std::string host;
    std::string cert, key;
    std::string caFile;  // empty: the test root
    MarketFailure failure;
    std::string out;
    std::string detail;
  };
  const Case cases[] = {
      {"a host name that cannot be looked up", "", certificates.localhostCert,
       certificates.localhostKey, "", MarketFailure::kHostNotFound,
       utf8ToShiftJis("接続失敗（ホスト名が見つかりません）\n"), ""},
      {"an expired certificate", "localhost", certificates.expiredCert, certificates.expiredKey, "",
       MarketFailure::kCertificateRejected, utf8ToShiftJis("接続失敗（証明書を確認できません）\n"),
       ""},
      {"another host's certificate", "localhost", certificates.otherHostCert,
       certificates.otherHostKey, "", MarketFailure::kCertificateRejected,
       utf8ToShiftJis("接続失敗（証明書を確認できません）\n"), ""},
      {"a cafile that is not there", "localhost", certificates.localhostCert,
       certificates.localhostKey, files.file("missing.pem"), MarketFailure::kCaFileUnreadable,
       utf8ToShiftJis("証明書ファイル") + files.file("missing.pem") +
           utf8ToShiftJis("を読めません\n"),
       files.file("missing.pem")},
      {"a cafile without certificates", "localhost", certificates.localhostCert,
       certificates.localhostKey, files.file("notes.txt"), MarketFailure::kCaFileUnreadable,
       utf8ToShiftJis("証明書ファイル") + files.file("notes.txt") +
           utf8ToShiftJis("を読めません\n"),
       files.file("notes.txt")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestSite site(SiteContent{}, SiteScenario{});
    ASSERT_TRUE(site.start(c.cert, c.key));
    useLocalSite(site.port(), c.caFile.empty() ? certificates.rootCert : c.caFile);
    TempDir dir;
    dir.write(kPrimeFile, kOldFile);
    JobRun got = runPrimeJob(localSiteAs(c.host.c_str()), dir);

    MarketOutcome expected = outcomeOf(c.failure, 0, 0, "", false, {});
    expected.detail = c.detail;
    EXPECT_EQ(got.result, -1);
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.err, utf8ToShiftJis("プライムend\n"));
    EXPECT_EQ(got.outcome, expected);
    EXPECT_TRUE(recordedSleeps().empty());  // failed at once
    EXPECT_EQ(dir.read(kPrimeFile), kOldFile);
  }
}

// A proxy that refuses the credentials fails the market at once, in its
// own words, naming the proxy and where it came from (never the password),
// and leaves the old file as it was.
TEST(MarketJobServicesSourceTest, CredentialsTheProxyRefusesFailTheMarketAtOnce) {
  TestSite site(SiteContent{}, SiteScenario{});
  ASSERT_TRUE(startLocalSite(site));
  ProxyScenario scenario;
  scenario.user = "tester";
  scenario.password = "right";
  TestProxy proxy(scenario);
  ASSERT_TRUE(proxy.start());
  QuoteSite quoteSite = localSite();
  quoteSite.proxy.host = "127.0.0.1";
  quoteSite.proxy.port = proxy.port();
  quoteSite.proxy.user = "tester";
  quoteSite.proxy.password = "wrong";
  quoteSite.proxy.origin = "https_proxy";
  TempDir dir;
  dir.write(kPrimeFile, kOldFile);
  JobRun got = runPrimeJob(quoteSite, dir);

  const std::string where = "127.0.0.1:" + std::to_string(proxy.port());
  MarketOutcome expected = outcomeOf(MarketFailure::kProxyAuthFailed, 0, 0, "", false, {});
  expected.detail = where;
  expected.detailOrigin = "https_proxy";
  EXPECT_EQ(got.result, -1);
  EXPECT_EQ(got.out, utf8ToShiftJis("プロキシ認証失敗（" + where + "、https_proxy）\n"));
  EXPECT_EQ(got.err, utf8ToShiftJis("プライムend\n"));
  EXPECT_EQ(got.outcome, expected);
  EXPECT_TRUE(recordedSleeps().empty());
  EXPECT_EQ(proxy.connections(), 1);
  EXPECT_EQ(site.connections(), 0);
  EXPECT_EQ(dir.read(kPrimeFile), kOldFile);
}

}  // namespace
