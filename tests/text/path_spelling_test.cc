#include "text/path_spelling.h"

#include <gtest/gtest.h>

#include <string>

#include "support/page_generator.h"

namespace {

using textcode::endsWithPathSeparator;
using textcode::findPathSeparator;
using textcode::kPosixPathRules;
using textcode::kWindowsPathRules;
using textcode::PathRules;

// Where the first separator of a name lies and whether the name ends with
// one, under each host's rules. Windows names are Shift_JIS: 表, ソ and 能
// end in 0x5C, the backslash's byte, which is no separator there. POSIX
// names are bytes, UTF-8 as a rule, where a byte of Shift_JIS's lead range
// (式 ends in 0x8F, 月 in 0x88, 十 in 0x81) takes no separator after it
// into its character.
TEST(PathSpellingTest, SeparatorsAreFoundCharacterByCharacter) {
  struct Case {
    const char* rulesName;
    PathRules rules;
    const char* text;    // UTF-8; the name is its Shift_JIS under Windows rules
    int firstSeparator;  // its offset in the name's bytes; -1: none
    bool endsWithSeparator;
  };
  const Case cases[] = {
      // Windows: the last character decides, not the last byte.
      {"windows", kWindowsPathRules, "D:\\株価\\表", 2, false},
      {"windows", kWindowsPathRules, "D:\\株価\\ソ", 2, false},
      {"windows", kWindowsPathRules, "D:\\株価\\能", 2, false},
      {"windows", kWindowsPathRules, "D:\\株価\\表\\", 2, true},
      {"windows", kWindowsPathRules, "D:/株価/能/", 2, true},
      {"windows", kWindowsPathRules, "表", -1, false},
      {"windows", kWindowsPathRules, "ソ\\能", 2, false},
      {"windows", kWindowsPathRules, "能\\\\", 2, true},
      {"windows", kWindowsPathRules, "株価表\\", 6, true},
      {"windows", kWindowsPathRules, "D:\\quotes", 2, false},
      {"windows", kWindowsPathRules, "quotes/", 6, true},
      {"windows", kWindowsPathRules, "", -1, false},
      // POSIX: every byte stands alone; a backslash is part of a name.
      {"posix", kPosixPathRules, "株式/週次", 6, false},
      {"posix", kPosixPathRules, "株式/週次/", 6, true},
      {"posix", kPosixPathRules, "2026年6月/週足", 11, false},
      {"posix", kPosixPathRules, "/srv/株式/", 0, true},
      {"posix", kPosixPathRules, "十/", 3, true},
      {"posix", kPosixPathRules, "株価/表", 6, false},
      {"posix", kPosixPathRules, "株価\\表\\", -1, false},
      {"posix", kPosixPathRules, "", -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rulesName) + " " + c.text);
    const std::string name = c.rules.shiftJisNames ? utf8ToShiftJis(c.text) : c.text;
    const char* found = findPathSeparator(name.c_str(), c.rules);
    EXPECT_EQ(found == nullptr ? -1 : static_cast<int>(found - name.c_str()), c.firstSeparator);
    EXPECT_EQ(endsWithPathSeparator(name.c_str(), c.rules), c.endsWithSeparator);
  }
}

}  // namespace
