/*
 * Sets up an isolated data root with its own environment and quick settings, and tears down
 * whatever a test leaves running. Settings and watchdog state are process-wide, so the destructor
 * stops the supervised child, waits for watchdogs and stops again before it turns to leftover
 * processes and finally restores the defaults.
 */
#include "local_hub/testing/hub_test_env.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "local_hub/hub_child.h"
#include "local_hub/local_hub_supervisor.h"
#include "local_hub/ownership_lock.h"
#include "local_hub/supervisor_state.h"
#include "local_hub/testing/settings_override.h"

namespace ravo::local_hub::testing {

namespace {

// Empty when the link cannot be read, for instance because the process is gone; kill_if_ours then
// finds no match and sends no signal.
std::string link_target(const std::string& path) {
  std::error_code ec;
  auto target = std::filesystem::read_symlink(path, ec);
  return ec ? std::string() : target.string();
}

}  // namespace

std::string built_tessiva_exe() { return TESSIVA_BUILT_EXE; }

HubTestEnv::HubTestEnv(const std::vector<std::pair<std::string, std::string>>& env,
                       std::string hub_dir) {
  // Canonical because the /proc links compared in kill_if_ours hold resolved paths. The extra
  // "/root" level leaves room beside the data root for a test's own files.
  root_path_ = std::filesystem::canonical(dir_.path()).string() + "/root";
  env_.set("RAVO_PACKAGED_SMOKE", "1").set("RAVO_PACKAGED_SMOKE_ROOT", root_path_);
  env_.unset("TESSIVA_DEV_OPEN").unset("TESSIVA_AUTH_TOKEN");
  // Applied after the defaults above, so a test can override them.
  for (const auto& [name, value] : env) env_.set(name, value);
  if (hub_dir.empty()) hub_dir = std::filesystem::path(built_tessiva_exe()).parent_path().string();
  set_supervisor_settings(quick_test_settings(hub_dir));
  paths_ = *local_hub_paths();
}

HubTestEnv::~HubTestEnv() {
  // A test that poisoned the lock has checked the refusals by now; the
  // child it left supervised is stopped like any other.
  supervisor_state().mutex.clear_poison();
  (void)stop_local_hub();
  wait_for_watchdogs(60);
  // A watchdog may have restarted a child between the stop and its end.
  (void)stop_local_hub();
  if (auto owner = read_lock_owner(paths_.lock)) kill_if_ours(static_cast<pid_t>(*owner));
  for (pid_t pid : tracked_) kill_child(pid);
  // Comes last, as the stops and watchdogs above still run under this test's settings.
  reset_supervisor_settings();
}

void HubTestEnv::adjust_settings(const std::function<void(SupervisorSettings&)>& change) {
  SupervisorSettings settings = supervisor_settings();
  change(settings);
  set_supervisor_settings(settings);
}

bool HubTestEnv::wait_for_watchdogs(int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (live_watchdog_count() > 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void HubTestEnv::kill_if_ours(pid_t pid) {
  if (pid <= 0) return;
  const std::string exe = link_target(fmt::format("/proc/{}/exe", pid));
  const std::string cwd = link_target(fmt::format("/proc/{}/cwd", pid));
  const std::string root = std::filesystem::path(root_path_).parent_path().string();
  // The added slash limits the prefix to whole directory names: with /tmp/a as root,
  // /tmp/a/bin/tessiva matches but /tmp/ab/tessiva does not.
  const bool our_exe = exe == built_tessiva_exe() || exe.starts_with(root + "/");
  const bool in_root = cwd == root || cwd.starts_with(root + "/");
  if (!our_exe || !in_root) return;
  ::kill(pid, SIGKILL);
  wait_process_gone(pid, 5);
}

void HubTestEnv::kill_child(pid_t pid) {
  if (pid <= 0) return;
  // Only a child of this test process: its pid cannot have been reused
  // while it is unreaped.
  int status = 0;
  // 0 means a child that is still running. A child that has already ended is reaped by this very
  // call, and a pid that is not our child gives -1; neither is signalled.
  if (::waitpid(pid, &status, WNOHANG) == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
}

bool wait_process_gone(pid_t pid, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (true) {
    // Reaping comes before the liveness check because an ended child keeps its pid until it is
    // waited for. For a process that is not our child the wait merely fails.
    int status = 0;
    ::waitpid(pid, &status, WNOHANG);
    if (!process_alive(pid)) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace ravo::local_hub::testing
