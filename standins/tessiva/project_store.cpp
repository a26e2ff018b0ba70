// Task-board projects: the whole row kept as one object, so the routes own
// its fields and their rules.
#include "hub_store.h"

namespace tessiva {

namespace {

// Expects the row text in column 0 of the query. Parsing runs without exceptions, so damaged text
// becomes an empty object instead of failing a whole list.
Json project_row(const Statement& stmt) {
  Json row = Json::parse(stmt.text(0), nullptr, false);
  return row.is_object() ? row : Json::object();
}

}  // namespace

ravo::Result<Json> HubStore::list_projects(const std::string& network_id) {
  auto guard = db_.lock();
  // SQL promises no order by itself; sorting by rowid keeps the list stable between calls.
  auto stmt = TRY(db_.prepare("SELECT row FROM projects WHERE network_id = ?1 ORDER BY rowid"));
  stmt.bind(1, network_id);
  Json out = Json::array();
  while (TRY(stmt.step())) out.push_back(project_row(stmt));
  return out;
}

ravo::Result<Json> HubStore::find_project(const std::string& project_id) {
  auto guard = db_.lock();
  auto stmt = TRY(db_.prepare("SELECT row FROM projects WHERE id = ?1"));
  stmt.bind(1, project_id);
  // Not found is a JSON null, not an error, and so differs from the empty object of an unreadable
  // row.
  if (!TRY(stmt.step())) return Json(nullptr);
  return project_row(stmt);
}

ravo::Result<Json> HubStore::insert_project(const std::string& network_id, const Json& row) {
  auto guard = db_.lock();
  auto transaction = TRY(db_.begin());
  auto stmt = TRY(db_.prepare("INSERT INTO projects (id, network_id, row) VALUES (?1, ?2, ?3)"));
  // The key column is copied from the row's own `id`, which must be a string: value() throws on
  // another type.
  stmt.bind(1, row.value("id", "")).bind(2, network_id).bind(3, row.dump());
  TRY(stmt.run());
  TRY(transaction.commit());
  return row;
}

// Replaces the whole stored object, so fields missing from `row` are lost; callers pass the
// complete project.
ravo::Result<Json> HubStore::replace_project(const std::string& project_id, const Json& row) {
  auto guard = db_.lock();
  auto transaction = TRY(db_.begin());
  auto stmt = TRY(db_.prepare("UPDATE projects SET row = ?2 WHERE id = ?1"));
  stmt.bind(1, project_id).bind(2, row.dump());
  TRY(stmt.run());
  TRY(transaction.commit());
  return row;
}

}  // namespace tessiva
