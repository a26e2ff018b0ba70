/*
 * Opens the Hub's database file, creates it if it is absent or empty, migrates it if an older
 * version wrote it, or refuses with a number and a message. An existing file is first only read:
 * integrity, meta table, stored version and schema are checked before the connection settings and
 * any schema change are applied. Schema changes and the version rows that describe them are
 * committed in one transaction. The helpers return ravo::Result, and the two functions at the end
 * turn their errors into a DatabaseRefusal.
 */
#include "database_open.h"

#include "common/os_error.h"
#include "schema.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

namespace tessiva {

namespace {

DatabaseRefusal unusable(const std::string& path, const std::string& why) {
  return {3, fmt::format("database {} is not a usable SQLite database ({}); refusing to start "
                         "without touching it",
                         path, why)};
}

// For a file that SQLite can read but whose meta data is absent or unparsable. It shares the
// number 3 with unusable(), so only the text tells the two apart.
DatabaseRefusal not_ours(const std::string& path, const std::string& why) {
  return {3, fmt::format("database {} was not written by tessiva ({}); refusing to start "
                         "without touching it",
                         path, why)};
}

// Opens an existing file for reading and writing; SQLite never creates it,
// since a file it creates itself gets the umask's mode.
ravo::Result<std::unique_ptr<Database>> open_existing(const std::string& path) {
  sqlite3* handle = nullptr;
  // With SQLITE_OPEN_NOMUTEX SQLite does not serialize calls on this connection, which leaves that
  // to the lock in Database.
  int rc =
      sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // The message belongs to the handle, so it is copied before the close. A failed open usually
    // still leaves a handle to close; if there is none, the text comes from the result code.
    std::string why = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
    sqlite3_close_v2(handle);
    return ravo::Error(why);
  }
  return std::make_unique<Database>(handle);
}

// The first read: SQLITE_NOTADB and I/O errors show here, before anything
// is written.
ravo::Result<void> quick_check(Database& db) {
  auto stmt = db.prepare("PRAGMA quick_check");
  if (!stmt) return ravo::Error(sqlite3_errmsg(db.handle()));
  auto row = stmt->step();
  if (!row) return ravo::Error(sqlite3_errmsg(db.handle()));
  if (!*row) return ravo::Error("quick_check gave no answer");
  // A sound file gives the single row "ok". Otherwise the rows describe problems, and the first
  // one becomes the error text.
  std::string verdict = stmt->text(0);
  if (verdict != "ok") return ravo::Error(verdict);
  return ravo::ok();
}

// Must run outside a transaction, because SQLite does not change the synchronous level, or leave
// WAL mode, inside one. The timeout lets later statements wait up to five seconds for another
// connection's lock.
ravo::Result<void> apply_connection_settings(Database& db) {
  TRY(db.exec("PRAGMA journal_mode=DELETE"));
  TRY(db.exec("PRAGMA synchronous=FULL"));
  sqlite3_busy_timeout(db.handle(), 5000);
  return ravo::ok();
}

// An error means that the query failed; an empty optional means that the key has no row. Callers
// answer the two with different refusals.
ravo::Result<std::optional<std::string>> read_meta(Database& db, std::string_view key) {
  auto stmt = TRY(db.prepare("SELECT value FROM meta WHERE key = ?1"));
  stmt.bind(1, key);
  if (!TRY(stmt.step())) return std::optional<std::string>();
  return std::optional<std::string>(stmt.text(0));
}

ravo::Result<bool> has_table(Database& db, std::string_view name) {
  auto stmt = TRY(db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1"));
  stmt.bind(1, name);
  return TRY(stmt.step());
}

ravo::Result<bool> has_column(Database& db, std::string_view table, std::string_view column) {
  auto stmt = TRY(db.prepare("SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2"));
  stmt.bind(1, table).bind(2, column);
  return TRY(stmt.step());
}

// Also run on every open of a schema-2 database: one written before a column
// joined schema 2 gains it then.
ravo::Result<void> add_schema_2_columns(Database& db) {
  // This SQL runs again on later opens, so it has to accept tables that already exist.
  TRY(db.exec(schema_2_account_tables_sql()));
  for (const SchemaColumn& c : schema_2_columns()) {
    // SQLite has no "ADD COLUMN IF NOT EXISTS", and adding a column twice is an error, hence the
    // lookup first.
    if (TRY(has_column(db, c.table, c.column))) continue;
    TRY(db.exec(fmt::format("ALTER TABLE {} ADD COLUMN {} {}", c.table, c.column, c.definition)));
  }
  return ravo::ok();
}

ravo::Result<void> write_meta(Database& db, std::string_view key, std::string_view value) {
  auto stmt = TRY(db.prepare("INSERT INTO meta (key, value) VALUES (?1, ?2) "
                             "ON CONFLICT (key) DO UPDATE SET value = excluded.value"));
  stmt.bind(1, key).bind(2, value);
  return stmt.run();
}

// The schema number is kept both in the meta table and in the file header's user_version. Both
// writes obey the surrounding transaction, so they change together; the opening code here reads
// only the meta row.
ravo::Result<void> write_schema_version(Database& db, int schema) {
  TRY(write_meta(db, "schema_version", std::to_string(schema)));
  return db.exec(fmt::format("PRAGMA user_version = {}", schema));
}

std::optional<int> parse_schema(const std::string& text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be one number of at least 1: "2" gives 2, while "2x" leaves a rest, "0" is
  // too small and a number too large for int sets ec.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 1) {
    return std::nullopt;
  }
  return value;
}

ravo::Result<void> migrate(Database& db, const std::string& from_version, int from_schema,
                           const std::string& to_version, int to_schema, bool fail_on_purpose) {
  // A migration stopped half-way left the schema steps committed but the old
  // hub_version in place; they are written to run again.
  auto schema_steps = [&]() -> ravo::Result<void> {
    if (from_schema < 2 && to_schema >= 2) {
      TRY(db.exec(schema_1_to_2_sql()));
      TRY(add_schema_2_columns(db));
    }
    return write_schema_version(db, to_schema);
  };
  // The deliberate stop commits the new schema and schema_version but leaves hub_version alone.
  // The next open therefore still finds an older version and comes back to migrate(), now with
  // from_schema equal to the target.
  if (fail_on_purpose) {
    auto transaction = TRY(db.begin());
    TRY(schema_steps());
    TRY(transaction.commit());
    return ravo::Error("stopped after the first migration step (TESSIVA_STANDIN_FAIL_MIGRATION)");
  }
  auto transaction = TRY(db.begin());
  // An error in any step from here on returns early, and the transaction guard then rolls back the
  // schema, the versions and the log rows together.
  TRY(schema_steps());
  TRY(write_meta(db, "hub_version", to_version));
  // A target below schema 2 gets no migrations row, and the audit entry is then its only record.
  if (to_schema >= 2) {
    auto row =
        TRY(db.prepare("INSERT INTO migrations (from_version, to_version, from_schema, to_schema) "
                       "VALUES (?1, ?2, ?3, ?4)"));
    row.bind(1, from_version)
        .bind(2, to_version)
        .bind(3, int64_t{from_schema})
        .bind(4, int64_t{to_schema});
    TRY(row.run());
  }
  auto audit = TRY(db.prepare("INSERT INTO audit_log (action, target_type, target_id, detail) "
                              "VALUES ('hub_migrated', 'hub', ?1, ?2)"));
  audit.bind(1, to_version).bind(2, "from " + from_version);
  TRY(audit.run());
  return transaction.commit();
}

}  // namespace

DatabaseOpenResult create_hub_database(const DatabaseTarget& target) {
  auto version = parse_release_version(target.hub_version);
  if (!version) return DatabaseRefusal{2, "invalid hub version " + target.hub_version};

  // O_EXCL makes the call fail if anything stands at the path, even a symbolic link. The fchmod
  // afterwards sets the mode to exactly 0600, whatever the umask took away.
  int fd = ::open(target.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::fchmod(fd, 0600);
    ::close(fd);
  } else if (errno == EEXIST) {
    struct stat st {};
    // An existing path is accepted only if it is itself an empty regular file. lstat does not
    // follow links, so a link to an empty file, which passes the stat in open_hub_database(), is
    // refused here.
    if (::lstat(target.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) {
      return DatabaseRefusal{3, fmt::format("database {} already exists", target.path)};
    }
  } else {
    return DatabaseRefusal{
        3, fmt::format("cannot create database {}: {}", target.path, ravo::os_error_text(errno))};
  }

  auto opened = open_existing(target.path);
  if (!opened) return unusable(target.path, opened.error());
  std::unique_ptr<Database> db = opened.release_value();
  int schema = schema_for_version(*version);
  // The lambda is called at once; it gives TRY a ravo::Result to return, which the enclosing
  // function, with its own result type, could not offer.
  auto created = [&]() -> ravo::Result<void> {
    TRY(apply_connection_settings(*db));
    auto transaction = TRY(db->begin());
    TRY(db->exec(schema_creation_sql(schema)));
    if (schema >= 2) TRY(add_schema_2_columns(*db));
    TRY(write_meta(*db, "hub_version", target.hub_version));
    TRY(write_meta(*db, "created_by_version", target.hub_version));
    TRY(write_schema_version(*db, schema));
    return transaction.commit();
  }();
  if (!created) {
    return DatabaseRefusal{
        1, fmt::format("cannot create database {}: {}", target.path, created.error())};
  }
  return OpenedDatabase{std::move(db), "created"};
}

DatabaseOpenResult open_hub_database(const DatabaseTarget& target) {
  auto target_version = parse_release_version(target.hub_version);
  if (!target_version) return DatabaseRefusal{2, "invalid hub version " + target.hub_version};
  int target_schema = schema_for_version(*target_version);

  struct stat st {};
  if (::stat(target.path.c_str(), &st) != 0) {
    if (errno == ENOENT) return create_hub_database(target);
    return unusable(target.path, ravo::os_error_text(errno));
  }
  if (!S_ISREG(st.st_mode)) return unusable(target.path, "not a regular file");
  // SQLite takes an empty file for a valid empty database, so without this line it would pass
  // quick_check and then be refused for having no meta table.
  if (st.st_size == 0) return create_hub_database(target);

  auto opened = open_existing(target.path);
  if (!opened) return unusable(target.path, opened.error());
  std::unique_ptr<Database> db = opened.release_value();
  if (auto checked = quick_check(*db); !checked) return unusable(target.path, checked.error());

  auto meta_table = has_table(*db, "meta");
  if (!meta_table) return unusable(target.path, meta_table.error());
  if (!*meta_table) return not_ours(target.path, "no meta table");
  auto stored_version = read_meta(*db, "hub_version");
  if (!stored_version) return unusable(target.path, stored_version.error());
  if (!*stored_version) return not_ours(target.path, "no hub_version");
  auto version = parse_release_version(**stored_version);
  if (!version) return not_ours(target.path, "unparsable hub_version");
  auto stored_schema = read_meta(*db, "schema_version");
  if (!stored_schema) return unusable(target.path, stored_schema.error());
  // A missing schema_version is derived from the stored Hub version, but one that is present and
  // unparsable is refused.
  std::optional<int> schema = *stored_schema ? parse_schema(**stored_schema)
                                             : std::optional<int>(schema_for_version(*version));
  if (!schema) return not_ours(target.path, "unparsable schema_version");

  // Either one being newer is enough: a file with an older version but schema 2 is still refused
  // when the target has schema 1.
  if (*version > *target_version || *schema > target_schema) {
    return DatabaseRefusal{
        4,
        fmt::format("database was written by tessiva {}; refusing to downgrade", **stored_version)};
  }

  // This comes after all the checks above because changing the journal mode can write to the file,
  // and a refused file must stay as it was.
  if (auto settings = apply_connection_settings(*db); !settings) {
    return DatabaseRefusal{
        1, fmt::format("cannot open database {}: {}", target.path, settings.error())};
  }
  if (*version == *target_version) {
    if (*schema >= 2) {
      // Even with equal versions the columns are completed, in one transaction, so a failure
      // leaves none of them half added.
      auto columns = [&]() -> ravo::Result<void> {
        auto transaction = TRY(db->begin());
        TRY(add_schema_2_columns(*db));
        return transaction.commit();
      }();
      if (!columns) {
        return DatabaseRefusal{
            1, fmt::format("cannot open database {}: {}", target.path, columns.error())};
      }
    }
    return OpenedDatabase{std::move(db), "opened"};
  }

  auto migrated = migrate(*db, **stored_version, *schema, target.hub_version, target_schema,
                          target.fail_migration);
  if (!migrated) {
    // The number follows the flag and not the error: with fail_migration set, any failure here
    // gives 5, otherwise 6.
    return DatabaseRefusal{
        target.fail_migration ? 5 : 6,
        fmt::format("migration from {} failed: {}", **stored_version, migrated.error())};
  }
  return OpenedDatabase{std::move(db), "migrated from " + **stored_version};
}

}  // namespace tessiva
