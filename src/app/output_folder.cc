#include "app/output_folder.h"

#include <cstring>

#include "platform/platform.h"

int ensureOutputFolder(const char* path) {
  const FolderOps ops = {platform::changeDrive, platform::changeDirectory, platform::makeDirectory,
                         platform::kPathRules};
  return ensureOutputFolderWith(path, ops);
}

int ensureOutputFolderWith(const char* path, const FolderOps& ops) {
  char walk[platform::kPathLimit];
  size_t length = std::strlen(path);
  if (length >= sizeof walk) return -1;
  std::memcpy(walk, path, length + 1);

  const platform::PathRules& rules = ops.rules;
  if (platform::endsWithPathSeparator(walk, rules)) walk[--length] = '\0';

  char* rest = walk;
  if (rules.hasDrives) {
    char* colon = std::strchr(walk, ':');
    if (colon) {
      if (colon != walk + 1) return -1;
      char letter = walk[0];
      if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
      if (letter < 'A' || letter > 'Z') return -1;
      if (ops.changeDrive(letter - 'A' + 1) != 0) return -1;
      rest = colon + 1;
    }
  }

  // Every walk starts at the root, also for a folder given without one.
  const char root[2] = {rules.separator, '\0'};
  ops.changeDirectory(root);
  if (platform::findPathSeparator(rest, rules) == rest) ++rest;

  // Each component is entered, or made and then entered. The last one is
  // taken like the others, also when it is empty, so a path that names a
  // root or holds two separators in a row fails.
  for (;;) {
    char* end = const_cast<char*>(platform::findPathSeparator(rest, rules));
    bool last = end == nullptr;
    if (!last) *end = '\0';
    if (ops.changeDirectory(rest) != 0) {
      if (ops.makeDirectory(rest) != 0) return -1;
      ops.changeDirectory(rest);
    }
    if (last) return 0;
    rest = end + 1;
  }
}
