// Starting the daemon in the background and waiting until the Hub lists it
// online and able to create nodes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/result.h"
#include "local_daemon/daemon_context.h"
#include "local_daemon/install_flow.h"
#include "local_daemon/install_records.h"

namespace ravo::local_daemon {

std::string daemon_start_command(std::string_view cli_path, std::string_view log_path);

// endpoint/api/host-supervisors[?network_id=<percent-encoded>]
std::string host_supervisors_url(const DaemonHubTarget& target);

// Yes, no, or the error that becomes the last query error.
Result<bool> check_daemon_can_create_nodes(const DaemonContext& ctx, const DaemonHubTarget& target,
                                           std::string_view node_id);
std::string check_daemon_session_status(const DaemonContext& ctx, const DaemonHubTarget& target);

// The start step and the online step.
Result<StepFlow> start_and_confirm_daemon(const DaemonContext& ctx, const DaemonHubTarget& target,
                                          const std::string& cli_path,
                                          const std::string& agent_node_dir,
                                          const std::string& daemon_dir, std::string_view path_dirs,
                                          const std::string& node_id,
                                          DaemonInstallOutcome& outcome);

}  // namespace ravo::local_daemon
