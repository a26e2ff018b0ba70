// Accounts as people manage them: networks with each member's role and agent
// access, avatars, members' grants and the agent groups of a network.
#include "hub_store.h"

#include "common/uuid.h"

namespace tessiva {

namespace {

// Reads stored JSON without throwing: text that does not parse, or parses to something else such
// as "[1]", becomes null, which member_grants then reports as absent.
Json object_or_null(const std::string& text) {
  Json value = Json::parse(text, nullptr, false);
  return value.is_object() ? value : Json(nullptr);
}

// Falls back to an empty array, so a group with unreadable node_ids is still listed by
// agent_groups.
Json list_or_empty(const std::string& text) {
  Json value = Json::parse(text, nullptr, false);
  return value.is_array() ? value : Json::array();
}

}  // namespace

ravo::Result<std::vector<NetworkRow>> HubStore::network_rows(const std::string& user_id) {
  auto guard = db_.lock();
  // Tells, under the lock, whether the schema has the newer columns and tables. On an older one
  // m.agent_access would not prepare, so the literal 'granted' stands in as the fifth column and
  // the row keeps its shape. Both pieces are fixed text, so no caller data enters the SQL.
  bool extended = TRY(extended_locked());
  auto stmt =
      TRY(db_.prepare(std::string("SELECT n.network_id, n.name, n.owner_user_id, m.role, ") +
                      (extended ? "m.agent_access" : "'granted'") +
                      " FROM memberships m JOIN networks n ON n.network_id = m.network_id "
                      "WHERE m.user_id = ?1 ORDER BY n.created_at, n.rowid"));
  stmt.bind(1, user_id);
  std::vector<NetworkRow> rows;
  while (TRY(stmt.step())) {
    rows.push_back(
        NetworkRow{stmt.text(0), stmt.text(1), stmt.text(2), stmt.text(3), stmt.text(4)});
  }
  return rows;
}

// The hub role is not stored: the earliest account is the admin and everyone else a member, with
// rowid settling equal created_at values. An unknown id, or an empty table, gives "member".
ravo::Result<std::string> HubStore::hub_role(const std::string& user_id) {
  auto guard = db_.lock();
  auto stmt = TRY(db_.prepare("SELECT user_id FROM users ORDER BY created_at, rowid LIMIT 1"));
  bool first = TRY(stmt.step()) && stmt.text(0) == user_id;
  return std::string(first ? "admin" : "member");
}

// Nothing comes back in three cases: the schema predates user_meta, the user has no row there, or
// the stored avatar_url is NULL.
ravo::Result<std::optional<std::string>> HubStore::avatar_url(const std::string& user_id) {
  auto guard = db_.lock();
  if (!TRY(extended_locked())) return std::optional<std::string>();
  auto stmt = TRY(db_.prepare("SELECT avatar_url FROM user_meta WHERE user_id = ?1"));
  stmt.bind(1, user_id);
  if (!TRY(stmt.step())) return std::optional<std::string>();
  return stmt.optional_text(0);
}

ravo::Result<void> HubStore::set_avatar_url(const std::string& user_id,
                                            const std::optional<std::string>& avatar_url) {
  auto guard = db_.lock();
  // The reader can answer nothing on an older schema, but a write would be lost, so it fails
  // instead.
  if (!TRY(extended_locked())) return ravo::Error("the database predates avatars");
  auto transaction = TRY(db_.begin());
  auto stmt =
      TRY(db_.prepare("INSERT INTO user_meta (user_id, avatar_url) VALUES (?1, ?2) "
                      "ON CONFLICT (user_id) DO UPDATE SET avatar_url = excluded.avatar_url"));
  stmt.bind(1, user_id).bind(2, avatar_url);
  TRY(stmt.run());
  return transaction.commit();
}

ravo::Result<Json> HubStore::network_members(const std::string& network_id) {
  auto guard = db_.lock();
  auto stmt = TRY(db_.prepare(
      "SELECT u.user_id, u.username, u.display_name, m.role FROM memberships m "
      "JOIN users u ON u.user_id = m.user_id WHERE m.network_id = ?1 ORDER BY m.rowid"));
  stmt.bind(1, network_id);
  Json members = Json::array();
  while (TRY(stmt.step())) {
    members.push_back(Json{{"user_id", stmt.text(0)},
                           {"username", stmt.text(1)},
                           {"display_name", stmt.text(2)},
                           {"role", stmt.text(3)}});
  }
  return members;
}

ravo::Result<bool> HubStore::set_member_role(const std::string& network_id,
                                             const std::string& user_id, const std::string& role) {
  auto guard = db_.lock();
  auto transaction = TRY(db_.begin());
  auto stmt =
      TRY(db_.prepare("UPDATE memberships SET role = ?3 WHERE network_id = ?1 AND user_id = ?2"));
  stmt.bind(1, network_id).bind(2, user_id).bind(3, role);
  TRY(stmt.run());
  // sqlite3_changes counts the rows the WHERE matched, even when the role already had that value,
  // so zero means no such membership. The count belongs to the connection, so it has to be read
  // under the lock and before another write. Nothing changed on this path, so leaving without a
  // commit loses nothing.
  if (sqlite3_changes(db_.handle()) == 0) return false;
  TRY(transaction.commit());
  return true;
}

ravo::Result<bool> HubStore::remove_member(const std::string& network_id,
                                           const std::string& user_id) {
  auto guard = db_.lock();
  bool extended = TRY(extended_locked());
  auto transaction = TRY(db_.begin());
  auto stmt = TRY(db_.prepare("DELETE FROM memberships WHERE network_id = ?1 AND user_id = ?2"));
  stmt.bind(1, network_id).bind(2, user_id);
  TRY(stmt.run());
  // Checked before the second DELETE, which would replace the count: a member without grants would
  // then be reported as missing.
  if (sqlite3_changes(db_.handle()) == 0) return false;
  // member_grants is there only in the extended schema. Sharing the transaction means the
  // membership and its grants are committed as gone together.
  if (extended) {
    auto grants =
        TRY(db_.prepare("DELETE FROM member_grants WHERE network_id = ?1 AND user_id = ?2"));
    grants.bind(1, network_id).bind(2, user_id);
    TRY(grants.run());
  }
  TRY(transaction.commit());
  return true;
}

ravo::Result<void> HubStore::set_agent_access(const std::string& network_id,
                                              const std::string& user_id,
                                              const std::string& agent_access) {
  auto guard = db_.lock();
  // network_rows reports 'granted' for everybody on an older schema, so a change that cannot be
  // stored has to fail.
  if (!TRY(extended_locked())) return ravo::Error("the database predates agent access");
  auto transaction = TRY(db_.begin());
  auto stmt = TRY(db_.prepare(
      "UPDATE memberships SET agent_access = ?3 WHERE network_id = ?1 AND user_id = ?2"));
  stmt.bind(1, network_id).bind(2, user_id).bind(3, agent_access);
  TRY(stmt.run());
  return transaction.commit();
}

ravo::Result<std::optional<Json>> HubStore::member_grants(const std::string& network_id,
                                                          const std::string& user_id,
                                                          const std::string& kind) {
  auto guard = db_.lock();
  // An older schema, no row and a body that is not an object all give an empty optional; a stored
  // {} is a value and comes back as one.
  if (!TRY(extended_locked())) return std::optional<Json>();
  auto stmt = TRY(db_.prepare(
      "SELECT body FROM member_grants WHERE network_id = ?1 AND user_id = ?2 AND kind = ?3"));
  stmt.bind(1, network_id).bind(2, user_id).bind(3, kind);
  if (!TRY(stmt.step())) return std::optional<Json>();
  Json body = object_or_null(stmt.text(0));
  if (body.is_null()) return std::optional<Json>();
  return std::optional<Json>(std::move(body));
}

// One row per network, user and kind: a second call with the same three replaces the body and
// leaves the member's other kinds alone.
ravo::Result<void> HubStore::put_member_grants(const std::string& network_id,
                                               const std::string& user_id, const std::string& kind,
                                               const Json& body) {
  auto guard = db_.lock();
  if (!TRY(extended_locked())) return ravo::Error("the database predates member grants");
  auto transaction = TRY(db_.begin());
  auto stmt = TRY(db_.prepare(
      "INSERT INTO member_grants (network_id, user_id, kind, body) VALUES (?1, ?2, ?3, ?4) "
      "ON CONFLICT (network_id, user_id, kind) DO UPDATE SET body = excluded.body"));
  stmt.bind(1, network_id).bind(2, user_id).bind(3, kind).bind(4, body.dump());
  TRY(stmt.run());
  return transaction.commit();
}

ravo::Result<Json> HubStore::agent_groups(const std::string& network_id) {
  auto guard = db_.lock();
  Json groups = Json::array();
  if (!TRY(extended_locked())) return groups;
  auto stmt = TRY(db_.prepare(
      "SELECT group_id, name, node_ids FROM agent_groups WHERE network_id = ?1 ORDER BY rowid"));
  stmt.bind(1, network_id);
  while (TRY(stmt.step())) {
    groups.push_back(Json{{"group_id", stmt.text(0)},
                          {"name", stmt.text(1)},
                          {"node_ids", list_or_empty(stmt.text(2))}});
  }
  return groups;
}

ravo::Result<Json> HubStore::create_agent_group(const std::string& network_id,
                                                const std::string& name, const Json& node_ids) {
  // The id is made before the lock is taken, so a failure here touches no database state.
  std::string group_id = TRY(ravo::random_uuid_v4());
  auto guard = db_.lock();
  if (!TRY(extended_locked())) return ravo::Error("the database predates agent groups");
  auto transaction = TRY(db_.begin());
  auto stmt = TRY(db_.prepare(
      "INSERT INTO agent_groups (group_id, network_id, name, node_ids) VALUES (?1, ?2, ?3, ?4)"));
  stmt.bind(1, group_id).bind(2, network_id).bind(3, name).bind(4, node_ids.dump());
  TRY(stmt.run());
  TRY(transaction.commit());
  return Json{{"group_id", group_id}, {"name", name}, {"node_ids", node_ids}};
}

namespace {

// Shared by the three group changes below. It takes no lock, so the caller must already hold the
// database's. The SQL has to use ?1 for the network and ?2 for the group; a group id from another
// network then matches nothing and gives false.
ravo::Result<bool> update_group(Database& db, const char* sql, const std::string& network_id,
                                const std::string& group_id,
                                const std::optional<std::string>& value) {
  auto transaction = TRY(db.begin());
  auto stmt = TRY(db.prepare(sql));
  stmt.bind(1, network_id).bind(2, group_id);
  // Bound only when given: the DELETE has no ?3, and SQLite rejects a bind to a parameter the
  // statement lacks.
  if (value) stmt.bind(3, *value);
  TRY(stmt.run());
  if (sqlite3_changes(db.handle()) == 0) return false;
  TRY(transaction.commit());
  return true;
}

}  // namespace

ravo::Result<bool> HubStore::rename_agent_group(const std::string& network_id,
                                                const std::string& group_id,
                                                const std::string& name) {
  auto guard = db_.lock();
  // No group can be stored in an older schema, so the answer is the same as for an unknown id.
  if (!TRY(extended_locked())) return false;
  return update_group(db_,
                      "UPDATE agent_groups SET name = ?3 WHERE network_id = ?1 AND group_id = ?2",
                      network_id, group_id, name);
}

ravo::Result<bool> HubStore::set_agent_group_nodes(const std::string& network_id,
                                                   const std::string& group_id,
                                                   const Json& node_ids) {
  auto guard = db_.lock();
  if (!TRY(extended_locked())) return false;
  return update_group(
      db_, "UPDATE agent_groups SET node_ids = ?3 WHERE network_id = ?1 AND group_id = ?2",
      network_id, group_id, node_ids.dump());
}

ravo::Result<bool> HubStore::delete_agent_group(const std::string& network_id,
                                                const std::string& group_id) {
  auto guard = db_.lock();
  if (!TRY(extended_locked())) return false;
  return update_group(db_, "DELETE FROM agent_groups WHERE network_id = ?1 AND group_id = ?2",
                      network_id, group_id, std::nullopt);
}

ravo::Result<bool> HubStore::nodes_in_network(const std::string& network_id,
                                              const std::vector<std::string>& node_ids) {
  auto guard = db_.lock();
  // One missing node ends the search with false. An empty list gives true, and a repeated id is
  // just looked up again. The lock is held across the loop, so other users of this db_ cannot
  // change nodes between lookups.
  for (const std::string& id : node_ids) {
    auto stmt = TRY(db_.prepare("SELECT 1 FROM nodes WHERE network_id = ?1 AND node_id = ?2"));
    stmt.bind(1, network_id).bind(2, id);
    if (!TRY(stmt.step())) return false;
  }
  return true;
}

// An empty optional means the username is taken; errors are kept for failures. The account, its
// membership and the audit row are committed together, so none of them appears alone.
ravo::Result<std::optional<std::string>> HubStore::create_member_account(
    const std::string& username, const std::string& display_name, const std::string& password_hash,
    const std::string& network_id, const std::string& role) {
  std::string user_id = TRY(ravo::random_uuid_v4());
  auto guard = db_.lock();
  auto transaction = TRY(db_.begin());
  {
    // Looked up under the same lock as the insert, so two calls for one username cannot both find
    // it free. The braces end the lookup statement before the writes start.
    auto taken = TRY(db_.prepare("SELECT 1 FROM users WHERE username = ?1"));
    taken.bind(1, username);
    if (TRY(taken.step())) return std::optional<std::string>();
  }
  auto user = TRY(db_.prepare("INSERT INTO users (user_id, username, display_name, password_hash) "
                              "VALUES (?1, ?2, ?3, ?4)"));
  user.bind(1, user_id).bind(2, username).bind(3, display_name).bind(4, password_hash);
  TRY(user.run());
  auto membership =
      TRY(db_.prepare("INSERT INTO memberships (network_id, user_id, role) VALUES (?1, ?2, ?3)"));
  membership.bind(1, network_id).bind(2, user_id).bind(3, role);
  TRY(membership.run());
  auto audit =
      TRY(db_.prepare("INSERT INTO audit_log (user_id, username, action, target_type, target_id) "
                      "VALUES (?1, ?2, 'user_created', 'user', ?1)"));
  // ?1 is used twice in the statement, so the new account is both the row's user and its target.
  audit.bind(1, user_id).bind(2, username);
  TRY(audit.run());
  TRY(transaction.commit());
  return std::optional<std::string>(user_id);
}

}  // namespace tessiva
