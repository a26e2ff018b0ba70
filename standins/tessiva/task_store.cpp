// Tasks sent by people: the request-id memory that drops repeated sends, the
// receipt that later queue operations must quote, and where an alias lives.
#include "hub_store.h"

#include "common/uuid.h"

#include <fmt/format.h>

namespace tessiva {

ravo::Result<bool> HubStore::extended_locked() {
  if (!extended_) {
    auto stmt = TRY(db_.prepare(
        "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'task_sends'"));
    extended_ = TRY(stmt.step());
  }
  return *extended_;
}

ravo::Result<bool> HubStore::extended() {
  auto guard = db_.lock();
  return extended_locked();
}

ravo::Result<TaskSendOutcome> HubStore::send_task(const TaskSend& send, int64_t dedupe_window_ms) {
  std::string task_id = TRY(ravo::random_uuid_v4());
  std::string receipt_id = TRY(ravo::random_uuid_v4());
  auto guard = db_.lock();
  bool extended = TRY(extended_locked());
  auto transaction = TRY(db_.begin());
  int64_t now = now_ms();
  if (extended && send.client_request_id) {
    // Checked inside the write transaction: two racing repeats find one task.
    auto seen = TRY(db_.prepare(
        "SELECT t.task_id, t.network_id, t.to_name, t.from_name, t.content, t.priority, t.status, "
        "t.created_at, s.receipt_id FROM task_sends s JOIN tasks t ON t.task_id = s.task_id "
        "WHERE s.user_id = ?1 AND s.client_request_id = ?2 AND t.network_id = ?3 "
        "AND s.created_ms >= ?4 ORDER BY s.created_ms LIMIT 1"));
    seen.bind(1, send.user_id).bind(2, *send.client_request_id).bind(3, send.network_id)
        .bind(4, now - dedupe_window_ms);
    if (TRY(seen.step())) {
      TaskRecord first{seen.text(0), seen.text(1), seen.text(2), seen.text(3),
                       seen.text(4), seen.text(5), seen.text(6), json_time(seen.text(7))};
      return TaskSendOutcome{std::move(first), seen.text(8), true};
    }
  }
  auto stmt = TRY(db_.prepare(
      "INSERT INTO tasks (task_id, network_id, to_name, from_name, content, priority) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6) RETURNING status, created_at"));
  stmt.bind(1, task_id).bind(2, send.network_id).bind(3, send.to_name).bind(4, send.from_name)
      .bind(5, send.content).bind(6, send.priority);
  if (!TRY(stmt.step())) return ravo::Error("task insert returned nothing");
  TaskRecord task{task_id,      send.network_id, send.to_name, send.from_name,
                  send.content, send.priority,   stmt.text(0), json_time(stmt.text(1))};
  TRY(stmt.run());
  if (extended) {
    auto extra = TRY(db_.prepare(
        "INSERT INTO task_sends (task_id, user_id, client_request_id, receipt_id, created_ms, "
        "fields) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
    extra.bind(1, task_id).bind(2, send.user_id).bind(3, send.client_request_id)
        .bind(4, receipt_id).bind(5, now).bind(6, send.fields.dump());
    TRY(extra.run());
  }
  TRY(transaction.commit());
  return TaskSendOutcome{std::move(task), extended ? receipt_id : std::string(), false};
}

ravo::Result<std::vector<std::string>> HubStore::alias_networks(
    const std::vector<std::string>& networks, const std::string& alias) {
  std::vector<std::string> found;
  auto guard = db_.lock();
  for (const auto& network : networks) {
    auto stmt = TRY(db_.prepare(
        "SELECT 1 FROM nodes WHERE network_id = ?1 AND alias = ?2 UNION ALL "
        "SELECT 1 FROM sessions WHERE network_id = ?1 AND alias = ?2 LIMIT 1"));
    stmt.bind(1, network).bind(2, alias);
    if (TRY(stmt.step())) found.push_back(network);
  }
  return found;
}

ravo::Result<std::optional<std::string>> HubStore::session_status(const std::string& network_id,
                                                                  const std::string& alias) {
  auto guard = db_.lock();
  auto stmt = TRY(db_.prepare("SELECT status FROM sessions WHERE network_id = ?1 AND alias = ?2"));
  stmt.bind(1, network_id).bind(2, alias);
  if (!TRY(stmt.step())) return std::optional<std::string>();
  return std::optional<std::string>(stmt.text(0));
}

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

}  // namespace tessiva
