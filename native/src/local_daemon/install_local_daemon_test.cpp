// Whole installations against the stand-in Hub, the packed stand-in tool and
// a loopback registry, with real npm.
#include "local_daemon/install_local_daemon.h"

#include <sys/stat.h>

#include <filesystem>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "local_daemon/daemon_pid.h"
#include "local_daemon/install_lock.h"
#include "local_daemon/testing/install_fixture.h"
#include "testing/temp_dir.h"

namespace ravo::local_daemon {
namespace {

using ravo::testing::read_file;

std::vector<std::string> step_names(const DaemonInstallOutcome& outcome) {
  std::vector<std::string> names;
  for (const auto& s : outcome.steps) names.push_back(s.name);
  return names;
}

std::string describe(const DaemonInstallOutcome& outcome) {
  std::string out = "error: " + outcome.error.value_or("-") + "\n";
  for (const auto& s : outcome.steps) {
    out += (s.ok ? "[ok] " : "[FAIL] ") + s.name + "\n" + s.output + "\n";
  }
  return out;
}

mode_t mode_of(const std::filesystem::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(InstallLocalDaemon, FreshInstallThenReinstallOverTheRunningDaemon) {
  testing::InstallFixture fx;
  ASSERT_FALSE(::testing::Test::HasFailure());
  auto first = install_local_daemon_with(fx.target(), fx.context());
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(first->ok) << describe(*first);
  const std::string prefix = (fx.daemon_dir() / "ravo").string();
  EXPECT_EQ(
      step_names(*first),
      (std::vector<std::string>{
          "扫描本机", "Node.js", "停止并确认旧 daemon 已退出",
          "npm install -g --prefix " + prefix + " @tovrek/quillora", "ravo CLI 版本确认",
          "npm install -g --prefix " + prefix + " @tovrek/agent-node",
          "写入本地 Hub 临时凭据(私有 HOME，init 后已擦除 token)", "ravo daemon init local-daemon",
          "ravo daemon start local-daemon(后台)", "Hub 确认 daemon 在线且可创建节点"}));
  ASSERT_TRUE(first->node_id.has_value());
  EXPECT_EQ(first->steps.back().output, "daemon_node_id=" + *first->node_id);
  EXPECT_NE(first->steps[1].output.find("用系统的 22.13.0 ("), std::string::npos);
  EXPECT_EQ(first->steps[2].output, "No previous daemon PID");
  EXPECT_TRUE(fx.mirror().requests().empty());

  auto pid = parse_pid_text(read_file(fx.daemon_dir() / ".ravo/nodes/local-daemon/.pid"));
  ASSERT_TRUE(pid.has_value());
  auto second = install_local_daemon_with(fx.target(), fx.context());
  ASSERT_TRUE(second.ok()) << second.error();
  ASSERT_TRUE(second->ok) << describe(*second);
  EXPECT_EQ(second->steps.size(), 9u) << describe(*second);
  EXPECT_EQ(second->steps[2].output, "Previous daemon PID " + std::to_string(*pid) + " exited");
  EXPECT_NE(second->node_id, first->node_id);
  EXPECT_FALSE(daemon_pid_alive(*pid));

  // No token of the user anywhere; the daemon's own only in secrets.env.
  auto config = fx.daemon_dir() / ".ravo/nodes/local-daemon/config.json";
  auto secrets = fx.daemon_dir() / ".ravo/nodes/local-daemon/secrets.env";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(fx.data_root())) {
    if (!entry.is_regular_file()) continue;
    std::string text = read_file(entry.path());
    EXPECT_EQ(text.find(fx.user_token()), std::string::npos) << entry.path();
  }
  std::string creds = read_file(fx.daemon_dir() / "home/.ravo/config.json");
  EXPECT_EQ(creds.find("\"token\""), std::string::npos) << creds;
  EXPECT_EQ(mode_of(secrets), 0600u);
  EXPECT_EQ(mode_of(config), 0600u);
  EXPECT_EQ(mode_of(fx.daemon_dir()), 0700u);
  EXPECT_EQ(mode_of(fx.daemon_dir() / "home"), 0700u);
  std::string config_text = read_file(config);
  EXPECT_NE(config_text.find("\"daemonExtraPath\": ["), std::string::npos) << config_text;
}

TEST(InstallLocalDaemon, SecondInstallationAtOnceIsBusy) {
  auto attempt = installation_mutex().try_lock();
  ASSERT_EQ(attempt.status, PoisonableMutex::TryLockStatus::kAcquired);
  auto outcome = std::async(std::launch::async, [] {
                   return install_local_daemon_with(DaemonHubTarget{"http://127.0.0.1:9", "t", {}},
                                                    DaemonContext{});
                 }).get();
  ASSERT_TRUE(outcome.ok());
  EXPECT_FALSE(outcome->ok);
  EXPECT_TRUE(outcome->steps.empty());
  EXPECT_EQ(outcome->error, kInstallBusyText);
}

}  // namespace
}  // namespace ravo::local_daemon

namespace ravo::local_daemon {
namespace {

TEST(InstallLocalDaemon, StepFailuresTheStandInCanBeMadeToShow) {
  testing::InstallFixture fx;
  ASSERT_FALSE(::testing::Test::HasFailure());
  auto ctx = fx.context();
  ctx.timings.init_timeout_s = 2;
  ctx.timings.online_wait = std::chrono::seconds(2);
  ctx.timings.online_poll = std::chrono::milliseconds(250);
  struct Case {
    std::string knob, value;
    std::string error;
    std::string last_step;
    bool last_ok;
    bool node_id;
  };
  const Case cases[] = {
      {"RAVO_STANDIN_INIT_EXIT", "7", "ravo daemon init 失败,见上面的输出。",
       "ravo daemon init local-daemon", false, false},
      {"RAVO_STANDIN_INIT_SLEEP_S", "5", "ravo daemon init 超时", "ravo daemon init local-daemon",
       false, false},
      {"RAVO_STANDIN_CONFIG_NODE_ID", "someone-else",
       "daemon 配置与初始化返回的 node_id 不一致,未启动。", "ravo daemon init local-daemon", true,
       false},
      {"RAVO_STANDIN_OMIT_CAPABILITY", "1",
       "daemon registered without reporting node-creation capability",
       "Hub 确认 daemon 在线且可创建节点", false, true},
      {"RAVO_STANDIN_CANNOT_CREATE", "busy", "daemon cannot create nodes: busy",
       "Hub 确认 daemon 在线且可创建节点", false, true},
      // Last: the daemon without a pid file cannot be stopped by the next
      // case, so it is given a short life of its own.
      {"RAVO_STANDIN_NO_PIDFILE", "1", "Hub 上有记录,但本机 daemon 进程未存活",
       "Hub 确认 daemon 在线且可创建节点", false, true},
  };
  const auto creds = fx.daemon_dir() / "home/.ravo/config.json";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.knob);
    ravo::testing::ScopedEnv knob;
    knob.set(c.knob, c.value);
    if (c.knob == "RAVO_STANDIN_NO_PIDFILE") knob.set("RAVO_STANDIN_MAX_LIFETIME_S", "8");
    auto outcome = install_local_daemon_with(fx.target(), ctx);
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_FALSE(outcome->ok);
    EXPECT_EQ(outcome->error, c.error) << describe(*outcome);
    ASSERT_FALSE(outcome->steps.empty());
    EXPECT_EQ(outcome->steps.back().name, c.last_step) << describe(*outcome);
    EXPECT_EQ(outcome->steps.back().ok, c.last_ok);
    EXPECT_EQ(outcome->node_id.has_value(), c.node_id);
    if (c.node_id) {
      // The time-out report: node, network, the Hub's session line, the last
      // query error and the start log.
      const std::string& report = outcome->steps.back().output;
      EXPECT_EQ(report.rfind("2 秒内 daemon " + *outcome->node_id +
                                 " 未达到在线且可创建节点的状态(network " +
                                 fx.target().network_id.value_or("(none)") +
                                 ")。会话 local-daemon 在 /api/status 里:",
                             0),
                0u)
          << report;
      EXPECT_NE(report.find("最后一次查询错误:" + c.error + "\n--- start.log ---\n"),
                std::string::npos)
          << report;
    }
    // Whatever the init did, its credentials hold no token afterwards.
    EXPECT_EQ(read_file(creds).find("token"), std::string::npos) << read_file(creds);
  }
}

}  // namespace
}  // namespace ravo::local_daemon

namespace ravo::local_daemon {
namespace {

TEST(InstallLocalDaemon, HubVersionGateStopsBeforeAnyStep) {
  ravo::testing::TempDir dir;
  ravo::testing::ScopedEnv env;
  env.unset("RAVO_PACKAGED_SMOKE").set("HOME", dir.str());
  testing::LoopbackStaticServer hub;
  const std::string incompatible = "local Hub {} is incompatible; desktop requires Hub >= "
                                   "0.9.0-preview.128";
  struct Case {
    testing::StaticRoute health;
    std::string error;
  };
  const Case cases[] = {
      {{503, "application/json", "{}"}, hub.base() + "/health answered 503 Service Unavailable"},
      {{200, "application/json", R"({"version":"0.9.0-preview.127"})"},
       fmt::format(fmt::runtime(incompatible), "0.9.0-preview.127")},
      {{200, "application/json", R"({"version":"0.9.0-beta"})"},
       fmt::format(fmt::runtime(incompatible), "0.9.0-beta")},
      {{200, "application/json", R"({"ok":true})"},
       fmt::format(fmt::runtime(incompatible), "unknown")},
      {{200, "application/json", R"(["0.9.0"])"},
       fmt::format(fmt::runtime(incompatible), "unknown")},
  };
  for (const auto& c : cases) {
    hub.set_route("/health", c.health);
    auto outcome =
        install_local_daemon_with(DaemonHubTarget{hub.base(), "tok", {}}, DaemonContext{});
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_FALSE(outcome->ok);
    EXPECT_TRUE(outcome->steps.empty());
    EXPECT_EQ(outcome->error, c.error) << c.health.body;
  }
  // The gate sends no token.
  for (const auto& r : hub.requests()) EXPECT_EQ(r, "GET /health");
}

}  // namespace
}  // namespace ravo::local_daemon
