#include "output/staged_file.h"

#include <filesystem>
#include <system_error>

#include "platform/platform.h"

std::string stagedFilePrefix(const char* folder, const char* tag) {
  return std::string(folder) + kStagedFileMarker + tag + "-";
}

int32_t openStagedFile(const char* folder, const char* tag, const std::string& finalName,
                       StagedFile* staged) {
  *staged = StagedFile{};
  if (finalName.size() >= static_cast<size_t>(platform::kPathLimit)) return -1;
  char tempName[platform::kPathLimit];
  FILE* file =
      platform::createUniqueFile(stagedFilePrefix(folder, tag).c_str(), tempName, sizeof tempName);
  if (file == nullptr) return -1;
  staged->file = file;
  staged->tempName = tempName;
  staged->finalName = finalName;
  return 0;
}

int32_t commitStagedFile(StagedFile* staged) {
  if (staged->file == nullptr) return -1;
  // A failed write (a full disk, say) must not pass for a complete file.
  bool written = fflush(staged->file) == 0 && ferror(staged->file) == 0;
  bool closed = fclose(staged->file) == 0;
  staged->file = nullptr;
  if (written && closed &&
      platform::replaceFile(staged->tempName.c_str(), staged->finalName.c_str()) == 0) {
    return 0;
  }
  platform::removeFile(staged->tempName.c_str());
  return -1;
}

void discardStagedFile(StagedFile* staged) {
  if (staged->file == nullptr) return;
  fclose(staged->file);
  staged->file = nullptr;
  platform::removeFile(staged->tempName.c_str());
}

void removeStaleStagedFiles(const char* folder, const char* tag) {
  namespace fs = std::filesystem;
  std::string prefix = std::string(kStagedFileMarker) + tag + "-";
  // Names that the host cannot convert would throw; such names are none of
  // ours, and clearing up is worth no failure of the job.
  try {
    std::error_code error;
    fs::directory_iterator entries(folder[0] == '\0' ? fs::path(".") : fs::path(folder), error);
    if (error) return;
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
      if (error) return;
      std::string name = entries->path().filename().string();
      if (name.compare(0, prefix.size(), prefix) != 0) continue;
      std::error_code kindError;
      if (!entries->is_regular_file(kindError)) continue;
      // Another run of the same market may be writing it right now.
      platform::removeFileUnlessInUse((std::string(folder) + name).c_str());
    }
  } catch (...) {
  }
}
