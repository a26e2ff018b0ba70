// Node creation through /mcp (`create_node`): a person asks a daemon of the
// network to create a node from a spec; the Hub records a create request
// the desktop reads back. The request moves delivered -> started ->
// succeeded one step per read, and on success the node exists with an idle
// session, as a daemon's child would after registering.
#pragma once

#include "hub_server.h"
#include "mcp_node_lifecycle.h"

namespace tessiva {

inline constexpr const char* kCreateNodeTool = "create_node";
Json create_node_tool_entry();
ToolAnswer create_node_call(HubContext& ctx, const Principal& who, const Json& args);

}  // namespace tessiva
