#include <gtest/gtest.h>

#include <string>

#include "config/profile.h"
#include "config/profile_cases.h"
#include "platform/convert.h"
#include "support/temp_dir.h"

namespace {

class ProfileTest : public ::testing::Test {
 protected:
  // The value as the host's calls get it; "(refused)" when it has no such
  // form.
  std::string readText(const std::string& contents, const char* section, const char* key,
                       const char* defaultText = "DEFAULT", int capacity = 260) {
    dir_.write("settings.ini", contents);
    Profile profile = loadProfile(dir_.file("settings.ini").c_str());
    char out[300];
    int length = readProfileString(profile, section, key, defaultText, out, capacity);
    if (length < 0) {
      EXPECT_STREQ(out, "");
      return "(refused)";
    }
    EXPECT_EQ(length, static_cast<int>(std::string(out).size()));
    return out;
  }
  uint32_t readInt(const std::string& contents, const char* key, int defaultValue = 0) {
    dir_.write("settings.ini", contents);
    Profile profile = loadProfile(dir_.file("settings.ini").c_str());
    return readProfileInt(profile, "Control", key, defaultValue);
  }
  TempDir dir_;
};

TEST_F(ProfileTest, TextValuesFollowTheWindowsReader) {
  for (const ProfileTextCase& c : kProfileTextCases) {
    // The Windows reader's bytes, as host text: Shift_JIS made UTF-8 on
    // Windows, the bytes themselves on POSIX.
    std::string expected;
    ASSERT_TRUE(platform::hostTextFromAnsiFile(c.expected, &expected)) << c.file;
    EXPECT_EQ(readText(std::string(c.file), c.section, c.key), expected) << c.file;
  }
}

TEST_F(ProfileTest, Utf16FilesAreReadInBothByteOrders) {
  for (bool bigEndian : {false, true}) {
    for (const ProfileUtf16Case& c : kProfileUtf16Cases) {
      const char* expected = c.utf8;
      EXPECT_EQ(readText(utf16File(c.text, bigEndian), c.section, c.key),
                expected != nullptr ? expected : "(refused)")
          << "row " << &c - kProfileUtf16Cases << (bigEndian ? ", big endian" : ", little endian");
    }
  }
}

TEST_F(ProfileTest, OddLastByteOfAUtf16FileIsDropped) {
  for (bool bigEndian : {false, true}) {
    EXPECT_EQ(readText(utf16File(u"[Path]\r\ncsvout=odd", bigEndian) + "A", "Path", "csvout"),
              "odd");
    EXPECT_EQ(
        readText(utf16File(u"[Path]\r\ncsvout=odd\r\n", bigEndian) + "\x8A", "Path", "csvout"),
        "odd");
  }
}

TEST_F(ProfileTest, MissingFileGivesTheDefault) {
  char out[32];
  for (const std::string& path : {dir_.file("absent.ini"), std::string(), dir_.path()}) {
    Profile profile = loadProfile(path.c_str());
    EXPECT_EQ(readProfileString(profile, "Path", "csvout", "fallback", out, sizeof out), 8)
        << path;
    EXPECT_STREQ(out, "fallback");
    EXPECT_EQ(readProfileInt(profile, "Control", "SleepTime", 7), 7u) << path;
  }
}

TEST_F(ProfileTest, LongValuesAreCutToTheBuffer) {
  EXPECT_EQ(readText("[Path]\ncsvout=abcdefghij\n", "Path", "csvout", "", 5), "abcd");
  EXPECT_EQ(readText("[Path]\n", "Path", "csvout", "0123456789", 4), "012");
}

TEST_F(ProfileTest, IntegersTakeLeadingDigitsAsUnsigned) {
  for (const ProfileIntCase& c : kProfileIntCases) {
    std::string file = "[Control]\n";
    if (c.value != nullptr) file += std::string("SleepTime=") + c.value + "\n";
    EXPECT_EQ(readInt(file, "SleepTime", c.defaultValue), c.expected)
        << (c.value ? c.value : "(none)");
  }
  EXPECT_EQ(readInt("[control]\nsleeptime=5\n", "SleepTime", 0), 5u);
  for (bool bigEndian : {false, true}) {
    EXPECT_EQ(readInt(utf16File(u"[Control]\r\nSleepTime=1234\r\n", bigEndian), "SleepTime"),
              1234u);
  }
  // A NUL byte ends the value; with nothing before it, it is empty.
  EXPECT_EQ(readInt(std::string(bytesOf("[Control]\nSleepTime=12\0"
                                        "34\n")),
                    "SleepTime"),
            12u);
  EXPECT_EQ(readInt(std::string(bytesOf("[Control]\nSleepTime=\0"
                                        "34\n")),
                    "SleepTime", 9),
            9u);
  // A line with no name, or the start of the name, is not the key.
  EXPECT_EQ(readInt("[Control]\n=7\n", "SleepTime", 3), 3u) << "=7 answered for SleepTime";
  EXPECT_EQ(readInt("[Control]\nSleep=7\n", "SleepTime", 3), 3u) << "Sleep answered for SleepTime";
}

}  // namespace
