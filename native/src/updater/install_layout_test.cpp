/*
 * Checks layout detection on real directories in a temporary installation. One test takes the
 * fixture as it is; the other damages one aspect at a time and expects the same refusal.
 */
#include "updater/install_layout.h"

#include "updater/testing/release_fixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace ravo::updater {
namespace {
namespace fs = std::filesystem;

TEST(InstallLayoutTest, PerUserInstallIsSupported) {
  testing::InstallRoot root;
  auto layout = probe_install_layout(root.executable());
  ASSERT_TRUE(layout.ok()) << layout.error();
  EXPECT_EQ(layout->root, root.root());
  EXPECT_EQ(layout->running_version, "0.2.764");
  EXPECT_EQ(installed_version(root.root()), "0.2.764");
}

// Each case starts from a valid installation and changes one thing or picks another executable, so
// the refusal can be traced to that difference.
TEST(InstallLayoutTest, EverythingElseIsNotAPerUserInstall) {
  struct Case {
    std::string name;
    std::function<fs::path(const testing::InstallRoot&)> arrange;  // answers the executable
  };
  std::vector<Case> cases = {
      {"system path", [](const auto&) { return fs::path("/usr/bin/quillora-desktop"); }},
      {"build tree", [](const auto& r) { return r.root() / "build" / "bin" / "quillora-desktop"; }},
      {"other program name",
       [](const auto& r) { return r.root() / "versions/0.2.764/bin/tessiva"; }},
      {"current missing",
       [](const auto& r) {
         // The executable path itself stays valid; only the link is gone.
         fs::remove(r.root() / "current");
         return r.executable();
       }},
      {"current a directory",
       [](const auto& r) {
         fs::remove(r.root() / "current");
         fs::create_directory(r.root() / "current");
         return r.executable();
       }},
      {"current foreign",
       [](const auto& r) {
         fs::remove(r.root() / "current");
         // The link is absolute and leads out of the installation.
         fs::create_directory_symlink("/usr", r.root() / "current");
         return r.executable();
       }},
      {"current dangling",
       [](const auto& r) {
         fs::remove(r.root() / "current");
         // The target has the right form, but no such version directory exists.
         fs::create_directory_symlink("versions/0.2.999", r.root() / "current");
         return r.executable();
       }},
      {"group-writable root",
       [](const auto& r) {
         // 0775 adds write permission for the group on the root.
         fs::permissions(r.root(), fs::perms(0775));
         return r.executable();
       }},
      {"other-writable versions",
       [](const auto& r) {
         // 0757 adds it for others, this time on versions, so both directories are shown to be
         // checked.
         fs::permissions(r.root() / "versions", fs::perms(0757));
         return r.executable();
       }},
  };
  for (const Case& c : cases) {
    // A fresh installation for each case, since arrange changes files on disk.
    testing::InstallRoot root;
    auto layout = probe_install_layout(c.arrange(root));
    ASSERT_FALSE(layout.ok()) << c.name;
    EXPECT_EQ(layout.error(), kNotPerUser) << c.name;
  }
}

}  // namespace
}  // namespace ravo::updater
