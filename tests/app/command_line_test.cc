/*
 * Checks how command-line letters change the settings and the market selection, and that the
 * market table's rows agree with their letters. The first test works on the global `settings` and
 * `marketTable`, so it sets up both before each case.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/market_table.h"
#include "config/settings.h"

namespace {

// One digit per row in table order, so a mismatch shows which market differs.
std::string selection() {
  std::string flags;
  for (const MarketEntry& entry : marketTable) flags += entry.selected ? '1' : '0';
  return flags;
}

// `flags` needs at least kMarketCount characters, as it is read by index.
void setSelection(const char* flags) {
  for (int i = 0; i < kMarketCount; ++i) marketTable[i].selected = flags[i] == '1';
}

// The first market letter replaces the file's selection and later ones add to it: "t" over 0110000
// leaves 0100000, while "w" then "t" gives 0100001. Unknown arguments change nothing, so "x" keeps
// 0110000.
TEST(CommandLineTest, OptionsOverrideTheSettingsFile) {
  struct Case {
    std::vector<const char*> arguments;  // after the program's name
    int settingsPeriod;
    const char* settingsSelection;
    int expectedPeriod;
    const char* expectedSelection;
  } cases[] = {
      {{}, 0, "0110000", 0, "0110000"},
      {{"p"}, 0, "0110000", 1, "0110000"},
      {{"P"}, 0, "0000001", 1, "0000001"},
      {{"t"}, 0, "0110000", 0, "0100000"},
      {{"T", "s"}, 0, "0000000", 0, "0110000"},
      {{"a"}, 0, "0110000", 0, "1000000"},
      {{"x"}, 1, "0110000", 1, "0110000"},
      {{"x", "w"}, 0, "0110000", 0, "0000001"},
      {{"p", "w"}, 0, "0110000", 1, "0000001"},
      {{"t", "t"}, 0, "0000000", 0, "0100000"},
      {{"?", "t"}, 0, "0000000", 0, "0100000"},
      {{"-t"}, 0, "0110000", 0, "0110000"},
      {{"pt"}, 0, "0110000", 0, "0110000"},
      {{"/t", ""}, 0, "0110000", 0, "0110000"},
      {{}, 1, "0110000", 1, "0110000"},  // the command line cannot turn period=last off
      {{"w", "t"}, 0, "0000000", 0, "0100001"},
      {{"G", "n", "M", "A", "S", "W", "T"}, 0, "0000000", 0, "1111111"},
  };
  for (const auto& c : cases) {
    // The reset comes first, so that the case's own starting values stand when applyCommandLine
    // runs.
    resetSettings();
    settings.previousWeek = c.settingsPeriod;
    setSelection(c.settingsSelection);
    // The program's name fills argv[0], as in main, and the options start at index 1.
    std::vector<const char*> argv = {"tarlox"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    applyCommandLine(static_cast<int>(argv.size()), argv.data());
    std::string shown;
    for (const char* a : c.arguments) shown += std::string(a) + " ";
    EXPECT_EQ(settings.previousWeek, c.expectedPeriod) << shown;
    EXPECT_EQ(selection(), c.expectedSelection) << shown;
  }
}

// A letter's position is its row: for i = 3, both "g" and "G" must find row 3, with site code 13
// and suffix 'g'. A market added to the table needs an entry in both lists here.
TEST(MarketTableTest, RowsAndLetters) {
  const char* letters = "atsgnmw";
  const int siteCodes[] = {0, 11, 12, 13, 31, 32, 99};
  for (int i = 0; i < kMarketCount; ++i) {
    char lower[2] = {letters[i], '\0'};
    char upper[2] = {static_cast<char>(letters[i] - 'a' + 'A'), '\0'};
    EXPECT_EQ(marketIndexForLetter(lower), i);
    EXPECT_EQ(marketIndexForLetter(upper), i);
    EXPECT_EQ(marketTable[i].siteCode, siteCodes[i]);
    EXPECT_EQ(marketTable[i].fileSuffix, i == 0 ? ' ' : letters[i]);
  }
  // "p" is an option but no market, and "tt" shows that the whole argument must match, not its
  // first letter.
  EXPECT_EQ(marketIndexForLetter("p"), -1);
  EXPECT_EQ(marketIndexForLetter(""), -1);
  EXPECT_EQ(marketIndexForLetter("tt"), -1);
}

}  // namespace
