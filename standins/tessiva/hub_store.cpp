/*
 * Runs account, token, node, session, task and daemon operations as SQL on one shared Database.
 * Each query runs while the guard from db_.lock() is held, and writers also open a transaction
 * whose commit() comes last, so a step that fails through TRY leaves the method before anything is
 * committed. Reads turn rows into structs or Json and pass stored times through json_time. Daemon
 * liveness ties several methods together: register_daemon creates the rows, record_heartbeat
 * stamps them with now_ms(), and list_sessions and list_daemons compare that stamp with
 * online_window_ms_.
 */
#include "hub_store.h"

#include "common/uuid.h"

#include <fmt/format.h>

#include <chrono>

namespace tessiva {

namespace {

// "?1, ?2, ..." for a list bound from parameter `first`.
std::string placeholders(size_t count, int first = 1) {
  // A count of 3 with first = 2 gives "?2, ?3, ?4". A count of 0 gives an empty string; the list
  // methods here return an empty array before they get that far.
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) out += ", ";
    out += fmt::format("?{}", first + static_cast<int>(i));
  }
  return out;
}

// Pairs with placeholders(): both must be given the same list size and the same `first`, or values
// land on the wrong parameters.
void bind_all(Statement& stmt, const std::vector<std::string>& values, int first = 1) {
  for (size_t i = 0; i < values.size(); ++i) stmt.bind(first + static_cast<int>(i), values[i]);
}

// Keeps an absent column visible to clients as an explicit JSON null, so it differs from an empty
// string and the key is still present.
Json optional_json(const std::optional<std::string>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace

// Milliseconds on the wall clock, not a steady one, because the value is stored in
// daemons.last_heartbeat_ms and must still be comparable after the process restarts.
int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string json_time(const std::string& sqlite_time) {
  // Only the 19-character form is rewritten. Anything else, such as a 20-character value that
  // already ends in Z, comes back unchanged, so converting twice does no harm.
  if (sqlite_time.size() != 19) return sqlite_time;
  std::string out = sqlite_time;
  // Index 10 is the space between the ten characters of the date and the time.
  out[10] = 'T';
  return out + "Z";
}

// The name check and all five inserts share one lock and one transaction, so no account is
// committed without its network, membership, audit entry and token. The password hash is stored as
// passed; no hashing happens here.
ravo::Result<std::optional<std::pair<Account, IssuedToken>>> HubStore::register_account(
    const std::string& username, const std::string& display_name,
    const std::string& password_hash) {
  using Outcome = std::optional<std::pair<Account, IssuedToken>>;
  auto guard = db_.lock();
  auto transaction = TRY(db_.begin());
  {
    // The block ends this statement's lifetime before the inserts begin.
    auto taken = TRY(db_.prepare("SELECT 1 FROM users WHERE username = ?1"));
    taken.bind(1, username);
    // A taken name is a normal outcome, not an error: the result holds an empty optional, and
    // nothing has been written yet.
    if (TRY(taken.step())) return Outcome();
  }
  // Both ids are made up front because the later inserts refer to them: the network names the user
  // as owner, and the membership names both.
  Account account{TRY(ravo::random_uuid_v4()), username, password_hash,
                  TRY(ravo::random_uuid_v4())};
  auto user = TRY(db_.prepare("INSERT INTO users (user_id, username, display_name, password_hash) "
                              "VALUES (?1, ?2, ?3, ?4)"));
  user.bind(1, account.user_id).bind(2, username).bind(3, display_name).bind(4, password_hash);
  TRY(user.run());
  // The personal network takes the username as its name, not the display name.
  auto network = TRY(
      db_.prepare("INSERT INTO networks (network_id, name, owner_user_id) VALUES (?1, ?2, ?3)"));
  network.bind(1, account.network_id).bind(2, username).bind(3, account.user_id);
  TRY(network.run());
  auto membership = TRY(
      db_.prepare("INSERT INTO memberships (network_id, user_id, role) VALUES (?1, ?2, 'owner')"));
  membership.bind(1, account.network_id).bind(2, account.user_id);
  TRY(membership.run());
  // ?1 appears twice, so the new user is recorded both as the one who acted and as the target.
  auto audit =
      TRY(db_.prepare("INSERT INTO audit_log (user_id, username, action, target_type, target_id) "
                      "VALUES (?1, ?2, 'user_registered', 'user', ?1)"));
  audit.bind(1, account.user_id).bind(2, username);
  TRY(audit.run());
  std::string token = TRY(new_api_token(TokenKind::user));
  std::string token_id = TRY(ravo::random_uuid_v4());
  // The NULL network and node make this an account-wide token. The row holds token_hash(token),
  // while the token text itself goes back to the caller in IssuedToken.
  auto row = TRY(db_.prepare(
      "INSERT INTO api_tokens (token_id, user_id, network_id, kind, name, token_hash, node_id) "
      "VALUES (?1, ?2, NULL, 'user', 'user-login', ?3, NULL)"));
  row.bind(1, token_id).bind(2, account.user_id).bind(3, token_hash(token));
  TRY(row.run());
  TRY(transaction.commit());
  return Outcome(std::make_pair(account, IssuedToken{token, token_id}));
}

ravo::Result<std::optional<Account>> HubStore::find_account(const std::string& username) {
  auto guard = db_.lock();
  // The subquery picks the oldest network the user owns, with rowid settling equal creation times.
  // It uses the same order as personal_network(), so both name the same network.
  auto stmt =
      TRY(db_.prepare("SELECT u.user_id, u.password_hash, "
                      "  (SELECT n.network_id FROM networks n WHERE n.owner_user_id = u.user_id "
                      "   ORDER BY n.created_at, n.rowid LIMIT 1) "
                      "FROM users u WHERE u.username = ?1"));
  stmt.bind(1, username);
  if (!TRY(stmt.step())) return std::optional<Account>();
  // A user who owns no network is still found; network_id is then an empty string, and callers
  // have to allow for that.
  return std::optional<Account>(
      Account{stmt.text(0), username, stmt.text(1), stmt.optional_text(2).value_or("")});
}

// The token and its id are generated before the lock is taken, so other users of the database do
// not wait for that work. The ids are not checked here against users, networks or nodes; a
// database error comes back through TRY.
ravo::Result<IssuedToken> HubStore::issue_token(const std::string& user_id, TokenKind kind,
                                                const std::optional<std::string>& network_id,
                                                const std::optional<std::string>& node_id,
                                                const std::string& name) {
  std::string token = TRY(new_api_token(kind));
  std::string token_id = TRY(ravo::random_uuid_v4());
  auto guard = db_.lock();
  auto transaction = TRY(db_.begin());
  auto row = TRY(db_.prepare(
      "INSERT INTO api_tokens (token_id, user_id, network_id, kind, name, token_hash, node_id) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"));
  row.bind(1, token_id)
      .bind(2, user_id)
      .bind(3, network_id)
      .bind(4, token_kind_name(kind))
      .bind(5, name)
      .bind(6, token_hash(token))
      .bind(7, node_id);
  TRY(row.run());
  TRY(transaction.commit());
  return IssuedToken{token, token_id};
}

// Hashes the presented token and looks for that hash, since the table holds no token text. The
// inner join also means a token whose user row is gone matches nothing.
ravo::Result<std::optional<Principal>> HubStore::authenticate(const std::string& token) {
  auto guard = db_.lock();
  auto stmt = TRY(db_.prepare(
      "SELECT t.token_id, t.user_id, u.username, u.display_name, t.kind, t.network_id, t.node_id "
      "FROM api_tokens t JOIN users u ON u.user_id = t.user_id WHERE t.token_hash = ?1"));
  stmt.bind(1, token_hash(token));
  if (!TRY(stmt.step())) return std::optional<Principal>();
  auto kind = token_kind_from_name(stmt.text(4));
  // A stored kind this build does not recognise is treated like an unknown token, so the caller
  // gets no Principal instead of one with a default kind.
  if (!kind) return std::optional<Principal>();
  return std::optional<Principal>(Principal{stmt.text(0), stmt.text(1), stmt.text(2), stmt.text(3),
                                            *kind, stmt.optional_text(5), stmt.optional_text(6)});
}

// Looks up the token's id, not its text, and does not filter by user, so it answers for tokens of
// other accounts too.
ravo::Result<bool> HubStore::token_exists(const std::string& token_id) {
  auto guard = db_.lock();
  auto stmt = TRY(db_.prepare("SELECT 1 FROM api_tokens WHERE token_id = ?1"));
  stmt.bind(1, token_id);
  return TRY(stmt.step());
}

ravo::Result<Json> HubStore::list_tokens(const std::string& user_id) {
  auto guard = db_.lock();
  auto stmt = TRY(
      db_.prepare("SELECT token_id, name, kind, network_id, node_id, created_at FROM api_tokens "
                  "WHERE user_id = ?1 ORDER BY created_at, rowid"));
  stmt.bind(1, user_id);
  Json tokens = Json::array();
  while (TRY(stmt.step())) {
    tokens.push_back(Json{{"token_id", stmt.text(0)},
                          {"name", stmt.text(1)},
                          {"kind", stmt.text(2)},
                          {"network_id", optional_json(stmt.optional_text(3))},
                          {"node_id", optional_json(stmt.optional_text(4))},
                          {"created_at", json_time(stmt.text(5))}});
  }
  return tokens;
}

ravo::Result<bool> HubStore::revoke_token(const Principal& caller, const std::string& token_id) {
  auto guard = db_.lock();
  auto transaction = TRY(db_.begin());
  // The user_id condition is the ownership check: another user's token id deletes no row and looks
  // the same to the caller as an unknown id.
  auto remove = TRY(db_.prepare("DELETE FROM api_tokens WHERE token_id = ?1 AND user_id = ?2"));
  remove.bind(1, token_id).bind(2, caller.user_id);
  TRY(remove.run());
  // sqlite3_changes reports on the latest completed insert, update or delete, so it has to be read
  // before the audit insert below. At zero nothing was removed, and the method leaves without an
  // audit entry or a commit.
  if (sqlite3_changes(db_.handle()) == 0) return false;
  auto audit =
      TRY(db_.prepare("INSERT INTO audit_log (user_id, username, action, target_type, target_id) "
                      "VALUES (?1, ?2, 'token_revoked', 'token', ?3)"));
  audit.bind(1, caller.user_id).bind(2, caller.username).bind(3, token_id);
  TRY(audit.run());
  TRY(transaction.commit());
  return true;
}

ravo::Result<std::vector<std::string>> HubStore::networks_of(const std::string& user_id) {
  auto guard = db_.lock();
  // The join supplies the creation order, oldest network first, and drops memberships whose
  // network row no longer exists.
  auto stmt = TRY(db_.prepare(
      "SELECT m.network_id FROM memberships m JOIN networks n ON n.network_id = m.network_id "
      "WHERE m.user_id = ?1 ORDER BY n.created_at, n.rowid"));
  stmt.bind(1, user_id);
  std::vector<std::string> networks;
  while (TRY(stmt.step())) networks.push_back(stmt.text(0));
  return networks;
}

ravo::Result<std::optional<std::string>> HubStore::personal_network(const std::string& user_id) {
  auto guard = db_.lock();
  auto stmt = TRY(db_.prepare(
      "SELECT network_id FROM networks WHERE owner_user_id = ?1 ORDER BY created_at, rowid "
      "LIMIT 1"));
  stmt.bind(1, user_id);
  // No row means the user owns no network, which is reported as an empty optional and not as an
  // error. Being a plain member of a network does not count here.
  if (!TRY(stmt.step())) return std::optional<std::string>();
  return std::optional<std::string>(stmt.text(0));
}

ravo::Result<bool> HubStore::network_exists(const std::string& network_id) {
  auto guard = db_.lock();
  auto stmt = TRY(db_.prepare("SELECT 1 FROM networks WHERE network_id = ?1"));
  stmt.bind(1, network_id);
  return TRY(stmt.step());
}

ravo::Result<NodeRecord> HubStore::find_or_create_node(
    const std::string& network_id, const std::string& alias,
    const std::optional<std::string>& config_path) {
  auto guard = db_.lock();
  auto transaction = TRY(db_.begin());
  // Lookup and insert stay under one lock and transaction, so two callers sharing this store
  // cannot both miss the alias and insert it twice. The lookup ignores kind, so an alias held by a
  // daemon's node returns that node.
  auto existing =
      TRY(db_.prepare("SELECT node_id FROM nodes WHERE network_id = ?1 AND alias = ?2"));
  existing.bind(1, network_id).bind(2, alias);
  if (TRY(existing.step())) {
    NodeRecord node{existing.text(0), false};
    // An absent config_path means "not given" and leaves the stored path alone; only a present
    // value overwrites it.
    if (config_path) {
      auto update = TRY(db_.prepare("UPDATE nodes SET config_path = ?1 WHERE node_id = ?2"));
      update.bind(1, config_path).bind(2, node.node_id);
      TRY(update.run());
    }
    TRY(transaction.commit());
    return node;
  }
  // created = true tells the caller that this call inserted the node; the branch above returns
  // false for one that was already there.
  NodeRecord node{TRY(ravo::random_uuid_v4()), true};
  auto insert = TRY(db_.prepare("INSERT INTO nodes (node_id, network_id, alias, kind, config_path) "
                                "VALUES (?1, ?2, ?3, 'node', ?4)"));
  insert.bind(1, node.node_id).bind(2, network_id).bind(3, alias).bind(4, config_path);
  TRY(insert.run());
  TRY(transaction.commit());
  return node;
}

ravo::Result<std::optional<std::string>> HubStore::node_alias(const std::string& node_id) {
  auto guard = db_.lock();
  auto stmt = TRY(db_.prepare("SELECT alias FROM nodes WHERE node_id = ?1"));
  stmt.bind(1, node_id);
  if (!TRY(stmt.step())) return std::optional<std::string>();
  return std::optional<std::string>(stmt.text(0));
}

ravo::Result<Json> HubStore::list_nodes(const std::vector<std::string>& networks,
                                        const std::optional<std::string>& node_id) {
  Json nodes = Json::array();
  if (networks.empty()) return nodes;
  auto guard = db_.lock();
  std::string sql = fmt::format(
      "SELECT node_id, alias, config_path, network_id, kind FROM nodes WHERE network_id IN ({})",
      placeholders(networks.size()));
  // The node id takes the first parameter after the networks. With two networks the list is ?1, ?2
  // and the node is ?3, and the same `next` is used for the text and for the bind.
  int next = static_cast<int>(networks.size()) + 1;
  if (node_id) sql += fmt::format(" AND node_id = ?{}", next);
  // Appended last because the optional node condition has to stay inside the WHERE clause.
  sql += " ORDER BY created_at, rowid";
  auto stmt = TRY(db_.prepare(sql));
  bind_all(stmt, networks);
  if (node_id) stmt.bind(next, *node_id);
  while (TRY(stmt.step())) {
    nodes.push_back(Json{{"node_id", stmt.text(0)},
                         {"alias", stmt.text(1)},
                         {"config_path", optional_json(stmt.optional_text(2))},
                         {"network_id", stmt.text(3)},
                         {"kind", stmt.text(4)}});
  }
  return nodes;
}

ravo::Result<void> HubStore::upsert_session(const SessionUpdate& update) {
  auto guard = db_.lock();
  auto transaction = TRY(db_.begin());
  // On a conflict the columns behave differently. A null version or node_id keeps the stored value
  // through COALESCE, while agent and resume_id are overwritten even with null. A row with version
  // "2" and a resume id, updated with neither, keeps "2" and loses the resume id.
  auto stmt = TRY(db_.prepare(
      "INSERT INTO sessions (network_id, alias, agent, status, version, resume_id, node_id, "
      "last_seen) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, datetime('now')) "
      "ON CONFLICT (network_id, alias) DO UPDATE SET agent = excluded.agent, "
      "status = excluded.status, version = COALESCE(excluded.version, sessions.version), "
      "resume_id = excluded.resume_id, node_id = COALESCE(excluded.node_id, sessions.node_id), "
      "last_seen = excluded.last_seen"));
  stmt.bind(1, update.network_id)
      .bind(2, update.alias)
      .bind(3, update.agent)
      .bind(4, update.status)
      .bind(5, update.version)
      .bind(6, update.resume_id)
      .bind(7, update.node_id);
  TRY(stmt.run());
  return transaction.commit();
}

ravo::Result<Json> HubStore::list_sessions(const std::vector<std::string>& networks) {
  Json sessions = Json::array();
  if (networks.empty()) return sessions;
  auto guard = db_.lock();
  // The guard is already held at this point, and the answer decides whether session_fields may be
  // named in the query at all.
  bool extended = TRY(extended_locked());
  // A daemon's status is its heartbeat's freshness at the time of reading.
  auto stmt = TRY(db_.prepare(fmt::format(
      "SELECT s.alias, s.status, s.version, s.agent, s.resume_id, s.network_id, s.node_id, "
      "s.last_seen, d.last_heartbeat_ms, d.stopping, d.daemon_node_id, d.hostname, {} "
      "FROM sessions s LEFT JOIN daemons d ON d.network_id = s.network_id AND d.name = s.alias "
      "  AND s.agent = 'daemon' {} "
      "WHERE s.network_id IN ({}) ORDER BY s.network_id, s.alias",
      extended ? "f.fields" : "NULL",
      extended ? "LEFT JOIN session_fields f ON f.network_id = s.network_id AND f.alias = s.alias"
               : "",
      placeholders(networks.size()))));
  bind_all(stmt, networks);
  // Read once, so all rows of one listing are judged against the same instant.
  int64_t now = now_ms();
  while (TRY(stmt.step())) {
    std::string status = stmt.text(1);
    // Column 10 is the daemon's id, non-null only when the left join matched. Other sessions keep
    // their stored status, even if a daemon has the same name, because the join also requires
    // agent = 'daemon'.
    if (stmt.optional_text(10)) {
      auto beat = stmt.optional_integer(8);
      // The window is inclusive: with 30000 ms, a beat 30000 ms old is online and one 30001 ms old
      // is offline. A daemon that has never sent a beat, or that announced it is stopping, is
      // offline whatever the window.
      bool fresh = beat && now - *beat <= online_window_ms_ && stmt.integer(9) == 0;
      status = fresh ? "online" : "offline";
    }
    std::string seen = json_time(stmt.text(7));
    Json row{{"alias", stmt.text(0)},
             {"status", status},
             {"version", optional_json(stmt.optional_text(2))},
             {"agent", optional_json(stmt.optional_text(3))},
             {"resume_id", optional_json(stmt.optional_text(4))},
             {"network_id", stmt.text(5)},
             {"node_id", optional_json(stmt.optional_text(6))},
             {"last_seen", seen},
             {"updated_at", seen},
             {"role", nullptr},
             {"hostname", optional_json(stmt.optional_text(11))},
             {"os_user", nullptr},
             {"external_schedules", Json::array()}};
    // Without the extended tables the query selects a literal NULL here, so column 12 exists in
    // both forms and this block is skipped.
    if (auto fields = stmt.optional_text(12)) {
      // With exceptions turned off, malformed text parses to a discarded value, which is not an
      // object, so the row is listed without extras and the listing does not fail.
      Json extra = Json::parse(*fields, nullptr, false);
      if (extra.is_object()) {
        // Merged after the defaults, so a stored field replaces a key of the same name, including
        // the null role and os_user and even the computed status.
        for (auto& [key, value] : extra.items()) row[key] = value;
      }
    }
    sessions.push_back(std::move(row));
  }
  return sessions;
}

ravo::Result<TaskRecord> HubStore::add_task(const std::string& network_id,
                                            const std::string& to_name,
                                            const std::string& from_name,
                                            const std::string& content,
                                            const std::string& priority) {
  std::string task_id = TRY(ravo::random_uuid_v4());
  auto guard = db_.lock();
  auto transaction = TRY(db_.begin());
  // status and created_at are not in the insert, so the database fills them in; RETURNING reads
  // back exactly what was stored without a second query.
  auto stmt = TRY(
      db_.prepare("INSERT INTO tasks (task_id, network_id, to_name, from_name, content, priority) "
                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6) RETURNING status, created_at"));
  stmt.bind(1, task_id)
      .bind(2, network_id)
      .bind(3, to_name)
      .bind(4, from_name)
      .bind(5, content)
      .bind(6, priority);
  if (!TRY(stmt.step())) return ravo::Error("task insert returned nothing");
  TaskRecord task{task_id, network_id, to_name,      from_name,
                  content, priority,   stmt.text(0), json_time(stmt.text(1))};
  // Runs only after the returned columns have been copied into `task`, because SQLite column
  // values do not outlast the next step or reset of their statement.
  TRY(stmt.run());
  TRY(transaction.commit());
  return task;
}

ravo::Result<Json> HubStore::list_tasks(const std::string& network_id) {
  auto guard = db_.lock();
  // Newest first, with rowid ordering tasks that share a creation time. Beyond 1000 tasks the
  // oldest are left out, with no sign of it in the result.
  auto stmt = TRY(db_.prepare(
      "SELECT task_id, network_id, to_name, from_name, content, priority, status, created_at "
      "FROM tasks WHERE network_id = ?1 ORDER BY created_at DESC, rowid DESC LIMIT 1000"));
  stmt.bind(1, network_id);
  Json tasks = Json::array();
  while (TRY(stmt.step())) {
    tasks.push_back(Json{{"task_id", stmt.text(0)},
                         {"network_id", stmt.text(1)},
                         {"to_name", stmt.text(2)},
                         {"from_name", stmt.text(3)},
                         {"content", stmt.text(4)},
                         {"priority", stmt.text(5)},
                         {"status", stmt.text(6)},
                         {"created_at", json_time(stmt.text(7))}});
  }
  return tasks;
}

// One new id serves as the nodes key, the daemons key and the node_id of the token and the
// session. That shared id is what lets a later registration find and remove the old rows.
ravo::Result<std::pair<std::string, IssuedToken>> HubStore::register_daemon(
    const DaemonRegistration& registration) {
  std::string daemon_id = TRY(ravo::random_uuid_v4());
  std::string token = TRY(new_api_token(TokenKind::daemon));
  std::string token_id = TRY(ravo::random_uuid_v4());
  auto guard = db_.lock();
  auto transaction = TRY(db_.begin());
  {
    auto old =
        TRY(db_.prepare("SELECT daemon_node_id FROM daemons WHERE network_id = ?1 AND name = ?2"));
    old.bind(1, registration.network_id).bind(2, registration.name);
    if (TRY(old.step())) {
      // Copied out before the deletes, since they remove the row it was read from.
      std::string old_id = old.text(0);
      for (const char* sql :
           {"DELETE FROM api_tokens WHERE node_id = ?1", "DELETE FROM nodes WHERE node_id = ?1",
            "DELETE FROM daemons WHERE daemon_node_id = ?1"}) {
        auto remove = TRY(db_.prepare(sql));
        remove.bind(1, old_id);
        TRY(remove.run());
      }
    }
    // A plain node of the same alias would clash with the daemon's node.
    auto clash = TRY(
        db_.prepare("DELETE FROM nodes WHERE network_id = ?1 AND alias = ?2 AND kind = 'daemon'"));
    clash.bind(1, registration.network_id).bind(2, registration.name);
    TRY(clash.run());
  }
  auto node = TRY(db_.prepare("INSERT INTO nodes (node_id, network_id, alias, kind, config_path) "
                              "VALUES (?1, ?2, ?3, 'daemon', ?4)"));
  node.bind(1, daemon_id)
      .bind(2, registration.network_id)
      .bind(3, registration.name)
      .bind(4, registration.config_path);
  TRY(node.run());
  auto daemon = TRY(db_.prepare(
      "INSERT INTO daemons (daemon_node_id, network_id, user_id, name, hostname, version) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
  daemon.bind(1, daemon_id)
      .bind(2, registration.network_id)
      .bind(3, registration.user_id)
      .bind(4, registration.name)
      .bind(5, registration.hostname)
      .bind(6, registration.version);
  TRY(daemon.run());
  // The token is bound to the daemon's network and node, unlike a login token. A daemon named
  // "build" gets the token name "daemon:build".
  auto row = TRY(db_.prepare(
      "INSERT INTO api_tokens (token_id, user_id, network_id, kind, name, token_hash, node_id) "
      "VALUES (?1, ?2, ?3, 'daemon', ?4, ?5, ?6)"));
  row.bind(1, token_id)
      .bind(2, registration.user_id)
      .bind(3, registration.network_id)
      .bind(4, "daemon:" + registration.name)
      .bind(5, token_hash(token))
      .bind(6, daemon_id);
  TRY(row.run());
  // The session is keyed by network and alias, so a replaced daemon's row is taken over, not
  // duplicated. It starts offline until a heartbeat arrives, and a null version clears the old
  // one, unlike in upsert_session().
  auto session = TRY(db_.prepare(
      "INSERT INTO sessions (network_id, alias, agent, status, version, node_id) "
      "VALUES (?1, ?2, 'daemon', 'offline', ?3, ?4) ON CONFLICT (network_id, alias) DO UPDATE "
      "SET agent = 'daemon', status = 'offline', version = excluded.version, "
      "node_id = excluded.node_id, last_seen = datetime('now')"));
  session.bind(1, registration.network_id)
      .bind(2, registration.name)
      .bind(3, registration.version)
      .bind(4, daemon_id);
  TRY(session.run());
  TRY(transaction.commit());
  return std::make_pair(daemon_id, IssuedToken{token, token_id});
}

ravo::Result<void> HubStore::record_heartbeat(const Principal& daemon, const Heartbeat& beat) {
  auto guard = db_.lock();
  auto transaction = TRY(db_.begin());
  // A beat may leave out version, can_create_nodes or blocked_reason, and COALESCE then keeps the
  // stored values. pid and stopping are replaced each time, so a beat without a pid clears it.
  auto stmt = TRY(db_.prepare(
      "UPDATE daemons SET version = COALESCE(?2, version), pid = ?3, "
      "can_create_nodes = COALESCE(?4, can_create_nodes), "
      "blocked_reason = COALESCE(?5, blocked_reason), last_heartbeat_ms = ?6, stopping = ?7 "
      "WHERE daemon_node_id = ?1 RETURNING network_id, name, version"));
  stmt.bind(1, beat.daemon_node_id).bind(2, beat.version);
  if (beat.pid)
    stmt.bind(3, *beat.pid);
  else
    stmt.bind_null(3);
  if (beat.can_create_nodes)
    stmt.bind(4, int64_t{*beat.can_create_nodes ? 1 : 0});
  else
    stmt.bind_null(4);
  // The stamp comes from the Hub's clock, so a daemon whose own clock is wrong is still judged
  // correctly against the online window.
  stmt.bind(5, beat.blocked_reason).bind(6, now_ms()).bind(7, int64_t{beat.stopping ? 1 : 0});
  // The update returns a row only if the id matched, so no row means the daemon was never
  // registered or has since been replaced.
  if (!TRY(stmt.step())) return ravo::Error("unknown daemon");
  // Built from the returned columns, so the version is the merged one. If the beat omitted it and
  // "1.4" was stored, the session gets "1.4", and the plain overwrite in the upsert below does not
  // erase it.
  SessionUpdate session{
      stmt.text(0),          stmt.text(1), "daemon",           beat.stopping ? "offline" : "online",
      stmt.optional_text(2), std::nullopt, beat.daemon_node_id};
  TRY(stmt.run());
  auto upsert = TRY(db_.prepare(
      "INSERT INTO sessions (network_id, alias, agent, status, version, node_id, last_seen) "
      "VALUES (?1, ?2, 'daemon', ?3, ?4, ?5, datetime('now')) ON CONFLICT (network_id, alias) "
      "DO UPDATE SET agent = 'daemon', status = excluded.status, version = excluded.version, "
      "node_id = excluded.node_id, last_seen = excluded.last_seen"));
  upsert.bind(1, session.network_id)
      .bind(2, session.alias)
      .bind(3, session.status)
      .bind(4, session.version)
      .bind(5, session.node_id);
  TRY(upsert.run());
  return transaction.commit();
}

ravo::Result<Json> HubStore::list_daemons(const std::vector<std::string>& networks) {
  Json daemons = Json::array();
  if (networks.empty()) return daemons;
  auto guard = db_.lock();
  auto stmt = TRY(db_.prepare(fmt::format(
      "SELECT daemon_node_id, name, network_id, hostname, can_create_nodes, blocked_reason, "
      "version, last_heartbeat_ms, stopping FROM daemons WHERE network_id IN ({}) "
      "ORDER BY rowid",
      placeholders(networks.size()))));
  bind_all(stmt, networks);
  int64_t now = now_ms();
  while (TRY(stmt.step())) {
    auto beat = stmt.optional_integer(7);
    // The same test as in list_sessions(); change both together, or the two listings will disagree
    // about one daemon.
    bool online = beat && now - *beat <= online_window_ms_ && stmt.integer(8) == 0;
    Json daemon{{"daemon_node_id", stmt.text(0)},
                {"name", stmt.text(1)},
                {"network_id", stmt.text(2)},
                {"hostname", optional_json(stmt.optional_text(3))},
                {"online", online}};
    // The key is left out while the daemon has not reported the ability, so clients can tell
    // unknown from false.
    if (auto can = stmt.optional_integer(4)) daemon["can_create_nodes"] = *can != 0;
    daemon["create_nodes_blocked_reason"] = stmt.text(5);
    daemon["version"] = optional_json(stmt.optional_text(6));
    Json last = nullptr;
    if (beat) {
      // Integer division drops the milliseconds: 61999 ms becomes 61 s, shown as 00:01:01.
      time_t seconds = static_cast<time_t>(*beat / 1000);
      tm parts{};
      // gmtime_r converts to UTC, which the trailing Z promises, and fills the caller's own struct
      // where gmtime would use a shared one.
      gmtime_r(&seconds, &parts);
      // tm counts years from 1900 and months from 0, hence the two offsets. A daemon without a
      // beat skips this block and reports null.
      last = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", parts.tm_year + 1900,
                         parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min,
                         parts.tm_sec);
    }
    daemon["last_heartbeat_at"] = last;
    daemons.push_back(std::move(daemon));
  }
  return daemons;
}

}  // namespace tessiva
