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

// Creating and opening are one step here, and the file cannot be deleted
// while it is open, so a clean-up has no moment in which to take it.
FILE* createUniqueFile(const char* prefix, char* name, int capacity,
                       const std::function<void()>& afterCreate) {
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
    if (afterCreate) afterCreate();
    FILE* file = _fdopen(fd, "wb");
    if (!file) {
      _close(fd);
      DeleteFileA(name);
    }
    return file;
  }
  return nullptr;
}

// The stream's handle shares no delete access, which is what keeps
// clean-ups away while it is open, and for the same reason MoveFileEx
// cannot move the file before it is closed.
int commitUniqueFile(FILE* file, const char* name, const char* to,
                     const std::function<void()>& beforeMove) {
  // A failed write (a full disk, say) must not pass for a complete file.
  bool written = std::fflush(file) == 0 && std::ferror(file) == 0;
  bool closed = std::fclose(file) == 0;
  if (written && closed) {
    if (beforeMove) beforeMove();
    if (replaceFile(name, to) == 0) return 0;
  }
  DeleteFileA(name);
  return -1;
}

// An open file cannot be deleted here, not even by the process that has it
// open.
void discardUniqueFile(FILE* file, const char* name) {
  std::fclose(file);
  DeleteFileA(name);
}

int forEachFileIn(const char* folder, const std::function<void(const char* name)>& visit) {
  // The ANSI calls take and give names in the system's code page, the same
  // Shift_JIS bytes the settings file holds.
  std::string pattern = std::string(folder) + "*";
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA(pattern.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : -1;
  do {
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) visit(entry.cFileName);
  } while (FindNextFileA(search, &entry));
  FindClose(search);
  return 0;
}

// A console gets the text as UTF-16, converted from code page 932, so that
// Japanese reads right whatever the console's own code page; anything else
// (a file, a pipe) gets the Shift_JIS bytes unchanged.
void consoleWrite(FILE* stream, const char* shiftJisText) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
    std::fflush(stream);
    int length = MultiByteToWideChar(932, 0, shiftJisText, -1, nullptr, 0);
    if (length > 1) {
      std::wstring wide(static_cast<size_t>(length), L'\0');
      MultiByteToWideChar(932, 0, shiftJisText, -1, wide.data(), length);
      DWORD written = 0;
      WriteConsoleW(handle, wide.data(), static_cast<DWORD>(length - 1), &written, nullptr);
    }
    return;
  }
  std::fputs(shiftJisText, stream);
  std::fflush(stream);
}

}  // namespace platform
