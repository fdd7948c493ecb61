// The program's start-up and run sequence, run as a user runs it: a copy of
// the built program with its settings file in a folder of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/masked_log.h"
#include "support/console_texts.h"
#include "support/page_generator.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

const std::string kBanner = bannerText();
const std::string kHelp = helpText();
const std::string kHeading = headingText();

// Every market off, and a site nobody listens at, so that nothing is
// fetched even if a job started by mistake.
const char kNoMarkets[] =
    "[Market]\nprime=off\nstandard=off\n[Site]\nhost=127.0.0.1\nport=1\ntimeout=1\n";

class MainTest : public ::testing::Test {
 protected:
  void SetUp() override { program_ = installProgramUnderTest(TARLOX_BINARY, dir_.path()); }
  ProgramResult run(const std::string& settingsFile, const std::vector<std::string>& arguments) {
    dir_.write("tarlox.ini", settingsFile);
    return runProgram(program_, arguments, dir_.path());
  }
  std::string outputSetting() const { return "[Path]\ncsvout=" + dir_.file("out/weekly") + "\n"; }
  TempDir dir_;
  std::string program_;
};

TEST_F(MainTest, HelpWordAloneShowsHelpAndTouchesNothing) {
  for (const char* word : {"?", "/?", "-h", "--help"}) {
    ProgramResult result = run(outputSetting() + kNoMarkets, {word});
    EXPECT_EQ(result.exitStatus, 0) << word;
    EXPECT_EQ(result.standardError, consoleBytes(kBanner + kHelp)) << word;
    EXPECT_EQ(result.standardOutput, "") << word;
    EXPECT_FALSE(std::filesystem::exists(dir_.file("out"))) << word;
  }
}

// Not help: a run, here one without a market to fetch, which fails.
TEST_F(MainTest, HelpWordWithAnotherArgumentIsPassedOver) {
  ProgramResult result = run(outputSetting() + kNoMarkets, {"?", "p"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.standardError, consoleBytes(kBanner + kHeading));
  EXPECT_EQ(result.standardOutput, consoleBytes(utf8ToShiftJis("取得する市場がありません\n")));
  // The settings file beside the program named the folder; it was made.
  EXPECT_TRUE(std::filesystem::is_directory(dir_.file("out/weekly")));
}

// A settings file of one's own, in $XDG_CONFIG_HOME/tarlox/ (by default
// ~/.config/tarlox/), comes before the one beside the program; "~/" in it is
// the home folder; the run log names the file the run read.
TEST_F(MainTest, ASettingsFileOfOnesOwnComesFirst) {
  if (testingWindowsProgram()) GTEST_SKIP() << "Windows reads the file beside the program only";
  const std::string home = dir_.file("home");
  const std::string own = std::string("[Path]\ncsvout=~/株価/\nlog=~/tarlox.log\n") + kNoMarkets;
  for (const char* folder : {"/.config/tarlox", "/xdg/tarlox"}) {
    std::filesystem::create_directories(home + folder);
    writeFile(home + folder + "/tarlox.ini", own);
  }
  dir_.write("tarlox.ini", outputSetting() + "log=beside.log\n" + kNoMarkets);
  struct Case {
    const char* what;
    std::vector<std::string> environment;
    std::string settingsFile;  // empty: the one beside the program
  } cases[] = {
      {"the home's .config", {"HOME=" + home, "XDG_CONFIG_HOME="},
       home + "/.config/tarlox/tarlox.ini"},
      {"XDG_CONFIG_HOME", {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/xdg"},
       home + "/xdg/tarlox/tarlox.ini"},
      {"none of one's own", {"HOME=" + dir_.file("nobody"), "XDG_CONFIG_HOME="}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(home + "/株価");
    std::filesystem::remove(home + "/tarlox.log");
    std::filesystem::remove(dir_.file("beside.log"));
    ProgramResult result = runProgram(program_, {}, dir_.path(), c.environment);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.standardOutput, consoleBytes(utf8ToShiftJis("取得する市場がありません\n")));
    bool ownFile = !c.settingsFile.empty();
    // Folders and the log where the file read names them, the other's untouched.
    EXPECT_EQ(std::filesystem::is_directory(home + "/株価"), ownFile);
    EXPECT_EQ(std::filesystem::is_directory(dir_.file("out/weekly")), !ownFile);
    std::string log = logInShiftJis(readFile(ownFile ? home + "/tarlox.log" : dir_.file("beside.log")));
    EXPECT_EQ(readFile(ownFile ? dir_.file("beside.log") : home + "/tarlox.log"), "<missing>");
    std::string settingsFile = ownFile ? c.settingsFile : dir_.file("tarlox.ini");
    EXPECT_NE(log.find("\r\n" + settingsFileLine(settingsFile)), std::string::npos) << log;
    std::filesystem::remove_all(dir_.file("out"));
  }
}

TEST_F(MainTest, FolderThatCannotBeMadeEndsTheRun) {
  dir_.write("file", "not a folder");
  ProgramResult result =
      run("[Path]\ncsvout=" + dir_.file("file/sub") + "\n[Market]\nprime=on\n", {"t"});
  EXPECT_EQ(result.exitStatus, 1);  // a scheduled task learns that nothing was written
  EXPECT_EQ(result.standardError, consoleBytes(kBanner));
  // The folder named whole, as the run spelt it.
  const std::string folder =
      onDriveZ(dir_.file("file/sub")) + (testingWindowsProgram() ? "\\" : "/");
  EXPECT_EQ(result.standardOutput, consoleBytes(utf8ToShiftJis("書き込みフォルダ") + folder +
                                                utf8ToShiftJis("を作れません\n")));
}

}  // namespace
