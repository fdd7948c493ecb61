// Process, file, folder, settings-file and console services on Windows.
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

// clang-format off
#include "platform/platform.h"  // brings winsock2.h, which must precede windows.h
#include <windows.h>
// clang-format on

namespace platform {

int executablePath(char* buffer, int capacity) {
  if (capacity <= 1) return 0;
  DWORD length = GetModuleFileNameA(nullptr, buffer, static_cast<DWORD>(capacity));
  if (length == 0 || length >= static_cast<DWORD>(capacity)) {
    buffer[0] = '\0';
    return 0;
  }
  return static_cast<int>(length);
}

void sleepMilliseconds(uint32_t milliseconds) { Sleep(milliseconds); }

int changeDrive(int driveNumber) { return _chdrive(driveNumber) == 0 ? 0 : -1; }

int changeDirectory(const char* path) { return _chdir(path) == 0 ? 0 : -1; }

int makeDirectory(const char* path) { return _mkdir(path) == 0 ? 0 : -1; }

int replaceFile(const char* from, const char* to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 0 : -1;
}

int removeFile(const char* path) { return DeleteFileA(path) ? 0 : -1; }

// A file that a live run holds open cannot be deleted: its stream shares no
// delete access.
int removeFileUnlessInUse(const char* path) { return removeFile(path); }

FILE* createUniqueFile(const char* prefix, char* name, int capacity) {
  // Names from the process id and a counter; creation is exclusive, so a
  // name that is taken is simply skipped.
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    int length = std::snprintf(name, static_cast<size_t>(capacity), "%s%lu-%u", prefix,
                               static_cast<unsigned long>(GetCurrentProcessId()), attempt);
    if (length < 0 || length >= capacity) return nullptr;
    int fd = _open(name, _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    FILE* file = _fdopen(fd, "wb");
    if (!file) {
      _close(fd);
      DeleteFileA(name);
    }
    return file;
  }
  return nullptr;
}

int readProfileString(const char* section, const char* key, const char* defaultText, char* out,
                      int capacity, const char* path) {
  if (capacity <= 0) return 0;
  return static_cast<int>(
      GetPrivateProfileStringA(section, key, defaultText, out, static_cast<DWORD>(capacity), path));
}

uint32_t readProfileInt(const char* section, const char* key, int defaultValue, const char* path) {
  return GetPrivateProfileIntA(section, key, defaultValue, path);
}

// The console's code page is 932 where this program is at home: the bytes
// go out as they are.
void consoleWrite(FILE* stream, const char* shiftJisText) {
  std::fputs(shiftJisText, stream);
  std::fflush(stream);
}

}  // namespace platform
