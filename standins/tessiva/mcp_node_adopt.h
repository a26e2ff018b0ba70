// The adoption tool of /mcp (request_adopt_node): a person asks a daemon on
// the node's machine to take over a node that was started by hand. The Hub
// records the request as pending on the node (`adoption`), and a test route
// settles it as the daemon would.
#pragma once

#include "hub_server.h"
#include "mcp_node_lifecycle.h"

namespace tessiva {

inline constexpr std::string_view kAdoptNodeTool = "request_adopt_node";

Json adopt_node_tool_entry();
ToolAnswer adopt_node_call(HubContext& ctx, const Principal& who, const Json& args);
// What the node shows once its adoption request was settled ("active" or a
// refusal); nothing for another kind of request.
ravo::Result<void> settle_adoption(HubContext& ctx, const LifecycleRequest& request);

}  // namespace tessiva
