// The department tree that people and agents share: one row per department
// with its parent, leader and order; its people stay in the row's member list
// (route_people.cpp's test route writes the same rows).
#include "hub_store.h"

namespace tessiva {

namespace {

// Parsing runs with exceptions off: malformed text yields a discarded value, which is no array, so
// it ends as an empty list like any other non-array.
Json id_list(const std::string& text) {
  Json list = Json::parse(text, nullptr, false);
  return list.is_array() ? list : Json::array();
}

}  // namespace

ravo::Result<std::vector<DepartmentRow>> HubStore::department_rows(const std::string& network_id) {
  auto guard = db_.lock();
  // Rows come in rowid order. An update through the upsert below keeps the rowid, so an edited
  // department keeps its place in the list.
  auto stmt = TRY(
      db_.prepare("SELECT department_id, name, parent_id, leader_user_id, sort, members, managers "
                  "FROM departments WHERE network_id = ?1 ORDER BY rowid"));
  stmt.bind(1, network_id);
  std::vector<DepartmentRow> rows;
  while (TRY(stmt.step())) {
    rows.push_back(DepartmentRow{stmt.text(0), stmt.text(1), stmt.optional_text(2),
                                 stmt.optional_text(3), stmt.integer(4), id_list(stmt.text(5)),
                                 id_list(stmt.text(6))});
  }
  return rows;
}

// Writes the row as a whole: on an existing id each column is replaced, members and managers
// included. A caller changing one field must pass the others as they stand, or they are lost.
ravo::Result<void> HubStore::save_department_row(const std::string& network_id,
                                                 const DepartmentRow& row) {
  auto guard = db_.lock();
  auto transaction = TRY(db_.begin());
  auto stmt = TRY(db_.prepare(
      "INSERT INTO departments (network_id, department_id, name, parent_id, leader_user_id, sort, "
      "members, managers) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) "
      "ON CONFLICT (network_id, department_id) DO UPDATE SET name = excluded.name, "
      "parent_id = excluded.parent_id, leader_user_id = excluded.leader_user_id, "
      "sort = excluded.sort, members = excluded.members, managers = excluded.managers"));
  stmt.bind(1, network_id)
      .bind(2, row.id)
      .bind(3, row.name)
      .bind(4, row.parent_id)
      .bind(5, row.leader_user_id)
      .bind(6, row.sort)
      .bind(7, row.members.dump())
      .bind(8, row.managers.dump());
  // A failed run returns here, before the commit.
  TRY(stmt.run());
  return transaction.commit();
}

// Deletes by id alone, without looking at children or members; whoever calls it has to check those
// first. The number of rows hit is not read either, so an unknown id succeeds as well.
ravo::Result<void> HubStore::delete_department_row(const std::string& network_id,
                                                   const std::string& id) {
  auto guard = db_.lock();
  auto transaction = TRY(db_.begin());
  auto stmt =
      TRY(db_.prepare("DELETE FROM departments WHERE network_id = ?1 AND department_id = ?2"));
  stmt.bind(1, network_id).bind(2, id);
  TRY(stmt.run());
  return transaction.commit();
}

}  // namespace tessiva
