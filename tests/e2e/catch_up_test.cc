// Whole runs of the built program against the local test quote site at the
// edges of a week and of a market: the week before caught up ([Config]
// catchup), an empty page right after a full one, and a market that came
// out far smaller than its last file. Both console streams, every file, the
// run log and every request the site received are compared whole.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e/expected_files.h"
#include "e2e/masked_log.h"
#include "e2e/week_files.h"
#include "support/console_texts.h"
#include "support/page_generator.h"
#include "support/run_program.h"
#include "support/shared_certificates.h"
#include "support/site_content.h"
#include "support/temp_dir.h"
#include "support/test_site.h"

namespace {

namespace fs = std::filesystem;

const std::string kBanner = bannerText();
const std::string kHeading = headingText();

const char kOnlyMarketLetters[] = "[Market]\nprime=off\nstandard=off\n";
const char kCatchUp[] = "[Config]\ncatchup=on\n";
// The shortest waits the settings allow: a first retry still waits 10
// seconds.
const char kShortWaits[] = "[Control]\nWaitTime1=10\nWaitTimes=1\n";

// One page's request as the program sends it.
std::string pageRequest(int previousWeek, int siteCode, int page) {
  char line[128];
  std::snprintf(line, sizeof line, "GET /markets/kabu/historical/?hp=%s&ba=%02d&Gcode=00&hm=%d",
                previousWeek != 0 ? "weekly_p" : "weekly", siteCode, page);
  return std::string(line) + " HTTP/1.0\r\nHost: localhost\r\n\r\n";
}

// The requests of `pages` of one market and period, in that order, after
// those `before` holds.
std::vector<std::string> andPages(std::vector<std::string> before, int previousWeek, int siteCode,
                                  const std::vector<int>& pages) {
  for (int page : pages) before.push_back(pageRequest(previousWeek, siteCode, page));
  return before;
}

// A market's line of the run log: its name and what became of it (UTF-8),
// the file's name as the program spells it (Shift_JIS, here ASCII), the
// rest (UTF-8).
std::string logLine(const std::string& name, const std::string& what, const std::string& file = "",
                    const std::string& rest = "") {
  return utf8ToShiftJis(name + ": " + what) + file + utf8ToShiftJis(rest);
}

std::string writtenLine(const std::string& name, int pages, int rows, const std::string& file,
                        const std::string& rest = "") {
  return logLine(name, std::to_string(pages) + "ページ " + std::to_string(rows) + "行 ", file,
                 rest);
}

// --- The run ------------------------------------------------------------------

class WeekEdgeTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(sharedTestCertificates().rootCert.empty());
    program = installProgramUnderTest(TARLOX_BINARY, dir.path());
  }

  void startSite(const SiteContent& content, const SiteScenario& scenario = SiteScenario{}) {
    const TestCertificates& certificates = sharedTestCertificates();
    site = std::make_unique<TestSite>(content, scenario);
    ASSERT_TRUE(site->start(certificates.localhostCert, certificates.localhostKey));
  }

  // Runs the program with a settings file that names the output folder,
  // the log beside the program and the site, then `extra`.
  ProgramResult run(const std::string& extra, const std::vector<std::string>& arguments) {
    writeSettings(extra);
    return runProgram(program, arguments, dir.path());
  }
  void writeSettings(const std::string& extra) {
    dir.write("tarlox.ini", "[Path]\ncsvout=" + outFolder() + "\nlog=tarlox.log\n[Site]\n" +
                                "host=localhost\nport=" + std::to_string(site->port()) +
                                "\ncafile=" + onDriveZ(sharedTestCertificates().rootCert) +
                                "\ntimeout=10\n" + extra);
  }

  std::string outFolder() const { return dir.file("out"); }
  std::string outFile(const std::string& name) const { return dir.file("out/" + name); }
  // An output file's name as the program spells it: the folder, the host's
  // separator (the settings name the folder without one), the name.
  std::string outFileAsNamed(const std::string& name) const {
    return onDriveZ(outFolder()) + (testingWindowsProgram() ? "\\" : "/") + name;
  }
  // Every name in the output folder, hidden ones (a staged file) too.
  std::vector<std::string> outFiles() const { return fileNamesIn(outFolder()); }
  std::string log() const { return masked(readFile(dir.file("tarlox.log"))); }
  // The next run starts without an output folder or a log.
  void clearOutputs() {
    fs::remove_all(outFolder());
    fs::remove(dir.file("tarlox.log"));
  }

  TempDir dir;
  std::string program;
  std::unique_ptr<TestSite> site;
};

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// --- The week before, caught up ----------------------------------------------

using CatchUpTest = WeekEdgeTest;

// Each market's week before comes right after its own week: its page 1
// names the week, whose file is not there, so the week is fetched whole
// into its own file. An empty market has no file in either week; the
// scanner pair's week before is a W file of both markets.
TEST_F(CatchUpTest, AMissingWeekBeforeIsFetchedWholeIntoItsOwnFile) {
  SiteContent content;
  content.stocksPerMarket = 55;  // pages of 50 and 5 rows
  content.emptyMarkets = {13};
  startSite(content);
  const FileDate thisWeek = fileDate(content, 0);
  const FileDate lastWeek = fileDate(content, 1);

  ProgramResult result = run(std::string(kCatchUp) + kOnlyMarketLetters, {"t", "g", "w"});

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardError,
            consoleBytes(kBanner + kHeading +
                         utf8ToShiftJis("プライム..end\nプライム（前週）..end\n"
                                        "グロースend\nグロース（前週）end\n"
                                        "スキャナ互換データ....end\n"
                                        "スキャナ互換データ（前週）....end\n")));
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(outFiles(), sorted({csvFileFor(thisWeek, 't'), csvFileFor(lastWeek, 't'),
                                datFileNameFor(thisWeek), datFileNameFor(lastWeek)}));
  EXPECT_EQ(readFile(outFile(csvFileFor(thisWeek, 't'))), expectedCsv(content, 11, 0));
  EXPECT_EQ(readFile(outFile(csvFileFor(lastWeek, 't'))), expectedCsv(content, 11, 1));
  EXPECT_EQ(readFile(outFile(datFileNameFor(thisWeek))), expectedDat(content, 0));
  EXPECT_EQ(readFile(outFile(datFileNameFor(lastWeek))), expectedDat(content, 1));
  std::vector<std::string> requests = andPages({}, 0, 11, {1, 2, 3});
  requests = andPages(requests, 1, 11, {1, 2, 3});
  requests = andPages(requests, 0, 13, {1});
  requests = andPages(requests, 1, 13, {1});
  requests = andPages(andPages(requests, 0, 11, {1, 2, 3}), 0, 12, {1, 2, 3});
  requests = andPages(andPages(requests, 1, 11, {1, 2, 3}), 1, 12, {1, 2, 3});
  EXPECT_EQ(site->requests(), requests);
  EXPECT_EQ(
      log(),
      maskedLogBlock(
          "t g w", "今週",
          {writtenLine("プライム", 2, 55, outFileAsNamed(csvFileFor(thisWeek, 't'))),
           writtenLine("プライム（前週）", 2, 55, outFileAsNamed(csvFileFor(lastWeek, 't'))),
           logLine("グロース", "該当データがありません"),
           logLine("グロース（前週）", "該当データがありません"),
           writtenLine("スキャナ互換データ", 4, 110, outFileAsNamed(datFileNameFor(thisWeek))),
           writtenLine("スキャナ互換データ（前週）", 4, 110,
                       outFileAsNamed(datFileNameFor(lastWeek)))},
          0));
}

// The week before's file is there already (an earlier run's, whatever it
// holds): one page of that week names it, and the file is left as it was,
// to the byte and the time.
TEST_F(CatchUpTest, AWeekBeforeWhoseFileIsThereCostsOnePageAndStaysAsItWas) {
  SiteContent content;
  content.stocksPerMarket = 55;
  startSite(content);
  const FileDate thisWeek = fileDate(content, 0);
  const FileDate lastWeek = fileDate(content, 1);
  const std::vector<std::string> planted = {csvFileFor(lastWeek, 't'), datFileNameFor(lastWeek)};
  fs::create_directories(outFolder());
  // A whole week's file from the week before that: the file there already
  // is not the week's rows shrunk to none.
  SiteContent twoWeeksBack = content;
  twoWeeksBack.previousWeekDaysBack = 14;
  const std::string older = csvFileFor(fileDate(twoWeeksBack, 1), 't');
  writeFile(outFile(older), expectedCsv(content, 11, 1));
  const auto earlier = fs::file_time_type::clock::now() - std::chrono::hours(48);
  std::vector<fs::file_time_type> times;
  for (const std::string& name : planted) {
    writeFile(outFile(name), "an earlier run's file\r\n");
    fs::last_write_time(outFile(name), earlier);
    times.push_back(fs::last_write_time(outFile(name)));
  }

  ProgramResult result = run(std::string(kCatchUp) + kOnlyMarketLetters, {"t", "w"});

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardError, consoleBytes(kBanner + kHeading +
                                               utf8ToShiftJis("プライム..end\nプライム（前週）end\n"
                                                              "スキャナ互換データ....end\n"
                                                              "スキャナ互換データ（前週）end\n")));
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(outFiles(), sorted({csvFileFor(thisWeek, 't'), csvFileFor(lastWeek, 't'), older,
                                datFileNameFor(thisWeek), datFileNameFor(lastWeek)}));
  for (size_t i = 0; i < planted.size(); ++i) {
    SCOPED_TRACE(planted[i]);
    EXPECT_EQ(readFile(outFile(planted[i])), "an earlier run's file\r\n");
    EXPECT_EQ(fs::last_write_time(outFile(planted[i])), times[i]);
  }
  EXPECT_EQ(readFile(outFile(csvFileFor(thisWeek, 't'))), expectedCsv(content, 11, 0));
  EXPECT_EQ(readFile(outFile(datFileNameFor(thisWeek))), expectedDat(content, 0));
  std::vector<std::string> requests = andPages({}, 0, 11, {1, 2, 3});
  requests = andPages(requests, 1, 11, {1});
  requests = andPages(andPages(requests, 0, 11, {1, 2, 3}), 0, 12, {1, 2, 3});
  requests = andPages(requests, 1, 11, {1});
  EXPECT_EQ(site->requests(), requests);
  EXPECT_EQ(
      log(),
      maskedLogBlock(
          "t w", "今週",
          {writtenLine("プライム", 2, 55, outFileAsNamed(csvFileFor(thisWeek, 't'))),
           logLine("プライム（前週）", "取得済み ", outFileAsNamed(planted[0])),
           writtenLine("スキャナ互換データ", 4, 110, outFileAsNamed(datFileNameFor(thisWeek))),
           logLine("スキャナ互換データ（前週）", "取得済み ", outFileAsNamed(planted[1]))},
          0));
}

// Page 2 of Prime's week before is garbage ten times, so that week fails
// under the rules of any market: it leaves no file, not even a part, and
// the run ends with 1. Prime's own week is whole, and Standard and its week
// before still run. The waits are real: 18 seconds.
TEST_F(CatchUpTest, AWeekBeforeThatFailsLeavesNoFileAndFailsTheRun) {
  SiteContent content;  // three pages: 50, 50 and 20 rows
  SiteScenario scenario;
  PageFault garbage;
  garbage.page = 2;
  garbage.kind = FaultKind::kGarbage;
  garbage.times = 10;
  garbage.bytes = 3000;
  garbage.period = 1;
  scenario.faults.push_back(garbage);
  startSite(content, scenario);
  const FileDate thisWeek = fileDate(content, 0);
  const FileDate lastWeek = fileDate(content, 1);

  ProgramResult result = run(std::string(kCatchUp) + kOnlyMarketLetters + kShortWaits, {"t", "s"});

  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.standardError,
            consoleBytes(kBanner + kHeading +
                         utf8ToShiftJis("プライム...end\nプライム（前週）.end\n"
                                        "スタンダード...end\nスタンダード（前週）...end\n")));
  // Nine waits between ten attempts; the week before had no file, and none
  // is made.
  std::string waits = utf8ToShiftJis("10秒待機");
  for (int attempt = 2; attempt <= 9; ++attempt) waits += utf8ToShiftJis("1秒待機");
  const std::string lastPrime = outFileAsNamed(csvFileFor(lastWeek, 't'));
  EXPECT_EQ(result.standardOutput, consoleBytes(waits + utf8ToShiftJis("取得不能\n取得失敗のため") +
                                                lastPrime + utf8ToShiftJis("は作りませんでした\n")));
  EXPECT_EQ(outFiles(), sorted({csvFileFor(thisWeek, 't'), csvFileFor(thisWeek, 's'),
                                csvFileFor(lastWeek, 's')}));
  EXPECT_EQ(readFile(outFile(csvFileFor(thisWeek, 't'))), expectedCsv(content, 11, 0));
  EXPECT_EQ(readFile(outFile(csvFileFor(thisWeek, 's'))), expectedCsv(content, 12, 0));
  EXPECT_EQ(readFile(outFile(csvFileFor(lastWeek, 's'))), expectedCsv(content, 12, 1));
  std::vector<std::string> requests = andPages({}, 0, 11, {1, 2, 3, 4});
  requests = andPages(requests, 1, 11, {1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2});
  requests = andPages(andPages(requests, 0, 12, {1, 2, 3, 4}), 1, 12, {1, 2, 3, 4});
  EXPECT_EQ(site->requests(), requests);
  EXPECT_EQ(
      log(),
      maskedLogBlock(
          "t s", "今週",
          {writtenLine("プライム", 3, 120, outFileAsNamed(csvFileFor(thisWeek, 't'))),
           logLine("プライム（前週）", "取得不能、取得失敗のため", lastPrime, "は作りませんでした"),
           writtenLine("スタンダード", 3, 120, outFileAsNamed(csvFileFor(thisWeek, 's'))),
           writtenLine("スタンダード（前週）", 3, 120, outFileAsNamed(csvFileFor(lastWeek, 's')))},
          1));
}

// A run for the week before fetches that week once, whatever catchup says.
TEST_F(CatchUpTest, ARunForTheWeekBeforeCatchesNothingUp) {
  SiteContent content;
  content.stocksPerMarket = 60;  // pages of 50 and 10 rows
  const std::string lastPrime = csvFileFor(fileDate(content, 1), 't');
  const struct {
    const char* what;
    std::string settings;
    std::vector<std::string> arguments;
    const char* loggedArguments;
  } cases[] = {
      {"letter p", kCatchUp, {"p", "t"}, "p t"},
      {"period=last", "[Config]\nperiod=last\ncatchup=on\n", {"t"}, "t"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clearOutputs();
    startSite(content);

    ProgramResult result = run(c.settings + kOnlyMarketLetters, c.arguments);

    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardError,
              consoleBytes(kBanner + kHeading + utf8ToShiftJis("プライム..end\n")));
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(outFiles(), std::vector<std::string>{lastPrime});
    EXPECT_EQ(readFile(outFile(lastPrime)), expectedCsv(content, 11, 1));
    EXPECT_EQ(site->requests(), andPages({}, 1, 11, {1, 2, 3}));
    EXPECT_EQ(log(),
              maskedLogBlock(c.loggedArguments, "前週",
                             {writtenLine("プライム", 2, 60, outFileAsNamed(lastPrime))}, 0));
  }
}

// A value that begins with "on", in any case, turns it on; any other value,
// or none, leaves it off.
TEST_F(CatchUpTest, OnlyAValueBeginningWithOnTurnsItOn) {
  SiteContent content;
  content.stocksPerMarket = 3;
  const std::string thisPrime = csvFileFor(fileDate(content, 0), 't');
  const std::string lastPrime = csvFileFor(fileDate(content, 1), 't');
  const struct {
    const char* config;
    bool on;
  } cases[] = {
      {"catchup=on\n", true},   {"catchup=ON\n", true},  {"catchup=oNce a week\n", true},
      {"catchup=off\n", false}, {"catchup=\n", false},   {"catchup=yes\n", false},
      {"catchup=1\n", false},   {"catchup=no\n", false}, {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    clearOutputs();
    startSite(content);

    ProgramResult result = run(std::string("[Config]\n") + c.config + kOnlyMarketLetters, {"t"});

    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardError,
              consoleBytes(kBanner + kHeading + utf8ToShiftJis("プライム.end\n") +
                           (c.on ? utf8ToShiftJis("プライム（前週）.end\n") : "")));
    // A value other than on or off is read as ever, and said.
    std::string value = c.config;
    value = value.empty() ? "" : value.substr(8, value.size() - 9);
    const bool said = !value.empty() && value != "on" && value != "ON" && value != "off";
    EXPECT_EQ(result.standardOutput,
              said ? consoleBytes(utf8ToShiftJis("設定ファイルの[Config] catchup=" + value +
                                                 "はonでもoffでもありません（" +
                                                 (c.on ? "on" : "off") + "として読みます）\n"))
                   : "");
    EXPECT_EQ(outFiles(), c.on ? sorted({thisPrime, lastPrime}) : std::vector{thisPrime});
    std::vector<std::string> requests = andPages({}, 0, 11, {1, 2});
    if (c.on) requests = andPages(requests, 1, 11, {1, 2});
    EXPECT_EQ(site->requests(), requests);
  }
}

// The week before must be before the week the current job fetched. A site
// whose view of the week before shows the current week, a later one, or
// moves into the current week midway, fails the catch-up with its own
// message: no file of it, the current week's file as fetched, exit 1.
TEST_F(CatchUpTest, AWeekBeforeThatIsNotEarlierFailsTheCatchUp) {
  struct Case {
    const char* what;
    int previousWeekDaysBack;
    std::vector<int> weekMovesAfterAnswers;
    std::vector<int> previousPages;  // asked for
    const char* dots;                // of the catch-up
  };
  const Case cases[] = {
      {"the current week", 0, {}, {1}, ""},
      {"a later week", -7, {}, {1}, ""},
      // The current week's four answers and the week before's page 1, then
      // the site moves on: its week before is the run's current week.
      {"the current week from page 2 on", 7, {5}, {1, 2, 1}, "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearOutputs();
    SiteContent content;  // three pages: 50, 50 and 20 rows
    content.previousWeekDaysBack = c.previousWeekDaysBack;
    SiteScenario scenario;
    scenario.weekMovesAfterAnswers = c.weekMovesAfterAnswers;
    startSite(content, scenario);
    const std::string thisPrime = csvFileFor(fileDate(content, 0), 't');

    ProgramResult result = run(std::string(kCatchUp) + kOnlyMarketLetters, {"t"});

    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.standardError,
              consoleBytes(kBanner + kHeading + utf8ToShiftJis("プライム...end\nプライム（前週）") +
                           c.dots + "end\n"));
    EXPECT_EQ(result.standardOutput,
              consoleBytes(utf8ToShiftJis("サイトがまだ前週を表示していません\n")));
    EXPECT_EQ(outFiles(), std::vector<std::string>{thisPrime});
    EXPECT_EQ(readFile(outFile(thisPrime)), expectedCsv(content, 11, 0));
    EXPECT_EQ(site->requests(), andPages(andPages({}, 0, 11, {1, 2, 3, 4}), 1, 11, c.previousPages));
    EXPECT_EQ(log(), maskedLogBlock(
                         "t", "今週",
                         {writtenLine("プライム", 3, 120, outFileAsNamed(thisPrime)),
                          logLine("プライム（前週）", "サイトがまだ前週を表示していません")},
                         1));
  }
}

// `days` days from today on the local clock, as the site's week names it.
void setWeekFromToday(SiteContent& content, int days) {
  time_t when = std::time(nullptr) + static_cast<time_t>(days) * 24 * 60 * 60;
  const tm* local = std::localtime(&when);
  content.weekYear = local->tm_year + 1900;
  content.weekMonth = local->tm_mon + 1;
  content.weekDay = local->tm_mday;
}

// A current week that learned no week (here the site had no data for it)
// leaves today's week to go by: a week before that ends before this week's
// Monday is taken, this week is not.
TEST_F(CatchUpTest, WithoutACurrentWeekTheWeekBeforeMustEndBeforeThisWeek) {
  struct Case {
    const char* what;
    int fridayFromToday;  // the site's current week
    int previousWeekDaysBack;
    bool taken;
  };
  const Case cases[] = {
      {"a week three weeks ago", -14, 7, true},
      {"today's week", 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearOutputs();
    SiteContent content;
    content.stocksPerMarket = 60;  // pages of 50 and 10 rows
    setWeekFromToday(content, c.fridayFromToday);
    content.previousWeekDaysBack = c.previousWeekDaysBack;
    SiteScenario scenario;
    PageFault noData;
    noData.kind = FaultKind::kNoData;
    noData.times = -1;
    noData.period = 0;
    scenario.faults.push_back(noData);
    startSite(content, scenario);
    const std::string lastPrime = csvFileFor(fileDate(content, 1), 't');

    ProgramResult result = run(std::string(kCatchUp) + kOnlyMarketLetters, {"t"});

    EXPECT_EQ(result.exitStatus, c.taken ? 0 : 1);
    EXPECT_EQ(result.standardError,
              consoleBytes(kBanner + kHeading + utf8ToShiftJis("プライムend\nプライム（前週）") +
                           (c.taken ? "..end\n" : "end\n")));
    EXPECT_EQ(result.standardOutput,
              c.taken ? "" : consoleBytes(utf8ToShiftJis("サイトがまだ前週を表示していません\n")));
    EXPECT_EQ(outFiles(), c.taken ? std::vector<std::string>{lastPrime} : std::vector<std::string>{});
    if (c.taken) {
      EXPECT_EQ(readFile(outFile(lastPrime)), expectedCsv(content, 11, 1));
    }
    EXPECT_EQ(site->requests(),
              andPages(andPages({}, 0, 11, {1}), 1, 11,
                       c.taken ? std::vector<int>{1, 2, 3} : std::vector<int>{1}));
    EXPECT_EQ(log(), maskedLogBlock(
                         "t", "今週",
                         {logLine("プライム", "該当データがありません"),
                          c.taken ? writtenLine("プライム（前週）", 2, 60, outFileAsNamed(lastPrime))
                                  : logLine("プライム（前週）", "サイトがまだ前週を表示していません")},
                         c.taken ? 0 : 1));
  }
}

// The week's file counts as there only with its first line whole: an empty
// file is fetched into; a folder in its place fails the catch-up with its
// name, and stays as it was.
TEST_F(CatchUpTest, TheWeeksFileIsThereOnlyWithItsFirstLine) {
  SiteContent content;
  content.stocksPerMarket = 60;
  const std::string thisPrime = csvFileFor(fileDate(content, 0), 't');
  const std::string lastPrime = csvFileFor(fileDate(content, 1), 't');
  const struct {
    const char* what;
    bool folder;
  } cases[] = {{"an empty file", false}, {"a folder", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clearOutputs();
    startSite(content);
    fs::create_directories(outFolder());
    if (c.folder) {
      fs::create_directory(outFile(lastPrime));
    } else {
      writeFile(outFile(lastPrime), "");
    }

    ProgramResult result = run(std::string(kCatchUp) + kOnlyMarketLetters, {"t"});

    const std::string notAFile = outFileAsNamed(lastPrime) +
                                 utf8ToShiftJis("は通常のファイルではありません");
    EXPECT_EQ(result.exitStatus, c.folder ? 1 : 0);
    EXPECT_EQ(result.standardError,
              consoleBytes(kBanner + kHeading + utf8ToShiftJis("プライム..end\nプライム（前週）") +
                           (c.folder ? "end\n" : "..end\n")));
    EXPECT_EQ(result.standardOutput, c.folder ? consoleBytes(notAFile + "\n") : "");
    EXPECT_EQ(outFiles(), sorted({thisPrime, lastPrime}));
    if (c.folder) {
      EXPECT_TRUE(fs::is_directory(outFile(lastPrime)));
    } else {
      EXPECT_EQ(readFile(outFile(lastPrime)), expectedCsv(content, 11, 1));
    }
    EXPECT_EQ(log(), maskedLogBlock(
                         "t", "今週",
                         {writtenLine("プライム", 2, 60, outFileAsNamed(thisPrime)),
                          c.folder ? logLine("プライム（前週）", "", outFileAsNamed(lastPrime),
                                             "は通常のファイルではありません")
                                   : writtenLine("プライム（前週）", 2, 60,
                                                 outFileAsNamed(lastPrime))},
                         c.folder ? 1 : 0));
  }
}

// What another account or another program left by the week's name on a
// POSIX machine: a FIFO (opened, it would hold a scheduled run for ever)
// and a file the run cannot read (it may hold the week; renaming over it
// would lose that). The catch-up fails at once with the name and the
// reason, and the thing stays as it was.
TEST_F(CatchUpTest, AFifoOrAnUnreadableFileFailsTheCatchUpUntouched) {
  if (testingWindowsProgram()) GTEST_SKIP() << "FIFOs and file owners are POSIX's";
  SiteContent content;
  content.stocksPerMarket = 60;
  const std::string thisPrime = csvFileFor(fileDate(content, 0), 't');
  const std::string lastPrime = csvFileFor(fileDate(content, 1), 't');
  const struct {
    const char* what;
    bool fifo;
    const char* reason;
  } cases[] = {{"a FIFO", true, "は通常のファイルではありません"},
               {"a file the run cannot read", false, "を読めません"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clearOutputs();
    startSite(content);
    fs::create_directories(outFolder());
    if (c.fifo) {
      ASSERT_EQ(mkfifo(outFile(lastPrime).c_str(), 0666), 0);
    } else {
      writeFile(outFile(lastPrime), "another account's file\r\n");
      fs::permissions(outFile(lastPrime), fs::perms::owner_read | fs::perms::owner_write);
    }

    // As root every file is readable: the run is another account then, for
    // which the folders and the program are opened up.
    ProgramResult result;
    if (geteuid() == 0 && !c.fifo) {
      writeSettings(std::string(kCatchUp) + kOnlyMarketLetters);
      for (const std::string& path : {dir.path(), outFolder()}) {
        fs::permissions(path, fs::perms::all);
      }
      fs::permissions(program, fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
      result = runProgramAsUser(program, {"t"}, dir.path(), 65534, 65534);
    } else {
      result = run(std::string(kCatchUp) + kOnlyMarketLetters, {"t"});
    }

    const std::string reason = outFileAsNamed(lastPrime) + utf8ToShiftJis(c.reason);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.standardError,
              kBanner + kHeading + utf8ToShiftJis("プライム..end\nプライム（前週）end\n"));
    EXPECT_EQ(result.standardOutput, reason + "\n");
    EXPECT_EQ(outFiles(), sorted({thisPrime, lastPrime}));
    if (c.fifo) {
      EXPECT_TRUE(fs::is_fifo(outFile(lastPrime)));
    } else {
      EXPECT_EQ(readFile(outFile(lastPrime)), "another account's file\r\n");
    }
    EXPECT_EQ(log(), maskedLogBlock("t", "今週",
                                    {writtenLine("プライム", 2, 60, outFileAsNamed(thisPrime)),
                                     logLine("プライム（前週）", "", outFileAsNamed(lastPrime),
                                             c.reason)},
                                    1));
  }
}

// A site that refuses every connection: the current week tries ten times,
// and the week before is not tried at all, since it would meet the same.
// The waits are real: 18 seconds.
TEST_F(CatchUpTest, ASiteOutOfReachCostsTheCurrentWeeksRetriesOnly) {
  SiteContent content;
  SiteScenario scenario;
  PageFault refuse;
  refuse.kind = FaultKind::kRefuse;
  scenario.faults.push_back(refuse);
  startSite(content, scenario);

  ProgramResult result = run(std::string(kCatchUp) + kOnlyMarketLetters + kShortWaits, {"t"});

  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.standardError,
            consoleBytes(kBanner + kHeading + utf8ToShiftJis("プライムend\nプライム（前週）end\n")));
  const std::string failed = utf8ToShiftJis("接続失敗");
  std::string attempts = failed + "\n" + utf8ToShiftJis("10秒待機");
  for (int attempt = 2; attempt <= 9; ++attempt) attempts += failed + "\n" + utf8ToShiftJis("1秒待機");
  attempts += failed + "\n";
  EXPECT_EQ(result.standardOutput,
            consoleBytes(attempts + utf8ToShiftJis("取得不能\n接続できないため前週分を取得しません\n")));
  EXPECT_EQ(site->connections(), 0);
  EXPECT_FALSE(fs::exists(outFolder()) && !outFiles().empty());
  EXPECT_EQ(log(), maskedLogBlock("t", "今週",
                                  {logLine("プライム", "取得不能"),
                                   logLine("プライム（前週）", "接続できないため前週分を取得しません")},
                                  1));
}

// The current week could not read the [Site] cafile, so it never tried the
// site: the week before is skipped for that reason, not for a connection
// that was never tried, and without trying the site either.
TEST_F(CatchUpTest, AnUnreadableCaFileSkipsTheWeekBeforeForThatReason) {
  SiteContent content;
  startSite(content);
  writeSettings(std::string(kCatchUp) + kOnlyMarketLetters);
  std::string settings = readFile(dir.file("tarlox.ini"));
  const size_t at = settings.find("cafile=") + 7;
  settings.replace(at, settings.find('\n', at) - at, onDriveZ(dir.file("missing.pem")));
  dir.write("tarlox.ini", settings);

  ProgramResult result = runProgram(program, {"t"}, dir.path());

  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.standardError,
            consoleBytes(kBanner + kHeading + utf8ToShiftJis("プライムend\nプライム（前週）end\n")));
  const std::string unreadable = utf8ToShiftJis("証明書ファイル") + onDriveZ(dir.file("missing.pem")) +
                                 utf8ToShiftJis("を読めません");
  const std::string skipped = utf8ToShiftJis("証明書ファイルを読めないため前週分を取得しません");
  EXPECT_EQ(result.standardOutput, consoleBytes(unreadable + "\n" + skipped + "\n"));
  EXPECT_EQ(site->connections(), 0);
  EXPECT_FALSE(fs::exists(outFolder()) && !outFiles().empty());
  EXPECT_EQ(log(), maskedLogBlock("t", "今週",
                                  {utf8ToShiftJis("プライム: ") + unreadable,
                                   utf8ToShiftJis("プライム（前週）: ") + skipped},
                                  1));
}

// --- An empty page after a full one ------------------------------------------

// Prime with `stocks` stocks, served with `faults`.
struct EmptyPageCase {
  const char* what;
  int stocks;
  std::vector<PageFault> faults;
  int rows;                // the rows in the file: the first so many stocks
  std::vector<int> pages;  // the pages asked for, in order
  int waits;               // first-retry waits, one per empty page asked for again
};

PageFault emptyPage(FaultKind kind, int page, int times) {
  PageFault fault;
  fault.page = page;
  fault.kind = kind;
  fault.times = times;
  fault.otherPage = 9;  // kServePage: a page past the last, a table without rows
  return fault;
}

class EmptyPageTest : public WeekEdgeTest, public testing::WithParamInterface<EmptyPageCase> {};

// A page without rows right after a page of 50 may be a busy site's hiccup:
// it is asked for once more after the first retry wait, and the market goes
// on if rows come. After a shorter page the market is over at once.
TEST_P(EmptyPageTest, IsAskedForOnceMoreOnlyAfterAFullPage) {
  const EmptyPageCase& c = GetParam();
  SiteContent content;
  content.stocksPerMarket = c.stocks;
  SiteScenario scenario;
  scenario.faults = c.faults;
  startSite(content, scenario);
  const std::string prime = csvFileFor(fileDate(content, 0), 't');

  ProgramResult result = run(std::string(kOnlyMarketLetters) + kShortWaits, {"t"});

  EXPECT_EQ(result.exitStatus, 0);
  const int pagesWithRows = (c.rows + kSiteRowsPerPage - 1) / kSiteRowsPerPage;
  EXPECT_EQ(result.standardError,
            consoleBytes(kBanner + kHeading + utf8ToShiftJis("プライム") +
                         std::string(static_cast<size_t>(pagesWithRows), '.') + "end\n"));
  std::string waits;
  for (int wait = 0; wait < c.waits; ++wait) waits += utf8ToShiftJis("10秒待機");
  EXPECT_EQ(result.standardOutput, consoleBytes(waits));
  EXPECT_EQ(outFiles(), std::vector<std::string>{prime});
  std::string csv = kCsvHeader;
  std::vector<FakeStock> stocks = siteMarketStocks(content, 11, 0);
  for (int row = 0; row < c.rows; ++row) csv += csvLine(stocks[static_cast<size_t>(row)]);
  EXPECT_EQ(readFile(outFile(prime)), csv);
  EXPECT_EQ(site->requests(), andPages({}, 0, 11, c.pages));
  EXPECT_EQ(log(), maskedLogBlock(
                       "t", "今週",
                       {writtenLine("プライム", pagesWithRows, c.rows, outFileAsNamed(prime))}, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EmptyPageTest,
    testing::Values(EmptyPageCase{"the no-data page once after a full page",
                                  120,
                                  {emptyPage(FaultKind::kNoData, 3, 1)},
                                  120,
                                  {1, 2, 3, 3, 4},
                                  1},
                    EmptyPageCase{"a table without rows once after a full page",
                                  120,
                                  {emptyPage(FaultKind::kServePage, 3, 1)},
                                  120,
                                  {1, 2, 3, 3, 4},
                                  1},
                    EmptyPageCase{"the no-data page every time after a full page",
                                  120,
                                  {emptyPage(FaultKind::kNoData, 3, -1)},
                                  100,
                                  {1, 2, 3, 3},
                                  1},
                    EmptyPageCase{"a full last page", 100, {}, 100, {1, 2, 3, 3}, 1},
                    // Each empty page after a full one has its second chance.
                    EmptyPageCase{"the no-data page once, then a full last page",
                                  150,
                                  {emptyPage(FaultKind::kNoData, 2, 1)},
                                  150,
                                  {1, 2, 2, 3, 4, 4},
                                  2},
                    EmptyPageCase{"an empty page after a shorter one", 60, {}, 60, {1, 2, 3}, 0}),
    [](const testing::TestParamInfo<EmptyPageCase>& info) {
      std::string name;
      for (const char* c = info.param.what; *c != '\0'; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      }
      return name;
    });

// --- A market far smaller than its last file ---------------------------------

// A file of `rows` rows after its first line, as an earlier run left it.
struct Planted {
  std::string name;
  int rows;
};

using MarketSizeTest = WeekEdgeTest;

// A market that comes out with fewer than 90% of the rows of its newest
// older file in the folder (same market, earlier week in the name) is said
// on the console and in the log, with both counts; the file is written
// whole and the run ends with 0 all the same. Files of other markets, of
// later weeks, or older than the newest older one do not count.
TEST_F(MarketSizeTest, AMarketFarSmallerThanItsNewestOlderFileIsSaid) {
  SiteContent content;
  content.stocksPerMarket = 54;  // Prime 54 rows, the scanner pair 108, all markets 270
  startSite(content);
  SiteContent weekEarlier = content;
  weekEarlier.weekDay -= 7;
  const FileDate thisWeek = fileDate(content, 0);
  const FileDate lastWeek = fileDate(content, 1);
  const FileDate twoWeeksBefore = fileDate(weekEarlier, 1);
  const FileDate nextWeekDate = fileDate(nextWeek(content), 0);
  struct Market {
    const char* letter;
    const char* name;
    std::string file;
    std::string contents;
    int pages, rows;
  };
  const Market prime = {"t", "プライム", csvFileFor(thisWeek, 't'), expectedCsv(content, 11, 0),
                        2,   54};
  const Market scanner = {
      "w", "スキャナ互換データ", datFileNameFor(thisWeek), expectedDat(content, 0), 4, 108};
  const Market all = {"a", "全市場", dateText(thisWeek) + ".csv", expectedCsv(content, 0, 0),
                      6,   270};
  const struct {
    const char* what;
    const Market& market;
    std::vector<Planted> planted;
    int olderRows;  // 0: nothing said
  } cases[] = {
      {"no older file", prime, {}, 0},
      {"last week's of 61 rows", prime, {{csvFileFor(lastWeek, 't'), 61}}, 61},
      {"last week's of 60 rows: exactly 90%", prime, {{csvFileFor(lastWeek, 't'), 60}}, 0},
      {"other markets' files",
       prime,
       {{csvFileFor(lastWeek, 's'), 1000},
        {dateText(lastWeek) + ".csv", 1000},
        {datFileNameFor(lastWeek), 1000}},
       0},
      {"a later week's file", prime, {{csvFileFor(nextWeekDate, 't'), 1000}}, 0},
      {"the newest older file as large",
       prime,
       {{csvFileFor(lastWeek, 't'), 54}, {csvFileFor(twoWeeksBefore, 't'), 1000}},
       0},
      {"the newest older file far larger",
       prime,
       {{csvFileFor(lastWeek, 't'), 61}, {csvFileFor(twoWeeksBefore, 't'), 54}},
       61},
      {"the scanner pair's last W file",
       scanner,
       {{datFileNameFor(lastWeek), 121}, {csvFileFor(lastWeek, 't'), 1000}},
       121},
      {"the scanner pair at 90%", scanner, {{datFileNameFor(lastWeek), 120}}, 0},
      {"all markets' last file",
       all,
       {{dateText(lastWeek) + ".csv", 301}, {csvFileFor(lastWeek, 't'), 1000}},
       301},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clearOutputs();
    fs::create_directories(outFolder());
    std::vector<std::string> names = {c.market.file};
    for (const Planted& planted : c.planted) {
      std::string file = "an earlier run's first line\r\n";
      for (int row = 0; row < planted.rows; ++row) file += "1301 a row\r\n";
      writeFile(outFile(planted.name), file);
      names.push_back(planted.name);
    }

    ProgramResult result = run(kOnlyMarketLetters, {c.market.letter});

    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardError,
              consoleBytes(kBanner + kHeading + utf8ToShiftJis(c.market.name) +
                           std::string(static_cast<size_t>(c.market.pages), '.') + "end\n"));
    const std::string shrank = "前週より銘柄数が大きく減りました（" + std::to_string(c.olderRows) +
                               "→" + std::to_string(c.market.rows) + "）";
    EXPECT_EQ(result.standardOutput,
              c.olderRows != 0 ? consoleBytes(utf8ToShiftJis(shrank + "\n")) : "");
    EXPECT_EQ(outFiles(), sorted(names));
    EXPECT_EQ(readFile(outFile(c.market.file)), c.market.contents);
    EXPECT_EQ(log(), maskedLogBlock(c.market.letter, "今週",
                                    {writtenLine(c.market.name, c.market.pages, c.market.rows,
                                                 outFileAsNamed(c.market.file),
                                                 c.olderRows != 0 ? "、" + shrank : "")},
                                    0));
  }
}

// The market's older file is counted line by line as it is read: a file
// of hundreds of megabytes by an older week's name costs the run no more
// memory than a small one.
TEST_F(MarketSizeTest, AHugeOlderFileCostsNoMemory) {
  if (testingWindowsProgram()) GTEST_SKIP() << "the memory of a program under Wine is Wine's";
  SiteContent content;
  content.stocksPerMarket = 60;
  startSite(content);
  const std::string lastPrime = csvFileFor(fileDate(content, 1), 't');
  fs::create_directories(outFolder());
  writeFile(outFile(lastPrime), "first line\r\n1301 a row\r\n");
  ProgramResult small = run(kOnlyMarketLetters, {"t"});
  ASSERT_EQ(small.exitStatus, 0);
  ASSERT_GT(small.maxResidentKiB, 0);

  // A sparse file: its size costs no disk.
  constexpr uintmax_t kHuge = uintmax_t{400} << 20;
  fs::resize_file(outFile(lastPrime), kHuge);
  ProgramResult huge = run(kOnlyMarketLetters, {"t"});

  EXPECT_EQ(huge.exitStatus, 0);
  EXPECT_EQ(huge.standardOutput, "");  // its zeros are one line: nothing to compare
  EXPECT_EQ(fs::file_size(outFile(lastPrime)), kHuge);
  EXPECT_LT(huge.maxResidentKiB, small.maxResidentKiB + 16 * 1024)
      << "small: " << small.maxResidentKiB << " KiB";
}

}  // namespace
