#include "local_daemon/environment_scan.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "local_daemon/daemon_paths.h"
#include "local_daemon/testing/fake_tools.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace ravo::local_daemon {
namespace {

using ravo::testing::ScopedEnv;
using ravo::testing::TempDir;

void write_file(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  ravo::testing::write_file(path, text);
}

class EnvironmentScan : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.unset("RAVO_PACKAGED_SMOKE").unset("RAVO_PACKAGED_SMOKE_ROOT");
    env_.set("HOME", home_.string()).unset("USERPROFILE");
    env_.set("COMPUTERNAME", " scan-box ");
    env_.set("SHELL", testing::write_fake_login_shell(dir_.path()).string());
    // A login PATH with the tools the probes use and no system node.
    std::filesystem::create_directories(dir_ / "sys");
    std::filesystem::create_symlink("/usr/bin/head", dir_ / "sys/head");
    env_.set("FAKE_LOGIN_PATH", (dir_ / "bin").string() + ":" + (dir_ / "sys").string());
    daemon_ = home_ / ".ravo/app/local-daemon";
  }
  TempDir dir_;
  std::filesystem::path home_ = dir_ / "home";
  std::filesystem::path daemon_;
  ScopedEnv env_;
};

TEST_F(EnvironmentScan, ReportsToolsPrivateCopiesAndIdentity) {
  // On the login PATH: npm with a colourful version, an old ravo, agent-node;
  // no node.
  testing::write_script(dir_ / "bin/npm", "#!/bin/sh\nprintf '\\033[1m11.19.1\\033[0m\\r\\n'\n");
  testing::write_script(dir_ / "bin/ravo", "#!/bin/sh\necho 1.0.0\n");
  testing::write_script(dir_ / "bin/agent-node", "#!/bin/sh\n");
  // A private tool at an old version, a current agent-node package, and a
  // private Node.js.
  auto prefix = daemon_ / "ravo";
  testing::write_script(prefix / "bin/ravo", "#!/bin/sh\n");
  write_file(prefix / "lib/node_modules/@tovrek/quillora/package.json",
             R"({"name":"@tovrek/quillora","version":"2.3.0-preview.241"})");
  auto agent = prefix / "lib/node_modules/@tovrek/agent-node";
  write_file(agent / "dist/cli.js", "");
  write_file(agent / "package.json", R"({"version":"2.5.0-preview.210"})");
  testing::write_script(daemon_ / "node/bin/node", "#!/bin/sh\necho v22.14.0\n");
  // The same id in the daemon directory and the home; a blank id.
  write_file(daemon_ / ".ravo/nodes/local-daemon/config.json", R"({"node_id":"n-b"})");
  write_file(home_ / ".ravo/nodes/other/config.json", R"({"node_id":" n-b "})");
  write_file(home_ / ".ravo/nodes/first/config.json", R"({"node_id":"n-a"})");
  write_file(home_ / ".ravo/nodes/blank/config.json", R"({"node_id":"  "})");
  write_file(home_ / ".ravo/nodes/broken/config.json", R"({"node_id":)");

  auto scan = scan_local_daemon_environment(DaemonHubTarget{"http://127.0.0.1:9", "tok", {}});
  ASSERT_TRUE(scan.ok()) << scan.error();
  auto j = nlohmann::ordered_json::parse(write_environment_scan_json(*scan));
  const std::string bin = (dir_ / "bin").string();
  nlohmann::ordered_json want = {
      {"supported", true},
      {"reason", nullptr},
      {"shell", (dir_ / "fake-login-shell").string()},
      {"node", nullptr},
      {"npm", {{"path", bin + "/npm"}, {"version", "11.19.1"}}},
      {"ravo", {{"path", (prefix / "bin/ravo").string()}, {"version", "2.3.0-preview.241"}}},
      {"ravoCompatible", false},
      {"agentNodeCompatible", true},
      {"privateNode", {{"path", (daemon_ / "node/bin/node").string()}, {"version", "22.14.0"}}},
      {"agentNode", {{"path", agent.string()}, {"version", "2.5.0-preview.210"}}},
      {"agentNodeOnPath", bin + "/agent-node"},
      {"daemonDir", daemon_.string()},
      {"daemonName", "local-daemon"},
      {"profileExists", true},
      {"nodeId", "n-b"},
      {"hubEndpoint", "http://127.0.0.1:9"},
      {"hostname", "scan-box"},
      {"localDaemonIds", {"n-a", "n-b"}},
  };
  EXPECT_EQ(j, want) << j.dump(1);
}

TEST_F(EnvironmentScan, OnlyARavoOnThePathAndNoHub) {
  testing::write_script(dir_ / "bin/ravo", "#!/bin/sh\necho 2.3.0-preview.242\n");
  auto scan = scan_local_daemon_environment(std::nullopt);
  ASSERT_TRUE(scan.ok()) << scan.error();
  ASSERT_TRUE(scan->ravo.has_value());
  EXPECT_EQ(scan->ravo->path, (dir_ / "bin/ravo").string());
  EXPECT_FALSE(scan->ravo_compatible);
  EXPECT_FALSE(scan->hub_endpoint.has_value());
  EXPECT_FALSE(scan->profile_exists);
  EXPECT_FALSE(scan->node_id.has_value());
  EXPECT_FALSE(scan->private_node.has_value());
}

TEST_F(EnvironmentScan, LeftoverTokenIsErasedWhenNoInstallationRuns) {
  auto creds = daemon_ / "home/.ravo/config.json";
  write_file(creds, R"({"hub":"http://h","network_id":null,"token":"rv_SECRET"})");
  ASSERT_TRUE(scan_local_daemon_environment(std::nullopt).ok());
  EXPECT_EQ(ravo::testing::read_file(creds),
            "{\n  \"hub\": \"http://h\",\n  \"network_id\": null\n}");
  write_file(creds, "rv_SECRET not json");
  ASSERT_TRUE(scan_local_daemon_environment(std::nullopt).ok());
  EXPECT_FALSE(std::filesystem::exists(creds));
}

TEST_F(EnvironmentScan, NoHomeIsTheDataRootError) {
  env_.unset("HOME").unset("USERPROFILE");
  auto scan = scan_local_daemon_environment(std::nullopt);
  ASSERT_FALSE(scan.ok());
  EXPECT_EQ(scan.error(), "home directory unavailable");
}

}  // namespace
}  // namespace ravo::local_daemon
