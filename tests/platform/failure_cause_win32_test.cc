// Why a call failed, as Windows says it, in the kinds a user can act on.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

// clang-format off
#include "platform/platform.h"  // brings winsock2.h, which must precede windows.h
#include <windows.h>
// clang-format on

#include "support/temp_dir.h"

namespace {

TEST(FailureCauseWin32Test, EachErrorOfAKind) {
  const struct {
    DWORD code;
    platform::FailureCause cause;
  } cases[] = {
      {ERROR_ACCESS_DENIED, platform::FailureCause::kPermission},
      {ERROR_DISK_FULL, platform::FailureCause::kNoSpace},
      {ERROR_HANDLE_DISK_FULL, platform::FailureCause::kNoSpace},
      {1295, platform::FailureCause::kNoSpace},  // ERROR_DISK_QUOTA_EXCEEDED
      {ERROR_WRITE_PROTECT, platform::FailureCause::kReadOnly},
      {ERROR_FILENAME_EXCED_RANGE, platform::FailureCause::kNameTooLong},
      {ERROR_BUFFER_OVERFLOW, platform::FailureCause::kNameTooLong},
      {ERROR_PATH_NOT_FOUND, platform::FailureCause::kOther},
      {ERROR_GEN_FAILURE, platform::FailureCause::kOther},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(platform::failureCauseOf(c.code), c.cause);
    errno = 0;
    SetLastError(c.code);
    EXPECT_EQ(platform::lastFailureCause(), c.cause);
  }
  // A write through the C run time leaves its own errno where the system
  // said nothing more.
  SetLastError(0);
  errno = ENOSPC;
  EXPECT_EQ(platform::lastFailureCause(), platform::FailureCause::kNoSpace);
}

TEST(FolderIdentityWin32Test, OneFolderByAnyNameAndNoOther) {
  TempDir dir;
  ASSERT_EQ(platform::makeDirectory(dir.file("a").c_str()), 0);
  ASSERT_EQ(platform::makeDirectory(dir.file("b").c_str()), 0);
  const platform::FolderIdentity a = platform::folderIdentity(dir.file("a").c_str());
  EXPECT_TRUE(a.known);
  EXPECT_EQ(platform::folderIdentity(dir.file("b\\..\\a\\.").c_str()), a);
  EXPECT_NE(platform::folderIdentity(dir.file("b").c_str()), a);
  EXPECT_FALSE(platform::folderIdentity(dir.file("missing").c_str()).known);
}

}  // namespace
