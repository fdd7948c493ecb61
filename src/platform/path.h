// The paths of the host: its separator, its longest path and its rules.
#ifndef TARLOX_PLATFORM_PATH_H_
#define TARLOX_PLATFORM_PATH_H_

#ifndef _WIN32
#include <limits.h>
#endif

#include "text/path_spelling.h"

namespace platform {

using textcode::endsWithPathSeparator;
using textcode::findPathSeparator;
using textcode::isPathSeparator;
using textcode::kPosixPathRules;
using textcode::kWindowsPathRules;
using textcode::pathAsUsed;
using textcode::PathRules;

#ifdef _WIN32
// MAX_PATH: the longest path, terminating NUL included.
constexpr int kPathLimit = 260;
constexpr char kPathSeparator = '\\';
constexpr bool kHasDrives = true;
constexpr PathRules kPathRules = kWindowsPathRules;
#else
constexpr int kPathLimit = PATH_MAX;
constexpr char kPathSeparator = '/';
constexpr bool kHasDrives = false;
constexpr PathRules kPathRules = kPosixPathRules;
#endif

}  // namespace platform

#endif  // TARLOX_PLATFORM_PATH_H_
