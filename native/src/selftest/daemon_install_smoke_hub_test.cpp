// The self-test runner against a supervised local Hub of its own root.
#include "selftest/daemon_install_smoke.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "local_daemon/daemon_pid.h"
#include "local_daemon/testing/fake_tools.h"
#include "local_daemon/testing/install_fixture.h"
#include "local_hub/testing/hub_test_env.h"
#include "testing/temp_dir.h"

namespace ravo::selftest {
namespace {

// Goes through the whole install and then looks at what is left on disk and running.
TEST(DaemonInstallSmoke, InstallsAgainstTheLocalHubAndLeavesNothingRunning) {
  local_hub::testing::HubTestEnv hub_env;
  local_daemon::testing::InstallFixture fx(hub_env.root());
  // The constructors above can only record a failure, not return one, so the test stops here if
  // the setup did not work.
  ASSERT_FALSE(::testing::Test::HasFailure());
  auto result = run_local_daemon_smoke_with(hub_env.secrets());
  EXPECT_TRUE(result.ok()) << result.error();
  auto node_dir = fx.daemon_dir() / ".ravo/nodes/local-daemon";
  auto pid = local_daemon::parse_pid_text(ravo::testing::read_file(node_dir / ".pid"));
  // Having no readable pid counts as stopped; if there is one, its process must have ended.
  if (pid) {
    EXPECT_FALSE(local_daemon::daemon_pid_alive(*pid));
  }
  std::string creds = ravo::testing::read_file(fx.daemon_dir() / "home/.ravo/config.json");
  // The word must not occur anywhere in the file, as a key or within a value.
  EXPECT_EQ(creds.find("token"), std::string::npos) << creds;
  EXPECT_NE(ravo::testing::read_file(node_dir / "config.json").find("daemonExtraPath"),
            std::string::npos);
}

TEST(DaemonInstallSmoke, NoNodeOnTheLoginPathStopsBeforeInstallingAndRunsNoPathTool) {
  local_hub::testing::HubTestEnv hub_env;
  local_daemon::testing::InstallFixture fx(hub_env.root());
  ASSERT_FALSE(::testing::Test::HasFailure());
  // A spy `ravo` on the login PATH: the cleanup must never run it.
  auto spy = fx.root() / "spy-bin";
  local_daemon::testing::write_script(spy / "ravo", "#!/bin/sh\ntouch \"" +
                                                        (fx.root() / "spy-ran").string() + "\"\n");
  // The login PATH consists of the spy's directory and this one, which holds just a link to head,
  // so no node can be found on it.
  std::filesystem::create_directories(fx.root() / "sys");
  std::filesystem::create_symlink("/usr/bin/head", fx.root() / "sys/head");
  fx.env().set("FAKE_LOGIN_PATH", spy.string() + ":" + (fx.root() / "sys").string());
  auto result = run_local_daemon_smoke_with(hub_env.secrets());
  ASSERT_FALSE(result.ok());
  // This text comes from the test made ahead of the install, which shows that the run ended there.
  EXPECT_EQ(result.error(), "smoke runner has no Node.js on the login-shell PATH");
  // The spy would have created this file, so its absence proves that the cleanup did not run it.
  EXPECT_FALSE(std::filesystem::exists(fx.root() / "spy-ran"));
}

}  // namespace
}  // namespace ravo::selftest
