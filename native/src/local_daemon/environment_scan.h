// What this machine offers the local daemon, as the interface shows it.
#pragma once

#include <optional>
#include <string>

#include "common/result.h"
#include "local_daemon/daemon_identity.h"
#include "local_daemon/install_records.h"

namespace ravo::local_daemon {

struct DaemonEnvironmentScan {
  bool supported = false;
  std::optional<std::string> reason;
  std::string shell;
  std::optional<DaemonToolInfo> node;
  std::optional<DaemonToolInfo> npm;
  std::optional<DaemonToolInfo> ravo;
  bool ravo_compatible = false;
  bool agent_node_compatible = false;
  std::optional<DaemonToolInfo> private_node;
  std::optional<DaemonToolInfo> agent_node;
  std::optional<std::string> agent_node_on_path;
  std::string daemon_dir;
  std::string daemon_name;
  bool profile_exists = false;
  std::optional<std::string> node_id;
  std::optional<std::string> hub_endpoint;
  std::optional<std::string> hostname;
  std::vector<std::string> local_daemon_ids;
};

// Also erases a token an interrupted init left, unless an installation runs.
Result<DaemonEnvironmentScan> scan_local_daemon_environment(
    const std::optional<DaemonHubTarget>& target);

// The scan of an installation, which holds the installation lock already
// and has erased any leftover itself.
Result<DaemonEnvironmentScan> scan_within_installation(const DaemonHubTarget& target);

std::string write_environment_scan_json(const DaemonEnvironmentScan& scan);

}  // namespace ravo::local_daemon
