// A private temporary directory for one test, removed with everything in it
// when the fixture goes out of scope.
#pragma once

#include <filesystem>
#include <string>

namespace ravo::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::filesystem::path operator/(const std::string& rel) const { return path_ / rel; }

 private:
  std::filesystem::path path_;
};

// Reads a whole file; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
// Writes a whole file (test set-up; not atomic).
void write_file(const std::filesystem::path& path, const std::string& contents);

}  // namespace ravo::testing
