// Side threads: a question asked beside a conversation, forked at an exact
// turn of the agent's thread. Every write carries a request key and is
// idempotent on it, so that a client that lost an answer can reconcile
// through the list instead of writing twice. Records keep their attempts,
// operations and bring-backs with epoch-millisecond times. The state lives
// in memory for the process's lifetime; test routes move an attempt along
// and override what the capability read answers for an alias.
#include "route_helpers.h"
#include "routes.h"

#include "common/uuid.h"

#include <fmt/format.h>

#include <map>
#include <mutex>
#include <regex>

namespace tessiva {

namespace {

// Keeps side threads as JSON records in one process-wide state. handle_create writes a record with
// its first attempt and fork operation; handle_action moves the record between states and adds
// attempts, operations and bring-backs. No agent runs here, so an attempt gets its result or error
// only through handle_advance. One mutex guards the maps and the id counter, and next_id and
// active_attempt must be called, and their records used, while holding it. The ownerId stays in
// the record to tell users apart and is taken out of replies by shown or, in the list, by hand.
struct CapabilityOverride {
  bool supported = true;
  bool enabled = true;
  std::string mode = "native-exact-fork";
  std::string reason;
  int status = 0;
  bool omit_context = false;
};

// Nothing is removed from these maps. Each value in by_create_key names an entry of records, while
// write_answers holds whole replies rather than references to records, so a repeat gets the first
// answer word for word.
struct SideState {
  std::mutex mutex;
  std::map<std::string, Json> records;                   // by side-thread id
  std::map<std::string, std::string> by_create_key;      // user + key -> id
  std::map<std::string, Json> write_answers;             // user + action key -> reply
  std::map<std::string, CapabilityOverride> capability;  // network + alias
  int64_t counter = 0;
};

SideState& state() {
  static SideState s;
  return s;
}

// Takes 1 to 512 letters, digits, dots, underscores, colons or hyphens. A newline is not among
// them, so a checked request key can't blur the map keys that are joined with newlines.
bool valid_id(const std::string& id) {
  static const std::regex kId(R"(^[A-Za-z0-9._:-]{1,512}$)");
  return std::regex_match(id, kId);
}

// The code goes out under both "code" and "error". The extra fields are copied in last, so one
// with the same name would replace a standard field.
void refuse(httplib::Response& res, int status, const std::string& code, const std::string& message,
            const Json& extra = Json::object()) {
  Json body{{"ok", false}, {"code", code}, {"error", code}, {"message", message}};
  for (const auto& [k, v] : extra.items()) body[k] = v;
  reply_json(res, status, body);
}

// Glues the counter to the time: prefix st at 1700000000000 with counter 5 gives
// st:17000000000005. The counter only goes up, so ids made in the same millisecond still differ.
// The caller must hold the mutex.
std::string next_id(SideState& s, const char* prefix) {
  return fmt::format("{}:{}{}", prefix, now_ms(), ++s.counter);
}

// The caller's network given by `networkId` (query or body), or none after
// answering 403.
std::optional<std::string> member_network(HubContext& ctx, const Principal& who,
                                          const std::optional<std::string>& network,
                                          httplib::Response& res) {
  if (!network || network->empty()) {
    refuse(res, 400, "SIDE_THREAD_INVALID", "networkId required");
    return std::nullopt;
  }
  auto networks = visible_networks(ctx, who, res);
  if (!networks) return std::nullopt;
  if (!contains(*networks, *network)) {
    refuse(res, 403, "SIDE_THREAD_FORBIDDEN", "not a member of this network");
    return std::nullopt;
  }
  return network;
}

// Returns null for anything malformed. A good boundary is rebuilt from kind and turnId alone, so
// extra keys from a client are dropped and don't count when handle_create compares a repeat.
Json boundary_of(const Json& body) {
  if (!body.contains("boundary") || !body["boundary"].is_object()) return nullptr;
  const Json& b = body["boundary"];
  if (!b.contains("kind") || !b["kind"].is_string() || !b.contains("turnId") ||
      !b["turnId"].is_string())
    return nullptr;
  std::string kind = b["kind"];
  if ((kind != "through" && kind != "before") || !valid_id(b["turnId"])) return nullptr;
  return Json{{"kind", kind}, {"turnId", b["turnId"]}};
}

// Absent or null means no attachments and gives an empty array; nullopt means invalid, and one bad
// entry refuses the whole list. Only the fileId of each entry is kept.
std::optional<Json> attachments_of(const Json& body) {
  if (!body.contains("attachments") || body["attachments"].is_null()) return Json::array();
  if (!body["attachments"].is_array()) return std::nullopt;
  Json out = Json::array();
  for (const auto& a : body["attachments"]) {
    if (!a.is_object() || !a.contains("fileId") || !a["fileId"].is_string() ||
        !valid_id(a["fileId"]))
      return std::nullopt;
    out.push_back(Json{{"fileId", a["fileId"]}});
  }
  return out;
}

void handle_capability(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto network = member_network(ctx, *who, raw_query_value(req, "networkId"), res);
  if (!network) return;
  std::string alias = raw_query_value(req, "alias").value_or("");
  std::string source = raw_query_value(req, "sourceThreadId").value_or("");
  std::string kind = raw_query_value(req, "boundaryKind").value_or("");
  std::string turn = raw_query_value(req, "boundaryTurnId").value_or("");
  if (alias.empty() || !valid_id(source) || !valid_id(turn) ||
      (kind != "through" && kind != "before"))
    return refuse(res, 400, "SIDE_THREAD_INVALID", "alias, sourceThreadId and boundary required");
  CapabilityOverride over;
  {
    // Copied under the lock, so the store is asked with the mutex free. Without an override the
    // defaults of the struct apply.
    std::lock_guard lock(state().mutex);
    auto it = state().capability.find(*network + "\n" + alias);
    if (it != state().capability.end()) over = it->second;
  }
  // Only these two status values refuse; 0 or any other number falls through to the normal answer.
  if (over.status == 404) return refuse(res, 404, "not_found", "no side threads here");
  if (over.status == 501) return refuse(res, 501, "not_implemented", "no side threads here");
  auto node = ctx.store.load()->node_id_of(*network, alias);
  if (!node) return reply_internal(res, node.error());
  // An alias with no node is an answer, not an error: supported is false here even if the override
  // says true.
  if (!*node) {
    return reply_ok(res, Json{{"supported", false},
                              {"enabled", true},
                              {"reason", "该节点没有可验证的独立旁路线程能力。"}});
  }
  Json body{{"supported", over.supported},
            {"enabled", over.enabled},
            {"mode", over.mode},
            {"runtime", "codex"},
            {"exactBoundary", {{"through", true}, {"before", false}}}};
  if (!over.reason.empty()) body["reason"] = over.reason;
  if (!over.omit_context) {
    // Echoes the request together with the node id the alias resolved to, so the reply names what
    // it is about; an override can leave this out.
    body["context"] = Json{{"networkId", *network},
                           {"nodeId", **node},
                           {"sourceThreadId", source},
                           {"boundary", {{"kind", kind}, {"turnId", turn}}}};
  }
  reply_ok(res, body);
}

void handle_list(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto network = member_network(ctx, *who, raw_query_value(req, "networkId"), res);
  if (!network) return;
  std::string alias = raw_query_value(req, "alias").value_or("");
  auto node = ctx.store.load()->node_id_of(*network, alias);
  if (!node) return reply_internal(res, node.error());
  auto wanted = raw_query_value(req, "nodeId");
  Json list = Json::array();
  {
    std::lock_guard lock(state().mutex);
    for (const auto& [id, record] : state().records) {
      if (record["networkId"] != *network || record["ownerId"] != who->user_id) continue;
      // An alias that resolves to no node skips every record, so the list comes back empty rather
      // than as an error.
      if (!*node || record["nodeId"] != **node) continue;
      if (wanted && record["nodeId"] != *wanted) continue;
      Json shown = record;
      shown.erase("ownerId");
      list.push_back(shown);
    }
  }
  reply_ok(res, Json{{"sideThreads", list}});
}

// Works on a copy, so the stored record keeps the ownerId that later ownership checks read.
Json shown(const Json& record) {
  Json out = record;
  out.erase("ownerId");
  return out;
}

void handle_create(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  if (!body->is_object()) return refuse(res, 400, "SIDE_THREAD_INVALID", "object body required");
  auto key = optional_string_field(*body, "requestKey");
  auto network_field = optional_string_field(*body, "networkId");
  auto node = optional_string_field(*body, "nodeId");
  auto source = optional_string_field(*body, "sourceThreadId");
  auto question = optional_string_field(*body, "question");
  // Each field has three layers: the read may have failed, the field may be absent, and only then
  // is there a string to check. The question is free text and need only be non-empty; the ids must
  // pass valid_id, and the network is left to member_network below.
  if (!key || !network_field || !node || !source || !question || !*key || !valid_id(**key) ||
      !*node || !valid_id(**node) || !*source || !valid_id(**source) || !*question ||
      (*question)->empty())
    return refuse(res, 400, "SIDE_THREAD_INVALID",
                  "requestKey, nodeId, sourceThreadId and question required");
  Json boundary = boundary_of(*body);
  auto attachments = attachments_of(*body);
  if (boundary.is_null() || !attachments)
    return refuse(res, 400, "SIDE_THREAD_INVALID", "invalid boundary or attachments");
  auto network = member_network(ctx, *who, *network_field, res);
  if (!network) return;
  int64_t now = now_ms();
  // Held to the return, so the key lookup and the insert are one step: two posts with one
  // requestKey can't both create a side thread.
  std::lock_guard lock(state().mutex);
  SideState& s = state();
  // Keys count per user, so two users may send the same requestKey.
  std::string owner_key = who->user_id + "\n" + **key;
  auto known = s.by_create_key.find(owner_key);
  if (known != s.by_create_key.end()) {
    const Json& record = s.records[known->second];
    // These five values decide whether a repeated key asks the same question; a difference gets a
    // 409 that names the side thread the key belongs to.
    bool same = record["nodeId"] == **node && record["sourceThreadId"] == **source &&
                record["boundary"] == boundary && record["question"] == **question &&
                record["attachments"] == *attachments;
    if (!same)
      return refuse(res, 409, "SIDE_THREAD_CONFLICT", "requestKey was used for another question",
                    Json{{"sideThreadId", known->second}});
    return reply_ok(res, Json{{"sideThread", shown(record)}});
  }
  std::string id = next_id(s, "st");
  std::string attempt = next_id(s, "att");
  // The record starts out running, with one running attempt and one fork operation already marked
  // completed. activeAttemptId must match an attemptId in attempts. All times share one now, so
  // createdAt equals updatedAt at the start.
  Json record{{"sideThreadId", id},
              {"requestKey", **key},
              {"networkId", *network},
              {"nodeId", **node},
              {"sourceThreadId", **source},
              {"boundary", boundary},
              {"question", **question},
              {"threadId", "side-" + id},
              {"state", "running"},
              {"activeAttemptId", attempt},
              {"capability", {{"runtime", "codex"}}},
              {"attachments", *attachments},
              {"attempts", Json::array({{{"attemptId", attempt},
                                         {"requestKey", **key},
                                         {"threadId", "side-" + id},
                                         {"state", "running"},
                                         {"attachments", *attachments},
                                         {"broughtBack", false},
                                         {"createdAt", now},
                                         {"updatedAt", now}}})},
              {"bringBacks", Json::array()},
              {"operations", Json::array({{{"operationId", next_id(s, "op")},
                                           {"attemptId", attempt},
                                           {"kind", "fork"},
                                           {"requestKey", **key},
                                           {"state", "completed"},
                                           {"createdAt", now},
                                           {"updatedAt", now}}})},
              {"createdAt", now},
              {"updatedAt", now},
              {"ownerId", who->user_id}};
  s.records[id] = record;
  s.by_create_key[owner_key] = id;
  reply_ok(res, Json{{"sideThread", shown(record)}});
}

// Finds the attempt that activeAttemptId names, falls back to the last one, and gives null when
// there are none. The pointer goes into the record's own array, so adding an attempt can leave it
// dangling.
Json* active_attempt(Json& record) {
  for (auto& a : record["attempts"]) {
    if (a["attemptId"] == record["activeAttemptId"]) return &a;
  }
  return record["attempts"].empty() ? nullptr : &record["attempts"].back();
}

// Inserts the answer into the source conversation as the agent's row.
ravo::Result<std::string> insert_brought_back(HubContext& ctx, const Principal& who,
                                              const Json& record, const std::string& alias,
                                              const std::string& text) {
  std::string id = TRY(ravo::random_uuid_v4());
  // Turns a time such as 2024-05-01T09:30:00Z into 2024-05-01 09:30:00: ten characters of date,
  // the separator at index 10 skipped, eight characters of time.
  std::string created = iso_time(now_ms());
  created = created.substr(0, 10) + " " + created.substr(11, 8);
  TaskRecord task{id, record["networkId"], who.username, alias, text, "normal", "replied", created};
  TRY(ctx.store.load()->put_task(task));
  std::string turn = "turn-" + id.substr(0, 8);
  // The row has to exist first; this second write adds the thread, turn and node links that the
  // TaskRecord above doesn't carry. TRY returns early on an error, so the caller gets a turn id
  // only if both writes succeeded.
  TRY(ctx.store.load()->update_task(id, std::nullopt,
                                    Json{{"thread_id", record["sourceThreadId"]},
                                         {"turn_id", turn},
                                         {"from_node_id", record["nodeId"]},
                                         {"meta", {{"side_thread_id", record["sideThreadId"]}}}},
                                    "status"));
  return turn;
}

void handle_action(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto parts = raw_segments_after(req, "/api/side-threads/");
  if (parts.size() != 2 || !valid_id(parts[0]))
    return refuse(res, 404, "SIDE_THREAD_NOT_FOUND", "no such side thread");
  const std::string& id = parts[0];
  const std::string& action = parts[1];
  if (action != "cancel" && action != "retry" && action != "archive" && action != "purge" &&
      action != "bring-back")
    return refuse(res, 404, "SIDE_THREAD_NOT_FOUND", "no such action");
  auto body = read_json_body(req, res);
  if (!body) return;
  auto key = body->is_object() ? optional_string_field(*body, "requestKey")
                               : ravo::Result<std::optional<std::string>>(std::nullopt);
  if (!key || !*key || !valid_id(**key))
    return refuse(res, 400, "SIDE_THREAD_INVALID", "requestKey required");
  // Held through the store calls of bring-back as well, so two of them can't both find broughtBack
  // unset and insert the answer twice.
  std::unique_lock lock(state().mutex);
  SideState& s = state();
  auto it = s.records.find(id);
  if (it == s.records.end() || it->second["ownerId"] != who->user_id)
    return refuse(res, 404, "SIDE_THREAD_NOT_FOUND", "no such side thread",
                  Json{{"sideThreadId", id}});
  std::string answer_key = who->user_id + "\n" + action + "\n" + **key;
  // Must come before the state checks: a repeated cancel finds the record already cancelled and
  // would otherwise get a 409 instead of its first reply.
  if (auto done = s.write_answers.find(answer_key); done != s.write_answers.end())
    return reply_ok(res, done->second);
  Json& record = it->second;
  std::string st = record["state"];
  int64_t now = now_ms();
  Json* attempt = active_attempt(record);
  auto conflict = [&]() {
    refuse(res, 409, "SIDE_THREAD_STATE", fmt::format("cannot {} in state {}", action, st),
           Json{{"sideThreadId", id}});
  };
  // Made up front but added only after the branch succeeds; a refused action leaves no operation
  // and merely uses up a counter value.
  Json operation{{"operationId", next_id(s, "op")},
                 {"kind", action},
                 {"requestKey", **key},
                 {"state", "completed"},
                 {"createdAt", now},
                 {"updatedAt", now}};
  if (attempt) operation["attemptId"] = (*attempt)["attemptId"];
  Json reply;
  if (action == "cancel") {
    if (st != "running" && st != "creating") return conflict();
    record["state"] = "cancelled";
    if (attempt) (*attempt)["state"] = "cancelled", (*attempt)["updatedAt"] = now;
  } else if (action == "retry") {
    if (st != "failed" && st != "cancelled") return conflict();
    std::string next = next_id(s, "att");
    Json added{{"attemptId", next},    {"requestKey", **key},
               {"state", "running"},   {"attachments", record["attachments"]},
               {"broughtBack", false}, {"createdAt", now},
               {"updatedAt", now}};
    // The old attempt must be read before the push_back: growing the array can move its elements
    // and invalidate the pointer.
    if (attempt) added["parentAttemptId"] = (*attempt)["attemptId"];
    record["attempts"].push_back(added);
    record["activeAttemptId"] = next;
    record["state"] = "running";
    // A retry is recorded as the start of the new attempt, replacing the kind and attemptId set
    // above.
    operation["kind"] = "start";
    operation["attemptId"] = next;
  } else if (action == "archive") {
    // A side thread that is still running has to finish or be cancelled before it can be archived.
    if (st != "completed" && st != "failed" && st != "cancelled") return conflict();
    record["state"] = "archived";
  } else if (action == "purge") {
    // Allowed from any state. The record itself stays under its id.
    record["state"] = "purged";
    record.erase("question");
  } else {
    // The active attempt must hold a result, which handle_advance puts there; after a retry the
    // new attempt has none until then.
    if (st != "completed" || !attempt || !attempt->contains("result") ||
        (*attempt)["broughtBack"] == true)
      return conflict();
    auto destination = optional_string_field(*body, "destinationThreadId");
    if (!destination || !*destination || **destination != record["sourceThreadId"])
      return refuse(res, 400, "SIDE_THREAD_INVALID",
                    "destinationThreadId must be the source thread");
    auto alias = ctx.store.load()->node_alias(record["nodeId"]);
    if (!alias) return reply_internal(res, alias.error());
    // Done before the record is touched, so a failed insert leaves its attempts and bringBacks as
    // they were.
    auto turn = insert_brought_back(ctx, *who, record, alias->value_or(""),
                                    (*attempt)["result"].get<std::string>());
    if (!turn) return reply_internal(res, turn.error());
    std::string bring = next_id(s, "bb");
    record["bringBacks"].push_back(Json{{"bringBackId", bring},
                                        {"attemptId", (*attempt)["attemptId"]},
                                        {"requestKey", **key},
                                        {"destinationThreadId", **destination},
                                        {"destinationTurnId", *turn},
                                        {"state", "completed"},
                                        {"broughtBack", true},
                                        {"createdAt", now},
                                        {"updatedAt", now},
                                        {"completedAt", now}});
    (*attempt)["broughtBack"] = true;
    reply = Json{{"bringBack", {{"bringBackId", bring}, {"destinationTurnId", *turn}}}};
  }
  // Both changes go in before shown copies the record below, so the reply and the stored answer
  // include this operation.
  record["operations"].push_back(operation);
  record["updatedAt"] = now;
  if (reply.is_null()) reply = Json{{"sideThread", shown(record)}};
  // Only a successful action gets here, so a refused one stores nothing and its requestKey can be
  // used again. The stored reply is a snapshot: a repeat returns it even after the record has
  // moved on.
  s.write_answers[answer_key] = reply;
  reply_ok(res, reply);
}

void handle_get(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto parts = raw_segments_after(req, "/api/side-threads/");
  std::lock_guard lock(state().mutex);
  auto it = parts.size() == 1 ? state().records.find(parts[0]) : state().records.end();
  if (it == state().records.end() || it->second["ownerId"] != who->user_id)
    return refuse(res, 404, "SIDE_THREAD_NOT_FOUND", "no such side thread");
  reply_ok(res, Json{{"sideThread", shown(it->second)}});
}

// Test-only: the active attempt's state with its result or error.
void handle_advance(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto parts = raw_segments_after(req, "/api/standin/side-threads/");
  auto body = read_json_body(req, res);
  if (!body) return;
  auto to = body->is_object() ? optional_string_field(*body, "state")
                              : ravo::Result<std::optional<std::string>>(std::nullopt);
  if (!to || !*to) return reply_error(res, 400, "state required");
  std::lock_guard lock(state().mutex);
  auto it = parts.size() == 2 ? state().records.find(parts[0]) : state().records.end();
  if (it == state().records.end()) return reply_error(res, 404, "no such side thread");
  Json& record = it->second;
  int64_t now = now_ms();
  if (Json* attempt = active_attempt(record)) {
    (*attempt)["state"] = **to;
    (*attempt)["updatedAt"] = now;
    // Only strings are taken over, which bring-back relies on when it reads the result as a
    // string. Sending the state "completed" with a result is what makes a bring-back possible.
    for (const char* field : {"result", "error"}) {
      if (body->contains(field) && (*body)[field].is_string()) (*attempt)[field] = (*body)[field];
    }
  }
  record["state"] = **to;
  record["updatedAt"] = now;
  reply_ok(res, Json{{"sideThread", shown(record)}});
}

// Test-only: what the capability read answers for an alias of a network.
void handle_capability_override(HubContext& ctx, const httplib::Request& req,
                                httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  if (!body->is_object()) return reply_error(res, 400, "object body required");
  auto network = string_field(*body, "network_id");
  auto alias = string_field(*body, "alias");
  if (!network || !alias) return reply_error(res, 400, "network_id and alias required");
  // Starts from the defaults and replaces the stored entry whole, so a post with just network_id
  // and alias brings back the normal answer.
  CapabilityOverride over;
  over.supported = body->value("supported", true);
  over.enabled = body->value("enabled", true);
  over.mode = body->value("mode", std::string("native-exact-fork"));
  over.reason = body->value("reason", std::string());
  over.status = body->value("status", 0);
  over.omit_context = body->value("omit_context", false);
  std::lock_guard lock(state().mutex);
  state().capability[*network + "\n" + *alias] = over;
  reply_ok(res, Json::object());
}

}  // namespace

void add_side_thread_routes(httplib::Server& http, HubContext& ctx) {
  // Must be registered before the one-id pattern further down, which also matches this path; the
  // server takes the first handler that fits.
  http.Get("/api/side-threads/capability",
           [&ctx](const httplib::Request& req, httplib::Response& res) {
             handle_capability(ctx, req, res);
           });
  http.Get("/api/side-threads", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_list(ctx, req, res);
  });
  http.Post("/api/side-threads", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_create(ctx, req, res);
  });
  http.Get(
      R"(/api/side-threads/[^/]+)",
      [&ctx](const httplib::Request& req, httplib::Response& res) { handle_get(ctx, req, res); });
  http.Post(R"(/api/side-threads/[^/]+/[a-z-]+)",
            [&ctx](const httplib::Request& req, httplib::Response& res) {
              handle_action(ctx, req, res);
            });
  // The routes below set states and answers by hand, so they exist only with the test API on.
  if (!ctx.settings.knobs.test_api) return;
  http.Post("/api/standin/side-threads/capability",
            [&ctx](const httplib::Request& req, httplib::Response& res) {
              handle_capability_override(ctx, req, res);
            });
  http.Post(R"(/api/standin/side-threads/[^/]+/advance)",
            [&ctx](const httplib::Request& req, httplib::Response& res) {
              handle_advance(ctx, req, res);
            });
}

}  // namespace tessiva
