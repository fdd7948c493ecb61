#include "output/staged_file.h"

#include <gtest/gtest.h>

#include <algorithm>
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
  std::string missing = folder() + "missing/";
  EXPECT_EQ(openStagedFile(missing.c_str(), "t", missing + "out.csv", &staged), -1);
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

TEST_F(StagedFileTest, RemoveStaleInAMissingFolderDoesNothing) {
  removeStaleStagedFiles((folder() + "missing/").c_str(), "t");
  EXPECT_TRUE(dir.fileNames().empty());
}

}  // namespace
