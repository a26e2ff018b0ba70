// What a network holds: status sessions and nodes (tasks are in
// route_tasks.cpp, sends in route_task_send.cpp).
#include "route_helpers.h"
#include "routes.h"

namespace tessiva {

namespace {

bool is_heavy_node_field(const std::string& key) {
  static const std::vector<std::string> kHeavy = {
      "opencode_catalog", "opencode_catalog_variants", "codex_models",        "codex_model_efforts",
      "grok_models",      "grok_model_efforts",        "grok_model_contexts", "agy_models"};
  return contains(kHeavy, key);
}

void handle_status(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate(ctx, req, res);
  if (!who) return;
  auto networks = scoped_networks(ctx, *who, req, res);
  if (!networks) return;
  // light=1 and include_node_id=1 are accepted: every row is light here and
  // always names its node.
  auto sessions = ctx.store.load()->list_sessions(*networks);
  if (!sessions) return reply_internal(res, sessions.error());
  auto alias = raw_query_value(req, "alias");
  if (alias && !alias->empty()) {
    Json matching = Json::array();
    for (auto& s : *sessions) {
      if (s["alias"] == *alias) matching.push_back(std::move(s));
    }
    return reply_ok(res, Json{{"sessions", std::move(matching)}});
  }
  reply_ok(res, Json{{"sessions", sessions.release_value()}});
}

void handle_nodes(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate(ctx, req, res);
  if (!who) return;
  auto networks = scoped_networks(ctx, *who, req, res);
  if (!networks) return;
  auto node_id = raw_query_value(req, "node_id");
  if (node_id && node_id->empty()) node_id.reset();
  auto alias = raw_query_value(req, "alias");
  if (alias && alias->empty()) alias.reset();
  // The light list leaves out what is large and changes seldom; a read of one
  // node by id or alias is always full.
  bool light = raw_query_value(req, "light") == "1" && !node_id && !alias;
  auto nodes = ctx.store.load()->list_nodes(*networks, node_id);
  if (!nodes) return reply_internal(res, nodes.error());
  Json rows = Json::array();
  for (auto& node : *nodes) {
    if (alias && node["alias"] != *alias) continue;
    node["node_name"] = node["alias"];
    // A daemon node supervises the agents of its host; it is no conversation.
    node["role"] = node["kind"] == "daemon" ? "host_supervisor" : "agent";
    auto fields = ctx.store.load()->node_fields(node["node_id"]);
    if (!fields) return reply_internal(res, fields.error());
    for (auto& [key, value] : fields->items()) {
      if (light && is_heavy_node_field(key)) continue;
      if (key != "node_id" && key != "network_id") node[key] = value;
    }
    // The node's owner side (the network's owner or an admin) may change who
    // talks to it.
    if (who->kind == TokenKind::user && !node.contains("viewer_can")) {
      auto role = ctx.store.load()->member_role(node["network_id"], who->user_id);
      if (!role) return reply_internal(res, role.error());
      bool admin = *role && (**role == "owner" || **role == "admin");
      node["viewer_can"] = Json{{"permission_mode", admin}};
    }
    rows.push_back(std::move(node));
  }
  reply_ok(res, Json{{"nodes", std::move(rows)}});
}

}  // namespace

void add_network_routes(httplib::Server& http, HubContext& ctx) {
  http.Get("/api/status", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_status(ctx, req, res);
  });
  http.Get("/api/nodes", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_nodes(ctx, req, res);
  });
}

}  // namespace tessiva
