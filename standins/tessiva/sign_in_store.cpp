// What a sign-in leaves beside its token: the client that holds it, when it
// was last used, the change-password flag, password changes that end every
// other sign-in, and the uploaded avatars.
#include "hub_store.h"

#include "common/uuid.h"

namespace tessiva {

namespace {

// An SQL expression, not a value: it is spliced into the statement text, so SQLite reads the clock
// when the statement runs. Its %f writes seconds with three decimals, as in
// 2026-01-03T00:00:00.000Z, and the fixed width lets touch_token compare such times as plain text.
constexpr const char* kIsoNow = "strftime('%Y-%m-%dT%H:%M:%fZ', 'now')";

// An absent value becomes a JSON null, so the key stays in the reply.
Json optional_json(const std::optional<std::string>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// Removes the bookkeeping of the user's user-kind tokens that `filter`
// (an SQL condition on api_tokens, ?1 = user id, ?2 = token id) selects,
// then the tokens. Returns how many went.
ravo::Result<int64_t> delete_user_tokens(Database& db, const std::string& user_id,
                                         const std::string& token_id, const std::string& filter) {
  // The filter goes into the SQL text as it stands, so callers pass fixed conditions and hand the
  // token id over as ?2. Testing the kind here keeps a user's node tokens out of every caller's
  // reach. The two deletes open no transaction of their own; each caller begins one first.
  std::string where = "user_id = ?1 AND kind = 'user' AND " + filter;
  // The bookkeeping has to go first: the subquery finds its rows through api_tokens, and once the
  // tokens were deleted it would select nothing.
  auto meta = TRY(db.prepare("DELETE FROM token_meta WHERE token_id IN "
                             "(SELECT token_id FROM api_tokens WHERE " +
                             where + ")"));
  meta.bind(1, user_id).bind(2, token_id);
  TRY(meta.run());
  auto tokens = TRY(db.prepare("DELETE FROM api_tokens WHERE " + where));
  tokens.bind(1, user_id).bind(2, token_id);
  TRY(tokens.run());
  // sqlite3_changes counts the rows of the latest finished statement, so this is the number of
  // tokens without the token_meta rows. Another write placed in between would change the answer.
  return static_cast<int64_t>(sqlite3_changes(db.handle()));
}

// A new row counts as used now. If the token already has a row, the label and agent are replaced
// but last_used_at is kept, because the conflict clause does not set it.
ravo::Result<void> insert_token_meta(Database& db, const std::string& token_id,
                                     const std::optional<std::string>& client_label,
                                     const std::string& user_agent) {
  auto stmt = TRY(db.prepare(std::string("INSERT INTO token_meta (token_id, client_label, "
                                         "user_agent, last_used_at) VALUES (?1, ?2, ?3, ") +
                             kIsoNow +
                             ") ON CONFLICT (token_id) DO UPDATE SET client_label = "
                             "excluded.client_label, user_agent = excluded.user_agent"));
  stmt.bind(1, token_id).bind(2, client_label).bind(3, user_agent);
  return stmt.run();
}

}  // namespace

ravo::Result<void> HubStore::note_token_client(const std::string& token_id,
                                               const std::optional<std::string>& client_label,
                                               const std::string& user_agent) {
  // The guard is taken before extended_locked() and held until the insert is done. A database that
  // is not extended keeps no client data, and that counts as success.
  auto guard = db_.lock();
  if (!TRY(extended_locked())) return ravo::ok();
  return insert_token_meta(db_, token_id, client_label, user_agent);
}

// Records a use unless one was recorded less than min_age_s seconds ago, so frequent requests cost
// a read and not a write each. With 60 the modifier is "-60 seconds": a use 59 seconds old returns
// early, one 61 seconds old is overwritten.
ravo::Result<void> HubStore::touch_token(const std::string& token_id, int64_t min_age_s) {
  auto guard = db_.lock();
  if (!TRY(extended_locked())) return ravo::ok();
  std::string age = "-" + std::to_string(min_age_s) + " seconds";
  // Both sides of the comparison have the same ISO layout, so text order is time order. A missing
  // row or a null last_used_at yields no result here and falls through to the write.
  auto fresh = TRY(
      db_.prepare("SELECT 1 FROM token_meta WHERE token_id = ?1 AND last_used_at IS NOT NULL AND "
                  "last_used_at > strftime('%Y-%m-%dT%H:%M:%fZ', 'now', ?2)"));
  fresh.bind(1, token_id).bind(2, age);
  if (TRY(fresh.step())) return ravo::ok();
  // The insert serves tokens that have no token_meta row yet. For the others the update sets
  // last_used_at alone, which leaves the label and agent from the sign-in in place.
  auto stmt = TRY(db_.prepare(std::string("INSERT INTO token_meta (token_id, last_used_at) "
                                          "VALUES (?1, ") +
                              kIsoNow +
                              ") ON CONFLICT (token_id) DO UPDATE SET last_used_at = "
                              "excluded.last_used_at"));
  stmt.bind(1, token_id);
  return stmt.run();
}

// A user without a user_meta row, or a database that is not extended, reads as false.
ravo::Result<bool> HubStore::must_change_password(const std::string& user_id) {
  auto guard = db_.lock();
  if (!TRY(extended_locked())) return false;
  auto stmt = TRY(db_.prepare("SELECT must_change_password FROM user_meta WHERE user_id = ?1"));
  stmt.bind(1, user_id);
  return TRY(stmt.step()) && stmt.integer(0) != 0;
}

// The upsert creates the user_meta row on first use and otherwise changes just this flag, so an
// avatar_url in the same row survives.
ravo::Result<void> HubStore::set_must_change_password(const std::string& user_id, bool value) {
  auto guard = db_.lock();
  if (!TRY(extended_locked())) return ravo::ok();
  auto stmt = TRY(db_.prepare(
      "INSERT INTO user_meta (user_id, must_change_password) VALUES (?1, ?2) "
      "ON CONFLICT (user_id) DO UPDATE SET must_change_password = excluded.must_change_password"));
  stmt.bind(1, user_id).bind(2, static_cast<int64_t>(value ? 1 : 0));
  return stmt.run();
}

// An empty optional means there is no such user, which callers can tell apart from a database
// error. It reads the users table alone and so does not ask extended_locked().
ravo::Result<std::optional<std::string>> HubStore::password_hash(const std::string& user_id) {
  auto guard = db_.lock();
  auto stmt = TRY(db_.prepare("SELECT password_hash FROM users WHERE user_id = ?1"));
  stmt.bind(1, user_id);
  if (!TRY(stmt.step())) return std::optional<std::string>();
  return std::optional<std::string>(stmt.text(0));
}

ravo::Result<HubStore::PasswordChange> HubStore::change_password(const Principal& caller,
                                                                 const std::string& new_hash,
                                                                 const std::string& user_agent) {
  // The token and its id are made before the lock is taken, so a failure here leaves the database
  // untouched.
  std::string token = TRY(new_api_token(TokenKind::user));
  std::string token_id = TRY(ravo::random_uuid_v4());
  auto guard = db_.lock();
  // Here an older database is an error and not a silent success: the steps below need user_meta
  // and token_meta, and the caller expects a new token back.
  if (!TRY(extended_locked())) return ravo::Error("the database predates password changes");
  // Everything up to commit belongs together. A TRY that fails on the way returns before the
  // commit, so a user cannot end up with a new password but no valid token.
  auto transaction = TRY(db_.begin());
  // The new token belongs to the same client as the one that asked.
  auto label = TRY(db_.prepare("SELECT client_label FROM token_meta WHERE token_id = ?1"));
  label.bind(1, caller.token_id);
  // The label has to be read before delete_user_tokens removes the caller's token_meta row. It
  // stays empty if the caller's token has no row or no label.
  std::optional<std::string> client_label;
  if (TRY(label.step())) client_label = label.optional_text(0);
  auto update = TRY(db_.prepare(
      "UPDATE users SET password_hash = ?2, updated_at = datetime('now') WHERE user_id = ?1"));
  update.bind(1, caller.user_id).bind(2, new_hash);
  TRY(update.run());
  auto flag =
      TRY(db_.prepare("INSERT INTO user_meta (user_id, must_change_password) VALUES (?1, 0) "
                      "ON CONFLICT (user_id) DO UPDATE SET must_change_password = 0"));
  flag.bind(1, caller.user_id);
  TRY(flag.run());
  // The filter "1" is true for each row, so all the user's sign-ins go, the caller's included.
  // This must come before the new token is inserted, or that one would be deleted too. A user with
  // two sign-ins gets revoked = 2.
  int64_t revoked = TRY(delete_user_tokens(db_, caller.user_id, "", "1"));
  // The row stores token_hash(token); the token itself leaves this method through the returned
  // IssuedToken.
  auto row = TRY(
      db_.prepare("INSERT INTO api_tokens (token_id, user_id, network_id, kind, name, token_hash) "
                  "VALUES (?1, ?2, NULL, 'user', 'user-login', ?3)"));
  row.bind(1, token_id).bind(2, caller.user_id).bind(3, token_hash(token));
  TRY(row.run());
  TRY(insert_token_meta(db_, token_id, client_label, user_agent));
  // Here ?1 fills both user_id and target_id, since users change their own password. The entry
  // shares the transaction, so it is written exactly when the change is.
  auto audit =
      TRY(db_.prepare("INSERT INTO audit_log (user_id, username, action, target_type, target_id) "
                      "VALUES (?1, ?2, 'password_changed', 'user', ?1)"));
  audit.bind(1, caller.user_id).bind(2, caller.username);
  TRY(audit.run());
  TRY(transaction.commit());
  return PasswordChange{IssuedToken{token, token_id}, revoked};
}

ravo::Result<Json> HubStore::list_login_sessions(const Principal& caller) {
  auto guard = db_.lock();
  bool extended = TRY(extended_locked());
  // Both forms of the query yield six columns in the same order, with NULLs standing in on an
  // older database, so the loop below reads either one. The LEFT JOIN keeps tokens that have no
  // token_meta row, and rowid settles the order of equal created_at values.
  auto stmt =
      TRY(db_.prepare(std::string("SELECT t.token_id, t.name, t.created_at, ") +
                      (extended ? "m.last_used_at, m.client_label, m.user_agent FROM api_tokens t "
                                  "LEFT JOIN token_meta m ON m.token_id = t.token_id "
                                : "NULL, NULL, NULL FROM api_tokens t ") +
                      "WHERE t.user_id = ?1 AND t.kind = 'user' ORDER BY t.created_at, t.rowid"));
  stmt.bind(1, caller.user_id);
  Json sessions = Json::array();
  while (TRY(stmt.step())) {
    std::string token_id = stmt.text(0);
    sessions.push_back(Json{{"token_id", token_id},
                            {"name", stmt.text(1)},
                            {"created_at", json_time(stmt.text(2))},
                            {"last_used_at", optional_json(stmt.optional_text(3))},
                            {"client_label", optional_json(stmt.optional_text(4))},
                            {"user_agent", optional_json(stmt.optional_text(5))},
                            {"is_current", token_id == caller.token_id}});
  }
  return sessions;
}

// False covers an unknown id, another user's token and a node token alike, because the delete
// matches on user and kind. Callers may pass their own token id and so sign themselves out.
ravo::Result<bool> HubStore::revoke_login_session(const Principal& caller,
                                                  const std::string& token_id) {
  auto guard = db_.lock();
  auto transaction = TRY(db_.begin());
  int64_t removed = TRY(delete_user_tokens(db_, caller.user_id, token_id, "token_id = ?2"));
  // Nothing was deleted, so the transaction is left without a commit.
  if (removed == 0) return false;
  TRY(transaction.commit());
  return true;
}

ravo::Result<int64_t> HubStore::revoke_other_login_sessions(const Principal& caller) {
  auto guard = db_.lock();
  auto transaction = TRY(db_.begin());
  // The <> keeps the caller's own token. Having no other sign-ins is a success with 0.
  int64_t removed = TRY(delete_user_tokens(db_, caller.user_id, caller.token_id, "token_id <> ?2"));
  TRY(transaction.commit());
  return removed;
}

ravo::Result<bool> HubStore::set_token_times(const Principal& caller, const std::string& token_id,
                                             const std::optional<std::string>& created_at,
                                             const std::optional<std::string>& last_used_at) {
  auto guard = db_.lock();
  if (!TRY(extended_locked())) return false;
  // One query normalises both times and checks that the caller owns the token. SQLite turns
  // "2026-01-02T03:04:05Z" into "2026-01-02 03:04:05" for created_at, and text it cannot read,
  // such as "yesterday", into NULL.
  auto parsed = TRY(db_.prepare("SELECT datetime(?1), strftime('%Y-%m-%dT%H:%M:%fZ', ?2), "
                                "(SELECT 1 FROM api_tokens WHERE token_id = ?3 AND user_id = ?4)"));
  parsed.bind(1, created_at).bind(2, last_used_at).bind(3, token_id).bind(4, caller.user_id);
  // A SELECT without FROM yields one row whatever the values are, so the returned flag needs no
  // check.
  TRY(parsed.step());
  if (parsed.optional_integer(2) != 1) return false;
  auto created = parsed.optional_text(0);
  auto used = parsed.optional_text(1);
  // NULL comes back both for a time that was not given and for one that could not be read.
  // Comparing with the arguments separates the two, and a bad time is refused before either table
  // is written.
  if ((created_at && !created) || (last_used_at && !used)) return false;
  // Both times change together or not at all; a time that was not given is left as it is.
  auto transaction = TRY(db_.begin());
  if (created) {
    auto stmt = TRY(db_.prepare("UPDATE api_tokens SET created_at = ?2 WHERE token_id = ?1"));
    stmt.bind(1, token_id).bind(2, *created);
    TRY(stmt.run());
  }
  if (used) {
    auto stmt = TRY(
        db_.prepare("INSERT INTO token_meta (token_id, last_used_at) VALUES (?1, ?2) "
                    "ON CONFLICT (token_id) DO UPDATE SET last_used_at = excluded.last_used_at"));
    stmt.bind(1, token_id).bind(2, *used);
    TRY(stmt.run());
  }
  TRY(transaction.commit());
  return true;
}

// A user and version pair that is already stored keeps its bytes, so a changed picture needs a new
// version.
ravo::Result<void> HubStore::put_avatar_png(const std::string& user_id, const std::string& version,
                                            const std::string& png) {
  auto guard = db_.lock();
  if (!TRY(extended_locked())) return ravo::Error("the database predates avatars");
  auto transaction = TRY(db_.begin());
  auto stmt =
      TRY(db_.prepare("INSERT INTO user_avatars (user_id, version, png) VALUES (?1, ?2, ?3) "
                      "ON CONFLICT (user_id, version) DO NOTHING"));
  stmt.bind(1, user_id).bind(2, version).bind_blob(3, png);
  TRY(stmt.run());
  // The address is updated even when the picture was already there, so uploading an earlier
  // version again makes it current. User u1 with version v1 gets /api/users/u1/avatar/v1.png.
  auto meta =
      TRY(db_.prepare("INSERT INTO user_meta (user_id, avatar_url) VALUES (?1, ?2) "
                      "ON CONFLICT (user_id) DO UPDATE SET avatar_url = excluded.avatar_url"));
  meta.bind(1, user_id).bind(2, "/api/users/" + user_id + "/avatar/" + version + ".png");
  TRY(meta.run());
  return transaction.commit();
}

// An empty optional stands for an unknown user, an unknown version or a database without avatars.
ravo::Result<std::optional<std::string>> HubStore::avatar_png(const std::string& user_id,
                                                              const std::string& version) {
  auto guard = db_.lock();
  if (!TRY(extended_locked())) return std::optional<std::string>();
  auto stmt = TRY(db_.prepare("SELECT png FROM user_avatars WHERE user_id = ?1 AND version = ?2"));
  stmt.bind(1, user_id).bind(2, version);
  if (!TRY(stmt.step())) return std::optional<std::string>();
  return std::optional<std::string>(stmt.blob(0));
}

}  // namespace tessiva
