/*
 * Pins the exact strings and error texts of the path functions, first called directly and then
 * through the JSON commands. Directory lookups are checked only for success, since their values
 * depend on the machine.
 */
#include "app/framework_path_commands.h"

#include <gtest/gtest.h>

namespace ravo {
namespace {

using Json = nlohmann::ordered_json;

// Each row gives a path with its normalized form, base name and extension. The empty path is the
// odd one: it normalizes to "." but has an empty base name.
TEST(PathStrings, AreLexicalPosix) {
  struct Case {
    const char* path;
    const char* normalized;
    const char* base;
    const char* ext;
  } cases[] = {
      {"/a/b/../c/./d.txt", "/a/c/d.txt", "d.txt", "txt"},
      {"a//b/", "a/b", "b", ""},
      {"../x", "../x", "x", ""},
      {"/../x", "/x", "x", ""},
      {"/", "/", "/", ""},
      {".bashrc", ".bashrc", ".bashrc", ""},
      {"", ".", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_path(c.path), c.normalized) << c.path;
    EXPECT_EQ(path_basename(c.path), c.base) << c.path;
    EXPECT_EQ(path_extname(c.path), c.ext) << c.path;
  }
  EXPECT_EQ(path_dirname("/a/b/c"), "/a/b");
  EXPECT_EQ(path_dirname("/a"), "/");
  EXPECT_EQ(path_dirname("a"), ".");
  // The empty part is skipped; the rest joins to "/a/b/../c/d", and the ".." then removes b.
  EXPECT_EQ(join_paths({"/a", "", "b/../c", "d"}), "/a/c/d");
}

TEST(PathCommands, AnswerWithTheirArguments) {
  EXPECT_EQ(*path_command("join", Json{{"paths", {"/x", "y"}}}), Json("/x/y"));
  // "/z" is absolute, so it discards "/x/y", and the working directory isn't needed.
  EXPECT_EQ(*path_command("resolve", Json{{"paths", {"/x", "y", "/z", "w"}}}), Json("/z/w"));
  EXPECT_EQ(*path_command("is_absolute", Json{{"path", "rel"}}), Json(false));
  EXPECT_EQ(*path_command("basename", Json{{"path", "/a/b.tar.gz"}, {"ext", ".gz"}}),
            Json("b.tar"));
  EXPECT_EQ(path_command("dirname", Json::object()).error(), "missing field `path`");
  EXPECT_EQ(path_command("join", Json{{"paths", "x"}}).error(),
            "invalid type for `paths`, expected a sequence");
}

TEST(ResolveDirectory, KnowsTheNamedDirectoriesOnly) {
  EXPECT_EQ(resolve_directory("nosuch").error(), "unknown directory nosuch");
  EXPECT_TRUE(resolve_directory("Temp").ok());
  auto resource = resolve_directory("Resource");
  ASSERT_TRUE(resource.ok());
  EXPECT_FALSE(resource->empty());
}

}  // namespace
}  // namespace ravo
