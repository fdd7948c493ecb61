/*
 * Sorts Windows error codes into the shared failure kinds, with errno as a second source, and
 * looks at folders through the wide calls. Paths turn from host text to UTF-16 on the way in and
 * back on the way out; one that cannot be converted gives the empty result.
 */
#include <cerrno>
#include <string>

// clang-format off
#include "platform/platform.h"  // brings winsock2.h, which must precede windows.h
#include <windows.h>
#include "platform/wide_text_win32.h"
// clang-format on

namespace platform {

namespace {
// Not in every SDK's headers.
constexpr unsigned long kDiskQuotaExceeded = 1295;  // ERROR_DISK_QUOTA_EXCEEDED
}  // namespace

FailureCause failureCauseOf(unsigned long code) {
  switch (code) {
    case ERROR_ACCESS_DENIED:
      return FailureCause::kPermission;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kDiskQuotaExceeded:
      return FailureCause::kNoSpace;
    case ERROR_WRITE_PROTECT:
      return FailureCause::kReadOnly;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
      return FailureCause::kNameTooLong;
    default:
      return FailureCause::kOther;
  }
}

// The C run time's own calls (a write through a FILE) leave their errno as
// well; the system's code says more, so it comes first.
FailureCause lastFailureCause() {
  FailureCause cause = failureCauseOf(GetLastError());
  if (cause != FailureCause::kOther) return cause;
  switch (errno) {
    case EACCES:
      return FailureCause::kPermission;
    case ENOSPC:
      return FailureCause::kNoSpace;
    case EROFS:
      return FailureCause::kReadOnly;
    case ENAMETOOLONG:
      return FailureCause::kNameTooLong;
    default:
      return FailureCause::kOther;
  }
}

FolderIdentity folderIdentity(const char* path) {
  std::wstring name;
  if (!widePath(path, &name)) return {};
  // Access 0 asks for neither reading nor writing, which is enough to query attributes.
  // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS.
  HANDLE handle = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  BY_HANDLE_FILE_INFORMATION information;
  bool read = GetFileInformationByHandle(handle, &information) != 0;
  CloseHandle(handle);
  if (!read || (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return {};
  // The cast comes before the shift because the halves are 32 bits wide: high 1 and low 2 give
  // 0x100000002.
  return {true, information.dwVolumeSerialNumber,
          (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

std::string currentFolder() {
  // With no buffer the call returns the room needed, NUL included; with one that suffices, the
  // length without it. For C:\ab that is 6, then 5, so a length of 6 or more means the folder
  // changed to a longer path in between.
  DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return "";
  std::wstring buffer(needed, L'\0');
  DWORD length = GetCurrentDirectoryW(needed, buffer.data());
  std::string folder;
  if (length == 0 || length >= needed || !hostTextFromWide(buffer.data(), length, &folder)) return "";
  return folder;
}

}  // namespace platform
