// Reading tasks back and acting on them: filtered lists with the runtime's
// evidence, one task with a diagnostic of why it has not been answered, the
// task event feed, the queue operations (each must quote the task's current
// receipt, so that two screens cannot both move one delivery), and recall.
#include "org_flow.h"
#include "route_helpers.h"
#include "routes.h"

#include "common/uuid.h"

#include <fmt/format.h>

#include <array>
#include <charconv>

namespace tessiva {

namespace {

// A status missing from this list counts as still open, so recall would overwrite it. Both
// spellings of cancelled are matched, though the cancel operation below writes "cancelled";
// "transferred" and "superseded" are what the queue operations leave on a task that was replaced.
const std::vector<std::string> kTerminal = {"replied",  "completed",   "done",      "failed",
                                            "timeout",  "expired",     "cancelled", "canceled",
                                            "recalled", "transferred", "superseded"};

// Needs a string `status` in the row: get<std::string>() throws on a null.
bool terminal(const Json& task) { return contains(kTerminal, task["status"].get<std::string>()); }

std::string iso_now() { return iso_time(now_ms()); }

// "2026-03-10T11:22:33.4Z" as the tasks table writes times.
std::string table_time(std::string text) {
  // Only the first 'T' is replaced, and the cut at 19 characters drops the fraction and the zone:
  // the example above becomes "2026-03-10 11:22:33". Shorter text passes through at its own
  // length, so a caller that needs the full form must check it.
  if (auto t = text.find('T'); t != std::string::npos) text[t] = ' ';
  return text.substr(0, 19);
}

// The `limit` parameter, held within 1 and `most`. from_chars leaves `value` untouched when the
// text is empty, not a number or too large for 64 bits, so those give the fallback; leading digits
// are enough, so "25abc" reads as 25. With a `most` of 500, "0" and "-5" become 1 and "5000"
// becomes 500.
int64_t limit_of(const httplib::Request& req, int64_t fallback, int64_t most) {
  auto text = raw_query_value(req, "limit");
  int64_t value = fallback;
  if (text) std::from_chars(text->data(), text->data() + text->size(), value);
  return std::clamp<int64_t>(value, 1, most);
}

// A parameter present but empty ("?to_name=") counts as absent, so a client may send blank filters
// without matching on the empty string.
std::optional<std::string> non_empty_query(const httplib::Request& req, std::string_view name) {
  auto value = raw_query_value(req, name);
  if (value && value->empty()) value.reset();
  return value;
}

// The network a read names (the caller's own, else 403), or without one the
// caller's personal network; none after answering. `empty` is set when the
// caller has no personal network to fall back to.
std::optional<std::string> read_network(HubContext& ctx, const Principal& who,
                                        const httplib::Request& req, httplib::Response& res,
                                        bool& empty) {
  // Reset first, so that the flag is valid on each return path and a caller need not rely on its
  // own initial value.
  empty = false;
  auto wanted = non_empty_query(req, "network_id");
  if (wanted) {
    auto networks = visible_networks(ctx, who, res);
    if (!networks) return std::nullopt;
    // This check keeps a caller from reading another network by naming its id; the store queries
    // that follow take the id as it is.
    if (!contains(*networks, *wanted)) {
      reply_error(res, 403, "forbidden");
      return std::nullopt;
    }
    return wanted;
  }
  auto personal = ctx.store.load()->personal_network(who.user_id);
  if (!personal) {
    reply_internal(res, personal.error());
    return std::nullopt;
  }
  // The result is then an empty string rather than nullopt, because nullopt tells the caller that
  // a response has already been written. A caller that can get here must test `empty` before it
  // uses the id.
  if (!*personal) empty = true;
  return personal->value_or("");
}

// Gives the execution body for a network, optionally narrowed to one recipient. Otherwise it is
// counted from at most 1000 tasks, whatever `limit` the request itself carried.
ravo::Result<Json> execution_summary(HubContext& ctx, const std::string& network,
                                     const std::optional<std::string>& to_name) {
  // A body set through the test route wins over the stored tasks, and is looked up by the same
  // pair of network and recipient it was set with.
  if (auto served = ctx.served_execution.get(network, to_name)) return *served;
  TaskQuery query{network, to_name, std::nullopt, std::nullopt, 1000, std::nullopt, std::nullopt};
  Json tasks = TRY(ctx.store.load()->query_tasks(query));
  return execution_counts(tasks, network, to_name, now_ms());
}

void handle_list(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  bool empty = false;
  auto network = read_network(ctx, *who, req, res, empty);
  if (!network) return;
  // Having no personal network is answered as an empty list, not as an error.
  if (empty) return reply_ok(res, Json{{"tasks", Json::array()}});
  auto extended = ctx.store.load()->extended();
  if (!extended) return reply_internal(res, extended.error());
  // Without the extended form the list depends on the network alone: the filters, the cursor,
  // `limit` and `include_execution` are not looked at.
  if (!*extended) {
    auto tasks = ctx.store.load()->list_tasks(*network);
    if (!tasks) return reply_internal(res, tasks.error());
    return reply_ok(res, Json{{"tasks", tasks.release_value()}});
  }
  TaskQuery query{*network,
                  non_empty_query(req, "to_name"),
                  non_empty_query(req, "from_name"),
                  non_empty_query(req, "task_id"),
                  limit_of(req, 1000, 1000),
                  std::nullopt,
                  std::nullopt};
  // The cursor for older pages. The time is brought to the table's form so that it compares with
  // stored values, and `before_task_id` is read only along with `before`, since it has no meaning
  // without a time.
  if (auto before = non_empty_query(req, "before")) {
    query.before = table_time(*before);
    query.before_task_id = non_empty_query(req, "before_task_id");
  }
  auto tasks = ctx.store.load()->query_tasks(query);
  if (!tasks) return reply_internal(res, tasks.error());
  Json body{{"tasks", tasks.release_value()}};
  // The summary follows `to_name` but not the sender, task id, cursor or limit, so its counts can
  // cover more tasks than the page beside it.
  if (raw_query_value(req, "include_execution") == "1") {
    auto execution = execution_summary(ctx, *network, query.to_name);
    if (!execution) return reply_internal(res, execution.error());
    body["execution"] = execution.release_value();
  }
  reply_ok(res, std::move(body));
}

void handle_live_flow(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto wanted = non_empty_query(req, "network_id");
  // Unlike the list, this read has no fallback to the personal network. As a network is always
  // named from here on, read_network leaves `empty` false and it needs no check below.
  if (!wanted) return reply_error(res, 400, "network_id_required");
  bool empty = false;
  auto network = read_network(ctx, *who, req, res, empty);
  if (!network) return;
  auto execution = execution_summary(ctx, *network, non_empty_query(req, "to_name"));
  if (!execution) return reply_internal(res, execution.error());
  Json body{{"network_id", *network}, {"execution", execution.release_value()}};
  if (raw_query_value(req, "execution_only") != "1") {
    // Set first so that `flows` is present even if the result of live_flow has no such key; the
    // loop below replaces it when there is one, as it does any other key of the same name.
    body["flows"] = Json::array();
    LiveFlowQuery query{*network, 15, limit_of(req, 80, 200), non_empty_query(req, "since")};
    if (auto minutes = non_empty_query(req, "window_minutes")) {
      // Without the parameter the window stays at 15 minutes. Text that is not a number reads as 0
      // and is raised to 1, and 90 is lowered to 60.
      query.window_minutes = std::clamp<int64_t>(std::atoll(minutes->c_str()), 1, 60);
    }
    auto flow = live_flow(*ctx.store.load(), query);
    if (!flow) return reply_internal(res, flow.error());
    for (auto& [key, value] : flow->items()) body[key] = std::move(value);
  }
  reply_ok(res, std::move(body));
}

void handle_events(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  bool empty = false;
  auto network = read_network(ctx, *who, req, res, empty);
  if (!network) return;
  if (empty) return reply_ok(res, Json{{"events", Json::array()}, {"count", 0}});
  auto events = ctx.store.load()->list_task_events(*network, non_empty_query(req, "task_id"),
                                                   limit_of(req, 50, 500));
  if (!events) return reply_internal(res, events.error());
  // Counted before the reply is built, because release_value() hands the list over and the size
  // could not be read from it afterwards.
  int64_t count = static_cast<int64_t>(events->size());
  reply_ok(res, Json{{"events", events.release_value()}, {"count", count}});
}

// A task that passed the access checks, with the rest of its path. `task` is a copy of the row
// taken at lookup: it keeps the old status after an update, which the handlers use to tell what
// changed.
struct TaskTarget {
  Json task;
  std::string action;  // what follows the id: "", "recall", "queue/transfer", ...
};

// The raw path after "/api/tasks/": the id up to the first "/" (decoded
// once), then the action.
std::optional<TaskTarget> task_target(HubContext& ctx, const Principal& who,
                                      const httplib::Request& req, httplib::Response& res,
                                      std::string_view prefix) {
  // Worked out on the raw target so that an encoded slash stays inside the id:
  // "/api/tasks/a%2Fb/queue/retry?x=1" gives the id "a/b" and the action "queue/retry". With a
  // decoded path the id would end at "a".
  std::string_view target(req.target);
  target = target.substr(0, target.find('?'));
  // The prefix is only counted off, not compared, so each caller must pass the one its route was
  // registered with.
  std::string_view rest = target.substr(prefix.size());
  auto slash = rest.find('/');
  std::string id = percent_decode(rest.substr(0, slash), false);
  // Without a slash, `slash` is npos: the substr above then takes the whole rest as the id, and
  // the action is empty.
  std::string action = slash == std::string_view::npos ? "" : std::string(rest.substr(slash + 1));
  auto found = ctx.store.load()->find_task(id);
  if (!found) {
    reply_internal(res, found.error());
    return std::nullopt;
  }
  if (!*found) {
    reply_error(res, 404, "not_found");
    return std::nullopt;
  }
  auto networks = visible_networks(ctx, who, res);
  if (!networks) return std::nullopt;
  std::string network = (**found)["network_id"];
  auto scoped = non_empty_query(req, "network_id");
  // Access is settled before the scope is compared. A task in a network the caller cannot see
  // gives 403, and so does naming such a network in the query, even if the task itself is visible.
  if (!contains(*networks, network) || (scoped && !contains(*networks, *scoped))) {
    reply_error(res, 403, "forbidden");
    return std::nullopt;
  }
  // Both networks are the caller's here, but the task lives in the other one, so within the
  // network asked for it does not exist.
  if (scoped && *scoped != network) {
    reply_error(res, 404, "not_found");
    return std::nullopt;
  }
  return TaskTarget{std::move(**found), std::move(action)};
}

// Explains the state of a task from its row, the recipient's session and the open streams. It only
// reads, and a failing store call ends it with that error through TRY.
ravo::Result<Json> diagnostic(HubContext& ctx, const Json& task) {
  HubStore& store = *ctx.store.load();
  std::string network = task["network_id"];
  std::string alias = task["to_name"];
  auto session = TRY(store.session_status(network, alias));
  int64_t live = 0;
  // Counts the streams in this network opened with one of the node's tokens. A recipient without a
  // node id leaves the count at 0.
  if (auto node = TRY(store.node_id_of(network, alias))) {
    live = static_cast<int64_t>(
        ctx.events.count_network_streams(network, TRY(store.node_token_ids(*node))));
  }
  bool submitted = task["runtime_submitted_at"].is_string();
  bool consumed = task["consumed_at"].is_string();
  // The first match wins, so the order carries the meaning: the task's own progress outranks the
  // state of the recipient. A consumed task whose agent has since gone offline reports
  // "runtime_consumed_nonterminal", and "target_no_live_sse" is reached only when a session exists
  // and is not offline.
  std::string code = terminal(task)          ? "terminal"
                     : consumed              ? "runtime_consumed_nonterminal"
                     : submitted             ? "runtime_submitted_waiting_for_signal"
                     : !session              ? "target_session_missing"
                     : *session == "offline" ? "target_session_offline"
                     : live == 0             ? "target_no_live_sse"
                                             : "delivered_waiting_for_agent";
  // The evidence lists each input whichever code was chosen, so a reader can see conditions that
  // an earlier match hid, such as an offline session behind a consumed task.
  return Json{{"schema_version", 1},
              {"code", code},
              {"evidence",
               {{"task_status", task["status"]},
                {"runtime_submitted", submitted},
                {"runtime_consumed", consumed},
                {"target_ever_reported_runtime_evidence", submitted || consumed},
                {"target_session_status", session ? Json(*session) : Json(nullptr)},
                {"live_sse_connections", live}}}};
}

void handle_get(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto target = task_target(ctx, *who, req, res, "/api/tasks/");
  if (!target) return;
  // Actions exist for POST only. The lookup has already run, so an unknown or forbidden task gets
  // its own answer before this one.
  if (!target->action.empty()) return reply_error(res, 404, "not_found");
  auto diag = diagnostic(ctx, target->task);
  if (!diag) return reply_internal(res, diag.error());
  reply_ok(res, Json{{"task", target->task}, {"diagnostic", diag.release_value()}});
}

// Announces the replacement made by a transfer or retry as an ordinary "new_task", so listeners on
// the network need no separate case for it.
void publish_task(HubContext& ctx, const TaskSendOutcome& sent) {
  const TaskRecord& t = sent.task;
  Json event{{"type", "new_task"},           {"task_id", t.task_id}, {"network_id", t.network_id},
             {"from_name", t.from_name},     {"to_name", t.to_name}, {"content", t.content},
             {"priority", t.priority},       {"status", t.status},   {"created_at", t.created_at},
             {"receipt_id", sent.receipt_id}};
  ctx.events.publish(StreamKind::network, t.network_id, std::nullopt,
                     EventHub::frame(compact_json(event)));
}

void handle_recall(HubContext& ctx, const Json& task, httplib::Response& res) {
  std::string status = task["status"];
  // Must come before the terminal check: "recalled" is itself in kTerminal, so a repeated recall
  // would otherwise get 409. The repeat succeeds and returns the time of the first recall.
  if (status == "recalled") {
    return reply_ok(res, Json{{"task_id", task["task_id"]},
                              {"recalled", true},
                              {"already_recalled", true},
                              {"recalled_at", task["recalled_at"]}});
  }
  if (terminal(task)) {
    return reply_json(res, 409,
                      Json{{"ok", false}, {"error", "task_already_terminal"}, {"status", status}});
  }
  // Taken once so that the stored time and the one in the reply are the same.
  std::string at = iso_now();
  auto saved = ctx.store.load()->update_task(task["task_id"], "recalled", Json{{"recalled_at", at}},
                                             "recall");
  if (!saved) return reply_internal(res, saved.error());
  reply_ok(res, Json{{"task_id", task["task_id"]},
                     {"recalled", true},
                     {"already_recalled", false},
                     {"recalled_at", at}});
}

// Screens that show the delivery reload it: its queue changed.
void publish_queue_changed(HubContext& ctx, const Json& task, const std::string& status) {
  // The new status comes as an argument because `task` is the row from before the update and still
  // says "queued".
  Json event{{"type", "task_stage"},
             {"task_id", task["task_id"]},
             {"network_id", task["network_id"]},
             {"to", task["to_name"]},
             {"from", task["from_name"]},
             {"status", status},
             {"queue", Json{{"version", 1}}}};
  ctx.events.publish(StreamKind::network, task["network_id"].get<std::string>(), std::nullopt,
                     EventHub::frame(compact_json(event)));
}

// Cancels, transfers or retries a queued delivery. Transfer and retry do not alter the recipient
// in place: they send a new task with the same content and close the old one, each row pointing at
// the other.
void handle_queue(HubContext& ctx, const Principal& who, const Json& task, const std::string& op,
                  const httplib::Request& req, httplib::Response& res) {
  auto body = read_json_body(req, res);
  if (!body) return;
  auto receipt = optional_string_field(*body, "receipt_id");
  if (!receipt) return reply_error(res, 400, receipt.error());
  auto target_node = optional_string_field(*body, "target_node_id");
  if (!target_node) return reply_error(res, 400, target_node.error());
  // Only the sender may move a delivery; seeing the network is enough to read the task but not for
  // this.
  if (task["from_name"] != who.username) return reply_error(res, 403, "forbidden");
  // A node's queue receipt names the delivery it describes; a row without
  // one is quoted by the receipt of its send.
  const Json& queue = task["queue"];
  // Both arms are elements of `task`, so the reference is valid as long as the row is. When the
  // queue object has a `receipt_id` it is the one that counts, even if the row's own differs.
  const Json& current = queue.is_object() && queue.contains("receipt_id") ? queue["receipt_id"]
                                                                          : task["receipt_id"];
  // A missing receipt is refused like a wrong one, and a row that has no receipt as a string
  // cannot be moved at all. After a transfer or retry the client must quote the new receipt from
  // the reply.
  if (!*receipt || !current.is_string() || **receipt != current.get<std::string>()) {
    return reply_json(res, 409, Json{{"ok", false}, {"error", "receipt_mismatch"}});
  }
  if (task["status"] != "queued") {
    return reply_json(res, 409,
                      Json{{"ok", false}, {"error", "not_queued"}, {"status", task["status"]}});
  }
  HubStore& store = *ctx.store.load();
  std::string network = task["network_id"];
  std::string task_id = task["task_id"];
  // Cancel ends here, since it creates no replacement. It stores its time under `recalled_at`, the
  // same field a recall uses.
  if (op == "cancel") {
    std::string at = iso_now();
    auto saved = store.update_task(task_id, "cancelled", Json{{"recalled_at", at}}, "cancel");
    if (!saved) return reply_internal(res, saved.error());
    publish_queue_changed(ctx, task, "cancelled");
    return reply_ok(res, Json{{"task_id", task_id}, {"recalled", true}, {"recalled_at", at}});
  }
  std::string to = task["to_name"];
  if (op == "transfer") {
    if (!*target_node || (*target_node)->empty())
      return reply_error(res, 400, "target_node_id_required");
    auto node_network = store.node_network(**target_node);
    if (!node_network) return reply_internal(res, node_network.error());
    auto alias = store.node_alias(**target_node);
    if (!alias) return reply_internal(res, alias.error());
    // The node must belong to the task's own network and have an alias, because the new task is
    // addressed by alias and a delivery may not leave its network. Both failures give the same
    // answer.
    if (*node_network != network || !*alias) {
      return reply_json(res, 409, Json{{"ok", false}, {"error", "target_node_not_found"}});
    }
    to = **alias;
  }
  // Carries no request id, and the window passed below is 0: this is a deliberate second send of
  // the same content. A retry keeps the old recipient, a transfer uses the alias found above.
  TaskSend send{
      network,         who.user_id,      to,           task["from_name"],
      task["content"], task["priority"], std::nullopt, Json{{"queue_origin_task_id", task_id}}};
  auto sent = store.send_task(send, 0);
  if (!sent) return reply_internal(res, sent.error());
  std::string ended = op == "transfer" ? "transferred" : "superseded";
  // Comes after the send because the old row records the id of its replacement. If the send fails,
  // the old task is still queued and can be tried again.
  auto saved = store.update_task(task_id, ended, Json{{"replaced_by", sent->task.task_id}}, op);
  if (!saved) return reply_internal(res, saved.error());
  // Published only after both writes succeeded, so that a screen reloading on either event finds
  // the new task and the old one closed.
  publish_task(ctx, *sent);
  publish_queue_changed(ctx, task, ended);
  reply_ok(res, Json{{"task_id", sent->task.task_id},
                     {"receipt_id", sent->receipt_id},
                     {"previous_task_id", task_id},
                     {"to_name", to}});
}

void handle_post(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto target = task_target(ctx, *who, req, res, "/api/tasks/");
  if (!target) return;
  const std::string& action = target->action;
  if (action == "recall") return handle_recall(ctx, target->task, res);
  // The action must match in full: "queue/retry" passes the bare "retry" on, while "retry" or
  // "queue/retry/" falls through to 404.
  for (const char* op : {"transfer", "retry", "cancel"}) {
    if (action == std::string("queue/") + op)
      return handle_queue(ctx, *who, target->task, op, req, res);
  }
  reply_error(res, 404, "not_found");
}

// Test-only: the agent's side of a task, as a real Hub learns it.
void handle_standin_task(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto target = task_target(ctx, *who, req, res, "/api/standin/tasks/");
  if (!target) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  auto status = optional_string_field(*body, "status");
  if (!status) return reply_error(res, 400, status.error());
  Json fields = Json::object();
  // Only these keys are taken from the body, and only those present; anything else in it is
  // ignored.
  for (const char* key :
       {"result", "reply", "consumed_at", "runtime_submitted_at", "thread_id", "turn_id"}) {
    if (body->contains(key)) fields[key] = Json::parse((*body)[key].dump());
  }
  const Json& task = target->task;
  auto saved = ctx.store.load()->update_task(task["task_id"], *status, fields, "status");
  if (!saved) return reply_internal(res, saved.error());
  std::string network = task["network_id"];
  // Sent only when a status was given and differs from the one before. `task` was read ahead of
  // the update, so it still supplies `from_status`.
  if (*status && **status != task["status"]) {
    Json event{{"type", "task_status_transition"},
               {"task_id", task["task_id"]},
               {"network_id", network},
               {"to_name", task["to_name"]},
               {"from_status", task["status"]},
               {"status", **status},
               {"at", iso_now()}};
    ctx.events.publish(StreamKind::network, network, std::nullopt,
                       EventHub::frame(compact_json(event)));
  }
  // An explicit null is stored like other values but is no answer, so it wakes nobody.
  bool answered = (fields.contains("reply") && !fields["reply"].is_null()) ||
                  (fields.contains("result") && !fields["result"].is_null());
  if (answered) {
    // A conversation wakes on a reply from its agent: `from` names the agent
    // that answered and `to` whoever asked; `from_name` stays for older readers.
    Json event{{"type", "new_reply"},
               {"task_id", task["task_id"]},
               {"network_id", network},
               {"from", task["to_name"]},
               {"to", task["from_name"]},
               {"from_name", task["to_name"]},
               {"reply", fields.value("reply", fields.value("result", Json(nullptr)))},
               {"at", iso_now()}};
    ctx.events.publish(StreamKind::network, network, std::nullopt,
                       EventHub::frame(compact_json(event)));
  }
  reply_ok(res, Json{{"task_id", task["task_id"]}});
}

// Test-only: task rows with the ids and creation times a test chooses, so
// that a screen's history reads the same on every run.
void handle_standin_put_tasks(HubContext& ctx, const httplib::Request& req,
                              httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  auto network = string_field(*body, "network_id");
  if (!network) return reply_error(res, 400, network.error());
  auto rows = body->find("rows");
  if (rows == body->end() || !rows->is_array()) return reply_error(res, 400, "rows required");
  auto networks = visible_networks(ctx, *who, res);
  if (!networks) return;
  if (!contains(*networks, *network)) return reply_error(res, 403, "forbidden");
  // Rows are checked in full before the first is written, so a bad third row leaves the first two
  // unwritten too. The two lists run in parallel: details[i] belongs to tasks[i], and each row
  // must add one entry to both.
  std::vector<TaskRecord> tasks;
  std::vector<Json> details;
  for (const auto& row : *rows) {
    if (!row.is_object()) return reply_error(res, 400, "rows must be objects");
    auto given_id = optional_string_field(row, "task_id");
    if (!given_id) return reply_error(res, 400, given_id.error());
    // Only a row without an id gets a random one; an id given as an empty string is kept here and
    // refused below.
    ravo::Result<std::string> id = given_id->has_value() ? ravo::Result<std::string>(**given_id)
                                                         : ravo::random_uuid_v4();
    if (!id) return reply_internal(res, id.error());
    // What a real Hub learns later (the answer, the sending node, the
    // thread) or kept from the send (its metadata).
    Json fields = Json::object();
    for (const char* key :
         {"result", "reply", "from_node_id", "to_node_id", "in_reply_to", "thread_id", "turn_id",
          "consumed_at", "runtime_submitted_at", "stage", "detail", "stage_updated_at",
          "delivered_at", "started_at", "completed_at", "expires_at"}) {
      if (!row.contains(key)) continue;
      // Null is accepted for these fields, while `meta` and `queue` below must be objects whenever
      // they are present.
      if (!row[key].is_string() && !row[key].is_null())
        return reply_error(res, 400, fmt::format("invalid type for field `{}`", key));
      fields[key] = row[key];
    }
    for (const char* key : {"meta", "queue"}) {
      if (!row.contains(key)) continue;
      if (!row[key].is_object())
        return reply_error(res, 400,
                           fmt::format("invalid type for field `{}`, expected object", key));
      fields[key] = row[key];
    }
    details.push_back(std::move(fields));
    auto to = string_field(row, "to_name");
    if (!to) return reply_error(res, 400, to.error());
    // from_name, content, priority, status, created_at; each may be left out.
    constexpr std::array<const char*, 5> kOptional = {"from_name", "content", "priority", "status",
                                                      "created_at"};
    std::array<std::optional<std::string>, 5> given;
    for (size_t i = 0; i < kOptional.size(); ++i) {
      auto value = optional_string_field(row, kOptional[i]);
      if (!value) return reply_error(res, 400, value.error());
      given[i] = *value;
    }
    if (id->empty() || to->empty()) return reply_error(res, 400, "task_id and to_name required");
    auto known = ctx.store.load()->find_task(*id);
    if (!known) return reply_internal(res, known.error());
    // An id already in this network is allowed, so a test can put the same rows again. One held by
    // another network is refused, as the caller may have no access to that row.
    if (*known && (**known)["network_id"] != *network) {
      return reply_error(res, 409, "task_id belongs to another network");
    }
    std::string created = table_time(given[4].value_or(iso_now()));
    // Checks the length and three separators after conversion: "2026-03-10T11:22:33Z" passes,
    // while "2026-03-10" has only 10 characters and is refused.
    if (created.size() != 19 || created[4] != '-' || created[10] != ' ' || created[13] != ':') {
      return reply_error(res, 400, "invalid created_at");
    }
    // `given` is read by position, so these indexes must follow the order of kOptional: 0 is the
    // sender, 3 the status, 4 the time already used above.
    tasks.push_back(TaskRecord{*id, *network, *to, given[0].value_or(who->username),
                               given[1].value_or(""), given[2].value_or("normal"),
                               given[3].value_or("queued"), created});
  }
  Json ids = Json::array();
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    auto put = ctx.store.load()->put_task(tasks[i]);
    if (!put) return reply_internal(res, put.error());
    if (!details[i].empty()) {
      // The row must exist before its details can be added, hence put_task first. No status is
      // passed, so the one written with the row is not replaced.
      auto saved =
          ctx.store.load()->update_task(tasks[i].task_id, std::nullopt, details[i], "status");
      if (!saved) return reply_internal(res, saved.error());
    }
    // Returned in the order of the rows, which is how a caller learns the ids generated for it.
    ids.push_back(tasks[i].task_id);
  }
  reply_ok(res, Json{{"count", tasks.size()}, {"task_ids", ids}});
}

// Test-only: the execution body the next task list replies of a network
// carry, verbatim ({network_id, target?, execution}; a null execution ends it).
void handle_standin_execution(HubContext& ctx, const httplib::Request& req,
                              httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  auto network = string_field(*body, "network_id");
  if (!network) return reply_error(res, 400, network.error());
  auto target = optional_string_field(*body, "target");
  if (!target) return reply_error(res, 400, target.error());
  // The key itself is required because null has a meaning here; treating a missing key as null
  // would end the served body by accident.
  if (!body->contains("execution")) return reply_error(res, 400, "execution required");
  auto networks = visible_networks(ctx, *who, res);
  if (!networks) return;
  if (!contains(*networks, *network)) return reply_error(res, 403, "forbidden");
  ctx.served_execution.set(*network, *target, (*body)["execution"]);
  reply_ok(res, Json::object());
}

}  // namespace

// The handlers hold `ctx` by reference, so it must outlive the server.
void add_task_routes(httplib::Server& http, HubContext& ctx) {
  http.Get("/api/tasks", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_list(ctx, req, res);
  });
  // The pattern also matches further slashes, so ids with an action behind them arrive at the same
  // handler, and task_target does the splitting.
  http.Get(R"(/api/tasks/.+)", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_get(ctx, req, res);
  });
  http.Post(R"(/api/tasks/.+)", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_post(ctx, req, res);
  });
  http.Get("/api/task_events", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_events(ctx, req, res);
  });
  http.Get("/api/org/live-flow", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_live_flow(ctx, req, res);
  });
  // Read once at registration: without the knob these paths are not registered at all, and
  // changing it later has no effect on a server already set up.
  if (ctx.settings.knobs.test_api) {
    http.Post("/api/standin/tasks", [&ctx](const httplib::Request& req, httplib::Response& res) {
      handle_standin_put_tasks(ctx, req, res);
    });
    http.Post("/api/standin/execution",
              [&ctx](const httplib::Request& req, httplib::Response& res) {
                handle_standin_execution(ctx, req, res);
              });
    http.Post(R"(/api/standin/tasks/.+)",
              [&ctx](const httplib::Request& req, httplib::Response& res) {
                handle_standin_task(ctx, req, res);
              });
  }
}

}  // namespace tessiva
