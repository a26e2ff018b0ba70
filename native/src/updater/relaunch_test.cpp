/*
 * Checks the choice of target, the check before the start, and a real spawn. For the spawn, a
 * shell script takes the launcher's place and writes what it sees of its own process to a file,
 * which the test then compares field by field. The request is process-wide state, so a test that
 * sets one also runs it.
 */
#include "updater/relaunch.h"

#include "testing/scoped_env.h"
#include "testing/temp_dir.h"
#include "updater/testing/release_fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace ravo::updater {
namespace {
namespace fs = std::filesystem;
using ravo::testing::read_file;

// Records its path, arguments, session, ignored signals and whether fd 5
// came along.
const char* kProbeLauncher =
    "#!/bin/sh\n"
    "if [ -e /proc/$$/fd/5 ]; then fd5=open; else fd5=closed; fi\n"
    "ign=$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status)\n"
    "printf '%s|%s|%s|%s|%s\\n' \"$0\" \"$*\" \"$(cut -d' ' -f6 /proc/$$/stat)\" \"$ign\" \"$fd5\" "
    ">> \"$RAVO_TEST_MARK\"\n";

// The script ends its line with a newline, so text without one is still incomplete. Gives up after
// 500 times 10 ms, about 5 seconds, with an empty string.
std::string wait_for_file(const fs::path& file) {
  for (int i = 0; i < 500; ++i) {
    std::string text = read_file(file);
    if (!text.empty() && text.back() == '\n') return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "";
}

TEST(RelaunchTest, TargetIsTheStableLauncherOfAPerUserInstall) {
  testing::InstallRoot root;
  fs::path launcher = root.root() / "current" / "bin" / "quillora-desktop";
  EXPECT_EQ(relaunch_target(root.executable()), launcher);
  // After a swap the process still names its old version directory.
  EXPECT_EQ(relaunch_target(root.executable().string() + " (deleted)"), launcher);
  // Outside a per-user installation only the suffix is removed.
  EXPECT_EQ(relaunch_target("/usr/bin/quillora-desktop (deleted)"), "/usr/bin/quillora-desktop");
  EXPECT_EQ(relaunch_target("/opt/build/bin/quillora-desktop"), "/opt/build/bin/quillora-desktop");
}

// A missing path and a directory must each give the exact text; the plain file lacks only the
// execute bit.
TEST(RelaunchTest, PreflightNamesTheMissingOrUnusableTarget) {
  ravo::testing::TempDir dir;
  ravo::testing::write_file(dir / "plain", "x");
  fs::permissions(dir / "plain", fs::perms(0644));
  struct Case {
    fs::path path;
    std::string text;
  };
  for (const Case& c : {Case{dir / "missing", "could not relaunch " + (dir / "missing").string() +
                                                  ": No such file or directory (os error 2)"},
                        Case{dir.path(), "could not relaunch " + dir.str() +
                                             ": Permission denied (os error 13)"}}) {
    auto r = check_relaunch_target(c.path);
    ASSERT_FALSE(r.ok()) << c.path;
    EXPECT_EQ(r.error(), c.text);
  }
  if (::geteuid() != 0) {  // root may execute anything
    EXPECT_FALSE(check_relaunch_target(dir / "plain").ok());
  }
}

// Goes through the whole path: the process was started from the old version, current now names
// 0.2.765, and the script there must be the one that runs.
TEST(RelaunchTest, RequestedRelaunchStartsTheLauncherDetached) {
  testing::InstallRoot root;
  ravo::testing::TempDir dir;
  // The new version's launcher, reached through `current`.
  fs::path next = root.root() / "versions" / "0.2.765" / "bin";
  fs::create_directories(next);
  ravo::testing::write_file(next / "quillora-desktop", kProbeLauncher);
  fs::permissions(next / "quillora-desktop", fs::perms(0755));
  // The old link has to be removed first, because creating a symlink fails when the name exists.
  fs::remove(root.root() / "current");
  fs::create_directory_symlink("versions/0.2.765", root.root() / "current");

  fs::path mark = dir / "mark";
  ravo::testing::ScopedEnv env;
  // Set before the spawn, since the child receives the environment as it is at that moment.
  env.set("RAVO_TEST_MARK", mark.string());
  int fd = ::open("/dev/null", O_RDONLY);  // inheritable
  // dup2 leaves close-on-exec off on the new descriptor, so 5 would reach the child unless the
  // spawn closes it.
  ASSERT_GE(::dup2(fd, 5), 0);
  ::signal(SIGPIPE, SIG_IGN);

  fs::path target = relaunch_target(root.executable());
  ASSERT_TRUE(check_relaunch_target(target).ok());
  EXPECT_FALSE(relaunch_requested());
  request_relaunch(target, {"--minimized", "two words"});
  EXPECT_TRUE(relaunch_requested());
  EXPECT_EQ(run_requested_relaunch(), 0);
  // Running the request also clears it.
  EXPECT_FALSE(relaunch_requested());
  ::close(5);
  ::close(fd);

  // The spawn does not wait for the child, so the result has to be polled for.
  std::string line = wait_for_file(mark);
  ASSERT_FALSE(line.empty());
  line.pop_back();
  std::vector<std::string> fields;
  // Splits at each bar; the part after the last bar is a field too, so four bars make five fields.
  for (size_t start = 0;;) {
    size_t bar = line.find('|', start);
    fields.push_back(line.substr(start, bar == std::string::npos ? bar : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  ASSERT_EQ(fields.size(), 5u) << line;
  EXPECT_EQ(fields[0], target.string());
  EXPECT_EQ(fields[1], "--minimized two words");
  // A different session id shows that the child was detached from this one.
  EXPECT_NE(fields[2], std::to_string(::getsid(0)));
  unsigned long long ignored = std::stoull(fields[3], nullptr, 16);
  // Signal n is bit n - 1 in the mask, so SIGPIPE, 13 on Linux, is bit 12, or 0x1000. This process
  // ignores it, the child must not.
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << fields[3];
  EXPECT_EQ(fields[4], "closed");
  // Collects children that have already exited, without waiting for others.
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

// The failure must reach both the exit code and stderr, with the path and the system's reason.
TEST(RelaunchTest, FailedSpawnIsReportedAndExitsWithOne) {
  request_relaunch("/nonexistent/quillora-desktop", {});
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run_requested_relaunch(), 1);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "[process] relaunch failed: could not relaunch /nonexistent/quillora-desktop: "
                 "No such file or directory (os error 2)\n");
}

TEST(RelaunchTest, StartupImageHoldsThisProcess) {
  const StartupImage& image = startup_image();
  // The path comes from /proc/self/exe, so it names the test binary itself.
  EXPECT_EQ(image.executable.filename(), "ravo_updater_tests");
}

}  // namespace
}  // namespace ravo::updater
