#include "common/path_prefix.h"

#include <gtest/gtest.h>

namespace ravo {
namespace {

TEST(PathPrefix, ComparesWholeComponents) {
  struct Case {
    const char* path;
    const char* root;
    bool within;
  } cases[] = {
      {"/a/b", "/a/b", true},    {"/a/b/c", "/a/b", true}, {"/a/bc", "/a/b", false},
      {"/a", "/a/b", false},     {"/a/b/", "/a/b", true},  {"/a/b", "/a/b/", true},
      {"/x/a/b", "/a/b", false}, {"/a/b/c", "/", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path_is_within(c.path, c.root), c.within) << c.path << " in " << c.root;
  }
}

TEST(PathPrefix, EqualityIgnoresTrailingSeparator) {
  EXPECT_TRUE(paths_equal_by_component("/a/b/", "/a/b"));
  EXPECT_FALSE(paths_equal_by_component("/a/b/c", "/a/b"));
  EXPECT_FALSE(paths_equal_by_component("/a/bc", "/a/b"));
}

}  // namespace
}  // namespace ravo
