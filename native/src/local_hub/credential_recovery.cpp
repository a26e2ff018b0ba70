/*
 * Resets the local admin's password directly in the Hub's SQLite database and stores the new one
 * in the keychain. The recovery makes a backup, finds the user and changes the rows in one
 * transaction, using small wrappers that turn SQLite codes into Error values for TRY to pass up.
 * The keychain is written last, so a failed database change leaves it untouched. If only that last
 * write fails, its error is returned with the new hash already committed, and another run starts
 * over with a new password.
 */
#include "local_hub/credential_recovery.h"

#include "common/password_hash.h"
#include "local_hub/admin_password.h"
#include "local_hub/local_admin_bootstrap.h"
#include "local_hub/local_data_copies.h"
#include "profiles/keychain_entry.h"

namespace ravo::local_hub {

namespace {

// How long SQLite keeps retrying a locked database before it reports busy.
constexpr int kBusyTimeoutMs = 5000;

// Owns one prepared statement and finalizes it on every way out. The constructor cannot return an
// error, so callers check prepared() before they bind or step. It has to be gone before the
// connection closes, since sqlite3_close refuses while a statement is open.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Result<void> prepared() const {
    if (rc_ != SQLITE_OK) return Error(sqlite3_errmsg(db_));
    return ok();
  }
  Result<void> bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view need not outlive this call.
    if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
      return Error(sqlite3_errmsg(db_));
    }
    return ok();
  }
  // SQLITE_ROW, SQLITE_DONE, or the error.
  Result<int> step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) return rc;
    return Error(sqlite3_errmsg(db_));
  }
  sqlite3_stmt* get() { return stmt_; }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_OK;
};

struct Database {
  sqlite3* db = nullptr;
  ~Database() { close(); }
  void close() {
    if (db != nullptr) sqlite3_close(db);
    // Lets the destructor run after an explicit close() without closing the handle twice.
    db = nullptr;
  }
};

Result<void> exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
    return Error(sqlite3_errmsg(db));
  }
  return ok();
}

Result<void> run(sqlite3* db, const char* sql, std::initializer_list<std::string_view> params) {
  Statement stmt(db, sql);
  TRY(stmt.prepared());
  // SQLite numbers parameters from 1, so the first value goes to ?1.
  int index = 1;
  for (auto p : params) TRY(stmt.bind(index++, p));
  TRY(stmt.step());
  return ok();
}

Result<std::optional<std::string>> find_admin_user_id(sqlite3* db) {
  Statement stmt(db, "SELECT user_id FROM users WHERE username = ?1");
  TRY(stmt.prepared());
  TRY(stmt.bind(1, kLocalAdminUsername));
  // A missing user is not an error here; the caller turns the empty result into its own message.
  if (TRY(stmt.step()) != SQLITE_ROW) return std::optional<std::string>();
  // sqlite3_column_text would quietly turn an INTEGER 42 into "42".
  if (sqlite3_column_type(stmt.get(), 0) != SQLITE_TEXT) {
    return Error("invalid column type for user_id: expected TEXT");
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0));
  const int size = sqlite3_column_bytes(stmt.get(), 0);
  return std::optional<std::string>(std::string(text, static_cast<std::size_t>(size)));
}

// On failure this returns with the transaction possibly still open and leaves the rollback to the
// caller. A missing api_tokens or audit_log table only skips its step, and the password change
// still commits.
Result<void> apply_recovery(sqlite3* db, const std::string& user_id, const std::string& hash) {
  TRY(exec(db, "BEGIN DEFERRED"));
  TRY(run(db,
          "UPDATE users SET password_hash = ?1, updated_at = datetime('now') WHERE user_id = ?2",
          {hash, user_id}));
  if (TRY(sqlite_table_exists(db, "api_tokens"))) {
    TRY(run(db, "DELETE FROM api_tokens WHERE user_id = ?1 AND network_id IS NULL", {user_id}));
  }
  if (TRY(sqlite_table_exists(db, "audit_log"))) {
    TRY(run(db,
            "INSERT INTO audit_log (user_id, username, action, target_type, target_id, detail) "
            "VALUES (?1, ?2, 'password_reset_by_desktop', 'user', ?1, 'desktop recovered a lost "
            "native credential')",
            {user_id, kLocalAdminUsername}));
  }
  TRY(exec(db, "COMMIT"));
  return ok();
}

}  // namespace

Result<bool> sqlite_table_exists(sqlite3* db, const std::string& name) {
  Statement stmt(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
  TRY(stmt.prepared());
  TRY(stmt.bind(1, name));
  return TRY(stmt.step()) == SQLITE_ROW;
}

Result<void> recover_local_hub_credential(platform::SecretStore& secrets,
                                          const std::string& database_path) {
  TRY(create_local_hub_backup());
  const std::string password = TRY(generate_local_admin_password());

  Database conn;
  // SQLite normally sets the handle even when opening fails, which gives sqlite3_errmsg its text
  // and conn something to close.
  if (sqlite3_open_v2(database_path.c_str(), &conn.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                      nullptr) != SQLITE_OK) {
    return Error::format("cannot open local Hub database: {}", sqlite3_errmsg(conn.db));
  }
  if (sqlite3_busy_timeout(conn.db, kBusyTimeoutMs) != SQLITE_OK) {
    return Error(sqlite3_errmsg(conn.db));
  }
  auto user_id = find_admin_user_id(conn.db);
  if (user_id.is_error()) {
    return Error::format("cannot read local Hub users: {}", user_id.error());
  }
  if (!user_id->has_value()) {
    return Error::format("local Hub database has no user {}; use explicit local-data reset",
                         kLocalAdminUsername);
  }
  const std::string hash = TRY(hash_password(password));
  if (auto applied = apply_recovery(conn.db, **user_id, hash); applied.is_error()) {
    // Autocommit is 0 only inside an open transaction. When BEGIN failed or SQLite has already
    // rolled back, another ROLLBACK would itself be an error.
    if (sqlite3_get_autocommit(conn.db) == 0) (void)exec(conn.db, "ROLLBACK");
    return applied;
  }
  conn.close();

  const profiles::KeychainEntry entry(secrets, std::string(kBootstrapPasswordAccount));
  return entry.set_password(password);
}

}  // namespace ravo::local_hub
