// One attempt at a weekly page without a word, a pause or a retry, as the
// set-up check makes it: for each way a page can fail, the step it failed
// at and what was learned there, with one connection to the site at most.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "net/local_site.h"
#include "net/quote_client.h"
#include "support/deadline.h"

namespace {

// A row holds the faults the site is given and the values the returned PageAttempt must carry.
// `timedOut` does double duty: it is an expected value and also picks the client's time limit in
// the test body.
struct OnceCase {
  const char* what;
  std::vector<PageFault> faults;  // each for every request
  AttemptStep failedAt;
  bool timedOut;
  // -1 stands for an attempt that ended before a status was read, as in the refused and
  // stalled-handshake rows.
  int32_t status;
  bool whole;
  PageKind kind;
  int32_t result;
  int32_t rows;
};

// A count of -1 makes the fault apply to every request instead of a limited number. The fault is
// taken by value, so the caller's copy keeps its own count.
PageFault everyTime(PageFault fault) {
  fault.times = -1;
  return fault;
}

// kDone does not imply rows: the no-data page and the unreadable table both get that far with 0
// rows and differ in `kind` and `result`. `whole` is likewise no promise of success. The two
// maintenance rows differ only in size: 500 bytes arrive whole yet fail at kAnswer, while 60,000
// bytes pass that step and fail at kPage.
const OnceCase kCases[] = {
    {"a whole page", {}, AttemptStep::kDone, false, 200, true, PageKind::kQuotePage, kFetchRows,
     50},
    {"the no-data page", {everyTime(pageFault(1, FaultKind::kNoData))}, AttemptStep::kDone, false,
     200, true, PageKind::kNoData, kFetchNoData, 0},
    {"a table the parser cannot read", {everyTime(pageFault(1, FaultKind::kUnknownLayout))},
     AttemptStep::kDone, false, 200, true, PageKind::kQuotePage, kFetchNoRows, 0},
    {"refused", {pageFault(1, FaultKind::kRefuse)}, AttemptStep::kConnect, false, -1, false,
     PageKind::kNotQuotePage, kFetchGaveUp, 0},
    {"a handshake that never finishes", {everyTime(pageFault(1, FaultKind::kStallHandshake))},
     AttemptStep::kHandshake, true, -1, false, PageKind::kNotQuotePage, kFetchGaveUp, 0},
    {"status 503", {everyTime(pageFault(1, FaultKind::kStatus, 50000, 503))},
     AttemptStep::kAnswer, false, 503, false, PageKind::kNotQuotePage, kFetchGaveUp, 0},
    {"cut after 40,000 bytes", {everyTime(pageFault(1, FaultKind::kCut, 40000))},
     AttemptStep::kAnswer, false, 200, false, PageKind::kNotQuotePage, kFetchGaveUp, 0},
    {"dripping past the time limit", {everyTime(pageFault(1, FaultKind::kDrip, 0, 0, 20))},
     AttemptStep::kAnswer, true, 200, false, PageKind::kNotQuotePage, kFetchGaveUp, 0},
    {"a short answer", {everyTime(pageFault(1, FaultKind::kMaintenance, 500))},
     AttemptStep::kAnswer, false, 200, true, PageKind::kNotQuotePage, kFetchGaveUp, 0},
    {"a maintenance page", {everyTime(pageFault(1, FaultKind::kMaintenance, 60000))},
     AttemptStep::kPage, false, 200, true, PageKind::kNotQuotePage, kFetchGaveUp, 0},
};

class TryWeekPageOnceTest : public testing::TestWithParam<OnceCase> {};

TEST_P(TryWeekPageOnceTest, SaysHowFarTheOneAttemptGot) {
  const OnceCase& c = GetParam();
  SiteScenario scenario;
  scenario.faults = c.faults;
  TestSite site(SiteContent{}, scenario);
  ASSERT_TRUE(startLocalSite(site));
  QuoteSite quoteSite = localSite();
  // Rows that must time out get 400 ms to keep the test short; the others get 5000 ms, so that a
  // slow machine does not turn their failure into a timeout. Both stay below the 10 second
  // deadline around the call.
  quoteSite.timeoutMs = c.timedOut ? 400 : 5000;
  QuoteClient client(quoteSite, localPacing());
  // The list of recorded sleeps outlives a single test, so it is emptied here for the check at the
  // end to speak of this attempt alone.
  recordedSleeps().clear();
  client.sleeper = recordSleep;

  std::vector<QuoteRow> rows;
  // Starting at -1 shows that the call itself stores the count, since several rows expect 0.
  int32_t month = 0, day = 0, rowCount = -1;
  testing::internal::CaptureStdout();
  PageAttempt tried;
  {
    Deadline deadline(std::chrono::seconds(10), c.what);
    tried = client.tryWeekPageOnce(11, 1, 0, &month, &day, &rowCount, rows);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  EXPECT_EQ(tried.failedAt, c.failedAt);
  EXPECT_EQ(tried.timedOut, c.timedOut);
  EXPECT_EQ(tried.status, c.status);
  EXPECT_EQ(tried.whole, c.whole);
  EXPECT_EQ(tried.kind, c.kind);
  EXPECT_EQ(tried.result, c.result);
  EXPECT_EQ(rowCount, c.rows);
  EXPECT_EQ(rows.size(), static_cast<size_t>(c.rows));
  // The week's date is checked only where rows were read; for the other results the test leaves
  // `month` and `day` open.
  if (c.result == kFetchRows) {
    WeekHeading week = siteWeekHeading(SiteContent{}, 0);
    EXPECT_EQ(month, week.toMonth);
    EXPECT_EQ(day, week.toDay);
  }
  EXPECT_TRUE(recordedSleeps().empty());
  EXPECT_LE(site.connections(), 1);
  EXPECT_LE(site.requests().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, TryWeekPageOnceTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<OnceCase>& info) {
                           // GoogleTest allows only letters, digits and underscores in these names
                           // and needs them to be unique, so a new row's `what` must stay distinct
                           // after conversion.
                           return caseName(info.param.what);
                         });

// A client that could not be made ready (its site's name not found) fails
// at the first step without trying anything.
TEST(TryWeekPageOnceReadyTest, AClientThatIsNotReadyFailsAtTheConnection) {
  QuoteSite quoteSite = localSite();
  quoteSite.host = "";
  QuoteClient client(quoteSite, localPacing());
  // The rest of the test means something only for a client that is not ready, so it stops here if
  // the empty host was accepted.
  ASSERT_EQ(client.ready, 0);
  std::vector<QuoteRow> rows;
  int32_t month = 0, day = 0, rowCount = -1;
  PageAttempt tried = client.tryWeekPageOnce(11, 1, 0, &month, &day, &rowCount, rows);
  EXPECT_EQ(tried.failedAt, AttemptStep::kConnect);
  EXPECT_EQ(tried.result, kFetchGaveUp);
  EXPECT_EQ(rowCount, 0);
}

}  // namespace
