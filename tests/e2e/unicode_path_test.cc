// The Windows build under Wine at the ANSI code page of this pass (932,
// 1252 or 65001, TARLOX_WINE_CODE_PAGE, which scripts/test-windows sets
// with the locale it gives Wine): names Shift_JIS cannot hold, and Japanese
// names on a system whose code page is not Japanese, get the same files in
// the same folders, the check agrees with the run, and the program's own
// folder may have any name. Names are checked through this machine's file
// system, where Wine keeps Windows names in UTF-8.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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
const std::string kGeta = "\x81\xAC";  // 〓, for a character Shift_JIS lacks

const std::string kExampleCsv = utf8ToShiftJis(
    "コード,銘柄名,始値,高値,安値,終値,ＰＥＲ,配当,出来高\r\n"
    "1234,見本工業ホールディングス,1500.0,1580.0,1490.5,1575.0,15.3,40.00,123400\r\n"
    " 567,ABC,98.0,100.0,97.5,99.5,8.4,2.50,2500\r\n");

const std::vector<std::string> kNoUserProxy = {
    "https_proxy=", "HTTPS_PROXY=", "all_proxy=", "ALL_PROXY=", "no_proxy=", "NO_PROXY="};

// Wine's drive C on this machine.
std::string wineDriveC() {
  const char* prefix = std::getenv("WINEPREFIX");
  return std::string(prefix != nullptr ? prefix : "") + "/drive_c";
}

std::string windowsProgramFolder() {
  return fs::path(std::getenv("TARLOX_WINDOWS_PROGRAM")).parent_path().string();
}

class UnicodePathTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!testingWindowsProgram()) GTEST_SKIP() << "runs against the Windows build under Wine";
    const TestCertificates& certificates = sharedTestCertificates();
    ASSERT_FALSE(certificates.rootCert.empty());
    id = fs::path(dir.path()).filename().string();
    driveCBefore = fileNamesIn(wineDriveC());
    content.servedStocks[11] = {kExampleHolding, kExampleAbc};
    site = std::make_unique<TestSite>(content, SiteScenario{});
    ASSERT_TRUE(site->start(certificates.localhostCert, certificates.localhostKey));
  }
  void TearDown() override {
    std::error_code ignored;
    if (!id.empty()) fs::remove_all(wineDriveC() + "/" + id, ignored);
  }

  // This test's own folder of drive C, as Windows names it and as this
  // machine does.
  std::string windowsC(const std::string& relative) const { return "C:\\" + id + relative; }
  std::string hostC(const std::string& relative) const {
    std::string path = wineDriveC() + "/" + id + relative;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
  }

  // Prime alone, UTF-8 settings (as Notepad saves by default) with `path`
  // lines, at the test site.
  std::string settings(const std::string& pathLines) const {
    return "[Path]\r\n" + pathLines + "[Market]\r\nprime=on\r\nstandard=off\r\n" +
           "[Control]\r\nWaitTime1=10\r\nWaitTimes=1\r\n" +
           "[Site]\r\nhost=localhost\r\nport=" + std::to_string(site->port()) +
           "\r\ncafile=" + onDriveZ(sharedTestCertificates().rootCert) + "\r\ntimeout=10\r\n";
  }

  // Installs the program into `hostFolder` with `settingsText` beside it.
  std::string install(const std::string& hostFolder, const std::string& settingsText) {
    fs::create_directories(hostFolder);
    std::string installed = installProgramUnderTest(TARLOX_BINARY, hostFolder);
    writeFile(hostFolder + "/tarlox.ini", settingsText);
    return installed;
  }

  std::string primeFile() const { return csvFileFor(fileDate(content, 0), 't'); }

  // The run wrote the worked example into `hostFolder`, said nothing on
  // standard output and ended with 0.
  void expectWrittenInto(const ProgramResult& result, const std::string& hostFolder) {
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardError,
              consoleBytes(kBanner + kHeading + utf8ToShiftJis("プライム.end\n")));
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(fileNamesIn(hostFolder), std::vector<std::string>{primeFile()});
    EXPECT_EQ(readFile(hostFolder + "/" + primeFile()), kExampleCsv);
  }

  // Nothing on drive C but this test's own folder came or went.
  void expectNothingElseOnDriveC() const {
    std::vector<std::string> now = fileNamesIn(wineDriveC());
    now.erase(std::remove(now.begin(), now.end(), id), now.end());
    EXPECT_EQ(now, driveCBefore);
  }

  TempDir dir;
  std::string id;
  std::vector<std::string> driveCBefore;
  SiteContent content;
  std::unique_ptr<TestSite> site;
};

// A pass that silently ran at another code page would prove nothing: the
// code page the programs get is asked of Windows itself.
TEST_F(UnicodePathTest, TheProgramsRunAtThisPasssCodePage) {
  const char* expected = std::getenv("TARLOX_WINE_CODE_PAGE");
  ASSERT_NE(expected, nullptr) << "TARLOX_WINE_CODE_PAGE names the code page of this pass";
  ProgramResult result =
      runProgram(windowsProgramFolder() + "/tarlox_code_page.exe", {}, dir.path());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardOutput, consoleBytes(std::string(expected) + "\n"));
}

// C:\…\株価\週足\ from a UTF-8 file: the same file in the folder of that
// real name at every code page, and nothing made anywhere else; the check
// says it can make it, and leaves nothing.
TEST_F(UnicodePathTest, AJapaneseFolderGetsTheFileWhateverTheCodePage) {
  const std::string csvout = windowsC("\\株価\\週足\\");
  const std::string program = install(dir.file("program"), settings("csvout=" + csvout + "\r\n"));

  ProgramResult check = runProgram(program, {"/check"}, dir.path(), kNoUserProxy);
  EXPECT_EQ(check.exitStatus, 0) << check.standardOutput;
  EXPECT_NE(check.standardOutput.find(consoleBytes(utf8ToShiftJis(
                "OK  出力フォルダ: " + csvout + "（まだありませんが、作って書き込めます）\n"))),
            std::string::npos)
      << check.standardOutput;
  EXPECT_FALSE(fs::exists(hostC(""))) << "the check left its folders";
  expectNothingElseOnDriveC();

  ProgramResult result = runProgram(program, {"t"}, dir.path(), kNoUserProxy);

  expectWrittenInto(result, hostC("/株価/週足"));
  EXPECT_EQ(fileNamesIn(hostC("")), std::vector<std::string>{"株価"});
  EXPECT_EQ(fileNamesIn(hostC("/株価")), std::vector<std::string>{"週足"});
  EXPECT_EQ(fileNamesIn(dir.file("program")),
            (std::vector<std::string>{"tarlox.exe", "tarlox.ini"}));
  expectNothingElseOnDriveC();
}

// The program in a folder whose name Shift_JIS cannot hold, started as a
// scheduled task starts it, from C:\windows\system32: its settings file
// beside it is read (the output folder and the log it names, relative to
// it, get the run), and its run is whole.
TEST_F(UnicodePathTest, TheProgramMayLieInAFolderOfAnyName) {
  for (const std::string& folder : {std::string("\\Tools\\Ünïcødé"), std::string("\\ツール\\𠮷")}) {
    SCOPED_TRACE(folder);
    const std::string hostFolder = hostC(folder);
    const std::string program =
        install(hostFolder, settings("csvout=週足\\\r\nlog=run.log\r\n"));

    ProgramResult result =
        runProgram(program, {"t"}, wineDriveC() + "/windows/system32", kNoUserProxy);

    expectWrittenInto(result, hostFolder + "/週足");
    EXPECT_EQ(fileNamesIn(hostFolder),
              (std::vector<std::string>{"run.log", "tarlox.exe", "tarlox.ini", "週足"}));
    EXPECT_NE(readFile(hostFolder + "/run.log").find(utf8ToShiftJis("プライム: 1ページ 2行 ")),
              std::string::npos);
    // No folder of the name as the ANSI calls would have spelt it.
    EXPECT_FALSE(fs::exists(hostC("/Tools/Unicode")));
    fs::remove_all(hostC(""));
  }
}

// csvout and the log with 𠮷, ü and ¥ (not the backslash): written there;
// the log and a redirected console, both Shift_JIS, show each as 〓. The
// log's folder is there already, as a log's folder must be for the check.
TEST_F(UnicodePathTest, FoldersAndLogsOfNamesShiftJisLacks) {
  fs::create_directories(hostC("/𠮷野家"));
  const std::string csvout = windowsC("\\𠮷野家\\ü¥\\");
  const std::string log = windowsC("\\𠮷野家\\run𠮷.log");
  const std::string program = install(dir.file("program"),
                                      settings("csvout=" + csvout + "\r\nlog=" + log + "\r\n"));
  const std::string shownFolder =
      utf8ToShiftJis(windowsC("\\")) + kGeta + utf8ToShiftJis("野家\\") + kGeta + kGeta + "\\";
  const std::string shownLog =
      utf8ToShiftJis(windowsC("\\")) + kGeta + utf8ToShiftJis("野家\\run") + kGeta + ".log";

  ProgramResult check = runProgram(program, {"/check"}, dir.path(), kNoUserProxy);
  EXPECT_EQ(check.exitStatus, 0) << check.standardOutput;
  EXPECT_NE(check.standardOutput.find(consoleBytes(
                utf8ToShiftJis("OK  出力フォルダ: ") + shownFolder +
                utf8ToShiftJis("（まだありませんが、作って書き込めます）\n"))),
            std::string::npos)
      << check.standardOutput;
  EXPECT_FALSE(fs::exists(hostC("/𠮷野家/ü¥")));

  ProgramResult result = runProgram(program, {"t"}, dir.path(), kNoUserProxy);

  expectWrittenInto(result, hostC("/𠮷野家/ü¥"));
  EXPECT_EQ(fileNamesIn(hostC("/𠮷野家")), (std::vector<std::string>{"run𠮷.log", "ü¥"}));
  EXPECT_EQ(masked(readFile(hostC("/𠮷野家/run𠮷.log"))),
            maskedLogBlock("t", "今週",
                           {utf8ToShiftJis("プライム: 1ページ 2行 ") + shownFolder + primeFile()},
                           0));
  expectNothingElseOnDriveC();

  // A folder that cannot be made is named on the console as the log names
  // it.
  writeFile(hostC("/𠮷野家/塞"), "a file where a folder would be");
  writeFile(dir.file("program/tarlox.ini"),
            settings("csvout=" + windowsC("\\𠮷野家\\塞\\é\\") + "\r\n"));
  ProgramResult blocked = runProgram(program, {"t"}, dir.path(), kNoUserProxy);
  EXPECT_EQ(blocked.exitStatus, 1);
  EXPECT_EQ(blocked.standardOutput,
            consoleBytes(utf8ToShiftJis("書き込みフォルダ" + windowsC("\\")) + kGeta +
                         utf8ToShiftJis("野家\\塞\\") + kGeta +
                         utf8ToShiftJis("\\を作れません\n")));
}

}  // namespace
