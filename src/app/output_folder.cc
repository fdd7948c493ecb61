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
  if (length == 0 || length >= sizeof walk) return -1;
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

  // A path that starts with two separators and no drive names a share on
  // another machine under Windows: refused, as the program's own folder on
  // one is (a run must not hang on a network that is not there).
  if (rules.hasDrives && !hasDrive && platform::isPathSeparator(rest[0], rules) &&
      platform::isPathSeparator(rest[1], rules)) {
    return -1;
  }
  bool rooted = platform::findPathSeparator(rest, rules) == rest;

  if (hasDrive || rooted) {
    // A drive without a separator after its colon ("C:quotes") is taken
    // from that drive's root as well, not from its current folder.
    const char root[2] = {rules.separator, '\0'};
    ops.changeDirectory(root);
  } else {
    if (base == nullptr || base[0] == '\0') return -1;
    if (ops.changeDirectory(base) != 0) return -1;
  }

  // Each level is entered, or made and then entered. Separators in a row,
  // inside the path or at its end, stand for one, as every host takes them.
  // A path that names a root and no level below it is refused: the files
  // are not to be strewn over a drive's top.
  bool levelSeen = false;
  while (*rest != '\0') {
    char* end = const_cast<char*>(platform::findPathSeparator(rest, rules));
    bool last = end == nullptr;
    if (!last) *end = '\0';
    if (*rest != '\0') {
      levelSeen = true;
      if (ops.changeDirectory(rest) != 0) {
        // Another run starting at the same moment may have made the level
        // between our look and our make: a level that is there now will do.
        if (ops.makeDirectory(rest) == 0) {
          ops.changeDirectory(rest);
        } else if (ops.changeDirectory(rest) != 0) {
          return -1;
        }
      }
    }
    if (last) break;
    rest = end + 1;
  }
  return levelSeen ? 0 : -1;
}
