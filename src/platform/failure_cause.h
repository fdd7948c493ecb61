// Why a call of the host's failed, in the few kinds a user can act on, and
// the identity of a folder, so that one the program made can be told from
// one that took its name.
#ifndef TARLOX_PLATFORM_FAILURE_CAUSE_H_
#define TARLOX_PLATFORM_FAILURE_CAUSE_H_

#include <cstdint>
#include <string>

namespace platform {

enum class FailureCause : int32_t {
  kOther,        // anything else, or nothing the system said
  kPermission,   // the user may not write there
  kNoSpace,      // the disk (or the user's quota on it) is full
  kReadOnly,     // the medium or the file system is read-only
  kNameTooLong,  // the name, or a part of it, is longer than the system takes
};

// What the host's last failed call said (errno, or GetLastError() on
// Windows). Asked for right after the failure: any later call may change it.
FailureCause lastFailureCause();
// The same for a code of the host's own (an errno value, or a Windows error
// code), for tests.
FailureCause failureCauseOf(unsigned long code);

// The folder `path` as the system tells it apart from every other: the
// device and file number. Empty when it is no folder or cannot be looked at.
struct FolderIdentity {
  bool known = false;
  uint64_t device = 0;
  uint64_t number = 0;
  bool operator==(const FolderIdentity&) const = default;
};
FolderIdentity folderIdentity(const char* path);
// The current folder's full path, without a separator at its end (but for
// a root); empty when it cannot be had.
std::string currentFolder();

}  // namespace platform

#endif  // TARLOX_PLATFORM_FAILURE_CAUSE_H_
