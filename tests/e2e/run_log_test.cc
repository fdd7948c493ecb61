// The run log of whole runs of the built program against the local test
// quote site: the blocks the program appends, compared whole with their two
// times masked, and what happens when the log cannot be written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/expected_files.h"
#include "e2e/masked_log.h"
#include "e2e/week_files.h"
#include "support/console_texts.h"
#include "support/file_size_limit.h"
#include "support/page_generator.h"
#include "support/run_program.h"
#include "support/shared_certificates.h"
#include "support/site_content.h"
#include "support/temp_dir.h"
#include "support/test_site.h"

namespace {

namespace fs = std::filesystem;

// --- Blocks -------------------------------------------------------------------

// A masked block: its start with the arguments and the week, one line per
// market (Shift_JIS), its end with the exit status, and the empty line.
std::string block(const std::string& arguments, const char* week,
                  const std::vector<std::string>& lines, int exitStatus) {
  std::string text =
      kTimeMask + utf8ToShiftJis(" 開始 引数: " + arguments + " 週: " + week) + "\r\n";
  for (const std::string& line : lines) text += line + "\r\n";
  return text + kTimeMask + utf8ToShiftJis(" 終了 終了コード: ") + std::to_string(exitStatus) +
         "\r\n\r\n";
}

// A market's line: its name, then what became of it (UTF-8), then the
// file's name as the program spells it (Shift_JIS, here ASCII), then the
// rest (UTF-8).
std::string line(const char* name, const std::string& what, const std::string& file = "",
                 const std::string& rest = "") {
  return utf8ToShiftJis(std::string(name) + ": " + what) + file + utf8ToShiftJis(rest);
}

std::string written(const char* name, int pages, size_t rows, const std::string& file) {
  return line(name, std::to_string(pages) + "ページ " + std::to_string(rows) + "行 ", file);
}

const char kOnlyMarketLetters[] = "[Market]\nprime=off\nstandard=off\n";

// --- The run ------------------------------------------------------------------

class RunLogTest : public testing::Test {
 protected:
  void SetUp() override {
    const TestCertificates& certificates = sharedTestCertificates();
    ASSERT_FALSE(certificates.rootCert.empty());
    program = installProgramUnderTest(TARLOX_BINARY, dir.path());
  }

  // Starts the site with `content`, serving the valid localhost
  // certificate unless told otherwise.
  void startSite(const SiteContent& content, const SiteScenario& scenario = SiteScenario{},
                 std::string certFile = "", std::string keyFile = "") {
    const TestCertificates& certificates = sharedTestCertificates();
    if (certFile.empty()) {
      certFile = certificates.localhostCert;
      keyFile = certificates.localhostKey;
    }
    site = std::make_unique<TestSite>(content, scenario);
    ASSERT_TRUE(site->start(certFile, keyFile));
  }

  // The settings file: the output folder and the log (beside the program
  // unless told otherwise), the site, then `extra`.
  void writeSettings(const std::string& extra, const std::string& log = "tarlox.log",
                     const std::string& host = "localhost") {
    dir.write("tarlox.ini", "[Path]\ncsvout=" + outFolder() + "\nlog=" + log + "\n[Site]\nhost=" +
                                host + "\nport=" + std::to_string(site->port()) +
                                "\ncafile=" + onDriveZ(sharedTestCertificates().rootCert) +
                                "\ntimeout=10\n" + extra);
  }

  ProgramResult run(const std::vector<std::string>& arguments) {
    return runProgram(program, arguments, dir.path());
  }

  std::string outFolder() const { return dir.file("out"); }
  // An output file's name as the program spells it: the folder, the host's
  // separator (the settings name the folder without one), the name.
  std::string outFileAsNamed(const std::string& name) const {
    return onDriveZ(outFolder()) + (testingWindowsProgram() ? "\\" : "/") + name;
  }
  std::string outFile(const std::string& name) const { return dir.file("out/" + name); }
  std::string log() const { return readFile(dir.file("tarlox.log")); }

  TempDir dir;
  std::string program;
  std::unique_ptr<TestSite> site;
};

// Two runs one after the other: the log, which holds a line of its own
// already, gets one block from each, in order.
TEST_F(RunLogTest, EachRunAppendsItsBlock) {
  SiteContent content;
  content.stocksPerMarket = 60;  // pages of 50 and 10 rows
  startSite(content);
  writeSettings(kOnlyMarketLetters);
  writeFile(dir.file("tarlox.log"), "kept\r\n");
  const FileDate thisWeek = fileDate(content, 0);
  const FileDate lastWeek = fileDate(content, 1);

  ProgramResult first = run({"t", "s"});
  ProgramResult second = run({"p", "T"});

  EXPECT_EQ(first.exitStatus, 0);
  EXPECT_EQ(first.standardOutput, "");
  EXPECT_EQ(second.exitStatus, 0);
  EXPECT_EQ(second.standardOutput, "");
  const size_t rows = siteMarketStocks(content, 11, 0).size();
  ASSERT_EQ(rows, 60u);
  EXPECT_EQ(
      masked(log()),
      "kept\r\n" +
          block("t s", "今週",
                {written("プライム", 2, rows, outFileAsNamed(csvFileFor(thisWeek, 't'))),
                 written("スタンダード", 2, rows, outFileAsNamed(csvFileFor(thisWeek, 's')))},
                0) +
          block("p T", "前週",
                {written("プライム", 2, rows, outFileAsNamed(csvFileFor(lastWeek, 't')))}, 0));
  EXPECT_TRUE(fs::exists(outFile(csvFileFor(thisWeek, 't'))));
  EXPECT_TRUE(fs::exists(outFile(csvFileFor(lastWeek, 't'))));
}

// Page 1 of Prime comes in a layout the program cannot read; page 3 is cut
// ten times, so Standard gives up on it and keeps last run's file; Growth
// has no data; the scanner file is written whole. The waits are real: the
// shortest the settings allow, 18 seconds in all.
TEST_F(RunLogTest, MarketsThatFailOrHaveNoDataSayWhy) {
  SiteContent content;
  // Five pages, the last short: a full last page would cost one more
  // request and wait in each market of the scanner pair.
  content.stocksPerMarket = 240;
  content.emptyMarkets = {13};
  SiteScenario scenario;
  scenario.faults.push_back(PageFault{1, FaultKind::kUnknownLayout, 1});
  scenario.faults.push_back(PageFault{3, FaultKind::kCut, 10, 40000});
  startSite(content, scenario);
  writeSettings(std::string(kOnlyMarketLetters) + "[Control]\nWaitTime1=10\nWaitTimes=1\n");
  const FileDate date = fileDate(content, 0);
  const std::string standard = csvFileFor(date, 's');
  fs::create_directories(outFolder());
  writeFile(outFile(standard), "last run's complete file\r\n");

  ProgramResult result = run({"g", "w", "s", "t"});

  EXPECT_EQ(result.exitStatus, 1);
  std::string waits = utf8ToShiftJis("10秒待機");
  for (int attempt = 2; attempt <= 9; ++attempt) waits += utf8ToShiftJis("1秒待機");
  EXPECT_EQ(result.standardOutput,
            consoleBytes(utf8ToShiftJis("表の形式が読めません\n") + waits +
                         utf8ToShiftJis("取得不能\n取得失敗のため") + outFileAsNamed(standard) +
                         utf8ToShiftJis("を更新しません\n")));
  EXPECT_EQ(masked(log()),
            block("g w s t", "今週",
                  {line("プライム", "表の形式が読めません"),
                   line("スタンダード", "取得不能、取得失敗のため", outFileAsNamed(standard),
                        "を更新しません"),
                   line("グロース", "該当データがありません"),
                   written("スキャナ互換データ", 10, 480, outFileAsNamed(datFileNameFor(date)))},
                  1));
  EXPECT_EQ(readFile(outFile(standard)), "last run's complete file\r\n");
  EXPECT_TRUE(fs::exists(outFile(datFileNameFor(date))));
}

// Each way a market can fail without a wait, as the user sees it: the
// market's name and dots, its reason in the words of its log line, what
// became of its file, then "end"; the log line says the same.
TEST_F(RunLogTest, EachFailureSaysItsReasonOnTheScreenAndInTheLog) {
  const TestCertificates& certificates = sharedTestCertificates();
  SiteContent content;  // three pages: 50, 50 and 20 rows
  const std::string prime = csvFileFor(fileDate(content, 0), 't');
  const std::string nextPrime = csvFileFor(fileDate(nextWeek(content), 0), 't');
  const std::string missingCaFile = onDriveZ(dir.file("missing.pem"));
  // A folder in the file's place: POSIX says it is a folder (no cause of
  // the kinds named), Windows that access is denied.
  const std::string folderInPlace =
      testingWindowsProgram() ? "（権限がありません）" : "（その他のエラーです）";
  struct Case {
    const char* what;
    std::string cert, key;  // empty: the site's valid one
    std::string host;
    std::string siteSettings;  // [Site]'s cafile line instead of the test root's
    SiteScenario scenario;
    bool fileInTheWay;  // a folder by the week's file's name
    std::string progress;       // after the name
    std::string reason;         // UTF-8, FILE for the file's name as the program spells it
    std::string verdict;        // the same
  };
  SiteScenario changesTwice;
  changesTwice.weekMovesAfterAnswers = {2, 4};
  SiteScenario unknownLayout;
  unknownLayout.faults.push_back(PageFault{1, FaultKind::kUnknownLayout, 1});
  const Case cases[] = {
      {"an expired certificate", certificates.expiredCert, certificates.expiredKey, "localhost", "",
       SiteScenario{}, false, "", "接続失敗（証明書を確認できません）", ""},
      {"a host name that cannot be looked up", "", "", "", "", SiteScenario{}, false, "",
       "接続失敗（ホスト名が見つかりません）", ""},
      {"a cafile that is not there", "", "", "localhost", "cafile=" + missingCaFile + "\n",
       SiteScenario{}, false, "", "証明書ファイル" + missingCaFile + "を読めません", ""},
      {"a layout the program cannot read", "", "", "localhost", "", unknownLayout, false, "",
       "表の形式が読めません", ""},
      {"a week that changed twice", "", "", "localhost", "", changesTwice, false, "...",
       "週が2度変わりました", "取得失敗のためNEXTは作りませんでした"},
      {"a file that cannot take its name", "", "", "localhost", "", SiteScenario{}, true, "...",
       "FILEに書き込めません" + folderInPlace, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(outFolder());
    fs::remove(dir.file("tarlox.log"));
    startSite(content, c.scenario, c.cert, c.key);
    writeSettings(std::string(kOnlyMarketLetters), "tarlox.log", c.host);
    // In place of the settings' cafile line.
    if (!c.siteSettings.empty()) {
      std::string settings = readFile(dir.file("tarlox.ini"));
      settings.replace(settings.find("cafile="), settings.find('\n', settings.find("cafile=")) -
                                                     settings.find("cafile=") + 1,
                       c.siteSettings);
      dir.write("tarlox.ini", settings);
    }
    if (c.fileInTheWay) fs::create_directories(outFile(prime));

    ProgramResult result = run({"t"});

    auto named = [&](std::string text) {
      std::string shiftJis = utf8ToShiftJis(text);
      for (const auto& [mark, file] : {std::pair<std::string, std::string>{"FILE", prime},
                                       std::pair<std::string, std::string>{"NEXT", nextPrime}}) {
        size_t at = shiftJis.find(mark);
        if (at != std::string::npos) shiftJis.replace(at, mark.size(), outFileAsNamed(file));
      }
      return shiftJis;
    };
    std::string said = named(c.reason) + "\n";
    if (!c.verdict.empty()) said += named(c.verdict) + "\n";
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.standardOutput, consoleBytes(said));
    EXPECT_EQ(result.standardError,
              consoleBytes(bannerText() + headingText() + utf8ToShiftJis("プライム") +
                           c.progress + "end\n"));
    std::string logged = named(c.reason);
    if (!c.verdict.empty()) logged += utf8ToShiftJis("、") + named(c.verdict);
    EXPECT_EQ(masked(log()),
              block("t", "今週", {utf8ToShiftJis("プライム: ") + logged}, 1));
    EXPECT_EQ(fs::exists(outFile(prime)), c.fileInTheWay);
    EXPECT_FALSE(fs::exists(outFile(nextPrime)));
  }
}

// The log and the screen name the places the run used, not the values as
// typed: whole, with the drive, the host's separators, a run of separators
// as one. The files land in the same folder whichever way it was written.
TEST_F(RunLogTest, PlacesAreNamedAsTheRunUsedThem) {
  SiteContent content;
  content.stocksPerMarket = 3;
  startSite(content);
  const std::string prime = csvFileFor(fileDate(content, 0), 't');
  const bool windows = testingWindowsProgram();
  // The folder "out" beside the program, as the run names it.
  const std::string used = onDriveZ(dir.file("out")) + (windows ? "\\" : "/");
  std::string root = dir.path();  // no drive: Wine's current one is Z
  // Every separator doubled but the first: two at the start would be a
  // network path on Windows.
  std::string doubled = root;
  for (size_t at = doubled.find('/', 1); at != std::string::npos; at = doubled.find('/', at + 2)) {
    doubled.insert(at, "/");
  }
  struct Case {
    const char* what;
    std::string csvout;
  };
  std::vector<Case> cases = {
      {"as it stands", onDriveZ(dir.file("out"))},
      {"relative: beside the program", "out"},
      {"separators in a row", doubled + "//out//"},
      {"a leading separator without a drive", root + "/out/"},
  };
  if (windows) cases.push_back({"forward slashes after a drive", "Z:" + root + "/out/"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(outFolder());
    fs::remove(dir.file("tarlox.log"));
    writeSettings(kOnlyMarketLetters);
    std::string settings = readFile(dir.file("tarlox.ini"));
    settings.replace(0, settings.find('\n', settings.find("csvout=")),
                     "[Path]\ncsvout=" + c.csvout);
    dir.write("tarlox.ini", settings);

    ProgramResult result = run({"t"});

    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(fileNamesIn(outFolder()), std::vector<std::string>{prime});
    EXPECT_EQ(masked(log()), block("t", "今週", {written("プライム", 1, 3, used + prime)}, 0));
  }
}

// A folder that cannot be made ends the run before any market; the block
// says so, with the week the command line asked for.
TEST_F(RunLogTest, AnOutputFolderThatCannotBeMadeIsLogged) {
  startSite(SiteContent{});
  dir.write("plain", "not a folder");
  dir.write("tarlox.ini",
            "[Path]\ncsvout=" + dir.file("plain") + "/sub/\nlog=tarlox.log\n" + kOnlyMarketLetters);

  ProgramResult result = run({"p", "t"});

  EXPECT_EQ(result.exitStatus, 1);
  // The folder named whole, as the run spelt it.
  const std::string folder = onDriveZ(dir.file("plain/sub")) + (testingWindowsProgram() ? "\\" : "/");
  EXPECT_EQ(result.standardOutput,
            consoleBytes(utf8ToShiftJis("書き込みフォルダ") + folder + utf8ToShiftJis("を作れません\n")));
  EXPECT_EQ(masked(log()),
            block("p t", "前週",
                  {utf8ToShiftJis("書き込みフォルダ") + folder + utf8ToShiftJis("を作れません")}, 1));
  EXPECT_EQ(site->connections(), 0);
}

// A log that cannot be written is said once, at the end: the files are
// written as ever, but the run fails, so that a scheduled task learns that
// its record is not being kept.
TEST_F(RunLogTest, ALogThatCannotBeWrittenIsSaidOnce) {
  SiteContent content;
  content.stocksPerMarket = 3;
  startSite(content);
  const std::string prime = csvFileFor(fileDate(content, 0), 't');
  writeSettings(kOnlyMarketLetters);
  ASSERT_EQ(run({"t"}).standardOutput, "");
  const std::string file = readFile(outFile(prime));
  ASSERT_NE(file, "<missing>");
  fs::create_directories(dir.file("a-folder"));
  // Longer than the host allows: never cut to another file's name.
  const std::string tooLong =
      testingWindowsProgram()
          ? dir.file(std::string(260, 'w') + ".log")
          : dir.file(std::string(255, 'x') + "/" + std::string(255, 'y') + "/") +
                std::string(255, 'z') + "/" + std::string(4096, 'w') + ".log";
  struct Case {
    const char* what;
    std::string log;  // as the settings give it, and the program names it
    std::string named = log;
  };
  dir.write("a-file", "kept");
  std::vector<Case> cases = {
      {"below a file", onDriveZ(dir.file("a-file/tarlox.log"))},
      {"a folder", onDriveZ(dir.file("a-folder"))},
      {"a name longer than the host allows", onDriveZ(tooLong)},
  };
  if (testingWindowsProgram()) {
    // A POSIX run makes the folders of its log (see below).
    cases.push_back({"in a folder that does not exist", onDriveZ(dir.file("missing/tarlox.log"))});
    // Device names stand for the device in any folder.
    cases.push_back({"the NUL device", "NUL", onDriveZ(dir.file("NUL"))});
    cases.push_back({"the console", "CON", onDriveZ(dir.file("CON"))});
  } else {
    // A FIFO that nobody reads would hold the run for ever once its files
    // are written.
    ASSERT_EQ(mkfifo(dir.file("a-fifo").c_str(), 0600), 0);
    cases.push_back({"a FIFO nobody reads", dir.file("a-fifo")});
    cases.push_back({"a device", "/dev/null"});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(outFolder());
    writeSettings(kOnlyMarketLetters, c.log);

    ProgramResult result = run({"t"});

    EXPECT_EQ(result.exitStatus, 1);  // the files are written; the log is not
    EXPECT_EQ(result.standardOutput,
              consoleBytes(c.named + utf8ToShiftJis("に書き込めません\n")));
    EXPECT_EQ(readFile(outFile(prime)), file);
  }
  EXPECT_FALSE(fs::exists(dir.file("missing")));
  EXPECT_EQ(readFile(dir.file("a-file")), "kept");
  EXPECT_TRUE(fs::is_empty(dir.file("a-folder")));
  EXPECT_FALSE(fs::exists(dir.file(std::string(255, 'x'))));
}

// A POSIX run makes the missing folders of its log, the user's alone, as
// ~/.local/state/tarlox/ is missing on a fresh account; the log is UTF-8,
// whatever the console's locale.
TEST_F(RunLogTest, APosixRunMakesTheFoldersOfItsLog) {
  if (testingWindowsProgram()) GTEST_SKIP() << "Windows leaves the log's folder to the user";
  SiteContent content;
  content.stocksPerMarket = 3;
  startSite(content);
  const std::string log = dir.file("state/tarlox/tarlox.log");
  writeSettings(kOnlyMarketLetters, log);

  ProgramResult result = run({"t"});

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardOutput, "");
  const std::string written = readFile(log);
  EXPECT_NE(written.find(" 開始 引数: t 週: 今週\r\n"), std::string::npos) << written;
  EXPECT_NE(written.find("\r\nプライム: "), std::string::npos) << written;
  for (const char* folder : {"state", "state/tarlox"}) {
    EXPECT_EQ(fs::status(dir.file(folder)).permissions() & fs::perms::all, fs::perms::owner_all)
        << folder;
  }
}

// A name of nearly three hundred bytes is a path like any other on POSIX:
// the block goes whole into the file it names, not into one cut at 259
// bytes. Windows cannot take it and says so.
TEST_F(RunLogTest, ALongLogNameIsUsedWholeOrRefused) {
  SiteContent content;
  content.stocksPerMarket = 3;
  startSite(content);
  const std::string folder = dir.file(std::string(200, 'l'));
  fs::create_directories(folder);
  const std::string logFile = folder + "/" + std::string(80, 'g') + ".log";
  ASSERT_GT(logFile.size(), 280u);
  const std::string log = onDriveZ(logFile);
  writeSettings(kOnlyMarketLetters, log);

  ProgramResult result = run({"t"});

  // The files are written either way; a log that is not kept fails the run.
  EXPECT_EQ(result.exitStatus, testingWindowsProgram() ? 1 : 0);
  const std::string prime = csvFileFor(fileDate(content, 0), 't');
  EXPECT_NE(readFile(outFile(prime)), "<missing>");
  if (testingWindowsProgram()) {
    EXPECT_EQ(result.standardOutput, consoleBytes(log + utf8ToShiftJis("に書き込めません\n")));
    EXPECT_TRUE(fs::is_empty(folder));
  } else {
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(masked(readFile(logFile)),
              block("t", "今週", {written("プライム", 1, 3, outFileAsNamed(prime))}, 0));
    EXPECT_EQ(fileNamesIn(folder), std::vector<std::string>{std::string(80, 'g') + ".log"});
  }
}

// A name longer than even the room the settings keep for it (four times
// the host's longest path, its NUL included) is kept cut to that room, not
// dropped: the run still says that its log cannot be written, naming what
// it kept, rather than run without a log and without a word. Nothing is
// written under the cut name, and the run ends as its market made it.
TEST_F(RunLogTest, ALogNameLongerThanItsRoomInTheSettingsIsStillSaid) {
  SiteContent content;
  content.stocksPerMarket = 3;
  startSite(content);
  const std::string prime = csvFileFor(fileDate(content, 0), 't');
  // The settings' room for the name, its NUL included: four times the
  // longest path, MAX_PATH on Windows, PATH_MAX here.
  const size_t room = 4 * (testingWindowsProgram() ? 260 : 4096);
  const std::string overLong = std::string(20000, 'l') + ".log";
  const struct {
    const char* what;
    std::string log;
  } cases[] = {
      {"beside the program", overLong},
      {"a full name", onDriveZ(dir.file(overLong))},
  };
  std::vector<std::string> beside = {fs::path(program).filename().string(), "out", "tarlox.ini"};
  std::sort(beside.begin(), beside.end());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(outFolder());
    writeSettings(kOnlyMarketLetters, c.log);

    ProgramResult result = run({"t"});

    EXPECT_EQ(result.exitStatus, 1);  // the files are written; the log is not
    EXPECT_EQ(result.standardError,
              consoleBytes(bannerText() + headingText() + utf8ToShiftJis("プライム.end\n")));
    EXPECT_EQ(result.standardOutput,
              consoleBytes(c.log.substr(0, room - 1) + utf8ToShiftJis("に書き込めません\n")));
    EXPECT_EQ(fileNamesIn(outFolder()), std::vector<std::string>{prime});
    EXPECT_EQ(readFile(outFile(prime)), expectedCsv(content, 11, 0));
    EXPECT_EQ(dir.fileNames(), beside);
  }
}

// A FIFO that nobody reads, as the log: the run ends with its message
// rather than wait for a reader that never comes. The bound is the test's
// own, many times what the run takes, so that a run held by the FIFO
// fails here, on this assertion, rather than on the test runner's time
// limit; the test then opens the FIFO itself, which lets the run go on.
TEST_F(RunLogTest, AFifoNobodyReadsDoesNotHoldTheRun) {
  if (testingWindowsProgram()) GTEST_SKIP() << "a FIFO in the file system is a POSIX one";
  SiteContent content;
  content.stocksPerMarket = 3;
  startSite(content);
  const std::string fifo = dir.file("tarlox.log");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  writeSettings(kOnlyMarketLetters);
  const auto bound = std::chrono::seconds(5);

  std::future<ProgramResult> pending =
      std::async(std::launch::async, [this] { return run({"t"}); });
  const bool endedInTime = pending.wait_for(bound) == std::future_status::ready;
  const int reader = endedInTime ? -1 : open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ProgramResult result = pending.get();
  if (reader >= 0) close(reader);

  EXPECT_TRUE(endedInTime) << "the run was still held by the FIFO after " << bound.count()
                           << " seconds";
  EXPECT_EQ(result.exitStatus, 1);  // the files are written; the log is not
  EXPECT_EQ(result.standardError, bannerText() + headingText() + utf8ToShiftJis("プライム.end\n"));
  EXPECT_EQ(result.standardOutput, fifo + utf8ToShiftJis("に書き込めません\n"));
  EXPECT_EQ(readFile(outFile(csvFileFor(fileDate(content, 0), 't'))), expectedCsv(content, 11, 0));
}

// A disk that fills in the middle of the block (here the file-size limit,
// which cuts the write short as a full disk does): the log goes back to
// what it held, so the next run's block never follows a torn one; the run
// says so and ends as its markets make it.
TEST_F(RunLogTest, ABlockCutShortLeavesTheLogAsItWas) {
  if (testingWindowsProgram()) GTEST_SKIP() << "the file-size limit is a POSIX one";
  SiteContent content;
  content.stocksPerMarket = 3;
  startSite(content);
  writeSettings(kOnlyMarketLetters);
  const size_t limit = 64 * 1024;
  const std::string earlier(limit - 40, 'e');
  dir.write("tarlox.log", earlier);

  ProgramResult result;
  {
    FileSizeLimit lowered(limit);
    ASSERT_TRUE(lowered.active());
    result = run({"t"});
  }

  EXPECT_EQ(result.exitStatus, 1);  // the files are written; the log is not
  EXPECT_EQ(result.standardOutput,
            dir.file("tarlox.log") + utf8ToShiftJis("に書き込めません\n"));
  EXPECT_EQ(readFile(dir.file("tarlox.log")), earlier);
  EXPECT_NE(readFile(outFile(csvFileFor(fileDate(content, 0), 't'))), "<missing>");
}

// Two runs at once into one log: each block lands whole, in either order.
TEST_F(RunLogTest, TwoRunsAtOnceLeaveTwoWholeBlocks) {
  SiteContent content;
  content.stocksPerMarket = 120;  // three pages each
  startSite(content);
  writeSettings(kOnlyMarketLetters);
  const FileDate date = fileDate(content, 0);
  // Made beforehand: the log is what is tried here, not two runs making
  // one folder at once.
  fs::create_directories(outFolder());

  ProgramResult prime;
  ProgramResult standard;
  std::thread first([&] { prime = run({"t"}); });
  std::thread second([&] { standard = run({"s"}); });
  first.join();
  second.join();

  EXPECT_EQ(prime.exitStatus, 0);
  EXPECT_EQ(prime.standardOutput, "");
  EXPECT_EQ(standard.exitStatus, 0);
  EXPECT_EQ(standard.standardOutput, "");
  const std::string primeBlock =
      block("t", "今週", {written("プライム", 3, 120, outFileAsNamed(csvFileFor(date, 't')))}, 0);
  const std::string standardBlock = block(
      "s", "今週", {written("スタンダード", 3, 120, outFileAsNamed(csvFileFor(date, 's')))}, 0);
  const std::string got = masked(log());
  EXPECT_TRUE(got == primeBlock + standardBlock || got == standardBlock + primeBlock) << got;
}

}  // namespace
