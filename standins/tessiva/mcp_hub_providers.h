// A network's Hub providers through the `daemon_provider_snapshot` tool:
// `hub_read` answers the catalogue, `hub_put` saves one provider at the next
// revision. Keys are kept as their SHA-256 and length and never answered.
#pragma once

#include "hub_server.h"
#include "mcp_node_lifecycle.h"

#include <string>

namespace tessiva {

bool is_hub_provider_action(const std::string& action);
ToolAnswer hub_provider_call(HubContext& ctx, const Principal& who, const std::string& action,
                             const Json& args);

}  // namespace tessiva
