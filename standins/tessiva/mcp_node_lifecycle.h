// The node lifecycle tools of /mcp (start, stop, restart): a person of the
// node's network asks, the Hub records the request for the node's supervisor
// and answers its id.
#pragma once

#include "hub_server.h"

#include <optional>
#include <string>

namespace tessiva {

// A tool's answer: the payload's text, and whether it is a refusal.
struct ToolAnswer {
  std::string text;
  bool is_error = false;
};

bool is_node_lifecycle_tool(const std::string& tool);
// The tools/list entries of these tools.
Json node_lifecycle_tool_list();
ToolAnswer node_lifecycle_call(HubContext& ctx, const Principal& who, const std::string& tool,
                               const Json& args);

}  // namespace tessiva
