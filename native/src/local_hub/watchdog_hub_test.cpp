// The watchdog against the real stand-in: a crashed child is reported,
// cleared and restarted; a Hub that cannot come back is given up after the
// last attempt; a stop or a poisoned lock ends the watchdog.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "local_hub/hub_child.h"
#include "local_hub/local_data_commands.h"
#include "local_hub/local_hub_result.h"
#include "local_hub/local_hub_supervisor.h"
#include "local_hub/supervisor_state.h"
#include "local_hub/testing/hub_fixtures.h"
#include "local_hub/testing/hub_test_env.h"

namespace ravo::local_hub {
namespace {

using namespace std::chrono_literals;
using testing::HubTestEnv;
using testing::local_hub_status_ok;
using testing::start_local_hub_ok;

// Polls the status until `done` holds (at most `limit`).
template <typename Pred>
std::optional<LocalHubResult> status_when(Pred done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    LocalHubResult status = local_hub_status_ok();
    if (done(status)) return status;
    std::this_thread::sleep_for(20ms);
  }
  return std::nullopt;
}

// Whether our child has ended and can be reaped, without reaping it. (A
// killed multi-threaded Hub shows 'Z' for its main thread a moment before
// the whole process can be waited for.)
bool waits_to_be_reaped(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid) {
      return true;
    }
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

int count_of(const std::vector<std::string>& calls, std::string_view call) {
  return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

TEST(LocalHubWatchdog, AKilledChildIsReportedClearedAndRestartedOnTheSameEndpoint) {
  HubTestEnv env;
  // Long enough to see each state: the error until the tick, "stopped"
  // during the first restart delay.
  env.adjust_settings([](SupervisorSettings& s) {
    s.timing.watchdog_tick = 1000ms;
    s.timing.restart_delays = {1000ms, 1000ms};
  });
  const LocalHubResult first = start_local_hub_ok(env);
  ASSERT_TRUE(first.pid.has_value());
  ASSERT_TRUE(kill_process_now(static_cast<std::int64_t>(*first.pid)).ok());
  ASSERT_TRUE(waits_to_be_reaped(static_cast<pid_t>(*first.pid)));

  const LocalHubResult crashed = local_hub_status_ok();
  EXPECT_EQ(crashed.state, "error");
  EXPECT_EQ(crashed.error, "local Hub exited with signal: 9 (SIGKILL)");
  EXPECT_FALSE(crashed.pid.has_value());

  auto stopped = status_when([](const LocalHubResult& s) { return s.state != "error"; }, 3s);
  ASSERT_TRUE(stopped.has_value());
  EXPECT_EQ(stopped->state, "stopped");
  EXPECT_FALSE(std::filesystem::exists(env.paths().lock)) << "the watchdog removes the lock";

  auto running = status_when([](const LocalHubResult& s) { return s.state == "running"; }, 10s);
  ASSERT_TRUE(running.has_value());
  ASSERT_TRUE(running->pid.has_value());
  EXPECT_NE(*running->pid, *first.pid);
  EXPECT_EQ(running->endpoint, first.endpoint);
}

TEST(LocalHubWatchdog, GivesUpAfterTheSixthFailedAttempt) {
  HubTestEnv env;
  // A copy of the Hub that can be taken away while its child runs.
  const std::string bin = env.root() + "/../bin";
  std::filesystem::create_directories(bin);
  std::filesystem::copy_file(testing::built_tessiva_exe(), bin + "/tessiva");
  env.adjust_settings([&](SupervisorSettings& s) { s.hub_executable_dir = bin; });
  const LocalHubResult first = start_local_hub_ok(env);
  ASSERT_TRUE(first.pid.has_value());
  std::filesystem::remove(bin + "/tessiva");
  const int asked_before = count_of(env.secrets().calls(), "get local-hub-bootstrap-password");

  ASSERT_TRUE(kill_process_now(static_cast<std::int64_t>(*first.pid)).ok());
  ASSERT_TRUE(HubTestEnv::wait_for_watchdogs(20));
  // Each attempt ran the start up to the missing executable.
  EXPECT_EQ(count_of(env.secrets().calls(), "get local-hub-bootstrap-password") - asked_before, 6);
  EXPECT_EQ(local_hub_status_ok().state, "stopped");
  EXPECT_FALSE(std::filesystem::exists(env.paths().lock));
  auto again = ensure_local_hub_running(env.secrets());
  ASSERT_TRUE(again.is_error());
  EXPECT_EQ(again.error(), "bundled local Hub is missing: " + bin + "/tessiva");
}

TEST(LocalHubWatchdog, AStopEndsTheWatchdogWithoutARestart) {
  HubTestEnv env;
  const LocalHubResult first = start_local_hub_ok(env);
  EXPECT_EQ(live_watchdog_count(), 1);
  ASSERT_TRUE(stop_local_hub().ok());
  ASSERT_TRUE(HubTestEnv::wait_for_watchdogs(5));
  EXPECT_EQ(local_hub_status_ok().state, "stopped");
  EXPECT_FALSE(std::filesystem::exists(env.paths().lock));
  EXPECT_FALSE(process_alive(static_cast<std::int64_t>(*first.pid)));

  // A restart (stop, then start): the old watchdog ends, the new start has
  // its own.
  start_local_hub_ok(env);
  ASSERT_TRUE(stop_local_hub().ok());
  const LocalHubResult restarted = start_local_hub_ok(env);
  std::this_thread::sleep_for(3 * supervisor_settings().timing.watchdog_tick);
  EXPECT_EQ(live_watchdog_count(), 1);
  EXPECT_EQ(local_hub_status_ok().pid, restarted.pid);
}

TEST(LocalHubWatchdog, APoisonedLockIsRefusedEverywhereAndEndsTheWatchdog) {
  HubTestEnv env;
  start_local_hub_ok(env);
  try {
    auto [guard, poisoned] = supervisor_state().mutex.lock();
    throw std::runtime_error("fault while holding the supervisor lock");
  } catch (const std::runtime_error&) {
  }
  const std::string poisoned = "local Hub supervisor lock poisoned";
  EXPECT_EQ(ensure_local_hub_running(env.secrets()).error(), poisoned);
  EXPECT_EQ(stop_local_hub().error(), poisoned);
  EXPECT_EQ(local_hub_status().error(), poisoned);
  EXPECT_EQ(backup_local_hub_data(env.secrets()).error(), poisoned);
  EXPECT_TRUE(HubTestEnv::wait_for_watchdogs(5));
}

}  // namespace
}  // namespace ravo::local_hub
