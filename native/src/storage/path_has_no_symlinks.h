// The path rule of node location, the discovery checks and the node record:
// every prefix of the path exists and none is a symbolic link.
#pragma once

#include <filesystem>

namespace ravo::storage {

// True when the path is absolute, has no ".." component, and every prefix
// (the whole path included) exists and is not a symbolic link, except the
// system links "/var", "/tmp" and "/etc". "." components are skipped.
// A relative path is false: every caller checks for a leading "/" first, and
// a walk from the current directory would depend on process state.
bool path_has_no_symlinks(const std::filesystem::path& path);

// True when `path` itself (not what a final link names) is a directory.
bool is_real_directory(const std::filesystem::path& path);

}  // namespace ravo::storage
