/*
 * Runs the market job and its catch-up against a quote site held in memory and a real temporary
 * folder, then checks what a user would see: the result, the console text, the requests made and
 * the files left. A test fills FakeSite with pages, one-time answers or failures, and the
 * fixture's run() or catchUp() captures both output streams around one job. FakeSite records
 * fetches and waits in order, so the tests can pin how often a page is asked for as well as what
 * is written. The fixture's site and folder live for one test, so tests that loop over a table of
 * cases reset both by hand before each case. Expected file contents come from the helpers that
 * also make the rows, so the fixed prices in makeRow, csvLine and datLine must change together.
 */
#include "output/market_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "config/market_table.h"
#include "net/fetch_result.h"
#include "output/dat_file.h"
#include "output/staged_file.h"
#include "platform/platform.h"
#include "support/page_generator.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A folder in a file's place refuses the finished file its name: Windows
// calls that a denied access, POSIX says the name is a folder, which no
// cause of its own names.
#ifdef _WIN32
const platform::FailureCause kFolderInPlaceCause = platform::FailureCause::kPermission;
// What the console says after the file's full name in this case. It is held as UTF-8 and has to
// pass through utf8ToShiftJis before it is compared with captured output.
const char kFolderInPlaceSaid[] = "に書き込めません（権限がありません）\n";
#else
const platform::FailureCause kFolderInPlaceCause = platform::FailureCause::kOther;
const char kFolderInPlaceSaid[] = "に書き込めません（その他のエラーです）\n";
#endif

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// Positions in marketTable, not site codes. The tests expect entry 0 to fetch site code 0, entry 1
// site code 11, and entry 6 site codes 11 and then 12 into one file.
constexpr int kAll = 0;
constexpr int kPrime = 1;
constexpr int kScanner = 6;

// Makes a row in which just the code, name and close vary. The other prices are fixed because
// csvLine and datLine spell them out as text: open 100 appears there as "100.0" or "   100".
// Changing one here means changing it there.
QuoteRow makeRow(const std::string& code, const std::string& utf8Name, double close) {
  // The zero fill matters: strncpy writes no terminator when the text fills its limit, so the last
  // byte of code and name has to be zero already.
  QuoteRow row{};
  // Converted before the copy, so that the limit of kNameSize - 1 counts Shift-JIS bytes, which
  // are what the row holds.
  std::string name = utf8ToShiftJis(utf8Name);
  std::strncpy(row.code, code.c_str(), kCodeSize - 1);
  std::strncpy(row.name, name.c_str(), kNameSize - 1);
  row.open = 100;
  row.high = 110;
  row.low = 90;
  row.close = close;
  row.per = 12.5;
  row.dividend = 3;
  row.volume = 1000;
  return row;
}

// One answer of the fake site. While result is unset, the return code follows from the rows, so a
// test usually states just rows and a date.
struct FakePage {
  // Needed because pages[{code, page}] creates an empty entry before a page is assigned to it.
  FakePage() = default;
  FakePage(std::vector<QuoteRow> pageRows, int32_t pageMonth, int32_t pageDay,
           std::optional<int32_t> pageResult = std::nullopt)
      : rows(std::move(pageRows)), month(pageMonth), day(pageDay), result(pageResult) {}

  std::vector<QuoteRow> rows;
  int32_t month = 0;  // 0: the page states no week date
  // Read only when month is not 0.
  int32_t day = 0;
  // What the fetch returns; unset: a quote page, with its rows or without.
  std::optional<int32_t> result;
};

// Carries its result explicitly: with no rows and no result set, the source would answer
// kFetchNoRows, which on a market's first page means an unreadable table and not an empty market.
const FakePage kNoDataPage{{}, 0, 0, kFetchNoData};

struct FetchCall {
  int32_t siteCode;
  int32_t page;
  int32_t previousWeek;
  // Lets EXPECT_EQ compare whole vectors of calls, so a check covers the order and the number of
  // fetches at once.
  bool operator==(const FetchCall&) const = default;
};

// A quote site in memory: pages by site code and page number, every other
// page the site's no-data page.
struct FakeSite : JobServices {
  // A Saturday, the day after the 13 June that the page helpers state by default. Pages give no
  // year, so expected file names take theirs from this date.
  LocalDate today_{2025, 6, 14};
  // When false, openSource returns null and opened stays as it was.
  bool creatable = true;
  // Zero gives a source that exists but reports itself not ready. It is still opened and released,
  // so both counters move, unlike with creatable set to false.
  int32_t ready = 1;
  // Independent of ready and failing: setting it alone makes no fetch fail. Tests for a named
  // cause set it together with one of those two.
  SourceFailure failure = SourceFailure::kNone;  // what the source says of itself
  // Entries here are not used up. The same page comes back however often it is asked for, which is
  // how a test makes a repeat or an empty page last.
  std::map<std::pair<int32_t, int32_t>, FakePage> pages;
  // Answers given once each, in order, before `pages` answers for the page.
  std::map<std::pair<int32_t, int32_t>, std::deque<FakePage>> script;
  // Pages that cannot be had whole (the client has given up on them).
  std::set<std::pair<int32_t, int32_t>> failing;
  // Recorded before the answer is chosen, so a fetch that fails counts too. Waits appear in trace
  // alone.
  std::vector<FetchCall> calls;
  // Fetches ("11/3": site code 11, page 3) and waits ("wait") in order.
  std::vector<std::string> trace;
  // Compared with closed to show that one source serves a whole job, even when the job runs its
  // market twice, and that it is released at the end.
  int opened = 0;
  int closed = 0;
  // Since it runs after the call is recorded and before the answer is looked up, it may change
  // pages for the very fetch it is told about.
  std::function<void(const FetchCall&)> onFetch;  // runs before each answer

  // One job's view of the site; the site counts how many were released.
  struct Source : PageSource {
    // Keeps a reference to the site, so the site has to outlive the source. Assigning FakeSite{}
    // to the fixture's site between cases resets the same object and leaves its address alone.
    explicit Source(FakeSite& owner) : site(owner) {}
    ~Source() override { ++site.closed; }
    bool ready() const override { return site.ready != 0; }
    SourceFailure failure() const override { return site.failure; }
    // Chooses the answer in a fixed order: a failing page gives up, else the next scripted answer
    // is used up, else pages answers, else the no-data page. A market therefore ends by itself
    // after the last page a test defines.
    int32_t fetchWeekPage(int32_t siteCode, int32_t page, int32_t previousWeek, int32_t* month,
                          int32_t* day, int32_t* rowCount, std::vector<QuoteRow>& rows) override {
      FetchCall call{siteCode, page, previousWeek};
      site.calls.push_back(call);
      site.trace.push_back(std::to_string(siteCode) + "/" + std::to_string(page));
      // Has to come before the lookups below, or a page added by the hook would be seen one fetch
      // too late.
      if (site.onFetch) site.onFetch(call);
      *rowCount = 0;
      // Cleared before the early return, so that giving up hands back no rows from the fetch
      // before.
      rows.clear();
      // Checked ahead of script and pages, and not used up: a page listed in failing fails on each
      // request. To fail on the second request alone, script an answer whose result is
      // kFetchGaveUp.
      if (site.failing.count({siteCode, page}) != 0) return kFetchGaveUp;
      FakePage answer = kNoDataPage;
      auto scripted = site.script.find({siteCode, page});
      auto found = site.pages.find({siteCode, page});
      // An emptied queue stays in the map, so finding the key is not enough. With script {11, 3} =
      // {kNoDataPage} and rows in pages, the first request gets no data and the second gets the
      // rows.
      if (scripted != site.script.end() && !scripted->second.empty()) {
        answer = scripted->second.front();
        scripted->second.pop_front();
      } else if (found != site.pages.end()) {
        // A copy, so the page stays in place for the next request.
        answer = found->second;
      }
      // A page without a date leaves the caller's month and day untouched. The job has to see
      // whatever it put there itself, not a zero written here.
      if (answer.month != 0) {
        *month = answer.month;
        *day = answer.day;
      }
      // Copied even when the answer carries an explicit result, so rows and row count agree for
      // every answer that gets this far.
      rows = answer.rows;
      *rowCount = static_cast<int32_t>(rows.size());
      // Two rows and no result give kFetchRows, no rows and no result give kFetchNoRows, and
      // kNoDataPage gives its own kFetchNoData.
      return answer.result.value_or(rows.empty() ? kFetchNoRows : kFetchRows);
    }
    // Records the wait without sleeping, so retries cost no time and their place between two
    // fetches can be checked.
    void waitBeforeRetry() override { site.trace.emplace_back("wait"); }
    FakeSite& site;
  };

  LocalDate today() override { return today_; }
  // Each success makes a new source on the same site, with ownership passed to the caller. The
  // count rises after the null return, so opened counts real sources.
  std::unique_ptr<PageSource> openSource() override {
    if (!creatable) return nullptr;
    ++opened;
    return std::make_unique<Source>(*this);
  }
};

// What one job left on the two streams. The tests expect progress (display name, dots, "end") on
// err, and reasons for failure and notes on size on out.
struct Console {
  std::string out;
  std::string err;
  int32_t result = 0;  // the job's
};

// gtest builds a new fixture for each TEST_F, so the folder starts empty and the counters at zero.
// Within a test nothing is reset: a loop over cases that needs a fresh site or folder clears them
// itself.
class MarketJobTest : public testing::Test {
 protected:
  // The slash belongs to the folder, since the job gets the folder as a prefix: the expected
  // messages show the folder directly followed by the file name.
  void SetUp() override { useFolder(dir.path() + "/"); }

  void useFolder(const std::string& folder) { outputFolder = folder; }

  // Runs one job for an entry of marketTable. previousWeek is what each fetch is expected to
  // carry, 0 or 1. outcome may stay null when a test looks at the console and the files alone.
  Console run(int marketIndex, int32_t previousWeek = 0, MarketOutcome* outcome = nullptr) {
    const MarketEntry& market = marketTable[marketIndex];
    // gtest allows one capture per stream at a time, so each start here has to be matched by the
    // reads in captured() before the next job runs.
    CaptureStdout();
    CaptureStderr();
    int32_t result = runMarketJob(site, market, previousWeek, outputFolder.c_str(), outcome);
    return captured(result);
  }

  // The catch-up of the week before for the market, after a current week
  // that ended as `current` says.
  Console catchUp(int marketIndex, MarketOutcome* outcome = nullptr,
                  const MarketOutcome& current = MarketOutcome{}) {
    // With the default for current, which holds neither a failure nor a week, the catch-up has
    // today's date to judge the site's week by.
    CaptureStdout();
    CaptureStderr();
    int32_t result =
        runCatchUpJob(site, marketTable[marketIndex], current, outputFolder.c_str(), outcome);
    return captured(result);
  }

  // Ends both captures begun by the caller, so it has to be called exactly once per job, straight
  // after it. A failed check may print to stdout, which is one more reason not to leave a capture
  // open.
  static Console captured(int32_t result) {
    Console console;
    console.result = result;
    console.err = GetCapturedStderr();
    console.out = GetCapturedStdout();
    return console;
  }

  // Names in dir, whatever outputFolder says, so a test that sends the job elsewhere can show that
  // nothing landed here. Folders count as well: a folder planted under a file's name is expected
  // in the list.
  std::vector<std::string> files() const { return dir.fileNames(); }

  TempDir dir;
  FakeSite site;
  // Handed to the job as a C string at each run, so a change through useFolder takes effect from
  // the next run.
  std::string outputFolder;
};

// The first line of a CSV file as bytes: Shift-JIS with a CR LF end. Files are compared whole, so
// this line opens each expected CSV.
const std::string kCsvHeader =
    utf8ToShiftJis("コード,銘柄名,始値,高値,安値,終値,ＰＥＲ,配当,出来高\r\n");

// The CSV line for a row from makeRow. The close is passed as finished text, so a test states the
// rounding it expects: 1000.5 must appear as "1000.5" and 3000 as "3000.0".
std::string csvLine(const std::string& code, const std::string& utf8Name, const char* close) {
  char line[256];
  // The temporary strings behind both c_str() calls live until the end of this statement, which is
  // long enough for snprintf.
  std::snprintf(line, sizeof line, "%4s,%s,100.0,110.0,90.0,%s,12.5,3.00,1000\r\n", code.c_str(),
                utf8ToShiftJis(utf8Name).c_str(), close);
  return line;
}

// Page 4 is not defined, so the fake answers with the no-data page and the market ends there. Page
// 3 had a single row, far from a full page, so the empty page is believed at once and asked for
// one time.
TEST_F(MarketJobTest, SingleMarketWritesEveryPageInOrder) {
  site.pages[{11, 1}] = {{makeRow("1301", "極洋", 3000), makeRow("1332", "ニッスイ", 800)}, 6, 13};
  site.pages[{11, 2}] = {{makeRow("1333", "マルハニチロ", 2800)}, 6, 13};
  site.pages[{11, 3}] = {{makeRow("1375", "雪国まいたけ", 1000.5)}, 6, 13};

  Console console = run(kPrime);

  // One dot for each page written. Page 4, which ended the market, adds none.
  EXPECT_EQ(console.err, utf8ToShiftJis("プライム...end\n"));
  EXPECT_EQ(console.out, "");
  EXPECT_EQ(site.calls, (std::vector<FetchCall>{{11, 1, 0}, {11, 2, 0}, {11, 3, 0}, {11, 4, 0}}));
  EXPECT_EQ(site.opened, 1);
  EXPECT_EQ(site.closed, 1);
  EXPECT_EQ(files(), std::vector<std::string>{"20250613t.csv"});
  EXPECT_EQ(dir.read("20250613t.csv"), kCsvHeader + csvLine("1301", "極洋", "3000.0") +
                                           csvLine("1332", "ニッスイ", "800.0") +
                                           csvLine("1333", "マルハニチロ", "2800.0") +
                                           csvLine("1375", "雪国まいたけ", "1000.5"));
}

// Entry 0 fetches under site code 0 and its file name has no letter after the date. The 1 given as
// previousWeek has to arrive with both fetches, including the one that finds the end.
TEST_F(MarketJobTest, AllMarketsFileHasNoSuffixAndPreviousWeekIsPassedOn) {
  site.pages[{0, 1}] = {{makeRow("1301", "極洋", 3000)}, 6, 6};

  Console console = run(kAll, 1);

  EXPECT_EQ(console.err, utf8ToShiftJis("全市場.end\n"));
  EXPECT_EQ(site.calls, (std::vector<FetchCall>{{0, 1, 1}, {0, 2, 1}}));
  EXPECT_EQ(files(), std::vector<std::string>{"20250606.csv"});
  EXPECT_EQ(dir.read("20250606.csv"), kCsvHeader + csvLine("1301", "極洋", "3000.0"));
}

// Sixty rows on one page, codes 1000 to 1059, must come out in full, so the job may not rely on a
// page stopping at fifty.
TEST_F(MarketJobTest, PageWithMoreThanFiftyRowsIsWrittenWhole) {
  FakePage page{{}, 6, 13};
  std::string expected = kCsvHeader;
  for (int i = 0; i < 60; ++i) {
    std::string code = std::to_string(1000 + i);
    page.rows.push_back(makeRow(code, "X", 1));
    expected += csvLine(code, "X", "1.0");
  }
  site.pages[{11, 1}] = page;

  run(kPrime);

  EXPECT_EQ(dir.read("20250613t.csv"), expected);
}

TEST_F(MarketJobTest, ANoDataFirstPageIsAnEmptyMarketThatLeavesAnExistingFileAlone) {
  // Planted under today's date, because that is the name a page without a date would lead to. Had
  // the job opened a file for the no-data page, this one would have been replaced.
  dir.write("20250614t.csv", "earlier run");
  site.pages[{11, 1}] = kNoDataPage;

  Console console = run(kPrime);

  EXPECT_EQ(console.result, 0);
  EXPECT_EQ(console.err, utf8ToShiftJis("プライム") + "end\n");
  EXPECT_EQ(console.out, "");
  // The first page follows no full page, so its emptiness is accepted without asking again.
  EXPECT_EQ(site.calls.size(), 1u);
  EXPECT_EQ(files(), std::vector<std::string>{"20250614t.csv"});
  EXPECT_EQ(dir.read("20250614t.csv"), "earlier run");
}

// The planted text is longer ago than the job, and the new file holds nothing of it: the content
// is replaced, not appended to.
TEST_F(MarketJobTest, SameWeekAgainReplacesTheFile) {
  dir.write("20250613t.csv", "earlier run");
  site.pages[{11, 1}] = {{makeRow("1301", "極洋", 3000)}, 6, 13};

  run(kPrime);

  EXPECT_EQ(files(), std::vector<std::string>{"20250613t.csv"});
  EXPECT_EQ(dir.read("20250613t.csv"), kCsvHeader + csvLine("1301", "極洋", "3000.0"));
}

TEST_F(MarketJobTest, FileIsMovedIntoPlaceOnlyWhenTheJobEnds) {
  dir.write("20250613t.csv", "earlier run");
  site.pages[{11, 1}] = {{makeRow("1301", "極洋", 3000)}, 6, 13};
  site.pages[{11, 2}] = {{makeRow("1332", "ニッスイ", 800)}, 6, 13};
  std::vector<std::string> seenDuringPage2;
  // Looks into the folder while the job is under way. By page 2 the rows of page 1 have been
  // taken, yet the old file must still be readable under its name.
  site.onFetch = [&](const FetchCall& call) {
    if (call.page != 2) return;
    // Kept for after the run, so that the size can be asserted before the names are indexed.
    seenDuringPage2 = files();
    EXPECT_EQ(dir.read("20250613t.csv"), "earlier run");
  };

  run(kPrime);

  ASSERT_EQ(seenDuringPage2.size(), 2u);
  // rfind with position 0 is a test for a prefix. The temporary name starts with the marker and
  // the market's letter, and is expected to sort ahead of the finished file.
  EXPECT_EQ(seenDuringPage2[0].rfind(std::string(kStagedFileMarker) + "t-", 0), 0u);
  EXPECT_EQ(files(), std::vector<std::string>{"20250613t.csv"});
  EXPECT_EQ(dir.read("20250613t.csv"),
            kCsvHeader + csvLine("1301", "極洋", "3000.0") + csvLine("1332", "ニッスイ", "800.0"));
}

TEST_F(MarketJobTest, StaleTemporaryFilesOfTheSameKindAreRemoved) {
  // What killed runs left: one of this market, one of another market.
  dir.write(std::string(kStagedFileMarker) + "t-Ab12Cd", "half");
  // The letter after the marker tells the markets apart. "t" belongs to the market under test; "s"
  // could be the live file of another job, so it has to stay.
  dir.write(std::string(kStagedFileMarker) + "s-Ef34Gh", "half");
  dir.write("20250606t.csv", "last week");

  // The clean-up happens even though this run finds no data and finishes no file of its own.
  Console console = run(kPrime);  // page 1 is the no-data page

  EXPECT_EQ(files(), (std::vector<std::string>{std::string(kStagedFileMarker) + "s-Ef34Gh",
                                               "20250606t.csv"}));
}

// Two markets go into one file under a single date line. A row whose code equals that of the row
// just before it gets an R in the column after the name, and that comparison reaches across the
// page break (1332) and across the change of market (1333).
TEST_F(MarketJobTest, PairSequenceWritesBothMarketsUnderOneDateLine) {
  site.pages[{11, 1}] = {{makeRow("1301", "極洋", 3000), makeRow("1332", "ニッスイ", 800)}, 6, 13};
  site.pages[{11, 2}] = {
      {makeRow("1332", "ニッスイ", 800), makeRow("1333", "マルハ", 2800)}, 6, 13};
  site.pages[{12, 1}] = {
      {makeRow("1333", "マルハ", 2800), makeRow("1400", "ルーデン", 99.96)}, 6, 13};
  // The six-character name is twelve bytes in Shift-JIS, and the expected line keeps the first
  // eight: four characters, then the blank column for R.
  site.pages[{12, 2}] = {{makeRow("1401", "エムビーエス", 1490.5)}, 6, 13};

  Console console = run(kScanner, 1);

  // Four dots for two pages of each market. The dots run on from one market to the next.
  EXPECT_EQ(console.err, utf8ToShiftJis("スキャナ互換データ....end\n"));
  EXPECT_EQ(console.out, "");
  // The first market has to end on its own page 3 before the second starts at page 1, and both use
  // the same source.
  EXPECT_EQ(site.calls,
            (std::vector<FetchCall>{
                {11, 1, 1}, {11, 2, 1}, {11, 3, 1}, {12, 1, 1}, {12, 2, 1}, {12, 3, 1}}));
  EXPECT_EQ(site.opened, 1);
  EXPECT_EQ(site.closed, 1);
  EXPECT_EQ(files(), std::vector<std::string>{"W250613.DAT"});
  // Open, high and low from makeRow, each set right in six columns. The close that follows also
  // has six: 99.96 is expected as 99, cut and not rounded to 100, while 1490.5 keeps its decimal
  // because it fits.
  const char* tail = "   100   110    90";
  EXPECT_EQ(dir.read("W250613.DAT"),
            utf8ToShiftJis(std::string("20250613\r\n") + "1301 極洋     " + tail +
                           "  3000      12.5      1000\r\n" + "1332 ニッスイ " + tail +
                           "   800      12.5      1000\r\n" +
                           // across pages
                           "1332 ニッスイR" + tail + "   800      12.5      1000\r\n" +
                           "1333 マルハ   " + tail + "  2800      12.5      1000\r\n" +
                           // across markets
                           "1333 マルハ  R" + tail + "  2800      12.5      1000\r\n" +
                           "1400 ルーデン " + tail + "    99      12.5      1000\r\n" +
                           "1401 エムビー " + tail + "1490.5      12.5      1000\r\n"));
}

// An empty first market is no failure in the pair. The file, its name and its date line come from
// the first page that has rows, here the second market's page of 20 June.
TEST_F(MarketJobTest, PairSequenceOpensTheFileOnTheFirstPageWithRows) {
  site.pages[{11, 1}] = kNoDataPage;
  site.pages[{12, 1}] = {{makeRow("1400", "ルーデン", 500)}, 6, 20};

  Console console = run(kScanner);

  EXPECT_EQ(console.err, utf8ToShiftJis("スキャナ互換データ.end\n"));
  EXPECT_EQ(files(), std::vector<std::string>{"W250620.DAT"});
  EXPECT_EQ(
      dir.read("W250620.DAT"),
      utf8ToShiftJis("20250620\r\n1400 ルーデン    100   110    90   500      12.5      1000\r\n"));
}

// Pages state month and day without a year. On 5 January 2026 a page of 29 December belongs to
// 2025, and on 30 June 2026 a page of 3 July does too; from 1 July 2026 a page of 26 December is
// of 2026. Without a date on the page, today's full date names the file.
TEST_F(MarketJobTest, YearRule) {
  const struct {
    LocalDate today;
    int32_t weekMonth, weekDay;  // 0: the page states no date
    const char* csvName;
    const char* datName;
    const char* dateLine;
  } cases[] = {
      {{2026, 1, 5}, 12, 29, "20251229t.csv", "W251229.DAT", "20251229"},
      {{2026, 1, 5}, 0, 0, "20260105t.csv", "W260105.DAT", "20260105"},
      {{2026, 6, 30}, 7, 3, "20250703t.csv", "W250703.DAT", "20250703"},
      {{2026, 7, 1}, 12, 26, "20261226t.csv", "W261226.DAT", "20261226"},
      {{2026, 6, 30}, 6, 26, "20260626t.csv", "W260626.DAT", "20260626"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.csvName);
    TempDir caseDir;
    // Each case writes into a folder of its own and reads it back through caseDir, as files() and
    // dir would look in the wrong place.
    useFolder(caseDir.path() + "/");
    site.today_ = c.today;
    site.pages.clear();
    site.pages[{11, 1}] = {{makeRow("1301", "X", 1)}, c.weekMonth, c.weekDay};

    run(kPrime);
    // The same single page serves both jobs. For the pair the second market has no pages, so its
    // part ends at once and the file holds the first market's row.
    run(kScanner);

    EXPECT_EQ(readFile(caseDir.file(c.csvName)), kCsvHeader + csvLine("1301", "X", "1.0"));
    // Ten bytes are the eight digits of the date and the CR LF.
    EXPECT_EQ(readFile(caseDir.file(c.datName)).substr(0, 10), std::string(c.dateLine) + "\r\n");
  }
}

// The year rule alone, by today's date and the page's month. The pairs sit on both sides of the
// change between 30 June and 1 July, where the answer for a month late in the year flips from 2025
// to 2026.
TEST_F(MarketJobTest, FileYearFor) {
  EXPECT_EQ(fileYearFor({2026, 1, 5}, 12), 2025);
  EXPECT_EQ(fileYearFor({2026, 6, 30}, 7), 2025);
  EXPECT_EQ(fileYearFor({2026, 6, 30}, 6), 2026);
  EXPECT_EQ(fileYearFor({2026, 7, 1}, 12), 2026);
  EXPECT_EQ(fileYearFor({2026, 7, 1}, 1), 2026);
}

TEST_F(MarketJobTest, ClientThatCannotBeCreated) {
  site.creatable = false;

  Console console = run(kPrime);

  // The display name and "end" appear even when no source exists, so the progress line is closed
  // whatever happens.
  EXPECT_EQ(console.err, utf8ToShiftJis("プライムend\n"));
  EXPECT_EQ(console.out, utf8ToShiftJis("接続失敗\n"));
  EXPECT_TRUE(site.calls.empty());
  EXPECT_TRUE(files().empty());
}

TEST_F(MarketJobTest, ClientThatIsNotReadyEndsLikeOneThatCannotBeCreated) {
  site.ready = 0;
  // A page with rows is laid out on purpose: had the job fetched in spite of the source not being
  // ready, calls and the folder would show it.
  site.pages[{11, 1}] = {{makeRow("1301", "X", 1)}, 6, 13};

  Console console = run(kPrime);

  EXPECT_EQ(console.err, utf8ToShiftJis("プライムend\n"));
  EXPECT_EQ(console.out, utf8ToShiftJis("接続失敗\n"));
  EXPECT_TRUE(site.calls.empty());
  EXPECT_EQ(site.closed, 1);  // torn down all the same
  EXPECT_TRUE(files().empty());
}

// The file is opened when the first page with rows arrives, so one fetch is expected and then the
// end. For the pair this also means the second market is not asked for at all.
TEST_F(MarketJobTest, FileThatCannotBeCreatedEndsTheJob) {
  std::string folder = dir.path() + "/missing/";
  useFolder(folder);
  site.pages[{11, 1}] = {{makeRow("1301", "X", 1)}, 6, 13};
  site.pages[{11, 2}] = {{makeRow("1302", "Y", 1)}, 6, 13};
  site.pages[{12, 1}] = {{makeRow("1303", "Z", 1)}, 6, 13};

  for (int market : {kPrime, kScanner}) {
    // Clears the calls alone. The counter of released sources runs on, hence the 2 after the loop.
    site.calls.clear();
    Console console = run(market);
    std::string name = folder + (market == kPrime ? "20250613t.csv" : "W250613.DAT");
    EXPECT_EQ(console.out, name + utf8ToShiftJis("に書き込めません（その他のエラーです）\n"));
    EXPECT_EQ(console.err, std::string(marketTable[market].displayName) + "end\n");
    EXPECT_EQ(site.calls, (std::vector<FetchCall>{{11, 1, 0}}));
  }
  EXPECT_EQ(site.closed, 2);
  EXPECT_TRUE(files().empty());
}

TEST_F(MarketJobTest, NameLongerThanThePathLimitIsReportedWhole) {
  // An existing folder, spelled long enough that no file in it can be named.
  std::string folder = dir.path() + "/";
  while (folder.size() + 8 < static_cast<size_t>(platform::kPathLimit)) folder += "./";
  // The "./" steps lengthen the path without leaving the folder, so length is the one thing that
  // can go wrong. The loop ends with at least kPathLimit - 8 characters, and the 13 of
  // "20250613t.csv" carry the full name past the limit.
  useFolder(folder);
  site.pages[{11, 1}] = {{makeRow("1301", "X", 1)}, 6, 13};

  Console console = run(kPrime);

  // The message has to hold the full name, although it is longer than a path may be: no part of it
  // may be cut to fit.
  EXPECT_EQ(console.out, folder + "20250613t.csv" + utf8ToShiftJis("に書き込めません（名前が長すぎます）\n"));
  EXPECT_EQ(console.err, utf8ToShiftJis("プライム") + "end\n");
  EXPECT_TRUE(files().empty());
}

TEST_F(MarketJobTest, FileThatCannotBeMovedIntoPlaceIsReportedAndRemoved) {
  // A folder holds the file's name, so the finished file cannot take it.
  fs::create_directory(dir.file("20250613t.csv"));
  // The folder was made first, so page 1 can be fetched and staged as usual and the trouble starts
  // when the finished file is moved to its name.
  site.pages[{11, 1}] = {{makeRow("1301", "X", 1)}, 6, 13};

  Console console = run(kPrime);

  EXPECT_EQ(console.out, dir.file("20250613t.csv") + utf8ToShiftJis(kFolderInPlaceSaid));
  // The dot shows that the page had been written before the move failed.
  EXPECT_EQ(console.err, utf8ToShiftJis("プライム.end\n"));
  // The one name left is the folder's: the temporary file has to be gone.
  EXPECT_EQ(files(), std::vector<std::string>{"20250613t.csv"});
  EXPECT_TRUE(fs::is_directory(dir.file("20250613t.csv")));
}

}  // namespace

namespace {

// Page `page` of market `siteCode`: two rows with codes of their own, "A" at
// `close` and "B" at one more, of the week `month`/`day` (0/0: none stated).
FakePage marketPage(int32_t siteCode, int32_t page, int32_t month = 6, int32_t day = 13,
                    double close = 1) {
  // Page 1 of site code 11 gets 110002 and 110003, page 2 gets 110004 and 110005, and site code 12
  // starts at 120002. As no code comes twice, no page looks like a repeat of the one before and no
  // DAT row earns an R.
  std::string first = std::to_string(siteCode * 10000 + page * 2);
  std::string second = std::to_string(siteCode * 10000 + page * 2 + 1);
  return {{makeRow(first, "A", close), makeRow(second, "B", close + 1)}, month, day};
}

// A market of `pages` pages as marketPage makes them.
void fillMarket(FakeSite& site, int32_t siteCode, int32_t pages, int32_t month = 6,
                int32_t day = 13, double close = 1) {
  // Sets pages 1 to `pages` and leaves the others as they are, so the page after the last one
  // answers with no data unless a test has put something there.
  for (int32_t page = 1; page <= pages; ++page) {
    site.pages[{siteCode, page}] = marketPage(siteCode, page, month, day, close);
  }
}

// The CSV lines of pages `first` to `last` as marketPage makes them.
std::string marketCsv(int32_t siteCode, int32_t first, int32_t last, double close = 1) {
  // Both closes are formatted once, as they are the same on each page: with close 5 the rows read
  // 5.0 and 6.0. A range with first above last gives no lines.
  char a[32];
  char b[32];
  std::snprintf(a, sizeof a, "%.1f", close);
  std::snprintf(b, sizeof b, "%.1f", close + 1);
  std::string lines;
  for (int32_t page = first; page <= last; ++page) {
    lines += csvLine(std::to_string(siteCode * 10000 + page * 2), "A", a);
    lines += csvLine(std::to_string(siteCode * 10000 + page * 2 + 1), "B", b);
  }
  return lines;
}

// The message for a failed job whose week already has a file. The name is put in as it stands,
// since it is already in the form the job prints. Where there was no old file, the tests expect
// another ending, saying that the file was not made.
std::string notUpdated(const std::string& fileName) {
  return utf8ToShiftJis("取得失敗のため") + fileName + utf8ToShiftJis("を更新しません\n");
}

TEST_F(MarketJobTest, AMarketThatFailsMidwayKeepsTheOldFile) {
  struct Case {
    const char* what;
    int market;
    std::pair<int32_t, int32_t> failingPage;
    const char* fileName;
    const char* progress;  // after the display name
    // Counts the fetch that finds a market's end as well. For the last case that is pages 1 to 6
    // of the first market and pages 1 and 2 of the second, 8 in all, while the dots count the 5 +
    // 1 pages written.
    size_t fetches;
  };
  const Case cases[] = {
      {"page 3 of 5", kPrime, {11, 3}, "20250613t.csv", "..end\n", 3},
      {"the last page", kPrime, {11, 5}, "20250613t.csv", "....end\n", 5},
      {"scanner file, first market", kScanner, {11, 3}, "W250613.DAT", "..end\n", 3},
      {"scanner file, second market", kScanner, {12, 2}, "W250613.DAT", "......end\n", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Resets pages, failures, counters and trace in one step. The folder is not part of the site
    // and is emptied separately below.
    site = FakeSite{};
    fillMarket(site, 11, 5);
    fillMarket(site, 12, 5);
    site.failing.insert(c.failingPage);
    // files() returns a list of its own, so deleting while looping over it disturbs nothing.
    for (const std::string& name : files()) fs::remove(dir.file(name));
    const std::string old = "last week's complete file\r\n";
    dir.write(c.fileName, old);

    Console console = run(c.market);

    EXPECT_EQ(console.result, -1);
    EXPECT_EQ(console.out, notUpdated(dir.file(c.fileName)));
    EXPECT_EQ(console.err, std::string(marketTable[c.market].displayName) + c.progress);
    EXPECT_EQ(site.calls.size(), c.fetches);                   // nothing after the failed page
    EXPECT_EQ(files(), std::vector<std::string>{c.fileName});  // no temporary file left
    // The old file has to keep its bytes, whichever page failed: what was fetched stays in the
    // temporary file until the market is complete.
    EXPECT_EQ(dir.read(c.fileName), old);
    EXPECT_EQ(site.closed, 1);
  }
}

TEST_F(MarketJobTest, AFailedFirstPageOpensNoFileAndSaysNothingMore) {
  // No file has been started at this point, so there is none to report as not updated and stdout
  // stays empty.
  site.failing.insert({11, 1});

  Console console = run(kPrime);

  EXPECT_EQ(console.result, -1);
  EXPECT_EQ(console.out, "");  // the client has said why
  EXPECT_EQ(console.err, utf8ToShiftJis("プライム") + "end\n");
  EXPECT_TRUE(files().empty());
}

// A no-data first page is a normal end with 0, whereas a first page that is a quote page without
// rows gives -1: the first says the market is empty, the second that its table could not be read.
TEST_F(MarketJobTest, TheJobTellsWhetherItsMarketEndedNormally) {
  struct Case {
    const char* what;
    std::function<void(FakeSite&)> arrange;
    int32_t result;
  };
  const Case cases[] = {
      {"complete", [](FakeSite& s) { fillMarket(s, 11, 2); }, 0},
      {"no-data first page", [](FakeSite&) {}, 0},
      {"first page whose table is not read",
       [](FakeSite& s) {
         s.pages[{11, 1}] = {{}, 6, 13};
       },
       -1},
      {"client that cannot be created", [](FakeSite& s) { s.creatable = false; }, -1},
      {"client that is not ready", [](FakeSite& s) { s.ready = 0; }, -1},
  };
  for (const Case& c : cases) {
    site = FakeSite{};
    c.arrange(site);
    EXPECT_EQ(run(kPrime).result, c.result) << c.what;
  }
}

TEST_F(MarketJobTest, APageThatRepeatsThePageBeforeItEndsTheMarket) {
  fillMarket(site, 11, 2);
  // Every page past the last answers with the last page again.
  site.onFetch = [this](const FetchCall& call) {
    // Makes page 3 equal to page 2 whenever it is asked for, so the second request brings the same
    // repeat. Inserting into a map keeps references valid, so both sides of the assignment may use
    // [].
    if (call.page > 2) site.pages[{11, call.page}] = site.pages[{11, 2}];
  };

  Console console = run(kPrime);

  EXPECT_EQ(console.result, 0);
  EXPECT_EQ(console.out, "");
  EXPECT_EQ(console.err, utf8ToShiftJis("プライム..end\n"));
  // A repeat is asked for once more. When it comes back unchanged it is taken as the site's way of
  // ending the market, and its rows are not written a second time.
  EXPECT_EQ(site.calls, (std::vector<FetchCall>{{11, 1, 0}, {11, 2, 0}, {11, 3, 0}, {11, 3, 0}}));
  EXPECT_EQ(site.trace, (std::vector<std::string>{"11/1", "11/2", "11/3", "wait", "11/3"}));
  EXPECT_EQ(dir.read("20250613t.csv"),
            kCsvHeader + csvLine("110002", "A", "1.0") + csvLine("110003", "B", "2.0") +
                csvLine("110004", "A", "1.0") + csvLine("110005", "B", "2.0"));
}

// Page 2 holds the codes of page 1 in another order, and page 3 holds one row that also stands on
// page 2. Neither counts as a repeat: that takes the same rows as on the whole page just before,
// in the same order.
TEST_F(MarketJobTest, ThePagesBeforeMayShareCodesInAnotherOrder) {
  site.pages[{11, 1}] = {{makeRow("1301", "A", 1), makeRow("1332", "B", 2)}, 6, 13};
  site.pages[{11, 2}] = {{makeRow("1332", "B", 2), makeRow("1301", "A", 1)}, 6, 13};
  site.pages[{11, 3}] = {{makeRow("1301", "A", 1)}, 6, 13};

  Console console = run(kPrime);

  EXPECT_EQ(console.err, utf8ToShiftJis("プライム...end\n"));
  // Three pages and the one that ends the market. A fifth call would mean that one of them had
  // been mistaken for a repeat.
  EXPECT_EQ(site.calls.size(), 4u);
}

const std::string kLayoutUnknown = utf8ToShiftJis("表の形式が読めません\n");

// A quote page without rows on a market's page 1 means the table was not understood, and it fails
// the job with no second request. The same page later on is a normal end.
TEST_F(MarketJobTest, AFirstPageWhoseTableCannotBeReadFailsTheMarketAtOnce) {
  struct Case {
    const char* what;
    int market;
    std::function<void(FakeSite&)> arrange;
    const char* fileName;
    std::vector<std::string> trace;
    const char* progress;  // after the display name
    // Whether rows had been written before the failure. If so, the message on the layout is
    // followed by the one saying the file is not updated.
    bool fileWasOpen;
  };
  const Case cases[] = {
      {"single market",
       kPrime,
       [](FakeSite& s) {
         s.pages[{11, 1}] = {{}, 6, 13};
       },
       "20250613t.csv",
       {"11/1"},
       "end\n",
       false},
      {"pair sequence, first market",
       kScanner,
       [](FakeSite& s) {
         s.pages[{11, 1}] = {{}, 6, 13};
         fillMarket(s, 12, 2);
       },
       "W250613.DAT",
       {"11/1"},
       "end\n",
       false},
      {"pair sequence, second market after rows of the first",
       kScanner,
       [](FakeSite& s) {
         fillMarket(s, 11, 2);
         // The first market has ended well with two pages, so page 1 of the second is judged as a
         // first page of its own and its lack of rows fails the whole pair.
         s.pages[{12, 1}] = {{}, 6, 13};
       },
       "W250613.DAT",
       {"11/1", "11/2", "11/3", "12/1"},
       "..end\n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    site = FakeSite{};
    c.arrange(site);
    for (const std::string& name : files()) fs::remove(dir.file(name));
    const std::string old = "last week's complete file\r\n";
    dir.write(c.fileName, old);

    Console console = run(c.market);

    EXPECT_EQ(console.result, -1);
    EXPECT_EQ(console.out,
              kLayoutUnknown + (c.fileWasOpen ? notUpdated(dir.file(c.fileName)) : ""));
    EXPECT_EQ(console.err, std::string(marketTable[c.market].displayName) + c.progress);
    EXPECT_EQ(site.trace, c.trace);
    EXPECT_EQ(files(), std::vector<std::string>{c.fileName});  // no temporary file left
    EXPECT_EQ(dir.read(c.fileName), old);
  }
}

// Four ways for a market to end well once it has rows. Empty pages are believed at once here
// because the page before has just two rows; a repeat costs one wait and a second request.
TEST_F(MarketJobTest, TheMarketEndsNormallyWithoutRowsNoDataOrARepeatThatStays) {
  struct Case {
    const char* what;
    std::function<void(FakeSite&)> arrange;
    std::vector<std::string> trace;
    int32_t pagesWritten;
  };
  const Case cases[] = {
      {"page 3 without rows",
       [](FakeSite& s) {
         s.pages[{11, 3}] = {{}, 6, 13};
       },
       {"11/1", "11/2", "11/3"},
       2},
      {"no-data page 3",
       [](FakeSite& s) {
         s.pages[{11, 3}] = kNoDataPage;
       },
       {"11/1", "11/2", "11/3"},
       2},
      {"page 3 repeats page 2 twice",
       [](FakeSite& s) {
         // Set in pages and not in script, so the repeat stays on the second request. The case
         // then ends with pages 1 and 2 written.
         s.pages[{11, 3}] = s.pages[{11, 2}];
       },
       {"11/1", "11/2", "11/3", "wait", "11/3"},
       2},
      {"page 2 repeats page 1 twice",
       [](FakeSite& s) {
         // Overwrites page 2 itself, so its own rows no longer exist and just page 1 can be in the
         // file.
         s.pages[{11, 2}] = s.pages[{11, 1}];
       },
       {"11/1", "11/2", "wait", "11/2"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    site = FakeSite{};
    fillMarket(site, 11, 2);
    c.arrange(site);

    Console console = run(kPrime);

    EXPECT_EQ(console.result, 0);
    EXPECT_EQ(console.out, "");
    EXPECT_EQ(console.err, utf8ToShiftJis("プライム") + std::string(c.pagesWritten, '.') + "end\n");
    EXPECT_EQ(site.trace, c.trace);
    EXPECT_EQ(files(), std::vector<std::string>{"20250613t.csv"});
    EXPECT_EQ(dir.read("20250613t.csv"), kCsvHeader + marketCsv(11, 1, c.pagesWritten));
  }
}

// The second answer is judged afresh and replaces the repeat: it may bring rows, end the market or
// fail it. What it may not do is bring on another wait for the same page.
TEST_F(MarketJobTest, AfterARepeatTheSecondAnswerIsTakenAsThePage) {
  // Declared before the table, since the last case expects this text to be still in the file.
  const std::string old = "last week's complete file\r\n";
  struct Case {
    const char* what;
    std::function<void(FakeSite&)> arrange;
    std::vector<std::string> trace;
    int32_t result;
    std::string out;
    const char* progress;  // after the display name
    std::string file;
  };
  const Case cases[] = {
      {"page 2 repeats page 1, then comes",
       [](FakeSite& s) {
         // Page 2 answers first with page 1 from the script, then with itself from pages. The
         // trace shows 11/2, wait, 11/2, and the file has three pages in order.
         s.script[{11, 2}] = {s.pages[{11, 1}]};
       },
       {"11/1", "11/2", "wait", "11/2", "11/3", "11/4"},
       0,
       "",
       "...end\n",
       kCsvHeader + marketCsv(11, 1, 3)},
      {"page 3 repeats page 2, then comes",
       [](FakeSite& s) {
         s.script[{11, 3}] = {s.pages[{11, 2}]};
       },
       {"11/1", "11/2", "11/3", "wait", "11/3", "11/4"},
       0,
       "",
       "...end\n",
       kCsvHeader + marketCsv(11, 1, 3)},
      {"pages 2 and 3 each repeat the page before once",
       [](FakeSite& s) {
         // Two repeats in one market are both forgiven, so the second request is granted per page
         // and not once per market.
         s.script[{11, 2}] = {s.pages[{11, 1}]};
         s.script[{11, 3}] = {s.pages[{11, 2}]};
       },
       {"11/1", "11/2", "wait", "11/2", "11/3", "wait", "11/3", "11/4"},
       0,
       "",
       "...end\n",
       kCsvHeader + marketCsv(11, 1, 3)},
      {"page 3 repeats page 2, then has no rows",
       [](FakeSite& s) {
         // The queue holds two answers: the repeat, then an empty quote page. The empty one ends
         // the market normally with two pages.
         s.script[{11, 3}] = {s.pages[{11, 2}], {{}, 6, 13}};
       },
       {"11/1", "11/2", "11/3", "wait", "11/3"},
       0,
       "",
       "..end\n",
       kCsvHeader + marketCsv(11, 1, 2)},
      {"page 3 repeats page 2, then cannot be had",
       [](FakeSite& s) {
         // Scripted with kFetchGaveUp, because listing the page in failing would spoil its first
         // request too. The result is -1 and the old file stays.
         s.script[{11, 3}] = {s.pages[{11, 2}], {{}, 0, 0, kFetchGaveUp}};
       },
       {"11/1", "11/2", "11/3", "wait", "11/3"},
       -1,
       notUpdated(dir.file("20250613t.csv")),
       "..end\n",
       old},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    site = FakeSite{};
    fillMarket(site, 11, 3);
    c.arrange(site);
    dir.write("20250613t.csv", old);

    Console console = run(kPrime);

    EXPECT_EQ(console.result, c.result);
    EXPECT_EQ(console.out, c.out);
    EXPECT_EQ(console.err, utf8ToShiftJis("プライム") + c.progress);
    EXPECT_EQ(site.trace, c.trace);  // one wait, just before the page is asked for again
    EXPECT_EQ(files(), std::vector<std::string>{"20250613t.csv"});
    EXPECT_EQ(dir.read("20250613t.csv"), c.file);
  }
}

// A site may move on to the next week while a market is being fetched. Mixing two weeks in one
// file would be wrong, so the job drops what it has and starts again at page 1, on the same
// source.
TEST_F(MarketJobTest, APageOfAnotherWeekRunsTheMarketAgainFromPage1) {
  struct Case {
    const char* what;
    std::function<void(FakeSite&)> arrange;  // the second run's pages, at 5 and 6
    std::vector<std::string> trace;
    const char* progress;  // after the display name
    const char* fileName;
    std::string file;
  };
  const Case cases[] = {
      {"page 3 of the next week",
       [](FakeSite& s) {
         // The second run's pages go into pages at close 5 and the first run's into script at
         // close 1. Each scripted page is used up in the first run, so a 1.0 in the finished file
         // would show that a row of that run had survived.
         fillMarket(s, 11, 3, 6, 20, 5);
         s.script[{11, 1}] = {marketPage(11, 1)};
         s.script[{11, 2}] = {marketPage(11, 2)};
       },
       {"11/1", "11/2", "11/3", "11/1", "11/2", "11/3", "11/4"},
       ".....end\n",
       "20250620t.csv",
       kCsvHeader + marketCsv(11, 1, 3, 5)},
      {"page 3 states no week",
       [](FakeSite& s) {
         fillMarket(s, 11, 3, 6, 13, 5);
         s.script[{11, 1}] = {marketPage(11, 1)};
         s.script[{11, 2}] = {marketPage(11, 2)};
         // A page without a date among dated ones counts as a change too. The second run finds 13
         // June throughout and takes the same file name.
         s.script[{11, 3}] = {marketPage(11, 3, 0, 0)};
       },
       {"11/1", "11/2", "11/3", "11/1", "11/2", "11/3", "11/4"},
       ".....end\n",
       "20250613t.csv",
       kCsvHeader + marketCsv(11, 1, 3, 5)},
      {"page 2 states a week, page 1 none",
       [](FakeSite& s) {
         // Here no page of the second run has a date, so the file is named after today, 21 June.
         // The first run was left at page 2, which did state one.
         fillMarket(s, 11, 3, 0, 0, 5);
         s.script[{11, 1}] = {marketPage(11, 1, 0, 0)};
         s.script[{11, 2}] = {marketPage(11, 2)};
       },
       {"11/1", "11/2", "11/1", "11/2", "11/3", "11/4"},
       "....end\n",
       "20250621t.csv",
       kCsvHeader + marketCsv(11, 1, 3, 5)},
      {"the page that ends the market is of the next week",
       [](FakeSite& s) {
         fillMarket(s, 11, 2, 6, 20, 5);
         // The week is checked on an empty quote page as well, before it may end the market. The
         // plain no-data page, which states no date, ends it without such a check.
         s.pages[{11, 3}] = {{}, 6, 20};
         s.script[{11, 1}] = {marketPage(11, 1)};
         s.script[{11, 2}] = {marketPage(11, 2)};
       },
       {"11/1", "11/2", "11/3", "11/1", "11/2", "11/3"},
       "....end\n",
       "20250620t.csv",
       kCsvHeader + marketCsv(11, 1, 2, 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    site = FakeSite{};
    // A date apart from both 13 and 20 June, so a name made from today can be told from one made
    // from a page's week.
    site.today_ = {2025, 6, 21};
    c.arrange(site);
    for (const std::string& name : files()) fs::remove(dir.file(name));

    Console console = run(kPrime);

    EXPECT_EQ(console.result, 0);
    EXPECT_EQ(console.out, "");
    // The dots of the run given up stay on the line: 2 + 3 in the first two cases, 1 + 3 and 2 + 2
    // in the others.
    EXPECT_EQ(console.err, utf8ToShiftJis("プライム") + c.progress);
    EXPECT_EQ(site.trace, c.trace);
    EXPECT_EQ(site.opened, 1);  // one source for both runs
    EXPECT_EQ(site.closed, 1);
    EXPECT_EQ(files(), std::vector<std::string>{c.fileName});  // the first run left nothing
    EXPECT_EQ(dir.read(c.fileName), c.file);
  }
}

// A DAT row line of marketPage's rows: `close` is the close's field.
std::string datLine(const std::string& code, const std::string& name, const char* close) {
  // name may not be longer than kDatNameWidth bytes, as the subtraction is unsigned. The blank
  // after it is the column for R, so this line fits rows whose code differs from the one before.
  // close has to come already set to six columns, such as "     5".
  return code + " " + name + std::string(kDatNameWidth - name.size(), ' ') + " " +
         "   100   110    90" + close + "      12.5      1000\r\n";
}

// The first market was complete in the week of 13 June when the second answered with 20 June. Both
// go into one file under one date, so the first has to be fetched again too.
TEST_F(MarketJobTest, AWeekChangeInTheSecondMarketOfThePairRunsBothMarketsAgain) {
  site.today_ = {2025, 6, 21};
  fillMarket(site, 11, 2, 6, 20, 5);
  fillMarket(site, 12, 2, 6, 20, 5);
  site.script[{11, 1}] = {marketPage(11, 1)};
  site.script[{11, 2}] = {marketPage(11, 2)};

  Console console = run(kScanner);

  EXPECT_EQ(console.result, 0);
  EXPECT_EQ(console.out, "");
  EXPECT_EQ(console.err, utf8ToShiftJis("スキャナ互換データ......end\n"));
  // The first four fetches are the run given up. Page 12/1 brought the new week and was not
  // written, so the dots are 2 for that run and 4 for the next.
  EXPECT_EQ(site.trace, (std::vector<std::string>{"11/1", "11/2", "11/3", "12/1", "11/1", "11/2",
                                                  "11/3", "12/1", "12/2", "12/3"}));
  EXPECT_EQ(files(), std::vector<std::string>{"W250620.DAT"});
  EXPECT_EQ(dir.read("W250620.DAT"),
            std::string("20250620\r\n") + datLine("110002", "A", "     5") +
                datLine("110003", "B", "     6") + datLine("110004", "A", "     5") +
                datLine("110005", "B", "     6") + datLine("120002", "A", "     5") +
                datLine("120003", "B", "     6") + datLine("120004", "A", "     5") +
                datLine("120005", "B", "     6"));
}

// A job starts again once. When the week changes a second time it fails, and it names the file of
// the second run, not that of the first.
TEST_F(MarketJobTest, AWeekThatChangesAgainInTheSecondRunFailsTheMarket) {
  struct Case {
    const char* what;
    int market;
    std::function<void(FakeSite&)> arrange;
    std::vector<std::string> trace;
    const char* progress;  // after the display name
    std::vector<std::string> oldFiles;
    const char* notUpdatedName;  // the second run's file
  };
  const Case cases[] = {
      {"single market",
       kPrime,
       [](FakeSite& s) {
         fillMarket(s, 11, 3, 6, 20, 5);
         s.script[{11, 1}] = {marketPage(11, 1)};
         // Page 2 is scripted twice. The first run sees 13, 13 and then 20 June on page 3; the
         // second run sees 20 June on page 1 and the second scripted 13 June on page 2, which is
         // the second change.
         s.script[{11, 2}] = {marketPage(11, 2), marketPage(11, 2)};
       },
       {"11/1", "11/2", "11/3", "11/1", "11/2"},
       "...end\n",
       {"20250613t.csv", "20250620t.csv"},
       "20250620t.csv"},
      {"pair sequence",
       kScanner,
       [](FakeSite& s) {
         fillMarket(s, 11, 2);
         fillMarket(s, 12, 2);
         // Both runs find the first market in the week of 13 June and the second in that of 20
         // June. The file at stake is therefore W250613.DAT both times.
         s.script[{12, 1}] = {marketPage(12, 1, 6, 20), marketPage(12, 1, 6, 20)};
       },
       {"11/1", "11/2", "11/3", "12/1", "11/1", "11/2", "11/3", "12/1"},
       "....end\n",
       {"W250613.DAT", "W250620.DAT"},
       "W250613.DAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    site = FakeSite{};
    site.today_ = {2025, 6, 21};
    c.arrange(site);
    for (const std::string& name : files()) fs::remove(dir.file(name));
    const std::string old = "last week's complete file\r\n";
    // Files of both weeks are laid out, so the test shows that neither run touched one.
    for (const std::string& name : c.oldFiles) dir.write(name, old);

    Console console = run(c.market);

    EXPECT_EQ(console.result, -1);
    EXPECT_EQ(console.out,
              utf8ToShiftJis("週が2度変わりました\n") + notUpdated(dir.file(c.notUpdatedName)));
    EXPECT_EQ(console.err, std::string(marketTable[c.market].displayName) + c.progress);
    EXPECT_EQ(site.trace, c.trace);
    EXPECT_EQ(files(), c.oldFiles);  // no temporary file left
    for (const std::string& name : c.oldFiles) EXPECT_EQ(dir.read(name), old) << name;
  }
}

TEST_F(MarketJobTest, AMarketThatNeverEndsFailsAtThePageLimit) {
  // Five pages more than the limit, so the market offers no end of its own before the job has to
  // stop.
  fillMarket(site, 11, kPageLimit + 5);
  const std::string old = "last week's complete file\r\n";
  dir.write("20250613t.csv", old);

  Console console = run(kPrime);

  EXPECT_EQ(console.result, -1);
  // Pages 1 to kPageLimit - 1 are fetched and written, and the page whose number is the limit
  // itself is not asked for. The message below spells out 1000, so it has to change with
  // kPageLimit.
  EXPECT_EQ(site.calls.size(), static_cast<size_t>(kPageLimit - 1));
  EXPECT_EQ(console.out, utf8ToShiftJis("ページ数の上限(1000)に達しました\n") +
                             notUpdated(dir.file("20250613t.csv")));
  EXPECT_EQ(console.err, utf8ToShiftJis("プライム") + std::string(kPageLimit - 1, '.') + "end\n");
  EXPECT_EQ(dir.read("20250613t.csv"), old);
  EXPECT_EQ(files(), std::vector<std::string>{"20250613t.csv"});
}

}  // namespace

namespace {

// Words for PrintTo below. The switch has no default, so a compiler set to warn about unhandled
// enumerators points here when MarketFailure grows.
const char* failureName(MarketFailure failure) {
  switch (failure) {
    case MarketFailure::kNone:
      return "none";
    case MarketFailure::kGaveUp:
      return "gave up";
    case MarketFailure::kConnectFailed:
      return "connect failed";
    case MarketFailure::kCertificateRejected:
      return "certificate rejected";
    case MarketFailure::kHostNotFound:
      return "host not found";
    case MarketFailure::kProxyAuthFailed:
      return "proxy refused the credentials";
    case MarketFailure::kLayoutUnknown:
      return "layout unknown";
    case MarketFailure::kCannotWrite:
      return "cannot write";
    case MarketFailure::kPageLimit:
      return "page limit";
    case MarketFailure::kWeekChangedTwice:
      return "week changed twice";
    case MarketFailure::kUnreachable:
      return "unreachable";
    case MarketFailure::kNotWeekBefore:
      return "not the week before";
    case MarketFailure::kNotAFile:
      return "not a file";
    case MarketFailure::kCannotRead:
      return "cannot read";
    case MarketFailure::kCatchUpSkipped:
      return "catch-up skipped";
    case MarketFailure::kCaFileUnreadable:
      return "cafile unreadable";
    case MarketFailure::kProxyUnreachable:
      return "proxy unreachable";
    case MarketFailure::kProxyRefused:
      return "proxy opened no tunnel";
  }
  // Reached when the value matches no case, so that a failing test can still print it.
  return "?";
}

}  // namespace

// Readable failure messages for outcomes that differ.
void PrintTo(const MarketOutcome& outcome, std::ostream* os) {
  *os << "{" << failureName(outcome.failure) << ", " << outcome.pages << " pages, " << outcome.rows
      << " rows, \"" << outcome.fileName << "\"" << (outcome.oldFileKept ? ", old file kept" : "")
      << (outcome.alreadyThere ? ", already there" : "");
  // Fields from here on are printed when they are set, which keeps the text of a plain success
  // short. gtest finds PrintTo through the type of its argument, so the function stands outside
  // the unnamed namespaces.
  if (outcome.shrankFrom != 0) *os << ", shrank from " << outcome.shrankFrom;
  if (outcome.fileNotMade) *os << ", no file made";
  if (!outcome.detail.empty()) *os << ", " << outcome.detail << " " << outcome.detailOrigin;
  if (outcome.week.month != 0) {
    *os << ", week " << outcome.week.year << "-" << outcome.week.month << "-" << outcome.week.day;
  }
  *os << "}";
}

namespace {

// What the job says of how its market ended, beside its result and its
// console, which the outcome must not change.
TEST_F(MarketJobTest, TheJobReportsHowItsMarketEnded) {
  // Compares the whole MarketOutcome for each way a job can end, and checks that result and
  // console agree with it. A field a case does not mention is expected at its default.
  const std::string old = "last week's complete file\r\n";
  struct Case {
    const char* what;
    int market;
    std::function<void(FakeSite&)> arrange;
    const char* folder;  // under the test's folder; "" for the folder itself
    MarketFailure failure;
    // Counts of the run that decided the end. Pages of a run given up because the week changed are
    // not included.
    int32_t pages, rows;
    const char* fileName;  // in the folder; "" for none
    bool oldFileKept;
    std::string out;  // the console's standard output, with FILE for the file's full name
    LocalDate week{};  // the week the pages stated; none when no page did
    // The counterpart of oldFileKept: the job failed after starting a file for which no old one
    // existed. In the table no case sets both.
    bool fileNotMade = false;
  };
  // The full name depends on the case's folder, so the texts carry the word FILE, which the loop
  // below replaces.
  const std::string notUpdatedFile = notUpdated("FILE");
  const std::string certificate = utf8ToShiftJis("接続失敗（証明書を確認できません）\n");
  const std::string cannotMake = "FILE" + utf8ToShiftJis("に書き込めません（その他のエラーです）\n");
  const std::string cannotWrite = "FILE" + utf8ToShiftJis(kFolderInPlaceSaid);
  const std::string connectFailed = utf8ToShiftJis("接続失敗\n");
  const Case cases[] = {
      {"two pages", kPrime, [](FakeSite& s) { fillMarket(s, 11, 2); }, "", MarketFailure::kNone, 2,
       4, "20250613t.csv", false, "", {2025, 6, 13}},
      {"the pair sequence", kScanner,
       [](FakeSite& s) {
         fillMarket(s, 11, 2);
         fillMarket(s, 12, 1);
       },
       "", MarketFailure::kNone, 3, 6, "W250613.DAT", false, "", {2025, 6, 13}},
      {"the site's no-data page", kPrime, [](FakeSite&) {}, "", MarketFailure::kNone, 0, 0, "",
       false, ""},
      {"a week that changed once: the second run's pages", kPrime,
       [](FakeSite& s) {
         // Five pages are written over two runs, but 3 pages and 6 rows are expected: the second
         // run starts its counts again.
         fillMarket(s, 11, 3, 6, 20, 5);
         s.script[{11, 1}] = {marketPage(11, 1)};
         s.script[{11, 2}] = {marketPage(11, 2)};
       },
       "", MarketFailure::kNone, 3, 6, "20250620t.csv", false, "", {2025, 6, 20}},
      {"no source", kPrime, [](FakeSite& s) { s.creatable = false; }, "",
       MarketFailure::kConnectFailed, 0, 0, "", false, connectFailed},
      {"a source that is not ready", kPrime, [](FakeSite& s) { s.ready = 0; }, "",
       MarketFailure::kConnectFailed, 0, 0, "", false, connectFailed},
      {"a host name that cannot be looked up", kPrime,
       [](FakeSite& s) {
         // ready is what stops the job and failure is what gives it the words. With ready at 0
         // alone, the plain message of the two cases above comes out.
         s.ready = 0;
         s.failure = SourceFailure::kHostNotFound;
       },
       "", MarketFailure::kHostNotFound, 0, 0, "", false,
       utf8ToShiftJis("接続失敗（ホスト名が見つかりません）\n")},
      {"a certificate rejected on page 1", kPrime,
       [](FakeSite& s) {
         fillMarket(s, 11, 2);
         s.failing.insert({11, 1});
         s.failure = SourceFailure::kCertificateRejected;
       },
       "", MarketFailure::kCertificateRejected, 0, 0, "", false, certificate},
      {"a certificate rejected on page 3", kPrime,
       [](FakeSite& s) {
         fillMarket(s, 11, 5);
         // Same cause as in the case before, but two pages had been written. The reason comes
         // first on the console, then the line on the file, and the old file is reported as kept.
         s.failing.insert({11, 3});
         s.failure = SourceFailure::kCertificateRejected;
       },
       "", MarketFailure::kCertificateRejected, 2, 4, "20250613t.csv", true, certificate + notUpdatedFile, {2025, 6, 13}},
      {"credentials the proxy refused on page 3", kPrime,
       [](FakeSite& s) {
         fillMarket(s, 11, 5);
         s.failing.insert({11, 3});
         s.failure = SourceFailure::kProxyAuthFailed;
       },
       "", MarketFailure::kProxyAuthFailed, 2, 4, "20250613t.csv", true,
       utf8ToShiftJis("プロキシ認証失敗\n") + notUpdatedFile, {2025, 6, 13}},
      {"page 1 not had whole", kPrime,
       [](FakeSite& s) {
         s.failing.insert({11, 1});
       },
       "", MarketFailure::kGaveUp, 0, 0, "", false, ""},
      {"page 3 not had whole", kPrime,
       [](FakeSite& s) {
         fillMarket(s, 11, 5);
         s.failing.insert({11, 3});
       },
       "", MarketFailure::kGaveUp, 2, 4, "20250613t.csv", true, notUpdatedFile, {2025, 6, 13}},
      {"the second market of the pair not had whole", kScanner,
       [](FakeSite& s) {
         fillMarket(s, 11, 2);
         fillMarket(s, 12, 2);
         s.failing.insert({12, 2});
       },
       "", MarketFailure::kGaveUp, 3, 6, "W250613.DAT", true, notUpdatedFile, {2025, 6, 13}},
      {"a table that cannot be read", kPrime,
       [](FakeSite& s) {
         // No page or row is counted, yet the week is reported: the page stated its date although
         // its table held nothing.
         s.pages[{11, 1}] = {{}, 6, 13};
       },
       "", MarketFailure::kLayoutUnknown, 0, 0, "", false, kLayoutUnknown, {2025, 6, 13}},
      {"a file that cannot be made", kPrime, [](FakeSite& s) { fillMarket(s, 11, 2); }, "missing",
       MarketFailure::kCannotWrite, 0, 0, "20250613t.csv", false, cannotMake, {2025, 6, 13}},
      {"a file that cannot take its name", kPrime, [](FakeSite& s) { fillMarket(s, 11, 1, 6, 27); },
       "", MarketFailure::kCannotWrite, 1, 2, "20250627t.csv", false, cannotWrite, {2025, 6, 27}},
      {"the week changed twice", kPrime,
       [](FakeSite& s) {
         fillMarket(s, 11, 3, 6, 20, 5);
         s.script[{11, 1}] = {marketPage(11, 1)};
         // The old file in the folder is of 13 June, while the second run was on 20 June. There is
         // nothing to keep for that week, so the text says the file was not made and fileNotMade
         // is set.
         s.script[{11, 2}] = {marketPage(11, 2), marketPage(11, 2)};
       },
       "", MarketFailure::kWeekChangedTwice, 1, 2, "20250620t.csv", false,
       utf8ToShiftJis("週が2度変わりました\n取得失敗のため") + "FILE" +
           utf8ToShiftJis("は作りませんでした\n"),
       {2025, 6, 20}, true},
      {"the page limit", kPrime, [](FakeSite& s) { fillMarket(s, 11, kPageLimit + 5); }, "",
       MarketFailure::kPageLimit, kPageLimit - 1, 2 * (kPageLimit - 1), "20250613t.csv", true,
       utf8ToShiftJis("ページ数の上限(1000)に達しました\n") + notUpdatedFile, {2025, 6, 13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    site = FakeSite{};
    site.today_ = {2025, 6, 21};
    c.arrange(site);
    // remove_all, since the round before has left a folder under a file's name.
    for (const std::string& name : files()) fs::remove_all(dir.file(name));
    dir.write("20250613t.csv", old);
    dir.write("W250613.DAT", old);
    // A folder in the place of the file of the week of 27 June.
    fs::create_directory(dir.file("20250627t.csv"));
    // "missing" is not created, so a path through it cannot be opened, while the old files in dir
    // itself stay out of reach of that case.
    std::string folder = c.folder[0] == '\0' ? dir.path() + "/" : dir.file(c.folder) + "/";
    useFolder(folder);
    MarketOutcome outcome;
    outcome.pages = -7;  // overwritten whatever the end
    // Set to the opposite of what is expected, so a job that left the field alone would fail the
    // comparison.
    outcome.oldFileKept = !c.oldFileKept;

    Console console = run(c.market, 0, &outcome);

    std::string fileName = c.fileName[0] == '\0' ? "" : folder + c.fileName;
    MarketOutcome expected;
    expected.failure = c.failure;
    expected.pages = c.pages;
    expected.rows = c.rows;
    expected.fileName = fileName;
    expected.oldFileKept = c.oldFileKept;
    expected.week = c.week;
    expected.fileNotMade = c.fileNotMade;
    // Outside Windows the two messages on writing are the same text, so this branch also takes in
    // the case of the folder that does not exist, with kOther as the cause. On Windows they
    // differ, and that case keeps the default cause.
    if (c.out == cannotWrite) expected.writeCause = kFolderInPlaceCause;
    EXPECT_EQ(outcome, expected);
    EXPECT_EQ(console.result, c.failure == MarketFailure::kNone ? 0 : -1);
    std::string out = c.out;
    size_t mark = out.find("FILE");
    // Each expected text holds FILE once at the most, so one replacement is enough. The check
    // before it is needed because replace throws for a position outside the string.
    if (mark != std::string::npos) out.replace(mark, 4, fileName);
    EXPECT_EQ(console.out, out);
  }
}

// Page `page` of market `siteCode` with `count` rows of codes of their own,
// "A" at 1 each, of the week `month`/`day`.
FakePage rowsPage(int32_t siteCode, int32_t page, int32_t count, int32_t month = 6,
                  int32_t day = 13) {
  // Codes run from siteCode * 100000 + page * 1000, so page 1 of site code 11 starts at 1101000
  // and page 2 at 1102000. count has to stay at 1000 or less, or the codes would run into the next
  // page's.
  FakePage answer{{}, month, day};
  for (int32_t i = 0; i < count; ++i) {
    answer.rows.push_back(makeRow(std::to_string(siteCode * 100000 + page * 1000 + i), "A", 1));
  }
  return answer;
}

// The CSV lines, and the DAT row lines, of the rows of `pages` in order
// (ASCII names only; no code repeats across them).
std::string csvOf(const std::vector<FakePage>& pages) {
  // Takes the expected lines from the very pages the site serves, so a test lists its pages once.
  // The name is converted again in csvLine, which does no harm to ASCII.
  std::string lines;
  for (const FakePage& page : pages) {
    for (const QuoteRow& row : page.rows) {
      char close[32];
      std::snprintf(close, sizeof close, "%.1f", row.close);
      lines += csvLine(row.code, row.name, close);
    }
  }
  return lines;
}

// Uses the job's own datPriceField for the close, so a comparison with this text checks rows,
// order and layout. How a price is shown is pinned by the literal lines in the pair sequence test.
std::string datOf(const std::vector<FakePage>& pages) {
  std::string lines;
  for (const FakePage& page : pages) {
    for (const QuoteRow& row : page.rows) {
      lines += datLine(row.code, row.name, datPriceField(row.close).c_str());
    }
  }
  return lines;
}

// A quote page that states its week but has no rows, answered as kFetchNoRows. It is kept apart
// from kNoDataPage because the job has to treat both alike after a full page.
const FakePage kEmptyQuotePage{{}, 6, 13};

// A market of exactly so many full pages ends on an empty page that a busy
// site may also send by mistake: that page is asked for once more after
// the first retry wait, and only the page after a short one ends the
// market at once.
TEST_F(MarketJobTest, AnEmptyPageAfterAFullOneIsAskedForOnceMore) {
  // kRowsPerPage rows are what makes a page full. A market whose last page is full gives no hint
  // that it has ended, which is why the empty page after it is doubted.
  const FakePage full1 = rowsPage(11, 1, kRowsPerPage);
  const FakePage full2 = rowsPage(11, 2, kRowsPerPage);
  struct Case {
    const char* what;
    std::vector<FakePage> pages;  // pages 1, 2, ... as the site has them
    std::function<void(FakeSite&)> arrange;
    std::vector<std::string> trace;
    std::vector<FakePage> written;
  };
  const Case cases[] = {
      {"the no-data page, then rows",
       {full1, full2, marketPage(11, 3)},
       [](FakeSite& s) {
         // The script gives one false no-data page and pages then gives the rows. Page 3 has two
         // rows, so the empty page 4 is believed at once and the trace ends without another wait.
         s.script[{11, 3}] = {kNoDataPage};
       },
       {"11/1", "11/2", "11/3", "wait", "11/3", "11/4"},
       {full1, full2, marketPage(11, 3)}},
      {"a quote page without rows, then rows",
       {full1, full2, marketPage(11, 3)},
       [](FakeSite& s) {
         s.script[{11, 3}] = {kEmptyQuotePage};
       },
       {"11/1", "11/2", "11/3", "wait", "11/3", "11/4"},
       {full1, full2, marketPage(11, 3)}},
      {"the no-data page every time",
       {full1, full2},
       [](FakeSite&) {},
       {"11/1", "11/2", "11/3", "wait", "11/3"},
       {full1, full2}},
      {"a quote page without rows every time",
       {full1, full2, kEmptyQuotePage},
       [](FakeSite&) {},
       {"11/1", "11/2", "11/3", "wait", "11/3"},
       {full1, full2}},
      {"the no-data page, then a quote page without rows",
       {full1, full2, kEmptyQuotePage},
       [](FakeSite& s) {
         // The two kinds of empty page may follow each other. The second one settles it, whichever
         // kind it is.
         s.script[{11, 3}] = {kNoDataPage};
       },
       {"11/1", "11/2", "11/3", "wait", "11/3"},
       {full1, full2}},
      {"a quote page without rows, then the no-data page",
       {full1, full2},
       [](FakeSite& s) {
         s.script[{11, 3}] = {kEmptyQuotePage};
       },
       {"11/1", "11/2", "11/3", "wait", "11/3"},
       {full1, full2}},
      // Each full page before an empty one earns it its second chance.
      {"an empty page after each of two full pages, then rows each time",
       {full1, full2, rowsPage(11, 3, kRowsPerPage)},
       [](FakeSite& s) {
         // Page 2 is doubted because page 1 was full, page 3 because page 2 was, and page 4
         // because page 3 was. That gives three waits in one market, each before its own second
         // request.
         s.script[{11, 2}] = {kNoDataPage};
         s.script[{11, 3}] = {kEmptyQuotePage};
       },
       {"11/1", "11/2", "wait", "11/2", "11/3", "wait", "11/3", "11/4", "wait", "11/4"},
       {full1, full2, rowsPage(11, 3, kRowsPerPage)}},
      {"a page of more than 50 rows is full",
       {full1, rowsPage(11, 2, kRowsPerPage + 10)},
       [](FakeSite&) {},
       {"11/1", "11/2", "11/3", "wait", "11/3"},
       {full1, rowsPage(11, 2, kRowsPerPage + 10)}},
      {"a page of 49 rows, then the no-data page",
       {full1, rowsPage(11, 2, kRowsPerPage - 1)},
       [](FakeSite&) {},
       {"11/1", "11/2", "11/3"},
       {full1, rowsPage(11, 2, kRowsPerPage - 1)}},
      {"a page of 49 rows, then a quote page without rows",
       {full1, rowsPage(11, 2, kRowsPerPage - 1), kEmptyQuotePage},
       [](FakeSite&) {},
       {"11/1", "11/2", "11/3"},
       {full1, rowsPage(11, 2, kRowsPerPage - 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    site = FakeSite{};
    for (size_t i = 0; i < c.pages.size(); ++i) {
      // Position 0 of the list is page 1. The pages go in before arrange runs, so a script laid on
      // top of them answers first.
      site.pages[{11, static_cast<int32_t>(i + 1)}] = c.pages[i];
    }
    c.arrange(site);
    for (const std::string& name : files()) fs::remove(dir.file(name));
    MarketOutcome outcome;

    Console console = run(kPrime, 0, &outcome);

    int32_t rows = 0;
    for (const FakePage& page : c.written) rows += static_cast<int32_t>(page.rows.size());
    MarketOutcome expected;
    // The counts come from the pages written. An empty answer, doubted or final, adds neither a
    // page nor a row.
    expected.pages = static_cast<int32_t>(c.written.size());
    expected.rows = rows;
    expected.fileName = dir.file("20250613t.csv");
    expected.week = {2025, 6, 13};
    EXPECT_EQ(console.result, 0);
    EXPECT_EQ(console.out, "");
    EXPECT_EQ(console.err,
              utf8ToShiftJis("プライム") + std::string(c.written.size(), '.') + "end\n");
    EXPECT_EQ(site.trace, c.trace);
    EXPECT_EQ(outcome, expected);
    EXPECT_EQ(files(), std::vector<std::string>{"20250613t.csv"});
    EXPECT_EQ(dir.read("20250613t.csv"), kCsvHeader + csvOf(c.written));
  }
}

// In the pair sequence each market's pages have their own last page: the
// second market's first page follows no page of its own.
TEST_F(MarketJobTest, InThePairSequenceAnEmptyPageAfterAFullOneIsAskedForOnceMorePerMarket) {
  // The memory of a full page belongs to one market. In the second case the last page before 12/1
  // was full, but it was the other market's, so 12/1 is asked for once.
  struct Case {
    const char* what;
    std::function<void(FakeSite&)> arrange;
    std::vector<std::string> trace;
    std::vector<FakePage> written;
  };
  const Case cases[] = {
      {"each market's last page full",
       [](FakeSite& s) {
         s.pages[{11, 1}] = rowsPage(11, 1, kRowsPerPage);
         s.pages[{12, 1}] = rowsPage(12, 1, kRowsPerPage);
         s.pages[{12, 2}] = kEmptyQuotePage;
       },
       {"11/1", "11/2", "wait", "11/2", "12/1", "12/2", "wait", "12/2"},
       {rowsPage(11, 1, kRowsPerPage), rowsPage(12, 1, kRowsPerPage)}},
      {"the second market without data after the first market's full page",
       [](FakeSite& s) {
         s.pages[{11, 1}] = rowsPage(11, 1, kRowsPerPage);
       },
       {"11/1", "11/2", "wait", "11/2", "12/1"},
       {rowsPage(11, 1, kRowsPerPage)}},
      {"rows after the empty page in the second market",
       [](FakeSite& s) {
         // A short page here, so the first market ends at 11/2 without a wait and the one wait in
         // the trace belongs to the second market.
         s.pages[{11, 1}] = marketPage(11, 1);
         s.pages[{12, 1}] = rowsPage(12, 1, kRowsPerPage);
         s.pages[{12, 2}] = marketPage(12, 2);
         s.script[{12, 2}] = {kNoDataPage};
       },
       {"11/1", "11/2", "12/1", "12/2", "wait", "12/2", "12/3"},
       {marketPage(11, 1), rowsPage(12, 1, kRowsPerPage), marketPage(12, 2)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    site = FakeSite{};
    c.arrange(site);
    for (const std::string& name : files()) fs::remove(dir.file(name));

    Console console = run(kScanner);

    EXPECT_EQ(console.result, 0);
    EXPECT_EQ(console.out, "");
    EXPECT_EQ(console.err,
              utf8ToShiftJis("スキャナ互換データ") + std::string(c.written.size(), '.') + "end\n");
    EXPECT_EQ(site.trace, c.trace);
    EXPECT_EQ(files(), std::vector<std::string>{"W250613.DAT"});
    EXPECT_EQ(dir.read("W250613.DAT"), "20250613\r\n" + datOf(c.written));
  }
}

// A file of `rows` row lines under a first line, as a market's file of an
// earlier week.
std::string olderFile(int rows) {
  // Gives a file that can be counted but not read as quotes: the tests expect the number of lines
  // after the first to be enough. With 0 rows it holds its first line alone.
  std::string contents = "first line\r\n";
  for (int i = 0; i < rows; ++i) contents += "a row\r\n";
  return contents;
}

// Builds the note on size, such as （300→269） after the sentence. It is converted as a whole
// because the brackets and the arrow are outside ASCII too.
std::string shrank(int olderRows, int rows) {
  char counts[64];
  std::snprintf(counts, sizeof counts, "（%d→%d）\n", olderRows, rows);
  return utf8ToShiftJis(std::string("前週より銘柄数が大きく減りました") + counts);
}

// The file is written all the same; the console says how far it fell
// below the newest older file of the same market in the folder.
TEST_F(MarketJobTest, AMarketFarSmallerThanItsNewestOlderFileIsSaid) {
  // The limit lies at nine tenths of the older file: after 300 rows, 269 is said and 270 is not;
  // after 10, 8 is said. The newest older file decides, so 260 after 280 passes even though a
  // still older file had 1000. Another market's file, a later week's and one without rows do not
  // count.
  struct Case {
    const char* what;
    int market;
    int32_t rows;                                         // on page 1 (the pair: market 11's)
    std::vector<std::pair<std::string, int>> olderFiles;  // name and rows
    int32_t shrankFrom;                                   // 0: nothing said
  };
  const Case cases[] = {
      {"300, then 269", kPrime, 269, {{"20250606t.csv", 300}}, 300},
      {"300, then 270", kPrime, 270, {{"20250606t.csv", 300}}, 0},
      {"300, then more", kPrime, 310, {{"20250606t.csv", 300}}, 0},
      {"10, then 8", kPrime, 8, {{"20250606t.csv", 10}}, 10},
      {"no older file", kPrime, 8, {}, 0},
      {"an older file with only its first line", kPrime, 8, {{"20250606t.csv", 0}}, 0},
      {"the newest older file, larger than an earlier one",
       kPrime,
       260,
       {{"20250530t.csv", 280}, {"20250606t.csv", 1000}},
       1000},
      {"the newest older file, smaller than an earlier one",
       kPrime,
       260,
       {{"20250530t.csv", 1000}, {"20250606t.csv", 280}},
       0},
      {"another market's file", kPrime, 100, {{"20250606s.csv", 1000}}, 0},
      {"a later week's file", kPrime, 100, {{"20250620t.csv", 1000}}, 0},
      {"the all-markets file beside a market's", kPrime, 100, {{"20250606.csv", 1000}}, 0},
      {"a market's file beside the all-markets file", kAll, 100, {{"20250606t.csv", 1000}}, 0},
      {"the all-markets file", kAll, 100, {{"20250606.csv", 300}, {"20250606t.csv", 50}}, 300},
      {"the scanner file's older W file",
       kScanner,
       200,
       {{"20250606t.csv", 50}, {"W250606.DAT", 300}},
       300},
      {"the scanner file beside a market's file", kScanner, 100, {{"20250606t.csv", 1000}}, 0},
      {"a CSV file beside an older W file", kPrime, 100, {{"W250606.DAT", 1000}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    site = FakeSite{};
    const MarketEntry& market = marketTable[c.market];
    // The scanner entry covers two site codes, so its rows are put on the first, 11. The second
    // stays without data and the page count is 1 in both kinds of job.
    int32_t siteCode = c.market == kScanner ? 11 : market.siteCode;
    site.pages[{siteCode, 1}] = rowsPage(siteCode, 1, c.rows);
    for (const std::string& name : files()) fs::remove(dir.file(name));
    std::vector<std::string> expectedFiles;
    for (const auto& [name, rows] : c.olderFiles) {
      dir.write(name, olderFile(rows));
      expectedFiles.push_back(name);
    }
    const std::string fileName = c.market == kScanner ? "W250613.DAT"
                                 : c.market == kAll   ? "20250613.csv"
                                                      : "20250613t.csv";
    expectedFiles.push_back(fileName);
    // The listing is compared in order, and the new file may sort before an older name or after
    // it: 20250613t.csv comes ahead of 20250620t.csv.
    std::sort(expectedFiles.begin(), expectedFiles.end());
    MarketOutcome outcome;

    Console console = run(c.market, 0, &outcome);

    MarketOutcome expected;
    expected.pages = 1;
    expected.rows = c.rows;
    expected.fileName = dir.file(fileName);
    expected.shrankFrom = c.shrankFrom;
    expected.week = {2025, 6, 13};
    EXPECT_EQ(console.result, 0);
    EXPECT_EQ(console.out, c.shrankFrom != 0 ? shrank(c.shrankFrom, c.rows) : "");
    EXPECT_EQ(console.err, std::string(market.displayName) + ".end\n");
    EXPECT_EQ(outcome, expected);
    EXPECT_EQ(files(), expectedFiles);
    for (const auto& [name, rows] : c.olderFiles)
      EXPECT_EQ(dir.read(name), olderFile(rows)) << name;
    // The expected file is built from the page in the site. The note on size changes nothing in
    // it: the smaller market is still written whole.
    EXPECT_EQ(dir.read(fileName), c.market == kScanner
                                      ? "20250613\r\n" + datOf({site.pages[{11, 1}]})
                                      : kCsvHeader + csvOf({site.pages[{siteCode, 1}]}));
  }
}

// A market that wrote no file of its own says nothing of its size, however
// far its pages fell short of last week's file.
TEST_F(MarketJobTest, AMarketWithoutAFileOfItsOwnSaysNothingOfItsSize) {
  // The older file has 300 rows and the market 4 at the most, so the note would appear if size
  // were looked at in spite of the failure or the lack of data.
  struct Case {
    const char* what;
    std::function<void(FakeSite&)> arrange;
    bool folderInItsPlace;  // a folder holds the week's file's name
    std::string out;        // FILE for the week's file's full name
  };
  const Case cases[] = {
      {"failed midway",
       [](FakeSite& s) {
         fillMarket(s, 11, 3);
         s.failing.insert({11, 3});
       },
       false, utf8ToShiftJis("取得失敗のため") + "FILE" + utf8ToShiftJis("は作りませんでした\n")},
      {"a file that cannot take its name", [](FakeSite& s) { fillMarket(s, 11, 1); }, true,
       "FILE" + utf8ToShiftJis(kFolderInPlaceSaid)},
      {"the site's no-data page", [](FakeSite&) {}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    site = FakeSite{};
    c.arrange(site);
    for (const std::string& name : files()) fs::remove_all(dir.file(name));
    dir.write("20250606t.csv", olderFile(300));
    // Keeps the finished file from taking its name, so the market was fetched whole but has no
    // file to compare.
    if (c.folderInItsPlace) fs::create_directory(dir.file("20250613t.csv"));
    MarketOutcome outcome;

    Console console = run(kPrime, 0, &outcome);

    std::string out = c.out;
    size_t mark = out.find("FILE");
    if (mark != std::string::npos) out.replace(mark, 4, dir.file("20250613t.csv"));
    EXPECT_EQ(console.out, out);
    // Zero also when pages had been fetched, so a caller can take a value here as belonging to a
    // file that was written.
    EXPECT_EQ(outcome.shrankFrom, 0);
    EXPECT_EQ(dir.read("20250606t.csv"), olderFile(300));
  }
}

// The catch-up of the week before: the whole week when its file is
// missing, one page when it is there; every rule of a job holds for it.
TEST_F(MarketJobTest, ACatchUpFetchesTheWeekBeforeUnlessItsFileIsThere) {
  // Laid out in each case under this week's name and expected back unchanged: a catch-up has no
  // business with the current week's file.
  const std::string thisWeek = "this week's file\r\n";
  const std::string lastRun = "last run's file of the week before\r\n";
  struct Case {
    const char* what;
    int market;
    std::function<void(FakeSite&)> arrange;
    std::vector<std::pair<std::string, std::string>> before;  // besides this week's file
    // Each call carries previousWeek 1. Where the week's file is there, one fetch is expected,
    // just enough to learn which week the site shows and so which name to look for.
    std::vector<FetchCall> calls;
    int32_t result;
    std::string out;       // FILE for the week's file's full name
    const char* progress;  // after the display name and （前週）
    std::vector<std::pair<std::string, std::string>> after;  // besides this week's file
    // Designated initialisers have to follow the order of the members in MarketOutcome, so a
    // member moved there means changes in this table.
    MarketOutcome outcome;                                   // fileName relative to the folder
  };
  const Case cases[] = {
      {"the week's file missing",
       kPrime,
       [](FakeSite& s) { fillMarket(s, 11, 2, 6, 6); },
       {},
       {{11, 1, 1}, {11, 2, 1}, {11, 3, 1}},
       0,
       "",
       "..end\n",
       {{"20250606t.csv", kCsvHeader + marketCsv(11, 1, 2)}},
       MarketOutcome{.pages = 2, .rows = 4, .fileName = "20250606t.csv", .week = {2025, 6, 6}}},
      {"the week's file there",
       kPrime,
       [](FakeSite& s) { fillMarket(s, 11, 2, 6, 6); },
       {{"20250606t.csv", lastRun}},
       {{11, 1, 1}},
       0,
       "",
       "end\n",
       {{"20250606t.csv", lastRun}},
       MarketOutcome{.fileName = "20250606t.csv", .alreadyThere = true, .week = {2025, 6, 6}}},
      {"the week's file missing, a page that cannot be had",
       kPrime,
       [](FakeSite& s) {
         // The file had been started but no old one existed, so the outcome has fileNotMade and
         // the folder is left without a file of that week.
         fillMarket(s, 11, 3, 6, 6);
         s.failing.insert({11, 2});
       },
       {},
       {{11, 1, 1}, {11, 2, 1}},
       -1,
       utf8ToShiftJis("取得失敗のため") + "FILE" + utf8ToShiftJis("は作りませんでした\n"),
       ".end\n",
       {},
       MarketOutcome{.failure = MarketFailure::kGaveUp,
                     .pages = 1,
                     .rows = 2,
                     .fileName = "20250606t.csv",
                     .week = {2025, 6, 6},
                     .fileNotMade = true}},
      {"the week before without data",
       kPrime,
       [](FakeSite&) {},
       {},
       {{11, 1, 1}},
       0,
       "",
       "end\n",
       {},
       MarketOutcome{}},
      {"the week's file missing, far smaller than the week before it",
       kPrime,
       [](FakeSite& s) { fillMarket(s, 11, 2, 6, 6); },
       {{"20250530t.csv", olderFile(300)}},
       {{11, 1, 1}, {11, 2, 1}, {11, 3, 1}},
       0,
       shrank(300, 4),
       "..end\n",
       {{"20250530t.csv", olderFile(300)}, {"20250606t.csv", kCsvHeader + marketCsv(11, 1, 2)}},
       MarketOutcome{.pages = 2, .rows = 4, .fileName = "20250606t.csv", .shrankFrom = 300, .week = {2025, 6, 6}}},
      {"the scanner file missing",
       kScanner,
       [](FakeSite& s) {
         fillMarket(s, 11, 1, 6, 6);
         fillMarket(s, 12, 1, 6, 6);
       },
       {},
       {{11, 1, 1}, {11, 2, 1}, {12, 1, 1}, {12, 2, 1}},
       0,
       "",
       "..end\n",
       {{"W250606.DAT", "20250606\r\n" + datOf({marketPage(11, 1), marketPage(12, 1)})}},
       MarketOutcome{.pages = 2, .rows = 4, .fileName = "W250606.DAT", .week = {2025, 6, 6}}},
      {"the scanner file there",
       kScanner,
       [](FakeSite& s) {
         // Both markets have pages, yet 11/1 is the single fetch: the first page names the week,
         // the week names the file, and the file is there.
         fillMarket(s, 11, 1, 6, 6);
         fillMarket(s, 12, 1, 6, 6);
       },
       {{"W250606.DAT", lastRun}},
       {{11, 1, 1}},
       0,
       "",
       "end\n",
       {{"W250606.DAT", lastRun}},
       MarketOutcome{.fileName = "W250606.DAT", .alreadyThere = true, .week = {2025, 6, 6}}},
      {"the scanner file there, the first market without data",
       kScanner,
       [](FakeSite& s) { fillMarket(s, 12, 1, 6, 6); },
       {{"W250606.DAT", lastRun}},
       {{11, 1, 1}, {12, 1, 1}},
       0,
       "",
       "end\n",
       {{"W250606.DAT", lastRun}},
       MarketOutcome{.fileName = "W250606.DAT", .alreadyThere = true, .week = {2025, 6, 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    site = FakeSite{};
    c.arrange(site);
    for (const std::string& name : files()) fs::remove(dir.file(name));
    const std::string thisWeekName = c.market == kScanner ? "W250613.DAT" : "20250613t.csv";
    dir.write(thisWeekName, thisWeek);
    // Written on top of this week's file. The 300-row file of 30 May serves as the older one for
    // the note on size, which a catch-up gives as well.
    for (const auto& [name, contents] : c.before) dir.write(name, contents);
    MarketOutcome outcome;

    Console console = catchUp(c.market, &outcome);

    MarketOutcome expected = c.outcome;
    // Cases state the bare name. An empty name has to stay empty, as it means that no file was
    // reached.
    if (!expected.fileName.empty()) expected.fileName = dir.file(expected.fileName);
    std::string out = c.out;
    size_t mark = out.find("FILE");
    if (mark != std::string::npos) out.replace(mark, 4, expected.fileName);
    EXPECT_EQ(console.result, c.result);
    EXPECT_EQ(console.out, out);
    EXPECT_EQ(console.err, std::string(marketTable[c.market].displayName) +
                               utf8ToShiftJis("（前週）") + c.progress);
    EXPECT_EQ(site.calls, c.calls);
    EXPECT_EQ(outcome, expected);
    std::vector<std::string> expectedFiles{thisWeekName};
    // before and after are listed separately, so a case can show a file added, kept or not made.
    for (const auto& [name, contents] : c.after) expectedFiles.push_back(name);
    std::sort(expectedFiles.begin(), expectedFiles.end());
    EXPECT_EQ(files(), expectedFiles);  // no temporary file left
    EXPECT_EQ(dir.read(thisWeekName), thisWeek);
    for (const auto& [name, contents] : c.after) EXPECT_EQ(dir.read(name), contents) << name;
  }
}

}  // namespace

namespace {

// The week before must be before the current job's week (before today's
// week when that job learned none): a site that has not moved its weeks on
// shows the current week in both views, and taking that for the week
// before would pass the current week's file off as the missed one. The
// catch-up then fails before it touches any file.
TEST_F(MarketJobTest, ACatchUpTakesOnlyAWeekBeforeTheCurrentOne) {
  // Each case pairs a current outcome with what the site shows for the week before. The week to
  // stay below is the current job's, and where that job learned none, it is taken from today's
  // date.
  const std::string thisWeek = "this week's file\r\n";
  const MarketOutcome ofWeek13{.week = {2025, 6, 13}};
  const MarketOutcome noWeek{.failure = MarketFailure::kGaveUp};
  const std::string notWeekBefore = utf8ToShiftJis("サイトがまだ前週を表示していません\n");
  struct Case {
    const char* what;
    int market;
    LocalDate today;
    MarketOutcome current;
    std::function<void(FakeSite&)> arrange;
    std::vector<std::string> trace;
    const char* written;  // the week's file fetched whole; null: refused
    LocalDate week;       // of the file written
    // A refused week writes nothing, so this stays empty unless pages of an earlier run had been
    // written before the week changed.
    const char* dots = "";  // before "end" when refused: pages of a week given up
  };
  const Case cases[] = {
      {"the week before", kPrime, {2025, 6, 14}, ofWeek13,
       [](FakeSite& s) { fillMarket(s, 11, 1, 6, 6); }, {"11/1", "11/2"}, "20250606t.csv",
       {2025, 6, 6}},
      {"the current week again", kPrime, {2025, 6, 14}, ofWeek13,
       [](FakeSite& s) { fillMarket(s, 11, 2, 6, 13); }, {"11/1"}, nullptr, {}},
      {"a later week", kPrime, {2025, 6, 14}, ofWeek13,
       [](FakeSite& s) { fillMarket(s, 11, 2, 6, 20); }, {"11/1"}, nullptr, {}},
      {"a week that turns into the current one midway", kPrime, {2025, 6, 14}, ofWeek13,
       [](FakeSite& s) {
         fillMarket(s, 11, 2, 6, 13);
         // Page 1 shows 6 June once and is written, hence the dot. Page 2 shows 13 June, so the
         // market starts again, and this time page 1 is already in the current week and is
         // refused.
         s.script[{11, 1}] = {marketPage(11, 1, 6, 6)};
       },
       {"11/1", "11/2", "11/1"}, nullptr, {}, "."},
      {"pages that state no week", kPrime, {2025, 6, 14}, ofWeek13,
       [](FakeSite& s) { fillMarket(s, 11, 2, 0, 0); }, {"11/1"}, nullptr, {}},
      {"the scanner pair's first market in the current week", kScanner, {2025, 6, 14}, ofWeek13,
       [](FakeSite& s) {
         // The second market does show the week before, but the first page fetched decides: the
         // pair is refused without asking for it.
         fillMarket(s, 11, 1, 6, 13);
         fillMarket(s, 12, 1, 6, 6);
       },
       {"11/1"}, nullptr, {}},
      // A current job that learned no week leaves today's week to go by.
      {"no current week, a week before today's", kPrime, {2025, 6, 14}, noWeek,
       [](FakeSite& s) { fillMarket(s, 11, 1, 6, 6); }, {"11/1", "11/2"}, "20250606t.csv",
       {2025, 6, 6}},
      {"no current week, today's week", kPrime, {2025, 6, 14}, noWeek,
       [](FakeSite& s) { fillMarket(s, 11, 1, 6, 13); }, {"11/1"}, nullptr, {}},
      {"no current week, last week seen on a Monday", kPrime, {2025, 6, 16}, noWeek,
       [](FakeSite& s) { fillMarket(s, 11, 1, 6, 13); }, {"11/1", "11/2"}, "20250613t.csv",
       {2025, 6, 13}},
      {"no current week, on a Sunday", kPrime, {2025, 6, 15}, noWeek,
       [](FakeSite& s) { fillMarket(s, 11, 1, 6, 13); }, {"11/1"}, nullptr, {}},
      // The year rule names both weeks.
      {"the week before in last year", kPrime, {2026, 1, 3}, MarketOutcome{.week = {2026, 1, 2}},
       [](FakeSite& s) { fillMarket(s, 11, 1, 12, 26); }, {"11/1", "11/2"}, "20251226t.csv",
       {2025, 12, 26}},
      {"the current week in a new year", kPrime, {2026, 1, 3}, MarketOutcome{.week = {2026, 1, 2}},
       [](FakeSite& s) { fillMarket(s, 11, 1, 1, 2); }, {"11/1"}, nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    site = FakeSite{};
    site.today_ = c.today;
    c.arrange(site);
    for (const std::string& name : files()) fs::remove(dir.file(name));
    // The current week's file, unless it is the one to fetch.
    const std::string thisWeekName = c.market == kScanner ? "W250613.DAT" : "20250613t.csv";
    // Where the case fetches 20250613t.csv itself, planting it would make the catch-up find its
    // file there and stop after page 1. The null check comes first because a string may not be
    // compared with a null pointer.
    const bool planted = c.written == nullptr || thisWeekName != c.written;
    if (planted) dir.write(thisWeekName, thisWeek);
    MarketOutcome outcome;

    Console console = catchUp(c.market, &outcome, c.current);

    std::vector<std::string> expectedFiles;
    if (planted) expectedFiles.push_back(thisWeekName);
    // A refusal reports its failure and nothing else: no week, no file name and no pages, even
    // where a page had been written in the run given up.
    MarketOutcome expected{.failure = MarketFailure::kNotWeekBefore};
    if (c.written != nullptr) {
      // The accepted cases have one page of two rows. On Monday 16 June the week of 13 June counts
      // as past, while on Sunday 15 June it is still today's week and is refused.
      expected = MarketOutcome{.pages = 1, .rows = 2, .fileName = dir.file(c.written),
                               .week = c.week};
      expectedFiles.push_back(c.written);
      std::sort(expectedFiles.begin(), expectedFiles.end());
    }
    EXPECT_EQ(console.result, c.written != nullptr ? 0 : -1);
    EXPECT_EQ(console.out, c.written != nullptr ? "" : notWeekBefore);
    // A dot for the one page of an accepted week, or the case's own dots for a refused one.
    EXPECT_EQ(console.err, std::string(marketTable[c.market].displayName) +
                               utf8ToShiftJis("（前週）") + (c.written != nullptr ? "." : c.dots) +
                               "end\n");
    EXPECT_EQ(site.trace, c.trace);
    EXPECT_EQ(outcome, expected);
    EXPECT_EQ(files(), expectedFiles);  // no temporary file left
    if (c.written == nullptr) {
      EXPECT_EQ(dir.read(thisWeekName), thisWeek);
    }
  }
}

// The week's file counts as there only when it holds at least its first
// line. A file with less holds no week and is fetched into; a folder in
// its place is someone's own, and the catch-up fails without touching it.
TEST_F(MarketJobTest, ACatchUpCountsAFileAsThereOnlyWithItsFirstLine) {
  // The name the site's week of 6 June leads to. What lies under it before the run decides whether
  // the week is fetched.
  const std::string name = "20250606t.csv";
  // What the file holds once it has been fetched: the header and the two rows of page 1.
  const std::string whole = kCsvHeader + marketCsv(11, 1, 1);
  struct Case {
    const char* what;
    // Puts the case's file or folder in place after the folder has been emptied. It gets the
    // folder as an argument and takes the name from the test.
    std::function<void(const TempDir&)> plant;
    int32_t result;
    std::string out;  // FILE for the week's file's full name
    const char* progress;
    MarketFailure failure;
    bool alreadyThere;
  };
  const Case cases[] = {
      {"an empty file", [&](const TempDir& d) { d.write(name, ""); }, 0, "", ".end\n",
       MarketFailure::kNone, false},
      {"a first line without its end",
       [&](const TempDir& d) { d.write(name, utf8ToShiftJis("コード,銘柄名")); }, 0, "", ".end\n",
       MarketFailure::kNone, false},
      {"a first line alone", [&](const TempDir& d) { d.write(name, "20250606\n"); }, 0, "",
       "end\n", MarketFailure::kNone, true},
      {"a folder", [&](const TempDir& d) { fs::create_directory(d.file(name)); }, -1,
       "FILE" + utf8ToShiftJis("は通常のファイルではありません\n"), "end\n",
       MarketFailure::kNotAFile, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    site = FakeSite{};
    fillMarket(site, 11, 1, 6, 6);
    for (const std::string& file : files()) fs::remove_all(dir.file(file));
    c.plant(dir);
    const bool folder = fs::is_directory(dir.file(name));
    // Read before the run, because a file with its first line has to come back with the same
    // bytes. A folder cannot be read as a file, so it gets an empty text that is not used later.
    const std::string before = folder ? "" : dir.read(name);
    MarketOutcome outcome;

    Console console = catchUp(kPrime, &outcome);

    std::string out = c.out;
    size_t mark = out.find("FILE");
    if (mark != std::string::npos) out.replace(mark, 4, dir.file(name));
    EXPECT_EQ(console.result, c.result);
    EXPECT_EQ(console.out, out);
    EXPECT_EQ(console.err, utf8ToShiftJis("プライム（前週）") + c.progress);
    // Checked field by field and not as a whole outcome, since pages, rows and week differ between
    // the cases and are not the point here.
    EXPECT_EQ(outcome.failure, c.failure);
    EXPECT_EQ(outcome.alreadyThere, c.alreadyThere);
    EXPECT_EQ(outcome.fileName, dir.file(name));
    EXPECT_EQ(files(), std::vector<std::string>{name});  // no temporary file left
    if (folder) {
      EXPECT_TRUE(fs::is_directory(dir.file(name)));
    } else {
      // The file with "20250606\n" is kept although it has no rows and a bare line feed: a
      // finished first line is enough. An empty file, or one that breaks off within its first
      // line, is replaced by the whole week.
      EXPECT_EQ(dir.read(name), c.alreadyThere ? before : whole);
    }
  }
}

// A current week that could not reach the site leaves the week before
// untried: it would meet the same and wait as long again. Any other
// failure of the current week lets the catch-up run.
TEST_F(MarketJobTest, ACatchUpIsNotTriedWhenTheSiteWasOutOfReach) {
  // Said once in place of a connection error, so the user sees that the week before was left out
  // on account of the current one.
  const std::string skipped = utf8ToShiftJis("接続できないため前週分を取得しません\n");
  const struct {
    MarketFailure current;
    bool tried;
  } cases[] = {
      {MarketFailure::kUnreachable, false},       {MarketFailure::kConnectFailed, false},
      {MarketFailure::kHostNotFound, false},      {MarketFailure::kCertificateRejected, false},
      {MarketFailure::kProxyAuthFailed, false},   {MarketFailure::kGaveUp, true},
      {MarketFailure::kLayoutUnknown, true},      {MarketFailure::kWeekChangedTwice, true},
      {MarketFailure::kCannotWrite, true},        {MarketFailure::kPageLimit, true},
  };
  for (const auto& c : cases) {
    // The enumerator's number, as the cases have no text of their own to show in a failure.
    SCOPED_TRACE(static_cast<int>(c.current));
    site = FakeSite{};
    fillMarket(site, 11, 1, 6, 6);
    for (const std::string& file : files()) fs::remove(dir.file(file));
    MarketOutcome outcome;

    // The current outcome carries a failure and no week, so the cases that are tried go by today,
    // 14 June, which 6 June lies before.
    Console console = catchUp(kPrime, &outcome, MarketOutcome{.failure = c.current});

    EXPECT_EQ(console.result, c.tried ? 0 : -1);
    EXPECT_EQ(console.out, c.tried ? "" : skipped);
    EXPECT_EQ(console.err, utf8ToShiftJis("プライム（前週）") + (c.tried ? ".end\n" : "end\n"));
    // Zero for the skipped cases: the decision falls before a source is opened, so no connection
    // is attempted.
    EXPECT_EQ(site.opened, c.tried ? 1 : 0);
    // The skipped catch-up has a failure of its own and does not repeat the current week's, so the
    // two reports can be told apart.
    EXPECT_EQ(outcome.failure, c.tried ? MarketFailure::kNone : MarketFailure::kCatchUpSkipped);
    EXPECT_EQ(files(), c.tried ? std::vector<std::string>{"20250606t.csv"}
                               : std::vector<std::string>{});
  }
}

}  // namespace
