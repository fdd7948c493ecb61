#include "app/settings_file.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(SettingsFileTest, OnesOwnFileThenTheOneBesideTheProgramThenTheMachines) {
  const std::string user = "/home/kabu/.config/tarlox/tarlox.ini";
  const std::string beside = "/usr/bin/tarlox.ini";
  const std::string machine = "/etc/tarlox/tarlox.ini";
  struct Case {
    std::string userFile;
    std::string machineFile;
    std::set<std::string> present;
    std::string expected;
  } cases[] = {
      {user, machine, {user, beside, machine}, user},
      {user, machine, {user, machine}, user},
      {user, machine, {user}, user},
      {user, machine, {beside, machine}, beside},
      {user, machine, {beside}, beside},
      // Nothing set up by the user: the machine's.
      {user, machine, {machine}, machine},
      // None there: the one beside the program, read as no file.
      {user, machine, {}, beside},
      // No folder of one's own and no machine's file (Windows): beside the
      // program, there or not.
      {"", "", {"", beside}, beside},
      {"", "", {""}, beside},
      // No home: beside the program, then the machine's.
      {"", machine, {machine}, machine},
  };
  for (const auto& c : cases) {
    std::set<std::string> asked;
    std::string chosen = chooseSettingsFile(c.userFile, beside, c.machineFile, [&](const char* path) {
      asked.insert(path);
      return c.present.count(path) != 0;
    });
    EXPECT_EQ(chosen, c.expected) << c.userFile << " " << c.machineFile << " " << c.present.size();
    EXPECT_EQ(asked.count(""), 0u);
  }
}

TEST(SettingsFileTest, NamesAndFolders) {
  EXPECT_EQ(userSettingsFile("/home/kabu/.config/", '/'), "/home/kabu/.config/tarlox/tarlox.ini");
  EXPECT_EQ(userSettingsFile("/srv/conf/", '/'), "/srv/conf/tarlox/tarlox.ini");
  // Without a folder the result stays empty rather than becoming a relative tarlox/tarlox.ini.
  EXPECT_EQ(userSettingsFile("", '/'), "");
  EXPECT_EQ(folderOf("/home/kabu/.config/tarlox/tarlox.ini", '/'), "/home/kabu/.config/tarlox/");
  EXPECT_EQ(folderOf("/tarlox.ini", '/'), "/");
  EXPECT_EQ(folderOf("C:\\tarlox\\tarlox.ini", '\\'), "C:\\tarlox\\");
  EXPECT_EQ(folderOf("tarlox.ini", '/'), "");
}

}  // namespace
