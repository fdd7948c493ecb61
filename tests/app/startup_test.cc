/*
 * Pins down what the program does before any work: the exact banner and help bytes on standard
 * error, which command lines ask for help, and how the settings file's path is derived from the
 * program's own. The path tests cover both separators and the edges of a small buffer.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/console_texts.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

TEST(StartupTest, BannerBytes) {
  CaptureStderr();
  printBanner();
  EXPECT_EQ(GetCapturedStderr(), bannerText());
}

TEST(StartupTest, HelpBytes) {
  CaptureStderr();
  printHelp();
  std::string printed = GetCapturedStderr();
  EXPECT_EQ(printed, helpText());
  // The size is fixed apart from helpText(), so a change made to the printed and the expected text
  // alike is still noticed.
  EXPECT_EQ(printed.size(), 382u);
}

// Help needs exactly one argument after the program's name, matched whole and by case: -h counts,
// while -H and "-h t" do not.
TEST(StartupTest, HelpIsOnlyTheSingleHelpWord) {
  struct Case {
    std::vector<const char*> argv;
    bool help;
  } cases[] = {
      {{"tarlox", "?"}, true},       {{"tarlox", "/?"}, true},       {{"tarlox"}, false},
      {{"tarlox", "?", "t"}, false}, {{"tarlox", "t", "/?"}, false}, {{"tarlox", "-?"}, false},
      {{"tarlox", "/h"}, false},     {{"tarlox", "??"}, false},      {{"tarlox", ""}, false},
      {{"tarlox", "-h"}, true},      {{"tarlox", "--help"}, true},   {{"tarlox", "-H"}, false},
      {{"tarlox", "--HELP"}, false}, {{"tarlox", "-help"}, false},   {{"tarlox", "--h"}, false},
      {{"tarlox", "-h", "t"}, false}, {{"tarlox", "t", "--help"}, false},
  };
  for (const auto& c : cases) {
    // The vector has no closing null pointer, so argc alone bounds what may be read.
    EXPECT_EQ(isHelpRequest(static_cast<int>(c.argv.size()), c.argv.data()), c.help)
        << c.argv.size();
  }
}

// Only a dot after the last separator starts an extension, and the last such dot counts:
// my.tools\quotes gains .ini, and quotes.v2.exe becomes quotes.v2.ini.
TEST(StartupTest, SettingsPathAndFolder) {
  struct Case {
    const char* exe;
    char separator;
    const char* folder;
    const char* settings;
  } cases[] = {
      {"C:\\tools\\quotes.exe", '\\', "C:\\tools\\", "C:\\tools\\quotes.ini"},
      {"C:\\tools\\tarlox.EXE", '\\', "C:\\tools\\", "C:\\tools\\tarlox.ini"},
      {"C:\\my.tools\\quotes", '\\', "C:\\my.tools\\", "C:\\my.tools\\quotes.ini"},
      {"C:\\quotes.exe", '\\', "C:\\", "C:\\quotes.ini"},
      {"C:\\tools\\quotes.v2.exe", '\\', "C:\\tools\\", "C:\\tools\\quotes.v2.ini"},
      {"C:\\tools\\quotes.", '\\', "C:\\tools\\", "C:\\tools\\quotes.ini"},
      {"/opt/tarlox/tarlox", '/', "/opt/tarlox/", "/opt/tarlox/tarlox.ini"},
      {"/opt/tarlox-1.04/tarlox", '/', "/opt/tarlox-1.04/", "/opt/tarlox-1.04/tarlox.ini"},
      {"/home/u/.local/bin/tarlox.bin", '/', "/home/u/.local/bin/",
       "/home/u/.local/bin/tarlox.ini"},
      {"tarlox", '/', "tarlox", "tarlox.ini"},
  };
  for (const auto& c : cases) {
    char folder[260];
    char path[260];
    EXPECT_EQ(deriveSettingsPaths(c.exe, c.separator, folder, path, 260), 0);
    EXPECT_STREQ(folder, c.folder) << c.exe;
    EXPECT_STREQ(path, c.settings) << c.exe;
  }
}

TEST(StartupTest, PathsThatDoNotFit) {
  char folder[16];
  char path[16];
  // "/a/bcdefghij.exe" is 16 bytes: it does not fit with its NUL.
  EXPECT_EQ(deriveSettingsPaths("/a/bcdefghij.exe", '/', folder, path, 16), -1);
  // On failure both buffers are emptied, so no partial path is left.
  EXPECT_STREQ(folder, "");
  EXPECT_STREQ(path, "");
  // Fits, and "ini" replaces "exe" in place.
  EXPECT_EQ(deriveSettingsPaths("/a/bcdefghi.exe", '/', folder, path, 16), 0);
  EXPECT_STREQ(path, "/a/bcdefghi.ini");
  // Fits, but ".ini" would not: no settings file rather than a cut name.
  EXPECT_EQ(deriveSettingsPaths("/a/bcdefghijkl", '/', folder, path, 16), 0);
  // The folder is still given and the call returns 0; an empty path alone tells that there is no
  // settings file. The 14 bytes of the name would grow to 18 with .ini.
  EXPECT_STREQ(folder, "/a/");
  EXPECT_STREQ(path, "");
  // The name ends in its dot, so just "ini" is added: 14 and 3 make 17 bytes, still too many for
  // 16.
  EXPECT_EQ(deriveSettingsPaths("/a/bcdefghijk.", '/', folder, path, 16), 0);
  EXPECT_STREQ(path, "");
}

}  // namespace
