#include "config/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "config/market_table.h"
#include "config/profile_cases.h"
#include "support/temp_dir.h"

namespace {

class SettingsTest : public ::testing::Test {
 protected:
  // Loads `contents` as the settings file of an executable in /opt/tarlox/.
  void load(const std::string& contents) {
    resetSettings();
    dir_.write("tarlox.ini", contents);
    loadSettings(dir_.file("tarlox.ini").c_str(), "/opt/tarlox/");
  }
  static std::string sep() { return std::string(1, platform::kPathSeparator); }
  // A path the tests write POSIX-style, as the run uses it on this host: on
  // Windows with the host's separators, and the current drive before a
  // leading one.
  static std::string asUsed(std::string path) {
    if (!platform::kHasDrives || path.empty()) return path;
    std::replace(path.begin(), path.end(), '/', '\\');
    if (path[0] == '\\') {
      path = std::string(1, static_cast<char>('A' + platform::currentDrive() - 1)) + ":" + path;
    }
    return path;
  }
  std::string selection() const {
    std::string flags;
    for (const MarketEntry& entry : marketTable) flags += entry.selected ? '1' : '0';
    return flags;
  }
  TempDir dir_;
};

TEST_F(SettingsTest, NoFileGivesTheDefaults) {
  resetSettings();
  loadSettings(dir_.file("absent.ini").c_str(), "/opt/tarlox/");
  EXPECT_EQ(settings.outputFolder, asUsed("/opt/tarlox/"));
  EXPECT_STREQ(settings.settingsFolder, "/opt/tarlox/");
  EXPECT_EQ(settings.previousWeek, 0);
  EXPECT_EQ(settings.catchUp, 0);
  EXPECT_EQ(settings.sleepTimeMs, 0);
  EXPECT_EQ(settings.waitTime1Sec, 50);
  EXPECT_EQ(settings.waitTime1Ms, 50000);
  EXPECT_EQ(settings.waitTimesSec, 5);
  EXPECT_EQ(settings.waitTimesMs, 5000);
  EXPECT_EQ(selection(), "0110000");
  EXPECT_STREQ(settings.siteHost, kDefaultSiteHost);
  EXPECT_EQ(settings.sitePort, 0);
  EXPECT_STREQ(settings.siteCaFile, "");
  EXPECT_EQ(settings.siteTimeoutSec, 60);
  EXPECT_STREQ(settings.siteProxy, "");
}

// Where a name the settings give lies, under each host's rules, for a
// program in /opt/tarlox/ or C:\tarlox\.
TEST(PathBesideProgramTest, RelativeNamesLieBesideTheProgram) {
  struct Case {
    const char* rulesName;
    platform::PathRules rules;
    const char* exeFolder;
    const char* name;
    const char* expected;
  } cases[] = {
      {"posix", platform::kPosixPathRules, "/opt/tarlox/", "quotes/weekly/",
       "/opt/tarlox/quotes/weekly/"},
      {"posix", platform::kPosixPathRules, "/opt/tarlox/", "quotes", "/opt/tarlox/quotes"},
      {"posix", platform::kPosixPathRules, "/opt/tarlox/", "/srv/quotes/", "/srv/quotes/"},
      {"posix", platform::kPosixPathRules, "/opt/tarlox/", "", "/opt/tarlox/"},
      // No drives, and a backslash is an ordinary character.
      {"posix", platform::kPosixPathRules, "/opt/tarlox/", "C:\\quotes", "/opt/tarlox/C:\\quotes"},
      {"posix", platform::kPosixPathRules, "/opt/tarlox/", "\\quotes", "/opt/tarlox/\\quotes"},
      {"windows", platform::kWindowsPathRules, "C:\\tarlox\\", "quotes\\weekly\\",
       "C:\\tarlox\\quotes\\weekly\\"},
      {"windows", platform::kWindowsPathRules, "C:\\tarlox\\", "quotes/weekly/",
       "C:\\tarlox\\quotes/weekly/"},
      {"windows", platform::kWindowsPathRules, "C:\\tarlox\\", "", "C:\\tarlox\\"},
      // Names are UTF-8: one that starts with 表 or 𠮷 is relative.
      {"windows", platform::kWindowsPathRules, "C:\\tarlox\\", "表\\", "C:\\tarlox\\表\\"},
      {"windows", platform::kWindowsPathRules, "C:\\ツール\\𠮷\\", "𠮷\\",
       "C:\\ツール\\𠮷\\𠮷\\"},
      // Drives, drive-relative names and leading separators of either kind
      // stand as they are.
      {"windows", platform::kWindowsPathRules, "C:\\tarlox\\", "D:\\quotes\\", "D:\\quotes\\"},
      {"windows", platform::kWindowsPathRules, "C:\\tarlox\\", "D:/quotes/", "D:/quotes/"},
      {"windows", platform::kWindowsPathRules, "C:\\tarlox\\", "\\quotes\\", "\\quotes\\"},
      {"windows", platform::kWindowsPathRules, "C:\\tarlox\\", "/quotes/", "/quotes/"},
      {"windows", platform::kWindowsPathRules, "C:\\tarlox\\", "\\\\server\\share\\",
       "\\\\server\\share\\"},
      // A drive without a separator: from that drive's root, spelled so.
      {"windows", platform::kWindowsPathRules, "C:\\tarlox\\", "d:quotes\\", "d:\\quotes\\"},
      {"windows", platform::kWindowsPathRules, "C:\\tarlox\\", "D:", "D:\\"},
      // A colon elsewhere names nothing Windows allows: left for the folder
      // walk to refuse rather than hidden behind the program's drive.
      {"windows", platform::kWindowsPathRules, "C:\\tarlox\\", "quotes:old\\", "quotes:old\\"},
      {"windows", platform::kWindowsPathRules, "C:\\tarlox\\", "1:\\quotes\\", "1:\\quotes\\"},
      {"posix", platform::kPosixPathRules, "/opt/tarlox/", "quotes:old/",
       "/opt/tarlox/quotes:old/"},
      // The program's folder unknown: the name alone, which the folder
      // walk refuses when it is relative.
      {"windows", platform::kWindowsPathRules, "", "quotes\\", "quotes\\"},
  };
  for (const Case& c : cases) {
    char out[64];
    EXPECT_EQ(pathBesideProgram(c.name, c.exeFolder, c.rules, out, sizeof out), 0)
        << c.rulesName << " " << c.name;
    EXPECT_STREQ(out, c.expected) << c.rulesName << " " << c.name;
  }
}

// "~/" is the shell's home folder under POSIX rules only, and only at the
// start; a home ending with its separator gives no doubled one.
TEST(PathBesideProgramTest, TildeSlashIsTheHomeFolderUnderPosixRules) {
  struct Case {
    platform::PathRules rules;
    const char* base;
    const char* home;
    const char* name;
    const char* expected;
  } cases[] = {
      {platform::kPosixPathRules, "/opt/tarlox/", "/home/kabu", "~/株価/", "/home/kabu/株価/"},
      {platform::kPosixPathRules, "/opt/tarlox/", "/home/kabu", "~/tarlox.log",
       "/home/kabu/tarlox.log"},
      {platform::kPosixPathRules, "/opt/tarlox/", "/", "~/quotes", "/quotes"},
      {platform::kPosixPathRules, "/opt/tarlox/", "/home/kabu/", "~/quotes", "/home/kabu/quotes"},
      // Only "~/" itself: another user's "~name/", a bare "~" and a "~"
      // inside a name are ordinary relative names.
      {platform::kPosixPathRules, "/opt/tarlox/", "/home/kabu", "~other/q", "/opt/tarlox/~other/q"},
      {platform::kPosixPathRules, "/opt/tarlox/", "/home/kabu", "~", "/opt/tarlox/~"},
      {platform::kPosixPathRules, "/opt/tarlox/", "/home/kabu", "q/~/x", "/opt/tarlox/q/~/x"},
      // No home known: relative, as before.
      {platform::kPosixPathRules, "/opt/tarlox/", "", "~/quotes", "/opt/tarlox/~/quotes"},
      // Windows names have no home folder: "~" is a character of a name.
      {platform::kWindowsPathRules, "C:\\tarlox\\", "C:\\Users\\kabu", "~\\quotes",
       "C:\\tarlox\\~\\quotes"},
      {platform::kWindowsPathRules, "C:\\tarlox\\", "C:\\Users\\kabu", "~/quotes",
       "C:\\tarlox\\~/quotes"},
  };
  for (const Case& c : cases) {
    char out[64];
    EXPECT_EQ(pathBesideProgram(c.name, c.base, c.rules, out, sizeof out, c.home), 0) << c.name;
    EXPECT_STREQ(out, c.expected) << c.name << " home " << c.home;
  }
  char small[12] = "untouched";
  EXPECT_EQ(pathBesideProgram("~/quotes", "/opt/", platform::kPosixPathRules, small, sizeof small,
                              "/home/kabu"),
            -1);
  EXPECT_STREQ(small, "");
}

TEST(PathBesideProgramTest, ANameThatDoesNotFitGivesNothing) {
  struct Case {
    const char* name;
    int capacity;
    int result;
    const char* expected;
  } cases[] = {
      {"quotes", 13, 0, "/opt/quotes"},  // 11 bytes and the NUL: room to spare
      {"quotes", 12, 0, "/opt/quotes"},  // exactly full
      {"quotes", 11, -1, ""},           {"/srv/quotes", 12, 0, "/srv/quotes"},
      {"/srv/quotes", 11, -1, ""},
  };
  for (const Case& c : cases) {
    char out[16] = "untouched";
    EXPECT_EQ(pathBesideProgram(c.name, "/opt/", platform::kPosixPathRules, out, c.capacity),
              c.result)
        << c.name << " " << c.capacity;
    EXPECT_STREQ(out, c.expected) << c.name << " " << c.capacity;
  }
}

TEST_F(SettingsTest, OutputFolderIsWholeAndEndsWithTheSeparator) {
  // The host's separator is what gets appended; "/" separates on both hosts,
  // and the folder is spelled as the host takes it (its own separators, one
  // for a run of them, the current drive "@" before a leading one). What is
  // relative depends on the host's rules: on POSIX a drive letter and a
  // backslash are ordinary characters.
  const bool windows = platform::kHasDrives;
  const std::string sep(1, platform::kPathSeparator);
  struct Case {
    const char* file;
    std::string posix;
    std::string windows;
  } cases[] = {
      {"[Path]\ncsvout=/data/quotes\n", "/data/quotes/", "@:\\data\\quotes\\"},
      {"[Path]\ncsvout=/data/quotes/\n", "/data/quotes/", "@:\\data\\quotes\\"},
      {"[Path]\ncsvout=/data/quotes//\n", "/data/quotes/", "@:\\data\\quotes\\"},
      {"[Path]\ncsvout=/data//quotes/\n", "/data/quotes/", "@:\\data\\quotes\\"},
      // No key, or an empty value: the program's own folder.
      {"[Path]\n", "/opt/tarlox/", "@:\\opt\\tarlox\\"},
      {"[Path]\ncsvout=\n", "/opt/tarlox/", "@:\\opt\\tarlox\\"},
      {"[Path]\ncsvout=\"\"\n", "/opt/tarlox/", "@:\\opt\\tarlox\\"},
      // Relative: beside the program, named in full.
      {"[Path]\ncsvout=relative\n", "/opt/tarlox/relative/", "@:\\opt\\tarlox\\relative\\"},
      {"[Path]\ncsvout=quotes/weekly\n", "/opt/tarlox/quotes/weekly/",
       "@:\\opt\\tarlox\\quotes\\weekly\\"},
      {"[Path]\ncsvout=quotes\\weekly\\\n", "/opt/tarlox/quotes\\weekly\\/",
       "@:\\opt\\tarlox\\quotes\\weekly\\"},
      // With a drive, or from the current drive's root: as it stands.
      {"[Path]\ncsvout=C:\\quotes\n", "/opt/tarlox/C:\\quotes/", "C:\\quotes\\"},
      {"[Path]\ncsvout=C:quotes\n", "/opt/tarlox/C:quotes/", "C:\\quotes\\"},
      {"[Path]\ncsvout=C:/a//b/\n", "/opt/tarlox/C:/a/b/", "C:\\a\\b\\"},
      {"[Path]\ncsvout=C:\\\\x\\\\\\\\sub\\\n", "/opt/tarlox/C:\\\\x\\\\\\\\sub\\/",
       "C:\\x\\sub\\"},
      {"[Path]\ncsvout=\\quotes\\\n", "/opt/tarlox/\\quotes\\/", "@:\\quotes\\"},
      // From a Shift_JIS file: 表 (0x95 0x5C) ends the name, not a
      // separator; the Windows build reads the name into UTF-8, whatever
      // the code page, and POSIX takes the bytes as they stand.
      {"[Path]\ncsvout=D:\\\x95\x5C\n", "/opt/tarlox/D:\\\x95\x5C/", "D:\\表\\"},
      {"[Path]\ncsvout=\x95\x5C\n", "/opt/tarlox/\x95\x5C/", "@:\\opt\\tarlox\\表\\"},
      // D:\株価\表, D:\株価\ソ (0x83 0x5C), D:\株価\能 (0x94 0x5C): the last
      // level is the character, and the separator still follows it.
      {"[Path]\ncsvout=D:\\\x8A\x94\x89\xBF\\\x95\x5C\n",
       "/opt/tarlox/D:\\\x8A\x94\x89\xBF\\\x95\x5C/", "D:\\株価\\表\\"},
      {"[Path]\ncsvout=D:\\\x8A\x94\x89\xBF\\\x83\x5C\n",
       "/opt/tarlox/D:\\\x8A\x94\x89\xBF\\\x83\x5C/", "D:\\株価\\ソ\\"},
      {"[Path]\ncsvout=D:\\\x8A\x94\x89\xBF\\\x94\x5C\n",
       "/opt/tarlox/D:\\\x8A\x94\x89\xBF\\\x94\x5C/", "D:\\株価\\能\\"},
      // The same from a UTF-8 file, and a name Shift_JIS cannot hold: as
      // written on both hosts.
      {"[Path]\ncsvout=D:\\株価\\能\n", "/opt/tarlox/D:\\株価\\能/", "D:\\株価\\能\\"},
      {"[Path]\ncsvout=D:\\𠮷\\¥\n", "/opt/tarlox/D:\\𠮷\\¥/", "D:\\𠮷\\¥\\"},
  };
  const char drive = static_cast<char>('A' + platform::currentDrive() - 1);
  for (const auto& c : cases) {
    load(c.file);
    std::string expected = windows ? c.windows : c.posix;
    if (windows && expected[0] == '@') expected[0] = drive;
    EXPECT_EQ(settings.outputFolder, expected) << c.file;
  }
}

TEST_F(SettingsTest, OutputFolderThatCannotBeCompletedIsEmpty) {
  const int limit = platform::kPathLimit;
  const std::string exeFolder = "/opt/tarlox/";
  const int besideRoom = limit - static_cast<int>(exeFolder.size());
  struct Case {
    std::string csvout;
    std::string expected;
  } cases[] = {
      // Fills the folder exactly, separator and NUL included.
      {"/" + std::string(limit - 3, 'a'), "/" + std::string(limit - 3, 'a') + sep()},
      {std::string(besideRoom - 2, 'a'), exeFolder + std::string(besideRoom - 2, 'a') + sep()},
      {std::string(besideRoom - 2, 'a') + "/", exeFolder + std::string(besideRoom - 2, 'a') + "/"},
      // No room left for the separator.
      {"/" + std::string(limit - 2, 'a'), ""},
      {std::string(besideRoom - 1, 'a'), ""},
      // Longer than a folder can be, alone or beside the program: never cut
      // to another folder's name.
      {std::string(besideRoom, 'a') + "/", ""},
      {"/" + std::string(limit + 10, 'a') + "/", ""},
      {std::string(limit + 10, 'a') + "/", ""},
  };
  for (const Case& c : cases) {
    load("[Path]\ncsvout=" + c.csvout + "\n");
    EXPECT_EQ(std::string(settings.outputFolder), c.expected) << c.csvout.size();
  }
}

TEST_F(SettingsTest, Period) {
  struct Case {
    const char* file;
    int expected;
  } cases[] = {
      {"[Config]\nperiod=last\n", 1},     {"[Config]\nperiod=LAST\n", 1},
      {"[Config]\nperiod=Last\n", 0},     {"[Config]\nperiod=prev\n", 0},
      {"[Config]\nperiod=this\n", 0},     {"[Config]\n", 0},
      {"[Config]\nperiod=lastweek\n", 0},
  };
  for (const auto& c : cases) {
    load(c.file);
    EXPECT_EQ(settings.previousWeek, c.expected) << c.file;
  }
}

// "on" as the market keys spell it, in any case; anything else is off.
TEST_F(SettingsTest, CatchUp) {
  struct Case {
    const char* file;
    int expected;
  } cases[] = {
      {"[Config]\n", 0},
      {"[Config]\ncatchup=off\n", 0},
      {"[Config]\ncatchup=on\n", 1},
      {"[Config]\ncatchup=ON\n", 1},
      {"[Config]\ncatchup=On\n", 1},
      {"[Config]\ncatchup=oN\n", 1},
      {"[Config]\ncatchup=online\n", 1},
      {"[Config]\ncatchup=o\n", 0},
      {"[Config]\ncatchup=yes\n", 0},
      {"[Config]\ncatchup=1\n", 0},
      {"[Config]\ncatchup=\n", 0},
      {"[Config]\nperiod=last\ncatchup=on\n", 1},  // the run decides what it catches up
      {"[Market]\ncatchup=on\n", 0},               // another section's key
  };
  for (const auto& c : cases) {
    load(c.file);
    EXPECT_EQ(settings.catchUp, c.expected) << c.file;
  }
}

TEST_F(SettingsTest, IntegerRangesKeepTheBuiltInValueOutside) {
  struct Case {
    const char* file;
    int sleep, wait1, waits;
  } cases[] = {
      {"SleepTime=3000", 3000, 50, 5}, {"SleepTime=0", 0, 50, 5},   {"SleepTime=3001", 0, 50, 5},
      {"SleepTime=-1", 0, 50, 5},      {"WaitTime1=10", 0, 10, 5},  {"WaitTime1=300", 0, 300, 5},
      {"WaitTime1=9", 0, 50, 5},       {"WaitTime1=301", 0, 50, 5}, {"WaitTime1=0", 0, 50, 5},
      {"WaitTime1=abc", 0, 50, 5},     {"WaitTimes=1", 0, 50, 1},   {"WaitTimes=30", 0, 50, 30},
      {"WaitTimes=0", 0, 50, 5},       {"WaitTimes=31", 0, 50, 5},  {"WaitTimes=-3", 0, 50, 5},
      {"WaitTimes=12s", 0, 50, 12},
  };
  for (const auto& c : cases) {
    load(std::string("[Control]\n") + c.file + "\n");
    EXPECT_EQ(settings.sleepTimeMs, c.sleep) << c.file;
    EXPECT_EQ(settings.waitTime1Sec, c.wait1) << c.file;
    EXPECT_EQ(settings.waitTime1Ms, c.wait1 * 1000) << c.file;
    EXPECT_EQ(settings.waitTimesSec, c.waits) << c.file;
    EXPECT_EQ(settings.waitTimesMs, c.waits * 1000) << c.file;
  }
}

TEST_F(SettingsTest, MarketSelection) {
  struct Case {
    const char* file;
    const char* expected;
  } cases[] = {
      {"prime=off", "0010000"},
      {"all=ON", "1110000"},
      {"all=On", "1110000"},
      {"all=oN", "1110000"},
      {"all=online", "1110000"},
      {"all=o", "0110000"},
      {"all=yes", "0110000"},
      {"all=", "0110000"},
      {"standard=", "0100000"},
      {"mmain=on", "0110010"},
      {"wdat=on\ngrouth=on\nmpremia=on", "0111101"},
      {"prime=off\nstandard=off", "0000000"},
  };
  for (const auto& c : cases) {
    load(std::string("[Market]\n") + c.file + "\n");
    EXPECT_EQ(selection(), c.expected) << c.file;
  }
}

TEST_F(SettingsTest, SiteSection) {
  load("[Site]\nhost=localhost\nport=8443\ncafile=/etc/tarlox/root.pem\ntimeout=600\n");
  EXPECT_STREQ(settings.siteHost, "localhost");
  EXPECT_EQ(settings.sitePort, 8443);
  EXPECT_EQ(settings.siteCaFile, asUsed("/etc/tarlox/root.pem"));
  EXPECT_EQ(settings.siteTimeoutSec, 600);
  EXPECT_STREQ(settings.siteProxy, "");
  // Taken as written: what it names is for the run to judge.
  load("[Site]\nproxy=http://user:p%40ss@proxy.example.com:8080\n");
  EXPECT_TRUE(std::string(settings.siteProxy) == "http://user:p%40ss@proxy.example.com:8080");

  struct Case {
    const char* file;
    int port, timeout;
  } cases[] = {
      {"port=1\ntimeout=1", 1, 1},
      {"port=65535", 65535, 60},
      {"port=0\ntimeout=0", 0, 60},
      {"port=65536\ntimeout=601", 0, 60},
      {"port=-443\ntimeout=-1", 0, 60},
      {"port=https", 0, 60},
      // Beyond 32 bits: out of range, never wrapped to 443 and 2 (the
      // Windows profile reader's own integers would wrap them).
      {"port=4294967739\ntimeout=4294967298", 0, 60},
  };
  for (const auto& c : cases) {
    load(std::string("[Site]\n") + c.file + "\n");
    EXPECT_EQ(settings.sitePort, c.port) << c.file;
    EXPECT_EQ(settings.siteTimeoutSec, c.timeout) << c.file;
  }
}

// One settings text saved in every encoding a Windows user's editor offers:
// the folder is the one written, UTF-8 on Windows whatever the file (a
// Shift_JIS file read as Shift_JIS, whatever the code page), and the
// proxy's credentials are UTF-8 whatever the file.
TEST_F(SettingsTest, EveryEncodingGivesTheValuesWritten) {
  // csvout=/data/株価/, proxy with user ユーザー and password パス.
  const std::string utf8 =
      "[Path]\r\ncsvout=/data/\xE6\xA0\xAA\xE4\xBE\xA1/\r\n[Site]\r\nproxy=http://"
      "\xE3\x83\xA6\xE3\x83\xBC\xE3\x82\xB6\xE3\x83\xBC:\xE3\x83\x91\xE3\x82\xB9@proxy.example:8080\r\n";
  const std::string shiftJis =
      "[Path]\r\ncsvout=/data/\x8A\x94\x89\xBF/\r\n[Site]\r\nproxy=http://"
      "\x83\x86\x81\x5B\x83\x55\x81\x5B:\x83\x70\x83\x58@proxy.example:8080\r\n";
  const std::string folderUtf8 = "/data/\xE6\xA0\xAA\xE4\xBE\xA1/";
  const std::string folderShiftJis = "/data/\x8A\x94\x89\xBF/";
  const std::string proxyUtf8 =
      "http://\xE3\x83\xA6\xE3\x83\xBC\xE3\x82\xB6\xE3\x83\xBC:\xE3\x83\x91\xE3\x82\xB9@proxy.example:8080";
  struct Case {
    const char* what;
    std::string file;
    std::string posixFolder;  // Windows: always the UTF-8 one
  };
  const Case cases[] = {
      {"UTF-8 without a mark (Notepad's default)", utf8, folderUtf8},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + utf8, folderUtf8},
      {"UTF-16 little endian", utf16FileFromUtf8(utf8, false), folderUtf8},
      {"UTF-16 big endian", utf16FileFromUtf8(utf8, true), folderUtf8},
      {"Shift_JIS (ANSI)", shiftJis, folderShiftJis},
  };
  for (const Case& c : cases) {
    load(c.file);
    EXPECT_EQ(settings.outputFolder, platform::kHasDrives ? asUsed(folderUtf8) : c.posixFolder)
        << c.what;
    EXPECT_EQ(settings.siteProxy, proxyUtf8) << c.what;
    EXPECT_STREQ(settings.unusableSetting, "") << c.what;
  }
}

// A value is never read as another character than the one written: one
// that is no text in its file's encoding is named and the run stops on it
// (the first in reading order).
TEST_F(SettingsTest, ValuesThatCannotBeUsedAreNamed) {
  // 𠮷野家 (U+20BB7 has no Shift_JIS code).
  const std::string yoshinoya = "\xF0\xA0\xAE\xB7\xE9\x87\x8E\xE5\xAE\xB6";
  struct Case {
    const char* what;
    std::string file;
    const char* posix;    // the value named on POSIX ("": none)
    const char* windows;  // on Windows
  };
  const Case cases[] = {
      // Names Shift_JIS cannot hold are names like any other, on Windows too.
      {"𠮷 in a folder, UTF-16", utf16FileFromUtf8("[Path]\r\ncsvout=/q/" + yoshinoya, false), "",
       ""},
      {"𠮷 in a folder, UTF-8", "[Path]\ncsvout=/q/" + yoshinoya + "\n", "", ""},
      {"é in the log's name", "[Path]\nlog=caf\xC3\xA9.log\n", "", ""},
      {"the yen sign in cafile", "[Site]\ncafile=\xC2\xA5root.pem\n", "", ""},
      {"a lone surrogate", utf16File(u"[Path]\r\ncsvout=/q/a\xD800\r\n", false), "[Path] csvout",
       "[Path] csvout"},
      {"the first in reading order",
       utf16File(u"[Path]\r\nlog=\xDC00\r\n[Market]\r\nprime=\xD800on\r\n", true),
       "[Market] prime", "[Market] prime"},
      // A number is a value like the others.
      {"𠮷 after a number", "[Control]\nWaitTime1=10" + yoshinoya + "\n", "", ""},
      // A Shift_JIS file's bytes that are no Shift_JIS: on Windows, where
      // the file is read as Shift_JIS, no name; POSIX takes the bytes.
      {"a Shift_JIS folder cut inside a character", "[Path]\ncsvout=/q/\x8A\x94\x89\n", "",
       "[Path] csvout"},
      {"a lone surrogate after a number", utf16File(u"[Control]\r\nSleepTime=5\xDFB7\r\n", false),
       "[Control] SleepTime", "[Control] SleepTime"},
      // 𠮷 in a password is no name on this machine: it goes out as UTF-8.
      {"𠮷 in the proxy's password", "[Site]\nproxy=http://u:" + yoshinoya + "@p:1\n", "", ""},
      // Shift_JIS cut inside a character is no text for the proxy.
      {"a broken Shift_JIS password", "[Site]\nproxy=http://u:pw\x81\n", "[Site] proxy",
       "[Site] proxy"},
  };
  for (const Case& c : cases) {
    load(c.file);
    EXPECT_STREQ(settings.unusableSetting, platform::kHasDrives ? c.windows : c.posix) << c.what;
  }
  // The folder is the UTF-8 written; where a value cannot be used the
  // default stands in, for the run that is about to stop.
  load("[Path]\ncsvout=/q/" + yoshinoya + "\n");
  EXPECT_EQ(settings.outputFolder,
            platform::kHasDrives ? asUsed("/q/" + yoshinoya + "/") : "/q/" + yoshinoya + "/");
  load("[Path]\ncsvout=/q/\x8A\x94\x89\n");
  EXPECT_EQ(settings.outputFolder,
            platform::kHasDrives ? asUsed("/opt/tarlox/") : std::string("/q/\x8A\x94\x89/"));
  load("[Site]\nproxy=http://u:" + yoshinoya + "@p:1\n");
  EXPECT_EQ(settings.siteProxy, "http://u:" + yoshinoya + "@p:1");
  // A later load starts clean.
  load("[Path]\ncsvout=/q/\n");
  EXPECT_STREQ(settings.unusableSetting, "");
}

// The roots file lies beside the program when relative, as the output
// folder and the log do: a scheduled task starts in System32, or /.
TEST_F(SettingsTest, ARelativeCaFileLiesBesideTheProgram) {
  struct Case {
    const char* value;
    std::string expected;
  } cases[] = {
      {"root.pem", "/opt/tarlox/root.pem"},
      {"certs/root.pem", "/opt/tarlox/certs/root.pem"},
      {"/etc/ssl/root.pem", "/etc/ssl/root.pem"},
      {"", ""},
  };
  for (const auto& c : cases) {
    load(std::string("[Site]\ncafile=") + c.value + "\n");
    EXPECT_EQ(settings.siteCaFile, asUsed(c.expected)) << c.value;
  }
}

TEST_F(SettingsTest, SampleFileWithDefaults) {
  load(
      "[Path]\ncsvout=/srv/quotes/\n\n[Config]\nperiod=this\n\n[Control]\nSleepTime=0\n"
      "WaitTime1=50\nWaitTimes=5\n\n[Market]\nall=off\nprime=on\nstandard=on\ngrouth=off\n"
      "mpremia=off\nmmain=off\nwdat=off\n");
  EXPECT_EQ(settings.outputFolder, asUsed("/srv/quotes/"));
  EXPECT_EQ(settings.previousWeek, 0);
  EXPECT_EQ(settings.sleepTimeMs, 0);
  EXPECT_EQ(settings.waitTime1Ms, 50000);
  EXPECT_EQ(settings.waitTimesMs, 5000);
  EXPECT_EQ(selection(), "0110000");
  EXPECT_TRUE(settingsNotices.empty());
}

}  // namespace
