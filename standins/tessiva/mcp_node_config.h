// The configuration tool of /mcp (update_node_config): a person of the
// node's network changes its channels, run flags, model or agent against the
// revision last read. A stale revision is refused, credential-like and
// high-risk flags are never taken, and the controlled upload allow-list is
// the network owner's or an admin's to change.
#pragma once

#include "hub_server.h"
#include "mcp_node_lifecycle.h"

namespace tessiva {

inline constexpr std::string_view kUpdateNodeConfigTool = "update_node_config";

Json update_node_config_tool_entry();
ToolAnswer update_node_config_call(HubContext& ctx, const Principal& who, const Json& args);

// The node's stored fields for a config read. A node that restarts for a
// change reports it only after some reads; each read counts towards that.
ravo::Result<Json> node_config_after_read(HubStore& store, const std::string& node_id);

}  // namespace tessiva
