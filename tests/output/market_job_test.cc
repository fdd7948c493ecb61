#include "output/market_job.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "config/market_table.h"
#include "output/staged_file.h"
#include "platform/platform.h"
#include "support/page_generator.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

constexpr int kAll = 0;
constexpr int kPrime = 1;
constexpr int kScanner = 6;

QuoteRow makeRow(const std::string& code, const std::string& utf8Name, double close) {
  QuoteRow row{};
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

struct FakePage {
  std::vector<QuoteRow> rows;
  int32_t month = 0;  // 0: the page states no week date
  int32_t day = 0;
};

struct FetchCall {
  int32_t siteCode;
  int32_t page;
  int32_t previousWeek;
  bool operator==(const FetchCall&) const = default;
};

// A quote site in memory: pages by site code and page number, every other
// page without rows.
struct FakeSite : JobServices {
  LocalDate today_{2025, 6, 14};
  bool creatable = true;
  int32_t ready = 1;
  std::map<std::pair<int32_t, int32_t>, FakePage> pages;
  // Pages that cannot be had whole (the client has given up on them).
  std::set<std::pair<int32_t, int32_t>> failing;
  std::vector<FetchCall> calls;
  int opened = 0;
  int closed = 0;
  std::function<void(const FetchCall&)> onFetch;  // runs before each answer

  // One job's view of the site; the site counts how many were released.
  struct Source : PageSource {
    explicit Source(FakeSite& owner) : site(owner) {}
    ~Source() override { ++site.closed; }
    bool ready() const override { return site.ready != 0; }
    int32_t fetchWeekPage(int32_t siteCode, int32_t page, int32_t previousWeek, int32_t* month,
                          int32_t* day, int32_t* rowCount, std::vector<QuoteRow>& rows) override {
      FetchCall call{siteCode, page, previousWeek};
      site.calls.push_back(call);
      if (site.onFetch) site.onFetch(call);
      *rowCount = 0;
      rows.clear();
      if (site.failing.count({siteCode, page}) != 0) return -2;
      auto found = site.pages.find({siteCode, page});
      if (found == site.pages.end()) return -1;
      if (found->second.month != 0) {
        *month = found->second.month;
        *day = found->second.day;
      }
      rows = found->second.rows;
      *rowCount = static_cast<int32_t>(rows.size());
      return rows.empty() ? -1 : 0;
    }
    FakeSite& site;
  };

  LocalDate today() override { return today_; }
  std::unique_ptr<PageSource> openSource() override {
    if (!creatable) return nullptr;
    ++opened;
    return std::make_unique<Source>(*this);
  }
};

struct Console {
  std::string out;
  std::string err;
  int32_t result = 0;  // the job's
};

class MarketJobTest : public testing::Test {
 protected:
  void SetUp() override { useFolder(dir.path() + "/"); }

  void useFolder(const std::string& folder) { outputFolder = folder; }

  Console run(int marketIndex, int32_t previousWeek = 0) {
    const MarketEntry& market = marketTable[marketIndex];
    CaptureStdout();
    CaptureStderr();
    int32_t result = runMarketJob(site, market, previousWeek, outputFolder.c_str());
    Console console;
    console.result = result;
    console.err = GetCapturedStderr();
    console.out = GetCapturedStdout();
    return console;
  }

  std::vector<std::string> files() const { return dir.fileNames(); }

  TempDir dir;
  FakeSite site;
  std::string outputFolder;
};

const std::string kCsvHeader =
    utf8ToShiftJis("コード,銘柄名,始値,高値,安値,終値,ＰＥＲ,配当,出来高\r\n");

std::string csvLine(const std::string& code, const std::string& utf8Name, const char* close) {
  char line[256];
  std::snprintf(line, sizeof line, "%4s,%s,100.0,110.0,90.0,%s,12.5,3.00,1000\r\n", code.c_str(),
                utf8ToShiftJis(utf8Name).c_str(), close);
  return line;
}

TEST_F(MarketJobTest, SingleMarketWritesEveryPageInOrder) {
  site.pages[{11, 1}] = {{makeRow("1301", "極洋", 3000), makeRow("1332", "ニッスイ", 800)}, 6, 13};
  site.pages[{11, 2}] = {{makeRow("1333", "マルハニチロ", 2800)}, 6, 13};
  site.pages[{11, 3}] = {{makeRow("1375", "雪国まいたけ", 1000.5)}, 6, 13};

  Console console = run(kPrime);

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

TEST_F(MarketJobTest, AllMarketsFileHasNoSuffixAndPreviousWeekIsPassedOn) {
  site.pages[{0, 1}] = {{makeRow("1301", "極洋", 3000)}, 6, 6};

  Console console = run(kAll, 1);

  EXPECT_EQ(console.err, utf8ToShiftJis("全市場.end\n"));
  EXPECT_EQ(site.calls, (std::vector<FetchCall>{{0, 1, 1}, {0, 2, 1}}));
  EXPECT_EQ(files(), std::vector<std::string>{"20250606.csv"});
  EXPECT_EQ(dir.read("20250606.csv"), kCsvHeader + csvLine("1301", "極洋", "3000.0"));
}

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

TEST_F(MarketJobTest, FirstPageWithoutRowsLeavesAnExistingFileAlone) {
  dir.write("20250614t.csv", "earlier run");
  site.pages[{11, 1}] = {{}, 6, 13};  // heading but no rows

  Console console = run(kPrime);

  EXPECT_EQ(console.err, utf8ToShiftJis("プライム") + "end\n");
  EXPECT_EQ(console.out, "");
  EXPECT_EQ(site.calls.size(), 1u);
  EXPECT_EQ(files(), std::vector<std::string>{"20250614t.csv"});
  EXPECT_EQ(dir.read("20250614t.csv"), "earlier run");
}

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
  site.onFetch = [&](const FetchCall& call) {
    if (call.page != 2) return;
    seenDuringPage2 = files();
    EXPECT_EQ(dir.read("20250613t.csv"), "earlier run");
  };

  run(kPrime);

  ASSERT_EQ(seenDuringPage2.size(), 2u);
  EXPECT_EQ(seenDuringPage2[0].rfind(std::string(kStagedFileMarker) + "t-", 0), 0u);
  EXPECT_EQ(files(), std::vector<std::string>{"20250613t.csv"});
  EXPECT_EQ(dir.read("20250613t.csv"),
            kCsvHeader + csvLine("1301", "極洋", "3000.0") + csvLine("1332", "ニッスイ", "800.0"));
}

TEST_F(MarketJobTest, StaleTemporaryFilesOfTheSameKindAreRemoved) {
  // What killed runs left: one of this market, one of another market.
  dir.write(std::string(kStagedFileMarker) + "t-Ab12Cd", "half");
  dir.write(std::string(kStagedFileMarker) + "s-Ef34Gh", "half");
  dir.write("20250606t.csv", "last week");

  Console console = run(kPrime);  // page 1 without rows

  EXPECT_EQ(files(), (std::vector<std::string>{std::string(kStagedFileMarker) + "s-Ef34Gh",
                                               "20250606t.csv"}));
}

TEST_F(MarketJobTest, PairSequenceWritesBothMarketsUnderOneDateLine) {
  site.pages[{11, 1}] = {{makeRow("1301", "極洋", 3000), makeRow("1332", "ニッスイ", 800)}, 6, 13};
  site.pages[{11, 2}] = {
      {makeRow("1332", "ニッスイ", 800), makeRow("1333", "マルハ", 2800)}, 6, 13};
  // Later pages state another date: the first page's date stays.
  site.pages[{12, 1}] = {
      {makeRow("1333", "マルハ", 2800), makeRow("1400", "ルーデン", 99.96)}, 6, 20};
  site.pages[{12, 2}] = {{makeRow("1401", "エムビーエス", 1490.5)}, 6, 20};

  Console console = run(kScanner, 1);

  EXPECT_EQ(console.err, utf8ToShiftJis("スキャナ互換データ....end\n"));
  EXPECT_EQ(console.out, "");
  EXPECT_EQ(site.calls,
            (std::vector<FetchCall>{
                {11, 1, 1}, {11, 2, 1}, {11, 3, 1}, {12, 1, 1}, {12, 2, 1}, {12, 3, 1}}));
  EXPECT_EQ(site.opened, 1);
  EXPECT_EQ(site.closed, 1);
  EXPECT_EQ(files(), std::vector<std::string>{"W250613.DAT"});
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

TEST_F(MarketJobTest, PairSequenceOpensTheFileOnTheFirstPageWithRows) {
  site.pages[{11, 1}] = {{}, 0, 0};
  site.pages[{12, 1}] = {{makeRow("1400", "ルーデン", 500)}, 6, 20};

  Console console = run(kScanner);

  EXPECT_EQ(console.err, utf8ToShiftJis("スキャナ互換データ.end\n"));
  EXPECT_EQ(files(), std::vector<std::string>{"W250620.DAT"});
  EXPECT_EQ(
      dir.read("W250620.DAT"),
      utf8ToShiftJis("20250620\r\n1400 ルーデン    100   110    90   500      12.5      1000\r\n"));
}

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
    useFolder(caseDir.path() + "/");
    site.today_ = c.today;
    site.pages.clear();
    site.pages[{11, 1}] = {{makeRow("1301", "X", 1)}, c.weekMonth, c.weekDay};

    run(kPrime);
    run(kScanner);

    EXPECT_EQ(readFile(caseDir.file(c.csvName)), kCsvHeader + csvLine("1301", "X", "1.0"));
    EXPECT_EQ(readFile(caseDir.file(c.datName)).substr(0, 10), std::string(c.dateLine) + "\r\n");
  }
}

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

  EXPECT_EQ(console.err, utf8ToShiftJis("プライム"));
  EXPECT_EQ(console.out, utf8ToShiftJis("接続失敗\n"));
  EXPECT_TRUE(site.calls.empty());
  EXPECT_TRUE(files().empty());
}

TEST_F(MarketJobTest, ClientThatIsNotReadyEndsLikeOneThatCannotBeCreated) {
  site.ready = 0;
  site.pages[{11, 1}] = {{makeRow("1301", "X", 1)}, 6, 13};

  Console console = run(kPrime);

  EXPECT_EQ(console.err, utf8ToShiftJis("プライム"));
  EXPECT_EQ(console.out, utf8ToShiftJis("接続失敗\n"));
  EXPECT_TRUE(site.calls.empty());
  EXPECT_EQ(site.closed, 1);  // torn down all the same
  EXPECT_TRUE(files().empty());
}

TEST_F(MarketJobTest, FileThatCannotBeCreatedEndsTheJob) {
  std::string folder = dir.path() + "/missing/";
  useFolder(folder);
  site.pages[{11, 1}] = {{makeRow("1301", "X", 1)}, 6, 13};
  site.pages[{11, 2}] = {{makeRow("1302", "Y", 1)}, 6, 13};
  site.pages[{12, 1}] = {{makeRow("1303", "Z", 1)}, 6, 13};

  for (int market : {kPrime, kScanner}) {
    site.calls.clear();
    Console console = run(market);
    std::string name = folder + (market == kPrime ? "20250613t.csv" : "W250613.DAT");
    EXPECT_EQ(console.out, name + utf8ToShiftJis("に書き込めません\n"));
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
  useFolder(folder);
  site.pages[{11, 1}] = {{makeRow("1301", "X", 1)}, 6, 13};

  Console console = run(kPrime);

  EXPECT_EQ(console.out, folder + "20250613t.csv" + utf8ToShiftJis("に書き込めません\n"));
  EXPECT_EQ(console.err, utf8ToShiftJis("プライム") + "end\n");
  EXPECT_TRUE(files().empty());
}

TEST_F(MarketJobTest, FileThatCannotBeMovedIntoPlaceIsReportedAndRemoved) {
  // A folder holds the file's name, so the finished file cannot take it.
  fs::create_directory(dir.file("20250613t.csv"));
  site.pages[{11, 1}] = {{makeRow("1301", "X", 1)}, 6, 13};

  Console console = run(kPrime);

  EXPECT_EQ(console.out, dir.file("20250613t.csv") + utf8ToShiftJis("に書き込めません\n"));
  EXPECT_EQ(console.err, utf8ToShiftJis("プライム.end\n"));
  EXPECT_EQ(files(), std::vector<std::string>{"20250613t.csv"});
  EXPECT_TRUE(fs::is_directory(dir.file("20250613t.csv")));
}

}  // namespace

namespace {

// A market of `pages` pages of two rows each, every code its own.
void fillMarket(FakeSite& site, int32_t siteCode, int32_t pages) {
  for (int32_t page = 1; page <= pages; ++page) {
    std::string first = std::to_string(siteCode * 10000 + page * 2);
    std::string second = std::to_string(siteCode * 10000 + page * 2 + 1);
    site.pages[{siteCode, page}] = {{makeRow(first, "A", 1), makeRow(second, "B", 2)}, 6, 13};
  }
}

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
    site = FakeSite{};
    fillMarket(site, 11, 5);
    fillMarket(site, 12, 5);
    site.failing.insert(c.failingPage);
    for (const std::string& name : files()) fs::remove(dir.file(name));
    const std::string old = "last week's complete file\r\n";
    dir.write(c.fileName, old);

    Console console = run(c.market);

    EXPECT_EQ(console.result, -1);
    EXPECT_EQ(console.out, notUpdated(dir.file(c.fileName)));
    EXPECT_EQ(console.err, std::string(marketTable[c.market].displayName) + c.progress);
    EXPECT_EQ(site.calls.size(), c.fetches);                   // nothing after the failed page
    EXPECT_EQ(files(), std::vector<std::string>{c.fileName});  // no temporary file left
    EXPECT_EQ(dir.read(c.fileName), old);
    EXPECT_EQ(site.closed, 1);
  }
}

TEST_F(MarketJobTest, AFailedFirstPageOpensNoFileAndSaysNothingMore) {
  site.failing.insert({11, 1});

  Console console = run(kPrime);

  EXPECT_EQ(console.result, -1);
  EXPECT_EQ(console.out, "");  // the client has said why
  EXPECT_EQ(console.err, utf8ToShiftJis("プライム") + "end\n");
  EXPECT_TRUE(files().empty());
}

TEST_F(MarketJobTest, TheJobTellsWhetherItsMarketEndedNormally) {
  struct Case {
    const char* what;
    std::function<void(FakeSite&)> arrange;
    int32_t result;
  };
  const Case cases[] = {
      {"complete", [](FakeSite& s) { fillMarket(s, 11, 2); }, 0},
      {"first page without rows", [](FakeSite&) {}, 0},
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
    if (call.page > 2) site.pages[{11, call.page}] = site.pages[{11, 2}];
  };

  Console console = run(kPrime);

  EXPECT_EQ(console.result, 0);
  EXPECT_EQ(console.out, "");
  EXPECT_EQ(console.err, utf8ToShiftJis("プライム..end\n"));
  EXPECT_EQ(site.calls, (std::vector<FetchCall>{{11, 1, 0}, {11, 2, 0}, {11, 3, 0}}));
  EXPECT_EQ(dir.read("20250613t.csv"),
            kCsvHeader + csvLine("110002", "A", "1.0") + csvLine("110003", "B", "2.0") +
                csvLine("110004", "A", "1.0") + csvLine("110005", "B", "2.0"));
}

TEST_F(MarketJobTest, ThePagesBeforeMayShareCodesInAnotherOrder) {
  site.pages[{11, 1}] = {{makeRow("1301", "A", 1), makeRow("1332", "B", 2)}, 6, 13};
  site.pages[{11, 2}] = {{makeRow("1332", "B", 2), makeRow("1301", "A", 1)}, 6, 13};
  site.pages[{11, 3}] = {{makeRow("1301", "A", 1)}, 6, 13};

  Console console = run(kPrime);

  EXPECT_EQ(console.err, utf8ToShiftJis("プライム...end\n"));
  EXPECT_EQ(site.calls.size(), 4u);
}

TEST_F(MarketJobTest, AMarketThatNeverEndsFailsAtThePageLimit) {
  fillMarket(site, 11, kPageLimit + 5);
  const std::string old = "last week's complete file\r\n";
  dir.write("20250613t.csv", old);

  Console console = run(kPrime);

  EXPECT_EQ(console.result, -1);
  EXPECT_EQ(site.calls.size(), static_cast<size_t>(kPageLimit - 1));
  EXPECT_EQ(console.out, notUpdated(dir.file("20250613t.csv")));
  EXPECT_EQ(console.err, utf8ToShiftJis("プライム") + std::string(kPageLimit - 1, '.') + "end\n");
  EXPECT_EQ(dir.read("20250613t.csv"), old);
  EXPECT_EQ(files(), std::vector<std::string>{"20250613t.csv"});
}

}  // namespace
