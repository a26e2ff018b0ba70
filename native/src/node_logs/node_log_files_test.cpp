/*
 * Runs the listing, resolution and opening of log files against a real temporary tree. The fixture
 * supplies the logs directory and the node's root, and the tests write files, set their times or
 * swap them for links before asking again. Several cases depend on the order of these steps, since
 * a later file or time is meant to change the earlier answer.
 */
#include "node_logs/node_log_files.h"

#include "node_logs/log_fixtures_for_tests.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace ravo::node_logs {
namespace {

namespace fs = std::filesystem;
using testing::LogDir;
using Names = std::vector<std::string>;

class NodeLogFiles : public ::testing::Test {
 protected:
  Names list(std::size_t wanted) { return list_node_log_files(dir.logs(), info.root, wanted); }
  LogDir dir;
  // Initialised from `dir`, so it has to be declared after it.
  local_node::LocalNodeInfo info = dir.info();
};

TEST_F(NodeLogFiles, NewestDailyFilesOldestFirst) {
  for (const char* name :
       {"2025-02-01.log", "2025-01-30.log", "2025-01-31.log", "start-1.log", "notes.txt"}) {
    dir.write(name, "x\n");
  }
  // "2025-01-30.log" is the oldest of three daily names and falls off; the start-up log and the
  // notes do not count towards the two.
  EXPECT_EQ(list(2), (Names{"2025-01-31.log", "2025-02-01.log"}));
  EXPECT_EQ(list(14), (Names{"2025-01-30.log", "2025-01-31.log", "2025-02-01.log"}));
  // An impossible date is still a daily name.
  dir.write("2025-02-30.log", "x\n");
  // Selection goes by the name's text alone, and "2025-02-30" sorts after "2025-02-01".
  EXPECT_EQ(list(1), (Names{"2025-02-30.log"}));
}

TEST_F(NodeLogFiles, OnlyTheNewestStartupLogWithoutDailyLogs) {
  dir.write("start-b.log", "x\n");
  dir.write("start-a.log", "x\n");
  dir.write("start-old.log", "x\n");
  dir.set_mtime("start-a.log", 2000);
  dir.set_mtime("start-b.log", 2000);          // same time: the name decides
  dir.set_mtime("start-old.log", -315619200);  // 1960 counts as the epoch
  EXPECT_EQ(list(14), (Names{"start-b.log"}));
  dir.set_mtime("start-a.log", 3000);
  EXPECT_EQ(list(2), (Names{"start-a.log"}));
  // A single daily log hides the start-up logs, whatever their times.
  dir.write("2025-01-01.log", "x\n");
  EXPECT_EQ(list(14), (Names{"2025-01-01.log"}));
}

TEST_F(NodeLogFiles, PreEpochStartupLogsCountAsTheEpoch) {
  dir.write("start-a.log", "x\n");
  dir.write("start-b.log", "x\n");
  // start-a is really 100 seconds newer than start-b, so start-b can win below only because both
  // times are raised to the epoch.
  dir.set_mtime("start-a.log", -100);
  dir.set_mtime("start-b.log", -200);
  EXPECT_EQ(list(2), (Names{"start-b.log"}));  // both (0, 0): name order
  const auto resolved = resolve_node_log_path(dir.logs(), info.root, "start-a.log");
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->mtime_sec, 0);
  EXPECT_EQ(resolved->mtime_nsec, 0);
}

TEST_F(NodeLogFiles, ThingsThatAreNotLogFiles) {
  dir.write("2025-01-01.log", "x\n");
  // The directory, the link and the fifo all carry good daily names, so it is their file type that
  // must rule them out.
  fs::create_directory(dir.path("2025-01-02.log"));
  fs::create_symlink(dir.path("2025-01-01.log"), dir.path("2025-01-03.log"));
  ASSERT_EQ(::mkfifo(dir.path("2025-01-04.log").c_str(), 0600), 0);
  dir.write("start-\xFF.log", "x\n");  // not UTF-8
  EXPECT_EQ(list(14), (Names{"2025-01-01.log"}));
  for (const char* name : {"2025-01-02.log", "2025-01-03.log", "2025-01-04.log", "start-\xFF.log",
                           "../logs/2025-01-01.log", "a/2025-01-01.log", "a\\2025-01-01.log", ".",
                           "..", "notes.txt", "2025-1-01.log"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(resolve_node_log_path(dir.logs(), info.root, name));
  }
  const auto ok = resolve_node_log_path(dir.logs(), info.root, "2025-01-01.log");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->path, dir.path("2025-01-01.log"));
  EXPECT_EQ(ok->size, 2u);
  // With a trailing separator on the directory too.
  EXPECT_TRUE(resolve_node_log_path(dir.logs().native() + "/", info.root, "2025-01-01.log"));
}

TEST_F(NodeLogFiles, LinkedOrOutsideLogsDirectoryListsNothing) {
  dir.write("2025-01-01.log", "x\n");
  // The directory is fine in itself; it is refused for lying outside the given root.
  EXPECT_TRUE(list_node_log_files(dir.logs(), "/nonexistent-root", 2).empty());
  standins::NodeTree::replace_with_symlink(dir.logs());
  EXPECT_TRUE(list(2).empty());
  // The file is reached through the link, so its parent is not the logs path.
  EXPECT_FALSE(resolve_node_log_path(dir.logs(), info.root, "2025-01-01.log"));
}

TEST_F(NodeLogFiles, OpenMustFindTheResolvedFile) {
  dir.write("2025-01-01.log", "first\n");
  const auto resolved = resolve_node_log_path(dir.logs(), info.root, "2025-01-01.log");
  ASSERT_TRUE(resolved);
  int fd = open_resolved_log_file(*resolved);
  ASSERT_GE(fd, 0);
  ::close(fd);
  // Swapped for another file, or for a link, after the resolution.
  fs::rename(dir.path("2025-01-01.log"), dir.path("old"));
  // The first file lives on as "old" and keeps its inode number in use, so the new file cannot
  // receive the same one and pass for it.
  dir.write("2025-01-01.log", "second\n");
  EXPECT_EQ(open_resolved_log_file(*resolved), -1);
  fs::remove(dir.path("2025-01-01.log"));
  // This link leads to the very inode the resolution saw, so comparing device and inode would not
  // be enough: the open has to refuse the link itself.
  fs::create_symlink(dir.path("old"), dir.path("2025-01-01.log"));
  EXPECT_EQ(open_resolved_log_file(*resolved), -1);
}

}  // namespace
}  // namespace ravo::node_logs
