#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "support/temp_dir.h"

namespace {

TEST(PlatformPosixTest, ExecutablePathNamesThisTestProgram) {
  char path[platform::kPathLimit];
  int length = platform::executablePath(path, platform::kPathLimit);
  ASSERT_GT(length, 0);
  EXPECT_EQ(path[0], '/');
  EXPECT_NE(std::strstr(path, "platform_tests"), nullptr);
  char tooSmall[4];
  EXPECT_EQ(platform::executablePath(tooSmall, sizeof tooSmall), 0);
  EXPECT_STREQ(tooSmall, "");
}

TEST(PlatformPosixTest, UniqueFileIsReplacedOverTheTarget) {
  TempDir dir;
  dir.write("target.csv", "old");
  char name[platform::kPathLimit];
  std::string prefix = dir.file(".target.csv.");
  FILE* file = platform::createUniqueFile(prefix.c_str(), name, sizeof name);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(std::string(name).compare(0, prefix.size(), prefix), 0);
  std::fputs("new\r\n", file);
  std::fclose(file);

  // The finished file gets the user's usual permissions, not mkstemp's 0600.
  struct stat info;
  ASSERT_EQ(stat(name, &info), 0);
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);

  ASSERT_EQ(platform::replaceFile(name, dir.file("target.csv").c_str()), 0);
  EXPECT_EQ(dir.read("target.csv"), "new\r\n");
  EXPECT_EQ(readFile(name), "<missing>");
}

TEST(PlatformPosixTest, UniqueFileFailsCleanly) {
  char name[16];
  EXPECT_EQ(platform::createUniqueFile("/a/prefix/far/too/long/", name, sizeof name), nullptr);
  char roomy[platform::kPathLimit];
  EXPECT_EQ(platform::createUniqueFile("/nonexistent-folder/x.", roomy, sizeof roomy), nullptr);
  EXPECT_EQ(platform::removeFile("/nonexistent-folder/x"), -1);
  EXPECT_EQ(platform::replaceFile("/nonexistent-folder/x", "/nonexistent-folder/y"), -1);
}

TEST(PlatformPosixTest, FoldersAndDrives) {
  TempDir dir;
  EXPECT_EQ(platform::changeDrive(3), -1);  // no drives here
  EXPECT_EQ(platform::makeDirectory(dir.file("made").c_str()), 0);
  EXPECT_EQ(platform::makeDirectory(dir.file("made").c_str()), -1);
  EXPECT_EQ(platform::changeDirectory(dir.file("absent").c_str()), -1);
  EXPECT_EQ(platform::makeDirectory(""), -1);
  EXPECT_EQ(platform::changeDirectory(""), -1);
}

TEST(PlatformPosixTest, ZeroSleepReturns) { platform::sleepMilliseconds(0); }

}  // namespace
