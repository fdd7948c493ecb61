// The program's start-up and run sequence, run as a user runs it: a copy of
// the built program with its settings file in a folder of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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
  for (const char* word : {"?", "/?"}) {
    ProgramResult result = run(outputSetting() + kNoMarkets, {word});
    EXPECT_EQ(result.exitStatus, 0) << word;
    EXPECT_EQ(result.standardError, consoleBytes(kBanner + kHelp)) << word;
    EXPECT_EQ(result.standardOutput, "") << word;
    EXPECT_FALSE(std::filesystem::exists(dir_.file("out"))) << word;
  }
}

// Not help: a run, here one without a market to fetch, which fails.
TEST_F(MainTest, HelpWordWithAnotherArgumentIsPassedOver) {
  ProgramResult result = run(outputSetting() + kNoMarkets, {"?", "x"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.standardError, consoleBytes(kBanner + kHeading));
  EXPECT_EQ(result.standardOutput, consoleBytes(utf8ToShiftJis("取得する市場がありません\n")));
  // The settings file beside the program named the folder; it was made.
  EXPECT_TRUE(std::filesystem::is_directory(dir_.file("out/weekly")));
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
