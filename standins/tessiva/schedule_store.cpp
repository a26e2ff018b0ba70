// Scheduled tasks: a schedule's own fields kept as one object beside its
// revision and status, and the runs that created tasks.
#include "hub_store.h"

#include "common/uuid.h"

#include <fmt/format.h>

namespace tessiva {

namespace {

// schedule_row reads these columns by position, so the order here and the indexes there have to
// change together. The same list serves the SELECT and the RETURNING clauses, which lets one
// reader handle both.
constexpr const char* kColumns =
    "schedule_id, network_id, revision, status, fields, created_by, created_at, updated_at";

// Expects a statement standing on a row made of kColumns. The stored fields go in first and the
// columns are written over them, so a stray "status" key inside fields cannot hide the real status
// column.
Json schedule_row(const Statement& stmt) {
  // With exceptions turned off, nlohmann gives a discarded value for bad text; that is not an
  // object, so the row falls back to its columns alone.
  Json row = Json::parse(stmt.text(4), nullptr, false);
  if (!row.is_object()) row = Json::object();
  row["schedule_id"] = stmt.text(0);
  row["network_id"] = stmt.text(1);
  row["revision"] = stmt.integer(2);
  row["status"] = stmt.text(3);
  row["created_by"] = stmt.text(5);
  row["created_at"] = stmt.text(6);
  row["updated_at"] = stmt.text(7);
  return row;
}

}  // namespace

// Revision, status and both times are left to the table's defaults, and RETURNING brings them
// back, so a new schedule comes out as revision 1 and active without a second query.
ravo::Result<Json> HubStore::create_schedule(const std::string& network_id,
                                             const std::string& created_by, const Json& fields) {
  std::string id = TRY(ravo::random_uuid_v4());
  auto guard = db_.lock();
  auto transaction = TRY(db_.begin());
  auto stmt = TRY(db_.prepare(
      fmt::format("INSERT INTO scheduled_tasks (schedule_id, network_id, fields, created_by) "
                  "VALUES (?1, ?2, ?3, ?4) RETURNING {}",
                  kColumns)));
  stmt.bind(1, id).bind(2, network_id).bind(3, fields.dump()).bind(4, created_by);
  if (!TRY(stmt.step())) return ravo::Error("schedule insert returned nothing");
  // The row has to be read before run moves the statement on. Running it to its end matters too,
  // since SQLite refuses to commit while a writing statement is unfinished.
  Json row = schedule_row(stmt);
  TRY(stmt.run());
  TRY(transaction.commit());
  return row;
}

// Cancelled schedules are listed as well, because nothing filters on status. The rowid settles the
// order of schedules created in the same millisecond.
ravo::Result<Json> HubStore::list_schedules(const std::string& network_id) {
  auto guard = db_.lock();
  auto stmt = TRY(db_.prepare(
      fmt::format("SELECT {} FROM scheduled_tasks WHERE network_id = ?1 ORDER BY created_at, rowid",
                  kColumns)));
  stmt.bind(1, network_id);
  Json out = Json::array();
  while (TRY(stmt.step())) out.push_back(schedule_row(stmt));
  return out;
}

// An unknown id gives JSON null, not an error. The lookup is not limited to a network, so a caller
// that cares has to compare the network_id in the row.
ravo::Result<Json> HubStore::find_schedule(const std::string& schedule_id) {
  auto guard = db_.lock();
  auto stmt = TRY(
      db_.prepare(fmt::format("SELECT {} FROM scheduled_tasks WHERE schedule_id = ?1", kColumns)));
  stmt.bind(1, schedule_id);
  if (!TRY(stmt.step())) return Json(nullptr);
  return schedule_row(stmt);
}

// Changes the schedule only if the caller's revision is still current. At revision 3, an update
// naming 3 stores 4, and a second one naming 3 gets JSON null. An unknown id also gives null, so
// telling the two apart takes a separate find_schedule.
ravo::Result<Json> HubStore::update_schedule(const std::string& schedule_id, int64_t revision,
                                             const std::optional<std::string>& status,
                                             const Json& fields) {
  auto guard = db_.lock();
  auto transaction = TRY(db_.begin());
  auto old = TRY(
      db_.prepare("SELECT fields FROM scheduled_tasks WHERE schedule_id = ?1 AND revision = ?2"));
  old.bind(1, schedule_id).bind(2, revision);
  if (!TRY(old.step())) return Json(nullptr);
  Json merged = Json::parse(old.text(0), nullptr, false);
  if (!merged.is_object()) merged = Json::object();
  // The merge goes one level deep: a nested object in the new fields replaces the old one whole. A
  // key sent as null is stored as null, not removed.
  for (auto& [key, value] : fields.items()) merged[key] = value;
  // COALESCE keeps the old status when none is given. The revision is tested again here, so the
  // write itself still depends on it.
  auto stmt = TRY(db_.prepare(fmt::format(
      "UPDATE scheduled_tasks SET revision = revision + 1, status = COALESCE(?3, status), "
      "fields = ?4, updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') "
      "WHERE schedule_id = ?1 AND revision = ?2 RETURNING {}",
      kColumns)));
  stmt.bind(1, schedule_id).bind(2, revision).bind(3, status).bind(4, merged.dump());
  if (!TRY(stmt.step())) return Json(nullptr);
  Json row = schedule_row(stmt);
  TRY(stmt.run());
  TRY(transaction.commit());
  return row;
}

// The table has no foreign key to scheduled_tasks, so a run is recorded even for an unknown
// schedule id; checking that is up to the caller. The trigger is a fixed word in the reply and is
// not stored.
ravo::Result<Json> HubStore::add_schedule_run(const std::string& schedule_id,
                                              const std::string& task_id) {
  auto guard = db_.lock();
  auto transaction = TRY(db_.begin());
  auto stmt = TRY(db_.prepare(
      "INSERT INTO scheduled_runs (schedule_id, task_id) VALUES (?1, ?2) RETURNING run_id, at"));
  stmt.bind(1, schedule_id).bind(2, task_id);
  if (!TRY(stmt.step())) return ravo::Error("run insert returned nothing");
  Json run{{"run_id", stmt.integer(0)},
           {"schedule_id", schedule_id},
           {"task_id", task_id},
           {"at", stmt.text(1)},
           {"trigger", "run_now"}};
  TRY(stmt.run());
  TRY(transaction.commit());
  return run;
}

// Newest runs come first, since run_id only grows. The LEFT JOIN keeps a run whose task row is
// gone and reports its task_status as null. SQLite reads a negative limit as no limit.
ravo::Result<Json> HubStore::schedule_runs(const std::string& schedule_id, int64_t limit) {
  auto guard = db_.lock();
  auto stmt = TRY(db_.prepare("SELECT r.run_id, r.task_id, r.at, t.status FROM scheduled_runs r "
                              "LEFT JOIN tasks t ON t.task_id = r.task_id WHERE r.schedule_id = ?1 "
                              "ORDER BY r.run_id DESC LIMIT ?2"));
  stmt.bind(1, schedule_id).bind(2, limit);
  Json out = Json::array();
  while (TRY(stmt.step())) {
    auto status = stmt.optional_text(3);
    out.push_back(Json{{"run_id", stmt.integer(0)},
                       {"schedule_id", schedule_id},
                       {"task_id", stmt.text(1)},
                       {"at", stmt.text(2)},
                       {"task_status", status ? Json(*status) : Json(nullptr)}});
  }
  return out;
}

ravo::Result<void> HubStore::purge_schedule(const std::string& schedule_id) {
  auto guard = db_.lock();
  auto transaction = TRY(db_.begin());
  // Nothing cascades between these tables, so the runs are deleted by hand, in the same
  // transaction as the schedule so that neither goes without the other. An unknown id deletes
  // nothing and still succeeds.
  for (const char* sql : {"DELETE FROM scheduled_runs WHERE schedule_id = ?1",
                          "DELETE FROM scheduled_tasks WHERE schedule_id = ?1"}) {
    auto stmt = TRY(db_.prepare(sql));
    stmt.bind(1, schedule_id);
    TRY(stmt.run());
  }
  return transaction.commit();
}

}  // namespace tessiva
