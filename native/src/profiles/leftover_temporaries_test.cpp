/*
 * Kills real writes part-way to produce genuine leftovers, then checks that the clean-up removes
 * exactly those and spares look-alike names, folders, links and another module's files. The child
 * process works on the same temporary data root as the parent, so what it leaves on disk is what
 * the parent's clean-up finds.
 */
#include "profiles/leftover_temporaries.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "profiles/profile_files.h"
#include "profiles/profile_test_fixtures.h"
#include "storage/file_helpers.h"

namespace ravo::profiles {
namespace {

namespace fs = std::filesystem;
using ravo::testing::read_file;
using ravo::testing::write_file;
using testing::names_with_prefix;
using testing::ScopedDataRoot;

// Runs `write` in a child that is killed with SIGKILL in the middle of it:
// a file-size limit stops the write after its first 4 KiB, and the signal
// that brings turns into a kill -9 before the rename.
void write_killed_half_way(const std::function<void()>& write) {
  // The handler and the limit must exist in the child alone: fork gives it its own copy, and the
  // parent goes on writing files without them.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    struct sigaction kill_instead {};
    kill_instead.sa_handler = [](int) { ::raise(SIGKILL); };
    ::sigaction(SIGXFSZ, &kill_instead, nullptr);
    const struct rlimit limit { 4096, 4096 };
    ::setrlimit(RLIMIT_FSIZE, &limit);
    write();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // A normal exit would mean that the signal never came, so there would be no genuine leftover to
  // clean up.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
}

TEST(LeftoverTemporaries, AKillDuringAWriteLeavesOneTheNextStartRemoves) {
  ScopedDataRoot root;
  // Sixteen times the 4 KiB limit, so a write cannot finish below it.
  const std::string big(64 * 1024, 'n');
  const fs::path folder = root.profiles() / "p";
  struct Case {
    fs::path dir;
    std::function<void()> write;
  };
  const Case cases[] = {
      {root.root(),
       [&] { (void)storage::write_file_atomically((root.root() / "schema.json").string(), big); }},
      {root.profiles(), [&] { (void)storage::write_file_atomically(root.index().string(), big); }},
      {folder, [&] { (void)write_desktop_profile_file("p", "windows.json", big); }},
      {folder / "cache" / "deep",
       [&] { (void)write_desktop_profile_file("p", "cache/deep/s.json", big); }},
  };
  // Each killed write stops before its rename, so these old contents must still be readable at the
  // end.
  ASSERT_TRUE(write_desktop_profile_file("p", "windows.json", "old").ok());
  ASSERT_TRUE(write_desktop_profile_file("p", "cache/deep/s.json", "old").ok());

  // Names like a leftover's that are not one, in every folder: they stay.
  const std::string uuid = "0b1e4f6a-2c3d-4e5f-8a9b-0c1d2e3f4a5b";
  const std::vector<std::string> look_alikes = {
      ".write-notauuid.tmp",
      "x.write-" + uuid + ".tmp",
      ".write-" + uuid + ".tmp.bak",
      ".write-" + std::string("0B1E4F6A-2C3D-4E5F-8A9B-0C1D2E3F4A5B") + ".tmp",
      ".write-" + uuid + "0.tmp",
      "notes.txt",
  };
  for (const Case& c : cases) {
    write_killed_half_way(c.write);
    // Counted before the look-alikes go in, because several of them share the prefix.
    ASSERT_EQ(names_with_prefix(c.dir, ".write-").size(), 1u) << c.dir << ": killed too late";
    for (const std::string& name : look_alikes) write_file(c.dir / name, "user's");
  }
  // A folder named like a leftover is not one either.
  fs::create_directory(folder / storage::write_temporary_name(uuid));
  // Other modules' folders in the data root are theirs to clean.
  fs::create_directories(root.root() / "local-hub");
  // A genuine leftover's name this time: it stays because of where it is, as the data root is
  // cleaned without going down into its folders.
  write_file(root.root() / "local-hub" / storage::write_temporary_name(uuid), "x");

  ASSERT_TRUE(remove_leftover_temporaries().ok());

  for (const Case& c : cases) {
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(c.dir)) {
      const std::string name = entry.path().filename().string();
      // The folder named like a leftover is skipped here and checked on its own below.
      if (entry.is_regular_file()) kept.push_back(name);
    }
    std::sort(kept.begin(), kept.end());
    std::vector<std::string> expected = look_alikes;
    for (const char* target : {"schema.json", "index.json", "windows.json", "s.json"}) {
      // A killed write creates no target, so one is expected only where it is already there.
      if (fs::exists(c.dir / target)) expected.push_back(target);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kept, expected) << c.dir;
    for (const std::string& name : look_alikes) {
      EXPECT_EQ(read_file(c.dir / name), "user's") << name;
    }
  }
  EXPECT_EQ(*read_desktop_profile_file("p", "windows.json"), "old");
  EXPECT_EQ(*read_desktop_profile_file("p", "cache/deep/s.json"), "old");
  EXPECT_TRUE(fs::is_directory(folder / storage::write_temporary_name(uuid)));
  EXPECT_TRUE(fs::exists(root.root() / "local-hub" / storage::write_temporary_name(uuid)));
}

TEST(LeftoverTemporaries, NeverThroughALinkAndNotBeforeThereIsADataRoot) {
  ScopedDataRoot root;
  // Runs before anything has created the data root: the call must succeed and must not create it.
  EXPECT_TRUE(remove_leftover_temporaries().ok());
  EXPECT_FALSE(fs::exists(root.root()));

  ravo::testing::TempDir outside;
  const std::string leftover =
      storage::write_temporary_name("0b1e4f6a-2c3d-4e5f-8a9b-0c1d2e3f4a5b");
  write_file(outside / leftover, "outside");
  fs::create_directories(root.profiles() / "p");
  fs::create_symlink(outside.path(), root.profiles() / "p" / "cache");
  // Two cases: "cache" leads to an outside folder that holds a leftover, while this link itself
  // bears a leftover's name. Neither the target nor the link may go.
  fs::create_symlink(outside / leftover, root.profiles() / "p" / leftover);
  ASSERT_TRUE(remove_leftover_temporaries().ok());
  EXPECT_EQ(read_file(outside / leftover), "outside");
  EXPECT_TRUE(fs::is_symlink(root.profiles() / "p" / leftover));
}

}  // namespace
}  // namespace ravo::profiles
