#include "output/older_file.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

struct MarketFileName {
  bool dat = false;
  std::string suffix;  // the CSV's suffix: one letter, or none for all markets
  int64_t date = 0;    // as the name spells it, so that later is larger
};

bool digitsAt(const std::string& name, size_t start, size_t count, int64_t* value) {
  if (name.size() < start + count) return false;
  int64_t number = 0;
  for (size_t i = start; i < start + count; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    number = number * 10 + (name[i] - '0');
  }
  *value = number;
  return true;
}

// A name of the two forms the jobs write; false for any other.
bool parseMarketFileName(const std::string& name, MarketFileName* out) {
  if (name.size() == 11 && name[0] == 'W' && name.compare(7, 4, ".DAT") == 0) {
    out->dat = true;
    out->suffix.clear();
    return digitsAt(name, 1, 6, &out->date);
  }
  if ((name.size() == 12 || name.size() == 13) && name.compare(name.size() - 4, 4, ".csv") == 0) {
    out->dat = false;
    out->suffix = name.substr(8, name.size() - 12);
    if (!out->suffix.empty() && (out->suffix[0] < 'a' || out->suffix[0] > 'z')) return false;
    return digitsAt(name, 0, 8, &out->date);
  }
  return false;
}

// Lines after the first; -1 when the file cannot be read. Counted piece by
// piece: any file may carry a market's name, however large.
int32_t rowsIn(const std::string& path) {
  int64_t lines = 0;
  char last = '\n';
  int read = platform::readFileInPieces(path.c_str(), [&](const char* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) {
      if (bytes[i] == '\n') ++lines;
    }
    last = bytes[length - 1];
    return true;
  });
  if (read != 0) return -1;
  // A last line without its line end (a file edited by hand) is a line.
  if (last != '\n') ++lines;
  if (lines > INT32_MAX) return INT32_MAX;
  return lines > 0 ? static_cast<int32_t>(lines - 1) : 0;
}

}  // namespace

int32_t olderFileRows(const char* outputFolder, const std::string& fileName) {
  size_t folderLength = std::strlen(outputFolder);
  if (fileName.compare(0, folderLength, outputFolder) != 0) return -1;
  MarketFileName own;
  if (!parseMarketFileName(fileName.substr(folderLength), &own)) return -1;
  std::string newest;
  int64_t newestDate = -1;
  platform::forEachFileIn(outputFolder, [&](const char* name) {
    MarketFileName other;
    if (!parseMarketFileName(name, &other) || other.dat != own.dat || other.suffix != own.suffix) {
      return;
    }
    if (other.date < own.date && other.date > newestDate) {
      newestDate = other.date;
      newest = name;
    }
  });
  if (newest.empty()) return -1;
  return rowsIn(std::string(outputFolder) + newest);
}

bool shrankFarBelow(int32_t rows, int32_t olderRows) {
  return olderRows > 0 && static_cast<int64_t>(rows) * 10 < static_cast<int64_t>(olderRows) * 9;
}
