/*
 * Copies a database through SQLite's backup API and falls back to a plain byte copy when the
 * source is empty or no database. run_backup reports the second case as an outcome of its own,
 * apart from real errors, and that lets the caller choose the fallback.
 */
#include "local_hub/sqlite_backup.h"

#include <errno.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "common/os_error.h"
#include "local_hub/dir_copy.h"

namespace ravo::local_hub {

namespace {

constexpr auto kBusyRetry = std::chrono::milliseconds(50);
constexpr auto kBusyLimit = std::chrono::seconds(5);

// Closes the handle on every return path. SQLite usually hands out a handle even when opening
// fails, and it must be closed too, after its error message has been read.
struct Connection {
  sqlite3* db = nullptr;
  ~Connection() {
    if (db != nullptr) sqlite3_close(db);
  }
};

enum class Outcome { copied, not_a_database };

Result<Outcome> run_backup(const std::string& source, const std::string& dest) {
  Connection from;
  // Read-write so that a hot journal left by a killed Hub is rolled back, as
  // the Hub itself would on its next open.
  if (sqlite3_open_v2(source.c_str(), &from.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    if (sqlite3_errcode(from.db) == SQLITE_NOTADB) return Outcome::not_a_database;
    return Error(sqlite3_errmsg(from.db));
  }
  Connection to;
  if (sqlite3_open_v2(dest.c_str(), &to.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    return Error(sqlite3_errmsg(to.db));
  }
  sqlite3_backup* backup = sqlite3_backup_init(to.db, "main", from.db, "main");
  if (backup == nullptr) {
    if (sqlite3_errcode(to.db) == SQLITE_NOTADB) return Outcome::not_a_database;
    return Error(sqlite3_errmsg(to.db));
  }
  const auto deadline = std::chrono::steady_clock::now() + kBusyLimit;
  int rc;
  while (true) {
    // -1 asks for all remaining pages in one step; a busy or locked result leaves the backup
    // usable, so the same step can be repeated.
    rc = sqlite3_backup_step(backup, -1);
    if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(kBusyRetry);
      continue;
    }
    break;
  }
  // Has to run before the two connections close at the end of the scope. The outcome is judged by
  // the last step's code.
  sqlite3_backup_finish(backup);
  if (rc == SQLITE_DONE) return Outcome::copied;
  if (rc == SQLITE_NOTADB) return Outcome::not_a_database;
  return Error(sqlite3_errstr(rc));
}

}  // namespace

Result<void> backup_sqlite_database(const std::string& source, const std::string& dest) {
  struct stat st {};
  if (::stat(source.c_str(), &st) != 0) return Error(os_error_text(errno));
  // SQLite accepts a zero-byte file as an empty database, so this case is decided before it is
  // opened.
  if (st.st_size == 0) return copy_regular_file(source, dest);
  const Outcome outcome = TRY(run_backup(source, dest));
  // Both connections are closed by now, so whatever SQLite created at the destination can be
  // removed before the byte copy.
  if (outcome == Outcome::not_a_database) {
    ::unlink(dest.c_str());
    return copy_regular_file(source, dest);
  }
  // The mask drops the file type bits: a mode of 0100600 becomes 0600.
  if (::chmod(dest.c_str(), st.st_mode & 07777) != 0) return Error(os_error_text(errno));
  return ok();
}

}  // namespace ravo::local_hub
