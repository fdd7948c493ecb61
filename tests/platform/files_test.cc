// File reads that the run makes of files it did not write: what a name is,
// and a file read piece by piece.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(FilesTest, WhatANameIs) {
  TempDir dir;
  dir.write("file", "x\r\n");
  dir.write("empty", "");
  fs::create_directory(dir.file("folder"));
  const struct {
    std::string path;
    platform::FileKind kind;
  } cases[] = {
      {dir.file("file"), platform::FileKind::kRegular},
      {dir.file("empty"), platform::FileKind::kRegular},
      {dir.file("folder"), platform::FileKind::kNotRegular},
      {dir.file("missing"), platform::FileKind::kMissing},
      {dir.file("missing/below"), platform::FileKind::kMissing},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::fileKindOf(c.path.c_str()), c.kind) << c.path;
}

// Every byte once, in order, in pieces no larger than the limit, until the
// end or until the reader has seen enough.
TEST(FilesTest, AFileIsReadPieceByPiece) {
  TempDir dir;
  std::string contents;
  for (size_t i = 0; i < 2 * platform::kReadPieceBytes + 123; ++i) {
    contents += static_cast<char>('a' + i % 26);
  }
  dir.write("big", contents);

  std::string read;
  size_t largest = 0;
  EXPECT_EQ(platform::readFileInPieces(dir.file("big").c_str(),
                                       [&](const char* bytes, size_t length) {
                                         read.append(bytes, length);
                                         largest = std::max(largest, length);
                                         return true;
                                       }),
            0);
  EXPECT_EQ(read, contents);
  EXPECT_LE(largest, platform::kReadPieceBytes);

  int pieces = 0;
  EXPECT_EQ(platform::readFileInPieces(dir.file("big").c_str(),
                                       [&](const char*, size_t) {
                                         ++pieces;
                                         return false;
                                       }),
            0);
  EXPECT_EQ(pieces, 1);

  pieces = 0;
  auto count = [&](const char*, size_t) {
    ++pieces;
    return true;
  };
  dir.write("empty", "");
  EXPECT_EQ(platform::readFileInPieces(dir.file("empty").c_str(), count), 0);
  fs::create_directory(dir.file("folder"));
  EXPECT_EQ(platform::readFileInPieces(dir.file("folder").c_str(), count), -1);
  EXPECT_EQ(platform::readFileInPieces(dir.file("missing").c_str(), count), -1);
  EXPECT_EQ(pieces, 0);
}

}  // namespace
