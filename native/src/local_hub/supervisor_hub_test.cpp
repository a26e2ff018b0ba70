// The supervisor's start, stop, status and restart paths against the real
// stand-in Hub.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "local_hub/hub_contract.h"
#include "local_hub/local_admin_bootstrap.h"
#include "local_hub/local_hub_config.h"
#include "local_hub/local_hub_result.h"
#include "local_hub/local_hub_supervisor.h"
#include "local_hub/ownership_lock.h"
#include "local_hub/supervisor_settings.h"
#include "local_hub/supervisor_state.h"
#include "local_hub/testing/hub_fixtures.h"
#include "local_hub/testing/hub_test_env.h"
#include "testing/run_binary.h"

namespace ravo::local_hub {
namespace {

using ravo::testing::read_file;
using testing::HubTestEnv;
using testing::local_hub_status_ok;
using testing::start_local_hub_ok;

std::uint16_t first_port() { return supervisor_settings().ports.first; }

TEST(LocalHubStart, FreshRootRegistersAndSupervisesOneChild) {
  HubTestEnv env;
  const LocalHubResult first = start_local_hub_ok(env);
  ASSERT_EQ(first.state, "running");
  ASSERT_TRUE(first.pid.has_value());
  EXPECT_EQ(first.endpoint, local_hub_endpoint(first_port()));
  EXPECT_EQ(first.hub_version, kPinnedHubVersion);
  ASSERT_TRUE(first.session.has_value());
  EXPECT_EQ(first.session->profile_id, "local-workspace");
  EXPECT_EQ(first.session->username, "local-admin");
  EXPECT_EQ(first.session->server_url, first.endpoint);
  EXPECT_EQ(first.logs_path, env.paths().logs_dir);

  EXPECT_EQ(read_file(env.paths().lock), fmt::format("{}\n", *first.pid));
  EXPECT_EQ(read_file(env.paths().config),
            local_hub_config_text(make_local_hub_config(first_port(), pinned_hub_version())));
  auto password = env.secrets().peek(kBootstrapPasswordAccount);
  ASSERT_TRUE(password.has_value());
  EXPECT_EQ(password->size(), 77u);

  // The second start reuses the child and its stored sign-in.
  const LocalHubResult second = start_local_hub_ok(env);
  EXPECT_EQ(second.pid, first.pid);
  EXPECT_EQ(second.session, first.session);
  EXPECT_EQ(local_hub_status_ok().state, "running");

  ASSERT_TRUE(stop_local_hub().ok());
  EXPECT_FALSE(process_alive(*first.pid));
  EXPECT_FALSE(std::filesystem::exists(env.paths().lock));
  EXPECT_EQ(local_hub_status_ok().state, "stopped");

  // Existing data with a stored sign-in on the same endpoint: no new login.
  const LocalHubResult third = start_local_hub_ok(env);
  EXPECT_NE(third.pid, first.pid);
  EXPECT_EQ(third.endpoint, first.endpoint);
  ASSERT_TRUE(third.session.has_value());
  EXPECT_EQ(third.session->token, first.session->token);
}

TEST(LocalHubStart, RestartAndStopWithNothingSupervised) {
  HubTestEnv env;
  EXPECT_TRUE(stop_local_hub().ok());
  EXPECT_EQ(local_hub_status_ok().state, "not_provisioned");
  EXPECT_FALSE(std::filesystem::exists(env.paths().hub_dir)) << "status creates nothing";
  const LocalHubResult first = start_local_hub_ok(env);
  ASSERT_TRUE(stop_local_hub().ok());
  const LocalHubResult again = start_local_hub_ok(env);
  EXPECT_EQ(again.state, "running");
  EXPECT_NE(again.pid, first.pid);
}

TEST(LocalHubStart, ConfiguredPortIsKeptWhenFreeAndReplacedWhenHeld) {
  HubTestEnv env;
  const std::uint16_t configured = first_port() + 50;
  ASSERT_TRUE(write_local_hub_config(make_local_hub_config(configured, pinned_hub_version())).ok());
  const LocalHubResult kept = start_local_hub_ok(env);
  EXPECT_EQ(kept.port, configured);
  ASSERT_TRUE(stop_local_hub().ok());

  // Someone else now listens on the configured port.
  auto holder = testing::start_harness_hub(env, configured, kPinnedHubVersion);
  ASSERT_TRUE(holder.ok()) << holder.error();
  // The holder is a healthy Hub but there is no lock: the start does not
  // adopt it, it moves to the first free port.
  const LocalHubResult moved = start_local_hub_ok(env);
  EXPECT_EQ(moved.port, first_port());
  auto config = *read_local_hub_config();
  EXPECT_EQ(config->port, first_port());
  EXPECT_EQ(moved.session->server_url, moved.endpoint) << "the profile is re-pointed";
}

TEST(LocalHubStart, AdoptsAHealthyHubBehindAnotherOwnersLock) {
  HubTestEnv env;
  auto password = testing::seed_local_hub_data(env, kPinnedHubVersion);
  ASSERT_TRUE(password.ok()) << password.error();
  const std::uint16_t port = first_port() + 7;
  auto hub = testing::start_harness_hub(env, port, kPinnedHubVersion);
  ASSERT_TRUE(hub.ok()) << hub.error();
  ASSERT_TRUE(write_local_hub_config(make_local_hub_config(port, pinned_hub_version())).ok());
  const std::string lock_bytes = fmt::format("{}\n", (*hub)->pid());
  testing::write_lock_bytes(env, lock_bytes);

  const LocalHubResult adopted = start_local_hub_ok(env);
  EXPECT_EQ(adopted.state, "running_external");
  EXPECT_FALSE(adopted.pid.has_value());
  EXPECT_EQ(adopted.endpoint, local_hub_endpoint(port));
  EXPECT_EQ(adopted.hub_version, kPinnedHubVersion);
  ASSERT_TRUE(adopted.session.has_value());
  EXPECT_EQ(testing::auth_me_status(adopted.endpoint, adopted.session->token), 200);
  EXPECT_EQ(read_file(env.paths().lock), lock_bytes);

  EXPECT_TRUE(stop_local_hub().ok());
  EXPECT_TRUE((*hub)->running()) << "an adopted Hub is not ours to stop";
  EXPECT_EQ(local_hub_status_ok().state, "stopped");
  // Adopted again at once, with the stored sign-in.
  const LocalHubResult again = start_local_hub_ok(env);
  EXPECT_EQ(again.state, "running_external");
  EXPECT_EQ(again.session, adopted.session);
}

TEST(LocalHubStart, ALaterRunAdoptsTheHubAnEarlierRunLeftBehind) {
  ravo::testing::TempDir keychain;
  const std::string secrets = keychain.str() + "/secrets";
  HubTestEnv env({{"LOCAL_HUB_DRIVER_SECRETS", secrets}});
  auto run = [](const char* op) -> LocalHubResult {
    auto ran = ravo::testing::run_binary({LOCAL_HUB_DRIVER_EXE, op});
    EXPECT_TRUE(ran.ok() && ran->exit_code() == 0)
        << op << ": " << (ran.ok() ? ran->err : ran.error());
    if (!ran.ok() || std::string_view(op) == "stop") return {};
    auto result = read_local_hub_result(ran->out);
    EXPECT_TRUE(result.ok()) << ran->out;
    return result.ok() ? *result : LocalHubResult{};
  };
  const LocalHubResult first = run("start");
  EXPECT_EQ(first.state, "running");
  ASSERT_TRUE(first.pid.has_value());
  const std::string lock = read_file(env.paths().lock);
  EXPECT_EQ(lock, fmt::format("{}\n", *first.pid));

  // The first run has exited; its child runs on and is adopted.
  const LocalHubResult adopted = run("start");
  EXPECT_EQ(adopted.state, "running_external");
  EXPECT_FALSE(adopted.pid.has_value());
  EXPECT_EQ(adopted.endpoint, first.endpoint);
  ASSERT_TRUE(adopted.session.has_value());
  EXPECT_EQ(adopted.session->token, first.session->token);
  EXPECT_EQ(read_file(env.paths().lock), lock);
  run("stop");
  EXPECT_TRUE(process_alive(*first.pid)) << "an adopted Hub is not stopped";
  EXPECT_EQ(run("status").state, "stopped");
}

TEST(LocalHubStop, AHubIgnoringSigtermIsKilledAndTheStopSucceeds) {
  HubTestEnv env(
      std::vector<std::pair<std::string, std::string>>{{"TESSIVA_STANDIN_IGNORE_SIGTERM", "1"}});
  const LocalHubResult started = start_local_hub_ok(env);
  ASSERT_TRUE(started.pid.has_value());
  const auto before = std::chrono::steady_clock::now();
  ASSERT_TRUE(stop_local_hub().ok());
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1900));
  EXPECT_FALSE(process_alive(*started.pid));
  EXPECT_FALSE(std::filesystem::exists(env.paths().lock));
  EXPECT_EQ(local_hub_status_ok().state, "stopped");
}

TEST(LocalHubStop, AnExitAlreadyCollectedByTheStatusIsStoppedWithoutASignal) {
  HubTestEnv env;
  // The watchdog must not clear the slot before the status has looked.
  env.adjust_settings(
      [](SupervisorSettings& s) { s.timing.watchdog_tick = std::chrono::seconds(1); });
  const LocalHubResult started = start_local_hub_ok(env);
  ASSERT_TRUE(kill_process_now(*started.pid).ok());
  // Reapable now: SIGKILL has ended every thread of the Hub.
  for (int i = 0; i < 500; ++i) {
    siginfo_t info{};
    if (::waitid(P_PID, *started.pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid != 0) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const LocalHubResult crashed = local_hub_status_ok();
  EXPECT_EQ(crashed.state, "error");
  EXPECT_EQ(crashed.error, "local Hub exited with signal: 9 (SIGKILL)");
  ASSERT_TRUE(stop_local_hub().ok());
  EXPECT_FALSE(std::filesystem::exists(env.paths().lock));
  EXPECT_EQ(local_hub_status_ok().state, "stopped");
}

}  // namespace
}  // namespace ravo::local_hub
