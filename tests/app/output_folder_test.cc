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

// A Windows-like file system in memory: drives, a current drive and
// directory per process, and a log of every call the walk makes.
struct FakeFileSystem {
  std::set<std::string> folders;  // "C:\quotes" style, no trailing backslash
  std::set<int> drives = {3, 4};  // C and D
  std::string cwd = "C:";         // current drive and directory, "C:" is C's root
  std::vector<std::string> log;

  static std::string join(const std::string& base, const std::string& name) {
    return base + "\\" + name;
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
  if (name == "\\") {
    fake->cwd = fake->cwd.substr(0, 2);
    return 0;
  }
  std::string target = FakeFileSystem::join(fake->cwd, name);
  if (name.empty() || !fake->folders.count(target)) return -1;
  fake->cwd = target;
  return 0;
}

int fakeMakeDirectory(const char* path) {
  std::string name = path;
  fake->log.push_back("mkdir " + name);
  if (name.empty() || name.find_first_of("<>|?*:") != std::string::npos) return -1;
  std::string target = FakeFileSystem::join(fake->cwd, name);
  if (fake->folders.count(target)) return -1;
  fake->folders.insert(target);
  return 0;
}

const FolderOps kWindowsOps = {fakeChangeDrive, fakeChangeDirectory, fakeMakeDirectory,
                               platform::kWindowsPathRules};

struct WalkCase {
  const char* path;
  std::vector<std::string> existing;
  int result;
  const char* cwd;
  std::vector<std::string> log;
};

TEST(OutputFolderTest, WindowsWalkRules) {
  const WalkCase cases[] = {
      {"C:\\quotes\\weekly\\",
       {},
       0,
       "C:\\quotes\\weekly",
       {"drive 3", "cd \\", "cd quotes", "mkdir quotes", "cd quotes", "cd weekly", "mkdir weekly",
        "cd weekly"}},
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
      // Not absolute: made under the root as well.
      {"quotes\\", {"C:\\quotes"}, 0, "C:\\quotes", {"cd \\", "cd quotes"}},
      // Drive roots and a lone backslash leave one empty component.
      {"C:\\", {}, -1, "C:", {"drive 3", "cd \\", "cd ", "mkdir "}},
      {"C:", {}, -1, "C:", {"drive 3", "cd \\", "cd ", "mkdir "}},
      {"\\", {}, -1, "C:", {"cd \\", "cd ", "mkdir "}},
      {"", {}, -1, "C:", {"cd \\", "cd ", "mkdir "}},
      // Two backslashes in a row, inside or at the end, or a network path.
      {"C:\\quotes\\\\weekly\\",
       {"C:\\quotes"},
       -1,
       "C:\\quotes",
       {"drive 3", "cd \\", "cd quotes", "cd ", "mkdir "}},
      {"C:\\quotes\\\\",
       {"C:\\quotes"},
       -1,
       "C:\\quotes",
       {"drive 3", "cd \\", "cd quotes", "cd ", "mkdir "}},
      {"\\\\server\\share\\", {}, -1, "C:", {"cd \\", "cd ", "mkdir "}},
      // Colons and drive letters that cannot be.
      {"quotes:old\\", {}, -1, "C:", {}},
      // Only the first colon is a drive's; a later one goes to the file system.
      {"C:\\a:b\\", {}, -1, "C:", {"drive 3", "cd \\", "cd a:b", "mkdir a:b"}},
      {"1:\\quotes\\", {}, -1, "C:", {}},
      {":\\quotes\\", {}, -1, "C:", {}},
      {"Q:\\quotes\\", {}, -1, "C:", {"drive 17"}},
      // Shift_JIS names: 表 is 0x95 0x5C, and its second byte separates nothing.
      {"C:\\\x8A\x94\x89\xBF\\\x95\x5C\x8E\xA6\\",  // C:\株価\表示\ (stock prices, display)
       {},
       0,
       "C:\\\x8A\x94\x89\xBF\\\x95\x5C\x8E\xA6",
       {"drive 3", "cd \\", "cd \x8A\x94\x89\xBF", "mkdir \x8A\x94\x89\xBF", "cd \x8A\x94\x89\xBF",
        "cd \x95\x5C\x8E\xA6", "mkdir \x95\x5C\x8E\xA6", "cd \x95\x5C\x8E\xA6"}},
      // A name that ends with 表 keeps it whole; the separator after it goes.
      {"C:\\data\\\x95\x5C",
       {"C:\\data"},
       0,
       "C:\\data\\\x95\x5C",
       {"drive 3", "cd \\", "cd data", "cd \x95\x5C", "mkdir \x95\x5C", "cd \x95\x5C"}},
      {"C:\\data\\\x95\x5C\\",
       {"C:\\data", "C:\\data\\\x95\x5C"},
       0,
       "C:\\data\\\x95\x5C",
       {"drive 3", "cd \\", "cd data", "cd \x95\x5C"}},
      // Forward slashes separate as well, alone or mixed with backslashes.
      {"C:/quotes/weekly/",
       {},
       0,
       "C:\\quotes\\weekly",
       {"drive 3", "cd \\", "cd quotes", "mkdir quotes", "cd quotes", "cd weekly", "mkdir weekly",
        "cd weekly"}},
      {"/quotes\\weekly/",
       {"C:\\quotes", "C:\\quotes\\weekly"},
       0,
       "C:\\quotes\\weekly",
       {"cd \\", "cd quotes", "cd weekly"}},
      {"C:\\quotes//",
       {"C:\\quotes"},
       -1,
       "C:\\quotes",
       {"drive 3", "cd \\", "cd quotes", "cd ", "mkdir "}},
      // A level that can be neither entered nor made; earlier levels stay.
      {"C:\\quotes\\bad|name\\",
       {},
       -1,
       "C:\\quotes",
       {"drive 3", "cd \\", "cd quotes", "mkdir quotes", "cd quotes", "cd bad|name",
        "mkdir bad|name"}},
  };
  for (const WalkCase& c : cases) {
    FakeFileSystem fs;
    fs.folders.insert(c.existing.begin(), c.existing.end());
    fake = &fs;
    EXPECT_EQ(ensureOutputFolderWith(c.path, kWindowsOps), c.result) << c.path;
    EXPECT_EQ(fs.cwd, c.cwd) << c.path;
    EXPECT_EQ(fs.log, c.log) << c.path;
    fake = nullptr;
  }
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
  // Empty components and the root fail.
  EXPECT_EQ(ensureOutputFolder((dir.path() + "//x/").c_str()), -1);
  EXPECT_EQ(ensureOutputFolder("/"), -1);
  EXPECT_EQ(ensureOutputFolder(""), -1);
  // A level under a file cannot be made.
  dir.write("file", "x");
  EXPECT_EQ(ensureOutputFolder((dir.path() + "/file/sub/").c_str()), -1);

  ASSERT_EQ(chdir(saved), 0);
}

}  // namespace
