// Scheduled tasks. Every write must quote the schedule's current revision,
// so an edit made from a stale copy is refused 409 instead of undoing
// another; errors carry `error` and `message`. Purging (a schedule and its
// runs gone for good) is served only with the "scheduled_task_purge"
// capability; DELETE only cancels.
#include "route_helpers.h"
#include "routes.h"

#include <cctype>
#include <charconv>

namespace tessiva {

namespace {

// "cancelled" is missing because a PATCH can't set it; DELETE is the way there, and handle_one
// refuses edits afterwards.
const std::vector<std::string> kSettableStatus = {"active", "paused"};

// Members of extra are written last, so one named like a standard member would replace it.
// write_schedule uses it to add current_revision.
void fail(httplib::Response& res, int status, const std::string& error, const std::string& message,
          Json extra = Json::object()) {
  Json body{{"ok", false}, {"error", error}, {"message", message}};
  for (auto& [key, value] : extra.items()) body[key] = value;
  reply_json(res, status, body);
}

// The alias of a node of the network, or none.
ravo::Result<std::optional<std::string>> node_target_alias(HubContext& ctx,
                                                           const std::string& network,
                                                           const std::string& node_id) {
  // TRY hands a store error straight back to the caller. An unknown node and a node of another
  // network both give none, so the reply doesn't tell them apart.
  auto owner = TRY(ctx.store.load()->node_network(node_id));
  if (!owner || *owner != network) return std::optional<std::string>();
  return ctx.store.load()->node_alias(node_id);
}

// What is wrong with a schedule's timing, or "" when it reads. A schedule
// without timing (the older tools send none) passes.
std::string schedule_problem(const Json& fields) {
  // first_run_at reads run_at and every_seconds without checking them, so this has to pass before
  // it is called.
  if (!fields.contains("schedule")) return "";
  const Json& s = fields["schedule"];
  if (!s.is_object() || !s.contains("type") || !s["type"].is_string())
    return "schedule.type is required";
  const std::string type = s["type"];
  auto is_time = [](const Json& v) {
    if (!v.is_string()) return false;
    const std::string t = v;
    // The length test comes first because the rest index into the text. Once the characters are
    // known to be digits, comparing two-character texts orders them as numbers: "23:59" passes,
    // "24:00" and "12:60" don't, and "7:30" already fails on length.
    return t.size() == 5 && t[2] == ':' && std::isdigit(static_cast<unsigned char>(t[0])) &&
           std::isdigit(static_cast<unsigned char>(t[1])) &&
           std::isdigit(static_cast<unsigned char>(t[3])) &&
           std::isdigit(static_cast<unsigned char>(t[4])) && t.substr(0, 2) < "24" &&
           t.substr(3) < "60";
  };
  if (type == "once") {
    // run_at need only be text; it isn't parsed as a time here.
    return s.contains("run_at") && s["run_at"].is_string() ? "" : "schedule.run_at is required";
  }
  if (type == "interval") {
    // The integer test runs before the value is read. 60 passes; 59, "60" and 60.0 are refused.
    if (!s.contains("every_seconds") || !s["every_seconds"].is_number_integer() ||
        s["every_seconds"].get<int64_t>() < 60) {
      return "schedule.every_seconds must be an integer of at least 60";
    }
    return "";
  }
  if (type == "daily") return is_time(s.value("time", Json())) ? "" : "schedule.time is HH:MM";
  if (type == "weekly") {
    // A missing time reads as null, which is_time rejects like any other non-text.
    if (!is_time(s.value("time", Json()))) return "schedule.time is HH:MM";
    const Json days = s.value("weekdays", Json());
    if (!days.is_array() || days.empty()) return "schedule.weekdays must name a day";
    // Order and repeats don't matter here: [1, 1, 5] passes, [7] doesn't.
    for (const auto& d : days) {
      if (!d.is_number_integer() || d.get<int64_t>() < 0 || d.get<int64_t>() > 6) {
        return "schedule.weekdays are 0 (Sunday) to 6";
      }
    }
    return "";
  }
  return "schedule.type is once, interval, daily or weekly";
}

// The first run the stand-in announces: exact for a once or interval plan;
// daily and weekly plans leave it to the node page's wording.
Json first_run_at(const Json& fields, int64_t now) {
  if (!fields.contains("schedule") || !fields["schedule"].is_object()) return Json(nullptr);
  const Json& s = fields["schedule"];
  // A once plan's time goes back exactly as the client wrote it.
  if (s.value("type", "") == "once") return s["run_at"];
  // Counted from now in milliseconds: with now at 1,000,000 and every_seconds 60 the first run is
  // at 1,060,000.
  if (s.value("type", "") == "interval")
    return iso_time(now + s["every_seconds"].get<int64_t>() * 1000);
  return Json(nullptr);
}

// Body fields other than the ones the Hub itself owns.
Json schedule_fields(const nlohmann::json& body) {
  // Status and revision travel to the store as arguments of their own, and the network, id,
  // creator and times mustn't be set through a body, or a PATCH could move a schedule or change
  // its creator. Keys not on this list pass through, known or not.
  Json fields = Json::object();
  for (auto& [key, value] : body.items()) {
    if (key == "network_id" || key == "revision" || key == "status" || key == "schedule_id" ||
        key == "created_by" || key == "created_at" || key == "updated_at") {
      continue;
    }
    fields[key] = Json::parse(value.dump());
  }
  return fields;
}

// Watchers are people of the schedule's network; only its creator changes
// who they are. "" when the body may stand.
ravo::Result<std::string> watchers_problem(HubContext& ctx, const std::string& network,
                                           const nlohmann::json& body, bool creator) {
  // The result has three meanings: an error is a store failure, "" lets the body stand, and other
  // text is the refusal's code. A body without watchers passes for everyone; one with watchers is
  // refused for a non-creator even if the list is unchanged.
  if (!body.contains("watchers")) return std::string();
  if (!creator) return std::string("watcher_cannot_manage_watchers");
  if (!body["watchers"].is_array()) return std::string("invalid_watchers");
  // Read once for the whole list. An empty list passes, which is how a creator removes all
  // watchers.
  auto members = TRY(ctx.store.load()->network_member_ids(network));
  for (const auto& w : body["watchers"]) {
    if (!w.is_string()) return std::string("invalid_watchers");
    if (!contains(members, w.get<std::string>())) return std::string("watcher_not_in_network");
  }
  return std::string();
}

// Whether the caller may change the watchers, as the rows tell the screen.
Json as_seen_by(Json row, const Principal& who) {
  // Worked out per caller on a copy of the row, so two people reading the same schedule may get
  // different answers. A row without a creator compares as "".
  row["can_manage_watchers"] = row.value("created_by", std::string()) == who.username;
  if (!row.contains("watchers")) row["watchers"] = Json::array();
  return row;
}

void reply_watchers_problem(httplib::Response& res, const std::string& problem) {
  // A malformed list is the client's mistake, 400; the other two codes are about rights, 403.
  int status = problem == "invalid_watchers" ? 400 : 403;
  fail(res, status, problem,
       problem == "watcher_not_in_network" ? "a watcher must be a person of this network"
                                           : "only the creator changes the watchers");
}

void handle_list(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto wanted = raw_query_value(req, "network_id");
  std::optional<std::string> named;
  // A blank network_id counts as not given, leaving the choice of network to target_network.
  if (wanted && !wanted->empty()) named = *wanted;
  auto network = target_network(ctx, *who, named, res);
  if (!network) return;
  auto rows = ctx.store.load()->list_schedules(*network);
  if (!rows) return reply_internal(res, rows.error());
  Json shown = Json::array();
  for (auto& row : *rows) shown.push_back(as_seen_by(row, *who));
  reply_ok(res, Json{{"network_id", *network}, {"scheduled_tasks", std::move(shown)}});
}

// Checks the text fields, the network, the target node, the timing and the watchers in that order,
// and writes to the store once at the end, so a refusal leaves no half-made schedule.
void handle_create(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  auto network_id = optional_string_field(*body, "network_id");
  if (!network_id) return fail(res, 400, "invalid_request", network_id.error());
  auto task = optional_string_field(*body, "task");
  // Three cases share one answer: task isn't text, isn't there, or is empty.
  if (!task || !*task || (*task)->empty())
    return fail(res, 400, "task_required", "a schedule needs a task");
  auto to = optional_string_field(*body, "to_name");
  auto alias = optional_string_field(*body, "alias");
  auto node_id = optional_string_field(*body, "target_node_id");
  // One non-empty name out of the three is enough: {"to_name": "", "alias": "a"} passes. A field
  // of the wrong type is refused even when another one names a target.
  if (!to || !alias || !node_id ||
      (!(*to && !(*to)->empty()) && !(*alias && !(*alias)->empty()) &&
       !(*node_id && !(*node_id)->empty()))) {
    return fail(res, 400, "target_required", "a schedule needs an agent to send to");
  }
  std::optional<std::string> named;
  if (*network_id && !(*network_id)->empty()) named = **network_id;
  auto network = target_network(ctx, *who, named, res);
  if (!network) return;
  Json fields = schedule_fields(*body);
  // Done after the network is settled, because the node has to belong to it.
  if (*node_id && !(*node_id)->empty()) {
    auto target = node_target_alias(ctx, *network, **node_id);
    if (!target) return reply_internal(res, target.error());
    if (!*target) return fail(res, 404, "target_node_not_found", "no such node in this network");
    // The alias recorded for the node replaces whatever target_alias the body sent, while an alias
    // of the body's own is kept.
    fields["target_alias"] = **target;
    if (!fields.contains("alias")) fields["alias"] = **target;
  }
  if (auto problem = schedule_problem(fields); !problem.empty()) {
    return fail(res, 400, "invalid_schedule", problem);
  }
  // The caller is about to become the creator, so the creator's right is simply given.
  auto watchers = watchers_problem(ctx, *network, *body, true);
  if (!watchers) return reply_internal(res, watchers.error());
  if (!watchers->empty()) return reply_watchers_problem(res, *watchers);
  // Set after the body's fields were copied, so a next_run_at sent by the client is overwritten.
  fields["next_run_at"] = first_run_at(fields, now_ms());
  auto row = ctx.store.load()->create_schedule(*network, who->username, fields);
  if (!row) return reply_internal(res, row.error());
  reply_ok(res, Json{{"scheduled_task", as_seen_by(row.release_value(), *who)}});
}

struct Target {
  Json schedule;
  std::string action;
};

// Finds the schedule an address names and checks that the caller may see it. None means the reply
// has already been written.
std::optional<Target> schedule_target(HubContext& ctx, const Principal& who,
                                      const httplib::Request& req, httplib::Response& res) {
  // Works on the undecoded address and splits it before decoding, so an escaped slash stays inside
  // the id: "a%2Fb/runs?limit=5" after the prefix gives the id "a/b" and the action "runs".
  std::string_view target(req.target);
  target = target.substr(0, target.find('?'));
  target.remove_prefix(std::string_view("/api/scheduled-tasks/").size());
  auto slash = target.find('/');
  std::string id = percent_decode(target.substr(0, slash), false);
  // The action is everything after the first slash, so "runs/x" is one action, matches nothing in
  // handle_one and ends as 404.
  std::string action = slash == std::string_view::npos ? "" : std::string(target.substr(slash + 1));
  auto found = ctx.store.load()->find_schedule(id);
  if (!found) {
    reply_internal(res, found.error());
    return std::nullopt;
  }
  if (found->is_null()) {
    fail(res, 404, "not_found", "no such scheduled task");
    return std::nullopt;
  }
  auto networks = visible_networks(ctx, who, res);
  if (!networks) return std::nullopt;
  auto scoped = raw_query_value(req, "network_id");
  std::string network = (*found)["network_id"];
  // Refused when the schedule's own network or the one in the query isn't visible to the caller.
  if (!contains(*networks, network) ||
      (scoped && !scoped->empty() && !contains(*networks, *scoped))) {
    fail(res, 403, "forbidden", "not a network of yours");
    return std::nullopt;
  }
  // Both networks are the caller's but the schedule lives in the other one; seen from the network
  // asked for, it doesn't exist.
  if (scoped && !scoped->empty() && *scoped != network) {
    fail(res, 404, "not_found", "no such scheduled task");
    return std::nullopt;
  }
  return Target{std::move(*found), std::move(action)};
}

// The one way a PATCH or DELETE reaches the store; the revision passed in decides whether the
// write goes through.
void write_schedule(HubContext& ctx, const Principal& who, const Json& schedule, int64_t revision,
                    const std::optional<std::string>& status, const Json& fields,
                    httplib::Response& res) {
  auto row = ctx.store.load()->update_schedule(schedule["schedule_id"], revision, status, fields);
  if (!row) return reply_internal(res, row.error());
  // A null row is taken as a revision that no longer matches. A client quoting 3 while the
  // schedule read for this request is at 4 gets 409 with current_revision 4.
  if (row->is_null()) {
    return fail(res, 409, "revision_conflict", "the scheduled task changed since it was read",
                Json{{"current_revision", schedule["revision"]}});
  }
  reply_ok(res, Json{{"scheduled_task", as_seen_by(row.release_value(), who)}});
}

// Picks the operation from method and action together. A pair that no branch takes, such as PATCH
// with an action, falls through to the 404 at the end.
void handle_one(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto target = schedule_target(ctx, *who, req, res);
  if (!target) return;
  const Json& schedule = target->schedule;
  const std::string& action = target->action;
  HubStore& store = *ctx.store.load();
  if (req.method == "GET" && action.empty())
    return reply_ok(res, Json{{"scheduled_task", as_seen_by(schedule, *who)}});
  if (req.method == "GET" && action == "runs") {
    int64_t limit = 50;
    // Text without leading digits, or a number too large, leaves limit at 50; "20x" reads as 20.
    // The clamp then turns 0 into 1 and 9999 into 500.
    if (auto text = raw_query_value(req, "limit"))
      std::from_chars(text->data(), text->data() + text->size(), limit);
    auto runs = store.schedule_runs(schedule["schedule_id"], std::clamp<int64_t>(limit, 1, 500));
    if (!runs) return reply_internal(res, runs.error());
    return reply_ok(res,
                    Json{{"schedule_id", schedule["schedule_id"]}, {"runs", runs.release_value()}});
  }
  if (req.method == "DELETE" && action.empty()) {
    // The client quotes no revision for a cancel; the one just read stands in, so a conflict
    // arises only if another write lands in between.
    return write_schedule(ctx, *who, schedule, schedule["revision"], "cancelled", Json::object(),
                          res);
  }
  if (req.method == "PATCH" && action.empty()) {
    auto body = read_json_body(req, res);
    if (!body) return;
    auto revision = optional_integer_field(*body, "revision");
    if (!revision || !*revision)
      return fail(res, 400, "revision_required", "quote the revision you edited");
    auto status = optional_string_field(*body, "status");
    // No status is fine and leaves it as it is.
    if (!status || (*status && !contains(kSettableStatus, **status))) {
      return fail(res, 400, "invalid_status", "status is active or paused");
    }
    if (schedule["status"] == "cancelled")
      return fail(res, 409, "schedule_cancelled", "the scheduled task was cancelled");
    // A PATCH may leave the task out, but one it does send has to be real text, as on creation.
    if (body->contains("task") &&
        (!(*body)["task"].is_string() || (*body)["task"].get<std::string>().empty())) {
      return fail(res, 400, "task_required", "a schedule needs a task");
    }
    const bool creator = schedule.value("created_by", std::string()) == who->username;
    auto watchers = watchers_problem(ctx, schedule["network_id"], *body, creator);
    if (!watchers) return reply_internal(res, watchers.error());
    if (!watchers->empty()) return reply_watchers_problem(res, *watchers);
    // Passes the revision the client quoted, not the one just read; with the latter an edit from a
    // stale copy would go through.
    return write_schedule(ctx, *who, schedule, **revision, *status, schedule_fields(*body), res);
  }
  if (req.method == "POST" && action == "run-now") {
    // The content isn't used; a body that can't be read ends the call before anything is sent.
    if (!read_json_body(req, res)) return;
    if (schedule["status"] == "cancelled")
      return fail(res, 409, "schedule_cancelled", "the scheduled task was cancelled");
    // to_name wins over alias. A schedule created from a node id alone has an alias, because
    // handle_create filled it in.
    std::string to = schedule.value("to_name", schedule.value("alias", std::string()));
    // Sent in the name of whoever pressed run, who needn't be the schedule's creator. Filled by
    // position, with the schedule's id attached last.
    TaskSend send{schedule["network_id"],
                  who->user_id,
                  to,
                  who->username,
                  schedule.value("task", std::string()),
                  schedule.value("priority", std::string("normal")),
                  std::nullopt,
                  Json{{"schedule_id", schedule["schedule_id"]}}};
    // The task goes first because the run is recorded under the task's id.
    auto sent = store.send_task(send, 0);
    if (!sent) return reply_internal(res, sent.error());
    auto run = store.add_schedule_run(schedule["schedule_id"], sent->task.task_id);
    if (!run) return reply_internal(res, run.error());
    Json event{{"type", "new_task"},
               {"task_id", sent->task.task_id},
               {"network_id", sent->task.network_id},
               {"from_name", sent->task.from_name},
               {"to_name", sent->task.to_name},
               {"content", sent->task.content},
               {"priority", sent->task.priority},
               {"status", sent->task.status},
               {"created_at", sent->task.created_at},
               {"receipt_id", sent->receipt_id}};
    // Published after both writes, so a listener that reads back at once finds the task and its
    // run. The event is built from the stored task, not from the schedule.
    ctx.events.publish(StreamKind::network, sent->task.network_id, std::nullopt,
                       EventHub::frame(compact_json(event)));
    return reply_ok(res, Json{{"task_id", sent->task.task_id}, {"run", run.release_value()}});
  }
  // Without the capability this branch is passed over and the caller gets the same 404 as for an
  // unknown operation.
  if (req.method == "POST" && action == "purge" &&
      capability_enabled(ctx, "scheduled_task_purge")) {
    if (!read_json_body(req, res)) return;
    auto purged = store.purge_schedule(schedule["schedule_id"]);
    if (!purged) return reply_internal(res, purged.error());
    return reply_ok(res, Json{{"schedule_id", schedule["schedule_id"]}, {"purged", true}});
  }
  fail(res, 404, "not_found", "no such operation");
}

}  // namespace

void add_schedule_routes(httplib::Server& http, HubContext& ctx) {
  // The plain path serves the collection; the patterns below need at least one character after the
  // slash, so the two never compete for an address.
  http.Get("/api/scheduled-tasks", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_list(ctx, req, res);
  });
  http.Post("/api/scheduled-tasks", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_create(ctx, req, res);
  });
  // All four methods share one handler, which tells them apart by req.method.
  auto one = [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_one(ctx, req, res);
  };
  http.Get(R"(/api/scheduled-tasks/.+)", one);
  http.Post(R"(/api/scheduled-tasks/.+)", one);
  http.Patch(R"(/api/scheduled-tasks/.+)", one);
  http.Delete(R"(/api/scheduled-tasks/.+)", one);
}

}  // namespace tessiva
