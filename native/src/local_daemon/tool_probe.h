// Finding a tool on the user's login PATH with its version.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "local_daemon/install_records.h"

namespace ravo::local_daemon {

// The first absolute path line, and the first version-looking line after it
// ("v22.13.1" → "22.13.1"). None without a path line.
std::optional<DaemonToolInfo> parse_tool_probe_output(std::string_view output);

// "command -v {tool} && {tool} {arg} 2>/dev/null | head -1" in the login
// shell, 20 s; none when it fails in any way.
std::optional<DaemonToolInfo> probe_tool_on_login_path(std::string_view tool,
                                                       std::string_view version_arg);

// The first absolute path line of "command -v agent-node", or none.
std::optional<std::string> probe_agent_node_on_path();

}  // namespace ravo::local_daemon
