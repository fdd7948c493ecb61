#include "output/week_file_state.h"

#include <cstring>

#include "platform/platform.h"

WeekFileState weekFileState(const std::string& name) {
  // Every file the jobs write begins with a line of its own (the CSV
  // header, the DAT date line); a file cut before its end held no week.
  // Only a regular file is read, so a FIFO never holds the run.
  bool lineEnd = false;
  int read = platform::readFileInPieces(name.c_str(), [&](const char* bytes, size_t length) {
    lineEnd = std::memchr(bytes, '\n', length) != nullptr;
    return !lineEnd;
  });
  if (read == 0) return lineEnd ? WeekFileState::kWhole : WeekFileState::kNoFirstLine;
  // Why it could not be read.
  switch (platform::fileKindOf(name.c_str())) {
    case platform::FileKind::kMissing:
      return WeekFileState::kMissing;
    case platform::FileKind::kNotRegular:
      return WeekFileState::kNotAFile;
    case platform::FileKind::kUnreadable:
    case platform::FileKind::kRegular:
      break;
  }
  return WeekFileState::kUnreadable;
}
