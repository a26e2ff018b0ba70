// The private copies under the daemon directory: Node.js, the command-line
// tool and the agent-node package, as the scan and the installation see them.
#pragma once

#include <optional>

#include "local_daemon/install_records.h"

namespace ravo::local_daemon {

// <prefix>/bin/ravo (a regular file) with its package manifest's "version".
std::optional<DaemonToolInfo> read_private_cli_info();
// The agent-node package directory when dist/cli.js is a regular file.
std::optional<DaemonToolInfo> read_private_agent_node_info();
// <node dir>/bin/node answering "-v" with status 0.
std::optional<DaemonToolInfo> read_private_node_info();

std::optional<DaemonToolInfo> compatible_cli_info(std::optional<DaemonToolInfo> info);
std::optional<DaemonToolInfo> compatible_agent_node_info(std::optional<DaemonToolInfo> info);

}  // namespace ravo::local_daemon
