// Temporary output files on Windows, checked against what other handles,
// as another run's would be, can and cannot do to them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/temp_dir.h"

// clang-format off
#include <windows.h>
// clang-format on

namespace {

// Whether some other handle could open `path` for deletion right now.
bool deletableByAnother(const std::string& path) {
  HANDLE handle = CreateFileA(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  CloseHandle(handle);
  return true;
}

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  platform::forEachFileIn((folder + "/").c_str(), [&](const char* name) { names.push_back(name); });
  return names;
}

TEST(UniqueFileWindowsTest, NamesTakenAlreadyArePassedOver) {
  TempDir dir;
  const std::string prefix = dir.file(".x.");
  const std::string pid = std::to_string(GetCurrentProcessId());
  dir.write(".x." + pid + "-0", "another's");
  char name[platform::kPathLimit];

  FILE* file = platform::createUniqueFile(prefix.c_str(), name, sizeof name);

  ASSERT_NE(file, nullptr);
  EXPECT_EQ(std::string(name), prefix + pid + "-1");
  platform::discardUniqueFile(file, name);
  EXPECT_EQ(dir.fileNames(), std::vector<std::string>{".x." + pid + "-0"});
  EXPECT_EQ(dir.read(".x." + pid + "-0"), "another's");
}

// From the moment it is made until it has its final name, no other handle
// can delete or move the file; once committed, it is held no longer.
TEST(UniqueFileWindowsTest, CommitRenamesTheFileWhileNoOtherHandleCanTakeIt) {
  TempDir dir;
  dir.write("target.csv", "old");
  const std::string target = dir.file("target.csv");
  char name[platform::kPathLimit];
  bool heldAfterCreate = false;
  FILE* file = platform::createUniqueFile(dir.file(".x.").c_str(), name, sizeof name,
                                          [&] { heldAfterCreate = !deletableByAnother(name); });
  ASSERT_NE(file, nullptr);
  ASSERT_GE(std::fputs("new\r\n", file), 0);
  bool heldBeforeMove = false;

  ASSERT_EQ(platform::commitUniqueFile(file, name, target.c_str(),
                                       [&] {
                                         heldBeforeMove = !deletableByAnother(name);
                                         EXPECT_EQ(platform::removeFileUnlessInUse(name), -1);
                                         EXPECT_FALSE(
                                             MoveFileExA(name, dir.file("elsewhere").c_str(), 0));
                                         EXPECT_EQ(dir.read("target.csv"), "old");
                                       }),
            0);

  EXPECT_TRUE(heldAfterCreate);
  EXPECT_TRUE(heldBeforeMove);
  EXPECT_EQ(dir.fileNames(), std::vector<std::string>{"target.csv"});
  EXPECT_EQ(dir.read("target.csv"), "new\r\n");
  EXPECT_TRUE(deletableByAnother(target));
}

// Names are UTF-8, whatever the ANSI code page, and go to the system as
// UTF-16: one Shift_JIS cannot hold (𠮷) and one whose Shift_JIS ends in
// the backslash's byte (能) come out as written. A relative one starts at
// the current folder, as for every other file call of the program.
TEST(UniqueFileWindowsTest, CommitToAJapaneseNameInTheCurrentFolder) {
  TempDir dir;
  wchar_t home[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, home), 0u);
  ASSERT_EQ(platform::changeDirectory(dir.path().c_str()), 0);
  const std::string target = "テスト能𠮷.csv";
  char name[platform::kPathLimit];
  FILE* file = platform::createUniqueFile(".x.", name, sizeof name);
  int committed = -1;
  if (file != nullptr) {
    std::fputs("\x83\x52\x81\x5B\x83\x68\r\n", file);
    committed = platform::commitUniqueFile(file, name, target.c_str());
  }
  std::string contents;
  const int read = platform::readWholeFile(target.c_str(), &contents);
  ASSERT_NE(SetCurrentDirectoryW(home), 0);

  ASSERT_NE(file, nullptr);
  EXPECT_EQ(committed, 0);
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{target});
  EXPECT_EQ(read, 0);
  EXPECT_EQ(contents, "\x83\x52\x81\x5B\x83\x68\r\n");
  // The system has the name itself, not one of the code page's.
  const std::string full = dir.path() + "/" + target;
  std::wstring wide(full.size() + 1, L'\0');
  wide.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, full.c_str(), -1, wide.data(),
                                                      static_cast<int>(wide.size()))));
  EXPECT_NE(wide.find(L"\u30C6\u30B9\u30C8\u80FD\xD842\xDFB7.csv"), std::wstring::npos);
  EXPECT_NE(GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES);
}

// Another process has the final file open and lets no one delete it, so it
// cannot be replaced: the commit fails, and both files end as they must.
TEST(UniqueFileWindowsTest, CommitOverAFileHeldOpenFailsAndRemovesTheTemporaryFile) {
  TempDir dir;
  dir.write("target.csv", "old");
  const std::string target = dir.file("target.csv");
  HANDLE reader = CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  char name[platform::kPathLimit];
  FILE* file = platform::createUniqueFile(dir.file(".x.").c_str(), name, sizeof name);
  int committed = 0;
  if (file != nullptr) {
    std::fputs("new", file);
    committed = platform::commitUniqueFile(file, name, target.c_str());
  }
  CloseHandle(reader);

  ASSERT_NE(file, nullptr);
  EXPECT_EQ(committed, -1);
  EXPECT_EQ(dir.fileNames(), std::vector<std::string>{"target.csv"});
  EXPECT_EQ(dir.read("target.csv"), "old");
}

TEST(UniqueFileWindowsTest, DiscardRemovesTheFile) {
  TempDir dir;
  char name[platform::kPathLimit];
  FILE* file = platform::createUniqueFile(dir.file(".x.").c_str(), name, sizeof name);
  ASSERT_NE(file, nullptr);
  std::fputs("half", file);
  platform::discardUniqueFile(file, name);
  EXPECT_TRUE(dir.fileNames().empty());
}

}  // namespace
