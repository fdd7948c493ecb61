// Whether a week's file is there for a catch-up: a file that holds the
// week, a name free for it, or something in its way.
#ifndef TARLOX_OUTPUT_WEEK_FILE_STATE_H_
#define TARLOX_OUTPUT_WEEK_FILE_STATE_H_

#include <string>

enum class WeekFileState {
  kMissing,      // nothing by that name
  kNoFirstLine,  // a regular file without a whole first line: no week in it
  kWhole,        // a regular file the run can read, its first line whole
  kNotAFile,     // a folder, a FIFO, a device: not the run's to replace
  kUnreadable,   // a file the run cannot read
};

// Looks at the file `name` without ever waiting on it (a FIFO is not
// opened) and reads no further than its first line.
WeekFileState weekFileState(const std::string& name);

#endif  // TARLOX_OUTPUT_WEEK_FILE_STATE_H_
