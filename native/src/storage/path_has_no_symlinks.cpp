#include "storage/path_has_no_symlinks.h"

#include <sys/stat.h>

#include <string>

namespace ravo::storage {

namespace {

bool is_exempt_system_link(const std::string& prefix) {
  return prefix == "/var" || prefix == "/tmp" || prefix == "/etc";
}

}  // namespace

bool path_has_no_symlinks(const std::filesystem::path& path) {
  if (!path.is_absolute()) return false;
  // The prefix is built as text: an element list with a trailing "" (from
  // "/x/") must never become "/x/", whose lstat would follow a final link.
  std::string prefix;
  for (const auto& element : path) {
    const std::string& name = element.native();
    if (name == "/") continue;  // the root starts the walk
    if (name.empty() || name == ".") continue;
    if (name == "..") return false;
    prefix += '/';
    prefix += name;
    struct stat st {};
    if (::lstat(prefix.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode) && !is_exempt_system_link(prefix)) return false;
  }
  return true;
}

bool is_real_directory(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace ravo::storage
