// The agent nodes of one department and of every department below it, as a
// department's head sees them: who owns each, its status, and what is wrong
// with it. Any member of the network may read it.
#include "route_helpers.h"
#include "routes.h"

#include <set>

namespace tessiva {
namespace {

std::string text_of(const Json& node, const char* key) {
  return node.contains(key) && node[key].is_string() ? node[key].get<std::string>() : "";
}

// The department and everything below it; a parent chain that loops adds
// nothing twice.
std::set<std::string> subtree(const std::vector<DepartmentRow>& rows, const std::string& id) {
  std::set<std::string> out{id};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& row : rows) {
      if (row.parent_id && out.contains(*row.parent_id) && out.insert(row.id).second) grew = true;
    }
  }
  return out;
}

// What keeps a node from working as it should: a stored list when a test
// set one, else a lifecycle that is not active and an offline status.
Json degraded_of(const Json& node) {
  if (node.contains("degraded") && node["degraded"].is_array()) return node["degraded"];
  Json out = Json::array();
  std::string lifecycle = text_of(node, "lifecycle_state");
  if (!lifecycle.empty() && lifecycle != "active") {
    out.push_back(Json{{"label", "lifecycle"}, {"reason", lifecycle}});
  }
  if (text_of(node, "status") == "offline") out.push_back(Json{{"label", "offline"}});
  return out;
}

void handle_department_nodes(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto segments = raw_segments_after(req, "/api/networks/");
  // [network, "departments", id, "nodes"]
  if (segments.size() != 4 || segments[1] != "departments" || segments[3] != "nodes") {
    return reply_error(res, 404, "not_found");
  }
  const std::string& network = segments[0];
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto store = ctx.store.load();
  auto role = store->member_role(network, who->user_id);
  if (!role) return reply_internal(res, role.error());
  if (!*role) return reply_error(res, 403, "forbidden");
  auto rows = store->department_rows(network);
  if (!rows) return reply_internal(res, rows.error());
  bool known =
      std::any_of(rows->begin(), rows->end(), [&](const auto& r) { return r.id == segments[2]; });
  if (!known) return reply_error(res, 404, "department_not_found");
  auto within = subtree(*rows, segments[2]);
  auto nodes = store->list_nodes({network}, std::nullopt);
  if (!nodes) return reply_internal(res, nodes.error());
  Json out = Json::array();
  for (auto& node : *nodes) {
    if (node["kind"] == "daemon") continue;
    auto fields = store->node_fields(node["node_id"]);
    if (!fields) return reply_internal(res, fields.error());
    for (auto& [key, value] : fields->items()) {
      if (key != "node_id" && key != "network_id") node[key] = value;
    }
    std::string department = text_of(node, "department_id");
    if (!within.contains(department)) continue;
    std::string alias = text_of(node, "alias");
    std::string display = text_of(node, "display_name");
    out.push_back(Json{{"node_id", node["node_id"]},
                       {"alias", alias},
                       {"display_name", display.empty() ? alias : display},
                       {"department_id", department},
                       {"owner_user_id", text_of(node, "owner_user_id")},
                       {"status", text_of(node, "status")},
                       {"degraded", degraded_of(node)}});
  }
  reply_ok(
      res,
      Json{{"network_id", network}, {"department_id", segments[2]}, {"nodes", std::move(out)}});
}

}  // namespace

void add_department_node_routes(httplib::Server& http, HubContext& ctx) {
  http.Get(R"(/api/networks/[^/]+/departments/[^/]+/nodes)",
           [&ctx](const httplib::Request& req, httplib::Response& res) {
             handle_department_nodes(ctx, req, res);
           });
}

}  // namespace tessiva
