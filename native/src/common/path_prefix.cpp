#include "common/path_prefix.h"

#include <vector>

namespace ravo {

namespace {

// "/a/b/" iterates "/", "a", "b", "": the empty element carries no name.
std::vector<std::filesystem::path> elements_of(const std::filesystem::path& p) {
  std::vector<std::filesystem::path> out;
  for (const auto& element : p) {
    if (!element.empty()) out.push_back(element);
  }
  return out;
}

}  // namespace

bool path_is_within(const std::filesystem::path& path, const std::filesystem::path& root) {
  const auto inner = elements_of(path);
  const auto outer = elements_of(root);
  if (outer.size() > inner.size()) return false;
  for (std::size_t i = 0; i < outer.size(); ++i) {
    if (inner[i] != outer[i]) return false;
  }
  return true;
}

bool paths_equal_by_component(const std::filesystem::path& a, const std::filesystem::path& b) {
  return elements_of(a) == elements_of(b);
}

}  // namespace ravo
