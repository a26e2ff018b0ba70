#include "local_daemon/install_local_daemon.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "hub_http/http_request_once.h"
#include "local_daemon/cli_packages.h"
#include "local_daemon/daemon_init.h"
#include "local_daemon/daemon_paths.h"
#include "local_daemon/daemon_pid.h"
#include "local_daemon/daemon_start.h"
#include "local_daemon/environment_scan.h"
#include "local_daemon/http_body.h"
#include "local_daemon/install_lock.h"
#include "local_daemon/json_text.h"
#include "local_daemon/login_shell.h"
#include "local_daemon/private_node_download.h"
#include "local_daemon/release_version.h"
#include "local_daemon/temp_credentials.h"
#include "storage/file_helpers.h"

namespace ravo::local_daemon {

std::optional<std::string> hub_version_gate(const DaemonContext& ctx,
                                            const DaemonHubTarget& target) {
  std::string url = target.endpoint + "/health";
  hub_http::HttpRequest request;
  request.url = url;
  request.timeout_ms = ctx.timings.hub_request_timeout_ms;
  auto reply = request_body(request);
  if (!reply.ok()) return reply.error();
  auto body = parse_json_strict(*reply);
  if (!body.ok()) return hub_http::unreadable_json_body_text(url, body.error());
  auto version = string_member(*body, "version");
  if (version) {
    auto have = parse_release_version(*version);
    auto want = parse_release_version(kMinHubVersion);
    if (have && want && *have >= *want) return std::nullopt;
  }
  return fmt::format("local Hub {} is incompatible; desktop requires Hub >= {}",
                     version.value_or("unknown"), kMinHubVersion);
}

Result<std::string> stop_previous_daemon(const DaemonContext& ctx, const std::string& cli_path,
                                         const std::string& daemon_dir,
                                         const std::string& path_dirs) {
  auto pid = TRY(read_daemon_pid());
  if (!pid) return std::string("No previous daemon PID");
  if (TRY(probe_daemon_pid(*pid)) == PidState::kGone) {
    return fmt::format("Previous daemon PID {} has exited", *pid);
  }
  std::string config = TRY(daemon_node_config_path());
  std::error_code ec;
  if (!std::filesystem::is_regular_file(cli_path, ec) || !std::filesystem::exists(config, ec)) {
    return Error("existing daemon is running but its launcher/configuration is missing");
  }
  auto run = TRY(run_private_cli(cli_path, {"node", "stop", "local-daemon"}, daemon_dir, {},
                                 path_dirs, ctx.timings.cli_timeout_s));
  if (!run.succeeded()) {
    return Error("cannot stop previous daemon; configuration retained: " +
                 output_tail(run.output, 400));
  }
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (TRY(probe_daemon_pid(*pid)) == PidState::kGone) {
      return fmt::format("Previous daemon PID {} exited", *pid);
    }
    if (std::chrono::steady_clock::now() - start >= ctx.timings.stop_wait) {
      return Error::format("previous daemon PID {} is still alive; configuration retained", *pid);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

namespace {

Result<StepFlow> run_steps(const DaemonContext& ctx, const DaemonHubTarget& target,
                           DaemonInstallOutcome& outcome) {
  // The scan.
  auto scan = TRY(scan_within_installation(target));
  push_install_step(outcome, "扫描本机",
                    fmt::format("shell: {}\nnode: {}\nnpm: {}\nravo: {}", scan.shell,
                                format_tool_info(scan.node), format_tool_info(scan.npm),
                                format_tool_info(scan.ravo)),
                    true);
  std::string dir = TRY(daemon_dir());
  TRY(storage::create_private_dir(dir));

  // Node.js.
  NodeChoice node;
  RAVO_STEP(choose_node_runtime(ctx, scan.node, scan.private_node, outcome, node));
  std::string prefix = TRY(private_cli_prefix());
  TRY(storage::create_private_dir(prefix));
  std::string path_dirs = join_path(prefix, "bin") + ":" + node.bin_dir;
  std::string cli_path = TRY(private_cli_path());

  // The daemon of an earlier installation.
  auto stopped = stop_previous_daemon(ctx, cli_path, dir, path_dirs);
  if (!stopped.ok()) return fail_installation(outcome, stopped.error());
  push_install_step(outcome, "停止并确认旧 daemon 已退出", *stopped, true);

  // The tool and the agent-node package.
  InstalledPackages packages;
  RAVO_STEP(install_cli_packages(ctx, PackageLocations{node.npm_path, prefix, path_dirs, dir},
                                 outcome, packages));

  // Credentials, init, node id, PATH.
  std::string node_id;
  RAVO_STEP(initialise_daemon(ctx, target, packages.cli.path, dir, path_dirs, outcome, node_id));

  // Start and online confirmation.
  return start_and_confirm_daemon(ctx, target, packages.cli.path, packages.agent_node.path, dir,
                                  path_dirs, node_id, outcome);
}

}  // namespace

Result<DaemonInstallOutcome> install_local_daemon(const DaemonHubTarget& target) {
  auto ctx = TRY(DaemonContext::current());
  return install_local_daemon_with(target, ctx);
}

Result<DaemonInstallOutcome> install_local_daemon_with(const DaemonHubTarget& target,
                                                       const DaemonContext& ctx) {
  DaemonInstallOutcome outcome;
  auto attempt = installation_mutex().try_lock();
  if (attempt.status != PoisonableMutex::TryLockStatus::kAcquired) {
    attempt.guard.unlock();
    fail_installation(outcome, kInstallBusyText);
    return outcome;
  }
  // A token left by an interrupted init goes before anything else.
  if (auto creds = temp_credentials_path(); creds.ok()) scrub_leftover_credentials(*creds);
  if (auto refused = hub_version_gate(ctx, target)) {
    fail_installation(outcome, *refused);
    return outcome;
  }
  auto flow = run_steps(ctx, target, outcome);
  if (!flow.ok()) return flow.release_error();
  return outcome;
}

}  // namespace ravo::local_daemon
