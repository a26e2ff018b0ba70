// The OpenCode model catalogue of a node, asked of its daemon through the
// Hub (read_opencode_catalog) and read back by request id
// (get_opencode_catalog). The simulated daemon answers with the catalogue
// the node's fields hold, after the pending reads and the delay a test set.
#pragma once

#include "hub_server.h"
#include "mcp_node_lifecycle.h"

#include <string>

namespace tessiva {

bool is_opencode_catalog_tool(const std::string& tool);
Json opencode_catalog_tool_list();
ToolAnswer opencode_catalog_call(HubContext& ctx, const Principal& who, const std::string& tool,
                                 const Json& args);

}  // namespace tessiva
