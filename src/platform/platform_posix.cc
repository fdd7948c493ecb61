// Process, file and folder services on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

void sleepMilliseconds(uint32_t milliseconds) {
  timespec wanted{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&wanted, &wanted) != 0 && errno == EINTR) {
  }
}

int changeDrive(int) { return -1; }

int changeDirectory(const char* path) { return chdir(path) == 0 ? 0 : -1; }

int makeDirectory(const char* path) { return mkdir(path, 0777) == 0 ? 0 : -1; }

int replaceFile(const char* from, const char* to) { return std::rename(from, to) == 0 ? 0 : -1; }

int removeFile(const char* path) { return unlink(path) == 0 ? 0 : -1; }

int removeFileUnlessInUse(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -1;
  // The lock of a live run's file is held until that run closes it; a file
  // whose run ended or was killed is free.
  int result = -1;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) result = unlink(path) == 0 ? 0 : -1;
  close(fd);
  return result;
}

FILE* createUniqueFile(const char* prefix, char* name, int capacity) {
  int length = std::snprintf(name, static_cast<size_t>(capacity), "%sXXXXXX", prefix);
  if (length < 0 || length >= capacity) return nullptr;
  int fd = mkstemp(name);
  if (fd < 0) return nullptr;
  // Tells another run's clean-up that this file is alive; released when the
  // file is closed, however the process ends.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    unlink(name);
    return nullptr;
  }
  // mkstemp makes the file private; the finished file should carry the
  // permissions any other new file of the user gets.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  FILE* file = fdopen(fd, "wb");
  if (!file) {
    close(fd);
    unlink(name);
  }
  return file;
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
