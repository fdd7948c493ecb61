#include "app/output_folder.h"

#include <cstring>

#include "platform/platform.h"

int ensureOutputFolder(const char* path, const char* base) {
  const FolderOps ops = {platform::changeDrive, platform::changeDirectory, platform::makeDirectory,
                         platform::kPathRules};
  return ensureOutputFolderWith(path, ops, base);
}

int ensureOutputFolderWith(const char* path, const FolderOps& ops, const char* base) {
  char walk[platform::kPathLimit];
  size_t length = std::strlen(path);
  if (length >= sizeof walk) return -1;
  std::memcpy(walk, path, length + 1);

  const platform::PathRules& rules = ops.rules;
  char* rest = walk;
  bool hasDrive = false;
  if (rules.hasDrives) {
    char* colon = std::strchr(walk, ':');
    if (colon) {
      if (colon != walk + 1) return -1;
      char letter = walk[0];
      if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
      if (letter < 'A' || letter > 'Z') return -1;
      if (ops.changeDrive(letter - 'A' + 1) != 0) return -1;
      hasDrive = true;
      rest = colon + 1;
    }
  }

  // Seen before the final separator goes, so that a lone separator is the
  // root (refused below) rather than an empty relative name.
  bool rooted = platform::findPathSeparator(rest, rules) == rest;
  if (platform::endsWithPathSeparator(walk, rules)) walk[--length] = '\0';

  if (hasDrive || rooted) {
    // A drive without a separator after its colon ("C:quotes") is taken
    // from that drive's root as well, not from its current folder.
    const char root[2] = {rules.separator, '\0'};
    ops.changeDirectory(root);
    if (platform::findPathSeparator(rest, rules) == rest) ++rest;
  } else {
    if (base == nullptr || base[0] == '\0') return -1;
    if (ops.changeDirectory(base) != 0) return -1;
  }

  // Each component is entered, or made and then entered. The last one is
  // taken like the others, also when it is empty, so a path that names a
  // root or holds two separators in a row fails.
  for (;;) {
    char* end = const_cast<char*>(platform::findPathSeparator(rest, rules));
    bool last = end == nullptr;
    if (!last) *end = '\0';
    if (ops.changeDirectory(rest) != 0) {
      // Another run starting at the same moment may have made the level
      // between our look and our make: a level that is there now will do.
      if (ops.makeDirectory(rest) == 0) {
        ops.changeDirectory(rest);
      } else if (ops.changeDirectory(rest) != 0) {
        return -1;
      }
    }
    if (last) return 0;
    rest = end + 1;
  }
}
