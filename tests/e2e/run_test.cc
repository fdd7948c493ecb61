// Whole runs of the built program against the local test quote site: a copy
// of the program with its settings file in a folder of its own, run as a
// user runs it. Expected files are built from the site's documented stock
// table and the file formats, never from what the program wrote before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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
const std::string kCsvHeader =
    utf8ToShiftJis("コード,銘柄名,始値,高値,安値,終値,ＰＥＲ,配当,出来高\r\n");

// --- What a served stock becomes --------------------------------------------

// A cell's number: its digits and points, read as far as they form one.
double cellNumber(const std::string& cell) {
  std::string kept;
  for (char c : cell) {
    if ((c >= '0' && c <= '9') || c == '.') kept += c;
  }
  return std::strtod(kept.c_str(), nullptr);
}

int32_t cellVolume(const std::string& cell) {
  long long value = 0;
  for (char c : cell) {
    if (c == '.') break;
    if (c >= '0' && c <= '9') value = std::min(value * 10 + (c - '0'), 2147483647LL);
  }
  return static_cast<int32_t>(value);
}

std::string csvName(const std::string& name) {
  if (name.find_first_of(",\"\r\n") == std::string::npos) return name;
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string csvLine(const FakeStock& stock) {
  char numbers[512];
  std::snprintf(numbers, sizeof numbers, ",%.1f,%.1f,%.1f,%.1f,%.1f,%.2f,%d\r\n",
                cellNumber(stock.cells[0]), cellNumber(stock.cells[1]), cellNumber(stock.cells[2]),
                cellNumber(stock.cells[3]), cellNumber(stock.cells[6]), cellNumber(stock.cells[7]),
                cellVolume(stock.cells[8]));
  char code[64];
  std::snprintf(code, sizeof code, "%4s,", stock.code.c_str());
  return code + csvName(utf8ToShiftJis(stock.name)) + numbers;
}

// Eight bytes of the Shift_JIS name; a double-byte character that does not
// fit whole gives a blank.
std::string datNameField(const std::string& shiftJis) {
  std::string field;
  for (size_t i = 0; i < shiftJis.size() && field.size() < 8;) {
    unsigned char c = static_cast<unsigned char>(shiftJis[i]);
    bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    if (lead && field.size() + 2 > 8) break;
    size_t width = lead ? 2 : 1;
    field += shiftJis.substr(i, width);
    i += width;
  }
  field.resize(8, ' ');
  return field;
}

std::string datPrice(double value) {
  char rendering[64];
  std::snprintf(rendering, sizeof rendering, "%8.1f", value);
  char field[64];
  if (rendering[7] == '0') {
    std::snprintf(field, sizeof field, "%6lld", static_cast<long long>(value));
  } else {
    std::snprintf(field, sizeof field, "%6.1f", value);
  }
  return field;
}

std::string datLine(const FakeStock& stock, bool repeated) {
  char code[64];
  std::snprintf(code, sizeof code, "%4s ", stock.code.c_str());
  char tail[64];
  std::snprintf(tail, sizeof tail, "%10.1f%10d\r\n", cellNumber(stock.cells[6]),
                cellVolume(stock.cells[8]));
  return code + datNameField(utf8ToShiftJis(stock.name)) + (repeated ? "R" : " ") +
         datPrice(cellNumber(stock.cells[0])) + datPrice(cellNumber(stock.cells[1])) +
         datPrice(cellNumber(stock.cells[2])) + datPrice(cellNumber(stock.cells[3])) + tail;
}

// The week's date in the file's name: the heading's last day, and this
// year unless that day lies in the second half of a year and today in the
// first half of the next.
struct FileDate {
  int year, month, day;
};

FileDate fileDate(const SiteContent& content, int previousWeek) {
  WeekHeading heading = siteWeekHeading(content, previousWeek);
  time_t now = std::time(nullptr);
  const tm* today = std::localtime(&now);
  int year = today->tm_year + 1900;
  if (today->tm_mon + 1 <= 6 && heading.toMonth >= 7) --year;
  return FileDate{year, heading.toMonth, heading.toDay};
}

std::string dateText(const FileDate& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d", date.year, date.month, date.day);
  return text;
}

std::string datFileNameFor(const FileDate& date) {
  char text[32];
  std::snprintf(text, sizeof text, "W%02d%02d%02d.DAT", date.year % 100, date.month, date.day);
  return text;
}

std::string expectedCsv(const SiteContent& content, int siteCode, int previousWeek) {
  std::string file = kCsvHeader;
  for (const FakeStock& stock : siteMarketStocks(content, siteCode, previousWeek)) {
    file += csvLine(stock);
  }
  return file;
}

// --- The run --------------------------------------------------------------

class RunTest : public testing::Test {
 protected:
  void SetUp() override {
    const TestCertificates& certificates = sharedTestCertificates();
    ASSERT_FALSE(certificates.rootCert.empty());
    fs::copy_file(TARLOX_BINARY, dir.file("tarlox"));
    fs::permissions(dir.file("tarlox"), fs::perms::owner_all);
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
  ProgramResult run(const std::string& extra, const std::vector<std::string>& arguments) {
    std::string settingsFile = "[Path]\ncsvout=" + outFolder() +
                               "\n[Site]\nhost=localhost\nport=" + std::to_string(site->port()) +
                               "\ncafile=" + sharedTestCertificates().rootCert + "\ntimeout=10\n" +
                               extra;
    dir.write("tarlox.ini", settingsFile);
    return runProgram(dir.file("tarlox"), arguments, dir.path());
  }

  std::string outFolder() const { return dir.file("out"); }
  std::string outFile(const std::string& name) const { return dir.file("out/" + name); }

  std::vector<std::string> outFiles() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(outFolder(), error)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir;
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
  EXPECT_EQ(result.standardError, kBanner + kHeading + utf8ToShiftJis("プライム..end\n"));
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
  EXPECT_EQ(result.standardError, kBanner + kHeading + utf8ToShiftJis("全市場..end\n"));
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
  EXPECT_EQ(result.standardError, kBanner + kHeading + utf8ToShiftJis("スキャナ互換データ..end\n"));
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
            kBanner + kHeading + utf8ToShiftJis("スキャナ互換データ....end\n"));
  FileDate date = fileDate(content, 0);
  std::string expected = dateText(date) + "\r\n";
  std::string previousCode;
  for (int siteCode : {11, 12}) {
    for (const FakeStock& stock : siteMarketStocks(content, siteCode, 0)) {
      expected += datLine(stock, stock.code == previousCode);
      previousCode = stock.code;
    }
  }
  EXPECT_EQ(readFile(outFile(datFileNameFor(date))), expected);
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

    EXPECT_EQ(result.standardError, kBanner + kHeading + utf8ToShiftJis("スタンダード.end\n"));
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
  EXPECT_EQ(result.standardError, kBanner + kHeading + utf8ToShiftJis("プライム") + "end\n");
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
    EXPECT_EQ(result.standardError, kBanner + kHeading + utf8ToShiftJis("プライム") + "end\n" +
                                        utf8ToShiftJis("スキャナ互換データ") + "end\n");
    // One message per market, at once, without waiting to try again: a
    // rejected certificate will be rejected again. The scanner file's
    // second market is not tried once its first has failed.
    std::string connectionFailed = utf8ToShiftJis("接続失敗\n");
    EXPECT_EQ(result.standardOutput, connectionFailed + connectionFailed);
    EXPECT_TRUE(outFiles().empty());
    EXPECT_TRUE(site->requests().empty());  // nothing was sent over it
  }
}

// Page 3 is cut ten times: the first market gives up on it and keeps last
// run's file; the second market's page 4 fails once and comes whole on the
// next attempt. The waits are real: the shortest the settings allow.
TEST_F(RunTest, AMarketThatFailsMidwayKeepsItsFileAndTheRunSaysSo) {
  SiteContent content;
  content.stocksPerMarket = 250;  // five pages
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
  EXPECT_EQ(result.standardError,
            kBanner + kHeading + utf8ToShiftJis("プライム..end\nスタンダード.....end\n"));
  std::string waits = utf8ToShiftJis("10秒待機");
  for (int attempt = 2; attempt <= 10; ++attempt) waits += utf8ToShiftJis("1秒待機");
  EXPECT_EQ(result.standardOutput, waits + utf8ToShiftJis("取得不能\n取得失敗のため") +
                                       outFile(prime) + utf8ToShiftJis("を更新しません\n") +
                                       utf8ToShiftJis("10秒待機"));
  EXPECT_EQ(outFiles(), (std::vector<std::string>{standard, prime}));
  EXPECT_EQ(readFile(outFile(prime)), "last run's complete file\r\n");
  EXPECT_EQ(readFile(outFile(standard)), expectedCsv(content, 12, 0));
}

TEST_F(RunTest, NoMarketSelected) {
  startSite(SiteContent{});

  ProgramResult result = run(kOnlyMarketLetters, {});

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardError, kBanner + kHeading);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_TRUE(outFiles().empty());
  EXPECT_EQ(site->connections(), 0);
}

TEST_F(RunTest, SeveralMarketsRunInTableOrder) {
  SiteContent content;
  content.stocksPerMarket = 2;
  content.emptyMarkets = {13};
  startSite(content);

  ProgramResult result = run(kOnlyMarketLetters, {"w", "g", "s", "t"});

  EXPECT_EQ(result.standardError, kBanner + kHeading +
                                      utf8ToShiftJis("プライム.end\nスタンダード.end\nグロースend\n"
                                                     "スキャナ互換データ..end\n"));
  FileDate date = fileDate(content, 0);
  std::vector<std::string> expected = {dateText(date) + "s.csv", dateText(date) + "t.csv",
                                       datFileNameFor(date)};
  EXPECT_EQ(outFiles(), expected);
}

}  // namespace

namespace {

// The two stocks of the file formats' worked examples, as the site shows them.
const FakeStock kExampleHolding = {
    "1234",
    "見本工業ホールディングス",
    {"1,500", "1,580", "1,490.5", "1,575", "+75", "+5.0%", "15.3", "40.00", "123,400"}};
const FakeStock kExampleAbc = {
    "567", "ABC", {"98", "99.96", "97.5", "99.5", "+1.5", "+1.5%", "8.4", "2.50", "2,500"}};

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
