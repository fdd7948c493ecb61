// A fresh temporary folder for one test, removed with everything in it.
#ifndef TARLOX_TESTS_SUPPORT_TEMP_DIR_H_
#define TARLOX_TESTS_SUPPORT_TEMP_DIR_H_

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // `name` inside the folder.
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& contents) const;
  std::string read(const std::string& name) const;
  // The names of everything in the folder, sorted.
  std::vector<std::string> fileNames() const;

 private:
  std::string path_;
};

// The names of everything in `folder`, hidden ones too, sorted; none when
// it cannot be read (a folder not made).
std::vector<std::string> fileNamesIn(const std::string& folder);
// Whole contents of a file, or "<missing>" when it cannot be read.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& contents);
// What `write` leaves in a new file opened for binary writing.
std::string bytesWrittenBy(const std::function<void(FILE*)>& write);

#endif  // TARLOX_TESTS_SUPPORT_TEMP_DIR_H_
