// Whole runs of the built program against the local test quote site: a copy
// of the program with its settings file in a folder of its own, run as a
// user runs it. Expected files are built from the site's documented stock
// table and the file formats, never from what the program wrote before.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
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

// --- The run --------------------------------------------------------------

class RunTest : public testing::Test {
 protected:
  void SetUp() override {
    const TestCertificates& certificates = sharedTestCertificates();
    ASSERT_FALSE(certificates.rootCert.empty());
    program = installProgramUnderTest(TARLOX_BINARY, dir.path());
  }

  // Starts the site with `content`, serving `certFile` (the valid localhost
  // certificate unless told otherwise).
  void startSite(const SiteContent& content, std::string certFile = "", std::string keyFile = "",
                 const SiteScenario& scenario = SiteScenario{}) {
    const TestCertificates& certificates = sharedTestCertificates();
    if (certFile.empty()) {
      certFile = certificates.localhostCert;
      keyFile = certificates.localhostKey;
    }
    site = std::make_unique<TestSite>(content, scenario);
    ASSERT_TRUE(site->start(certFile, keyFile));
  }

  // Runs the program with a settings file that points at the site and at
  // the output folder, plus `extra` lines (the Market section and more).
  ProgramResult run(const std::string& extra, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment = {}) {
    std::string settingsFile = "[Path]\ncsvout=" + outFolder() +
                               "\n[Site]\nhost=localhost\nport=" + std::to_string(site->port()) +
                               "\ncafile=" + sharedTestCertificates().rootCert + "\ntimeout=10\n" +
                               extra;
    dir.write("tarlox.ini", settingsFile);
    return runProgram(program, arguments, dir.path(), environment);
  }

  // The Site section that points at the site, trusting `caFile` (empty:
  // the system's roots).
  std::string siteSection(const std::string& caFile) const {
    return "[Site]\nhost=localhost\nport=" + std::to_string(site->port()) +
           "\ncafile=" + (caFile.empty() ? caFile : onDriveZ(caFile)) + "\ntimeout=10\n";
  }

  // Runs the program with exactly `settingsFile` beside it.
  ProgramResult runWith(const std::string& settingsFile, const std::vector<std::string>& arguments,
                        const std::vector<std::string>& environment = {},
                        const std::string& workingDirectory = "") {
    dir.write("tarlox.ini", settingsFile);
    return runProgram(program, arguments, workingDirectory.empty() ? dir.path() : workingDirectory,
                      environment);
  }

  std::string outFolder() const { return dir.file("out"); }
  // An output file's name as the program spells it: the folder, the host's
  // separator (the settings name the folder without one), the name.
  std::string outFileAsNamed(const std::string& name) const {
    return onDriveZ(outFolder()) + (testingWindowsProgram() ? "\\" : "/") + name;
  }
  std::string outFile(const std::string& name) const { return dir.file("out/" + name); }

  std::vector<std::string> outFiles() const { return fileNamesIn(outFolder()); }

  TempDir dir;
  std::string program;
  std::unique_ptr<TestSite> site;
};

const char kOnlyMarketLetters[] = "[Market]\nprime=off\nstandard=off\n";

TEST_F(RunTest, TwoPageMarket) {
  SiteContent content;
  content.stocksPerMarket = 60;  // pages of 50 and 10 rows
  startSite(content);
  FileDate date = fileDate(content, 0);
  std::string name = dateText(date) + "t.csv";
  // What an earlier, killed run left: an older file of the same name and
  // its temporary file.
  fs::create_directories(outFolder());
  writeFile(outFile(name), "earlier run");
  writeFile(outFile(".tarlox-partial-t-Xy12Zq"), "half");

  ProgramResult result = run(kOnlyMarketLetters, {"t"});

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardError,
            consoleBytes(kBanner + kHeading + utf8ToShiftJis("プライム..end\n")));
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(outFiles(), std::vector<std::string>{name});
  EXPECT_EQ(readFile(outFile(name)), expectedCsv(content, 11, 0));
  std::vector<std::string> requests = site->requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2],
            "GET /markets/kabu/historical/?hp=weekly&ba=11&Gcode=00&hm=3 HTTP/1.0\r\n"
            "Host: localhost\r\n\r\n");
}

TEST_F(RunTest, AllMarketsFileHasNoSuffix) {
  SiteContent content;
  content.stocksPerMarket = 12;  // 60 stocks in all: two pages
  startSite(content);

  ProgramResult result = run(kOnlyMarketLetters, {"a"});

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardError,
            consoleBytes(kBanner + kHeading + utf8ToShiftJis("全市場..end\n")));
  EXPECT_EQ(result.standardOutput, "");
  std::string name = dateText(fileDate(content, 0)) + ".csv";
  EXPECT_EQ(outFiles(), std::vector<std::string>{name});
  EXPECT_EQ(readFile(outFile(name)), expectedCsv(content, 0, 0));
}

TEST_F(RunTest, ScannerFileHoldsBothMarketsWithRepeatMarkAcrossThem) {
  // Every market's first stock has the code 1301, so with one stock each the
  // first row of market 12 repeats the last code of market 11.
  SiteContent content;
  content.stocksPerMarket = 1;
  startSite(content);

  ProgramResult result = run(kOnlyMarketLetters, {"w"});

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardError,
            consoleBytes(kBanner + kHeading + utf8ToShiftJis("スキャナ互換データ..end\n")));
  EXPECT_EQ(result.standardOutput, "");
  FileDate date = fileDate(content, 0);
  std::vector<FakeStock> prime = siteMarketStocks(content, 11, 0);
  std::vector<FakeStock> standard = siteMarketStocks(content, 12, 0);
  ASSERT_EQ(prime.size(), 1u);
  ASSERT_EQ(standard.size(), 1u);
  ASSERT_EQ(prime[0].code, standard[0].code);
  EXPECT_EQ(outFiles(), std::vector<std::string>{datFileNameFor(date)});
  EXPECT_EQ(readFile(outFile(datFileNameFor(date))),
            dateText(date) + "\r\n" + datLine(prime[0], false) + datLine(standard[0], true));
}

TEST_F(RunTest, ScannerFileOverSeveralPages) {
  SiteContent content;
  content.stocksPerMarket = 55;  // two pages in each market
  startSite(content);

  ProgramResult result = run(kOnlyMarketLetters, {"w"});

  EXPECT_EQ(result.standardError,
            consoleBytes(kBanner + kHeading + utf8ToShiftJis("スキャナ互換データ....end\n")));
  EXPECT_EQ(readFile(outFile(datFileNameFor(fileDate(content, 0)))), expectedDat(content, 0));
}

TEST_F(RunTest, PreviousWeek) {
  SiteContent content;
  content.stocksPerMarket = 3;
  startSite(content);
  const struct {
    const char* what;
    std::string settings;
    std::vector<std::string> arguments;
  } cases[] = {
      {"letter p", kOnlyMarketLetters, {"p", "s"}},
      {"period=last", std::string("[Config]\nperiod=last\n") + kOnlyMarketLetters, {"S"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(outFolder());

    ProgramResult result = run(c.settings, c.arguments);

    EXPECT_EQ(result.standardError,
              consoleBytes(kBanner + kHeading + utf8ToShiftJis("スタンダード.end\n")));
    EXPECT_EQ(result.standardOutput, "");
    std::string name = dateText(fileDate(content, 1)) + "s.csv";
    EXPECT_EQ(outFiles(), std::vector<std::string>{name});
    EXPECT_EQ(readFile(outFile(name)), expectedCsv(content, 12, 1));
    EXPECT_NE(site->requests().back().find("?hp=weekly_p&ba=12&Gcode=00&hm=2 "), std::string::npos);
  }
}

TEST_F(RunTest, MarketWithoutRowsWritesNoFile) {
  SiteContent content;
  content.emptyMarkets = {11};
  startSite(content);
  std::string name = dateText(fileDate(content, 0)) + "t.csv";
  fs::create_directories(outFolder());
  writeFile(outFile(name), "earlier run");

  ProgramResult result = run(kOnlyMarketLetters, {"t"});

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardError,
            consoleBytes(kBanner + kHeading + utf8ToShiftJis("プライム") + "end\n"));
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(outFiles(), std::vector<std::string>{name});
  EXPECT_EQ(readFile(outFile(name)), "earlier run");
  EXPECT_EQ(site->requests().size(), 1u);
}

TEST_F(RunTest, CertificateTheClientRejects) {
  const TestCertificates& certificates = sharedTestCertificates();
  const struct {
    const char* what;
    std::string cert, key;
  } cases[] = {
      {"other host", certificates.otherHostCert, certificates.otherHostKey},
      {"expired", certificates.expiredCert, certificates.expiredKey},
      {"self-signed", certificates.selfSignedCert, certificates.selfSignedKey},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    startSite(SiteContent{}, c.cert, c.key);

    ProgramResult result = run(kOnlyMarketLetters, {"t", "w"});

    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.standardError,
              consoleBytes(kBanner + kHeading + utf8ToShiftJis("プライム") + "end\n" +
                           utf8ToShiftJis("スキャナ互換データ") + "end\n"));
    // One reason per market, at once, without waiting to try again: a
    // rejected certificate will be rejected again. The scanner file's
    // second market is not tried once its first has failed.
    std::string rejected = utf8ToShiftJis("接続失敗（証明書を確認できません）\n");
    EXPECT_EQ(result.standardOutput, consoleBytes(rejected + rejected));
    EXPECT_TRUE(outFiles().empty());
    EXPECT_TRUE(site->requests().empty());  // nothing was sent over it
  }
}

// Page 3 is cut ten times: the first market gives up on it and keeps last
// run's file; the second market's page 4 fails once and comes whole on the
// next attempt. The waits are real: the shortest the settings allow.
TEST_F(RunTest, AMarketThatFailsMidwayKeepsItsFileAndTheRunSaysSo) {
  SiteContent content;
  // Five pages, the last short: a full last page would cost one more
  // request and wait.
  content.stocksPerMarket = 240;
  SiteScenario scenario;
  scenario.faults.push_back(PageFault{3, FaultKind::kCut, 10, 40000});
  scenario.faults.push_back(PageFault{4, FaultKind::kStatus, 1, 50000, 503});
  startSite(content, "", "", scenario);
  FileDate date = fileDate(content, 0);
  const std::string prime = dateText(date) + "t.csv";
  const std::string standard = dateText(date) + "s.csv";
  fs::create_directories(outFolder());
  writeFile(outFile(prime), "last run's complete file\r\n");

  ProgramResult result =
      run(std::string(kOnlyMarketLetters) + "[Control]\nWaitTime1=10\nWaitTimes=1\n", {"t", "s"});

  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(
      result.standardError,
      consoleBytes(kBanner + kHeading + utf8ToShiftJis("プライム..end\nスタンダード.....end\n")));
  std::string waits = utf8ToShiftJis("10秒待機");
  for (int attempt = 2; attempt <= 9; ++attempt) waits += utf8ToShiftJis("1秒待機");
  EXPECT_EQ(
      result.standardOutput,
      consoleBytes(waits + utf8ToShiftJis("取得不能\n取得失敗のため") + outFileAsNamed(prime) +
                   utf8ToShiftJis("を更新しません\n") + utf8ToShiftJis("10秒待機")));
  EXPECT_EQ(outFiles(), (std::vector<std::string>{standard, prime}));
  EXPECT_EQ(readFile(outFile(prime)), "last run's complete file\r\n");
  EXPECT_EQ(readFile(outFile(standard)), expectedCsv(content, 12, 0));
}

// A maintenance page that the site answers with "200" in place of page 3,
// every time: the market fails and last run's complete file stays.
TEST_F(RunTest, AMaintenancePageInsteadOfAPageKeepsTheOldFile) {
  SiteContent content;
  content.stocksPerMarket = 250;  // five pages
  SiteScenario scenario;
  scenario.faults.push_back(PageFault{3, FaultKind::kMaintenance, -1, 60000});
  startSite(content, "", "", scenario);
  const std::string prime = dateText(fileDate(content, 0)) + "t.csv";
  fs::create_directories(outFolder());
  writeFile(outFile(prime), "last run's complete file\r\n");

  ProgramResult result =
      run(std::string(kOnlyMarketLetters) + "[Control]\nWaitTime1=10\nWaitTimes=1\n", {"t"});

  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.standardError,
            consoleBytes(kBanner + kHeading + utf8ToShiftJis("プライム..end\n")));
  std::string waits = utf8ToShiftJis("10秒待機");
  for (int attempt = 2; attempt <= 9; ++attempt) waits += utf8ToShiftJis("1秒待機");
  EXPECT_EQ(result.standardOutput,
            consoleBytes(waits + utf8ToShiftJis("取得不能\n取得失敗のため") +
                         outFileAsNamed(prime) + utf8ToShiftJis("を更新しません\n")));
  EXPECT_EQ(outFiles(), std::vector<std::string>{prime});
  EXPECT_EQ(readFile(outFile(prime)), "last run's complete file\r\n");
}

// The site has changed its layout: the first page carries the week heading
// but no row the program reads. The run says so at once and fails; the
// next market still runs.
TEST_F(RunTest, AnUnreadableLayoutFailsTheRunLoudly) {
  SiteContent content;
  SiteScenario scenario;
  scenario.faults.push_back(PageFault{1, FaultKind::kUnknownLayout, 1});
  startSite(content, "", "", scenario);
  const FileDate date = fileDate(content, 0);
  const std::string prime = dateText(date) + "t.csv";
  const std::string standard = dateText(date) + "s.csv";
  fs::create_directories(outFolder());
  writeFile(outFile(prime), "last run's complete file\r\n");

  ProgramResult result = run(kOnlyMarketLetters, {"t", "s"});

  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.standardError,
            consoleBytes(kBanner + kHeading + utf8ToShiftJis("プライムend\nスタンダード...end\n")));
  EXPECT_EQ(result.standardOutput, consoleBytes(utf8ToShiftJis("表の形式が読めません\n")));
  EXPECT_EQ(outFiles(), (std::vector<std::string>{standard, prime}));
  EXPECT_EQ(readFile(outFile(prime)), "last run's complete file\r\n");
  EXPECT_EQ(readFile(outFile(standard)), expectedCsv(content, 12, 0));
}

// A run with nothing to fetch is a set-up that does nothing every week: it
// fails, so that a scheduled task does not report success. Growth's key is
// read as users spell it too, unless the stored spelling is there.
TEST_F(RunTest, NoMarketSelected) {
  SiteContent content;
  content.stocksPerMarket = 2;
  const std::string growth = csvFileFor(fileDate(content, 0), 'g');
  const struct {
    const char* what;
    const char* market;
    bool growthFetched;
  } cases[] = {
      {"every market off", "", false},
      {"growth=on, the natural spelling", "growth=on\n", true},
      {"grouth=off beside growth=on", "grouth=off\ngrowth=on\n", false},
      {"grouth=on beside growth=off", "growth=off\ngrouth=on\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(outFolder());
    startSite(content);

    ProgramResult result = run(std::string(kOnlyMarketLetters) + c.market, {});

    if (c.growthFetched) {
      EXPECT_EQ(result.exitStatus, 0);
      EXPECT_EQ(result.standardError,
                consoleBytes(kBanner + kHeading + utf8ToShiftJis("グロース.end\n")));
      EXPECT_EQ(result.standardOutput, "");
      EXPECT_EQ(outFiles(), std::vector<std::string>{growth});
    } else {
      EXPECT_EQ(result.exitStatus, 1);
      EXPECT_EQ(result.standardError, consoleBytes(kBanner + kHeading));
      EXPECT_EQ(result.standardOutput,
                consoleBytes(utf8ToShiftJis("取得する市場がありません\n")));
      EXPECT_TRUE(outFiles().empty());
      EXPECT_EQ(site->connections(), 0);
    }
  }
}

TEST_F(RunTest, SeveralMarketsRunInTableOrder) {
  SiteContent content;
  content.stocksPerMarket = 2;
  content.emptyMarkets = {13};
  startSite(content);

  ProgramResult result = run(kOnlyMarketLetters, {"w", "g", "s", "t"});

  EXPECT_EQ(result.standardError,
            consoleBytes(kBanner + kHeading +
                         utf8ToShiftJis("プライム.end\nスタンダード.end\nグロースend\n"
                                        "スキャナ互換データ..end\n")));
  FileDate date = fileDate(content, 0);
  std::vector<std::string> expected = {dateText(date) + "s.csv", dateText(date) + "t.csv",
                                       datFileNameFor(date)};
  EXPECT_EQ(outFiles(), expected);
}

TEST_F(RunTest, WorkedExamplesServedAsRows) {
  SiteContent content;  // the week ending Friday 13 June 2025
  content.servedStocks[11] = {kExampleHolding, kExampleAbc};
  startSite(content);
  ProgramResult result = run(kOnlyMarketLetters, {"t"});
  EXPECT_EQ(result.standardOutput, "");
  FileDate date = fileDate(content, 0);
  std::string name = dateText(date) + "t.csv";
  EXPECT_EQ(outFiles(), std::vector<std::string>{name});
  EXPECT_EQ(readFile(outFile(name)),
            utf8ToShiftJis("コード,銘柄名,始値,高値,安値,終値,ＰＥＲ,配当,出来高\r\n"
                           "1234,見本工業ホールディングス,1500.0,1580.0,1490.5,1575.0,15.3,40."
                           "00,123400\r\n"
                           " 567,ABC,98.0,100.0,97.5,99.5,8.4,2.50,2500\r\n"));
}

TEST_F(RunTest, WorkedScannerExampleServedAsRows) {
  SiteContent content;
  content.servedStocks[11] = {kExampleHolding, kExampleHolding};
  content.servedStocks[12] = {kExampleAbc};
  startSite(content);
  ProgramResult result = run(kOnlyMarketLetters, {"w"});
  EXPECT_EQ(result.standardOutput, "");
  FileDate date = fileDate(content, 0);
  std::string name = datFileNameFor(date);
  EXPECT_EQ(outFiles(), std::vector<std::string>{name});
  EXPECT_EQ(readFile(outFile(name)),
            utf8ToShiftJis(dateText(date) +
                           "\r\n"
                           "1234 見本工業   1500  15801490.5  1575      15.3    123400\r\n"
                           "1234 見本工業R  1500  15801490.5  1575      15.3    123400\r\n"
                           " 567 ABC          98    99  97.5  99.5       8.4      2500\r\n"));
}

}  // namespace

namespace {

// Three stocks of the prime market, and what their file must hold.
struct PrimeRun {
  SiteContent content;
  std::string name;
  std::string csv;
};

PrimeRun primeRun() {
  PrimeRun run;
  run.content.stocksPerMarket = 3;
  run.name = dateText(fileDate(run.content, 0)) + "t.csv";
  run.csv = expectedCsv(run.content, 11, 0);
  return run;
}

// A settings file that keeps the library from every TLS version the site
// speaks, were the library to read it.
const char kCrippledTlsConfiguration[] =
    "openssl_conf = tarlox_test\n"
    "[tarlox_test]\nssl_conf = tarlox_ssl\n"
    "[tarlox_ssl]\nsystem_default = tarlox_tls\n"
    "[tarlox_tls]\nMaxProtocol = TLSv1.1\nMinProtocol = TLSv1\n";

TEST_F(RunTest, NoTlsConfigurationFileIsRead) {
  PrimeRun expected = primeRun();
  startSite(expected.content);
  dir.write("openssl.cnf", kCrippledTlsConfiguration);
  ProgramResult result =
      run(kOnlyMarketLetters, {"t"}, {"OPENSSL_CONF=" + dir.file("openssl.cnf")});
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(readFile(outFile(expected.name)), expected.csv);
}

TEST_F(RunTest, ASettingsFileWithAUtf8MarkKeepsItsFirstSection) {
  PrimeRun expected = primeRun();
  startSite(expected.content);
  ProgramResult result =
      runWith("\xEF\xBB\xBF[Path]\r\ncsvout=" + outFolder() + "\r\n" + kOnlyMarketLetters +
                  siteSection(sharedTestCertificates().rootCert),
              {"t"});
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(readFile(outFile(expected.name)), expected.csv);
}

// A relative folder, or an empty one, lies beside the program, whatever
// folder the run starts in (a scheduled task's is System32 or /).
TEST_F(RunTest, ARelativeFolderLiesBesideTheProgram) {
  PrimeRun expected = primeRun();
  startSite(expected.content);
  TempDir elsewhere;
  struct Case {
    const char* csvout;
    std::string hostFolder;
  };
  const std::vector<Case> cases =
      testingWindowsProgram()
          ? std::vector<Case>{{"quotes\\weekly\\", dir.file("quotes/weekly")},
                              {"slashes/weekly/", dir.file("slashes/weekly")},
                              {"", dir.path()}}
          : std::vector<Case>{{"quotes/weekly", dir.file("quotes/weekly")}, {"", dir.path()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.csvout);
    ProgramResult result =
        runWith(std::string("[Path]\ncsvout=") + c.csvout + "\n" + kOnlyMarketLetters +
                    siteSection(sharedTestCertificates().rootCert),
                {"t"}, {}, elsewhere.path());
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardError,
              consoleBytes(kBanner + kHeading + utf8ToShiftJis("プライム.end\n")));
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(readFile(c.hostFolder + "/" + expected.name), expected.csv);
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
  }
}

// A relative roots file lies beside the program too, whatever folder the
// run starts in: the run is the one with the file named in full. A file of
// that name in the current folder, a root that does not vouch for the
// site, would make it fail were it the one read.
TEST_F(RunTest, ARelativeRootsFileLiesBesideTheProgram) {
  PrimeRun expected = primeRun();
  startSite(expected.content);
  const TestCertificates& certificates = sharedTestCertificates();
  fs::create_directories(dir.file("certs"));
  writeFile(dir.file("root.pem"), readFile(certificates.rootCert));
  writeFile(dir.file("certs/root.pem"), readFile(certificates.rootCert));
  TempDir elsewhere;
  writeFile(elsewhere.file("root.pem"), readFile(certificates.selfSignedCert));
  const std::string pathLines = "[Path]\ncsvout=" + onDriveZ(outFolder()) + "\n";

  ProgramResult named = runWith(pathLines + kOnlyMarketLetters + siteSection(certificates.rootCert),
                                {"t"}, {}, elsewhere.path());

  EXPECT_EQ(named.exitStatus, 0);
  EXPECT_EQ(named.standardError,
            consoleBytes(kBanner + kHeading + utf8ToShiftJis("プライム.end\n")));
  EXPECT_EQ(named.standardOutput, "");
  const std::string relativeCases[] = {
      "root.pem", testingWindowsProgram() ? "certs\\root.pem" : "certs/root.pem"};
  for (const std::string& caFile : relativeCases) {
    SCOPED_TRACE(caFile);
    fs::remove_all(outFolder());

    ProgramResult result =
        runWith(pathLines + kOnlyMarketLetters + "[Site]\nhost=localhost\nport=" +
                    std::to_string(site->port()) + "\ncafile=" + caFile + "\ntimeout=10\n",
                {"t"}, {}, elsewhere.path());

    EXPECT_EQ(result.exitStatus, named.exitStatus);
    EXPECT_EQ(result.standardError, named.standardError);
    EXPECT_EQ(result.standardOutput, named.standardOutput);
    EXPECT_EQ(outFiles(), std::vector<std::string>{expected.name});
    EXPECT_EQ(readFile(outFile(expected.name)), expected.csv);
    EXPECT_EQ(elsewhere.fileNames(), std::vector<std::string>{"root.pem"});
  }
}

// A doubled separator inside the folder or at its end is taken as the host
// takes it, as one. (On Windows a leading pair names a network share: see
// FoldersTheWalkCannotMakeEndTheRun.)
TEST_F(RunTest, DoubledSeparatorsInTheFolderStandForOne) {
  PrimeRun expected = primeRun();
  startSite(expected.content);
  struct Case {
    std::string csvout;
    std::string made;  // the folder it makes beside the program
    std::string hostFolder;
  };
  std::vector<Case> cases;
  if (testingWindowsProgram()) {
    cases = {{onDriveZ(dir.file("out")) + "\\\\quotes", "out", dir.file("out/quotes")},
             {"quotes\\\\weekly\\\\", "quotes", dir.file("quotes/weekly")},
             {"slashes//weekly//", "slashes", dir.file("slashes/weekly")}};
  } else {
    cases = {{dir.file("out") + "//quotes", "out", dir.file("out/quotes")},
             {"quotes//weekly//", "quotes", dir.file("quotes/weekly")},
             {dir.path() + "//deep///er///", "deep", dir.file("deep/er")}};
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.csvout);

    ProgramResult result = runWith("[Path]\ncsvout=" + c.csvout + "\n" + kOnlyMarketLetters +
                                       siteSection(sharedTestCertificates().rootCert),
                                   {"t"});

    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardError,
              consoleBytes(kBanner + kHeading + utf8ToShiftJis("プライム.end\n")));
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(fileNamesIn(c.hostFolder), std::vector<std::string>{expected.name});
    EXPECT_EQ(readFile(c.hostFolder + "/" + expected.name), expected.csv);
    // Nothing else made beside the program.
    std::vector<std::string> beside = {fs::path(program).filename().string(), "tarlox.ini", c.made};
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(dir.fileNames(), beside);
    fs::remove_all(dir.file(c.made));
  }
}

// Japanese folders of two levels from a UTF-8 settings file, each level
// made and the file inside the second. Both builds take the names as
// UTF-8, where 式 (E5 BC 8F) and 月 (E6 9C 88) end in a byte of Shift_JIS's
// lead range that must not take the separator after it into the
// character; 表, ソ and 能, whose Shift_JIS ends in 0x5C, still get their
// separator before the file's name, whatever the Windows code page.
TEST_F(RunTest, AJapaneseFolderOfTwoLevelsGetsTheFileInItsSecond) {
  PrimeRun expected = primeRun();
  startSite(expected.content);
  struct Case {
    std::string first;   // the level made beside the program
    std::string second;  // the level inside it, which gets the file
    const char* after;   // what follows the second level in the settings
  };
  const Case cases[] = {
      // The first level's last byte in Shift_JIS's lead range, in UTF-8.
      {"株式", "週次", "/"},
      {"株式", "週次", ""},
      {"2026年6月", "週足", ""},
      // The last character's second byte 0x5C, in Shift_JIS; no separator
      // after it.
      {"株価", "表", ""},
      {"株価", "ソ", ""},
      {"株価", "能", ""},
  };
  for (const Case& c : cases) {
    const std::string folder = dir.file(c.first + "/" + c.second);
    const std::string csvout = onDriveZ(folder + c.after);
    SCOPED_TRACE(csvout);

    ProgramResult result = runWith("[Path]\ncsvout=" + csvout + "\n" + kOnlyMarketLetters +
                                       siteSection(sharedTestCertificates().rootCert),
                                   {"t"});

    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardError,
              consoleBytes(kBanner + kHeading + utf8ToShiftJis("プライム.end\n")));
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(fileNamesIn(folder), std::vector<std::string>{expected.name});
    EXPECT_EQ(readFile(folder + "/" + expected.name), expected.csv);
    EXPECT_EQ(fileNamesIn(dir.file(c.first)), std::vector<std::string>{c.second});
    std::vector<std::string> beside = {fs::path(program).filename().string(), "tarlox.ini",
                                       c.first};
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(dir.fileNames(), beside);
    fs::remove_all(dir.file(c.first));
  }
}

// A Linux user's folder, named in UTF-8: the messages are made in
// Shift_JIS, so the name goes into them in its Shift_JIS form (a character
// Shift_JIS lacks as 〓), which a Shift_JIS locale's console and the log
// show; a console in UTF-8 (a UTF-8 locale, the C locale or none) shows the
// name itself. The log is UTF-8 whatever the locale.
TEST_F(RunTest, AUtf8FolderIsShownAsTypedAndLoggedInUtf8) {
  // A redirected Windows stream is Shift_JIS whatever the locale:
  // unicode_path_test holds the Windows build's names.
  if (testingWindowsProgram()) GTEST_SKIP() << "POSIX terminals only";
  startSite(SiteContent{});
  dir.write("株価", "a file where the folder would be");
  const std::string folder = dir.file("株価/𠮷週足") + "/";
  const std::string settings = "[Path]\ncsvout=" + folder + "\nlog=run.log\n" +
                               kOnlyMarketLetters + siteSection(sharedTestCertificates().rootCert);
  const std::string sjisFolder = dir.file(utf8ToShiftJis("株価/")) + "\x81\xAC" +
                                 utf8ToShiftJis("週足/");
  const std::string utf8Logged = "書き込みフォルダ" + dir.file("株価/〓週足/") + "を作れません\n";
  const std::string utf8Said = "書き込みフォルダ" + folder + "を作れません\n";
  const struct {
    std::vector<std::string> locale;
    std::string said;
  } cases[] = {
      {{"LC_ALL=ja_JP.SJIS"},
       utf8ToShiftJis("書き込みフォルダ") + sjisFolder + utf8ToShiftJis("を作れません\n")},
      {{"LC_ALL=C.UTF-8"}, utf8Said},
      {{"LC_ALL=C"}, utf8Said},
      // No locale variable at all, as under cron.
      {{"LC_ALL", "LC_CTYPE", "LANG"}, utf8Said},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale.front());
    fs::remove(dir.file("run.log"));

    ProgramResult result = runWith(settings, {"t"}, c.locale);

    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.standardOutput, c.said);
    const std::string log = readFile(dir.file("run.log"));
    EXPECT_NE(log.find("\r\n" + utf8Logged.substr(0, utf8Logged.size() - 1) + "\r\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(masked(log), maskedLogBlock("t", "今週",
                                          {utf8ToShiftJis("書き込みフォルダ") + sjisFolder +
                                           utf8ToShiftJis("を作れません")},
                                          1));
  }
}

// What a Linux user reads on the terminal or in cron's mail: the heading
// and the market's line in UTF-8 under a UTF-8 locale, the C locale and
// none; the files the same bytes whatever the locale.
TEST_F(RunTest, TheConsoleIsUtf8UnderAUtf8LocaleTheCLocaleAndNone) {
  if (testingWindowsProgram()) GTEST_SKIP() << "Windows's console is Shift_JIS";
  PrimeRun expected = primeRun();
  startSite(expected.content);
  const std::string settings = "[Path]\ncsvout=" + outFolder() + "\n" + kOnlyMarketLetters +
                               siteSection(sharedTestCertificates().rootCert);
  const std::vector<std::string> locales[] = {
      {"LC_ALL=ja_JP.UTF-8"}, {"LC_ALL=C"}, {"LC_ALL", "LC_CTYPE", "LANG"}, {"LC_ALL", "LANG=C"}};
  for (const auto& locale : locales) {
    SCOPED_TRACE(locale.front() + (locale.size() > 1 ? " " + locale.back() : ""));
    fs::remove_all(outFolder());

    ProgramResult result = runWith(settings, {"t"}, locale);

    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardError,
              shiftJisToUtf8(kBanner) + "日経株式週間高低取得\n\nプライム.end\n");
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(fileNamesIn(outFolder()), std::vector<std::string>{expected.name});
    EXPECT_EQ(readFile(outFolder() + "/" + expected.name), expected.csv);
  }
}

// --- The Windows build only ------------------------------------------------

// Wine's drive C on this machine.
std::string wineDriveC() {
  const char* prefix = std::getenv("WINEPREFIX");
  return std::string(prefix != nullptr ? prefix : "") + "/drive_c";
}

class WindowsRunTest : public RunTest {
 protected:
  void SetUp() override {
    if (!testingWindowsProgram()) GTEST_SKIP() << "runs against the Windows build under Wine";
    RunTest::SetUp();
    // A folder of drive C of its own, named like this test's folder.
    id = fs::path(dir.path()).filename().string();
  }
  void TearDown() override {
    std::error_code ignored;
    if (!id.empty()) fs::remove_all(wineDriveC() + "/" + id, ignored);
  }
  std::string onDriveC(const std::string& relative) const {
    return wineDriveC() + "/" + id + relative;
  }
  std::string id;
};

TEST_F(WindowsRunTest, TheSettingsFileIsTheExecutablesNameWithIni) {
  PrimeRun expected = primeRun();
  startSite(expected.content);
  std::string renamed = installProgramUnderTest(TARLOX_BINARY, dir.path(), "quotes");
  dir.write("quotes.ini", "[Path]\ncsvout=" + onDriveZ(dir.file("from-quotes-ini")) + "\n" +
                              kOnlyMarketLetters + siteSection(sharedTestCertificates().rootCert));
  dir.write("tarlox.ini", "[Path]\ncsvout=" + onDriveZ(dir.file("from-tarlox-ini")) + "\n");
  ProgramResult result = runProgram(renamed, {"t"}, dir.path());
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(readFile(dir.file("from-quotes-ini/" + expected.name)), expected.csv);
  EXPECT_FALSE(fs::exists(dir.file("from-tarlox-ini")));
}

TEST_F(WindowsRunTest, OutputFoldersOnDrivesWithLevelsToMake) {
  PrimeRun expected = primeRun();
  startSite(expected.content);
  const struct {
    const char* what;
    std::string csvout;
    std::string hostFolder;  // where the file must appear on this machine
    std::string workingDirectory;
  } cases[] = {
      {"drive C, backslashes", "C:\\" + id + "\\quotes\\weekly\\", onDriveC("/quotes/weekly"), ""},
      {"drive C, forward slashes", "C:/" + id + "/slashes/weekly/", onDriveC("/slashes/weekly"),
       ""},
      {"drive C, lower case, no final separator", "c:\\" + id + "\\lower", onDriveC("/lower"), ""},
      {"drive C, a separator doubled", "C:\\" + id + "\\\\twice\\", onDriveC("/twice"), ""},
      {"drive Z", onDriveZ(dir.file("on-z/deeper/")), dir.file("on-z/deeper"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramResult result = runWith("[Path]\ncsvout=" + c.csvout + "\n" + kOnlyMarketLetters +
                                       siteSection(sharedTestCertificates().rootCert),
                                   {"t"}, {}, c.workingDirectory);
    EXPECT_EQ(result.standardError,
              consoleBytes(kBanner + kHeading + utf8ToShiftJis("プライム.end\n")));
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(readFile(c.hostFolder + "/" + expected.name), expected.csv);
  }
}

TEST_F(WindowsRunTest, FoldersTheWalkCannotMakeEndTheRun) {
  startSite(SiteContent{});
  dir.write("file", "not a folder");
  const std::string cases[] = {
      "Q:\\quotes\\",  // no such drive
      "C:\\",          // a drive's root
      "\\\\quotes\\weekly\\",  // a network share, not a folder with a separator doubled
      "1:\\quotes\\",
      "quotes:old\\",
      onDriveZ(dir.file("file")) + "\\sub\\",
  };
  for (const std::string& csvout : cases) {
    SCOPED_TRACE(csvout);
    ProgramResult result =
        runWith("[Path]\ncsvout=" + csvout + "\n[Market]\nprime=on\n" + siteSection(""), {"t"});
    EXPECT_EQ(result.standardError, consoleBytes(kBanner));
    // Each written as the run takes it already: named as it stands.
    EXPECT_EQ(result.standardOutput, consoleBytes(utf8ToShiftJis("書き込みフォルダ") + csvout +
                                                  utf8ToShiftJis("を作れません\n")));
    EXPECT_EQ(site->connections(), 0);
  }
}

// Started from the root of drive C: a relative folder, a Japanese one with
// 表 (0x95 0x5C, from a Shift_JIS file) included, lies beside the program (on drive Z), and nothing
// is made on drive C; a folder with a leading separator but no drive is
// taken from the current drive's root, and a drive-relative one from its
// drive's root.
TEST_F(WindowsRunTest, ARelativeFolderLiesBesideTheProgramNotOnTheCurrentDrive) {
  PrimeRun expected = primeRun();
  startSite(expected.content);
  const struct {
    std::string csvout;
    std::string hostFolder;
  } cases[] = {
      {id + "\\relative\\", dir.file(id + "/relative")},
      {utf8ToShiftJis("表示\\株価"), dir.file("表示/株価")},
      {"\\" + id + "\\rooted\\", onDriveC("/rooted")},
      {"C:" + id + "\\drive-relative\\", onDriveC("/drive-relative")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hostFolder);
    ProgramResult result = runWith("[Path]\ncsvout=" + c.csvout + "\n" + kOnlyMarketLetters +
                                       siteSection(sharedTestCertificates().rootCert),
                                   {"t"}, {}, wineDriveC());
    EXPECT_EQ(result.standardError,
              consoleBytes(kBanner + kHeading + utf8ToShiftJis("プライム.end\n")));
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(readFile(c.hostFolder + "/" + expected.name), expected.csv);
  }
  EXPECT_FALSE(fs::exists(onDriveC("/relative")));
  EXPECT_FALSE(fs::exists(wineDriveC() + "/表示"));
}

// Folder names from a Shift_JIS settings file, with 表 (0x95 0x5C) among
// them: read as Shift_JIS whatever the code page Wine takes from the
// locale.
TEST_F(WindowsRunTest, AJapaneseFolderIsMadeWholeAndItsStaleFilesCleared) {
  PrimeRun expected = primeRun();
  startSite(expected.content);
  std::string hostFolder = onDriveC("/株価/表示");
  fs::create_directories(hostFolder);
  writeFile(hostFolder + "/.tarlox-partial-t-killed", "half");
  std::string csvout = "C:\\" + id + "\\" + utf8ToShiftJis("株価\\表示") + "\\";
  ProgramResult result = runWith("[Path]\ncsvout=" + csvout + "\n" + kOnlyMarketLetters +
                                     siteSection(sharedTestCertificates().rootCert),
                                 {"t"});
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(readFile(hostFolder + "/" + expected.name), expected.csv);
  EXPECT_FALSE(fs::exists(hostFolder + "/.tarlox-partial-t-killed"));
  // 表's second byte made no folder of its own.
  EXPECT_EQ(std::distance(fs::directory_iterator(onDriveC("/株価")), fs::directory_iterator()), 1);
}

// What a terminal shows, without its control sequences and carriage returns.
std::string shownText(const std::string& terminal) {
  std::string shown;
  for (size_t i = 0; i < terminal.size(); ++i) {
    if (terminal[i] == '\x1b') {
      // ESC [ parameters, then the final letter.
      for (++i; i < terminal.size() && !std::isalpha(static_cast<unsigned char>(terminal[i]));) ++i;
      continue;
    }
    if (terminal[i] != '\r') shown += terminal[i];
  }
  return shown;
}

// A console (not a file) gets the texts as Unicode: they read right whatever
// the console's code page, here that of a locale that is not Japanese. The
// run goes through `script`, so that Wine sees a terminal and gives the
// program a console.
TEST_F(WindowsRunTest, AConsoleShowsJapaneseWhateverItsCodePage) {
  const char* wine = std::getenv("TARLOX_WINE");
  ASSERT_NE(wine, nullptr);
  std::string command = std::string(wine) + " " + program + " '?'";
  ProgramResult result =
      runProgram("script", {"-qec", command, "/dev/null"}, dir.path(), {"LC_ALL=C.UTF-8"});
  EXPECT_EQ(result.exitStatus, 0);
  // Wine may say something of its own first.
  EXPECT_THAT(shownText(result.standardOutput),
              testing::EndsWith(shiftJisToUtf8(kBanner + helpText())));
}

// Without a roots file Windows checks the chain itself: the test root is
// unknown to it until the test puts it into Wine's root store.
TEST_F(WindowsRunTest, WindowsTrustsWhatItsRootStoreHolds) {
  const TestCertificates& certificates = sharedTestCertificates();
  std::string trustTool =
      (fs::path(std::getenv("TARLOX_WINDOWS_PROGRAM")).parent_path() / "tarlox_trust_root.exe")
          .string();
  PrimeRun expected = primeRun();
  // A chain the store cannot vouch for is a rejected certificate; a store
  // with no roots at all (Wine fills its store from the machine's roots
  // only at times of its own choosing) gives none to check with.
  const std::string noRoots = utf8ToShiftJis("接続失敗\n");
  const std::string rejected = utf8ToShiftJis("接続失敗（証明書を確認できません）\n");
  const struct {
    const char* what;
    bool rootInStore;
    std::string cert, key;
    bool connects;
    std::string failed;
  } cases[] = {
      {"root unknown", false, certificates.localhostCert, certificates.localhostKey, false,
       noRoots},
      {"root in the store", true, certificates.localhostCert, certificates.localhostKey, true, ""},
      {"another host's", true, certificates.otherHostCert, certificates.otherHostKey, false,
       rejected},
      {"expired", true, certificates.expiredCert, certificates.expiredKey, false, rejected},
      {"self-signed", true, certificates.selfSignedCert, certificates.selfSignedKey, false,
       rejected},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.rootInStore) {
      ASSERT_EQ(
          runProgram(trustTool, {"add", onDriveZ(certificates.rootCert)}, dir.path()).exitStatus,
          0);
    }
    fs::remove_all(outFolder());
    startSite(expected.content, c.cert, c.key);
    ProgramResult result = runWith(
        "[Path]\ncsvout=" + outFolder() + "\n" + kOnlyMarketLetters + siteSection(""), {"t"});
    if (!c.rootInStore) {
      EXPECT_THAT(result.standardOutput,
                  testing::AnyOf(consoleBytes(noRoots), consoleBytes(rejected)));
    } else {
      EXPECT_EQ(result.standardOutput, consoleBytes(c.failed));
    }
    EXPECT_EQ(readFile(outFile(expected.name)), c.connects ? expected.csv : "<missing>");
    if (c.rootInStore) {
      EXPECT_EQ(
          runProgram(trustTool, {"remove", onDriveZ(certificates.rootCert)}, dir.path()).exitStatus,
          0);
    }
  }
}

}  // namespace
