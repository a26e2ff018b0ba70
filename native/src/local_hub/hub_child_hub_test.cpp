// The Hub child as a process: what it inherits from a multi-threaded GTK
// program (signal mask, dispositions, descriptors, session, environment) and
// how it is ended. Fake `tessiva` scripts stand in for the Hub here.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "local_hub/hub_child.h"
#include "local_hub/hub_child_launch.h"
#include "storage/file_helpers.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace ravo::local_hub {
namespace {

using namespace std::chrono_literals;
using ravo::testing::read_file;
using ravo::testing::write_file;

// Holds a temporary directory with an executable script and the data and log directories a launch
// needs. The script's output lands in log, which is how the tests see into the child.
struct FakeHub {
  ravo::testing::TempDir dir;
  std::string exe;
  std::string data_dir;
  std::string log;

  explicit FakeHub(const std::string& script) {
    exe = dir.str() + "/tessiva";
    write_file(exe, script);
    ::chmod(exe.c_str(), 0755);
    data_dir = dir.str() + "/local-hub/data";
    EXPECT_TRUE(storage::create_private_dir(data_dir).ok());
    EXPECT_TRUE(storage::create_private_dir(dir.str() + "/local-hub/logs").ok());
    log = dir.str() + "/local-hub/logs/tessiva.log";
  }

  Result<ChildHandle> spawn() const {
    UniqueFd out = TRY(open_local_hub_log(log));
    UniqueFd err = TRY(duplicate_log_fd(out.get()));
    return spawn_hub_child(HubLaunch{exe, data_dir, data_dir + "/tessiva.db", data_dir + "/uploads",
                                     9234, out.get(), err.get()});
  }

  // Waits until the log holds `marker`.
  bool wait_for_log(std::string_view marker) const {
    // The deadline only limits a broken run; a normal one returns at the first poll that sees the
    // marker. A script therefore has to write its marker after everything the test depends on.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (read_file(log).find(marker) != std::string::npos) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
};

// Gives the rest of the first line with the prefix. The fallback text keeps a variable set to
// nothing, which gives an empty string, apart from one that is not set at all.
std::string line_value(const std::string& text, std::string_view prefix) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(prefix)) return line.substr(prefix.size());
  }
  return "<absent>";
}

TEST(LocalHubChildLaunch, TheChildStartsCleanFromAThreadThatBlocksEverySignal) {
  FakeHub hub(
      "#!/bin/sh\n"
      "echo \"cwd=$(pwd)\"\n"
      "env\n"
      // Run directly, not in $(…): a substitution adds its pipe to our fds.
      "echo FDS; ls /proc/$$/fd; echo FDS-END\n"
      // Read by the shell itself: around a fork dash blocks every signal
      // for a moment, which a grep of its status could catch.
      "while read -r l; do case $l in SigBlk*|SigIgn*) echo \"$l\";; esac; done < /proc/$$/status\n"
      "echo \"sid=$(ps -o sid= -p $$ | tr -d ' ')\"\n"
      "echo first-out; echo then-err >&2; echo last-out\n"
      "echo ALL-WRITTEN\n"
      "exec sleep 60\n");
  ravo::testing::ScopedEnv env;
  // Three fates are tried: the two TESSIVA variables must vanish, the marker must pass through,
  // and HOST and PORT must be replaced.
  env.set("TESSIVA_DEV_OPEN", "1").set("TESSIVA_AUTH_TOKEN", "secret-token");
  env.set("LOCAL_HUB_LAUNCH_MARKER", "kept").set("HOST", "0.0.0.0").set("PORT", "1");
  // A descriptor without O_CLOEXEC that the child must not receive.
  const int leaked = ::open("/dev/null", O_RDONLY);
  // At 0 to 2 the descriptor would pass for one of the child's standard streams and prove nothing.
  ASSERT_GE(leaked, 3);
  // An ignored signal stays ignored across exec, unlike one with a handler, so without a reset the
  // child would inherit this.
  const auto previous_pipe = ::signal(SIGPIPE, SIG_IGN);

  Result<ChildHandle> spawned = Error("not run");
  // The signal mask belongs to a thread, and the child inherits that of the spawning one. A
  // separate thread leaves the test's own mask alone, and join makes it correct to read spawned
  // afterwards.
  std::thread([&] {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    spawned = hub.spawn();
  }).join();
  ::signal(SIGPIPE, previous_pipe);
  ::close(leaked);
  ASSERT_TRUE(spawned.ok()) << spawned.error();
  ChildHandle child = *spawned;
  ASSERT_TRUE(hub.wait_for_log("ALL-WRITTEN\n")) << read_file(hub.log);
  const std::string out = read_file(hub.log);

  EXPECT_EQ(line_value(out, "cwd="), hub.data_dir);
  EXPECT_EQ(line_value(out, "SigBlk:\t"), "0000000000000000");
  // The mask is hexadecimal with signal n at bit n - 1: SIGPIPE is 13 on Linux, so bit 12, 0x1000,
  // must be clear.
  const std::uint64_t ignored = std::stoull(line_value(out, "SigIgn:\t"), nullptr, 16);
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << "SIGPIPE is back to its default";
  // 0-2, and the descriptor dash keeps for the script it reads.
  const auto fds_at = out.find("FDS\n");
  const auto fds_end = out.find("FDS-END\n");
  ASSERT_NE(fds_at, std::string::npos);
  ASSERT_NE(fds_end, std::string::npos);
  // The offset of 4 skips "FDS" and its newline. ls sorts names as text, which puts 10 before 2.
  EXPECT_EQ(out.substr(fds_at + 4, fds_end - fds_at - 4), "0\n1\n10\n2\n");
  EXPECT_EQ(line_value(out, "sid="), std::to_string(child.pid)) << "a session of its own";

  EXPECT_EQ(line_value(out, "TESSIVA_DEV_OPEN="), "<absent>");
  EXPECT_EQ(line_value(out, "TESSIVA_AUTH_TOKEN="), "<absent>");
  EXPECT_EQ(line_value(out, "LOCAL_HUB_LAUNCH_MARKER="), "kept");
  EXPECT_EQ(line_value(out, "HOST="), "127.0.0.1");
  EXPECT_EQ(line_value(out, "PORT="), "9234");
  EXPECT_EQ(line_value(out, "TESSIVA_DB="), hub.data_dir + "/tessiva.db");
  EXPECT_EQ(line_value(out, "TESSIVA_UPLOADS_DIR="), hub.data_dir + "/uploads");
  EXPECT_NE(out.find("first-out\nthen-err\nlast-out\n"), std::string::npos)
      << "both streams append to the one log in order";

  // `exec sleep` ends on SIGTERM at once.
  const auto before = std::chrono::steady_clock::now();
  ASSERT_TRUE(terminate_hub_child(child).ok());
  // Shorter than the polls take in the next test, so SIGTERM ended the child and not the SIGKILL
  // fallback.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1500ms);
  ASSERT_TRUE(child.status.has_value());
  EXPECT_TRUE(WIFSIGNALED(*child.status) && WTERMSIG(*child.status) == SIGTERM);
}

TEST(LocalHubChildLaunch, AChildIgnoringSigtermIsKilledAfterThePolls) {
  // READY is written after the trap is set; a SIGTERM sent earlier would end the shell, and the
  // test would not reach SIGKILL.
  FakeHub hub("#!/bin/sh\ntrap '' TERM\necho READY\nwhile :; do sleep 0.1; done\n");
  auto spawned = hub.spawn();
  ASSERT_TRUE(spawned.ok()) << spawned.error();
  ChildHandle child = *spawned;
  ASSERT_TRUE(hub.wait_for_log("READY"));
  const auto before = std::chrono::steady_clock::now();
  ASSERT_TRUE(terminate_hub_child(child).ok());
  const auto took = std::chrono::steady_clock::now() - before;
  // The lower bound shows that the polls ran out before SIGKILL was sent.
  EXPECT_GE(took, 1900ms);
  EXPECT_LT(took, 5s);
  ASSERT_TRUE(child.status.has_value());
  EXPECT_TRUE(WIFSIGNALED(*child.status) && WTERMSIG(*child.status) == SIGKILL);
}

TEST(LocalHubChildLaunch, AnEndedChildGetsNoSignal) {
  FakeHub hub("#!/bin/sh\nexit 3\n");
  auto spawned = hub.spawn();
  ASSERT_TRUE(spawned.ok()) << spawned.error();
  ChildHandle child = *spawned;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // poll_child itself collects the status, so once it returns true the pid is already free for
  // reuse.
  while (!*poll_child(child) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(child.status.has_value());
  // Its pid may belong to another process by now.
  EXPECT_TRUE(signal_child(child, SIGTERM).is_error());
  EXPECT_TRUE(terminate_hub_child(child).ok());
  EXPECT_TRUE(WIFEXITED(*child.status) && WEXITSTATUS(*child.status) == 3);
}

TEST(LocalHubChildLaunch, SpawnFailuresCarryTheSystemText) {
  FakeHub hub("#!/bin/sh\nexit 0\n");
  // Only the data directory goes. The log still opens, and the failure comes from changing into
  // the missing directory before exec, which posix_spawn returns as an error number.
  std::filesystem::remove_all(hub.data_dir);
  auto spawned = hub.spawn();
  ASSERT_TRUE(spawned.is_error());
  EXPECT_TRUE(spawned.error().starts_with("No such file or directory")) << spawned.error();
}

}  // namespace
}  // namespace ravo::local_hub
