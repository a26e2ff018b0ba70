#include "profiles/profile_files.h"

#include <gtest/gtest.h>

#include "profiles/profile_test_fixtures.h"

namespace ravo::profiles {
namespace {

using testing::mode_of;
using ravo::testing::read_file;
using testing::ScopedDataRoot;

TEST(ProfileDataPath, RefusesPathsThatCouldLeaveTheProfile) {
  ScopedDataRoot root;
  for (const std::string& path : std::vector<std::string>{"/x", "./x", "../x", "a/../b", "", "..", "a/..", std::string("a\0b", 3), std::string("..\0x", 4),
        "a\x1f" "b", "a\x7f" "b", "a\u0085b", "a\u009fb"}) {
    EXPECT_EQ(profile_data_path("p", path).error(), "invalid profile data path") << path;
  }
  EXPECT_EQ(profile_data_path("a b", "x.json").error(), "invalid profile id");
  EXPECT_EQ(profile_data_path("", "x.json").error(), "invalid profile id");
}

TEST(ProfileDataPath, JoinsOnlyTheKeptParts) {
  ScopedDataRoot root;
  const std::string expected = (root.profiles() / "p" / "a" / "b.json").string();
  for (const char* path : {"a/b.json", "a//b.json", "a/./b.json", "a/b.json/", "a/b.json/."}) {
    EXPECT_EQ(*profile_data_path("p", path), expected) << path;
  }
  EXPECT_EQ(*profile_data_path("p", "x..y\u00a0"), (root.profiles() / "p" / "x..y\u00a0").string());
  root.env().unset("HOME").unset("USERPROFILE");
  EXPECT_EQ(profile_data_path("p", "x").error(), "home directory unavailable");
}

TEST(ProfileFiles, WriteThenReadThroughEquivalentPaths) {
  ScopedDataRoot root;
  EXPECT_EQ(*read_desktop_profile_file("not-in-index", "cache/unread.json"), std::nullopt);
  ASSERT_TRUE(write_desktop_profile_file("not-in-index", "cache/unread.json", "{\"n\":1}").ok());
  const auto file = root.profiles() / "not-in-index" / "cache" / "unread.json";
  EXPECT_EQ(ravo::testing::read_file(file), "{\"n\":1}");
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(mode_of(file.parent_path()), 0700u);
  EXPECT_EQ(*read_desktop_profile_file("not-in-index", "cache/./unread.json"), "{\"n\":1}");

  ASSERT_TRUE(write_desktop_profile_file("p", "a/b.json/", "x").ok());
  EXPECT_EQ(ravo::testing::read_file(root.profiles() / "p" / "a" / "b.json"), "x");
  EXPECT_TRUE(std::filesystem::is_regular_file(root.profiles() / "p" / "a" / "b.json"));
}

TEST(ProfileFiles, ReadFailures) {
  ScopedDataRoot root;
  std::filesystem::create_directories(root.profiles() / "p" / "dir");
  ravo::testing::write_file(root.profiles() / "p" / "file", "x");
  ravo::testing::write_file(root.profiles() / "p" / "latin1", "caf\xe9");
  EXPECT_EQ(read_desktop_profile_file("p", "dir").error(), "Is a directory (os error 21)");
  EXPECT_EQ(read_desktop_profile_file("p", "file/x").error(), "Not a directory (os error 20)");
  EXPECT_EQ(read_desktop_profile_file("p", "latin1").error(), "stream did not contain valid UTF-8");
  EXPECT_EQ(read_desktop_profile_file("p", "../x").error(), "invalid profile data path");
  EXPECT_EQ(write_desktop_profile_file("p", "/etc/hosts", "x").error(), "invalid profile data path");
  EXPECT_FALSE(std::filesystem::exists(root.profiles() / "p" / "etc"));
}

}  // namespace
}  // namespace ravo::profiles
