// Process, file, folder, settings-file and console services on Windows.
#include <direct.h>
#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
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

// Settings and their relative names stay beside the program on Windows.
std::string homeFolder() { return ""; }
std::string userConfigFolder() { return ""; }

void sleepMilliseconds(uint32_t milliseconds) { Sleep(milliseconds); }

int changeDrive(int driveNumber) { return _chdrive(driveNumber) == 0 ? 0 : -1; }

int currentDrive() { return _getdrive(); }

int changeDirectory(const char* path) { return _chdir(path) == 0 ? 0 : -1; }

int makeDirectory(const char* path) { return _mkdir(path) == 0 ? 0 : -1; }

int removeDirectory(const char* path) { return RemoveDirectoryA(path) ? 0 : -1; }

int replaceFile(const char* from, const char* to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 0 : -1;
}

int removeFile(const char* path) { return DeleteFileA(path) ? 0 : -1; }

int readWholeFile(const char* path, std::string* contents) {
  contents->clear();
  HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  char chunk[4096];
  DWORD got = 0;
  bool whole = true;
  while (true) {
    if (!ReadFile(handle, chunk, sizeof chunk, &got, nullptr)) {
      whole = false;
      break;
    }
    if (got == 0) break;
    contents->append(chunk, got);
  }
  CloseHandle(handle);
  if (!whole) contents->clear();
  return whole ? 0 : -1;
}

FileKind fileKindOf(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileKind::kMissing
                                                                           : FileKind::kUnreadable;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileKind::kNotRegular;
  HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FileKind::kUnreadable;
  // A pipe or a device (NUL, COM1) answers to a name too.
  bool onDisk = GetFileType(handle) == FILE_TYPE_DISK;
  CloseHandle(handle);
  return onDisk ? FileKind::kRegular : FileKind::kNotRegular;
}

int readFileInPieces(const char* path,
                     const std::function<bool(const char* bytes, size_t length)>& visit) {
  HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return -1;
  }
  std::unique_ptr<char[]> piece(new char[kReadPieceBytes]);
  int result = 0;
  while (true) {
    DWORD got = 0;
    if (!ReadFile(handle, piece.get(), static_cast<DWORD>(kReadPieceBytes), &got, nullptr)) {
      result = -1;
      break;
    }
    if (got == 0 || !visit(piece.get(), got)) break;
  }
  CloseHandle(handle);
  return result;
}

// A handle with append access but no write access writes only at the end
// of the file, wherever another writer has left it, and one WriteFile goes
// in whole: two processes appending at once never mix their bytes. Not
// every implementation of the calls makes that one step (Wine finds the end
// and writes there as two), so appenders also take turns: each holds an
// exclusive lock on one byte far past any end for its write, which another
// appender's lock waits for. Readers are not held up: nothing they read is
// locked.
int appendToFile(const char* path, const char* bytes, size_t length) {
  if (length > MAXDWORD) return -1;
  // Read access besides append, as locking asks for; still no write access,
  // so the bytes can only go at the end.
  HANDLE handle = CreateFileA(path, FILE_APPEND_DATA | GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  // Only a file on a disk is a log: a pipe, the console (CON) or a device
  // (NUL, COM1) is refused at once.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return -1;
  }
  OVERLAPPED turn{};
  turn.Offset = 0xFFFFFFFEu;
  turn.OffsetHigh = 0x7FFFFFFFu;
  bool locked = LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &turn) != 0;
  LARGE_INTEGER before{};
  bool sized = GetFileSizeEx(handle, &before) != 0;
  DWORD written = 0;
  bool whole = WriteFile(handle, bytes, static_cast<DWORD>(length), &written, nullptr) != 0 &&
               written == length;
  if (!whole && written > 0 && sized) {
    // Half a block (a disk that filled) would leave the next run's block
    // after a torn one: the file goes back to its size before this one,
    // unless another run has added to it meanwhile.
    // The appending handle may only add; a second one may set the end.
    LARGE_INTEGER after{};
    if (GetFileSizeEx(handle, &after) != 0 && after.QuadPart == before.QuadPart + written) {
      HANDLE sizer = CreateFileA(path, FILE_WRITE_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (sizer != INVALID_HANDLE_VALUE) {
        FILE_END_OF_FILE_INFO end{};
        end.EndOfFile = before;
        SetFileInformationByHandle(sizer, FileEndOfFileInfo, &end, sizeof end);
        CloseHandle(sizer);
      }
    }
  }
  if (locked) UnlockFileEx(handle, 0, 1, 0, &turn);
  bool closed = CloseHandle(handle) != 0;
  return whole && closed ? 0 : -1;
}

int tryAppendingTo(const char* path) {
  HANDLE handle = CreateFileA(path, FILE_APPEND_DATA | GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return -1;
    // Made only to learn that it can be: gone again when closed.
    handle = CreateFileA(path, FILE_APPEND_DATA | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE,
                         nullptr);
    if (handle == INVALID_HANDLE_VALUE) return -1;
    return CloseHandle(handle) != 0 ? 0 : -1;
  }
  bool regular = GetFileType(handle) == FILE_TYPE_DISK;
  CloseHandle(handle);
  return regular ? 0 : -1;
}

// A file that a live run holds open cannot be deleted: its stream shares no
// delete access.
int removeFileUnlessInUse(const char* path) { return removeFile(path); }

namespace {

// Asks the system to delete the file when `handle`, the last one open on it,
// is closed. Deleting through the handle rather than by name never reaches
// a file that is not this one. False when the mark could not be set.
bool markForDeletion(HANDLE handle) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof disposition) != 0;
}

HANDLE handleOf(FILE* file) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))); }

// Gives the file open on `handle` the name `to` (ANSI code page), replacing
// a file of that name. The handle is what has the file, so the move cannot
// reach another: not even a clean-up can take the file away before it.
bool renameOpenFile(HANDLE handle, const char* to) {
  int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, to, -1, nullptr, 0);
  if (length <= 1) return false;
  std::wstring wide(static_cast<size_t>(length), L'\0');
  if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, to, -1, wide.data(), length) != length) {
    return false;
  }
  // A name relative to the current folder is made full here, as the ANSI
  // file calls would take it, so that no layer below reads it otherwise.
  DWORD fullLength = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (fullLength == 0) return false;
  std::wstring full(fullLength, L'\0');
  fullLength =
      GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (fullLength == 0 || fullLength >= full.size()) return false;
  const size_t nameBytes = fullLength * sizeof(WCHAR);

  // The name runs on past the end of the structure; its last place already
  // counts in sizeof and holds the terminating NUL.
  const size_t size = sizeof(FILE_RENAME_INFO) + nameBytes;
  std::unique_ptr<void, decltype(&std::free)> buffer(std::calloc(1, size), &std::free);
  if (!buffer) return false;
  auto* rename = static_cast<FILE_RENAME_INFO*>(buffer.get());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(nameBytes);
  std::memcpy(rename->FileName, full.c_str(), nameBytes + sizeof(WCHAR));
  return SetFileInformationByHandle(handle, FileRenameInfo, rename, static_cast<DWORD>(size)) != 0;
}

// Removes a file of createUniqueFile's, open as `file`, and closes it.
void closeAndRemove(FILE* file, const char* name) {
  bool marked = markForDeletion(handleOf(file));
  std::fclose(file);
  // Deleting by name after the close is the fallback: the name is still
  // this run's own, as no other live process makes names with this
  // process's id.
  if (!marked) DeleteFileA(name);
}

}  // namespace

// The file is made and opened in one step and shares no delete access, so
// for as long as it is open no other process can delete it or rename it: a
// clean-up has no moment in which to take it.
FILE* createUniqueFile(const char* prefix, char* name, int capacity,
                       const std::function<void()>& afterCreate) {
  // Names from the process id and a counter; creation is exclusive, so a
  // name that is taken is simply skipped.
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    int length = std::snprintf(name, static_cast<size_t>(capacity), "%s%lu-%u", prefix,
                               static_cast<unsigned long>(GetCurrentProcessId()), attempt);
    if (length < 0 || length >= capacity) return nullptr;
    // DELETE access is what lets commitUniqueFile rename the open file and
    // a failure remove it through the handle.
    HANDLE handle = CreateFileA(name, GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      return nullptr;
    }
    if (afterCreate) afterCreate();
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
      markForDeletion(handle);
      CloseHandle(handle);
      return nullptr;
    }
    FILE* file = _fdopen(fd, "wb");
    if (!file) {
      markForDeletion(handle);
      _close(fd);
    }
    return file;
  }
  return nullptr;
}

// The file is renamed while it is still open, through its own handle: the
// handle's missing delete sharing, which keeps other runs' clean-ups away,
// goes only with the close after the move. Whatever the close could still
// report is asked for before the move.
int commitUniqueFile(FILE* file, const char* name, const char* to,
                     const std::function<void()>& beforeMove) {
  // A failed write (a full disk, say) must not pass for a complete file.
  bool written =
      std::fflush(file) == 0 && std::ferror(file) == 0 && FlushFileBuffers(handleOf(file)) != 0;
  if (written) {
    if (beforeMove) beforeMove();
    if (renameOpenFile(handleOf(file), to)) {
      // Every byte is on the disk and under its final name: a failing close
      // has nothing left to lose.
      std::fclose(file);
      return 0;
    }
  }
  // Not renamed: the file still has its temporary name, and `to` was never
  // touched.
  closeAndRemove(file, name);
  return -1;
}

void discardUniqueFile(FILE* file, const char* name) { closeAndRemove(file, name); }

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
