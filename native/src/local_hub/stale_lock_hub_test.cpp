// A lock file left by an earlier run: takeover of an old Hub, the refusals,
// and a dead owner's lock replaced.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "local_hub/hub_child.h"
#include "local_hub/hub_contract.h"
#include "local_hub/local_hub_config.h"
#include "local_hub/local_hub_result.h"
#include "local_hub/local_hub_supervisor.h"
#include "local_hub/supervisor_settings.h"
#include "local_hub/testing/hub_fixtures.h"
#include "local_hub/testing/hub_test_env.h"

namespace ravo::local_hub {
namespace {

using ravo::testing::read_file;
using testing::HubTestEnv;
using testing::kPreviousHubVersion;

// Runs ensure_local_hub_running against prepared lock files and checks both its answer and what it
// left untouched. The takeover tests start an old-version Hub on the configured port, so the
// lock's content alone decides between takeover and refusal. The last test has no Hub answering,
// and there the outcome depends on whether the recorded owner is alive, invalid or gone. The
// refusal texts are compared in full, so a change of wording has to be made here as well.
constexpr std::string_view kTakeoverRefused =
    "; the local Hub ownership lock is invalid, refusing automatic takeover. Use diagnostics to "
    "inspect ~/.ravo/app/local-hub/supervisor.lock";

// Counted from the start of the configured range, so tests follow the settings instead of fixing a
// port number.
std::uint16_t port_at(int offset) {
  return static_cast<std::uint16_t>(supervisor_settings().ports.first + offset);
}

// The first half of the refusal in the takeover tests; kTakeoverRefused is appended to it.
std::string mismatch_text() {
  return fmt::format("local Hub version mismatch: expected {}, got {}", kPinnedHubVersion,
                     kPreviousHubVersion);
}

// Old-version data with its configuration and password, and that old Hub
// running on the configured port.
struct OldHub {
  // Kept so that a test can log in with it after the upgrade and show that the old account
  // survived.
  std::string password;
  // Null when the Hub could not be started; tests assert on it before using the process.
  std::unique_ptr<tessiva::testing::TessivaProcess> hub;
  std::uint16_t port = 0;
};

// The data and the configuration are written before the Hub starts, and all three use the previous
// version. EXPECT is used because gtest's ASSERT macros need a function returning void; a failed
// start therefore still returns, with hub left null.
OldHub start_old_hub(HubTestEnv& env, std::vector<std::pair<std::string, std::string>> knobs = {}) {
  OldHub old;
  old.port = port_at(3);
  auto password = testing::seed_local_hub_data(env, kPreviousHubVersion);
  EXPECT_TRUE(password.ok()) << password.error();
  old.password = password.value_or("");
  EXPECT_TRUE(
      write_local_hub_config(make_local_hub_config(old.port, std::string(kPreviousHubVersion)))
          .ok());
  auto hub = testing::start_harness_hub(env, old.port, kPreviousHubVersion, std::move(knobs));
  EXPECT_TRUE(hub.ok()) << hub.error();
  if (hub.ok()) old.hub = std::move(*hub);
  return old;
}

TEST(LocalHubTakeover, StopsTheOldOwnerSnapshotsAndRunsThePinnedHub) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> old_knobs;
  };
  // The old Hub stays our unreaped child, so after SIGTERM it is a zombie:
  // it must count as gone. One variant ignores SIGTERM and needs SIGKILL.
  const Case cases[] = {{"ends on SIGTERM", {}},
                        {"ignores SIGTERM", {{"TESSIVA_STANDIN_IGNORE_SIGTERM", "1"}}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HubTestEnv env;
    OldHub old = start_old_hub(env, c.old_knobs);
    ASSERT_TRUE(old.hub);
    // The lock names the old Hub itself, which is what permits the takeover.
    testing::write_lock_bytes(env, fmt::format("{}\n", old.hub->pid()));

    auto text = ensure_local_hub_running(env.secrets());
    ASSERT_TRUE(text.ok()) << text.error();
    auto result = *read_local_hub_result(*text);
    EXPECT_EQ(result.state, "running");
    // Holds for both variants, whether the process ended on SIGTERM or had to be killed.
    EXPECT_FALSE(process_alive(old.hub->pid()));
    EXPECT_EQ(result.hub_version, kPinnedHubVersion);
    EXPECT_EQ((*read_local_hub_config())->hub_version, kPinnedHubVersion);
    // The end of the directory name is left open, so the search goes by prefix and counts a
    // directory only if it contains the database.
    const std::string snapshot_prefix =
        fmt::format("local-hub-migration-{}-to-{}-", kPreviousHubVersion, kPinnedHubVersion);
    int snapshots = 0;
    for (const auto& e : std::filesystem::directory_iterator(env.paths().backups)) {
      if (e.path().filename().string().starts_with(snapshot_prefix) &&
          std::filesystem::exists(e.path() / "data" / "tessiva.db")) {
        ++snapshots;
      }
    }
    // Exactly one: a missing snapshot and a repeated migration would both fail here.
    EXPECT_EQ(snapshots, 1);
    // The old password works against the new Hub, so the data was carried over and not created
    // afresh.
    EXPECT_TRUE(testing::login_token(result.endpoint, old.password).ok());
  }
}

// The sleeper is alive and belongs to the same user but is not the Hub, so being alive must not be
// enough to get it signalled.
TEST(LocalHubTakeover, RefusesWhenTheLockNamesAProcessThatIsNotTheHub) {
  HubTestEnv env;
  OldHub old = start_old_hub(env);
  ASSERT_TRUE(old.hub);
  const pid_t sleeper = testing::spawn_sleeper();
  env.track(sleeper);
  const std::string lock = fmt::format("{}\n", sleeper);
  testing::write_lock_bytes(env, lock);
  // Read before the call, to show afterwards that a refused start leaves the configuration byte
  // for byte as it was.
  const std::string config = read_file(env.paths().config);

  auto text = ensure_local_hub_running(env.secrets());
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error(), mismatch_text() + std::string(kTakeoverRefused));
  EXPECT_TRUE(process_alive(sleeper));
  // The old Hub must survive as well, though it is the one holding the port.
  EXPECT_TRUE(old.hub->running());
  EXPECT_EQ(read_file(env.paths().lock), lock);
  EXPECT_EQ(read_file(env.paths().config), config);
}

TEST(LocalHubTakeover, NoValidOwnerIsNeverSignalled) {
  // One value for each way to be invalid: not a digit, below 1, a minus sign, and above
  // 2147483647. The last would turn into -1 if narrowed to a signed 32-bit pid, and kill takes -1
  // as every process it may signal.
  for (std::string_view bytes : {"abc", "0", "-5", "4294967295"}) {
    SCOPED_TRACE(bytes);
    HubTestEnv env;
    OldHub old = start_old_hub(env);
    ASSERT_TRUE(old.hub);
    testing::write_lock_bytes(env, bytes);
    auto text = ensure_local_hub_running(env.secrets());
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error(), mismatch_text() + std::string(kTakeoverRefused));
    EXPECT_TRUE(old.hub->running());
    // The lock keeps its invalid bytes, so they can still be inspected.
    EXPECT_EQ(read_file(env.paths().lock), bytes);
  }
}

// Three separate environments: a live owner and an unreadable owner are both refused, while an
// owner that no longer exists lets the start go ahead.
TEST(LocalHubStaleLock, NothingAnsweringRefusesOrReplacesTheLock) {
  // Nothing will answer the recorded endpoint: a few attempts show it.
  auto few_attempts = [](SupervisorSettings& s) { s.timing.readiness_attempts = 5; };
  {
    HubTestEnv env;
    env.adjust_settings(few_attempts);
    const pid_t sleeper = testing::spawn_sleeper();
    env.track(sleeper);
    const std::string lock = fmt::format("{}\n", sleeper);
    testing::write_lock_bytes(env, lock);
    auto text = ensure_local_hub_running(env.secrets());
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error(),
              "an existing local Hub process owns the data but is not healthy; refusing to start a "
              "duplicate. Open local Hub logs or restart the owning app");
    EXPECT_EQ(read_file(env.paths().lock), lock);
    // No configuration existed before, and the refusal must come before one is written.
    EXPECT_FALSE(std::filesystem::exists(env.paths().config));
  }
  {
    HubTestEnv env;
    env.adjust_settings(few_attempts);
    testing::write_lock_bytes(env, "abc");
    auto text = ensure_local_hub_running(env.secrets());
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error(),
              "local Hub ownership lock is invalid; refusing unsafe automatic recovery. Use "
              "diagnostics to inspect ~/.ravo/app/local-hub/supervisor.lock");
    EXPECT_EQ(read_file(env.paths().lock), "abc");
  }
  {
    HubTestEnv env;
    // The pid of a child already reaped is well formed but names no running process, which tells
    // this case apart from the invalid text above.
    testing::write_lock_bytes(env, fmt::format("{}\n", testing::reaped_child_pid()));
    auto text = ensure_local_hub_running(env.secrets());
    ASSERT_TRUE(text.ok()) << text.error();
    auto result = *read_local_hub_result(*text);
    // The stale pid has been replaced by that of the new child, in the same form hand_to writes.
    EXPECT_EQ(read_file(env.paths().lock), fmt::format("{}\n", *result.pid));
  }
}

}  // namespace
}  // namespace ravo::local_hub
