#include "config/settings.h"

#include <gtest/gtest.h>

#include <string>

#include "config/market_table.h"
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
  EXPECT_STREQ(settings.outputFolder, "/opt/tarlox/");
  EXPECT_STREQ(settings.exeFolder, "/opt/tarlox/");
  EXPECT_EQ(settings.previousWeek, 0);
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
}

TEST_F(SettingsTest, OutputFolderEndsWithTheSeparator) {
  // The host's separator is what gets appended; "/" separates on both hosts.
  const std::string sep(1, platform::kPathSeparator);
  struct Case {
    const char* file;
    std::string expected;
  } cases[] = {
      {"[Path]\ncsvout=/data/quotes\n", "/data/quotes" + sep},
      {"[Path]\ncsvout=/data/quotes/\n", "/data/quotes/"},
      {"[Path]\ncsvout=/data/quotes//\n", "/data/quotes//"},
      {"[Path]\ncsvout=\n", sep},  // the root, which the folder step refuses
      {"[Path]\n", "/opt/tarlox/"},
      {"[Path]\ncsvout=relative\n", "relative" + sep},
      {"[Path]\ncsvout=C:\\quotes\n", "C:\\quotes" + sep},
      // 表 (0x95 0x5C) ends the name, not a separator.
      {"[Path]\ncsvout=D:\\\x95\x5C\n", "D:\\\x95\x5C" + sep},
  };
  for (const auto& c : cases) {
    load(c.file);
    EXPECT_EQ(settings.outputFolder, c.expected) << c.file;
  }
}

TEST_F(SettingsTest, OutputFolderThatCannotBeCompletedIsEmpty) {
  const int limit = platform::kPathLimit;
  // Fills the folder exactly, separator and NUL included.
  load("[Path]\ncsvout=/" + std::string(limit - 3, 'a') + "\n");
  EXPECT_EQ(std::string(settings.outputFolder),
            "/" + std::string(limit - 3, 'a') + platform::kPathSeparator);
  // No room left for the separator.
  load("[Path]\ncsvout=/" + std::string(limit - 2, 'a') + "\n");
  EXPECT_STREQ(settings.outputFolder, "");
  // Longer than a folder can be: never cut to another folder's name.
  load("[Path]\ncsvout=/" + std::string(limit + 10, 'a') + "/\n");
  EXPECT_STREQ(settings.outputFolder, "");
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
  EXPECT_STREQ(settings.siteCaFile, "/etc/tarlox/root.pem");
  EXPECT_EQ(settings.siteTimeoutSec, 600);

  struct Case {
    const char* file;
    int port, timeout;
  } cases[] = {
      {"port=1\ntimeout=1", 1, 1},      {"port=65535", 65535, 60},
      {"port=0\ntimeout=0", 0, 60},     {"port=65536\ntimeout=601", 0, 60},
      {"port=-443\ntimeout=-1", 0, 60}, {"port=https", 0, 60},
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

TEST_F(SettingsTest, SampleFileWithDefaults) {
  load(
      "[Path]\ncsvout=/srv/quotes/\n\n[Config]\nperiod=this\n\n[Control]\nSleepTime=0\n"
      "WaitTime1=50\nWaitTimes=5\n\n[Market]\nall=off\nprime=on\nstandard=on\ngrouth=off\n"
      "mpremia=off\nmmain=off\nwdat=off\n");
  EXPECT_STREQ(settings.outputFolder, "/srv/quotes/");
  EXPECT_EQ(settings.previousWeek, 0);
  EXPECT_EQ(settings.sleepTimeMs, 0);
  EXPECT_EQ(settings.waitTime1Ms, 50000);
  EXPECT_EQ(settings.waitTimesMs, 5000);
  EXPECT_EQ(selection(), "0110000");
}

}  // namespace
