// Tasks sent by people: the request-id memory that drops repeated sends, the
// receipt that later queue operations must quote, and where an alias lives.
#include "hub_store.h"

#include "common/uuid.h"

#include <fmt/format.h>

namespace tessiva {

// Keeps tasks in the tasks table and their send details (request id, receipt, JSON fields) in
// task_sends, joined by task_id, with status changes noted in task_events. Where the details table
// exists, a send writes all three in one transaction, later updates merge into the JSON fields,
// and reads flatten both tables into one JSON row. Every other HubStore method here holds the
// guard of db_ during its database work; extended_locked leaves that to its caller. It asks for
// the details table once and caches the answer in extended_; a failed check caches nothing, so the
// next call asks again.
ravo::Result<bool> HubStore::extended_locked() {
  if (!extended_) {
    auto stmt = TRY(
        db_.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'task_sends'"));
    extended_ = TRY(stmt.step());
  }
  return *extended_;
}

// For callers that do not hold the guard yet; methods that already hold it call extended_locked
// directly.
ravo::Result<bool> HubStore::extended() {
  auto guard = db_.lock();
  return extended_locked();
}

// A repeat is the same user, request id and network within the window. It gets the first task and
// its receipt back with the last field true, even if the new send carries other content. Any
// failure before the commit returns early through TRY.
ravo::Result<TaskSendOutcome> HubStore::send_task(const TaskSend& send, int64_t dedupe_window_ms) {
  std::string task_id = TRY(ravo::random_uuid_v4());
  std::string receipt_id = TRY(ravo::random_uuid_v4());
  auto guard = db_.lock();
  bool extended = TRY(extended_locked());
  auto transaction = TRY(db_.begin());
  int64_t now = now_ms();
  // A send without a request id is never compared with earlier ones, and neither is any send on a
  // database without task_sends.
  if (extended && send.client_request_id) {
    // Checked inside the write transaction: two racing repeats find one task.
    auto seen = TRY(db_.prepare(
        "SELECT t.task_id, t.network_id, t.to_name, t.from_name, t.content, t.priority, t.status, "
        "t.created_at, s.receipt_id FROM task_sends s JOIN tasks t ON t.task_id = s.task_id "
        "WHERE s.user_id = ?1 AND s.client_request_id = ?2 AND t.network_id = ?3 "
        "AND s.created_ms >= ?4 ORDER BY s.created_ms LIMIT 1"));
    // The window's edge is inclusive: with now at 100000 and a window of 60000, a send stored at
    // 40000 still counts as a repeat and one at 39999 does not.
    seen.bind(1, send.user_id)
        .bind(2, *send.client_request_id)
        .bind(3, send.network_id)
        .bind(4, now - dedupe_window_ms);
    if (TRY(seen.step())) {
      TaskRecord first{seen.text(0), seen.text(1), seen.text(2), seen.text(3),
                       seen.text(4), seen.text(5), seen.text(6), json_time(seen.text(7))};
      // Nothing has been written yet on this path, so it leaves without a commit. The two fresh
      // ids made above are dropped.
      return TaskSendOutcome{std::move(first), seen.text(8), true};
    }
  }
  // Status and creation time are left to the table's defaults, and RETURNING hands them back so
  // that the outcome shows what was really stored.
  auto stmt = TRY(
      db_.prepare("INSERT INTO tasks (task_id, network_id, to_name, from_name, content, priority) "
                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6) RETURNING status, created_at"));
  stmt.bind(1, task_id)
      .bind(2, send.network_id)
      .bind(3, send.to_name)
      .bind(4, send.from_name)
      .bind(5, send.content)
      .bind(6, send.priority);
  if (!TRY(stmt.step())) return ravo::Error("task insert returned nothing");
  // The returned row is read here, before the run below moves the statement past it.
  TaskRecord task{task_id,      send.network_id, send.to_name, send.from_name,
                  send.content, send.priority,   stmt.text(0), json_time(stmt.text(1))};
  // Finishes the insert after its RETURNING row; SQLite does not commit while a writing statement
  // is still in progress.
  TRY(stmt.run());
  if (extended) {
    auto extra = TRY(db_.prepare(
        "INSERT INTO task_sends (task_id, user_id, client_request_id, receipt_id, created_ms, "
        "fields) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
    // created_ms uses the same clock reading as the repeat check, so the window is measured from
    // this value and not from the created_at text of the task.
    extra.bind(1, task_id)
        .bind(2, send.user_id)
        .bind(3, send.client_request_id)
        .bind(4, receipt_id)
        .bind(5, now)
        .bind(6, send.fields.dump());
    TRY(extra.run());
    auto event =
        TRY(db_.prepare("INSERT INTO task_events (network_id, task_id, type, status) VALUES (?1, "
                        "?2, 'created', ?3)"));
    event.bind(1, send.network_id).bind(2, task_id).bind(3, task.status);
    TRY(event.run());
  }
  TRY(transaction.commit());
  // Without task_sends no receipt was stored, so the outcome carries an empty one instead of an id
  // that nothing could match.
  return TaskSendOutcome{std::move(task), extended ? receipt_id : std::string(), false};
}

// Returns the networks where the alias is a node or a session, in the order given. UNION ALL with
// LIMIT 1 stops at the first hit, so an alias present in both tables adds its network once.
ravo::Result<std::vector<std::string>> HubStore::alias_networks(
    const std::vector<std::string>& networks, const std::string& alias) {
  std::vector<std::string> found;
  auto guard = db_.lock();
  for (const auto& network : networks) {
    auto stmt =
        TRY(db_.prepare("SELECT 1 FROM nodes WHERE network_id = ?1 AND alias = ?2 UNION ALL "
                        "SELECT 1 FROM sessions WHERE network_id = ?1 AND alias = ?2 LIMIT 1"));
    stmt.bind(1, network).bind(2, alias);
    if (TRY(stmt.step())) found.push_back(network);
  }
  return found;
}

// An empty optional means that no session row exists, which callers can tell apart from a stored
// status and from a database error.
ravo::Result<std::optional<std::string>> HubStore::session_status(const std::string& network_id,
                                                                  const std::string& alias) {
  auto guard = db_.lock();
  auto stmt = TRY(db_.prepare("SELECT status FROM sessions WHERE network_id = ?1 AND alias = ?2"));
  stmt.bind(1, network_id).bind(2, alias);
  if (!TRY(stmt.step())) return std::optional<std::string>();
  return std::optional<std::string>(stmt.text(0));
}

// A target is known once a task of this network carries it in its JSON fields. Without the details
// table there is nowhere to look, so the answer is false and not an error.
ravo::Result<bool> HubStore::voice_target_known(const std::string& network_id,
                                                const std::string& voice_target_id) {
  auto guard = db_.lock();
  if (!TRY(extended_locked())) return false;
  auto stmt = TRY(db_.prepare(
      "SELECT 1 FROM task_sends s JOIN tasks t ON t.task_id = s.task_id "
      "WHERE t.network_id = ?1 AND json_extract(s.fields, '$.voice_target_id') = ?2 LIMIT 1"));
  stmt.bind(1, network_id).bind(2, voice_target_id);
  return TRY(stmt.step());
}

namespace {

// The order is a contract with task_row, which reads these columns by position from 0 to 9. The t
// and s prefixes need a query that gives the two tables those names.
constexpr const char* kTaskColumns =
    "t.task_id, t.network_id, t.to_name, t.from_name, t.content, t.priority, t.status, "
    "t.created_at, s.receipt_id, s.fields";

// Expects a statement that stands on a row of kTaskColumns. Receipt and fields come from a LEFT
// JOIN and may be NULL for a task without a details row.
Json task_row(const Statement& stmt) {
  Json row{{"task_id", stmt.text(0)}, {"network_id", stmt.text(1)},
           {"to_name", stmt.text(2)}, {"from_name", stmt.text(3)},
           {"content", stmt.text(4)}, {"priority", stmt.text(5)},
           {"status", stmt.text(6)},  {"created_at", json_time(stmt.text(7))}};
  auto receipt = stmt.optional_text(8);
  row["receipt_id"] = receipt ? Json(*receipt) : Json(nullptr);
  // Parsing is told not to throw. Missing, broken or non-object text ends up as an empty object,
  // so one bad row cannot fail a whole list.
  Json fields = Json::parse(stmt.optional_text(9).value_or("{}"), nullptr, false);
  if (!fields.is_object()) fields = Json::object();
  // Each of these keys is present in the result, null when the task has no such field. Stored
  // fields outside the list are not shown.
  for (const char* key :
       {"result", "reply", "consumed_at", "runtime_submitted_at", "recalled_at", "from_node_id",
        "to_node_id", "in_reply_to", "thread_id", "turn_id", "stage", "detail", "updated_at",
        "queue", "stage_updated_at", "delivered_at", "started_at", "completed_at", "expires_at"}) {
    row[key] = fields.value(key, Json(nullptr));
  }
  // The send's metadata as the Hub keeps it: JSON text, so clients read the
  // request id from it the same way for every row.
  auto meta = fields.find("meta");
  row["meta_json"] = meta != fields.end() && meta->is_object() ? Json(meta->dump()) : Json(nullptr);
  return row;
}

}  // namespace

// Unset filters are bound as NULL and switch their condition off. For paging, before_task_id
// counts only together with before. If four tasks share one time and the cursor names the newest,
// the rowid comparison still yields the other three; with before alone, all four would be skipped.
// The time is compared with the column as stored, not with the json_time form.
ravo::Result<Json> HubStore::query_tasks(const TaskQuery& q) {
  auto guard = db_.lock();
  if (!TRY(extended_locked())) return ravo::Error("the database predates task details");
  auto stmt = TRY(db_.prepare(fmt::format(
      "SELECT {} FROM tasks t LEFT JOIN task_sends s ON s.task_id = t.task_id "
      "WHERE t.network_id = ?1 AND (?2 IS NULL OR t.to_name = ?2) "
      "AND (?3 IS NULL OR t.from_name = ?3) AND (?4 IS NULL OR t.task_id = ?4) "
      "AND (?5 IS NULL OR t.created_at < ?5 OR (t.created_at = ?5 AND ?6 IS NOT NULL AND "
      "  t.rowid < (SELECT rowid FROM tasks WHERE task_id = ?6))) "
      "ORDER BY t.created_at DESC, t.rowid DESC LIMIT ?7",
      kTaskColumns)));
  stmt.bind(1, q.network_id)
      .bind(2, q.to_name)
      .bind(3, q.from_name)
      .bind(4, q.task_id)
      .bind(5, q.before)
      .bind(6, q.before_task_id)
      .bind(7, q.limit);
  Json tasks = Json::array();
  while (TRY(stmt.step())) tasks.push_back(task_row(stmt));
  return tasks;
}

// Empty both for an unknown id and for a database without task_sends. The search is not limited to
// a network; the row's network_id tells where the task belongs.
ravo::Result<std::optional<Json>> HubStore::find_task(const std::string& task_id) {
  auto guard = db_.lock();
  if (!TRY(extended_locked())) return std::optional<Json>();
  auto stmt = TRY(db_.prepare(fmt::format(
      "SELECT {} FROM tasks t LEFT JOIN task_sends s ON s.task_id = t.task_id WHERE t.task_id = ?1",
      kTaskColumns)));
  stmt.bind(1, task_id);
  if (!TRY(stmt.step())) return std::optional<Json>();
  return std::optional<Json>(task_row(stmt));
}

// Writes the tasks row alone: no receipt, no details, no event. REPLACE deletes an old row and
// inserts a new one, so the rowid that orders tasks of equal time in query_tasks can change.
ravo::Result<void> HubStore::put_task(const TaskRecord& task) {
  auto guard = db_.lock();
  auto stmt = TRY(db_.prepare(
      "INSERT OR REPLACE INTO tasks (task_id, network_id, to_name, from_name, content, priority, "
      "status, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"));
  stmt.bind(1, task.task_id)
      .bind(2, task.network_id)
      .bind(3, task.to_name)
      .bind(4, task.from_name)
      .bind(5, task.content)
      .bind(6, task.priority)
      .bind(7, task.status)
      .bind(8, task.created_at);
  return stmt.run();
}

// Details, status and event change together or not at all. The event type is used only when the
// status really changes; repeating the current status still stores the fields but adds no event.
ravo::Result<void> HubStore::update_task(const std::string& task_id,
                                         const std::optional<std::string>& status,
                                         const Json& fields, const std::string& event_type) {
  std::string receipt_id = TRY(ravo::random_uuid_v4());
  auto guard = db_.lock();
  auto transaction = TRY(db_.begin());
  auto old =
      TRY(db_.prepare("SELECT t.network_id, t.status, s.fields FROM tasks t "
                      "LEFT JOIN task_sends s ON s.task_id = t.task_id WHERE t.task_id = ?1"));
  old.bind(1, task_id);
  if (!TRY(old.step())) return ravo::Error("unknown task");
  std::string network = old.text(0);
  std::string previous = old.text(1);
  Json merged = Json::parse(old.optional_text(2).value_or("{}"), nullptr, false);
  if (!merged.is_object()) merged = Json::object();
  // The merge is shallow. Stored {"stage":"a","reply":"x"} with {"stage":"b"} keeps the reply,
  // while a nested object such as queue is replaced whole. A null value is stored as null and does
  // not remove the key.
  for (auto& [key, value] : fields.items()) merged[key] = value;
  // A task from before the send memory gets its details row here.
  auto put = TRY(db_.prepare(
      "INSERT INTO task_sends (task_id, user_id, receipt_id, created_ms, fields) "
      "VALUES (?1, '', ?2, ?3, ?4) ON CONFLICT (task_id) DO UPDATE SET fields = excluded.fields"));
  // On conflict only fields is overwritten, so an existing receipt stays valid and the new
  // receipt_id goes unused. A row created here has no request id and therefore never matches a
  // repeated send.
  put.bind(1, task_id).bind(2, receipt_id).bind(3, now_ms()).bind(4, merged.dump());
  TRY(put.run());
  if (status && *status != previous) {
    auto set = TRY(db_.prepare("UPDATE tasks SET status = ?2 WHERE task_id = ?1"));
    set.bind(1, task_id).bind(2, *status);
    TRY(set.run());
    auto event = TRY(db_.prepare(
        "INSERT INTO task_events (network_id, task_id, type, status) VALUES (?1, ?2, ?3, ?4)"));
    event.bind(1, network).bind(2, task_id).bind(3, event_type).bind(4, *status);
    TRY(event.run());
  }
  return transaction.commit();
}

// Adds to the feed only; the status given here is recorded in the event and the task itself is
// left as it is.
ravo::Result<void> HubStore::add_task_event(const std::string& network_id,
                                            const std::string& task_id, const std::string& type,
                                            const std::string& status) {
  auto guard = db_.lock();
  auto transaction = TRY(db_.begin());
  auto event = TRY(db_.prepare(
      "INSERT INTO task_events (network_id, task_id, type, status) VALUES (?1, ?2, ?3, ?4)"));
  event.bind(1, network_id).bind(2, task_id).bind(3, type).bind(4, status);
  TRY(event.run());
  return transaction.commit();
}

// Newest first by event id. Without a task_id the whole network's feed is returned, and the limit
// then keeps the latest events.
ravo::Result<Json> HubStore::list_task_events(const std::string& network_id,
                                              const std::optional<std::string>& task_id,
                                              int64_t limit) {
  auto guard = db_.lock();
  auto stmt =
      TRY(db_.prepare("SELECT type, task_id, status, at FROM task_events WHERE network_id = ?1 "
                      "AND (?2 IS NULL OR task_id = ?2) ORDER BY id DESC LIMIT ?3"));
  stmt.bind(1, network_id).bind(2, task_id).bind(3, limit);
  Json events = Json::array();
  while (TRY(stmt.step())) {
    events.push_back(Json{{"type", stmt.text(0)},
                          {"task_id", stmt.text(1)},
                          {"status", stmt.text(2)},
                          {"at", stmt.text(3)}});
  }
  return events;
}

ravo::Result<std::optional<std::string>> HubStore::node_id_of(const std::string& network_id,
                                                              const std::string& alias) {
  auto guard = db_.lock();
  auto stmt = TRY(db_.prepare("SELECT node_id FROM nodes WHERE network_id = ?1 AND alias = ?2"));
  stmt.bind(1, network_id).bind(2, alias);
  if (!TRY(stmt.step())) return std::optional<std::string>();
  return std::optional<std::string>(stmt.text(0));
}

ravo::Result<std::vector<std::string>> HubStore::node_token_ids(const std::string& node_id) {
  auto guard = db_.lock();
  auto stmt = TRY(db_.prepare("SELECT token_id FROM api_tokens WHERE node_id = ?1"));
  stmt.bind(1, node_id);
  std::vector<std::string> ids;
  while (TRY(stmt.step())) ids.push_back(stmt.text(0));
  return ids;
}

}  // namespace tessiva
