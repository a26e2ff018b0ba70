/*
 * Runs the local daemon install end to end against a real local Hub. run_local_daemon_smoke_with
 * starts the Hub, has install_and_rescan do the install and compare it with a new scan, then stops
 * the daemon and the Hub. The secret store passed in is shared by the Hub start and the lookup of
 * the daemon's session, so both must get the same one.
 */
#include "selftest/daemon_install_smoke.h"

#include <filesystem>

#include "local_daemon/daemon_paths.h"
#include "local_daemon/environment_scan.h"
#include "local_daemon/hub_target.h"
#include "local_daemon/install_local_daemon.h"
#include "local_daemon/login_shell.h"
#include "local_hub/local_hub_result.h"
#include "local_hub/local_hub_supervisor.h"
#include "selftest/self_test_keychain.h"
#include "selftest/self_test_suites.h"

namespace ravo::selftest {

namespace {

// Has to follow its entry if kSelfTestFlags is reordered.
constexpr std::size_t kSmokeFlagIndex = 6;

Result<void> install_and_rescan(platform::SecretStore& secrets) {
  auto target = TRY(local_daemon::local_hub_session_for_daemon(secrets));
  if (!target) return Error("no local daemon session");
  auto scan = TRY(local_daemon::scan_local_daemon_environment(target));
  // Tested before the install, so a machine without Node.js fails with this message and nothing
  // installed.
  if (!scan.node) return Error("smoke runner has no Node.js on the login-shell PATH");
  auto outcome = TRY(local_daemon::install_local_daemon(*target));
  if (!outcome.ok) return Error(install_failure_text(outcome));
  if (!outcome.node_id) return Error("install omitted node_id");
  auto rescan = TRY(local_daemon::scan_local_daemon_environment(target));
  // The profile must exist and carry the id the install returned; an older registration with
  // another id does not count.
  if (!rescan.profile_exists || rescan.node_id != outcome.node_id) {
    return Error("scan after install does not report the registered daemon");
  }
  return {};
}

// Only the private tool this installation placed ever stops the daemon: a
// `ravo` found on the user's PATH is never run.
void stop_installed_daemon() {
  auto dir = local_daemon::daemon_dir();
  auto cli = local_daemon::private_cli_path();
  auto node = local_daemon::private_node_dir();
  // Without these paths or the private CLI there is nothing this run could stop, so it returns
  // quietly.
  if (!dir.ok() || !cli.ok() || !node.ok()) return;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(*cli, ec)) return;
  std::string path_dirs = local_daemon::join_path(*dir, "ravo/bin") + ":" +
                          local_daemon::join_path(*node, "bin");
  (void)local_daemon::run_private_cli(*cli, {"node", "stop", "local-daemon"}, *dir, {}, path_dirs,
                                      30);
}

}  // namespace

// Steps are separated by newlines, with none after the last. The newline behind the error stays
// even without steps.
std::string install_failure_text(const local_daemon::DaemonInstallOutcome& outcome) {
  std::string lines;
  for (std::size_t i = 0; i < outcome.steps.size(); ++i) {
    const auto& s = outcome.steps[i];
    if (i > 0) lines += "\n";
    lines += fmt::format("[{}] {}\n{}", s.ok ? "ok" : "FAIL", s.name, s.output);
  }
  return fmt::format("local daemon install failed: {}\n{}", outcome.error.value_or(""), lines);
}

Result<void> run_local_daemon_smoke() {
  TRY(smoke_preflight(kSmokeFlagIndex));
  return run_local_daemon_smoke_with(self_test_secrets());
}

Result<void> run_local_daemon_smoke_with(platform::SecretStore& secrets) {
  // Repeated here because callers can enter with their own store and skip the function above.
  TRY(smoke_preflight(kSmokeFlagIndex));
  std::string started = TRY(local_hub::ensure_local_hub_running(secrets));
  auto result = TRY(local_hub::read_local_hub_result(started));
  if (!result.session) return Error("local Hub omitted session");

  // Kept and not returned at once, so that a failed check still gets the daemon and the Hub
  // stopped. Its error then wins over one from stopping.
  Result<void> checked = install_and_rescan(secrets);
  stop_installed_daemon();
  Result<void> stopped = local_hub::stop_local_hub();
  if (!checked.ok()) return checked;
  return stopped;
}

}  // namespace ravo::selftest
