#include "app/output_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/temp_dir.h"

namespace {

// A file system in memory, Windows-like or POSIX-like: drives (POSIX has
// one, whose root is named ""), a current drive and directory per process,
// and a log of every call the walk makes.
struct FakeFileSystem {
  char separator = '\\';
  std::set<std::string> folders;  // "C:\quotes" or "/quotes" style, no trailing separator
  std::set<int> drives = {3, 4};  // C and D
  std::string cwd = "C:";         // current drive and directory, "C:" is C's root
  std::vector<std::string> log;
  std::string forbidden = "<>|?*:";  // characters no name may hold
  // A level that another run makes between this walk's look and its make:
  // the make then fails, as the name is taken.
  std::string madeMeanwhile;

  static FakeFileSystem posix() {
    FakeFileSystem fs;
    fs.separator = '/';
    fs.forbidden = "";
    fs.drives.clear();
    fs.cwd = "";
    return fs;
  }
  std::string currentRoot() const { return separator == '\\' ? cwd.substr(0, 2) : ""; }
  bool isSeparator(char c) const { return c == separator || c == '/'; }
  // A full folder ("D:\tarlox\", "/opt/tarlox/") as the fake stores it.
  bool isFull(const std::string& name) const {
    return separator == '\\' ? name.size() >= 3 && name[1] == ':' && isSeparator(name[2])
                             : !name.empty() && name[0] == '/';
  }
};

FakeFileSystem* fake = nullptr;

int fakeChangeDrive(int drive) {
  fake->log.push_back("drive " + std::to_string(drive));
  if (!fake->drives.count(drive)) return -1;
  fake->cwd = std::string(1, static_cast<char>('A' + drive - 1)) + ":";
  return 0;
}

int fakeChangeDirectory(const char* path) {
  std::string name = path;
  fake->log.push_back("cd " + name);
  if (name.size() == 1 && fake->isSeparator(name[0])) {
    fake->cwd = fake->currentRoot();
    return 0;
  }
  std::string target;
  if (fake->isFull(name)) {
    // Entered as it stands, drive and all, as the system's own call does.
    target = name;
    if (fake->isSeparator(target.back())) target.pop_back();
  } else {
    target = fake->cwd + fake->separator + name;
  }
  if (name.empty() || !fake->folders.count(target)) return -1;
  fake->cwd = target;
  return 0;
}

int fakeMakeDirectory(const char* path) {
  std::string name = path;
  fake->log.push_back("mkdir " + name);
  if (name.empty() || name.find_first_of(fake->forbidden) != std::string::npos) return -1;
  std::string target = fake->cwd + fake->separator + name;
  if (name == fake->madeMeanwhile) fake->folders.insert(target);
  if (fake->folders.count(target)) return -1;
  fake->folders.insert(target);
  return 0;
}

const FolderOps kWindowsOps = {fakeChangeDrive, fakeChangeDirectory, fakeMakeDirectory,
                               platform::kWindowsPathRules};
const FolderOps kPosixOps = {fakeChangeDrive, fakeChangeDirectory, fakeMakeDirectory,
                             platform::kPosixPathRules};

struct WalkCase {
  const char* path;
  std::vector<std::string> existing;
  int result;
  const char* cwd;
  std::vector<std::string> log;
};

// Walks each case on a fresh file system of `blank`'s kind, from `base`.
void checkWalks(const FakeFileSystem& blank, const FolderOps& ops, const char* base,
                const std::vector<WalkCase>& cases) {
  for (const WalkCase& c : cases) {
    FakeFileSystem fs = blank;
    fs.folders.insert(c.existing.begin(), c.existing.end());
    fake = &fs;
    EXPECT_EQ(ensureOutputFolderWith(c.path, ops, base), c.result) << c.path;
    EXPECT_EQ(fs.cwd, c.cwd) << c.path;
    EXPECT_EQ(fs.log, c.log) << c.path;
    fake = nullptr;
  }
}

TEST(OutputFolderTest, WindowsWalkRules) {
  checkWalks(
      FakeFileSystem{}, kWindowsOps, nullptr,
      {
          {"C:\\quotes\\weekly\\",
           {},
           0,
           "C:\\quotes\\weekly",
           {"drive 3", "cd \\", "cd quotes", "mkdir quotes", "cd quotes", "cd weekly",
            "mkdir weekly", "cd weekly"}},
          {"C:\\quotes\\weekly\\",
           {"C:\\quotes", "C:\\quotes\\weekly"},
           0,
           "C:\\quotes\\weekly",
           {"drive 3", "cd \\", "cd quotes", "cd weekly"}},
          {"c:\\quotes\\", {"C:\\quotes"}, 0, "C:\\quotes", {"drive 3", "cd \\", "cd quotes"}},
          {"d:\\quotes",
           {},
           0,
           "D:\\quotes",
           {"drive 4", "cd \\", "cd quotes", "mkdir quotes", "cd quotes"}},
          // Rooted without a drive: the current drive (C here).
          {"\\quotes\\", {"C:\\quotes"}, 0, "C:\\quotes", {"cd \\", "cd quotes"}},
          // A drive without a backslash after the colon still starts at the root.
          {"C:quotes\\", {"C:\\quotes"}, 0, "C:\\quotes", {"drive 3", "cd \\", "cd quotes"}},
          // Relative, with no base to walk it from: refused untouched.
          {"quotes\\", {"C:\\quotes"}, -1, "C:", {}},
          // Drive roots and a lone backslash name no level below a root.
          {"C:\\", {}, -1, "C:", {"drive 3", "cd \\"}},
          {"C:", {}, -1, "C:", {"drive 3", "cd \\"}},
          {"\\", {}, -1, "C:", {"cd \\"}},
          {"C:\\\\/", {}, -1, "C:", {"drive 3", "cd \\"}},
          {"", {}, -1, "C:", {}},
          // Separators in a row, inside or at the end, stand for one.
          {"C:\\quotes\\\\weekly\\",
           {"C:\\quotes"},
           0,
           "C:\\quotes\\weekly",
           {"drive 3", "cd \\", "cd quotes", "cd weekly", "mkdir weekly", "cd weekly"}},
          {"C:\\quotes\\\\", {"C:\\quotes"}, 0, "C:\\quotes", {"drive 3", "cd \\", "cd quotes"}},
          {"C:\\\\quotes", {"C:\\quotes"}, 0, "C:\\quotes", {"drive 3", "cd \\", "cd quotes"}},
          // A network path, in either separator, is refused untouched.
          {"\\\\server\\share\\", {}, -1, "C:", {}},
          {"//server/share/", {}, -1, "C:", {}},
          {"\\/server\\share\\", {}, -1, "C:", {}},
          // Colons and drive letters that cannot be.
          {"quotes:old\\", {}, -1, "C:", {}},
          // Only the first colon is a drive's; a later one goes to the file system.
          {"C:\\a:b\\", {}, -1, "C:", {"drive 3", "cd \\", "cd a:b", "mkdir a:b", "cd a:b"}},
          {"1:\\quotes\\", {}, -1, "C:", {}},
          {":\\quotes\\", {}, -1, "C:", {}},
          {"Q:\\quotes\\", {}, -1, "C:", {"drive 17"}},
          // Names are UTF-8: no byte of 株価, 週足, あ (ending in 0x82) or 𠮷
          // is a separator, and a separator after one of them separates.
          {"C:\\株価\\週足\\",
           {},
           0,
           "C:\\株価\\週足",
           {"drive 3", "cd \\", "cd 株価", "mkdir 株価", "cd 株価", "cd 週足", "mkdir 週足",
            "cd 週足"}},
          {"C:\\data\\あ\\𠮷",
           {"C:\\data"},
           0,
           "C:\\data\\あ\\𠮷",
           {"drive 3", "cd \\", "cd data", "cd あ", "mkdir あ", "cd あ", "cd 𠮷", "mkdir 𠮷",
            "cd 𠮷"}},
          {"C:\\data\\表\\",
           {"C:\\data", "C:\\data\\表"},
           0,
           "C:\\data\\表",
           {"drive 3", "cd \\", "cd data", "cd 表"}},
          // Forward slashes separate as well, alone or mixed with backslashes.
          {"C:/quotes/weekly/",
           {},
           0,
           "C:\\quotes\\weekly",
           {"drive 3", "cd \\", "cd quotes", "mkdir quotes", "cd quotes", "cd weekly",
            "mkdir weekly", "cd weekly"}},
          {"/quotes\\weekly/",
           {"C:\\quotes", "C:\\quotes\\weekly"},
           0,
           "C:\\quotes\\weekly",
           {"cd \\", "cd quotes", "cd weekly"}},
          {"C:\\quotes//", {"C:\\quotes"}, 0, "C:\\quotes", {"drive 3", "cd \\", "cd quotes"}},
          // A level that can be neither entered nor made; earlier levels stay.
          {"C:\\quotes\\bad|name\\",
           {},
           -1,
           "C:\\quotes",
           {"drive 3", "cd \\", "cd quotes", "mkdir quotes", "cd quotes", "cd bad|name",
            "mkdir bad|name", "cd bad|name"}},
      });
}

// A relative path is walked from the base folder, entered whole (the
// program's folder, here on drive D while C is current); paths with a drive
// or a leading separator still start at a root.
TEST(OutputFolderTest, WindowsRelativePathsStartAtTheBase) {
  checkWalks(
      FakeFileSystem{}, kWindowsOps, "D:\\tarlox\\",
      {
          {"quotes\\weekly\\",
           {"D:\\tarlox"},
           0,
           "D:\\tarlox\\quotes\\weekly",
           {"cd D:\\tarlox\\", "cd quotes", "mkdir quotes", "cd quotes", "cd weekly",
            "mkdir weekly", "cd weekly"}},
          {"quotes/weekly/",
           {"D:\\tarlox", "D:\\tarlox\\quotes"},
           0,
           "D:\\tarlox\\quotes\\weekly",
           {"cd D:\\tarlox\\", "cd quotes", "cd weekly", "mkdir weekly", "cd weekly"}},
          {"quotes",
           {"D:\\tarlox", "D:\\tarlox\\quotes"},
           0,
           "D:\\tarlox\\quotes",
           {"cd D:\\tarlox\\", "cd quotes"}},
          // 表示\株価\ (display, stock prices), UTF-8 as every path is.
          {"表示\\株価\\",
           {"D:\\tarlox"},
           0,
           "D:\\tarlox\\表示\\株価",
           {"cd D:\\tarlox\\", "cd 表示", "mkdir 表示", "cd 表示", "cd 株価", "mkdir 株価",
            "cd 株価"}},
          // A base that cannot be entered: nothing is made.
          {"quotes\\", {}, -1, "C:", {"cd D:\\tarlox\\"}},
          // An empty name fails untouched; two separators stand for one.
          {"", {"D:\\tarlox"}, -1, "C:", {}},
          {"quotes\\\\",
           {"D:\\tarlox", "D:\\tarlox\\quotes"},
           0,
           "D:\\tarlox\\quotes",
           {"cd D:\\tarlox\\", "cd quotes"}},
          // Not relative: the base plays no part.
          {"\\quotes\\", {"C:\\quotes"}, 0, "C:\\quotes", {"cd \\", "cd quotes"}},
          {"C:quotes\\", {"C:\\quotes"}, 0, "C:\\quotes", {"drive 3", "cd \\", "cd quotes"}},
          {"C:\\quotes\\", {"C:\\quotes"}, 0, "C:\\quotes", {"drive 3", "cd \\", "cd quotes"}},
          {"\\", {}, -1, "C:", {"cd \\"}},
          {"C:\\", {}, -1, "C:", {"drive 3", "cd \\"}},
          {"quotes:old\\", {"D:\\tarlox"}, -1, "C:", {}},
      });
}

// POSIX rules: no drives, "/" alone separates; a backslash and a colon are
// parts of a name.
TEST(OutputFolderTest, PosixWalkRules) {
  const FakeFileSystem blank = FakeFileSystem::posix();
  checkWalks(
      blank, kPosixOps, nullptr,
      {
          {"/srv/quotes/",
           {"/srv"},
           0,
           "/srv/quotes",
           {"cd /", "cd srv", "cd quotes", "mkdir quotes", "cd quotes"}},
          {"/srv/quotes",
           {"/srv", "/srv/quotes"},
           0,
           "/srv/quotes",
           {"cd /", "cd srv", "cd quotes"}},
          {"quotes/weekly/", {}, -1, "", {}},
          {"C:\\quotes\\", {}, -1, "", {}},
          {"/", {}, -1, "", {"cd /"}},
          {"//", {}, -1, "", {"cd /"}},
          // Separators in a row stand for one, a leading pair as well.
          {"/srv//quotes/",
           {"/srv"},
           0,
           "/srv/quotes",
           {"cd /", "cd srv", "cd quotes", "mkdir quotes", "cd quotes"}},
          {"//srv/quotes//", {"/srv", "/srv/quotes"}, 0, "/srv/quotes", {"cd /", "cd srv", "cd quotes"}},
      });
  checkWalks(blank, kPosixOps, "/opt/tarlox/",
             {
                 {"quotes/weekly/",
                  {"/opt", "/opt/tarlox"},
                  0,
                  "/opt/tarlox/quotes/weekly",
                  {"cd /opt/tarlox/", "cd quotes", "mkdir quotes", "cd quotes", "cd weekly",
                   "mkdir weekly", "cd weekly"}},
                 {"quotes/weekly",
                  {"/opt", "/opt/tarlox", "/opt/tarlox/quotes", "/opt/tarlox/quotes/weekly"},
                  0,
                  "/opt/tarlox/quotes/weekly",
                  {"cd /opt/tarlox/", "cd quotes", "cd weekly"}},
                 {"C:\\quotes\\",
                  {"/opt", "/opt/tarlox"},
                  0,
                  "/opt/tarlox/C:\\quotes\\",
                  {"cd /opt/tarlox/", "cd C:\\quotes\\", "mkdir C:\\quotes\\", "cd C:\\quotes\\"}},
                 {"quotes/", {}, -1, "", {"cd /opt/tarlox/"}},
                 {"quotes//weekly//",
                  {"/opt", "/opt/tarlox", "/opt/tarlox/quotes"},
                  0,
                  "/opt/tarlox/quotes/weekly",
                  {"cd /opt/tarlox/", "cd quotes", "cd weekly", "mkdir weekly", "cd weekly"}},
                 {"/srv/quotes/",
                  {"/opt", "/opt/tarlox", "/srv", "/srv/quotes"},
                  0,
                  "/srv/quotes",
                  {"cd /", "cd srv", "cd quotes"}},
             });
}

// Two runs that start at once into a missing folder: the one whose make
// comes second enters the level the other made.
TEST(OutputFolderTest, ALevelMadeMeanwhileByAnotherRunIsEntered) {
  FakeFileSystem fs;
  fs.madeMeanwhile = "weekly";
  fake = &fs;
  EXPECT_EQ(ensureOutputFolderWith("C:\\quotes\\weekly\\", kWindowsOps), 0);
  EXPECT_EQ(fs.cwd, "C:\\quotes\\weekly");
  EXPECT_EQ(fs.log,
            (std::vector<std::string>{"drive 3", "cd \\", "cd quotes", "mkdir quotes", "cd quotes",
                                      "cd weekly", "mkdir weekly", "cd weekly"}));
  fake = nullptr;
}

TEST(OutputFolderTest, PathLongerThanTheLimitFails) {
  FakeFileSystem fs;
  fake = &fs;
  std::string path = "C:\\" + std::string(platform::kPathLimit, 'a');
  EXPECT_EQ(ensureOutputFolderWith(path.c_str(), kWindowsOps), -1);
  EXPECT_TRUE(fs.log.empty());
  fake = nullptr;
}

// The real file system, once: nested folders are made and entered.
TEST(OutputFolderTest, MakesNestedFoldersForReal) {
  TempDir dir;
  char saved[platform::kPathLimit];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);

  std::string target = dir.path() + "/quotes/weekly/";
  ASSERT_EQ(ensureOutputFolder(target.c_str()), 0);
  char now[platform::kPathLimit];
  ASSERT_NE(getcwd(now, sizeof now), nullptr);
  EXPECT_EQ(std::filesystem::canonical(now),
            std::filesystem::canonical(dir.path() + "/quotes/weekly"));
  // Existing levels are entered again without complaint.
  EXPECT_EQ(ensureOutputFolder(target.c_str()), 0);
  // A colon is an ordinary character on POSIX; with drives, only the
  // second character may be one.
  EXPECT_EQ(ensureOutputFolder((dir.path() + "/a:b/").c_str()), platform::kHasDrives ? -1 : 0);
  EXPECT_EQ(std::filesystem::is_directory(dir.path() + "/a:b"), !platform::kHasDrives);
  // Separators in a row stand for one; the root alone fails.
  EXPECT_EQ(ensureOutputFolder((dir.path() + "//x//").c_str()), 0);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "/x"));
  EXPECT_EQ(ensureOutputFolder("/"), -1);
  EXPECT_EQ(ensureOutputFolder(""), -1);
  // A level under a file cannot be made.
  dir.write("file", "x");
  EXPECT_EQ(ensureOutputFolder((dir.path() + "/file/sub/").c_str()), -1);
  // A relative folder is made under the base, whatever the current folder;
  // without a base it is refused and nothing is made where the process is.
  const std::string base = dir.path() + "/";
  ASSERT_EQ(chdir(saved), 0);
  ASSERT_EQ(ensureOutputFolder("beside/weekly/", base.c_str()), 0);
  ASSERT_NE(getcwd(now, sizeof now), nullptr);
  EXPECT_EQ(std::filesystem::canonical(now),
            std::filesystem::canonical(dir.path() + "/beside/weekly"));
  EXPECT_EQ(ensureOutputFolder("unmade/"), -1);
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/beside/weekly/unmade"));
  EXPECT_EQ(ensureOutputFolder("unmade/", (dir.path() + "/absent/").c_str()), -1);
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/absent"));

  ASSERT_EQ(chdir(saved), 0);
}

}  // namespace
