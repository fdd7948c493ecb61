// Makes sure the output folder exists and makes it the current directory.
#ifndef TARLOX_APP_OUTPUT_FOLDER_H_
#define TARLOX_APP_OUTPUT_FOLDER_H_

#include "platform/platform.h"

// The three operations the folder walk needs, so that its rules can be
// tried on any host with a fake file system.
struct FolderOps {
  int (*changeDrive)(int driveNumber);  // 1 for A to 26 for Z
  int (*changeDirectory)(const char* path);
  int (*makeDirectory)(const char* path);
  platform::PathRules rules;
};

// Walks `path`, entering every level that exists and creating every level
// that does not. A path with a drive or a leading separator is walked from
// the root (of its drive, else of the current one); any other path is
// relative and is walked from `base`, a full folder entered as it stands,
// which must exist. A relative path without a base is refused: the
// process's current folder is not where anyone means it. 0 when the
// current directory is then the folder itself, -1 on failure.
int ensureOutputFolder(const char* path, const char* base = nullptr);
int ensureOutputFolderWith(const char* path, const FolderOps& ops, const char* base = nullptr);

#endif  // TARLOX_APP_OUTPUT_FOLDER_H_
