// What tests arrange directly: status rows, extra networks and memberships,
// and the node fields a real Hub learns from its agents.
#include "hub_store.h"

#include "common/uuid.h"

namespace tessiva {

namespace {

// Parsing runs with exceptions off, so malformed text yields a discarded value instead of a throw.
// That value is not an object, and neither is an array or a JSON null, so all of them become {}
// and callers can merge keys without checking.
Json object_or_empty(const std::optional<std::string>& text) {
  if (!text) return Json::object();
  Json value = Json::parse(*text, nullptr, false);
  return value.is_object() ? value : Json::object();
}

}  // namespace

// Writes the status row and merges the extra fields in one transaction, so both are committed
// together. The lock is held from the first check to the commit, which keeps the read and rewrite
// of fields in one piece.
ravo::Result<void> HubStore::put_session(const std::string& network_id, const std::string& alias,
                                         const std::string& status,
                                         const std::optional<std::string>& updated_at,
                                         const Json& fields) {
  auto guard = db_.lock();
  if (!TRY(extended_locked())) return ravo::Error("the database predates session fields");
  auto transaction = TRY(db_.begin());
  // SQLite's datetime() gives NULL for a null or unparseable time, and COALESCE then falls back to
  // now. An existing row takes the new last_seen as well, so a call without a time still moves it
  // on.
  auto row =
      TRY(db_.prepare("INSERT INTO sessions (network_id, alias, status, last_seen) "
                      "VALUES (?1, ?2, ?3, COALESCE(datetime(?4), datetime('now'))) "
                      "ON CONFLICT (network_id, alias) DO UPDATE SET status = excluded.status, "
                      "last_seen = excluded.last_seen"));
  row.bind(1, network_id).bind(2, alias).bind(3, status).bind(4, updated_at);
  TRY(row.run());
  auto old =
      TRY(db_.prepare("SELECT fields FROM session_fields WHERE network_id = ?1 AND alias = ?2"));
  old.bind(1, network_id).bind(2, alias);
  Json merged = TRY(old.step()) ? object_or_empty(old.text(0)) : Json::object();
  // The merge is one level deep: {"a":1,"b":2} with {"b":3} becomes {"a":1,"b":3}. A nested object
  // is replaced whole, and a null value is stored as null and does not remove the key.
  for (auto& [key, value] : fields.items()) merged[key] = value;
  auto put =
      TRY(db_.prepare("INSERT INTO session_fields (network_id, alias, fields) VALUES (?1, ?2, ?3) "
                      "ON CONFLICT (network_id, alias) DO UPDATE SET fields = excluded.fields"));
  put.bind(1, network_id).bind(2, alias).bind(3, merged.dump());
  TRY(put.run());
  return transaction.commit();
}

// Inserts the network and its owner's membership in one transaction, so a network is not committed
// without an owner row. The id is returned only after the commit succeeds.
ravo::Result<std::string> HubStore::create_network(const std::string& owner_user_id,
                                                   const std::string& name) {
  std::string network_id = TRY(ravo::random_uuid_v4());
  auto guard = db_.lock();
  auto transaction = TRY(db_.begin());
  auto network = TRY(
      db_.prepare("INSERT INTO networks (network_id, name, owner_user_id) VALUES (?1, ?2, ?3)"));
  network.bind(1, network_id).bind(2, name).bind(3, owner_user_id);
  TRY(network.run());
  auto membership = TRY(
      db_.prepare("INSERT INTO memberships (network_id, user_id, role) VALUES (?1, ?2, 'owner')"));
  membership.bind(1, network_id).bind(2, owner_user_id);
  TRY(membership.run());
  TRY(transaction.commit());
  return network_id;
}

ravo::Result<bool> HubStore::add_member(const std::string& network_id, const std::string& username,
                                        const std::string& role) {
  auto guard = db_.lock();
  auto transaction = TRY(db_.begin());
  // The SELECT turns the username into a user id and yields no row for an unknown name. A user who
  // is already a member gets the new role. SQLite also needs the WHERE here to parse ON CONFLICT
  // after a SELECT.
  auto add =
      TRY(db_.prepare("INSERT INTO memberships (network_id, user_id, role) "
                      "SELECT ?1, user_id, ?3 FROM users WHERE username = ?2 "
                      "ON CONFLICT (network_id, user_id) DO UPDATE SET role = excluded.role"));
  add.bind(1, network_id).bind(2, username).bind(3, role);
  TRY(add.run());
  // The count belongs to the latest completed write on this connection, so it must be read
  // straight after run() and under the lock. Zero means no such user, and a role change on an
  // existing member counts as one.
  if (sqlite3_changes(db_.handle()) == 0) return false;
  TRY(transaction.commit());
  return true;
}

// Merges in the same way as put_session: stored keys that are not named in fields keep their
// values, and a node without a row starts from an empty object.
ravo::Result<void> HubStore::merge_node_fields(const std::string& node_id, const Json& fields) {
  auto guard = db_.lock();
  if (!TRY(extended_locked())) return ravo::Error("the database predates node fields");
  auto transaction = TRY(db_.begin());
  auto old = TRY(db_.prepare("SELECT fields FROM node_fields WHERE node_id = ?1"));
  old.bind(1, node_id);
  Json merged = TRY(old.step()) ? object_or_empty(old.text(0)) : Json::object();
  for (auto& [key, value] : fields.items()) merged[key] = value;
  auto put = TRY(db_.prepare("INSERT INTO node_fields (node_id, fields) VALUES (?1, ?2) "
                             "ON CONFLICT (node_id) DO UPDATE SET fields = excluded.fields"));
  put.bind(1, node_id).bind(2, merged.dump());
  TRY(put.run());
  return transaction.commit();
}

// An older database, a node without a row and unreadable text all give an empty object, so the
// caller cannot tell them apart. Writing to an older database is an error instead, in
// merge_node_fields.
ravo::Result<Json> HubStore::node_fields(const std::string& node_id) {
  auto guard = db_.lock();
  if (!TRY(extended_locked())) return Json::object();
  auto stmt = TRY(db_.prepare("SELECT fields FROM node_fields WHERE node_id = ?1"));
  stmt.bind(1, node_id);
  if (!TRY(stmt.step())) return Json::object();
  return object_or_empty(stmt.text(0));
}

// An unknown node is a successful result holding an empty optional, which keeps it distinct from a
// database error.
ravo::Result<std::optional<std::string>> HubStore::node_network(const std::string& node_id) {
  auto guard = db_.lock();
  auto stmt = TRY(db_.prepare("SELECT network_id FROM nodes WHERE node_id = ?1"));
  stmt.bind(1, node_id);
  if (!TRY(stmt.step())) return std::optional<std::string>();
  return std::optional<std::string>(stmt.text(0));
}

ravo::Result<std::vector<std::string>> HubStore::network_member_ids(const std::string& network_id) {
  auto guard = db_.lock();
  // Ordering by rowid normally gives the order of joining, with the owner that create_network
  // inserts first. A role change in add_member updates the row in place and does not move it. An
  // unknown network gives an empty list.
  auto stmt =
      TRY(db_.prepare("SELECT user_id FROM memberships WHERE network_id = ?1 ORDER BY rowid"));
  stmt.bind(1, network_id);
  std::vector<std::string> ids;
  while (TRY(stmt.step())) ids.push_back(stmt.text(0));
  return ids;
}

}  // namespace tessiva
