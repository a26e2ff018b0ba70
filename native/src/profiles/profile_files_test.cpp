/*
 * Runs the profile path builder, the reader and the writer against a scoped data root and compares
 * exact error texts. The path tests look only at the string that comes back. The file tests write
 * through the API and then inspect the disk directly, so a mistake shared by reader and writer
 * would still show. The link tests run once per open backend and compare whole directory trees
 * from before and after the refused calls.
 */
#include "profiles/profile_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "profiles/profile_test_fixtures.h"
#include "storage/beneath.h"

namespace ravo::profiles {
namespace {

using ravo::testing::read_file;
using testing::mode_of;
using testing::ScopedDataRoot;

// The two strings with an explicit length carry a NUL in the middle, which a plain literal would
// cut off. "..\0x" is not equal to ".." as a part, so it is the control character check that
// refuses it. U+0085 and U+009F stand for the control characters above ASCII, two bytes each in
// UTF-8.
TEST(ProfileDataPath, RefusesPathsThatCouldLeaveTheProfile) {
  ScopedDataRoot root;
  for (const std::string& path :
       std::vector<std::string>{"/x", "./x", "../x", "a/../b", "", "..", "a/..",
                                std::string("a\0b", 3), std::string("..\0x", 4),
                                "a\x1f"
                                "b",
                                "a\x7f"
                                "b",
                                "a\u0085b", "a\u009fb"}) {
    EXPECT_EQ(profile_data_path("p", path).error(), "invalid profile data path") << path;
  }
  // The path is fine in both calls, so the error can only come from the id check, which runs
  // before the path is looked at.
  EXPECT_EQ(profile_data_path("a b", "x.json").error(), "invalid profile id");
  EXPECT_EQ(profile_data_path("", "x.json").error(), "invalid profile id");
}

TEST(ProfileDataPath, JoinsOnlyTheKeptParts) {
  ScopedDataRoot root;
  const std::string expected = (root.profiles() / "p" / "a" / "b.json").string();
  for (const char* path : {"a/b.json", "a//b.json", "a/./b.json", "a/b.json/", "a/b.json/."}) {
    EXPECT_EQ(*profile_data_path("p", path), expected) << path;
  }
  // Two dots inside a longer part are ordinary text, since only a part equal to ".." is refused.
  // U+00A0 is the first code point after the control range that ends at U+009F, so it stays.
  EXPECT_EQ(*profile_data_path("p", "x..y\u00a0"), (root.profiles() / "p" / "x..y\u00a0").string());
  // Id and path pass their checks first, so what surfaces is the data root's own error, forwarded
  // unchanged.
  root.env().unset("HOME").unset("USERPROFILE");
  EXPECT_EQ(profile_data_path("p", "x").error(), "home directory unavailable");
}

TEST(ProfileFiles, WriteThenReadThroughEquivalentPaths) {
  ScopedDataRoot root;
  // The star unwraps the Result, which must be a success; a missing folder on the way gives an
  // empty optional inside it, not an error.
  EXPECT_EQ(*read_desktop_profile_file("not-in-index", "cache/unread.json"), std::nullopt);
  ASSERT_TRUE(write_desktop_profile_file("not-in-index", "cache/unread.json", "{\"n\":1}").ok());
  const auto file = root.profiles() / "not-in-index" / "cache" / "unread.json";
  EXPECT_EQ(ravo::testing::read_file(file), "{\"n\":1}");
  EXPECT_EQ(mode_of(file), 0600u);
  // The writer sets 0700 on the last folder it opened, here "cache"; the folders above it keep the
  // mode mkdirat gave them.
  EXPECT_EQ(mode_of(file.parent_path()), 0700u);
  EXPECT_EQ(*read_desktop_profile_file("not-in-index", "cache/./unread.json"), "{\"n\":1}");

  // The empty part after the trailing slash is dropped, so "b.json" becomes the file name and not
  // a folder.
  ASSERT_TRUE(write_desktop_profile_file("p", "a/b.json/", "x").ok());
  EXPECT_EQ(ravo::testing::read_file(root.profiles() / "p" / "a" / "b.json"), "x");
  EXPECT_TRUE(std::filesystem::is_regular_file(root.profiles() / "p" / "a" / "b.json"));
}

TEST(ProfileFiles, ReadFailures) {
  ScopedDataRoot root;
  std::filesystem::create_directories(root.profiles() / "p" / "dir");
  ravo::testing::write_file(root.profiles() / "p" / "file", "x");
  // The byte 0xE9 announces a three-byte UTF-8 sequence, but the file ends right after it.
  ravo::testing::write_file(root.profiles() / "p" / "latin1", "caf\xe9");
  // Opening a directory read-only succeeds, so this error comes from the read that follows.
  EXPECT_EQ(read_desktop_profile_file("p", "dir").error(), "Is a directory (os error 21)");
  // Here the open itself fails, because "file" is opened as a folder. It exists and is no link, so
  // open_part passes the system's error on.
  EXPECT_EQ(read_desktop_profile_file("p", "file/x").error(), "Not a directory (os error 20)");
  EXPECT_EQ(read_desktop_profile_file("p", "latin1").error(), "stream did not contain valid UTF-8");
  EXPECT_EQ(read_desktop_profile_file("p", "../x").error(), "invalid profile data path");
  EXPECT_EQ(write_desktop_profile_file("p", "/etc/hosts", "x").error(),
            "invalid profile data path");
  // The path is refused before the writer creates its first folder, and the leading slash is not
  // just stripped to give "etc/hosts" inside the profile.
  EXPECT_FALSE(std::filesystem::exists(root.profiles() / "p" / "etc"));
}

namespace fs = std::filesystem;

// Every name below `dir` with what it holds (a link's target, a file's bytes).
std::map<std::string, std::string> tree_of(const fs::path& dir) {
  std::map<std::string, std::string> tree;
  // The iterator does not descend into linked directories by default, so a link appears as one
  // entry and its target's contents stay out of the map.
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(entry.path(), dir).string();
    // Links must be tested first: is_regular_file follows them and would record a linked file's
    // bytes instead of the link.
    if (entry.is_symlink()) {
      tree[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      tree[name] = ravo::testing::read_file(entry.path());
    } else {
      tree[name] = "dir";
    }
  }
  return tree;
}

// Forces one backend for the length of a test. TearDown hands back nullopt so the choice does not
// carry over into tests that run later.
class PlantedLinks : public ::testing::TestWithParam<storage::BeneathBackend> {
 protected:
  void SetUp() override { storage::force_beneath_backend(GetParam()); }
  void TearDown() override { storage::force_beneath_backend(std::nullopt); }
};

TEST_P(PlantedLinks, AreRefusedForReadAndWriteAndNothingOutsideChanges) {
  ScopedDataRoot root;
  ravo::testing::TempDir outside;
  ravo::testing::write_file(outside / "secret", "outside secret");
  fs::create_directories(outside / "dir");
  ravo::testing::write_file(outside / "dir" / "x.json", "outside x");
  const fs::path folder = root.profiles() / "p";
  // A genuine folder, so that one link can sit a level deeper and the last write has somewhere to
  // go.
  fs::create_directories(folder / "real");

  struct Case {
    std::string what;
    fs::path link;  // planted with `target`
    fs::path target;
    std::string path;  // as the interface names the file in profile "p" (or "q")
    std::string profile = "p";
  };
  // The dangling case points at a name that is never created, so a write that followed the link
  // would show up as a new file outside. The last case replaces the whole profile folder and
  // therefore names profile "q".
  const Case cases[] = {
      {"a link to a file outside", folder / "file.json", outside / "secret", "file.json"},
      {"a link to a directory outside", folder / "dir.json", outside / "dir", "dir.json"},
      {"a dangling link", folder / "dangling.json", outside / "created", "dangling.json"},
      {"a link as a folder on the way", folder / "cache", outside / "dir", "cache/x.json"},
      {"a link deeper down", folder / "real" / "sub", outside / "dir", "real/sub/x.json"},
      {"a link as the profile's folder", root.profiles() / "q", outside / "dir", "x.json", "q"},
  };
  for (const Case& c : cases) fs::create_symlink(c.target, c.link);
  // Both snapshots are taken after the links are planted; otherwise the links themselves would
  // count as changes.
  const auto outside_before = tree_of(outside.path());
  const auto profiles_before = tree_of(root.profiles());

  for (const Case& c : cases) {
    const auto read = read_desktop_profile_file(c.profile, c.path);
    ASSERT_FALSE(read.ok()) << c.what << " read " << (read.ok() && *read ? **read : "nothing");
    EXPECT_EQ(read.error(), "invalid profile data path") << c.what;
    // A link in a folder's place makes mkdirat report EEXIST, and opening that folder then refuses
    // it. A link in the file's place gets as far as the is_link_at check before the atomic write.
    const auto written = write_desktop_profile_file(c.profile, c.path, "planted");
    ASSERT_FALSE(written.ok()) << c.what;
    EXPECT_EQ(written.error(), "invalid profile data path") << c.what;
  }
  // Neither the targets nor the links changed, and no temporary file stayed.
  EXPECT_EQ(tree_of(outside.path()), outside_before);
  EXPECT_EQ(tree_of(root.profiles()), profiles_before);

  // The profile's own files still work beside the links.
  ASSERT_TRUE(write_desktop_profile_file("p", "real/own.json", "mine").ok());
  EXPECT_EQ(*read_desktop_profile_file("p", "real/own.json"), "mine");
}

INSTANTIATE_TEST_SUITE_P(Backends, PlantedLinks,
                         ::testing::Values(storage::BeneathBackend::openat2,
                                           storage::BeneathBackend::segment_walk),
                         [](const auto& info) {
                           // The returned text becomes part of the test name, where googletest
                           // accepts only letters, digits and underscores.
                           return info.param == storage::BeneathBackend::openat2 ? "openat2"
                                                                                 : "segment_walk";
                         });

}  // namespace
}  // namespace ravo::profiles
