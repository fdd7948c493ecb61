#include "text/path_spelling.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using textcode::endsWithPathSeparator;
using textcode::findPathSeparator;
using textcode::kPosixPathRules;
using textcode::kWindowsPathRules;
using textcode::pathAsUsed;
using textcode::PathRules;

// Where the first separator of a name lies and whether the name ends with
// one, under each host's rules. Names are UTF-8 on both hosts: a byte of
// Shift_JIS's lead range (式 ends in 0x8F, 月 in 0x88, 十 in 0x81, あ in
// 0x82) takes no separator after it into its character, and 表, ソ and 能,
// whose Shift_JIS ends in the backslash's byte, hold none in UTF-8.
TEST(PathSpellingTest, SeparatorsAreFoundCharacterByCharacter) {
  struct Case {
    const char* rulesName;
    PathRules rules;
    const char* text;    // UTF-8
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
      {"windows", kWindowsPathRules, "ソ\\能", 3, false},
      {"windows", kWindowsPathRules, "能\\\\", 3, true},
      {"windows", kWindowsPathRules, "株価表\\", 9, true},
      {"windows", kWindowsPathRules, "D:\\quotes", 2, false},
      {"windows", kWindowsPathRules, "quotes/", 6, true},
      {"windows", kWindowsPathRules, "", -1, false},
      {"windows", kWindowsPathRules, "D:\\株式\\", 2, true},
      {"windows", kWindowsPathRules, "十\\月", 3, false},
      {"windows", kWindowsPathRules, "あ\\", 3, true},
      {"windows", kWindowsPathRules, "C:\\ツール\\𠮷\\", 2, true},
      {"windows", kWindowsPathRules, "𠮷\\é", 4, false},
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
    const std::string name = c.text;
    const char* found = findPathSeparator(name.c_str(), c.rules);
    EXPECT_EQ(found == nullptr ? -1 : static_cast<int>(found - name.c_str()), c.firstSeparator);
    EXPECT_EQ(endsWithPathSeparator(name.c_str(), c.rules), c.endsWithSeparator);
  }
}

// A place as the run uses it, so that messages name it so: the host's
// separators, one for a run of them (two stay two only at the start of a
// Windows name, a network path), the current drive before a leading one.
// A UTF-8 byte of Shift_JIS's lead range (あ ends in 0x82) takes no
// separator after it.
TEST(PathSpellingTest, APlaceIsSpelledAsTheRunUsesIt) {
  struct Case {
    const char* rulesName;
    PathRules rules;
    const char* text;  // UTF-8
    int drive;
    const char* used;
  };
  const Case cases[] = {
      {"windows", kWindowsPathRules, "\\quotes\\", 3, "C:\\quotes\\"},
      {"windows", kWindowsPathRules, "/quotes/weekly", 26, "Z:\\quotes\\weekly"},
      {"windows", kWindowsPathRules, "\\quotes\\", 0, "\\quotes\\"},
      {"windows", kWindowsPathRules, "C:/a//b/", 3, "C:\\a\\b\\"},
      {"windows", kWindowsPathRules, "C:\\\\x\\\\\\\\sub\\", 4, "C:\\x\\sub\\"},
      {"windows", kWindowsPathRules, "\\\\server\\share\\", 3, "\\\\server\\share\\"},
      {"windows", kWindowsPathRules, "//server//share", 3, "\\\\server\\share"},
      {"windows", kWindowsPathRules, "D:\\株価\\表\\\\", 3, "D:\\株価\\表\\"},
      {"windows", kWindowsPathRules, "D:/表/能", 3, "D:\\表\\能"},
      {"windows", kWindowsPathRules, "quotes//weekly", 3, "quotes\\weekly"},
      {"windows", kWindowsPathRules, "D:/あ//十/", 3, "D:\\あ\\十\\"},
      {"windows", kWindowsPathRules, "/𠮷//¥", 3, "C:\\𠮷\\¥"},
      {"windows", kWindowsPathRules, "", 3, ""},
      {"posix", kPosixPathRules, "//srv///株式//", 0, "/srv/株式/"},
      {"posix", kPosixPathRules, "/srv/a\\\\b/", 0, "/srv/a\\\\b/"},
      {"posix", kPosixPathRules, "quotes", 0, "quotes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rulesName) + " " + c.text);
    EXPECT_EQ(pathAsUsed(c.text, c.rules, c.drive), std::string(c.used));
  }
}

}  // namespace
