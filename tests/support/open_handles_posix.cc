/*
 * Counts the entries of /proc/self/fd, including ".", ".." and the listing's own descriptor.
 */
#include <dirent.h>

#include "support/open_handles.h"

int openHandleCount() {
  int count = 0;
  DIR* directory = opendir("/proc/self/fd");
  if (directory == nullptr) return -1;
  while (readdir(directory) != nullptr) ++count;
  closedir(directory);
  return count;
}
