#include "output/week_file_state.h"

#include <cstring>

#include "platform/platform.h"

WeekFileState weekFileState(const std::string& name) {
  switch (platform::fileKindOf(name.c_str())) {
    case platform::FileKind::kMissing:
      return WeekFileState::kMissing;
    case platform::FileKind::kNotRegular:
      return WeekFileState::kNotAFile;
    case platform::FileKind::kUnreadable:
      return WeekFileState::kUnreadable;
    case platform::FileKind::kRegular:
      break;
  }
  // Every file the jobs write begins with a line of its own (the CSV
  // header, the DAT date line); a file cut before its end held no week.
  bool lineEnd = false;
  int read = platform::readFileInPieces(name.c_str(), [&](const char* bytes, size_t length) {
    lineEnd = std::memchr(bytes, '\n', length) != nullptr;
    return !lineEnd;
  });
  if (read != 0) return WeekFileState::kUnreadable;
  return lineEnd ? WeekFileState::kWhole : WeekFileState::kNoFirstLine;
}
