// What a network holds: status sessions, tasks and nodes.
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

void handle_post_task(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  auto alias = string_field(*body, "alias");
  if (!alias) return reply_error(res, 400, alias.error());
  auto task = string_field(*body, "task");
  if (!task) return reply_error(res, 400, task.error());
  auto network_id = optional_string_field(*body, "network_id");
  if (!network_id) return reply_error(res, 400, network_id.error());
  auto from = optional_string_field(*body, "from");
  if (!from) return reply_error(res, 400, from.error());
  auto priority = optional_string_field(*body, "priority");
  if (!priority) return reply_error(res, 400, priority.error());
  if (alias->empty() || utf8_length(*alias) > 128) return reply_error(res, 400, "invalid alias");
  if (task->empty() || task->size() > 65536) return reply_error(res, 400, "invalid task");

  std::optional<std::string> wanted;
  if (*network_id && !(*network_id)->empty()) wanted = **network_id;
  auto target = target_network(ctx, *who, wanted, res);
  if (!target) return;
  const std::string& network = *target;
  auto added = ctx.store.load()->add_task(network, *alias, from->value_or(who->username), *task,
                                          priority->value_or("normal"));
  if (!added) return reply_internal(res, added.error());
  Json event{{"type", "new_task"},
             {"task_id", added->task_id},
             {"network_id", network},
             {"from_name", added->from_name},
             {"to_name", added->to_name},
             {"content", added->content},
             {"priority", added->priority},
             {"status", added->status},
             {"created_at", added->created_at}};
  ctx.events.publish(StreamKind::network, network, std::nullopt,
                     EventHub::frame(compact_json(event)));
  reply_ok(res, Json{{"task_id", added->task_id}});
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
  http.Post("/api/task", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_post_task(ctx, req, res);
  });
  http.Get("/api/tasks", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_tasks(ctx, req, res);
  });
}

}  // namespace tessiva
