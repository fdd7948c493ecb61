// Whole runs of the built program with settings files saved in the
// encodings users' editors save them in: the folder the file names is the
// one written, on either host, a name Shift_JIS cannot hold included, and
// a value that is no text at all stops the run before anything is made or
// fetched. Names of this machine are checked through its own file system:
// Wine, whatever its code page, keeps Windows names there in UTF-8.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e/expected_files.h"
#include "e2e/masked_log.h"
#include "e2e/settings_encodings.h"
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

// The file the two stocks of the file formats' worked example make,
// written out by hand from the formats.
const std::string kExampleCsv = utf8ToShiftJis(
    "コード,銘柄名,始値,高値,安値,終値,ＰＥＲ,配当,出来高\r\n"
    "1234,見本工業ホールディングス,1500.0,1580.0,1490.5,1575.0,15.3,40.00,123400\r\n"
    " 567,ABC,98.0,100.0,97.5,99.5,8.4,2.50,2500\r\n");

// Prime from the command line; every market the file would select is off.
const char kOnlyMarketLetters[] = "[Market]\r\nprime=off\r\nstandard=off\r\n";

class SettingsEncodingTest : public testing::Test {
 protected:
  void SetUp() override {
    const TestCertificates& certificates = sharedTestCertificates();
    ASSERT_FALSE(certificates.rootCert.empty());
    program = installProgramUnderTest(TARLOX_BINARY, dir.path());
    content.servedStocks[11] = {kExampleHolding, kExampleAbc};
    site = std::make_unique<TestSite>(content, SiteScenario{});
    ASSERT_TRUE(site->start(certificates.localhostCert, certificates.localhostKey));
    // A roots file whose name Shift_JIS cannot hold: ¥ is not the
    // backslash that Windows' best fit would make of it.
    dir.write("ルート¥.pem", readFile(certificates.rootCert));
  }

  // The Site section (CR LF, as Notepad ends lines) trusting `caFile`.
  std::string siteLines(const std::string& caFile) const {
    return "[Site]\r\nhost=localhost\r\nport=" + std::to_string(site->port()) +
           "\r\ncafile=" + caFile + "\r\ntimeout=10\r\n";
  }
  std::string siteLines() const { return siteLines(onDriveZ(sharedTestCertificates().rootCert)); }

  // Runs Prime with exactly `bytes` as the settings file. Wine takes its
  // code page from the locale of the pass, which changes no name; the POSIX
  // build takes names as bytes whatever the locale, and runs in C.
  ProgramResult runWith(const std::string& bytes) {
    dir.write("tarlox.ini", bytes);
    return runProgram(program, {"t"}, dir.path());
  }

  // What lies beside the program, besides `more`.
  std::vector<std::string> besideTheProgram(std::vector<std::string> more) const {
    more.push_back(fs::path(program).filename().string());
    more.push_back("tarlox.ini");
    more.push_back("ルート¥.pem");
    std::sort(more.begin(), more.end());
    return more;
  }

  std::string primeFile() const { return csvFileFor(fileDate(content, 0), 't'); }
  std::string log() const { return masked(readFile(dir.file("run.log"))); }

  // The run wrote the worked example into `hostFolder` and nothing else,
  // and its log names the file as the program spells it, in Shift_JIS:
  // `folderAsNamed`, then the name.
  // `said` (Shift_JIS): a line the run says of the settings file, on the
  // screen and in the log, before the market.
  void expectWrittenInto(const ProgramResult& result, const std::string& hostFolder,
                         const std::string& folderAsNamed, const std::string& said = "") {
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardError,
              consoleBytes(kBanner + kHeading + utf8ToShiftJis("プライム.end\n")));
    EXPECT_EQ(result.standardOutput, said.empty() ? "" : consoleBytes(said + "\n"));
    EXPECT_EQ(fileNamesIn(hostFolder), std::vector<std::string>{primeFile()});
    EXPECT_EQ(readFile(hostFolder + "/" + primeFile()), kExampleCsv);
    std::vector<std::string> lines;
    if (!said.empty()) lines.push_back(said);
    lines.push_back(utf8ToShiftJis("プライム: 1ページ 2行 ") + folderAsNamed + primeFile());
    EXPECT_EQ(log(), maskedLogBlock("t", "今週", lines, 0));
  }

  // The run stopped before its heading, naming `setting` (UTF-8, "[Path]
  // csvout"), and neither fetched nor made anything; the log has the block
  // unless its own name was the value that could not be used.
  void expectStoppedOn(const ProgramResult& result, const std::string& setting,
                       int connectionsBefore) {
    const std::string unusable = utf8ToShiftJis(setting + "の値が使えません");
    const bool logged = setting != "[Path] log";
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.standardError, consoleBytes(kBanner));
    EXPECT_EQ(result.standardOutput, consoleBytes(unusable + "\n"));
    EXPECT_EQ(site->connections(), connectionsBefore);
    EXPECT_EQ(dir.fileNames(), besideTheProgram(logged ? std::vector<std::string>{"run.log"}
                                                       : std::vector<std::string>{}));
    if (logged) {
      EXPECT_EQ(log(), maskedLogBlock("t", "今週", {unusable}, 1));
    }
  }

  // Takes away what the last case made beside the program.
  void clearRun() {
    const std::vector<std::string> fixed = besideTheProgram({});
    for (const std::string& name : dir.fileNames()) {
      if (std::find(fixed.begin(), fixed.end(), name) == fixed.end()) {
        fs::remove_all(dir.file(name));
      }
    }
  }

  TempDir dir;
  std::string program;
  SiteContent content;
  std::unique_ptr<TestSite> site;
};

// The same Japanese folder, with 表 (0x95 0x5C in Shift_JIS) in it, from a
// file in each encoding. On POSIX the folder is the value's UTF-8, and a
// Shift_JIS file's bytes as they stand; the Windows build makes the
// Japanese name, which Wine keeps in UTF-8.
TEST_F(SettingsEncodingTest, AJapaneseFolderInEachEncodingGetsTheRun) {
  const std::string folder = dir.file("株価表示/週足");
  const std::string text = "[Path]\r\ncsvout=" + onDriveZ(folder) + "\r\nlog=run.log\r\n" +
                           kOnlyMarketLetters + siteLines();
  const char separator = testingWindowsProgram() ? '\\' : '/';
  for (SettingsEncoding encoding :
       {SettingsEncoding::kUtf8, SettingsEncoding::kUtf8WithMark,
        SettingsEncoding::kUtf16LittleEndian, SettingsEncoding::kUtf16BigEndian,
        SettingsEncoding::kShiftJis}) {
    SCOPED_TRACE(encodingName(encoding));
    clearRun();
    const bool shiftJisOnThisMachine =
        !testingWindowsProgram() && encoding == SettingsEncoding::kShiftJis;

    ProgramResult result = runWith(settingsFileBytes(text, encoding));

    // The log is Shift_JIS whatever the names: a UTF-8 name on POSIX is
    // written in its Shift_JIS form.
    const std::string named = onDriveZ(folder) + separator;
    expectWrittenInto(result,
                      shiftJisOnThisMachine ? dir.file(utf8ToShiftJis("株価表示/週足")) : folder,
                      utf8ToShiftJis(named));
    EXPECT_EQ(dir.fileNames(),
              besideTheProgram({"run.log", shiftJisOnThisMachine ? utf8ToShiftJis("株価表示")
                                                                 : std::string("株価表示")}));
  }
}

// A character Shift_JIS cannot hold is a name like any other on either
// host: the run writes into the folder of that very name (never into one
// of the nearest name Shift_JIS has, where ¥ would become the separator),
// reads the roots file of that name, and takes a market value with one.
// The log, Shift_JIS, shows such a character as 〓.
TEST_F(SettingsEncodingTest, ACharacterShiftJisCannotHoldIsANameLikeAnyOther) {
  const std::string kept = dir.file("株価");
  // A folder of this test's as the log names it: Shift_JIS, with the
  // host's separators.
  const std::string shownDir = utf8ToShiftJis(onDriveZ(dir.file("")));
  const char separator = testingWindowsProgram() ? '\\' : '/';
  const struct {
    const char* what;
    SettingsEncoding encoding;
    std::string text;
    std::string folder;
    std::string folderLogged;
  } cases[] = {
      {"𠮷 in the folder, UTF-16 LE", SettingsEncoding::kUtf16LittleEndian,
       "[Path]\r\ncsvout=" + onDriveZ(dir.file("𠮷野家")) + "\r\nlog=run.log\r\n" +
           kOnlyMarketLetters + siteLines(),
       dir.file("𠮷野家"), shownDir + "\x81\xAC" + utf8ToShiftJis("野家")},
      {"𠮷 in the folder, UTF-8", SettingsEncoding::kUtf8,
       "[Path]\r\ncsvout=" + onDriveZ(dir.file("𠮷野家")) + "\r\nlog=run.log\r\n" +
           kOnlyMarketLetters + siteLines(),
       dir.file("𠮷野家"), shownDir + "\x81\xAC" + utf8ToShiftJis("野家")},
      {"é in the folder, UTF-8 with a mark", SettingsEncoding::kUtf8WithMark,
       "[Path]\r\ncsvout=" + onDriveZ(dir.file("café")) + "\r\nlog=run.log\r\n" +
           kOnlyMarketLetters + siteLines(),
       dir.file("café"), shownDir + "caf\x81\xAC"},
      {"¥ in the roots file, UTF-16 BE", SettingsEncoding::kUtf16BigEndian,
       "[Path]\r\ncsvout=" + onDriveZ(kept) + "\r\nlog=run.log\r\n" + kOnlyMarketLetters +
           siteLines("ルート¥.pem"),
       kept, utf8ToShiftJis(onDriveZ(kept))},
      {"a market key before the roots file, UTF-8", SettingsEncoding::kUtf8,
       "[Path]\r\ncsvout=" + onDriveZ(kept) + "\r\nlog=run.log\r\n" +
           "[Market]\r\nprime=off\r\nstandard=off𠮷\r\n" + siteLines("ルート¥.pem"),
       kept, utf8ToShiftJis(onDriveZ(kept))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clearRun();

    ProgramResult result = runWith(settingsFileBytes(c.text, c.encoding));

    // A market value that is neither on nor off is said, with what the run
    // took it as.
    const bool marketValue = c.text.find("standard=off𠮷") != std::string::npos;
    expectWrittenInto(result, c.folder, c.folderLogged + separator,
                      marketValue ? utf8ToShiftJis("設定ファイルの[Market] standard=off") +
                                        "\x81\xAC" +
                                        utf8ToShiftJis("はonでもoffでもありません（offとして読みます）")
                                  : "");
    EXPECT_EQ(dir.fileNames(),
              besideTheProgram({"run.log", fs::path(c.folder).filename().string()}));
  }
}

// A UTF-16 unit without its partner is no character on any host; in a
// UTF-8 file its three bytes are no UTF-8. Either stops the run, naming
// the first such value in the order the file is read.
TEST_F(SettingsEncodingTest, TextThatIsNoTextInItsEncodingStopsTheRunOnEitherHost) {
  const std::string path = "[Path]\r\ncsvout=" + onDriveZ(dir.file("株価")) + "\r\nlog=run.log\r\n";
  const std::string siteSection = siteLines();
  const std::string proxy = "proxy=http://tester:pw" + loneSurrogate(0xDC00) + "@127.0.0.1:9\r\n";
  const struct {
    const char* what;
    SettingsEncoding encoding;
    std::string text;
    const char* stopsOn;
  } cases[] = {
      {"a high unit in the folder, UTF-16 LE", SettingsEncoding::kUtf16LittleEndian,
       "[Path]\r\ncsvout=" + onDriveZ(dir.file("株価" + loneSurrogate(0xD842))) +
           "\r\nlog=run.log\r\n" + kOnlyMarketLetters + siteSection,
       "[Path] csvout"},
      {"a low unit after a number, UTF-16 LE", SettingsEncoding::kUtf16LittleEndian,
       path + "[Control]\r\nWaitTime1=10" + loneSurrogate(0xDFB7) + "\r\n" + kOnlyMarketLetters +
           siteSection,
       "[Control] WaitTime1"},
      {"a market key, UTF-8 with a mark", SettingsEncoding::kUtf8WithMark,
       path + "[Market]\r\nprime=off" + loneSurrogate(0xD800) + "\r\nstandard=off\r\n" +
           siteSection,
       "[Market] prime"},
      {"the host, UTF-16 BE", SettingsEncoding::kUtf16BigEndian,
       path + kOnlyMarketLetters + "[Site]\r\nhost=local" + loneSurrogate(0xDFB7) + "host\r\n",
       "[Site] host"},
      {"the proxy, UTF-16 LE", SettingsEncoding::kUtf16LittleEndian,
       path + kOnlyMarketLetters + siteSection + proxy, "[Site] proxy"},
      {"the log's name, UTF-16 BE", SettingsEncoding::kUtf16BigEndian,
       "[Path]\r\ncsvout=" + onDriveZ(dir.file("株価")) + "\r\nlog=run" + loneSurrogate(0xD842) +
           ".log\r\n" + kOnlyMarketLetters + siteSection,
       "[Path] log"},
      {"the period before the proxy, UTF-16 LE", SettingsEncoding::kUtf16LittleEndian,
       path + "[Config]\r\nperiod=this" + loneSurrogate(0xD842) + "\r\n" + kOnlyMarketLetters +
           siteSection + proxy,
       "[Config] period"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clearRun();
    const int connectionsBefore = site->connections();

    ProgramResult result = runWith(settingsFileBytes(c.text, c.encoding));

    expectStoppedOn(result, c.stopsOn, connectionsBefore);
  }
}

}  // namespace
