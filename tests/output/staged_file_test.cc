#include "output/staged_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class StagedFileTest : public testing::Test {
 protected:
  std::string folder() const { return dir.path() + "/"; }
  TempDir dir;
};

TEST_F(StagedFileTest, CommitReplacesTheFinalFile) {
  dir.write("out.csv", "old");
  StagedFile staged;
  ASSERT_EQ(openStagedFile(folder().c_str(), "t", dir.file("out.csv"), &staged), 0);
  EXPECT_EQ(staged.tempName.rfind(folder() + ".tarlox-partial-t-", 0), 0u);
  fputs("new\r\n", staged.file);
  EXPECT_EQ(dir.read("out.csv"), "old");

  EXPECT_EQ(commitStagedFile(&staged), 0);

  EXPECT_EQ(staged.file, nullptr);
  EXPECT_EQ(dir.fileNames(), std::vector<std::string>{"out.csv"});
  EXPECT_EQ(dir.read("out.csv"), "new\r\n");
}

TEST_F(StagedFileTest, DiscardLeavesTheFinalFileAlone) {
  dir.write("out.csv", "old");
  StagedFile staged;
  ASSERT_EQ(openStagedFile(folder().c_str(), "t", dir.file("out.csv"), &staged), 0);
  fputs("half", staged.file);

  discardStagedFile(&staged);

  EXPECT_EQ(dir.fileNames(), std::vector<std::string>{"out.csv"});
  EXPECT_EQ(dir.read("out.csv"), "old");
}

TEST_F(StagedFileTest, FailedMoveRemovesTheTemporaryFile) {
  fs::create_directory(dir.file("out.csv"));
  StagedFile staged;
  ASSERT_EQ(openStagedFile(folder().c_str(), "t", dir.file("out.csv"), &staged), 0);

  EXPECT_EQ(commitStagedFile(&staged), -1);

  EXPECT_EQ(dir.fileNames(), std::vector<std::string>{"out.csv"});
}

TEST_F(StagedFileTest, OpenFails) {
  StagedFile staged;
  std::string tooLong = folder() + std::string(platform::kPathLimit, 'x');
  EXPECT_EQ(openStagedFile(folder().c_str(), "t", tooLong, &staged), -1);
  EXPECT_EQ(staged.failureCause, platform::FailureCause::kNameTooLong);
  // A folder whose own name leaves no room for the temporary file's.
  std::string longFolder = folder() + std::string(platform::kPathLimit - 20, 'y') + "/";
  EXPECT_EQ(openStagedFile(longFolder.c_str(), "t", folder() + "out.csv", &staged), -1);
  EXPECT_EQ(staged.failureCause, platform::FailureCause::kNameTooLong);
  std::string missing = folder() + "missing/";
  EXPECT_EQ(openStagedFile(missing.c_str(), "t", missing + "out.csv", &staged), -1);
  EXPECT_EQ(staged.failureCause, platform::FailureCause::kOther);
  EXPECT_EQ(staged.file, nullptr);
  EXPECT_TRUE(dir.fileNames().empty());
}

TEST_F(StagedFileTest, RemoveStaleKeepsOtherKindsAndOtherFiles) {
  dir.write(".tarlox-partial-t-AAAAAA", "");
  dir.write(".tarlox-partial-t-BBBBBB", "");
  dir.write(".tarlox-partial-tt-CCCCCC", "");
  dir.write(".tarlox-partial-s-DDDDDD", "");
  dir.write("20250613t.csv", "");
  fs::create_directory(dir.file(".tarlox-partial-t-folder"));

  removeStaleStagedFiles(folder().c_str(), "t");

  EXPECT_EQ(dir.fileNames(),
            (std::vector<std::string>{".tarlox-partial-s-DDDDDD", ".tarlox-partial-t-folder",
                                      ".tarlox-partial-tt-CCCCCC", "20250613t.csv"}));
}

// Two runs of the same market at once: the second one's clean-up must not
// take the file the first one is still writing.
TEST_F(StagedFileTest, RemoveStalePassesOverTheFileOfARunThatIsStillWriting) {
  StagedFile live;
  ASSERT_EQ(openStagedFile(folder().c_str(), "t", folder() + "20250613t.csv", &live), 0);
  fputs("rows so far\n", live.file);
  dir.write(".tarlox-partial-t-killed", "a killed run's leftover");

  removeStaleStagedFiles(folder().c_str(), "t");

  std::string liveName = fs::path(live.tempName).filename().string();
  EXPECT_EQ(dir.fileNames(), std::vector<std::string>{liveName});
  ASSERT_EQ(commitStagedFile(&live), 0);
  EXPECT_EQ(dir.read("20250613t.csv"), "rows so far\n");
}

// A whole file's bytes, with the kinds a text-mode stream or a conversion
// would change: Shift_JIS, CR LF, a NUL, a lone LF.
constexpr char kWeekBytes[] = "\x83\x52\x81\x5B\x83\x68,1301\r\n\0\xFF\n";
const std::string kWeek(kWeekBytes, sizeof kWeekBytes - 1);

std::string leafName(const std::string& path) { return fs::path(path).filename().string(); }

// Another run's clean-up comes right after this run's temporary file is
// made, before this run could mark it as alive. It takes a killed run's
// leftover all the same, and this run still commits exactly its bytes.
TEST_F(StagedFileTest, CleanUpOfAnotherRunRightAfterTheFileIsMadeDoesNotTakeIt) {
  dir.write("20250613t.csv", "last week");
  dir.write(".tarlox-partial-t-killed", "a killed run's leftover");
  std::vector<std::string> firstMade;
  std::vector<std::string> leftByCleanUp;
  StagedFile staged;
  ASSERT_EQ(openStagedFile(folder().c_str(), "t", dir.file("20250613t.csv"), &staged,
                           [&] {
                             if (!firstMade.empty()) return;
                             firstMade = dir.fileNames();
                             removeStaleStagedFiles(folder().c_str(), "t");
                             leftByCleanUp = dir.fileNames();
                           }),
            0);
  ASSERT_EQ(firstMade.size(), 3u) << "the hook did not run once the file was made";
#ifndef _WIN32
  // The file was still unlocked: the clean-up took it, and another was made.
  EXPECT_EQ(leftByCleanUp, std::vector<std::string>{"20250613t.csv"});
#endif
  EXPECT_EQ(std::count(leftByCleanUp.begin(), leftByCleanUp.end(), ".tarlox-partial-t-killed"), 0)
      << "the clean-up no longer removes a stale temporary file";
  ASSERT_EQ(std::fwrite(kWeek.data(), 1, kWeek.size(), staged.file), kWeek.size());

  ASSERT_EQ(commitStagedFile(&staged), 0);

  EXPECT_EQ(dir.read("20250613t.csv"), kWeek);
  EXPECT_EQ(dir.fileNames(), std::vector<std::string>{"20250613t.csv"});
}

// Another run's clean-up comes at the last moment before the move, when
// every byte is written. The file must still be this run's to move.
TEST_F(StagedFileTest, CleanUpOfAnotherRunJustBeforeTheMoveDoesNotTakeTheFile) {
  dir.write("20250613t.csv", "last week");
  StagedFile staged;
  ASSERT_EQ(openStagedFile(folder().c_str(), "t", dir.file("20250613t.csv"), &staged), 0);
  ASSERT_EQ(std::fwrite(kWeek.data(), 1, kWeek.size(), staged.file), kWeek.size());
  dir.write(".tarlox-partial-t-killed", "a killed run's leftover");
  const std::string tempName = leafName(staged.tempName);
  std::vector<std::string> leftByCleanUp;

  ASSERT_EQ(commitStagedFile(&staged,
                             [&] {
                               removeStaleStagedFiles(folder().c_str(), "t");
                               leftByCleanUp = dir.fileNames();
                             }),
            0);

  EXPECT_EQ(leftByCleanUp, (std::vector<std::string>{tempName, "20250613t.csv"}))
      << "the clean-up took the file about to be moved, or left the stale one";
  EXPECT_EQ(dir.read("20250613t.csv"), kWeek);
  EXPECT_EQ(dir.fileNames(), std::vector<std::string>{"20250613t.csv"});
}

TEST_F(StagedFileTest, RemoveStaleInAMissingFolderDoesNothing) {
  removeStaleStagedFiles((folder() + "missing/").c_str(), "t");
  EXPECT_TRUE(dir.fileNames().empty());
}

}  // namespace
