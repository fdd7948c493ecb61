// The sample settings file that the packages carry.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "config/market_table.h"
#include "config/settings.h"
#include "support/page_generator.h"
#include "support/scoped_environment_posix.h"
#include "support/temp_dir.h"

namespace {

// What a run takes from a settings file, with the market selection.
struct Loaded {
  Settings values;
  std::string selection;
};

std::string sourceText(const std::string& name) {
  std::ifstream source(std::string(TARLOX_SOURCE_DIR) + "/" + name);
  EXPECT_TRUE(source.good()) << name;
  std::stringstream text;
  text << source.rdbuf();
  return text.str();
}

const char* const kEveryKey[] = {
    "\ncsvout=",    "\nlog=",     "\nperiod=", "\ncatchup=", "\nSleepTime=", "\nWaitTime1=",
    "\nWaitTimes=", "\nall=",     "\nprime=",  "\nstandard=", "\ngrouth=",   "\nmpremia=",
    "\nmmain=",     "\nwdat=",    "\nhost=",   "\nport=",     "\ncafile=",   "\ntimeout=",
    "\nproxy="};

Loaded loadFile(TempDir& dir, const std::string& contents) {
  resetSettings();
  dir.write("tarlox.ini", contents);
  loadSettings(dir.file("tarlox.ini").c_str(), "/opt/tarlox/");
  Loaded loaded{settings, ""};
  for (const MarketEntry& entry : marketTable) loaded.selection += entry.selected ? '1' : '0';
  return loaded;
}

void expectSame(const Loaded& got, const Loaded& defaults) {
  const Settings& a = got.values;
  const Settings& b = defaults.values;
  EXPECT_STREQ(a.outputFolder, b.outputFolder);
  EXPECT_STREQ(a.logPath, b.logPath);
  EXPECT_EQ(a.previousWeek, b.previousWeek);
  EXPECT_EQ(a.catchUp, b.catchUp);
  EXPECT_EQ(a.sleepTimeMs, b.sleepTimeMs);
  EXPECT_EQ(a.waitTime1Sec, b.waitTime1Sec);
  EXPECT_EQ(a.waitTimesSec, b.waitTimesSec);
  EXPECT_EQ(a.waitTime1Ms, b.waitTime1Ms);
  EXPECT_EQ(a.waitTimesMs, b.waitTimesMs);
  EXPECT_STREQ(a.siteHost, b.siteHost);
  EXPECT_EQ(a.sitePort, b.sitePort);
  EXPECT_STREQ(a.siteCaFile, b.siteCaFile);
  EXPECT_EQ(a.siteTimeoutSec, b.siteTimeoutSec);
  EXPECT_STREQ(a.siteProxy, b.siteProxy);
  EXPECT_EQ(got.selection, defaults.selection);
}

// The sample names every key with its default: read unchanged, in the
// bytes the packages carry it in (Shift_JIS, CR LF), it changes nothing.
TEST(SampleSettingsTest, TheSampleGivesExactlyTheDefaults) {
  std::ifstream source(std::string(TARLOX_SOURCE_DIR) + "/packaging/tarlox.ini.utf8");
  ASSERT_TRUE(source.good());
  std::stringstream text;
  text << source.rdbuf();
  std::string shipped;
  for (char c : utf8ToShiftJis(text.str())) {
    if (c == '\n') shipped += '\r';
    shipped += c;
  }
  TempDir dir;
  Loaded defaults = loadFile(dir, "");
  Loaded sample = loadFile(dir, shipped);
  // Nothing in it that the run does not understand.
  EXPECT_TRUE(settingsNotices.empty()) << settingsNotices.front().text;
  expectSame(sample, defaults);
  // And every key is there, so that a user finds each one to change.
  for (const char* key : kEveryKey) EXPECT_NE(text.str().find(key), std::string::npos) << key;
}

// The .deb's sample, as it stands in /etc/tarlox/ and as a user copies it
// to ~/.config/tarlox/: its files and log in the home of whoever runs it
// (the log where Linux keeps a user's, ~/.local/state/), so that no run
// writes into /etc; the week missed while the machine was off caught up, as
// a scheduled run should; every other value the default.
TEST(SampleSettingsTest, TheLinuxSampleWritesInTheHomeCatchesUpAndOtherwiseGivesTheDefaults) {
  const std::string text = sourceText("packaging/linux/tarlox.ini");
  ScopedEnvironment home("HOME", "/home/kabu");
  TempDir dir;
  Loaded defaults = loadFile(dir, "");
  Loaded sample = loadFile(dir, text);
  EXPECT_TRUE(settingsNotices.empty()) << settingsNotices.front().text;
  EXPECT_EQ(std::string(sample.values.outputFolder), "/home/kabu/株価/");
  EXPECT_EQ(std::string(sample.values.logPath), "/home/kabu/.local/state/tarlox/tarlox.log");
  EXPECT_EQ(sample.values.catchUp, 1);
  sample.values.catchUp = defaults.values.catchUp;
  std::snprintf(sample.values.outputFolder, sizeof sample.values.outputFolder, "%s",
                defaults.values.outputFolder);
  std::snprintf(sample.values.logPath, sizeof sample.values.logPath, "%s", defaults.values.logPath);
  expectSame(sample, defaults);
  for (const char* key : kEveryKey) EXPECT_NE(text.find(key), std::string::npos) << key;
  // It speaks of the Linux program and the documents the .deb installs, and
  // says how to make one's own copy.
  for (const char* windowsOnly : {"tarlox.exe", "README-ja", "C:\\"}) {
    EXPECT_EQ(text.find(windowsOnly), std::string::npos) << windowsOnly;
  }
  for (const char* said :
       {"mkdir -p ~/.config/tarlox && cp /usr/share/doc/tarlox/examples/tarlox.ini ~/.config/tarlox/",
        "man tarlox", "/usr/share/doc/tarlox/README", "tarlox --check", "/etc/tarlox/tarlox.ini"}) {
    EXPECT_NE(text.find(said), std::string::npos) << said;
  }
  EXPECT_EQ(text.find("/opt"), std::string::npos);
}

}  // namespace
