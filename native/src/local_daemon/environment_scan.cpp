#include "local_daemon/environment_scan.h"

#include "common/json/dom.h"
#include "common/text.h"
#include "local_daemon/daemon_paths.h"
#include "local_daemon/install_lock.h"
#include "local_daemon/login_shell.h"
#include "local_daemon/private_tools.h"
#include "local_daemon/record_json.h"
#include "local_daemon/release_version.h"
#include "local_daemon/temp_credentials.h"
#include "local_daemon/tool_probe.h"

namespace ravo::local_daemon {

namespace {

Result<DaemonEnvironmentScan> scan_machine(const std::optional<DaemonHubTarget>& target) {
  std::string dir = TRY(daemon_dir());
  DaemonIdentity identity = TRY(local_daemon_identity());
  DaemonEnvironmentScan scan;
  scan.supported = identity.supported;
  if (identity.supported) {
    scan.node = probe_tool_on_login_path("node", "-v");
    scan.npm = probe_tool_on_login_path("npm", "-v");
    auto ravo_on_path = probe_tool_on_login_path("ravo", "--version");
    scan.private_node = read_private_node_info();
    scan.agent_node = read_private_agent_node_info();
    auto private_cli = read_private_cli_info();
    scan.ravo_compatible = version_satisfies_pin(private_cli, kCliPackageSpec);
    scan.agent_node_compatible = version_satisfies_pin(scan.agent_node, kAgentNodePackageSpec);
    scan.ravo = private_cli ? private_cli : ravo_on_path;
    scan.agent_node_on_path = probe_agent_node_on_path();
  } else {
    scan.reason = kUnsupportedText;
  }
  scan.shell = user_login_shell();
  scan.daemon_dir = to_lossy_utf8(dir);
  scan.daemon_name = identity.daemon_name;
  scan.profile_exists = identity.profile_exists;
  scan.node_id = identity.node_id;
  if (target) scan.hub_endpoint = target->endpoint;
  scan.hostname = identity.hostname;
  scan.local_daemon_ids = identity.local_daemon_ids;
  return scan;
}

}  // namespace

Result<DaemonEnvironmentScan> scan_local_daemon_environment(
    const std::optional<DaemonHubTarget>& target) {
  TRY(daemon_dir());
  // A token left by an interrupted init goes now, but never while an
  // installation runs its init.
  {
    auto attempt = installation_mutex().try_lock();
    if (attempt.status == PoisonableMutex::TryLockStatus::kAcquired) {
      if (auto path = temp_credentials_path(); path.ok()) scrub_leftover_credentials(*path);
    }
  }
  return scan_machine(target);
}

Result<DaemonEnvironmentScan> scan_within_installation(const DaemonHubTarget& target) {
  return scan_machine(target);
}

std::string write_environment_scan_json(const DaemonEnvironmentScan& scan) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["supported"] = scan.supported;
  out["reason"] = optional_text_value(scan.reason);
  out["shell"] = scan.shell;
  out["node"] = tool_info_value(scan.node);
  out["npm"] = tool_info_value(scan.npm);
  out["ravo"] = tool_info_value(scan.ravo);
  out["ravoCompatible"] = scan.ravo_compatible;
  out["agentNodeCompatible"] = scan.agent_node_compatible;
  out["privateNode"] = tool_info_value(scan.private_node);
  out["agentNode"] = tool_info_value(scan.agent_node);
  out["agentNodeOnPath"] = optional_text_value(scan.agent_node_on_path);
  out["daemonDir"] = scan.daemon_dir;
  out["daemonName"] = scan.daemon_name;
  out["profileExists"] = scan.profile_exists;
  out["nodeId"] = optional_text_value(scan.node_id);
  out["hubEndpoint"] = optional_text_value(scan.hub_endpoint);
  out["hostname"] = optional_text_value(scan.hostname);
  out["localDaemonIds"] = scan.local_daemon_ids;
  return json::dump_compact(out);
}

}  // namespace ravo::local_daemon
