/*
 * Takes a person's request to hand a node over to a daemon and later writes the outcome back to
 * the node. adopt_node_call checks the caller, the arguments and the network of both ids, then
 * writes an audit entry, a pending `adoption` field and an entry in the request table shared with
 * the lifecycle tools. settle_adoption turns such a request, once its status has changed, into
 * node fields. Refusals are normal answers with ok false, while storage failures set is_error.
 */
#include "mcp_node_adopt.h"

#include "route_helpers.h"

#include "common/uuid.h"

#include <algorithm>

namespace tessiva {

namespace {

ToolAnswer refusal(std::string_view code) {
  return ToolAnswer{compact_json(Json{{"ok", false}, {"error", code}}), false};
}

std::string text_arg(const Json& args, std::string_view name) {
  auto it = args.find(name);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Judges only the form of the path and never touches the disk. "/srv/a", "~/a", "C:\a" and "C:/a"
// pass; "a/b", "C:" and "C:a" do not, since a drive letter needs a colon and then a slash.
bool absolute_dir(const std::string& dir) {
  if (dir.empty()) return false;
  if (dir[0] == '/' || dir[0] == '~') return true;
  return dir.size() >= 3 && std::isalpha(static_cast<unsigned char>(dir[0])) && dir[1] == ':' &&
         (dir[2] == '\\' || dir[2] == '/');
}

}  // namespace

Json adopt_node_tool_entry() {
  Json properties{{"node_id", Json{{"type", "string"}}},
                  {"daemon_node_id", Json{{"type", "string"}}},
                  {"workdir", Json{{"type", "string"}}},
                  {"network_id", Json{{"type", "string"}}}};
  return Json{
      {"name", kAdoptNodeTool},
      {"description", "Ask a daemon on the node's machine to take the node over"},
      {"inputSchema",
       Json{{"type", "object"},
            {"properties", std::move(properties)},
            {"required", Json::array({"node_id", "daemon_node_id", "workdir", "network_id"})}}}};
}

ToolAnswer adopt_node_call(HubContext& ctx, const Principal& who, const Json& args) {
  if (!args.is_object()) return refusal("invalid_arguments");
  if (who.kind != TokenKind::user) return refusal("user_token_required");
  const std::string node_id = text_arg(args, "node_id");
  const std::string daemon_id = text_arg(args, "daemon_node_id");
  const std::string network_id = text_arg(args, "network_id");
  const std::string workdir = text_arg(args, "workdir");
  if (node_id.empty() || daemon_id.empty() || network_id.empty())
    return refusal("invalid_arguments");
  if (!absolute_dir(workdir)) return refusal("invalid_workdir");
  HubStore& store = *ctx.store.load();
  auto networks = store.networks_of(who.user_id);
  if (!networks) return ToolAnswer{"internal_error: storage failure", true};
  if (std::find(networks->begin(), networks->end(), network_id) == networks->end()) {
    return refusal("adopt_forbidden");
  }
  // Both ids must belong to the network the caller named. An unknown id and one from another
  // network get the same code, so the answer does not tell which it was.
  for (const auto& id : {node_id, daemon_id}) {
    auto home = store.node_network(id);
    if (!home) return ToolAnswer{"internal_error: storage failure", true};
    if (!*home || **home != network_id) return refusal("adopt_forbidden");
  }
  auto fields = store.node_fields(node_id);
  if (!fields) return ToolAnswer{"internal_error: storage failure", true};
  if (fields->value("managed", std::string()) == "adopted") return refusal("node_already_adopted");
  // A test sets the code a daemon would refuse this node with.
  const std::string refused = fields->value("standin_adopt_refusal", std::string());
  if (!refused.empty()) return refusal(refused);
  auto uuid = ravo::random_uuid_v4();
  if (!uuid) return ToolAnswer{"internal_error: no request id", true};
  const std::string request_id = "adr_" + *uuid;
  // The audit entry comes first and the request table last, so a request id can be looked up only
  // once both store writes have succeeded.
  auto audited =
      store.add_node_audit(network_id, node_id, std::string(kAdoptNodeTool), who.username);
  if (!audited) return ToolAnswer{"internal_error: storage failure", true};
  auto marked = store.merge_node_fields(
      node_id, Json{{"adoption", Json{{"status", "pending"}, {"request_id", request_id}}}});
  if (!marked) return ToolAnswer{"internal_error: storage failure", true};
  record_lifecycle_request(
      LifecycleRequest{"adopt", request_id, network_id, "pending", "", node_id});
  return ToolAnswer{
      compact_json(Json{{"ok", true}, {"request_id", request_id}, {"node_id", node_id}}), false};
}

// Requests of another kind, or without a node, succeed without a write, so a caller may pass in
// whatever request it holds.
ravo::Result<void> settle_adoption(HubContext& ctx, const LifecycleRequest& request) {
  if (request.kind != "adopt" || request.node_id.empty()) return {};
  Json adoption{{"status", request.status}, {"request_id", request.request_id}};
  if (!request.error.empty()) adoption["error"] = request.error;
  Json fields{{"adoption", std::move(adoption)}};
  // This is the value adopt_node_call tests for: from here on, the node answers
  // node_already_adopted. Other statuses leave `managed` alone, so the node can be asked for
  // again.
  if (request.status == "active") fields["managed"] = "adopted";
  return ctx.store.load()->merge_node_fields(request.node_id, fields);
}

}  // namespace tessiva
