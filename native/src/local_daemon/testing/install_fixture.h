// Everything a real installation needs, offline: a stand-in Hub with a
// signed-up user, a loopback registry with the packed stand-ins, a login
// shell whose PATH has a Node.js that reports 22.13.0, and npm's settings
// pointed at loopback only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "local_daemon/daemon_context.h"
#include "local_daemon/install_records.h"
#include "local_daemon/testing/loopback_static_server.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"
#include "testing/tessiva_process.h"

namespace ravo::local_daemon::testing {

class InstallFixture {
 public:
  // Fails (gtest assertion) when the Hub or the user cannot be set up. With
  // a self-test root no Hub is started (the test's local Hub serves) and
  // the self-test download overrides point at loopback.
  explicit InstallFixture(std::optional<std::string> smoke_root = std::nullopt);
  ~InstallFixture();

  DaemonHubTarget target() const;
  DaemonContext context() const;
  const std::string& user_token() const { return token_; }
  const std::filesystem::path& root() const { return dir_.path(); }
  std::filesystem::path data_root() const {
    return smoke_root_ ? std::filesystem::path(*smoke_root_) : dir_ / "home/.ravo/app";
  }
  std::filesystem::path daemon_dir() const { return data_root() / "local-daemon"; }
  ravo::testing::ScopedEnv& env() { return env_; }
  LoopbackStaticServer& mirror() { return mirror_->server(); }
  int hub_port() const { return hub_->port(); }

  // Stops a daemon the installation left running: through the private tool,
  // then by its pid file after checking that the pid is that daemon.
  void stop_daemon();

  // What the login shell's `node -v` answers (22.13.0 at first).
  void set_login_node_version(const std::string& version);

 private:
  void set_up_tools();
  ravo::testing::TempDir dir_;
  ravo::testing::ScopedEnv env_;
  std::unique_ptr<tessiva::testing::TessivaProcess> hub_;
  std::unique_ptr<NpmRegistryFixture> registry_;
  std::unique_ptr<NpmRegistryFixture> mirror_;
  std::string token_;
  std::optional<std::string> network_id_;
  std::optional<std::string> smoke_root_;
  std::string node_path_;
};

}  // namespace ravo::local_daemon::testing
