// Containment of paths, compared component by component.
//
// A string prefix test wrongly puts "/a/bc" under "/a/b"; these compare the
// paths' elements instead. Neither touches the file system: callers pass
// canonical paths when links matter.
#pragma once

#include <filesystem>

namespace ravo {

// True when every element of `root` (empty trailing elements ignored) is the
// corresponding leading element of `path`. A path lies inside itself.
bool path_is_within(const std::filesystem::path& path, const std::filesystem::path& root);

// True when both name the same elements (empty trailing elements ignored).
bool paths_equal_by_component(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace ravo
