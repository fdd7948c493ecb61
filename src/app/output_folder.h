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

// Walks `path` from the root of its drive, entering every level that exists
// and creating every level that does not. 0 when the current directory is
// then the folder itself, -1 on failure.
int ensureOutputFolder(const char* path);
int ensureOutputFolderWith(const char* path, const FolderOps& ops);

#endif  // TARLOX_APP_OUTPUT_FOLDER_H_
