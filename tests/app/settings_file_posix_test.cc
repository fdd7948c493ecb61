// The settings file a POSIX run reads, and where the names in it lie, with
// real files and the environment a login gives.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "app/settings_file.h"
#include "config/settings.h"
#include "platform/platform.h"
#include "support/scoped_environment_posix.h"
#include "support/temp_dir.h"

namespace {

class SettingsFilePosixTest : public ::testing::Test {
 protected:
  // A program in <dir>/opt/ with its own tarlox.ini, a home in
  // <dir>/home/, XDG_CONFIG_HOME unset.
  SettingsFilePosixTest()
      : home_("HOME", (dir_.path() + "/home").c_str()), xdg_("XDG_CONFIG_HOME", nullptr) {
    platform::makeDirectory(dir_.file("opt").c_str());
    platform::makeDirectory(dir_.file("home").c_str());
    dir_.write("opt/tarlox.ini", "[Path]\ncsvout=beside/\n");
  }
  // The machine's file in <dir>/etc/tarlox/, there or not.
  void find() {
    findSettingsFile(dir_.file("opt/tarlox.ini").c_str(), (dir_.path() + "/opt/").c_str(),
                     dir_.file("etc/tarlox/tarlox.ini").c_str(), path_, folder_, sizeof path_);
  }
  void makeUserFile(const std::string& configFolder, const std::string& contents) {
    platform::makeDirectory(configFolder.c_str());
    platform::makeDirectory((configFolder + "/tarlox").c_str());
    writeFile(configFolder + "/tarlox/tarlox.ini", contents);
  }
  TempDir dir_;
  ScopedEnvironment home_;
  ScopedEnvironment xdg_;
  char path_[platform::kPathLimit];
  char folder_[platform::kPathLimit];
};

TEST_F(SettingsFilePosixTest, WithoutAFileOfOnesOwnTheOneBesideTheProgramIsRead) {
  find();
  EXPECT_EQ(std::string(path_), dir_.file("opt/tarlox.ini"));
  EXPECT_EQ(std::string(folder_), dir_.path() + "/opt/");
}

TEST_F(SettingsFilePosixTest, TheFileInTheHomesConfigFolderComesFirst) {
  // An empty file is enough, since the choice goes by presence and not by contents.
  makeUserFile(dir_.file("home/.config"), "");
  find();
  EXPECT_EQ(std::string(path_), dir_.file("home/.config/tarlox/tarlox.ini"));
  EXPECT_EQ(std::string(folder_), dir_.path() + "/home/.config/tarlox/");
}

TEST_F(SettingsFilePosixTest, XdgConfigHomeNamesTheFolderInstead) {
  makeUserFile(dir_.file("home/.config"), "");
  makeUserFile(dir_.file("xdg"), "");
  ScopedEnvironment xdg("XDG_CONFIG_HOME", dir_.file("xdg").c_str());
  find();
  EXPECT_EQ(std::string(path_), dir_.file("xdg/tarlox/tarlox.ini"));
  // With XDG_CONFIG_HOME set, ~/.config is not looked at: a missing file
  // there means the one beside the program.
  ScopedEnvironment empty("XDG_CONFIG_HOME", dir_.file("nothing").c_str());
  // The file under home/.config still exists here, so a wrong fallback to it would show in path_.
  find();
  EXPECT_EQ(std::string(path_), dir_.file("opt/tarlox.ini"));
}

TEST_F(SettingsFilePosixTest, NamesInTheUsersFileLieBesideItOrInTheHome) {
  makeUserFile(dir_.file("home/.config"),
               "[Path]\ncsvout=~/株価/\nlog=~/tarlox.log\n[Site]\ncafile=roots.pem\n");
  find();
  // settings is shared by the tests of the program, so it is reset before each load.
  resetSettings();
  loadSettings(path_, folder_);
  EXPECT_EQ(std::string(settings.outputFolder), dir_.path() + "/home/株価/");
  EXPECT_EQ(std::string(settings.logPath), dir_.path() + "/home/tarlox.log");
  EXPECT_EQ(std::string(settings.siteCaFile), dir_.path() + "/home/.config/tarlox/roots.pem");
}

// A program installed where no settings lie beside it (/usr/bin/tarlox)
// reads the machine's file, and names in it lie in each user's home or, as
// written, where they say.
TEST_F(SettingsFilePosixTest, WithNoneBesideTheProgramTheMachinesIsRead) {
  platform::removeFile(dir_.file("opt/tarlox.ini").c_str());
  find();
  EXPECT_EQ(std::string(path_), dir_.file("opt/tarlox.ini"));
  platform::makeDirectory(dir_.file("etc").c_str());
  platform::makeDirectory(dir_.file("etc/tarlox").c_str());
  dir_.write("etc/tarlox/tarlox.ini",
             "[Path]\ncsvout=~/株価/\nlog=~/.local/state/tarlox/tarlox.log\n");
  find();
  EXPECT_EQ(std::string(path_), dir_.file("etc/tarlox/tarlox.ini"));
  EXPECT_EQ(std::string(folder_), dir_.path() + "/etc/tarlox/");
  resetSettings();
  loadSettings(path_, folder_);
  EXPECT_EQ(std::string(settings.outputFolder), dir_.path() + "/home/株価/");
  EXPECT_EQ(std::string(settings.logPath), dir_.path() + "/home/.local/state/tarlox/tarlox.log");
  // One's own file still comes first.
  makeUserFile(dir_.file("home/.config"), "");
  find();
  EXPECT_EQ(std::string(path_), dir_.file("home/.config/tarlox/tarlox.ini"));
}

TEST_F(SettingsFilePosixTest, TheMachinesFileIsAtItsPlaceInEtc) {
  EXPECT_EQ(platform::machineSettingsFile(), "/etc/tarlox/tarlox.ini");
}

TEST_F(SettingsFilePosixTest, NamesInTheProgramsFileLieBesideTheProgram) {
  find();
  resetSettings();
  loadSettings(path_, folder_);
  EXPECT_EQ(std::string(settings.outputFolder), dir_.path() + "/opt/beside/");
}

}  // namespace

namespace {

// Only a regular file of one's own counts: a folder (or a FIFO) in its
// place leaves the program's own file in charge, never the defaults.
TEST_F(SettingsFilePosixTest, AFolderOrFifoInPlaceOfOnesOwnFileIsPassedOver) {
  platform::makeDirectory(dir_.file("home/.config").c_str());
  platform::makeDirectory(dir_.file("home/.config/tarlox").c_str());
  platform::makeDirectory(dir_.file("home/.config/tarlox/tarlox.ini").c_str());
  find();
  EXPECT_EQ(std::string(path_), dir_.file("opt/tarlox.ini"));
  EXPECT_EQ(std::string(folder_), dir_.path() + "/opt/");

  platform::removeDirectory(dir_.file("home/.config/tarlox/tarlox.ini").c_str());
  ASSERT_EQ(mkfifo(dir_.file("home/.config/tarlox/tarlox.ini").c_str(), 0600), 0);
  find();
  EXPECT_EQ(std::string(path_), dir_.file("opt/tarlox.ini"));
}

}  // namespace
