// The node lifecycle tools of /mcp (start, stop, restart, delete): a person
// of the node's network asks, the Hub records the request for the node's
// supervisor and answers its id. Start moves a stopped node to "starting" and
// stop to "stopped"; stop and delete refuse a node whose test field
// `standin_in_flight_count` is above 0 unless forced, restart refuses it
// always.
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

// One request as a client reads it back.
struct LifecycleRequest {
  std::string kind;  // "start", "restart", "stop" or "delete"
  std::string request_id;
  std::string network_id;
  std::string status;
  std::string error;
  std::string node_id;
};

std::optional<LifecycleRequest> find_lifecycle_request(const std::string& request_id);
// Keeps a request that another tool (the adoption) handed to a supervisor.
void record_lifecycle_request(const LifecycleRequest& request);
// The test route's change of a request's status; false for an unknown id.
bool set_lifecycle_request_status(const std::string& request_id, const std::string& status,
                                  const std::string& error);

bool is_node_lifecycle_tool(const std::string& tool);
// The tools/list entries of these tools.
Json node_lifecycle_tool_list();
ToolAnswer node_lifecycle_call(HubContext& ctx, const Principal& who, const std::string& tool,
                               const Json& args);

}  // namespace tessiva
