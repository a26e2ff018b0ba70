// Host supervisors (daemons): the list the desktop reads, and the stand-in's
// own registration and heartbeat that only the stand-in command-line tool
// calls.
#include "route_helpers.h"
#include "routes.h"

namespace tessiva {

namespace {

// Joins two sources per daemon: the row from list_daemons and the extra fields stored under its
// node id. A failed lookup for one daemon fails the whole list.
void handle_list(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto networks = scoped_networks(ctx, *who, req, res);
  if (!networks) return;
  auto daemons = ctx.store.load()->list_daemons(*networks);
  if (!daemons) return reply_internal(res, daemons.error());
  for (auto& daemon : *daemons) {
    // Set before the stored fields are copied in, so a stored `host_platform` would replace this
    // default.
    daemon["host_platform"] = "linux";
    auto fields = ctx.store.load()->node_fields(daemon["daemon_node_id"]);
    if (!fields) return reply_internal(res, fields.error());
    for (auto& [key, value] : fields->items()) daemon[key] = value;
  }
  // Counted before release_value() gives the rows away to the reply.
  int64_t count = static_cast<int64_t>(daemons->size());
  reply_ok(res, Json{{"daemons", daemons.release_value()}, {"count", count}});
}

// Checks every field before it resolves the network or touches the store, so a malformed body
// registers nothing. The reply carries the node id and token that handle_heartbeat later asks for.
void handle_register(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  auto name = string_field(*body, "name");
  if (!name) return reply_error(res, 400, name.error());
  auto network_id = optional_string_field(*body, "network_id");
  auto hostname = optional_string_field(*body, "hostname");
  auto config_path = optional_string_field(*body, "config_path");
  auto version = optional_string_field(*body, "version");
  // Each result has two layers: the outer one holds a field error, the inner one is empty when the
  // field was left out. Only the outer layer is tested here, so absent fields pass.
  for (const auto* field : {&network_id, &hostname, &config_path, &version}) {
    if (!*field) return reply_error(res, 400, field->error());
  }
  // Length goes by utf8_length and not by bytes. Lengths 1 to 128 pass, 0 and 129 are refused.
  size_t name_length = utf8_length(*name);
  if (name_length == 0 || name_length > 128 || has_control_characters(*name)) {
    return reply_error(res, 400, "invalid name");
  }
  // The first dereference asks whether a path was given at all, the second reads it. Leaving it
  // out is fine.
  if (*config_path && !valid_config_path(**config_path)) {
    return reply_error(res, 400, "invalid config_path");
  }
  auto target = target_network(ctx, *who, *network_id, res);
  if (!target) return;
  const std::string& network = *target;
  auto registered = ctx.store.load()->register_daemon(
      DaemonRegistration{who->user_id, network, *name, *hostname, *config_path, *version});
  if (!registered) return reply_internal(res, registered.error());
  reply_ok(res, Json{{"daemon_node_id", registered->first},
                     {"network_id", network},
                     {"token", registered->second.token}});
}

// Takes a daemon's own token, where the other handlers here want a user. All input is checked
// before record_heartbeat, so a refused heartbeat leaves no record.
void handle_heartbeat(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate(ctx, req, res);
  if (!who) return;
  if (who->kind != TokenKind::daemon) return reply_error(res, 403, "forbidden");
  auto body = read_json_body(req, res);
  if (!body) return;
  auto daemon_id = string_field(*body, "daemon_node_id");
  if (!daemon_id) return reply_error(res, 400, daemon_id.error());
  // A daemon can report only for itself: the node id in its token must equal the one in the body.
  // A token without a node id never matches.
  if (who->node_id != *daemon_id) return reply_error(res, 403, "forbidden");
  auto version = optional_string_field(*body, "version");
  auto reason = optional_string_field(*body, "create_nodes_blocked_reason");
  auto pid = optional_integer_field(*body, "pid");
  auto can_create = optional_bool_field(*body, "can_create_nodes");
  auto stopping = optional_bool_field(*body, "stopping");
  // With several bad fields the answer names the first in this order, so a wrong `version` hides a
  // wrong `pid`.
  if (!version) return reply_error(res, 400, version.error());
  if (!reason) return reply_error(res, 400, reason.error());
  if (!pid) return reply_error(res, 400, pid.error());
  if (!can_create) return reply_error(res, 400, can_create.error());
  if (!stopping) return reply_error(res, 400, stopping.error());
  // What the host can run is reported as it is and shown back in the list.
  Json reported = Json::object();
  // Any JSON value is taken for this key, while `runtimes_supported` below must be an array.
  if (body->contains("windows_runtime_boundaries")) {
    reported["windows_runtime_boundaries"] =
        Json::parse((*body)["windows_runtime_boundaries"].dump());
  }
  if (body->contains("runtimes_supported")) {
    if (!(*body)["runtimes_supported"].is_array()) {
      return reply_error(res, 400, "invalid type for field `runtimes_supported`, expected array");
    }
    reported["runtimes_supported"] = Json::parse((*body)["runtimes_supported"].dump());
  }
  // A missing `stopping` counts as false. The other optional fields are handed on still optional,
  // so the store can tell absent from given.
  auto saved = ctx.store.load()->record_heartbeat(
      *who, Heartbeat{*daemon_id, *version, *pid, *can_create, *reason, stopping->value_or(false)});
  if (!saved) return reply_internal(res, saved.error());
  auto extended = ctx.store.load()->extended();
  if (!extended) return reply_internal(res, extended.error());
  // The reported fields are stored only when the store is extended and at least one was sent. An
  // empty report therefore leaves the fields of an earlier heartbeat as they were.
  if (!reported.empty() && *extended) {
    auto merged = ctx.store.load()->merge_node_fields(*daemon_id, reported);
    if (!merged) return reply_internal(res, merged.error());
  }
  // The reported fields are echoed whether or not they were stored, so the echo is no proof that
  // the list will show them.
  Json reply = reported;
  reply["online_window_ms"] = ctx.store.load()->online_window_ms();
  reply_ok(res, std::move(reply));
}

}  // namespace

void add_supervisor_routes(httplib::Server& http, HubContext& ctx) {
  http.Get("/api/host-supervisors", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_list(ctx, req, res);
  });
  http.Post("/api/host-supervisors/register",
            [&ctx](const httplib::Request& req, httplib::Response& res) {
              handle_register(ctx, req, res);
            });
  http.Post("/api/host-supervisors/heartbeat",
            [&ctx](const httplib::Request& req, httplib::Response& res) {
              handle_heartbeat(ctx, req, res);
            });
}

}  // namespace tessiva
