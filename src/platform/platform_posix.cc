// Process, file and folder services on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {

int executablePath(char* buffer, int capacity) {
  if (capacity <= 1) return 0;
  ssize_t length = readlink("/proc/self/exe", buffer, static_cast<size_t>(capacity));
  if (length <= 0 || length >= capacity) {
    buffer[0] = '\0';
    return 0;
  }
  buffer[length] = '\0';
  return static_cast<int>(length);
}

std::vector<std::string> programArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

std::string homeFolder() {
  std::string home;
  const char* variable = std::getenv("HOME");
  if (variable != nullptr && variable[0] != '\0') {
    home = variable;
  } else {
    // A service started without a login (some cron daemons, systemd's
    // User= without a session) may have no HOME; the account still has one.
    const passwd* entry = getpwuid(getuid());
    if (entry != nullptr && entry->pw_dir != nullptr) home = entry->pw_dir;
  }
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  return home;
}

std::string userConfigFolder() {
  // A relative XDG_CONFIG_HOME is invalid by the XDG rules and is passed by.
  const char* variable = std::getenv("XDG_CONFIG_HOME");
  std::string folder;
  if (variable != nullptr && variable[0] == '/') {
    folder = variable;
  } else {
    std::string home = homeFolder();
    if (home.empty()) return "";
    folder = home == "/" ? "/.config" : home + "/.config";
  }
  if (folder.back() != '/') folder += '/';
  return folder;
}

std::string machineSettingsFile() { return "/etc/tarlox/tarlox.ini"; }

void sleepMilliseconds(uint32_t milliseconds) {
  timespec wanted{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&wanted, &wanted) != 0 && errno == EINTR) {
  }
}

int changeDrive(int) { return -1; }

int currentDrive() { return 0; }

int changeDirectory(const char* path) { return chdir(path) == 0 ? 0 : -1; }

int makeDirectory(const char* path) { return mkdir(path, 0777) == 0 ? 0 : -1; }

int removeDirectory(const char* path) { return rmdir(path) == 0 ? 0 : -1; }

int replaceFile(const char* from, const char* to) { return std::rename(from, to) == 0 ? 0 : -1; }

int removeFile(const char* path) { return unlink(path) == 0 ? 0 : -1; }

int readWholeFile(const char* path, std::string* contents) {
  contents->clear();
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char chunk[4096];
  ssize_t got;
  while ((got = read(fd, chunk, sizeof chunk)) != 0) {
    if (got < 0) {
      if (errno == EINTR) continue;
      close(fd);
      contents->clear();
      return -1;
    }
    contents->append(chunk, static_cast<size_t>(got));
  }
  close(fd);
  return 0;
}

FileKind fileKindOf(const char* path) {
  struct stat info {};
  if (stat(path, &info) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? FileKind::kMissing : FileKind::kUnreadable;
  }
  if (!S_ISREG(info.st_mode)) return FileKind::kNotRegular;
  // O_NONBLOCK: should the name become a FIFO between the two looks, the
  // open still returns at once.
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return FileKind::kUnreadable;
  bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  close(fd);
  return regular ? FileKind::kRegular : FileKind::kNotRegular;
}

int readFileInPieces(const char* path,
                     const std::function<bool(const char* bytes, size_t length)>& visit) {
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return -1;
  }
  std::unique_ptr<char[]> piece(new char[kReadPieceBytes]);
  int result = 0;
  while (true) {
    ssize_t got = read(fd, piece.get(), kReadPieceBytes);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) result = -1;
    if (got <= 0 || !visit(piece.get(), static_cast<size_t>(got))) break;
  }
  close(fd);
  return result;
}

namespace {

// The folders a file's name goes through, from the top down, without the
// file itself: "/a/b/c.log" gives "/a", "/a/b".
std::vector<std::string> foldersOf(const std::string& path) {
  std::vector<std::string> folders;
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    if (path[at - 1] != '/') folders.push_back(path.substr(0, at));
  }
  return folders;
}

// Makes the folders of `path` that are missing, readable only by the user
// as a user's state is kept. 0 when all are there afterwards.
int makeFoldersOf(const char* path) {
  for (const std::string& folder : foldersOf(path)) {
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return -1;
  }
  return 0;
}

// Whether makeFoldersOf could make the missing folders of `path`: the
// deepest one there is a folder the user may make entries in.
bool foldersCouldBeMade(const char* path) {
  std::vector<std::string> folders = foldersOf(path);
  std::string deepest = path[0] == '/' ? "/" : ".";
  for (const std::string& folder : folders) {
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0) {
      if (errno != ENOENT) return false;
      break;
    }
    if (!S_ISDIR(info.st_mode)) return false;
    deepest = folder;
  }
  return access(deepest.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

// O_APPEND moves to the end and writes as one step, so a concurrent
// appender's bytes land before or after these, never among them. A write
// cut short (by a signal, say) is finished where it stopped.
//
// Only a regular file takes a block: opening a FIFO that nobody reads would
// wait for ever (O_NONBLOCK makes that open fail at once instead), and a
// device or a terminal is no log.
int appendToFile(const char* path, const char* bytes, size_t length) {
  const int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd = open(path, flags, 0666);
  if (fd < 0 && errno == ENOENT && makeFoldersOf(path) == 0) fd = open(path, flags, 0666);
  if (fd < 0) return -1;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return -1;
  }
  off_t before = lseek(fd, 0, SEEK_END);
  size_t done = 0;
  while (done < length) {
    ssize_t written = write(fd, bytes + done, length - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    done += static_cast<size_t>(written);
  }
  if (done != length && done > 0 && before >= 0) {
    // Half a block (a disk that filled) would leave the next run's block
    // after a torn one: the file goes back to its size before this one,
    // unless another run has added to it meanwhile.
    if (fstat(fd, &info) == 0 && info.st_size == before + static_cast<off_t>(done)) {
      while (ftruncate(fd, before) != 0 && errno == EINTR) {
      }
    }
  }
  // A close can still report a write the system had taken on trust.
  bool closed = close(fd) == 0;
  return done == length && closed ? 0 : -1;
}

int tryAppendingTo(const char* path) {
  int fd = open(path, O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (errno != ENOENT) return -1;
    fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    // The folder is missing: appendToFile would make it, which is learned
    // without making anything.
    if (fd < 0 && errno == ENOENT) return foldersCouldBeMade(path) ? 0 : -1;
    if (fd < 0) return -1;
    close(fd);
    return unlink(path) == 0 ? 0 : -1;
  }
  struct stat info {};
  bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  close(fd);
  return regular ? 0 : -1;
}

namespace {

// Whether `path` still names the file open as `fd`: a name removed and made
// again belongs to another file, though the name is the same.
bool namesOpenFile(const char* path, int fd) {
  struct stat named {};
  struct stat opened {};
  return lstat(path, &named) == 0 && fstat(fd, &opened) == 0 && named.st_dev == opened.st_dev &&
         named.st_ino == opened.st_ino;
}

int lockExclusively(int fd, int how) {
  int result;
  while ((result = flock(fd, how)) != 0 && errno == EINTR) {
  }
  return result;
}

}  // namespace

int removeFileUnlessInUse(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -1;
  // The lock of a live run's file is held until that run has moved it to
  // its final name or removed it; a file whose run ended or was killed is
  // free. The name is checked again under the lock: the file opened may
  // have been moved away by its run in the meantime, and the name, should
  // it exist again, be a new file of another run.
  int result = -1;
  if (lockExclusively(fd, LOCK_EX | LOCK_NB) == 0 && namesOpenFile(path, fd)) {
    result = unlink(path) == 0 ? 0 : -1;
  }
  close(fd);
  return result;
}

// mkstemp and flock are two steps, and a clean-up of another run may remove
// the file between them: it finds the file unlocked. So the lock is taken
// waiting (a clean-up holds it only while it removes the file), and then
// the name must still be this file's; if it is not, the file is gone from
// the folder and a new one is made. A file that is locked and still named
// is safe: no clean-up removes a locked file.
FILE* createUniqueFile(const char* prefix, char* name, int capacity,
                       const std::function<void()>& afterCreate) {
  constexpr int kTries = 16;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    int length = std::snprintf(name, static_cast<size_t>(capacity), "%sXXXXXX", prefix);
    if (length < 0 || length >= capacity) return nullptr;
    int fd = mkstemp(name);
    if (fd < 0) return nullptr;
    if (afterCreate) afterCreate();
    // Tells another run's clean-up that this file is alive; released when the
    // file is closed, however the process ends.
    if (lockExclusively(fd, LOCK_EX) != 0) {
      close(fd);
      unlink(name);
      return nullptr;
    }
    if (!namesOpenFile(name, fd)) {
      // The name is not this file's any more, so it is left alone.
      close(fd);
      continue;
    }
    // mkstemp makes the file private; the finished file should carry the
    // permissions any other new file of the user gets.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    FILE* file = fdopen(fd, "wb");
    if (!file) {
      unlink(name);
      close(fd);
    }
    return file;
  }
  name[0] = '\0';
  return nullptr;
}

// The file is renamed while it is still open: its lock, which is what keeps
// other runs' clean-ups away, goes with the close. Since the close comes
// after the move, anything the close could still report is asked for before
// it: fsync hands back errors of writes the system had taken on trust.
int commitUniqueFile(FILE* file, const char* name, const char* to,
                     const std::function<void()>& beforeMove) {
  // A failed write (a full disk, say) must not pass for a complete file.
  bool written = std::fflush(file) == 0 && std::ferror(file) == 0 && fsync(fileno(file)) == 0;
  if (written) {
    if (beforeMove) beforeMove();
    if (std::rename(name, to) == 0) {
      // Every byte is on the disk and under its final name: a failing close
      // has nothing left to lose.
      std::fclose(file);
      return 0;
    }
  }
  // The caller asks why it failed: the clean-up must not change the answer.
  const int failure = errno;
  discardUniqueFile(file, name);
  errno = failure;
  return -1;
}

// Removed before it is closed: while the lock is held the name cannot have
// become another run's file.
void discardUniqueFile(FILE* file, const char* name) {
  unlink(name);
  std::fclose(file);
}

int forEachFileIn(const char* folder, const std::function<void(const char* name)>& visit) {
  DIR* entries = opendir(folder[0] == '\0' ? "." : folder);
  if (entries == nullptr) return -1;
  std::string path;
  while (const dirent* entry = readdir(entries)) {
    path.assign(folder).append(entry->d_name);
    struct stat kind {};
    if (lstat(path.c_str(), &kind) == 0 && S_ISREG(kind.st_mode)) visit(entry->d_name);
  }
  closedir(entries);
  return 0;
}

}  // namespace platform
