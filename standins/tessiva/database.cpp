/*
 * Runs SQL on one SQLite connection and turns failures into ravo::Error values that carry SQLite's
 * own text. A caller prepares a Statement, binds its parameters, steps it and reads columns from
 * the current row. Writes that must land together go between begin() and commit(). Nothing here
 * takes the connection's mutex, so the caller holds Database::lock() meanwhile.
 */
#include "database.h"

#include <fmt/format.h>

namespace tessiva {

std::string sqlite_error_text(sqlite3* db) {
  // SQLite leaves a null handle when it cannot allocate the connection, and then there is nothing
  // to ask for a message.
  if (db == nullptr) return "out of memory";
  return fmt::format("{} (code {})", sqlite3_errmsg(db), sqlite3_extended_errcode(db));
}

Statement::~Statement() {
  if (stmt_ != nullptr) sqlite3_finalize(stmt_);
}

Statement& Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go away before step().
  sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& text) {
  return text ? bind(index, std::string_view(*text)) : bind_null(index);
}

Statement& Statement::bind(int index, int64_t number) {
  sqlite3_bind_int64(stmt_, index, number);
  return *this;
}

Statement& Statement::bind_null(int index) {
  sqlite3_bind_null(stmt_, index);
  return *this;
}

Statement& Statement::bind_blob(int index, std::string_view bytes) {
  sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  return *this;
}

ravo::Result<bool> Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return ravo::Error(sqlite_error_text(db_));
}

ravo::Result<void> Statement::run() {
  while (TRY(step())) {
  }
  return ravo::ok();
}

std::string Statement::text(int column) const {
  const unsigned char* value = sqlite3_column_text(stmt_, column);
  if (value == nullptr) return {};
  // The length is asked for after the text, since fetching the text may convert the value and
  // change its size.
  return std::string(reinterpret_cast<const char*>(value),
                     static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::optional<std::string> Statement::optional_text(int column) const {
  // text() gives "" for NULL as well as for an empty string; the type check keeps them apart.
  if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
  return text(column);
}

std::string Statement::blob(int column) const {
  const void* value = sqlite3_column_blob(stmt_, column);
  if (value == nullptr) return {};
  return std::string(static_cast<const char*>(value),
                     static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

std::optional<int64_t> Statement::optional_integer(int column) const {
  if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
  return integer(column);
}

Database::~Database() { sqlite3_close_v2(handle_); }

std::string Database::last_error() const { return sqlite_error_text(handle_); }

ravo::Result<Statement> Database::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(handle_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    if (stmt != nullptr) sqlite3_finalize(stmt);
    return ravo::Error(last_error());
  }
  return Statement(handle_, stmt);
}

ravo::Result<void> Database::exec(const std::string& sql) {
  if (sqlite3_exec(handle_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    return ravo::Error(last_error());
  }
  return ravo::ok();
}

ravo::Result<Database::Transaction> Database::begin() {
  TRY(exec("BEGIN IMMEDIATE"));
  Transaction transaction(*this);
  // Set only once BEGIN has succeeded, so a failed begin() never causes a rollback.
  transaction.open_ = true;
  return transaction;
}

ravo::Result<void> Database::Transaction::commit() {
  // If COMMIT fails, TRY returns with open_ still true and the destructor rolls back.
  TRY(db_->exec("COMMIT"));
  open_ = false;
  return ravo::ok();
}

Database::Transaction::~Transaction() {
  if (open_) (void)db_->exec("ROLLBACK");
}

}  // namespace tessiva
