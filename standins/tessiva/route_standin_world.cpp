// Test-only routes (TESSIVA_STANDIN_TEST_API=1) that arrange what a real Hub
// would learn from agents and administrators: status rows, node fields, and
// networks shared with other accounts. Each acts only inside the caller's
// own networks.
#include "route_helpers.h"
#include "routes.h"

namespace tessiva {

namespace {

// Writes one status row for an alias in a network the caller may use. Required and optional fields
// are all checked before the store is touched, so a refused body leaves no row behind.
void handle_sessions(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  auto network_id = string_field(*body, "network_id");
  if (!network_id) return reply_error(res, 400, network_id.error());
  auto alias = string_field(*body, "alias");
  if (!alias) return reply_error(res, 400, alias.error());
  auto status = optional_string_field(*body, "status");
  if (!status) return reply_error(res, 400, status.error());
  auto updated_at = optional_string_field(*body, "updated_at");
  if (!updated_at) return reply_error(res, 400, updated_at.error());
  if (alias->empty()) return reply_error(res, 400, "invalid alias");
  auto network = target_network(ctx, *who, *network_id, res);
  if (!network) return;
  Json fields = Json::object();
  // Keys without a meaning of their own go into the row unchanged. A body with `network_id` "n1",
  // `row_network_id` "n2" and `title` "x" is stored under n1 with the fields `network_id` "n2" and
  // `title` "x".
  for (auto& [key, value] : body->items()) {
    if (key == "row_network_id") {
      // A row that names another network than the one listing it, as a Hub
      // shows a node shared into the network.
      fields["network_id"] = Json::parse(value.dump());
    } else if (key != "network_id" && key != "alias" && key != "status" && key != "updated_at") {
      fields[key] = Json::parse(value.dump());
    }
  }
  // A missing status becomes "online"; a missing `updated_at` is passed on as absent.
  auto put = ctx.store.load()->put_session(*network, *alias, status->value_or("online"),
                                           *updated_at, fields);
  if (!put) return reply_internal(res, put.error());
  reply_ok(res, Json::object());
}

void handle_node_fields(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  std::string rest = raw_path_after(req, "/api/standin/nodes/");
  // The id is whatever precedes the last "/fields", which must end the path; 7 is that suffix's
  // length. For "n1/fields" the position is 2, and 2 + 7 equals the size of 9. An id containing
  // slashes survives, as in "a/b/fields".
  auto slash = rest.rfind("/fields");
  if (slash == std::string::npos || slash + 7 != rest.size())
    return reply_error(res, 404, "not found");
  std::string node_id = rest.substr(0, slash);
  auto body = read_json_body(req, res);
  if (!body) return;
  auto network = ctx.store.load()->node_network(node_id);
  if (!network) return reply_internal(res, network.error());
  auto networks = visible_networks(ctx, *who, res);
  if (!networks) return;
  // The outer result held a store error, handled above; the inner optional is empty for a node
  // without a network. That case and a network the caller cannot see get the same 404, and the
  // merge must stay behind this check.
  if (!*network || !contains(*networks, **network)) return reply_error(res, 404, "not_found");
  auto merged = ctx.store.load()->merge_node_fields(node_id, Json::parse(body->dump()));
  if (!merged) return reply_internal(res, merged.error());
  reply_ok(res, Json::object());
}

// Adds members to an existing network, or first creates one for the caller when no `network_id` is
// given. The reply names the network either way.
void handle_networks(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  auto name = optional_string_field(*body, "name");
  if (!name) return reply_error(res, 400, name.error());
  auto network_id = optional_string_field(*body, "network_id");
  if (!network_id) return reply_error(res, 400, network_id.error());
  // Leaving out `members` means an empty list, so a network can be created with nobody added.
  const auto members = body->value("members", nlohmann::json::array());
  if (!members.is_array()) return reply_error(res, 400, "members must be a list");
  std::string network;
  // With an id given, `name` is still checked for its type but otherwise unused.
  if (*network_id) {
    auto target = target_network(ctx, *who, *network_id, res);
    if (!target) return;
    network = *target;
  } else {
    auto created = ctx.store.load()->create_network(who->user_id, name->value_or("shared"));
    if (!created) return reply_internal(res, created.error());
    network = *created;
  }
  // Entries take effect one by one and nothing here undoes them: if the second username is
  // unknown, the first member stays added and a network created above remains.
  for (const auto& member : members) {
    auto username = string_field(member, "username");
    if (!username) return reply_error(res, 400, username.error());
    auto role = optional_string_field(member, "role");
    if (!role) return reply_error(res, 400, role.error());
    auto agent_access = optional_string_field(member, "agent_access");
    if (!agent_access) return reply_error(res, 400, agent_access.error());
    auto added = ctx.store.load()->add_member(network, *username, role->value_or("member"));
    if (!added) return reply_internal(res, added.error());
    // Two levels of failure: a store error was answered just before, while a false value inside a
    // good result means that no account has this name.
    if (!*added) return reply_error(res, 404, "unknown username");
    // Access is set only when the entry asks for it. It is keyed by user id, whereas `add_member`
    // takes the username, hence the extra lookup.
    if (*agent_access) {
      auto user_id = ctx.store.load()->user_id_of(*username);
      if (!user_id) return reply_internal(res, user_id.error());
      if (*user_id) {
        auto set = ctx.store.load()->set_agent_access(network, **user_id, **agent_access);
        if (!set) return reply_internal(res, set.error());
      }
    }
  }
  reply_ok(res, Json{{"network_id", network}});
}

}  // namespace

// With the test API off nothing is registered, so none of these handlers can be reached.
void add_standin_world_routes(httplib::Server& http, HubContext& ctx) {
  if (!ctx.settings.knobs.test_api) return;
  http.Post("/api/standin/sessions", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_sessions(ctx, req, res);
  });
  // `.+` lets the node part contain slashes; the handler then cuts the id out itself.
  http.Post(R"(/api/standin/nodes/.+/fields)",
            [&ctx](const httplib::Request& req, httplib::Response& res) {
              handle_node_fields(ctx, req, res);
            });
  http.Post("/api/standin/networks", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_networks(ctx, req, res);
  });
}

}  // namespace tessiva
