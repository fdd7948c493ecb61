#include "output/older_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A file of `rows` row lines under a first line, with CR LF line ends.
std::string fileOfRows(int rows) {
  std::string contents = "first line\r\n";
  for (int i = 0; i < rows; ++i) contents += "a row\r\n";
  return contents;
}

// Only the newest earlier file of the same market counts: names of other
// forms, other markets and later or equal dates are passed over.
TEST(OlderFileRowsTest, TheNewestEarlierFileOfTheSameMarket) {
  struct Case {
    const char* what;
    const char* own;                                  // the file the job made, in the folder
    std::vector<std::pair<std::string, int>> folder;  // name and rows
    int32_t expected;
  };
  const Case cases[] = {
      {"an empty folder", "20250613t.csv", {}, -1},
      {"last week's file", "20250613t.csv", {{"20250606t.csv", 300}}, 300},
      {"the newest of three",
       "20250613t.csv",
       {{"20250523t.csv", 1}, {"20250606t.csv", 3}, {"20250530t.csv", 2}},
       3},
      {"across the turn of the year", "20260102t.csv", {{"20251226t.csv", 7}}, 7},
      {"a file of the same week is not older", "20250613t.csv", {{"20250613t.csv", 9}}, -1},
      {"a later week's file", "20250613t.csv", {{"20250620t.csv", 9}, {"20250530t.csv", 4}}, 4},
      {"another market's file", "20250613t.csv", {{"20250606s.csv", 9}}, -1},
      {"the all-markets file beside a market's", "20250613t.csv", {{"20250606.csv", 9}}, -1},
      {"a market's file beside the all-markets file", "20250613.csv", {{"20250606t.csv", 9}}, -1},
      {"the all-markets file", "20250613.csv", {{"20250606.csv", 9}, {"20250606t.csv", 2}}, 9},
      {"the W file", "W250613.DAT", {{"W250606.DAT", 5}, {"20250612t.csv", 9}}, 5},
      {"the W file across the turn of the year", "W260102.DAT", {{"W251226.DAT", 5}}, 5},
      {"a CSV file beside a W file", "20250613t.csv", {{"W250606.DAT", 9}}, -1},
      {"names of other forms",
       "20250613t.csv",
       {{"20250606T.csv", 9},
        {"20250606t.CSV", 9},
        {"20250606tt.csv", 9},
        {"2025060xt.csv", 9},
        {"20250606t.csv.bak", 9},
        {"x20250606t.csv", 9},
        {"202506061.csv", 9}},
       -1},
      {"W names of other forms",
       "W250613.DAT",
       {{"w250606.DAT", 9}, {"W250606.dat", 9}, {"W2506060.DAT", 9}, {"W25060x.DAT", 9}},
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const auto& [name, rows] : c.folder) dir.write(name, fileOfRows(rows));
    EXPECT_EQ(olderFileRows((dir.path() + "/").c_str(), dir.file(c.own)), c.expected);
  }
}

// Rows are the lines after the first, whatever the line ends.
TEST(OlderFileRowsTest, RowsAreTheLinesAfterTheFirst) {
  struct Case {
    const char* what;
    std::string contents;
    int32_t expected;
  };
  const Case cases[] = {
      {"an empty file", "", 0},
      {"only the first line", "first line\r\n", 0},
      {"CR LF line ends", "first\r\nA\r\nB\r\n", 2},
      {"LF line ends", "first\nA\nB\n", 2},
      {"the last line without its line end", "first\r\nA\r\nB", 2},
      {"the first line without its line end", "first", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("20250606t.csv", c.contents);
    EXPECT_EQ(olderFileRows((dir.path() + "/").c_str(), dir.file("20250613t.csv")), c.expected);
  }
}

TEST(OlderFileRowsTest, NothingToCompareGivesMinusOne) {
  TempDir dir;
  dir.write("20250606t.csv", fileOfRows(3));
  const std::string folder = dir.path() + "/";
  // A name the job did not make in that folder.
  EXPECT_EQ(olderFileRows(folder.c_str(), "/elsewhere/20250613t.csv"), -1);
  EXPECT_EQ(olderFileRows(folder.c_str(), dir.file("notes.csv")), -1);
  EXPECT_EQ(olderFileRows(folder.c_str(), dir.file("20250613t.txt")), -1);
  // A folder that cannot be read.
  EXPECT_EQ(olderFileRows((folder + "missing/").c_str(), folder + "missing/20250613t.csv"), -1);
}

// Only plain files are a market's files: a folder of a newer earlier name
// is passed over for the file before it.
TEST(OlderFileRowsTest, AFolderOfAMarketFilesNameIsPassedOver) {
  TempDir dir;
  dir.write("20250606t.csv", fileOfRows(3));
  fs::create_directory(dir.file("20250610t.csv"));
  EXPECT_EQ(olderFileRows((dir.path() + "/").c_str(), dir.file("20250613t.csv")), 3);
}

// Counted piece by piece: lines that straddle the pieces' edges count
// once, and a file far larger than a piece costs no more memory.
TEST(OlderFileRowsTest, AFileOfManyPiecesIsCountedWhole) {
  TempDir dir;
  std::string contents = "first line\r\n";
  const std::string row = "1301,a row of some length,100.0,110.0,90.0,105.0,12.5,3.00,1000\r\n";
  const int rows = static_cast<int>(3 * platform::kReadPieceBytes / row.size()) + 7;
  for (int i = 0; i < rows; ++i) contents += row;
  contents += "a last line without its end";
  dir.write("20250606t.csv", contents);
  EXPECT_EQ(olderFileRows((dir.path() + "/").c_str(), dir.file("20250613t.csv")), rows + 1);
}

TEST(ShrankFarBelowTest, FewerThanNinetyPercent) {
  struct Case {
    int32_t rows, olderRows;
    bool expected;
  };
  const Case cases[] = {
      {269, 300, true},
      {270, 300, false},
      {300, 300, false},
      {400, 300, false},
      {8, 10, true},
      {9, 10, false},
      {0, 1, true},
      {0, 0, false},   // an older file with no rows: nothing to fall below
      {5, -1, false},  // no older file
      // No overflow near the top of the range.
      {1932735282, 2147483647, true},
      {1932735283, 2147483647, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shrankFarBelow(c.rows, c.olderRows), c.expected) << c.rows << " of " << c.olderRows;
  }
}

}  // namespace
