/*
 * Checks how arguments change the global settings and the market selection, which arguments are
 * refused and in what words, and whether the help and the manual list the same arguments as
 * kArgumentForms. Several tests are tables of cases run in a loop, with the arguments put behind a
 * program name as main would receive them. The selection is written and read as a string of 0s and
 * 1s, one for each market row. For the lists, one helper parses the help lines and another the
 * manual page, both through the same word splitter, and the results are compared sorted.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/console_texts.h"

#include "config/market_table.h"
#include "config/settings.h"
#include "support/page_generator.h"

namespace {

// The digits follow the table's row order, which is that of the letters "atsgnmw": "0110000" means
// that t and s are selected.
std::string selection() {
  std::string flags;
  for (const MarketEntry& entry : marketTable) flags += entry.selected ? '1' : '0';
  return flags;
}

// `flags` must hold at least kMarketCount characters. Each row is overwritten, so nothing of an
// earlier case's selection stays.
void setSelection(const char* flags) {
  for (int i = 0; i < kMarketCount; ++i) marketTable[i].selected = flags[i] == '1';
}

// The first market letter drops the selection from the settings and later ones add to it:
// "0110000" with t gives "0100000", and w with t gives "0100001". Arguments that name no market,
// such as p or x, leave the selection alone.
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
    // The settings are global, so without this a period switched on by one case would leak into
    // the next.
    resetSettings();
    settings.previousWeek = c.settingsPeriod;
    setSelection(c.settingsSelection);
    std::vector<const char*> argv = {"tarlox"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    applyCommandLine(static_cast<int>(argv.size()), argv.data());
    std::string shown;
    for (const char* a : c.arguments) shown += std::string(a) + " ";
    EXPECT_EQ(settings.previousWeek, c.expectedPeriod) << shown;
    EXPECT_EQ(selection(), c.expectedSelection) << shown;
  }
}

// The result holds the same pointers as `arguments`, not copies, so the strings must outlive it.
std::vector<const char*> argvOf(const std::vector<const char*>& arguments) {
  std::vector<const char*> argv = {"tarlox"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

// The quotes make an empty argument visible in a failure message.
std::string shownArguments(const std::vector<const char*>& arguments) {
  std::string shown = "{";
  for (const char* a : arguments) shown += std::string("\"") + a + "\" ";
  return shown + "}";
}

// What the console says of each argument the program does not know, then
// the help's usage line and where the list is; nothing when all are known.
TEST(CommandLineTest, ArgumentsItDoesNotKnowAreRefusedByName) {
  const std::string usage = "使用方法：Tarlox [option1] [option2] ...\n引数の一覧は -h で表示します\n";
  // The hint about blanks comes only when each character would be known alone: "PtW" gets it, "tx"
  // does not. Control characters are shown as "?", so an argument cannot steer the console.
  struct Case {
    std::vector<const char*> arguments;
    std::string refused;  // UTF-8; empty: none refused
  } cases[] = {
      {{}, ""},
      {{"t", "S", "p", "W"}, ""},
      {{"x"}, "引数「x」は使えません\n"},
      {{"t", "x"}, "引数「x」は使えません\n"},
      {{"x", "t", "--verbose"}, "引数「x」は使えません\n引数「--verbose」は使えません\n"},
      {{"gs"}, "引数「gs」は使えません（文字は1つずつ空白で区切ります: g s）\n"},
      {{"PtW"}, "引数「PtW」は使えません（文字は1つずつ空白で区切ります: P t W）\n"},
      {{"tt"}, "引数「tt」は使えません（文字は1つずつ空白で区切ります: t t）\n"},
      {{"tx"}, "引数「tx」は使えません\n"},
      {{""}, "引数「」は使えません\n"},
      {{"-check"}, "引数「-check」は使えません\n"},
      {{"-t"}, "引数「-t」は使えません\n"},
      {{"/t"}, "引数「/t」は使えません\n"},
      {{"-v"}, "引数「-v」は使えません\n"},
      {{"--HELP"}, "引数「--HELP」は使えません\n"},
      {{"-H"}, "引数「-H」は使えません\n"},
      {{"/h"}, "引数「/h」は使えません\n"},
      {{"x\x1b[2J\ny"}, "引数「x?[2J?y」は使えません\n"},
      // The help words: help alone, passed over beside other arguments.
      {{"?"}, ""},
      {{"?", "t"}, ""},
      {{"t", "/?"}, ""},
      {{"-h", "p"}, ""},
      {{"s", "--help"}, ""},
      // The check and the version, in any case as Windows takes options.
      {{"/check", "t"}, ""},
      {{"--CHECK"}, ""},
      {{"/Check", "x"}, "引数「x」は使えません\n"},
      {{"--version"}, ""},
      {{"-V"}, ""},
      {{"/VERSION"}, ""},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv = argvOf(c.arguments);
    // The usage text follows once after all refusals, however many there are. The expected text is
    // converted because the message is in Shift_JIS.
    EXPECT_EQ(refusalOfArguments(static_cast<int>(argv.size()), argv.data()),
              c.refused.empty() ? "" : utf8ToShiftJis(c.refused + usage))
        << shownArguments(c.arguments);
  }
}

TEST(CommandLineTest, EveryListedFormIsKnownAndTheLettersInEitherCase) {
  for (const char* form : kArgumentForms) {
    EXPECT_TRUE(isKnownArgument(form)) << form;
    // Only single letters are tried in upper case. Words are left out since case can matter there:
    // -V is known but -v is refused.
    if (std::string(form).size() == 1 && form[0] >= 'a' && form[0] <= 'z') {
      const char upper[2] = {static_cast<char>(form[0] - 'a' + 'A'), '\0'};
      EXPECT_TRUE(isKnownArgument(upper)) << upper;
    }
  }
}

TEST(CommandLineTest, VersionWordsAnywhere) {
  struct Case {
    std::vector<const char*> arguments;
    bool version;
  } cases[] = {
      {{}, false},          {{"--version"}, true},   {{"-V"}, true},
      {{"/version"}, true}, {{"--Version"}, true},   {{"t", "-V"}, true},
      {{"-v"}, false},      {{"--versions"}, false}, {{"version"}, false},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv = argvOf(c.arguments);
    EXPECT_EQ(isVersionRequest(static_cast<int>(argv.size()), argv.data()), c.version)
        << shownArguments(c.arguments);
  }
}

std::vector<std::string> sorted(std::vector<std::string> forms) {
  std::sort(forms.begin(), forms.end());
  return forms;
}

// Splits at any character of `separators`, which must not be empty. Separators in a row give no
// empty words.
std::vector<std::string> wordsOf(const std::string& text, const std::string& separators) {
  std::vector<std::string> words;
  std::string word;
  // The extra separator at the end flushes the last word, which would otherwise be lost.
  for (char c : text + separators[0]) {
    if (separators.find(c) == std::string::npos) {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

// The forms the help lists: each entry of a line that starts with the
// full-width blank is "forms : what", the forms parted by blanks and the
// entries by three; a form in Japanese ("市場指定なし") is no argument.
std::vector<std::string> helpForms() {
  std::vector<std::string> forms;
  // The bytes 0x81 0x40, the full-width blank in Shift_JIS, which is the encoding of the help
  // lines.
  const std::string indent = "\x81@";
  for (const char* line : text::kHelpLines) {
    std::string rest(line);
    if (rest.rfind(indent, 0) != 0) continue;
    rest = rest.substr(indent.size());
    // In "a b : X   c : Y" the first pass takes a and b, finds the three blanks at 7 and goes on
    // at 10, where c stands. An entry without " : " ends the line.
    for (size_t entry = 0; entry != std::string::npos;) {
      const size_t colon = rest.find(" : ", entry);
      if (colon == std::string::npos) break;
      for (const std::string& form : wordsOf(rest.substr(entry, colon - entry), " ")) {
        // The first byte of a full-width Shift_JIS character has its high bit set, so one such
        // character rules the form out.
        if (std::all_of(form.begin(), form.end(), [](char c) { return (c & 0x80) == 0; })) {
          forms.push_back(form);
        }
      }
      entry = rest.find("   ", colon);
      if (entry != std::string::npos) entry += 3;
    }
  }
  return forms;
}

// The forms the manual's synopsis lists, its roff taken off: the words
// between its brackets, bars and quotes, the program's name left out.
std::vector<std::string> synopsisForms() {
  std::ifstream file(std::string(TARLOX_SOURCE_DIR) + "/packaging/linux/tarlox.1");
  std::stringstream whole;
  whole << file.rdbuf();
  const std::string manual = whole.str();
  const size_t from = manual.find(".SH SYNOPSIS\n");
  const size_t to = manual.find("\n.SH ", from + 1);
  // A manual that cannot be opened reads as empty text and ends here too; the returned marker then
  // shows up in the failed comparison.
  if (from == std::string::npos || to == std::string::npos) return {"(no synopsis)"};
  std::vector<std::string> forms;
  for (std::string line : wordsOf(manual.substr(from, to - from), "\n")) {
    if (line.rfind(".SH", 0) == 0 || line == ".br") continue;
    // Drops the roff request and keeps its arguments. A request without arguments would keep its
    // name and count as a form, which is why .br is skipped above.
    if (line[0] == '.') line = line.substr(line.find(' ') + 1);
    for (const auto& [escape, plain] : {std::pair<std::string, std::string>{"\\-", "-"}, {"\\(aq", "'"}}) {
      // Each search starts again at the front; it ends because no replacement contains its own
      // escape.
      for (size_t at = line.find(escape); at != std::string::npos; at = line.find(escape)) {
        line.replace(at, escape.size(), plain);
      }
    }
    // Quotes and dots separate too, so an unescaped apostrophe and the dots of an ellipsis vanish
    // here.
    for (const std::string& word : wordsOf(line, " \"'[]|.")) {
      if (word != "tarlox") forms.push_back(word);
    }
  }
  return forms;
}

// The help and the manual's synopsis list each form the program takes,
// and no other, so that neither can fall behind the program.
TEST(CommandLineTest, TheHelpAndTheManualListEveryForm) {
  const std::vector<std::string> forms(std::begin(kArgumentForms), std::end(kArgumentForms));
  // Duplicates are not removed here, so a form that the help lists twice fails the test.
  EXPECT_EQ(sorted(helpForms()), sorted(forms));
  std::vector<std::string> synopsis = synopsisForms();
  // The letters stand in the synopsis once for a run and once for the check.
  std::sort(synopsis.begin(), synopsis.end());
  // std::unique removes only neighbours that are equal, so it relies on the sort before it.
  synopsis.erase(std::unique(synopsis.begin(), synopsis.end()), synopsis.end());
  EXPECT_EQ(synopsis, sorted(forms));
}

// Pins the row order, which the selection strings above depend on. Row 0 is the exception among
// the suffixes: its letter is a, but its suffix is a blank.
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
  // The option p is a known argument but no market, and a market is named by exactly one letter.
  EXPECT_EQ(marketIndexForLetter("p"), -1);
  EXPECT_EQ(marketIndexForLetter(""), -1);
  EXPECT_EQ(marketIndexForLetter("tt"), -1);
}

}  // namespace
