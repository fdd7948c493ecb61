// What the program does not understand, it says: an argument it does not
// know is refused before anything is read, made, fetched or logged; the
// version is asked for; a settings file's slips and a missing settings file
// are said on the screen and in the run log before the first market, and
// shown by the set-up check as faults. The built program, run as a user
// runs it, against the local test site.
#include <gtest/gtest.h>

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

const char kUsage[] = "使用方法：Tarlox [option1] [option2] ...\n引数の一覧は -h で表示します\n";

class NotUnderstoodTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(sharedTestCertificates().rootCert.empty());
    program = installProgramUnderTest(TARLOX_BINARY, dir.path());
    content.stocksPerMarket = 60;  // pages of 50 and 10 rows
    site = std::make_unique<TestSite>(content, SiteScenario{});
    ASSERT_TRUE(site->start(sharedTestCertificates().localhostCert,
                            sharedTestCertificates().localhostKey));
  }

  // Prime alone at the test site, the files in out/ and the log beside
  // the program, then `extra` lines.
  std::string settingsText(const std::string& path = "", const std::string& market = "",
                           const std::string& timeout = "10") const {
    return "[Path]\ncsvout=" + onDriveZ(dir.file("out")) + "\nlog=tarlox.log\n" + path +
           "[Control]\nWaitTime1=10\nWaitTimes=1\n[Market]\nprime=on\nstandard=off\n" + market +
           "[Site]\nhost=localhost\nport=" + std::to_string(site->port()) +
           "\ncafile=" + onDriveZ(sharedTestCertificates().rootCert) + "\ntimeout=" + timeout + "\n";
  }
  // The slips, in the sections they were made in.
  std::string withSlips() const {
    return settingsText("csvotu=elsewhere\n", "wdat=yes\n", "1O") +
           "[Sites]\nhost=elsewhere.example\n[Market]\nall=on\n";
  }

  std::string settingsFileAsNamed() const {
    return onDriveZ(dir.file("tarlox.ini"));
  }
  std::string outFileAsNamed(const std::string& name) const {
    return onDriveZ(dir.file("out")) + (testingWindowsProgram() ? "\\" : "/") + name;
  }

  // Nothing was read from the site, made or logged.
  void expectNothingDone() {
    EXPECT_EQ(site->connections(), 0);
    EXPECT_FALSE(fs::exists(dir.file("out")));
    EXPECT_FALSE(fs::exists(dir.file("tarlox.log")));
  }

  TempDir dir;
  std::string program;
  SiteContent content;
  std::unique_ptr<TestSite> site;
};

// Each argument the program does not know, alone or beside known ones,
// stops the run at once with exit status 2: the banner, then on standard
// output each such argument as given and the usage line.
TEST_F(NotUnderstoodTest, AnArgumentItDoesNotKnowIsRefusedBeforeAnythingIsDone) {
  dir.write("tarlox.ini", settingsText());
  const struct {
    std::vector<std::string> arguments;
    std::string said;  // UTF-8
  } cases[] = {
      {{"x"}, "引数「x」は使えません\n"},
      {{"t", "x"}, "引数「x」は使えません\n"},
      {{"gs"}, "引数「gs」は使えません（文字は1つずつ空白で区切ります: g s）\n"},
      {{""}, "引数「」は使えません\n"},
      {{"--verbose", "-check"}, "引数「--verbose」は使えません\n引数「-check」は使えません\n"},
      {{"/check", "x"}, "引数「x」は使えません\n"},
      {{"-v"}, "引数「-v」は使えません\n"},
      {{"--version", "x"}, "引数「x」は使えません\n"},
      {{"株価"}, "引数「株価」は使えません\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    // Under Wine at every code page of the Windows stage: the Japanese
    // argument is named as typed, not as the ANSI code page would have it.
    ProgramResult result = runProgram(program, c.arguments, dir.path());
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.standardError, consoleBytes(bannerText()));
    EXPECT_EQ(result.standardOutput, consoleBytes(utf8ToShiftJis(c.said + kUsage)));
    expectNothingDone();
  }
}

// The version alone, on standard output, in any of its forms, with or
// without other known arguments: nothing else is done.
TEST_F(NotUnderstoodTest, TheVersionIsPrintedAndNothingElseIsDone) {
  dir.write("tarlox.ini", settingsText());
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--version"}, {"-V"}, {"/version"}, {"t", "--Version"}}) {
    SCOPED_TRACE(arguments.back());
    ProgramResult result = runProgram(program, arguments, dir.path());
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardOutput,
              consoleBytes("Tarlox v" TARLOX_VERSION " (c) 2026 the tarlox developers\n"));
    EXPECT_EQ(result.standardError, "");
    expectNothingDone();
  }
}

// The slips of the users, each said once on the screen and in the
// log before the first market; the run otherwise does what it always did
// with such a file: the same file, the same status.
const char* const kSlipLines[] = {
    "設定ファイルの[Path] csvotu=elsewhereは知らない項目なので読みません（csvoutの書き間違いですか）",
    "設定ファイルの[Market] wdat=yesはonでもoffでもありません（offとして読みます）",
    "設定ファイルの[Site] timeout=1Oは数ではありません（1として読みます）",
    "設定ファイルの[Sites]は知らないセクションなので読みません（[Site]の書き間違いですか）",
    "設定ファイルの[Market]は2つ目なので読みません",
};

TEST_F(NotUnderstoodTest, SlipsInTheSettingsAreSaidAndTheRunGoesOn) {
  dir.write("tarlox.ini", withSlips());

  ProgramResult result = runProgram(program, {}, dir.path());

  std::string said;
  std::vector<std::string> logged;
  for (const char* line : kSlipLines) {
    said += utf8ToShiftJis(line) + "\n";
    logged.push_back(utf8ToShiftJis(line));
  }
  const std::string file = csvFileFor(fileDate(content, 0), 't');
  logged.push_back(utf8ToShiftJis("プライム: 2ページ 60行 ") + outFileAsNamed(file));
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardOutput, consoleBytes(said));
  EXPECT_EQ(result.standardError,
            consoleBytes(bannerText() + headingText() + utf8ToShiftJis("プライム..end\n")));
  EXPECT_EQ(fileNamesIn(dir.file("out")), std::vector<std::string>{file});
  EXPECT_EQ(readFile(dir.file("out/" + file)), expectedCsv(content, 11, 0));
  EXPECT_EQ(masked(readFile(dir.file("tarlox.log"))), maskedLogBlock("なし", "今週", logged, 0));
}

// The check shows each slip as a fault with what to do, and fails.
TEST_F(NotUnderstoodTest, TheCheckShowsEachSlipAsAFault) {
  dir.write("tarlox.ini", withSlips());

  ProgramResult result = runProgram(program, {"/check"}, dir.path());

  EXPECT_EQ(result.exitStatus, 1);
  const std::string remedies[] = {
      "綴りを直すか、その行を消してください", "onかoffを書いてください", "数字だけで書いてください",
      "綴りを直すか、その行を消してください", "1つ目にまとめて、2つ目を消してください",
  };
  std::string faults;
  for (size_t i = 0; i < 5; ++i) {
    faults += std::string("NG  設定の値: ") + kSlipLines[i] + "\n    → " + remedies[i] + "\n";
  }
  // A POSIX program says next where it looks for its settings, in order.
  const std::string settingsOrder =
      testingWindowsProgram()
          ? ""
          : utf8ToShiftJis("    探す順: /nonexistent/tarlox-tests/tarlox/tarlox.ini、") +
                settingsFileAsNamed() + utf8ToShiftJis("、/etc/tarlox/tarlox.ini\n");
  const std::string settingsStep = utf8ToShiftJis("OK  設定ファイル: ") + settingsFileAsNamed() +
                                   utf8ToShiftJis("（ANSI）\n") + settingsOrder;
  EXPECT_NE(result.standardOutput.find(consoleBytes(settingsStep + utf8ToShiftJis(faults) +
                                                    utf8ToShiftJis("OK  出力フォルダ: "))),
            std::string::npos)
      << shiftJisToUtf8(result.standardOutput);
  EXPECT_NE(result.standardOutput.find(consoleBytes(utf8ToShiftJis("5件の確認に問題があります\n"))),
            std::string::npos)
      << shiftJisToUtf8(result.standardOutput);
}

// The sample settings file as the zip carries it (Shift_JIS, CR LF, every
// key with a comment), pointed at the test site: a file without a slip, so
// the run says nothing of it: not a byte on standard output, not a line in
// the log but the settings file's own.
TEST_F(NotUnderstoodTest, AFileWithoutASlipGivesTheBytesItAlwaysGave) {
  std::string sample = readFile(std::string(TARLOX_SOURCE_DIR) + "/packaging/tarlox.ini.utf8");
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"\ncsvout=\n", "\ncsvout=out\n"},
           {"\nlog=\n", "\nlog=tarlox.log\n"},
           {"\nhost=quotes.example.com\n", "\nhost=localhost\n"},
           {"\nport=\n", "\nport=" + std::to_string(site->port()) + "\n"},
           {"\ncafile=\n", "\ncafile=" + onDriveZ(sharedTestCertificates().rootCert) + "\n"}}) {
    ASSERT_NE(sample.find(from), std::string::npos) << from;
    sample.replace(sample.find(from), from.size(), to);
  }
  std::string shipped;
  for (char c : utf8ToShiftJis(sample)) {
    if (c == '\n') shipped += '\r';
    shipped += c;
  }
  dir.write("tarlox.ini", shipped);

  ProgramResult result = runProgram(program, {}, dir.path());

  const FileDate week = fileDate(content, 0);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.standardError,
            consoleBytes(bannerText() + headingText() +
                         utf8ToShiftJis("プライム..end\nスタンダード..end\n")));
  const std::string log = logInShiftJis(readFile(dir.file("tarlox.log")));
  EXPECT_EQ(masked(readFile(dir.file("tarlox.log"))),
            maskedLogBlock("なし", "今週",
                           {utf8ToShiftJis("プライム: 2ページ 60行 ") + outFileAsNamed(csvFileFor(week, 't')),
                            utf8ToShiftJis("スタンダード: 2ページ 60行 ") +
                                outFileAsNamed(csvFileFor(week, 's'))},
                           0));
  EXPECT_NE(log.find("\r\n" + settingsFileLine(settingsFileAsNamed())), std::string::npos) << log;
}

// A run without its settings file says where it looked (on POSIX the
// user's own place, beside the program, then the machine's) and that the defaults are
// used; one whose settings file cannot be read says so. Either goes on
// with the defaults: here the example host, whose name is not found.
TEST_F(NotUnderstoodTest, AMissingOrUnreadableSettingsFileIsSaid) {
  const std::string beside = onDriveZ(dir.file("tarlox.ini"));
  const std::string places =
      testingWindowsProgram()
          ? beside
          : "/nonexistent/tarlox-tests/tarlox/tarlox.ini、" + beside + "、/etc/tarlox/tarlox.ini";

  ProgramResult missing = runProgram(program, {"t"}, dir.path());
  EXPECT_EQ(missing.exitStatus, 1);
  const std::string missingLine =
      utf8ToShiftJis("設定ファイルが見つからないため、既定値で実行します（" + places + "）\n");
  EXPECT_EQ(missing.standardOutput.rfind(consoleBytes(missingLine), 0), 0u)
      << shiftJisToUtf8(missing.standardOutput);

  fs::create_directories(dir.file("tarlox.ini"));
  ProgramResult unreadable = runProgram(program, {"t"}, dir.path());
  EXPECT_EQ(unreadable.exitStatus, 1);
  const std::string unreadableLine =
      utf8ToShiftJis("設定ファイル" + beside + "を読めないため、既定値で実行します\n");
  EXPECT_EQ(unreadable.standardOutput.rfind(consoleBytes(unreadableLine), 0), 0u)
      << shiftJisToUtf8(unreadable.standardOutput);
  EXPECT_EQ(site->connections(), 0);
}

}  // namespace
