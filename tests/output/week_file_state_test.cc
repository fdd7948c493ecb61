/*
 * Plants nothing, a file or a folder under a week file's name, each time in a new temporary
 * folder, and checks the state that weekFileState gives for it.
 */
#include "output/week_file_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/platform.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A week's file is there when its first line is whole; a shorter file
// holds no week; anything but a file is in the way.
TEST(WeekFileStateTest, AFileIsThereWithItsFirstLine) {
  const struct {
    const char* what;
    std::function<void(const TempDir&, const std::string&)> plant;
    WeekFileState state;
  } cases[] = {
      {"nothing", [](const TempDir&, const std::string&) {}, WeekFileState::kMissing},
      {"an empty file", [](const TempDir& d, const std::string& n) { d.write(n, ""); },
       WeekFileState::kNoFirstLine},
      {"a first line cut short", [](const TempDir& d, const std::string& n) { d.write(n, "2025"); },
       WeekFileState::kNoFirstLine},
      {"a first line", [](const TempDir& d, const std::string& n) { d.write(n, "20250606\r\n"); },
       WeekFileState::kWhole},
      {"a first line after more than a piece",
       [](const TempDir& d, const std::string& n) {
         // The line feed is byte kReadPieceBytes + 6, beyond the first piece, so a search that
         // ended with one piece would give kNoFirstLine here.
         d.write(n, std::string(platform::kReadPieceBytes + 5, 'x') + "\n");
       },
       WeekFileState::kWhole},
      {"a folder", [](const TempDir& d, const std::string& n) { fs::create_directory(d.file(n)); },
       WeekFileState::kNotAFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one file name, so each has a folder of its own; otherwise the folder of the
    // last case would meet the file of the one before.
    TempDir dir;
    c.plant(dir, "20250606t.csv");
    EXPECT_EQ(weekFileState(dir.file("20250606t.csv")), c.state);
  }
}

}  // namespace
