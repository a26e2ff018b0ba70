// The Hub's SQLite database: one connection behind one mutex, prepared
// statements with bound parameters, and one BEGIN IMMEDIATE transaction per
// write. The journal stays in DELETE mode and no exclusive lock is ever
// taken, so the desktop can copy a running Hub's file with SQLite's online
// backup and a migration shows in the main file's bytes.
#pragma once

#include "common/result.h"

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tessiva {

class Statement {
 public:
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) {
    other.stmt_ = nullptr;
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Parameters are numbered from 1.
  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, const std::string& text) {
    return bind(index, std::string_view(text));
  }
  Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, const std::optional<std::string>& text);
  Statement& bind(int index, int64_t number);
  Statement& bind_null(int index);
  // Bytes kept as a BLOB, so that a STRICT BLOB column accepts them.
  Statement& bind_blob(int index, std::string_view bytes);

  // True when a row is ready, false when done.
  ravo::Result<bool> step();
  // Steps to completion, ignoring rows.
  ravo::Result<void> run();

  std::string text(int column) const;
  std::optional<std::string> optional_text(int column) const;
  int64_t integer(int column) const;
  std::optional<int64_t> optional_integer(int column) const;
  std::string blob(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_;
};

class Database {
 public:
  explicit Database(sqlite3* handle) : handle_(handle) {}
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  // Held around every use of the connection.
  std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(mutex_); }

  ravo::Result<Statement> prepare(std::string_view sql);
  ravo::Result<void> exec(const std::string& sql);

  // BEGIN IMMEDIATE; the guard rolls back unless `commit` succeeded.
  class Transaction {
   public:
    explicit Transaction(Database& db) : db_(&db) {}
    Transaction(Transaction&& other) noexcept : db_(other.db_), open_(other.open_) {
      other.open_ = false;
    }
    ~Transaction();
    ravo::Result<void> commit();

   private:
    friend class Database;
    Database* db_;
    bool open_ = false;
  };
  ravo::Result<Transaction> begin();

  sqlite3* handle() { return handle_; }
  std::string last_error() const;

 private:
  sqlite3* handle_;
  std::mutex mutex_;
};

// "SQL error text (code N)" for the connection's last failure.
std::string sqlite_error_text(sqlite3* db);

}  // namespace tessiva
