// Sending a task to an agent. The desktop retries a send whose outcome it
// could not see with the same request id, so a repeat within ten minutes
// creates nothing and answers 429 "duplicate_send" with the first task; an
// alias that lives only in another of the caller's networks answers 404
// "alias_not_found" so that the client can retry there, while an alias known
// nowhere is still accepted (the agent may not have reported yet).
#include "route_helpers.h"
#include "routes.h"

namespace tessiva {

namespace {

constexpr int64_t kDedupeWindowMs = 10 * 60 * 1000;
constexpr std::size_t kMaxRequestIdBytes = 128;

// The network a send lands in: the named one (the caller's own, else 403);
// without one, the caller's only network, since with several the Hub cannot
// tell which was meant.
std::optional<std::string> send_network(HubContext& ctx, const Principal& who,
                                        const std::optional<std::string>& wanted,
                                        httplib::Response& res) {
  if (wanted) return target_network(ctx, who, wanted, res);
  auto networks = visible_networks(ctx, who, res);
  if (!networks) return std::nullopt;
  if (networks->size() > 1) {
    reply_error(res, 400, "network_id_required");
    return std::nullopt;
  }
  return target_network(ctx, who, std::nullopt, res);
}

void handle_send(HubContext& ctx, bool voice, const httplib::Request& req, httplib::Response& res) {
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
  nlohmann::json meta = body->contains("meta") ? (*body)["meta"] : nlohmann::json(nullptr);
  if (!meta.is_null() && !meta.is_object()) {
    return reply_error(res, 400, "invalid type for field `meta`, expected object");
  }
  if (meta.is_null()) meta = nlohmann::json::object();
  // The message's uploaded files are kept with its metadata, where rows
  // read them back.
  auto attachments = read_attachments(*body);
  if (!attachments) return reply_error(res, 400, "bad_attachments");
  if (!attachments->empty()) meta["attachments"] = nlohmann::json::parse(attachments->dump());
  // An older Hub: the metadata is read for its form only, then forgotten.
  if (ctx.settings.knobs.drop_task_meta) meta = nlohmann::json::object();
  auto request_id = optional_string_field(meta, "client_request_id");
  if (!request_id) return reply_error(res, 400, request_id.error());
  if (*request_id &&
      (request_id->value().empty() || request_id->value().size() > kMaxRequestIdBytes)) {
    return reply_error(res, 400, "invalid client_request_id");
  }
  auto voice_target = optional_string_field(meta, "voice_target_id");
  if (!voice_target) return reply_error(res, 400, voice_target.error());
  if (voice && (!*voice_target || voice_target->value().empty())) {
    return reply_error(res, 400, "voice_target_id_required");
  }

  std::optional<std::string> wanted;
  if (*network_id && !(*network_id)->empty()) wanted = **network_id;
  auto target = send_network(ctx, *who, wanted, res);
  if (!target) return;
  const std::string& network = *target;
  HubStore& store = *ctx.store.load();

  auto networks = visible_networks(ctx, *who, res);
  if (!networks) return;
  auto homes = store.alias_networks(*networks, *alias);
  if (!homes) return reply_internal(res, homes.error());
  if (!homes->empty() && !contains(*homes, network)) {
    return reply_json(res, 404,
                      Json{{"ok", false},
                           {"error", "alias_not_found"},
                           {"message", "alias not found in this network"}});
  }

  TaskSend send{network,     who->user_id,
                *alias,      from->value_or(who->username),
                *task,       priority->value_or("normal"),
                *request_id, Json::object()};
  if (*voice_target) send.fields["voice_target_id"] = **voice_target;
  if (!meta.empty()) send.fields["meta"] = Json::parse(meta.dump());
  auto sent = store.send_task(send, kDedupeWindowMs);
  if (!sent) return reply_internal(res, sent.error());
  const TaskRecord& added = sent->task;
  if (sent->duplicate) {
    return reply_json(res, 429,
                      Json{{"ok", false},
                           {"error", "duplicate_send"},
                           {"task_id", added.task_id},
                           {"receipt_id", sent->receipt_id}});
  }
  Json event{
      {"type", "new_task"},           {"task_id", added.task_id}, {"network_id", network},
      {"from_name", added.from_name}, {"to_name", added.to_name}, {"content", added.content},
      {"priority", added.priority},   {"status", added.status},   {"created_at", added.created_at}};
  if (!sent->receipt_id.empty()) event["receipt_id"] = sent->receipt_id;
  if (*request_id) event["client_request_id"] = **request_id;
  ctx.events.publish(StreamKind::network, network, std::nullopt,
                     EventHub::frame(compact_json(event)));

  auto status = store.session_status(network, *alias);
  if (!status) return reply_internal(res, status.error());
  auto node_id = store.node_id_of(network, *alias);
  if (!node_id) return reply_internal(res, node_id.error());
  bool offline = *status == "offline";
  // Who the Hub delivered to: the client tells the user when that is not the
  // alias typed, or when the message waits for an offline agent.
  Json reply{
      {"task_id", added.task_id},
      {"queued", offline},
      {"session_status", status->has_value() ? Json(**status) : Json(nullptr)},
      {"actual_to", Json{{"alias", *alias},
                         {"to_node_id", node_id->has_value() ? Json(**node_id) : Json(nullptr)},
                         {"network_id", network}}}};
  if (!sent->receipt_id.empty()) reply["receipt_id"] = sent->receipt_id;
  if (offline) {
    // Accepted and kept for the agent; `ok` is left out on purpose, clients
    // tell this answer apart by `queued`.
    Json queued{{"error", "alias_offline"}};
    for (auto& [key, value] : reply.items()) queued[key] = value;
    return reply_json(res, 202, queued);
  }
  reply_ok(res, std::move(reply));
}

void handle_voice_control(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  auto network_id = optional_string_field(*body, "network_id");
  if (!network_id) return reply_error(res, 400, network_id.error());
  auto target_id = optional_string_field(*body, "voice_target_id");
  if (!target_id) return reply_error(res, 400, target_id.error());
  if (!*network_id || (*network_id)->empty()) return reply_error(res, 400, "network_id_required");
  auto network = target_network(ctx, *who, *network_id, res);
  if (!network) return;
  bool known = false;
  if (*target_id && !(*target_id)->empty()) {
    auto found = ctx.store.load()->voice_target_known(*network, **target_id);
    if (!found) return reply_internal(res, found.error());
    known = *found;
  }
  // A call's task dispatched by the realtime endpoint carries no voice target:
  // its control names the task and the running turn instead.
  auto task_id = optional_string_field(*body, "task_id");
  if (!task_id) return reply_error(res, 400, task_id.error());
  auto turn_id = optional_string_field(*body, "turn_id");
  if (!turn_id) return reply_error(res, 400, turn_id.error());
  if (!known && *task_id && !(*task_id)->empty() && *turn_id && !(*turn_id)->empty()) {
    TaskQuery query{*network, std::nullopt, std::nullopt, **task_id, 1, std::nullopt, std::nullopt};
    auto found = ctx.store.load()->query_tasks(query);
    if (!found) return reply_internal(res, found.error());
    for (const auto& task : *found) {
      known = known || (task.value("turn_id", std::string()) == **turn_id);
    }
  }
  if (!known) {
    return reply_json(
        res, 409, Json{{"ok", false}, {"result", "changed"}, {"error", "voice_target_changed"}});
  }
  reply_ok(res, Json{{"result", "applied"}});
}

}  // namespace

void add_task_send_routes(httplib::Server& http, HubContext& ctx) {
  http.Post("/api/task", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_send(ctx, false, req, res);
  });
  http.Post("/api/voice/tasks", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_send(ctx, true, req, res);
  });
  http.Post("/api/voice/control", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_voice_control(ctx, req, res);
  });
}

}  // namespace tessiva
