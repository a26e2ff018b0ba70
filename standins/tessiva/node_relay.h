// Requests a person hands to a node through the Hub (its rules file, its
// project files and its logs) and the simulated node that answers them from
// a disk the tests arrange. A request is pending until the node picks it up
// a moment later; its result is read back by tool or by long poll.
#pragma once

#include "hub_server.h"
#include "mcp_node_lifecycle.h"

#include <string>

namespace tessiva {

bool is_node_relay_tool(const std::string& tool);
Json node_relay_tool_list();
ToolAnswer node_relay_call(HubContext& ctx, const Principal& who, const std::string& tool,
                           const Json& args);

// GET /api/rules-file-results/{id} (the long poll) and, with the test API,
// POST /api/standin/node-disk.
void add_node_relay_routes(httplib::Server& http, HubContext& ctx);

}  // namespace tessiva
