#include "mcp_node_lifecycle.h"

#include "route_helpers.h"

#include "common/uuid.h"

#include <algorithm>
#include <array>

namespace tessiva {

namespace {

// The argument naming the node: stop names the supervisor's child.
struct LifecycleTool {
  std::string_view name;
  std::string_view node_argument;
};
constexpr std::array<LifecycleTool, 3> kTools{
    {{"start_node", "node_id"}, {"restart_node", "node_id"}, {"stop_node", "child_node_id"}}};

const LifecycleTool* find_tool(const std::string& name) {
  auto it =
      std::find_if(kTools.begin(), kTools.end(), [&](const auto& t) { return t.name == name; });
  return it == kTools.end() ? nullptr : &*it;
}

ToolAnswer refusal(std::string_view code) {
  return ToolAnswer{compact_json(Json{{"ok", false}, {"error", code}}), false};
}

std::optional<std::string> text_arg(const Json& args, std::string_view name) {
  auto it = args.find(name);
  if (it == args.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  return it->get<std::string>();
}

}  // namespace

bool is_node_lifecycle_tool(const std::string& tool) { return find_tool(tool) != nullptr; }

Json node_lifecycle_tool_list() {
  Json out = Json::array();
  for (const auto& tool : kTools) {
    Json properties{{std::string(tool.node_argument), Json{{"type", "string"}}},
                    {"network_id", Json{{"type", "string"}}}};
    if (tool.name == "start_node") properties["daemon_node_id"] = Json{{"type", "string"}};
    if (tool.name == "stop_node") properties["force"] = Json{{"type", "boolean"}};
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
  auto networks = store.networks_of(who.user_id);
  if (!networks) return ToolAnswer{"internal_error: storage failure", true};
  if (std::find(networks->begin(), networks->end(), *network_id) == networks->end()) {
    return refusal("access_denied");
  }
  auto home = store.node_network(*node_id);
  if (!home) return ToolAnswer{"internal_error: storage failure", true};
  if (!*home) return refusal("node_not_found");
  if (**home != *network_id) return refusal("cross_network_node");
  auto uuid = ravo::random_uuid_v4();
  if (!uuid) return ToolAnswer{"internal_error: no request id", true};
  auto audited = store.add_node_audit(*network_id, *node_id, name, who.username);
  if (!audited) return ToolAnswer{"internal_error: storage failure", true};
  Json reply{{"ok", true}, {"request_id", "lcr_" + *uuid}, {"op", name}, {"node_id", *node_id}};
  return ToolAnswer{compact_json(reply), false};
}

}  // namespace tessiva
