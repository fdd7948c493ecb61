/*
 * Gives a test a private folder and a few helpers that work on whole files as exact bytes. The
 * constructor settles path_ once, the members turn names into paths inside it and hand them to the
 * free functions, and the destructor removes the tree. A file or folder that cannot be read yields
 * an ordinary value rather than an exception.
 */
#include "support/temp_dir.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

TempDir::TempDir() {
  // A new folder of a random name; creation fails when the name is taken,
  // so two tests never share one.
  std::error_code error;
  std::filesystem::path base = std::filesystem::temp_directory_path(error);
  std::random_device seed;
  std::mt19937_64 pick(seed());
  for (int attempt = 0; attempt < 100 && !error; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "tarlox-test-%012llx",
                  static_cast<unsigned long long>(pick() & 0xFFFFFFFFFFFFull));
    std::filesystem::path candidate = base / name;
    // For a folder that already exists this returns false without an error, so the loop draws
    // another name. A real error ends the loop through its condition.
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = candidate.generic_string();
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  // An empty path_ means that no folder was made. The error_code overload keeps a failed removal
  // from throwing in a destructor.
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(const std::string& name, const std::string& contents) const {
  writeFile(file(name), contents);
}

std::string TempDir::read(const std::string& name) const { return readFile(file(name)); }

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

void writeFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
}

std::string bytesWrittenBy(const std::function<void(FILE*)>& write) {
  TempDir dir;
  std::string path = dir.file("written");
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return "<cannot open>";
  write(file);
  // Closing flushes the stream's buffer, so it must come before the read.
  std::fclose(file);
  return readFile(path);
}

std::vector<std::string> TempDir::fileNames() const { return fileNamesIn(path_); }

std::vector<std::string> fileNamesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename().string());
  }
  // The iterator's order is unspecified, so sorting keeps comparisons in tests stable.
  std::sort(names.begin(), names.end());
  return names;
}
