// What a network holds: status sessions, tasks and nodes (sends are in
// route_task_send.cpp).
#include "route_helpers.h"
#include "routes.h"

namespace tessiva {

namespace {

void handle_status(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate(ctx, req, res);
  if (!who) return;
  auto networks = scoped_networks(ctx, *who, req, res);
  if (!networks) return;
  auto sessions = ctx.store.load()->list_sessions(*networks);
  if (!sessions) return reply_internal(res, sessions.error());
  reply_ok(res, Json{{"sessions", sessions.release_value()}});
}

void handle_nodes(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate(ctx, req, res);
  if (!who) return;
  auto networks = scoped_networks(ctx, *who, req, res);
  if (!networks) return;
  auto node_id = raw_query_value(req, "node_id");
  if (node_id && node_id->empty()) node_id.reset();
  auto nodes = ctx.store.load()->list_nodes(*networks, node_id);
  if (!nodes) return reply_internal(res, nodes.error());
  reply_ok(res, Json{{"nodes", nodes.release_value()}});
}

void handle_tasks(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto wanted = raw_query_value(req, "network_id");
  std::string network;
  if (wanted && !wanted->empty()) {
    auto networks = visible_networks(ctx, *who, res);
    if (!networks) return;
    if (!contains(*networks, *wanted)) return reply_error(res, 403, "forbidden");
    network = *wanted;
  } else {
    auto personal = ctx.store.load()->personal_network(who->user_id);
    if (!personal) return reply_internal(res, personal.error());
    if (!*personal) return reply_ok(res, Json{{"tasks", Json::array()}});
    network = **personal;
  }
  auto tasks = ctx.store.load()->list_tasks(network);
  if (!tasks) return reply_internal(res, tasks.error());
  reply_ok(res, Json{{"tasks", tasks.release_value()}});
}

}  // namespace

void add_network_routes(httplib::Server& http, HubContext& ctx) {
  http.Get("/api/status", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_status(ctx, req, res);
  });
  http.Get("/api/nodes", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_nodes(ctx, req, res);
  });
  http.Get("/api/tasks", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_tasks(ctx, req, res);
  });
}

}  // namespace tessiva
