// The secret stores of nodes and machine supervisors, reached through the
// `daemon_provider_snapshot` tool of /mcp: a person's list, put, delete or
// reload becomes a request the node (here: the stand-in) answers, and the
// person reads its result with `secret_read`. Values are kept only as their
// SHA-256 and length; no reply ever carries one.
#pragma once

#include "hub_server.h"
#include "mcp_node_lifecycle.h"

#include <httplib.h>

#include <string>

namespace tessiva {

inline constexpr const char* kProviderSnapshotTool = "daemon_provider_snapshot";

// The tools/list entry of the tool.
Json provider_snapshot_tool_entry();
ToolAnswer provider_snapshot_call(HubContext& ctx, const Principal& who, const Json& args);

// Test API: how the simulated node answers the next store requests
// (POST /api/standin/responder with kind "secret") and the vault's seed
// (POST /api/standin/vault).
void add_node_secret_standin_routes(httplib::Server& http, HubContext& ctx);

}  // namespace tessiva
