// An output file that is written under a temporary name in its own folder
// and moved over its real name only once it is complete, so that a run that
// fails, is killed or crashes never leaves a half-written file in place of a
// good one.
#ifndef TARLOX_OUTPUT_STAGED_FILE_H_
#define TARLOX_OUTPUT_STAGED_FILE_H_

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/failure_cause.h"

struct StagedFile {
  FILE* file = nullptr;   // open for binary writing while staged
  std::string tempName;   // the temporary file's full name
  std::string finalName;  // the name it gets when committed
  // Why it could not be made or committed, as the system said.
  platform::FailureCause failureCause = platform::FailureCause::kOther;
};

// Temporary names start with this, then the kind's tag and a dash: each
// kind of output file (one per market) has its own tag, so that a job only
// ever clears away temporary files of its own kind.
constexpr char kStagedFileMarker[] = ".tarlox-partial-";

// The start of every temporary name of kind `tag` in `folder`.
std::string stagedFilePrefix(const char* folder, const char* tag);

// Creates a temporary file of kind `tag` in `folder` for `finalName`.
// 0 on success; -1 when `finalName` does not fit the platform's path limit
// or the temporary file cannot be created (nothing is left behind then;
// `staged->failureCause` says why).
// From the moment it returns, no other run's removeStaleStagedFiles takes
// the file. `afterCreate` runs when the file has just been made, before it
// is guarded so (platform::createUniqueFile), for tests to act in.
int32_t openStagedFile(const char* folder, const char* tag, const std::string& finalName,
                       StagedFile* staged, const std::function<void()>& afterCreate = {});

// Moves the temporary file over `finalName` and closes it. 0 on success;
// -1 when a write, the close or the move failed: the temporary file is then
// removed and an existing file of the final name stays as it was, and
// `staged->failureCause` says why.
// `beforeMove` runs just before the move (platform::commitUniqueFile), for
// tests to act in.
int32_t commitStagedFile(StagedFile* staged, const std::function<void()>& beforeMove = {});

// Closes and removes the temporary file; the final name is not touched.
void discardStagedFile(StagedFile* staged);

// Removes temporary files of kind `tag` in `folder` that an earlier run left
// when it was stopped before it could commit or discard them.
void removeStaleStagedFiles(const char* folder, const char* tag);

#endif  // TARLOX_OUTPUT_STAGED_FILE_H_
