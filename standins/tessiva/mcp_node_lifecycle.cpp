/*
 * Answers the start, restart, stop and delete tools for nodes and keeps the table of requests
 * handed to supervisors. node_lifecycle_call checks the caller's membership, the node's network
 * and the node's state, writes the audit entry and, for start and stop, the new state, and last of
 * all records the request under a fresh id. Other tools add to the same table through
 * record_lifecycle_request, and later status changes and reads go by request id. One mutex guards
 * the table.
 */
#include "mcp_node_lifecycle.h"

#include "route_helpers.h"

#include "common/uuid.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>

namespace tessiva {

namespace {

// The argument naming the node: stop names the supervisor's child.
struct LifecycleTool {
  std::string_view name;
  std::string_view node_argument;
};
// Both the tool list and the calls work from this table. The part of a name before the underscore
// is used as the request's kind and in the description, so a new name must keep the verb_node
// form.
constexpr std::array<LifecycleTool, 4> kTools{{{"start_node", "node_id"},
                                               {"restart_node", "node_id"},
                                               {"stop_node", "child_node_id"},
                                               {"delete_node", "child_node_id"}}};

// The requests the Hub handed to supervisors, by id: what a client reads
// back while it waits for a delete that also removes a worktree.
struct Requests {
  // Must be held for every access to by_id, since lookups, status changes and new requests may
  // come from different threads.
  std::mutex lock;
  std::map<std::string, LifecycleRequest> by_id;
};

// Created on first use and kept until the process ends. It is not tied to a HubContext, so all
// contexts in one process share the same requests.
Requests& requests() {
  static Requests r;
  return r;
}

// The pointer leads into the constant table, so it stays valid for the whole run; null means the
// name is not one of these tools.
const LifecycleTool* find_tool(const std::string& name) {
  auto it =
      std::find_if(kTools.begin(), kTools.end(), [&](const auto& t) { return t.name == name; });
  return it == kTools.end() ? nullptr : &*it;
}

ToolAnswer refusal(std::string_view code) {
  return ToolAnswer{compact_json(Json{{"ok", false}, {"error", code}}), false};
}

// A missing, non-string or empty argument all come back as nullopt, so callers have a single case
// to test.
std::optional<std::string> text_arg(const Json& args, std::string_view name) {
  auto it = args.find(name);
  if (it == args.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  return it->get<std::string>();
}

ToolAnswer busy(int64_t count) {
  return ToolAnswer{
      compact_json(
          Json{{"ok", false}, {"error", "node_busy_in_flight"}, {"in_flight_count", count}}),
      false};
}

}  // namespace

// Returns a copy made under the lock. A reference into the map could be changed by another thread
// while the caller reads it.
std::optional<LifecycleRequest> find_lifecycle_request(const std::string& request_id) {
  std::lock_guard guard(requests().lock);
  auto it = requests().by_id.find(request_id);
  if (it == requests().by_id.end()) return std::nullopt;
  return it->second;
}

// An entry with the same request id is overwritten.
void record_lifecycle_request(const LifecycleRequest& request) {
  std::lock_guard guard(requests().lock);
  requests().by_id[request.request_id] = request;
}

// Sets both texts together, so passing an empty error clears one left by an earlier status.
bool set_lifecycle_request_status(const std::string& request_id, const std::string& status,
                                  const std::string& error) {
  std::lock_guard guard(requests().lock);
  auto it = requests().by_id.find(request_id);
  if (it == requests().by_id.end()) return false;
  it->second.status = status;
  it->second.error = error;
  return true;
}

bool is_node_lifecycle_tool(const std::string& tool) { return find_tool(tool) != nullptr; }

Json node_lifecycle_tool_list() {
  Json out = Json::array();
  for (const auto& tool : kTools) {
    Json properties{{std::string(tool.node_argument), Json{{"type", "string"}}},
                    {"network_id", Json{{"type", "string"}}}};
    if (tool.name == "start_node") properties["daemon_node_id"] = Json{{"type", "string"}};
    if (tool.name == "stop_node" || tool.name == "delete_node") {
      properties["force"] = Json{{"type", "boolean"}};
    }
    if (tool.name == "delete_node") {
      properties["confirm_alias"] = Json{{"type", "string"}};
      properties["remove_worktree"] = Json{{"type", "boolean"}};
      properties["delete_config"] = Json{{"type", "boolean"}};
    }
    // For "start_node" the text up to the underscore is "start", which gives "Ask a node's
    // supervisor to start it".
    out.push_back(
        Json{{"name", tool.name},
             {"description", "Ask a node's supervisor to " +
                                 std::string(tool.name.substr(0, tool.name.find('_'))) + " it"},
             {"inputSchema", Json{{"type", "object"},
                                  {"properties", std::move(properties)},
                                  {"required", Json::array({tool.node_argument, "network_id"})}}}});
  }
  return out;
}

ToolAnswer node_lifecycle_call(HubContext& ctx, const Principal& who, const std::string& name,
                               const Json& args) {
  const LifecycleTool* tool = find_tool(name);
  if (tool == nullptr || !args.is_object()) return refusal("invalid_arguments");
  // Only a person starts or stops nodes; a node's own token may not.
  if (who.kind != TokenKind::user) return refusal("user_token_required");
  auto node_id = text_arg(args, tool->node_argument);
  auto network_id = text_arg(args, "network_id");
  if (!node_id) return refusal("node_id_required");
  if (!network_id) return refusal("network_id_required");
  HubStore& store = *ctx.store.load();
  // Membership is settled before the node is looked up, so somebody outside the network gets
  // access_denied whether or not the node exists.
  auto networks = store.networks_of(who.user_id);
  if (!networks) return ToolAnswer{"internal_error: storage failure", true};
  if (std::find(networks->begin(), networks->end(), *network_id) == networks->end()) {
    return refusal("access_denied");
  }
  auto home = store.node_network(*node_id);
  if (!home) return ToolAnswer{"internal_error: storage failure", true};
  if (!*home) return refusal("node_not_found");
  if (**home != *network_id) return refusal("cross_network_node");
  // What a supervisor would refuse, from the node's fields as tests set
  // them: its lifecycle state and the tasks it still holds.
  auto fields = store.node_fields(*node_id);
  if (!fields) return ToolAnswer{"internal_error: storage failure", true};
  const std::string state = fields->value("lifecycle_state", std::string());
  const bool force = args.value("force", false) == true;
  // Read by hand and not through a default, so that a field of another type counts as no tasks.
  auto count = fields->find("standin_in_flight_count");
  const int64_t in_flight =
      count != fields->end() && count->is_number_integer() ? count->get<int64_t>() : 0;
  // A start passes only when the state is unset or "stopped". "starting" has its own code, so that
  // a client can tell a repeated start from a node that is in some other state.
  if (name == "start_node") {
    if (state == "starting") return refusal("node_already_starting");
    if (!state.empty() && state != "stopped") return refusal("node_not_stopped");
  }
  if ((name == "stop_node" || name == "delete_node") && in_flight > 0 && !force) {
    return busy(in_flight);
  }
  // A supervisor restarts a node only between tasks; there is no forced form.
  if (name == "restart_node" && in_flight > 0) return busy(in_flight);
  if (name == "delete_node") {
    auto alias = store.node_alias(*node_id);
    if (!alias) return ToolAnswer{"internal_error: storage failure", true};
    // A missing confirm_alias is nullopt and never equals a real alias. A node without an alias is
    // refused as well, as there is nothing to confirm against.
    if (!*alias || text_arg(args, "confirm_alias") != **alias) {
      return refusal("confirm_alias_mismatch");
    }
  }
  // Drawn before the first write, so a failure here leaves neither an audit entry nor a changed
  // state.
  auto uuid = ravo::random_uuid_v4();
  if (!uuid) return ToolAnswer{"internal_error: no request id", true};
  auto audited = store.add_node_audit(*network_id, *node_id, name, who.username);
  if (!audited) return ToolAnswer{"internal_error: storage failure", true};
  // Only start and stop move the state here; restart and delete leave just the audit entry and the
  // request.
  if (name == "start_node" || name == "stop_node") {
    auto moved = store.merge_node_fields(
        *node_id, Json{{"lifecycle_state", name == "start_node" ? "starting" : "stopped"}});
    if (!moved) return ToolAnswer{"internal_error: storage failure", true};
  }
  const std::string request_id = "lcr_" + *uuid;
  {
    std::lock_guard guard(requests().lock);
    const std::string kind = name.substr(0, name.find('_'));
    // A start waits for the supervisor to pick it up, as a worktree removal does.
    const bool waits = name == "start_node" ||
                       (name == "delete_node" && args.value("remove_worktree", false) == true);
    // A start, or a delete with remove_worktree, is recorded as "pending" and needs
    // set_lifecycle_request_status to move on. A stop, a restart or a plain delete is "accepted"
    // from the beginning.
    requests().by_id[request_id] = LifecycleRequest{
        kind, request_id, *network_id, waits ? "pending" : "accepted", "", *node_id};
  }
  Json reply{{"ok", true}, {"request_id", request_id}, {"op", name}, {"node_id", *node_id}};
  return ToolAnswer{compact_json(reply), false};
}

}  // namespace tessiva
