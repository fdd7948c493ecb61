#include "output/staged_file.h"

#include <string_view>

#include "platform/platform.h"

namespace {

// The start of every temporary file name of kind `tag`, without a folder.
std::string stagedNamePrefix(const char* tag) { return std::string(kStagedFileMarker) + tag + "-"; }

}  // namespace

std::string stagedFilePrefix(const char* folder, const char* tag) {
  return folder + stagedNamePrefix(tag);
}

int32_t openStagedFile(const char* folder, const char* tag, const std::string& finalName,
                       StagedFile* staged, const std::function<void()>& afterCreate) {
  *staged = StagedFile{};
  if (finalName.size() >= static_cast<size_t>(platform::kPathLimit)) {
    staged->failureCause = platform::FailureCause::kNameTooLong;
    return -1;
  }
  char tempName[platform::kPathLimit];
  const std::string prefix = stagedFilePrefix(folder, tag);
  FILE* file = platform::createUniqueFile(prefix.c_str(), tempName, sizeof tempName, afterCreate);
  if (file == nullptr) {
    // A temporary name that does not fit is refused before the system is
    // asked (its unique end takes at most this many bytes on any host).
    constexpr size_t kUniqueEndBytes = 24;
    staged->failureCause = prefix.size() + kUniqueEndBytes >= sizeof tempName
                               ? platform::FailureCause::kNameTooLong
                               : platform::lastFailureCause();
    return -1;
  }
  staged->file = file;
  staged->tempName = tempName;
  staged->finalName = finalName;
  return 0;
}

int32_t commitStagedFile(StagedFile* staged, const std::function<void()>& beforeMove) {
  if (staged->file == nullptr) return -1;
  FILE* file = staged->file;
  staged->file = nullptr;
  if (platform::commitUniqueFile(file, staged->tempName.c_str(), staged->finalName.c_str(),
                                 beforeMove) == 0) {
    return 0;
  }
  staged->failureCause = platform::lastFailureCause();
  return -1;
}

void discardStagedFile(StagedFile* staged) {
  if (staged->file == nullptr) return;
  FILE* file = staged->file;
  staged->file = nullptr;
  platform::discardUniqueFile(file, staged->tempName.c_str());
}

void removeStaleStagedFiles(const char* folder, const char* tag) {
  // The folder's name is used as the bytes it is, never converted: on
  // Windows it is Shift_JIS, which no wide-character path type here knows.
  // Clearing up is worth no failure of the job, so a folder that cannot be
  // read is passed over.
  const std::string prefix = stagedNamePrefix(tag);
  platform::forEachFileIn(folder, [&](const char* name) {
    if (std::string_view(name).substr(0, prefix.size()) != prefix) return;
    // Another run of the same market may be writing it right now.
    platform::removeFileUnlessInUse((std::string(folder) + name).c_str());
  });
}
