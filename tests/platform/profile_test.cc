#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "support/temp_dir.h"

namespace {

struct TextCase {
  const char* file;
  const char* section;
  const char* key;
  const char* expected;
};

class ProfileTest : public ::testing::Test {
 protected:
  std::string readText(const std::string& contents, const char* section, const char* key,
                       const char* defaultText = "DEFAULT", int capacity = 260) {
    dir_.write("settings.ini", contents);
    std::string path = dir_.file("settings.ini");
    char out[300];
    int length =
        platform::readProfileString(section, key, defaultText, out, capacity, path.c_str());
    EXPECT_EQ(length, static_cast<int>(std::string(out).size()));
    return out;
  }
  uint32_t readInt(const std::string& contents, const char* key, int defaultValue = 0) {
    dir_.write("settings.ini", contents);
    std::string path = dir_.file("settings.ini");
    return platform::readProfileInt("Control", key, defaultValue, path.c_str());
  }
  TempDir dir_;
};

TEST_F(ProfileTest, TextValuesFollowTheWindowsReader) {
  const TextCase cases[] = {
      {"[Path]\ncsvout=/data/quotes/\n", "Path", "csvout", "/data/quotes/"},
      // Section and key names match without regard to case.
      {"[path]\nCSVOUT=/a\n", "Path", "csvout", "/a"},
      // Blanks around names and values are trimmed; CR LF lines work.
      {"  [ Path ]  \r\n  csvout  =  /a b  \r\n", "Path", "csvout", "/a b"},
      {"[Path]\ncsvout=\t/tabbed\t\n", "Path", "csvout", "/tabbed"},
      // The first matching section and key win.
      {"[Path]\ncsvout=/first\ncsvout=/second\n[Path]\ncsvout=/third\n", "Path", "csvout",
       "/first"},
      {"[Path]\nother=1\n[Path]\ncsvout=/later-section\n", "Path", "csvout", "DEFAULT"},
      // Comment lines are skipped.
      {"[Path]\n;csvout=/commented\ncsvout=/real\n", "Path", "csvout", "/real"},
      {"[Path]\n  ; csvout=/commented\n", "Path", "csvout", "DEFAULT"},
      // One pair of quotes is removed.
      {"[Config]\nperiod=\"last\"\n", "Config", "period", "last"},
      {"[Config]\nperiod='last'\n", "Config", "period", "last"},
      {"[Config]\nperiod=\"\"last\"\"\n", "Config", "period", "\"last\""},
      {"[Config]\nperiod=\"last'\n", "Config", "period", "\"last'"},
      {"[Config]\nperiod=\"\n", "Config", "period", "\""},
      // Present but empty: an empty text, not the default.
      {"[Path]\ncsvout=\n", "Path", "csvout", ""},
      {"[Path]\ncsvout=   \n", "Path", "csvout", ""},
      // Missing key or section: the default.
      {"[Path]\nother=1\n", "Path", "csvout", "DEFAULT"},
      {"[Config]\ncsvout=/wrong-section\n", "Path", "csvout", "DEFAULT"},
      {"csvout=/no-section\n", "Path", "csvout", "DEFAULT"},
      {"", "Path", "csvout", "DEFAULT"},
      // A key must be the whole name before the equals sign.
      {"[Market]\nprimes=on\nprime2=on\n", "Market", "prime", "DEFAULT"},
      // Only the first equals sign splits.
      {"[Site]\nhost=a=b\n", "Site", "host", "a=b"},
      // The last line need not end with a line break.
      {"[Site]\nhost=last-line", "Site", "host", "last-line"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(readText(c.file, c.section, c.key), c.expected) << c.file;
  }
}

TEST_F(ProfileTest, MissingFileGivesTheDefault) {
  char out[32];
  EXPECT_EQ(platform::readProfileString("Path", "csvout", "fallback", out, sizeof out,
                                        dir_.file("absent.ini").c_str()),
            8);
  EXPECT_STREQ(out, "fallback");
  EXPECT_EQ(platform::readProfileString("Path", "csvout", "fallback", out, sizeof out, ""), 8);
  EXPECT_EQ(platform::readProfileInt("Control", "SleepTime", 7, dir_.file("absent.ini").c_str()),
            7u);
}

TEST_F(ProfileTest, LongValuesAreCutToTheBuffer) {
  EXPECT_EQ(readText("[Path]\ncsvout=abcdefghij\n", "Path", "csvout", "", 5), "abcd");
  EXPECT_EQ(readText("[Path]\n", "Path", "csvout", "0123456789", 4), "012");
}

TEST_F(ProfileTest, IntegersTakeLeadingDigitsAsUnsigned) {
  struct IntCase {
    const char* value;
    uint32_t expected;
  } cases[] = {
      {"3000", 3000u},
      {"  42  ", 42u},
      {"+7", 7u},
      {"12abc", 12u},
      {"abc", 0u},
      {"", 0u},
      {"-1", 4294967295u},
      {"-300", 4294966996u},
      {"4294967295", 4294967295u},
      {"007", 7u},
      {"1 2", 1u},
      {"\"15\"", 15u},
      {"99999999999", 4294967295u},  // no wrap into a small, valid-looking number
      {"-99999999999", 2147483648u},
  };
  for (const IntCase& c : cases) {
    EXPECT_EQ(readInt(std::string("[Control]\nSleepTime=") + c.value + "\n", "SleepTime"),
              c.expected)
        << c.value;
  }
  EXPECT_EQ(readInt("[Control]\n", "SleepTime", 0), 0u);
  EXPECT_EQ(readInt("[control]\nsleeptime=5\n", "SleepTime", 0), 5u);
}

}  // namespace
