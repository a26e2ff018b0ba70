// The fixed places of the private installation under the data root. Each
// gives the path or the data root's error text unchanged.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace ravo::local_daemon {

inline constexpr std::string_view kDaemonName = "local-daemon";

Result<std::string> daemon_dir();              // <root>/local-daemon
Result<std::string> private_cli_prefix();      // <daemon dir>/ravo
Result<std::string> private_node_dir();        // <daemon dir>/node
Result<std::string> private_cli_path();        // <prefix>/bin/ravo
Result<std::string> private_agent_node_dir();  // <prefix>/lib/node_modules/@tovrek/agent-node
Result<std::string> daemon_private_home();     // <daemon dir>/home
// <daemon dir>/.ravo/nodes/local-daemon/config.json
Result<std::string> daemon_node_config_path();
// <private home>/.ravo/config.json
Result<std::string> temp_credentials_path();

std::string join_path(std::string_view dir, std::string_view name);

}  // namespace ravo::local_daemon
