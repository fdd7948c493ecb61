// The same settings files read by the real Windows profile reader (Wine's,
// where this runs) and by ours, which stands in for it on every host.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/profile.h"
#include "config/profile_cases.h"
#include "platform/convert.h"
#include "support/temp_dir.h"

// clang-format off
#include <windows.h>
// clang-format on

namespace {

// The Windows reader wants a full path with a drive; the test folder has one.
std::string writeSettings(const TempDir& dir, const std::string& contents) {
  dir.write("settings.ini", contents);
  std::string path = dir.file("settings.ini");
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

TEST(ProfileWindowsTest, TextValuesEqualTheWindowsReaders) {
  TempDir dir;
  for (const ProfileTextCase& c : kProfileTextCases) {
    std::string path = writeSettings(dir, std::string(c.file));
    char windows[260];
    DWORD windowsLength = GetPrivateProfileStringA(c.section, c.key, "DEFAULT", windows,
                                                   sizeof windows, path.c_str());
    char ours[260];
    int ourLength = readProfileString(loadProfile(path.c_str()), c.section, c.key, "DEFAULT", ours,
                                      sizeof ours);
    EXPECT_EQ(std::string(windows, windowsLength), c.expected) << c.file;
    // Ours gives the same text as UTF-8, the form every path has inside.
    std::string windowsUtf8;
    ASSERT_TRUE(platform::utf8FromShiftJis(std::string(windows, windowsLength), &windowsUtf8))
        << c.file;
    EXPECT_EQ(std::string(ours, static_cast<size_t>(ourLength)), windowsUtf8) << c.file;
    EXPECT_EQ(static_cast<size_t>(ourLength), std::strlen(ours)) << c.file;
  }
}

TEST(ProfileWindowsTest, Utf16FilesEqualTheWindowsReaders) {
  TempDir dir;
  for (bool bigEndian : {false, true}) {
    for (const ProfileUtf16Case& c : kProfileUtf16Cases) {
      std::string path = writeSettings(dir, utf16File(c.text, bigEndian));
      char windows[260];
      DWORD windowsLength = GetPrivateProfileStringA(c.section, c.key, "DEFAULT", windows,
                                                     sizeof windows, path.c_str());
      char ours[260];
      int ourLength = readProfileString(loadProfile(path.c_str()), c.section, c.key, "DEFAULT",
                                        ours, sizeof ours);
      std::string shown = "row " + std::to_string(&c - kProfileUtf16Cases) +
                          (bigEndian ? ", big endian" : ", little endian");
      if (c.utf8 == nullptr) {
        EXPECT_EQ(ourLength, -1) << shown;
      } else {
        EXPECT_EQ(std::string(ours, static_cast<size_t>(ourLength)), c.utf8) << shown;
      }
      // The ANSI reader, in the code page 932 the unit tests run at.
      EXPECT_EQ(std::string(windows, windowsLength),
                c.windowsGives != nullptr ? c.windowsGives : c.shiftJis)
          << shown;
    }
  }
}

TEST(ProfileWindowsTest, IntegersEqualTheWindowsReadersButNeverWrap) {
  TempDir dir;
  for (const ProfileIntCase& c : kProfileIntCases) {
    std::string file = "[Control]\n";
    if (c.value != nullptr) file += std::string("SleepTime=") + c.value + "\n";
    std::string path = writeSettings(dir, file);
    uint32_t windows = GetPrivateProfileIntA("Control", "SleepTime", c.defaultValue, path.c_str());
    uint32_t ours =
        readProfileInt(loadProfile(path.c_str()), "Control", "SleepTime", c.defaultValue);
    const char* shown = c.value != nullptr ? c.value : "(none)";
    EXPECT_EQ(ours, c.expected) << shown;
    if (c.windowsWraps >= 0) {
      EXPECT_EQ(windows, static_cast<uint32_t>(c.windowsWraps)) << shown;
    } else {
      EXPECT_EQ(windows, ours) << shown;
    }
  }
}

}  // namespace
