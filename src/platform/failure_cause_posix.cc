/*
 * Sorts errno into the shared failure kinds and asks the system for a folder's identity and the
 * current path. lastFailureCause only fetches errno; failureCauseOf holds the whole mapping.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/platform.h"

namespace platform {

FailureCause failureCauseOf(unsigned long code) {
  switch (static_cast<int>(code)) {
    case EACCES:
    case EPERM:
      return FailureCause::kPermission;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return FailureCause::kNoSpace;
    case EROFS:
      return FailureCause::kReadOnly;
    case ENAMETOOLONG:
      return FailureCause::kNameTooLong;
    default:
      return FailureCause::kOther;
  }
}

FailureCause lastFailureCause() { return failureCauseOf(static_cast<unsigned long>(errno)); }

FolderIdentity folderIdentity(const char* path) {
  struct stat status {};
  // stat follows symbolic links, so a link to a folder gets the identity of the folder it leads
  // to.
  if (stat(path, &status) != 0 || !S_ISDIR(status.st_mode)) return {};
  return {true, static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

std::string currentFolder() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return "";
  return buffer;
}

}  // namespace platform
