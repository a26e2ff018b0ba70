// Node settings' side tables: the lifecycle audit the setting writes leave,
// machine names chosen per account, and people's grants per network.
#include "hub_store.h"

namespace tessiva {

// The INSERT names neither id nor at, yet list_node_audit sorts by the one and returns the other,
// so the table itself has to fill both.
ravo::Result<void> HubStore::add_node_audit(const std::string& network_id,
                                            const std::string& node_id, const std::string& action,
                                            const std::string& actor) {
  auto guard = db_.lock();
  auto transaction = TRY(db_.begin());
  auto stmt = TRY(db_.prepare(
      "INSERT INTO node_audit (network_id, node_id, action, actor) VALUES (?1, ?2, ?3, ?4)"));
  stmt.bind(1, network_id).bind(2, node_id).bind(3, action).bind(4, actor);
  TRY(stmt.run());
  return transaction.commit();
}

// Newest first, by falling id, so entries that share a timestamp still keep their order. Without a
// node_id, ?2 is NULL and the whole network's audits come back; with one, just that node's. SQLite
// takes a negative limit as no limit, so the range is the caller's to set.
ravo::Result<Json> HubStore::list_node_audit(const std::string& network_id,
                                             const std::optional<std::string>& node_id,
                                             int64_t limit) {
  auto guard = db_.lock();
  auto stmt =
      TRY(db_.prepare("SELECT node_id, action, actor, at FROM node_audit WHERE network_id = ?1 "
                      "AND (?2 IS NULL OR node_id = ?2) ORDER BY id DESC LIMIT ?3"));
  stmt.bind(1, network_id).bind(2, node_id).bind(3, limit);
  Json audits = Json::array();
  while (TRY(stmt.step())) {
    audits.push_back(Json{{"node_id", stmt.text(0)},
                          {"action", stmt.text(1)},
                          {"actor", stmt.text(2)},
                          {"at", stmt.text(3)}});
  }
  return audits;
}

ravo::Result<Json> HubStore::machine(const std::string& user_id, const std::string& hostname) {
  auto guard = db_.lock();
  auto stmt = TRY(
      db_.prepare("SELECT alias, updated_at FROM machines WHERE user_id = ?1 AND hostname = ?2"));
  stmt.bind(1, user_id).bind(2, hostname);
  // No row gives null for both fields. A row whose alias was cleared gives a null alias with its
  // updated_at, so a caller can tell a name never set from one taken away.
  if (!TRY(stmt.step())) return Json{{"alias", nullptr}, {"updated_at", nullptr}};
  auto alias = stmt.optional_text(0);
  return Json{{"alias", alias ? Json(*alias) : Json(nullptr)}, {"updated_at", stmt.text(1)}};
}

ravo::Result<Json> HubStore::put_machine(const std::string& user_id, const std::string& hostname,
                                         const std::optional<std::string>& alias) {
  {
    // The block lets go of the lock before machine(), which takes it itself. Reading the row back
    // is how the reply gets the updated_at the database holds.
    auto guard = db_.lock();
    auto transaction = TRY(db_.begin());
    auto stmt =
        TRY(db_.prepare("INSERT INTO machines (user_id, hostname, alias) VALUES (?1, ?2, ?3) "
                        "ON CONFLICT (user_id, hostname) DO UPDATE SET alias = excluded.alias, "
                        "updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')"));
    stmt.bind(1, user_id).bind(2, hostname).bind(3, alias);
    TRY(stmt.run());
    TRY(transaction.commit());
  }
  return machine(user_id, hostname);
}

ravo::Result<Json> HubStore::user_grants(const std::string& user_id,
                                         const std::string& network_id) {
  auto guard = db_.lock();
  auto stmt =
      TRY(db_.prepare("SELECT grants FROM user_grants WHERE user_id = ?1 AND network_id = ?2"));
  stmt.bind(1, user_id).bind(2, network_id);
  if (!TRY(stmt.step())) return Json::array();
  // No row, text that is not JSON and JSON that is not an array all read as no grants: parse is
  // told not to throw and returns a discarded value, which is_array() rejects.
  Json grants = Json::parse(stmt.text(0), nullptr, false);
  return grants.is_array() ? grants : Json::array();
}

// The new list replaces the stored one whole, so to add a grant the caller passes the old ones
// too.
ravo::Result<void> HubStore::put_user_grants(const std::string& user_id,
                                             const std::string& network_id, const Json& grants) {
  auto guard = db_.lock();
  auto transaction = TRY(db_.begin());
  auto stmt =
      TRY(db_.prepare("INSERT INTO user_grants (user_id, network_id, grants) VALUES (?1, ?2, ?3) "
                      "ON CONFLICT (user_id, network_id) DO UPDATE SET grants = excluded.grants"));
  stmt.bind(1, user_id).bind(2, network_id).bind(3, grants.dump());
  TRY(stmt.run());
  return transaction.commit();
}

}  // namespace tessiva
