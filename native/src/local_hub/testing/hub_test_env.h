// Test-only: one temporary data root in self-test mode, quick supervisor
// settings, the in-memory keychain, and a teardown that ends exactly the
// Hubs this test started: the supervised child through stop_local_hub, then
// the process named in the root's lock file after checking that it runs the
// built `tessiva` (or a fake of this root) with its working directory inside
// the root, and the children registered with track(). Never by name.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "local_hub/local_hub_paths.h"
#include "local_hub/supervisor_settings.h"
#include "platform/headless/memory_secret_store.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace ravo::local_hub::testing {

// The `tessiva` the build made.
std::string built_tessiva_exe();

class HubTestEnv {
 public:
  // `hub_dir`: where `tessiva` is looked up (empty: the built one's folder).
  explicit HubTestEnv(const std::vector<std::pair<std::string, std::string>>& env = {},
                      std::string hub_dir = {});
  ~HubTestEnv();
  HubTestEnv(const HubTestEnv&) = delete;
  HubTestEnv& operator=(const HubTestEnv&) = delete;

  const std::string& root() const { return root_path_; }
  const LocalHubPaths& paths() const { return paths_; }
  platform::headless::MemorySecretStore& secrets() { return secrets_; }

  // Changes the quick settings for this test (before any supervisor thread
  // of it runs), e.g. fewer readiness attempts where nothing will answer.
  void adjust_settings(const std::function<void(SupervisorSettings&)>& change);

  // A child this test spawned outside the supervisor, killed and reaped at
  // teardown.
  void track(pid_t pid) { tracked_.push_back(pid); }

  // Blocks until every watchdog thread has ended (at most `seconds`).
  static bool wait_for_watchdogs(int seconds);

 private:
  void kill_if_ours(pid_t pid);
  static void kill_child(pid_t pid);

  ravo::testing::TempDir dir_;
  ravo::testing::ScopedEnv env_;
  std::string root_path_;
  LocalHubPaths paths_;
  platform::headless::MemorySecretStore secrets_;
  std::vector<pid_t> tracked_;
};

// Blocks until `pid` has ended (reaping it when it is our child).
bool wait_process_gone(pid_t pid, int seconds);

}  // namespace ravo::local_hub::testing
