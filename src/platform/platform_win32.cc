// Process, file, folder, settings-file and console services on Windows.
#include <direct.h>
#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// clang-format off
#include "platform/platform.h"  // brings winsock2.h, which must precede windows.h
#include <windows.h>
#include <shellapi.h>
#include "platform/wide_text_win32.h"
// clang-format on

namespace platform {

namespace {

// Every path is UTF-8 inside and goes to the wide calls as UTF-16,
// converted at the call: what the system's ANSI code page is (932, 1252,
// or 65001 under the "UTF-8 for worldwide language support" option)
// changes no name.
bool wideFromHostText(const char* text, std::wstring* wide) {
  wide->clear();
  if (text == nullptr) return false;
  if (text[0] == '\0') return true;
  int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
  if (length <= 0) return false;
  wide->resize(static_cast<size_t>(length));
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide->data(), length) !=
      length) {
    wide->clear();
    return false;
  }
  wide->resize(static_cast<size_t>(length) - 1);  // the NUL stays the string's own
  return true;
}


HANDLE openFile(const char* path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  std::wstring name;
  if (!widePath(path, &name)) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileW(name.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

}  // namespace

int executablePath(char* buffer, int capacity) {
  if (capacity <= 1) return 0;
  buffer[0] = '\0';
  // Room for the longest name the system gives without the long-path
  // prefix; a longer one cannot be this program's folder anyway.
  wchar_t module[32768];
  DWORD length = GetModuleFileNameW(nullptr, module, static_cast<DWORD>(std::size(module)));
  if (length == 0 || length >= std::size(module)) return 0;
  std::string path;
  if (!hostTextFromWide(module, length, &path) || path.size() >= static_cast<size_t>(capacity)) {
    return 0;
  }
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return static_cast<int>(path.size());
}

// Settings and their relative names stay beside the program on Windows.
std::string homeFolder() { return ""; }
std::string userConfigFolder() { return ""; }

void sleepMilliseconds(uint32_t milliseconds) { Sleep(milliseconds); }

int changeDrive(int driveNumber) { return _chdrive(driveNumber) == 0 ? 0 : -1; }

int currentDrive() { return _getdrive(); }

int changeDirectory(const char* path) {
  std::wstring name;
  return widePath(path, &name) && _wchdir(name.c_str()) == 0 ? 0 : -1;
}

int makeDirectory(const char* path) {
  std::wstring name;
  return widePath(path, &name) && _wmkdir(name.c_str()) == 0 ? 0 : -1;
}

int removeDirectory(const char* path) {
  std::wstring name;
  return widePath(path, &name) && RemoveDirectoryW(name.c_str()) ? 0 : -1;
}

int replaceFile(const char* from, const char* to) {
  std::wstring source;
  std::wstring target;
  return widePath(from, &source) && widePath(to, &target) &&
                 MoveFileExW(source.c_str(), target.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? 0
             : -1;
}

int removeFile(const char* path) {
  std::wstring name;
  return widePath(path, &name) && DeleteFileW(name.c_str()) ? 0 : -1;
}

int readWholeFile(const char* path, std::string* contents) {
  contents->clear();
  HANDLE handle = openFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL);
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
  std::wstring name;
  if (!widePath(path, &name)) return FileKind::kUnreadable;
  DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileKind::kMissing
                                                                           : FileKind::kUnreadable;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileKind::kNotRegular;
  HANDLE handle = openFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL);
  if (handle == INVALID_HANDLE_VALUE) return FileKind::kUnreadable;
  // A pipe or a device (NUL, COM1) answers to a name too.
  bool onDisk = GetFileType(handle) == FILE_TYPE_DISK;
  CloseHandle(handle);
  return onDisk ? FileKind::kRegular : FileKind::kNotRegular;
}

int readFileInPieces(const char* path,
                     const std::function<bool(const char* bytes, size_t length)>& visit) {
  HANDLE handle = openFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL);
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
  HANDLE handle = openFile(path, FILE_APPEND_DATA | GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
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
      HANDLE sizer = openFile(path, FILE_WRITE_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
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
  HANDLE handle = openFile(path, FILE_APPEND_DATA | GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (handle == INVALID_HANDLE_VALUE) {
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return -1;
    // Made only to learn that it can be: gone again when closed.
    handle = openFile(path, FILE_APPEND_DATA | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE);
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

// Gives the file open on `handle` the name `to`, replacing a file of that
// name. The handle is what has the file, so the move cannot reach another:
// not even a clean-up can take the file away before it.
bool renameOpenFile(HANDLE handle, const char* to) {
  std::wstring name;
  if (!widePath(to, &name)) return false;
  // A name relative to the current folder is made full here, as the file
  // calls would take it, so that no layer below reads it otherwise.
  DWORD fullLength = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (fullLength == 0) return false;
  std::wstring full(fullLength, L'\0');
  fullLength =
      GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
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
  if (!marked) removeFile(name);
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
    HANDLE handle = openFile(name, GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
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
  std::wstring pattern;
  if (!widePath(folder, &pattern)) return -1;
  pattern += L'*';
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW(pattern.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : -1;
  do {
    std::string name;
    // Names come as UTF-8, the form every path has inside.
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
        hostTextFromWide(entry.cFileName, std::wcslen(entry.cFileName), &name)) {
      visit(name.c_str());
    }
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return 0;
}

namespace {

void appendFromCodePage(UINT codePage, std::string_view text, std::wstring* wide) {
  if (text.empty()) return;
  int length =
      MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return;
  size_t start = wide->size();
  wide->resize(start + static_cast<size_t>(length));
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide->data() + start,
                      length);
}

// The console of `stream`, or null when it goes to a file or a pipe.
HANDLE consoleOf(FILE* stream) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

void writeConsole(HANDLE console, FILE* stream, const std::wstring& wide) {
  std::fflush(stream);
  if (wide.empty()) return;
  DWORD written = 0;
  WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

}  // namespace

std::wstring consoleUtf16(const ConsoleText& text) {
  std::wstring wide;
  size_t at = 0;
  for (const ConsoleText::Value& value : text.values) {
    if (value.at < at || value.at + value.length > text.shiftJis.size()) continue;
    appendFromCodePage(932, std::string_view(text.shiftJis).substr(at, value.at - at), &wide);
    appendFromCodePage(CP_UTF8, value.hostText, &wide);
    at = value.at + value.length;
  }
  appendFromCodePage(932, std::string_view(text.shiftJis).substr(at), &wide);
  return wide;
}

// A console gets the text as UTF-16, converted from code page 932, so that
// Japanese reads right whatever the console's own code page; anything else
// (a file, a pipe) gets the Shift_JIS bytes unchanged.
void consoleWrite(FILE* stream, const char* shiftJisText) {
  if (HANDLE console = consoleOf(stream)) {
    std::wstring wide;
    appendFromCodePage(932, shiftJisText, &wide);
    writeConsole(console, stream, wide);
    return;
  }
  std::fputs(shiftJisText, stream);
  std::fflush(stream);
}

// The same, with every value (a path) given to the console as it is.
void consoleWrite(FILE* stream, const ConsoleText& text) {
  if (HANDLE console = consoleOf(stream)) {
    writeConsole(console, stream, consoleUtf16(text));
    return;
  }
  consoleWrite(stream, text.shiftJis.c_str());
}

std::vector<std::string> programArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  // The C run-time's argv went through the ANSI code page: at 1252 a
  // Japanese argument is already "????", lost before the program sees it.
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  // The two parsers disagree on the count only for command lines no shell
  // makes; the run-time's reading, through the code page, is then the one
  // the program was started with.
  const bool wideAgrees = wide != nullptr && count == argc;
  for (int i = 1; i < argc; ++i) {
    std::wstring fromCodePage;
    if (!wideAgrees) appendFromCodePage(CP_ACP, argv[i], &fromCodePage);
    const wchar_t* text = wideAgrees ? wide[i] : fromCodePage.c_str();
    std::string argument;
    if (!hostTextFromWide(text, std::wcslen(text), &argument)) argument = "?";
    arguments.push_back(argument);
  }
  if (wide != nullptr) LocalFree(wide);
  return arguments;
}

bool hostTextFromWide(const wchar_t* wide, size_t length, std::string* text) {
  text->clear();
  if (length == 0) return true;
  int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, static_cast<int>(length),
                                  nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return false;
  text->resize(static_cast<size_t>(bytes));
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, static_cast<int>(length),
                          text->data(), bytes, nullptr, nullptr) != bytes) {
    text->clear();
    return false;
  }
  return true;
}

bool widePath(const char* path, std::wstring* name) { return wideFromHostText(path, name); }

}  // namespace platform
