// Why a call failed, as POSIX says it, in the kinds a user can act on; and
// the identity of a folder, whatever name reaches it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/platform.h"
#include "support/temp_dir.h"

namespace {

TEST(FailureCausePosixTest, EachErrnoOfAKind) {
  const struct {
    int code;
    platform::FailureCause cause;
  } cases[] = {
      {EACCES, platform::FailureCause::kPermission},
      {EPERM, platform::FailureCause::kPermission},
      {ENOSPC, platform::FailureCause::kNoSpace},
      {EDQUOT, platform::FailureCause::kNoSpace},
      {EROFS, platform::FailureCause::kReadOnly},
      {ENAMETOOLONG, platform::FailureCause::kNameTooLong},
      {EIO, platform::FailureCause::kOther},
      {EFBIG, platform::FailureCause::kOther},
      {ENOENT, platform::FailureCause::kOther},
      {0, platform::FailureCause::kOther},
  };
  // Each row is checked twice: the code passed in directly, then the same code picked up from
  // errno. The row with 0 shows that no error at all also counts as kOther.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(platform::failureCauseOf(static_cast<unsigned long>(c.code)), c.cause);
    // Set right before the call that reads it, since the expectation above may run library code
    // that changes errno.
    errno = c.code;
    EXPECT_EQ(platform::lastFailureCause(), c.cause);
  }
}

// A real failure: a name longer than a folder's entry may be.
TEST(FailureCausePosixTest, ANameTooLongAsTheSystemSaysIt) {
  TempDir dir;
  // 300 bytes is over the 255 that common file systems allow for one entry, while the whole path
  // stays far below the usual path limit.
  const std::string name = dir.file(std::string(300, 'n'));
  ASSERT_NE(platform::makeDirectory(name.c_str()), 0);
  EXPECT_EQ(platform::lastFailureCause(), platform::FailureCause::kNameTooLong);
}

TEST(FolderIdentityPosixTest, OneFolderByAnyNameAndNoOther) {
  TempDir dir;
  ASSERT_EQ(platform::makeDirectory(dir.file("a").c_str()), 0);
  ASSERT_EQ(platform::makeDirectory(dir.file("b").c_str()), 0);
  ASSERT_EQ(symlink(dir.file("a").c_str(), dir.file("link").c_str()), 0);
  dir.write("file", "x");
  const platform::FolderIdentity a = platform::folderIdentity(dir.file("a").c_str());
  EXPECT_TRUE(a.known);
  // The folder b has to exist for this name to resolve, because POSIX looks up b before it follows
  // the "..".
  EXPECT_EQ(platform::folderIdentity(dir.file("b/../a/.").c_str()), a);
  EXPECT_EQ(platform::folderIdentity(dir.file("link").c_str()), a);
  EXPECT_NE(platform::folderIdentity(dir.file("b").c_str()), a);
  // A name that exists but is no folder gives an unknown identity, just as a missing one does.
  EXPECT_FALSE(platform::folderIdentity(dir.file("file").c_str()).known);
  EXPECT_FALSE(platform::folderIdentity(dir.file("missing").c_str()).known);
}

TEST(FolderIdentityPosixTest, TheCurrentFolderByItsFullName) {
  TempDir dir;
  // The current folder belongs to the whole process, so it is kept here and restored before the
  // checks and before dir goes out of scope.
  const std::string before = platform::currentFolder();
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(platform::changeDirectory(dir.path().c_str()), 0);
  const std::string current = platform::currentFolder();
  platform::changeDirectory(before.c_str());
  // Identities are compared, not strings: if the temporary path runs through a symbolic link, the
  // system may report the current folder under its resolved name.
  EXPECT_EQ(platform::folderIdentity(current.c_str()), platform::folderIdentity(dir.path().c_str()));
  EXPECT_EQ(current.front(), '/');
  EXPECT_NE(current.back(), '/');
}

}  // namespace
