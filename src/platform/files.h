// Process and files.
#ifndef TARLOX_PLATFORM_FILES_H_
#define TARLOX_PLATFORM_FILES_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/path.h"

namespace platform {

// Full path of the running executable into `buffer` (NUL-terminated).
// Returns its length, or 0 when it cannot be had or does not fit.
int executablePath(char* buffer, int capacity);

// The arguments after the program's name, as host text. On Windows they
// come from the wide command line as UTF-8, so that a Japanese argument is
// the same at any ANSI code page; POSIX hands them over as they are.
std::vector<std::string> programArguments(int argc, char** argv);

// The user's home folder, without a separator at its end: $HOME, else the
// account's entry. Empty when neither gives one, and on hosts whose users
// keep their settings beside the program (Windows).
std::string homeFolder();
// The folder a user's own settings files live in, ending with the
// separator: $XDG_CONFIG_HOME when it names an absolute folder, else the
// home folder's .config. Empty where there is none (Windows, or no home).
std::string userConfigFolder();
// The machine's settings file, read when a user has none of their own and
// none lies beside the program: /etc/tarlox/tarlox.ini on POSIX, where
// packages keep a machine's configuration. Empty on Windows, whose users
// keep the file beside the program.
std::string machineSettingsFile();

// Sleeps for `milliseconds`; 0 returns at once.
void sleepMilliseconds(uint32_t milliseconds);

// Current drive, 1 for A to 26 for Z. 0 on success, -1 on failure; hosts
// without drives always fail.
int changeDrive(int driveNumber);
// The current drive, 1 for A to 26 for Z; 0 on hosts without drives.
int currentDrive();
// 0 on success, -1 on failure; relative names start at the current directory.
int changeDirectory(const char* path);
int makeDirectory(const char* path);
// Removes the empty folder `path`. 0 on success, -1 on failure.
int removeDirectory(const char* path);

// Moves `from` over `to`, replacing an existing file of that name in one
// step. 0 on success, -1 on failure.
int replaceFile(const char* from, const char* to);
// Creates and opens for binary writing a new file of a unique name that
// starts with `prefix` (a path and the start of a file name), held under an
// exclusive lock while it stays open. The name goes into `name` (capacity
// bytes, NUL-terminated). Null on failure.
//
// Another run's removeFileUnlessInUse never takes the file from the moment
// this returns: a file that such a clean-up removed while it was being
// made is given up and another one made in its place. `afterCreate` runs
// each time a file has been made, before it is locked (on Windows the file
// is held from the moment it is made), so that a test can act in that
// moment as a concurrent clean-up would.
FILE* createUniqueFile(const char* prefix, char* name, int capacity,
                       const std::function<void()>& afterCreate = {});
// Finishes a file that createUniqueFile made: writes out what is buffered
// and, when every write to `file` reached the file, moves the file `name`
// over `to` in one step (as replaceFile does). `file` is closed either way.
// 0 on success; -1 otherwise, and then the file `name` is removed and a
// file named `to` stays as it was.
//
// The file stays open, and so locked, until it has its new name (on
// Windows it is renamed through its own handle): a concurrent clean-up
// never finds it unlocked under its temporary name. `beforeMove` runs just
// before the move, so that a test can act there.
int commitUniqueFile(FILE* file, const char* name, const char* to,
                     const std::function<void()>& beforeMove = {});
// Closes a file that createUniqueFile made and removes it.
void discardUniqueFile(FILE* file, const char* name);
int removeFile(const char* path);
// The whole of the file `path` into `contents`. 0; -1 when it cannot be
// opened or read (a missing file among them), and `contents` is then empty.
int readWholeFile(const char* path, std::string* contents);
// What a name in a folder is, learned without opening anything that could
// wait (a FIFO) or read anything.
enum class FileKind {
  kMissing,     // nothing by that name
  kRegular,     // a regular file the run can open for reading
  kNotRegular,  // a folder, a FIFO, a device, or anything else not a file
  kUnreadable,  // a regular file the run cannot open for reading, or a
                // name it cannot look at
};
FileKind fileKindOf(const char* path);
// Reads the regular file `path` from its start, handing each piece of at
// most kReadPieceBytes bytes to `visit` in order, until the end or until
// `visit` returns false: a file of any size costs the same memory. Anything
// but a regular file fails at once (never waits on a FIFO). 0 when read to
// its end or stopped by `visit`; -1 when it cannot be opened or read.
constexpr size_t kReadPieceBytes = 65536;
int readFileInPieces(const char* path,
                     const std::function<bool(const char* bytes, size_t length)>& visit);
// Adds `length` bytes at the end of the file `path`, made when missing,
// in one write: two processes that append to one file at once never mix
// their bytes. Only a regular file is written: a FIFO, a device or a folder
// fails at once. Whole or not at all: after a write cut short the file goes
// back to its size before it. 0 when every byte was written, -1 otherwise.
// On POSIX the folders of a missing file that are missing are made too,
// private to the user (a log under ~/.local/state/, which a fresh account
// does not have yet).
int appendToFile(const char* path, const char* bytes, size_t length);
// Whether appendToFile could add to `path`, learned without adding
// anything: a file that is there is opened for appending (only a regular
// file, never waiting on a FIFO) and closed; a missing one is made and
// removed again; on POSIX, one in a folder that is missing can be when the
// nearest folder there is one the user may write in. 0 when it could, -1
// otherwise.
int tryAppendingTo(const char* path);
// Removes the file unless a live process holds it open as a file made by
// createUniqueFile (which it keeps locked for as long as it is open). 0 when
// removed, -1 otherwise.
int removeFileUnlessInUse(const char* path);

// Calls `visit` with the name (no folder) of every plain file in `folder`
// (a path ending with a separator, or empty for the current directory),
// names in the host's own 8-bit form. 0 when the folder could be read, -1
// when not.
int forEachFileIn(const char* folder, const std::function<void(const char* name)>& visit);

}  // namespace platform

#endif  // TARLOX_PLATFORM_FILES_H_
