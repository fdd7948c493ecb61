#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "support/file_size_limit.h"
#include "support/scoped_environment_posix.h"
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

// Where a user's own settings live: XDG_CONFIG_HOME when it is absolute,
// else the home folder's .config; the home folder from HOME, else the
// account.
TEST(PlatformPosixTest, UserConfigFolderFollowsTheXdgRules) {
  const passwd* entry = getpwuid(getuid());
  ASSERT_NE(entry, nullptr);
  const std::string account = entry->pw_dir;
  struct Case {
    const char* xdg;   // null: unset
    const char* home;  // null: unset
    std::string expectedHome;
    std::string expectedConfig;
  } cases[] = {
      {nullptr, "/home/kabu", "/home/kabu", "/home/kabu/.config/"},
      {"", "/home/kabu/", "/home/kabu", "/home/kabu/.config/"},
      {"/srv/conf", "/home/kabu", "/home/kabu", "/srv/conf/"},
      {"/srv/conf/", "/home/kabu", "/home/kabu", "/srv/conf/"},
      // Relative: not valid under the XDG rules, so passed by.
      {"conf", "/home/kabu", "/home/kabu", "/home/kabu/.config/"},
      {nullptr, "/", "/", "/.config/"},
      // No HOME (a bare service): the account's folder.
      {nullptr, nullptr, account, account == "/" ? "/.config/" : account + "/.config/"},
      {nullptr, "", account, account == "/" ? "/.config/" : account + "/.config/"},
  };
  for (const Case& c : cases) {
    ScopedEnvironment xdg("XDG_CONFIG_HOME", c.xdg);
    ScopedEnvironment home("HOME", c.home);
    EXPECT_EQ(platform::homeFolder(), c.expectedHome) << (c.home ? c.home : "(unset)");
    EXPECT_EQ(platform::userConfigFolder(), c.expectedConfig)
        << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
  }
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

// Whether another open of `path` could lock it now, as a clean-up does.
bool lockedByAnother(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0;
  close(fd);
  return locked;
}

// A clean-up that comes between mkstemp and the lock finds the file free
// and removes it; the file is given up and a new one made, locked.
TEST(PlatformPosixTest, UniqueFileRemovedBeforeItIsLockedIsMadeAgain) {
  TempDir dir;
  char name[platform::kPathLimit];
  std::vector<std::string> made;
  FILE* file = platform::createUniqueFile(dir.file(".x.").c_str(), name, sizeof name, [&] {
    made.push_back(name);
    if (made.size() == 1) {
      EXPECT_EQ(platform::removeFileUnlessInUse(name), 0);
    }
  });
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[1], name);
  EXPECT_EQ(dir.fileNames(), std::vector<std::string>{made[1].substr(dir.path().size() + 1)});
  EXPECT_TRUE(lockedByAnother(name));
  EXPECT_EQ(platform::removeFileUnlessInUse(name), -1);
  std::fclose(file);
  EXPECT_FALSE(lockedByAnother(name));
}

// A clean-up that holds the lock while it removes the file: the run waits
// for the lock rather than failing, and then makes a new file.
TEST(PlatformPosixTest, UniqueFileWaitsOutACleanUpThatHoldsItsLock) {
  TempDir dir;
  char name[platform::kPathLimit];
  std::thread cleanUp;
  int calls = 0;
  FILE* file = platform::createUniqueFile(dir.file(".x.").c_str(), name, sizeof name, [&] {
    if (++calls > 1) return;
    int fd = open(name, O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    cleanUp = std::thread([fd, path = std::string(name)] {
      unlink(path.c_str());
      close(fd);
    });
  });
  if (cleanUp.joinable()) cleanUp.join();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(dir.fileNames().size(), 1u);
  EXPECT_TRUE(lockedByAnother(name));
  std::fclose(file);
}

TEST(PlatformPosixTest, UniqueFileGivesUpWhenEveryFileIsTakenAtOnce) {
  TempDir dir;
  char name[platform::kPathLimit];
  int calls = 0;
  FILE* file = platform::createUniqueFile(dir.file(".x.").c_str(), name, sizeof name, [&] {
    ++calls;
    platform::removeFileUnlessInUse(name);
  });
  EXPECT_EQ(file, nullptr);
  EXPECT_GT(calls, 1);
  EXPECT_TRUE(dir.fileNames().empty());
}

// Moved while still open: in the last moment before the move a clean-up
// cannot lock the file, and the lock goes only after the move.
TEST(PlatformPosixTest, CommitMovesTheFileWhileItIsLocked) {
  TempDir dir;
  dir.write("target.csv", "old");
  char name[platform::kPathLimit];
  FILE* file = platform::createUniqueFile(dir.file(".x.").c_str(), name, sizeof name);
  ASSERT_NE(file, nullptr);
  std::fputs("new\r\n", file);
  bool lockedBeforeMove = false;

  ASSERT_EQ(platform::commitUniqueFile(file, name, dir.file("target.csv").c_str(),
                                       [&] {
                                         lockedBeforeMove = lockedByAnother(name);
                                         EXPECT_EQ(platform::removeFileUnlessInUse(name), -1);
                                       }),
            0);

  EXPECT_TRUE(lockedBeforeMove);
  EXPECT_EQ(dir.fileNames(), std::vector<std::string>{"target.csv"});
  EXPECT_EQ(dir.read("target.csv"), "new\r\n");
  EXPECT_FALSE(lockedByAnother(dir.file("target.csv")));
}

TEST(PlatformPosixTest, CommitOfAStreamThatRecordedAnErrorKeepsTheTarget) {
  TempDir dir;
  dir.write("target.csv", "old");
  char name[platform::kPathLimit];
  FILE* file = platform::createUniqueFile(dir.file(".x.").c_str(), name, sizeof name);
  ASSERT_NE(file, nullptr);
  std::fputs("new", file);
  // Reading a stream open only for writing records an error on it.
  EXPECT_EQ(std::fgetc(file), EOF);
  ASSERT_TRUE(std::ferror(file));
  bool moved = false;

  EXPECT_EQ(
      platform::commitUniqueFile(file, name, dir.file("target.csv").c_str(), [&] { moved = true; }),
      -1);

  EXPECT_FALSE(moved);
  EXPECT_EQ(dir.fileNames(), std::vector<std::string>{"target.csv"});
  EXPECT_EQ(dir.read("target.csv"), "old");
}

TEST(PlatformPosixTest, DiscardRemovesTheFile) {
  TempDir dir;
  char name[platform::kPathLimit];
  FILE* file = platform::createUniqueFile(dir.file(".x.").c_str(), name, sizeof name);
  ASSERT_NE(file, nullptr);
  std::fputs("half", file);
  platform::discardUniqueFile(file, name);
  EXPECT_TRUE(dir.fileNames().empty());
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

TEST(PlatformPosixTest, AppendMakesTheFileThenAddsToItsEnd) {
  TempDir dir;
  std::string log = dir.file("run.log");
  const std::string first = "first\r\n";
  const std::string second = "\x8AJ\x8En\r\n\r\n";
  ASSERT_EQ(platform::appendToFile(log.c_str(), first.data(), first.size()), 0);
  ASSERT_EQ(platform::appendToFile(log.c_str(), second.data(), second.size()), 0);
  ASSERT_EQ(platform::appendToFile(log.c_str(), "", 0), 0);
  EXPECT_EQ(readFile(log), first + second);

  // A new file gets the user's usual permissions.
  struct stat info;
  ASSERT_EQ(stat(log.c_str(), &info), 0);
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

// A log under ~/.local/state/, which a fresh account does not have: its
// missing folders are made, the user's alone; the check learns that they
// can be without making them.
TEST(PlatformPosixTest, AppendMakesTheMissingFoldersOfTheLog) {
  TempDir dir;
  const std::string log = dir.file("state/tarlox/run.log");
  EXPECT_EQ(platform::tryAppendingTo(log.c_str()), 0);
  EXPECT_EQ(dir.fileNames(), std::vector<std::string>{});
  ASSERT_EQ(platform::appendToFile(log.c_str(), "x\r\n", 3), 0);
  EXPECT_EQ(readFile(log), "x\r\n");
  for (const char* folder : {"state", "state/tarlox"}) {
    struct stat info;
    ASSERT_EQ(stat(dir.file(folder).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
  }
  // A file where a folder should be, or a folder that may not be written
  // in, makes nothing and says so.
  dir.write("plain", "kept");
  EXPECT_EQ(platform::tryAppendingTo(dir.file("plain/logs/run.log").c_str()), -1);
  EXPECT_EQ(platform::appendToFile(dir.file("plain/logs/run.log").c_str(), "x", 1), -1);
  if (geteuid() != 0) {
    platform::makeDirectory(dir.file("shut").c_str());
    chmod(dir.file("shut").c_str(), 0500);
    EXPECT_EQ(platform::tryAppendingTo(dir.file("shut/logs/run.log").c_str()), -1);
    EXPECT_EQ(platform::appendToFile(dir.file("shut/logs/run.log").c_str(), "x", 1), -1);
    chmod(dir.file("shut").c_str(), 0700);
  }
  EXPECT_EQ(dir.read("plain"), "kept");
}

TEST(PlatformPosixTest, AppendToWhatCannotTakeItFails) {
  TempDir dir;
  dir.write("plain", "kept");
  const struct {
    const char* what;
    std::string path;
  } cases[] = {
      {"a folder", dir.path()},
      {"below a file", dir.file("plain/run.log")},
      {"an empty name", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::appendToFile(c.path.c_str(), "x\r\n", 3), -1) << c.what;
  }
  EXPECT_EQ(dir.fileNames(), std::vector<std::string>{"plain"});
  EXPECT_EQ(dir.read("plain"), "kept");
}

// Only a regular file is a log. A FIFO nobody reads would hold the run for
// ever; it, a device and a terminal are refused at once, and nothing is
// made in their place.
TEST(PlatformPosixTest, AppendWritesOnlyToARegularFile) {
  TempDir dir;
  std::string fifo = dir.file("run.log");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(platform::appendToFile(fifo.c_str(), "x\r\n", 3), -1);
  EXPECT_EQ(platform::appendToFile("/dev/null", "x\r\n", 3), -1);
  struct stat info {};
  ASSERT_EQ(stat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// A disk that fills in the middle of a block (here the file-size limit,
// which cuts a write short as a full disk does): the file goes back to its
// size before the block, so the next block never follows a torn one.
TEST(PlatformPosixTest, ABlockCutShortIsTakenBackWhole) {
  TempDir dir;
  std::string log = dir.file("run.log");
  const std::string earlier(1000, 'e');
  ASSERT_EQ(platform::appendToFile(log.c_str(), earlier.data(), earlier.size()), 0);

  int result;
  int fitting;
  {
    FileSizeLimit limit(1100);
    ASSERT_TRUE(limit.active());
    const std::string block(500, 'b');
    result = platform::appendToFile(log.c_str(), block.data(), block.size());
    // A block that fits is still written.
    fitting = platform::appendToFile(log.c_str(), "ok\r\n", 4);
  }

  EXPECT_EQ(result, -1);
  EXPECT_EQ(fitting, 0);
  EXPECT_EQ(readFile(log), earlier + "ok\r\n");
}

// Appenders that each open the file for every block, as runs do: every
// block lands whole, none inside another.
TEST(PlatformPosixTest, ConcurrentAppendsNeverMixTheirBlocks) {
  TempDir dir;
  std::string log = dir.file("run.log");
  constexpr int kWriters = 8;
  constexpr int kBlocks = 100;
  constexpr size_t kBlockSize = 4000;
  std::vector<std::thread> writers;
  for (int writer = 0; writer < kWriters; ++writer) {
    writers.emplace_back([&log, writer] {
      std::string block(kBlockSize - 2, static_cast<char>('A' + writer));
      block += "\r\n";
      for (int i = 0; i < kBlocks; ++i) {
        EXPECT_EQ(platform::appendToFile(log.c_str(), block.data(), block.size()), 0);
      }
    });
  }
  for (std::thread& writer : writers) writer.join();

  std::string all = readFile(log);
  ASSERT_EQ(all.size(), kWriters * kBlocks * kBlockSize);
  std::vector<int> blocksOf(kWriters, 0);
  for (size_t start = 0; start < all.size(); start += kBlockSize) {
    char mark = all[start];
    ASSERT_GE(mark, 'A');
    ASSERT_LT(mark, 'A' + kWriters);
    std::string expected(kBlockSize - 2, mark);
    expected += "\r\n";
    ASSERT_EQ(all.compare(start, kBlockSize, expected), 0) << "block at " << start;
    ++blocksOf[mark - 'A'];
  }
  EXPECT_EQ(blocksOf, std::vector<int>(kWriters, kBlocks));
}

// A FIFO or a device by a file's name is no file: it is told apart without
// an open that could wait for a writer, and never read.
TEST(PlatformPosixTest, AFifoOrADeviceIsNoFileToRead) {
  TempDir dir;
  std::string fifo = dir.file("20250606t.csv");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto never = [](const char*, size_t) {
    ADD_FAILURE() << "read";
    return false;
  };
  for (const char* path : {fifo.c_str(), "/dev/null", "/dev/zero"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(platform::fileKindOf(path), platform::FileKind::kNotRegular);
    EXPECT_EQ(platform::readFileInPieces(path, never), -1);
  }
  // A link to a file is the file.
  dir.write("file", "x\n");
  ASSERT_EQ(symlink(dir.file("file").c_str(), dir.file("link").c_str()), 0);
  EXPECT_EQ(platform::fileKindOf(dir.file("link").c_str()), platform::FileKind::kRegular);
  ASSERT_EQ(symlink(dir.file("gone").c_str(), dir.file("dangling").c_str()), 0);
  EXPECT_EQ(platform::fileKindOf(dir.file("dangling").c_str()), platform::FileKind::kMissing);
}

}  // namespace
