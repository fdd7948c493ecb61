/*
 * Checks the choice between a user's own settings file and the one beside the program, and the
 * text work on their paths. Which files exist is answered by a lambda over a set of names, so the
 * cases need no real files.
 */
#include "app/settings_file.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(SettingsFileTest, TheUsersOwnFileComesFirstWhenItIsThere) {
  const std::string user = "/home/kabu/.config/tarlox/tarlox.ini";
  const std::string beside = "/opt/tarlox/tarlox.ini";
  struct Case {
    std::string userFile;
    std::set<std::string> present;
    std::string expected;
  } cases[] = {
      {user, {user, beside}, user},
      {user, {user}, user},
      {user, {beside}, beside},
      // Neither there: the one beside the program, read as no file.
      {user, {}, beside},
      // No folder of one's own (Windows, or no home): beside the program.
      {"", {"", beside}, beside},
  };
  for (const auto& c : cases) {
    // Records each path asked about. The last case lists "" as present, so asking for the empty
    // name would be caught here even if the choice came out right.
    std::set<std::string> asked;
    std::string chosen = chooseSettingsFile(c.userFile, beside, [&](const char* path) {
      asked.insert(path);
      return c.present.count(path) != 0;
    });
    EXPECT_EQ(chosen, c.expected) << c.userFile << " " << c.present.size();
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
