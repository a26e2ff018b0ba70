// The supervisor's file work without a Hub: copies and backups, the native
// credential recovery on SQLite fixtures, the log rotation and the port
// choice.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include <gtest/gtest.h>

#include "local_hub/credential_recovery.h"
#include "local_hub/dir_copy.h"
#include "local_hub/hub_child_launch.h"
#include "local_hub/hub_contract.h"
#include "local_hub/local_admin_bootstrap.h"
#include "local_hub/local_data_copies.h"
#include "local_hub/local_hub_config.h"
#include "local_hub/local_hub_supervisor.h"
#include "local_hub/port_choice.h"
#include "local_hub/supervisor_settings.h"
#include "local_hub/testing/hub_fixtures.h"
#include "local_hub/testing/hub_test_env.h"
#include "storage/file_helpers.h"

namespace ravo::local_hub {
namespace {

namespace fs = std::filesystem;
using ravo::testing::read_file;
using ravo::testing::write_file;
using testing::HubTestEnv;

mode_t mode_of(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

int count_entries(const std::string& dir) {
  std::error_code ec;
  int n = 0;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); ++it) ++n;
  return n;
}

// An open connection for building fixtures and reading results.
class Db {
 public:
  explicit Db(const std::string& path) { sqlite3_open(path.c_str(), &db_); }
  ~Db() { sqlite3_close(db_); }
  void exec(const std::string& sql) {
    char* message = nullptr;
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << (message ? message : "") << " in " << sql;
  }
  // The first column of every row joined by "|".
  std::string rows(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    std::string out = "<error>";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
      out.clear();
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        if (!out.empty()) out += "|";
        const auto* t = sqlite3_column_text(stmt, 0);
        out += t ? reinterpret_cast<const char*>(t) : "NULL";
      }
    }
    sqlite3_finalize(stmt);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

// Takes the names of this second and of the minute after it: the refusal
// must not depend on how long a loaded machine takes to reach the copy.
void take_backup_names(const HubTestEnv& env, std::string_view prefix) {
  const std::time_t now = std::time(nullptr);
  for (std::time_t t = now; t <= now + 60; ++t) {
    fs::create_directories(fmt::format("{}/{}{}", env.paths().backups, prefix, t));
  }
}

TEST(LocalHubCopies, OnlyRegularFilesAndDirectoriesAreCopied) {
  ravo::testing::TempDir dir;
  const std::string src = dir.str() + "/src";
  fs::create_directories(src + "/inner");
  ::chmod((src + "/inner").c_str(), 0755);
  write_file(src + "/plain", "bytes");
  ::chmod((src + "/plain").c_str(), 0640);
  write_file(src + "/inner/script", "#!/bin/sh\n");
  ::chmod((src + "/inner/script").c_str(), 0750);
  fs::create_symlink(src + "/plain", src + "/link");
  ASSERT_EQ(::mkfifo((src + "/fifo").c_str(), 0600), 0);

  const std::string dest = dir.str() + "/dest";
  ASSERT_TRUE(copy_dir_recursive(src, dest).ok());
  EXPECT_EQ(read_file(dest + "/plain"), "bytes");
  EXPECT_EQ(mode_of(dest + "/plain"), 0640u);
  EXPECT_EQ(mode_of(dest + "/inner/script"), 0750u);
  EXPECT_EQ(mode_of(dest), 0700u);
  EXPECT_EQ(mode_of(dest + "/inner"), 0700u);
  EXPECT_FALSE(fs::exists(fs::symlink_status(dest + "/link")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dest + "/fifo")));
}

TEST(LocalHubCopies, ABackupKeepsRowsStillInTheWriteAheadLog) {
  HubTestEnv env;
  ASSERT_TRUE(storage::create_private_dir(env.paths().data_dir).ok());
  Db live(env.paths().database);
  live.exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;");
  live.exec("CREATE TABLE notes(text TEXT); INSERT INTO notes VALUES ('kept'), ('also kept');");
  ASSERT_TRUE(fs::exists(env.paths().database + "-wal"));

  auto backup = create_local_hub_backup();  // while the connection holds the -wal
  ASSERT_TRUE(backup.ok()) << backup.error();
  const std::string copy = *backup + "/data/tessiva.db";
  EXPECT_FALSE(fs::exists(copy + "-wal"));
  EXPECT_FALSE(fs::exists(copy + "-shm"));
  Db copied(copy);
  EXPECT_EQ(copied.rows("SELECT text FROM notes ORDER BY rowid"), "kept|also kept");
  EXPECT_EQ(copied.rows("PRAGMA integrity_check"), "ok");
}

TEST(LocalHubCopies, ADamagedDatabaseIsBackedUpByteForByte) {
  for (const std::string& bytes : {testing::corrupt_database_bytes(), std::string()}) {
    SCOPED_TRACE(bytes.size());
    HubTestEnv env;
    ASSERT_TRUE(storage::create_private_dir(env.paths().data_dir).ok());
    write_file(env.paths().database, bytes);
    ::chmod(env.paths().database.c_str(), 0640);
    auto backup = create_local_hub_backup();
    ASSERT_TRUE(backup.ok()) << backup.error();
    EXPECT_EQ(read_file(*backup + "/data/tessiva.db"), bytes);
    EXPECT_EQ(mode_of(*backup + "/data/tessiva.db"), 0640u);
  }
}

TEST(LocalHubCopies, TakenNamesAreRefusedAndNothingIsOverwritten) {
  HubTestEnv env;
  EXPECT_EQ(create_local_hub_backup().error(), "local Hub has no data to back up");
  ASSERT_TRUE(storage::create_private_dir(env.paths().data_dir).ok());
  take_backup_names(env, "local-hub-");
  EXPECT_EQ(create_local_hub_backup().error(),
            "local Hub backup destination already exists; retry in one second");

  take_backup_names(env, "local-hub-migration-1.0_beta-to-0.9.0-preview.128-");
  auto snapshot =
      snapshot_local_hub_before_migration(env.paths().data_dir, env.paths().backups, "1.0 beta");
  ASSERT_TRUE(snapshot.is_error());
  EXPECT_EQ(snapshot.error(), "local Hub migration snapshot already exists; retry in one second");
  for (const auto& e : fs::directory_iterator(env.paths().backups)) {
    EXPECT_EQ(count_entries(e.path().string()), 0) << e.path();
  }
}

TEST(LocalHubCopies, ASnapshotIsRestoredExactlyAndAnIncompleteOneChangesNothing) {
  HubTestEnv env;
  ASSERT_TRUE(storage::create_private_dir(env.paths().data_dir + "/uploads").ok());
  write_file(env.paths().database, "old database");
  write_file(env.paths().data_dir + "/uploads/a", "old upload");
  auto snapshot = snapshot_local_hub_before_migration(env.paths().data_dir, env.paths().backups,
                                                      "0.9.0-preview.127");
  ASSERT_TRUE(snapshot.ok()) << snapshot.error();
  EXPECT_TRUE(fs::path(*snapshot).filename().string().starts_with(
      "local-hub-migration-0.9.0-preview.127-to-0.9.0-preview.128-"));

  write_file(env.paths().database, "migrated database");
  write_file(env.paths().data_dir + "/new-file", "written by the new Hub");
  ASSERT_TRUE(restore_local_hub_snapshot(*snapshot, env.paths().data_dir).ok());
  EXPECT_EQ(read_file(env.paths().database), "old database");
  EXPECT_EQ(read_file(env.paths().data_dir + "/uploads/a"), "old upload");
  EXPECT_FALSE(fs::exists(env.paths().data_dir + "/new-file"));
  EXPECT_TRUE(fs::exists(*snapshot + "/data/tessiva.db")) << "the snapshot stays";

  const std::string empty = env.paths().backups + "/no-data";
  fs::create_directories(empty);
  auto incomplete = restore_local_hub_snapshot(empty, env.paths().data_dir);
  ASSERT_TRUE(incomplete.is_error());
  EXPECT_EQ(incomplete.error(), "local Hub migration snapshot is incomplete");
  EXPECT_EQ(read_file(env.paths().database), "old database");
}

TEST(LocalHubCopies, OnlyOlderDataWithADatabaseNeedsASnapshot) {
  const LocalHubConfig old = make_local_hub_config(9200, "0.9.0-preview.127");
  const LocalHubConfig pinned = make_local_hub_config(9200, pinned_hub_version());
  EXPECT_EQ(migration_source_config(old, true), old);
  EXPECT_EQ(migration_source_config(old, false), std::nullopt);
  EXPECT_EQ(migration_source_config(pinned, true), std::nullopt);
  EXPECT_EQ(migration_source_config(std::nullopt, true), std::nullopt);
}

// --- native credential recovery ---------------------------------------

constexpr const char* kUsers =
    "CREATE TABLE users(user_id TEXT PRIMARY KEY, username TEXT, password_hash TEXT, "
    "updated_at TEXT);";
constexpr const char* kAdmin =
    "INSERT INTO users VALUES ('u-1', 'local-admin', 'old-hash', 'then');"
    "INSERT INTO users VALUES ('u-2', 'someone', 'other-hash', 'then');";
constexpr const char* kTokens =
    "CREATE TABLE api_tokens(token TEXT, user_id TEXT, network_id TEXT);"
    "INSERT INTO api_tokens VALUES ('account-wide', 'u-1', NULL),"
    " ('network', 'u-1', 'n-1'), ('other user', 'u-2', NULL);";
constexpr const char* kAudit =
    "CREATE TABLE audit_log(user_id TEXT, username TEXT, action TEXT, target_type TEXT, "
    "target_id TEXT, detail TEXT);";

TEST(LocalHubCredentialRecoveryFixtures, RepairsTheAdminAndRevokesOnlyItsAccountWideTokens) {
  struct Case {
    std::string schema;
    std::string tokens_after;  // "" when there is no api_tokens table
  };
  const Case cases[] = {
      {std::string(kUsers) + kAdmin, ""},
      {std::string(kUsers) + kAdmin + kTokens + kAudit, "network|other user"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.schema);
    HubTestEnv env;
    ASSERT_TRUE(storage::create_private_dir(env.paths().data_dir).ok());
    Db(env.paths().database).exec(c.schema);
    ASSERT_TRUE(recover_local_hub_credential(env.secrets(), env.paths().database).ok());

    const auto password = env.secrets().peek(kBootstrapPasswordAccount);
    ASSERT_TRUE(password.has_value());
    EXPECT_EQ(password->size(), 77u);
    Db db(env.paths().database);
    const std::string hash = db.rows("SELECT password_hash FROM users WHERE user_id='u-1'");
    EXPECT_EQ(hash.size(), 123u);
    EXPECT_TRUE(hash.starts_with("scrypt$14$")) << hash;
    EXPECT_NE(db.rows("SELECT updated_at FROM users WHERE user_id='u-1'"), "then");
    EXPECT_EQ(db.rows("SELECT password_hash || updated_at FROM users WHERE user_id='u-2'"),
              "other-hashthen");
    if (!c.tokens_after.empty()) {
      EXPECT_EQ(db.rows("SELECT token FROM api_tokens ORDER BY rowid"), c.tokens_after);
      EXPECT_EQ(db.rows("SELECT user_id || username || action || target_type || target_id "
                        "FROM audit_log"),
                "u-1local-adminpassword_reset_by_desktopuseru-1");
    }
    EXPECT_EQ(count_entries(env.paths().backups), 1);
  }
}

TEST(LocalHubCredentialRecoveryFixtures, FailuresLeaveTheDatabaseAndTheKeychainAlone) {
  const std::string prefix = "local Hub credential recovery failed: ";
  struct Case {
    std::string what;
    std::string schema;  // "" writes the 47-byte damaged file
    std::string error;
  };
  const Case cases[] = {
      {"no users table", "CREATE TABLE other(x);",
       prefix + "cannot read local Hub users: no such table: users"},
      {"no admin", std::string(kUsers) + "INSERT INTO users VALUES ('u-2','someone','h','t');",
       prefix + "local Hub database has no user local-admin; use explicit local-data reset"},
      {"integer user_id",
       "CREATE TABLE users(user_id INTEGER, username TEXT, password_hash TEXT, updated_at TEXT);"
       "INSERT INTO users VALUES (42, 'local-admin', 'old-hash', 'then');",
       prefix + "cannot read local Hub users: invalid column type for user_id: expected TEXT"},
      {"wrong audit_log",
       std::string(kUsers) + kAdmin + kTokens + "CREATE TABLE audit_log(user_id TEXT, note TEXT);",
       prefix + "table audit_log has no column named username"},
      {"not a database", "", prefix + "cannot read local Hub users: file is not a database"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HubTestEnv env;
    ASSERT_TRUE(storage::create_private_dir(env.paths().data_dir).ok());
    if (c.schema.empty()) {
      write_file(env.paths().database, testing::corrupt_database_bytes());
    } else {
      Db(env.paths().database).exec(c.schema);
    }
    const std::string before = read_file(env.paths().database);
    // The start runs the recovery for existing data without a password,
    // before it looks for the Hub at all.
    auto started = ensure_local_hub_running(env.secrets());
    ASSERT_TRUE(started.is_error());
    EXPECT_EQ(started.error(), c.error);
    EXPECT_EQ(read_file(env.paths().database), before) << "rolled back, or never written";
    EXPECT_FALSE(env.secrets().peek(kBootstrapPasswordAccount).has_value());
    EXPECT_FALSE(fs::exists(env.paths().lock));
    int backups = 0;
    for (const auto& e : fs::directory_iterator(env.paths().backups)) {
      if (e.path().filename().string().starts_with("local-hub-")) ++backups;
    }
    EXPECT_EQ(backups, 1) << "every recovery backs up first";
  }
}

TEST(LocalHubCredentialRecoveryFixtures, ATakenBackupNameStopsTheRecoveryFirst) {
  HubTestEnv env;
  ASSERT_TRUE(storage::create_private_dir(env.paths().data_dir).ok());
  Db(env.paths().database).exec(std::string(kUsers) + kAdmin);
  take_backup_names(env, "local-hub-");
  auto recovered = recover_local_hub_credential(env.secrets(), env.paths().database);
  ASSERT_TRUE(recovered.is_error());
  EXPECT_EQ(recovered.error(), "local Hub backup destination already exists; retry in one second");
  EXPECT_EQ(Db(env.paths().database).rows("SELECT password_hash FROM users WHERE user_id='u-1'"),
            "old-hash");
}

// --- the log -------------------------------------------------------------

TEST(LocalHubLog, IsRotatedAtTwoMebibytes) {
  struct Case {
    std::size_t size;
    bool rotated;
  };
  for (const Case c : {Case{2'097'151, false}, Case{2'097'152, true}}) {
    SCOPED_TRACE(c.size);
    ravo::testing::TempDir dir;
    const std::string log = dir.str() + "/tessiva.log";
    const std::string previous = dir.str() + "/tessiva.previous.log";
    write_file(log, std::string(c.size, 'x'));
    write_file(previous, "older generation");
    auto fd = open_local_hub_log(log);
    ASSERT_TRUE(fd.ok()) << fd.error();
    ASSERT_EQ(::write(fd->get(), "new\n", 4), 4);
    if (c.rotated) {
      EXPECT_EQ(read_file(log), "new\n");
      EXPECT_EQ(fs::file_size(previous), c.size);
    } else {
      EXPECT_EQ(fs::file_size(log), c.size + 4);
      EXPECT_EQ(read_file(previous), "older generation");
    }
  }
  ravo::testing::TempDir dir;
  auto missing = open_local_hub_log(dir.str() + "/gone/tessiva.log");
  ASSERT_TRUE(missing.is_error());
  EXPECT_TRUE(missing.error().starts_with("No such file or directory")) << missing.error();
}

// --- the port ------------------------------------------------------------

// A listener on `address` (AF_INET or AF_INET6 text) and `port`; -1 on failure.
int listen_on(const char* address, std::uint16_t port, bool v6_only = false) {
  const bool v6 = std::string_view(address).find(':') != std::string_view::npos;
  const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  int rc;
  if (v6) {
    int only = v6_only ? 1 : 0;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(port);
    ::inet_pton(AF_INET6, address, &a.sin6_addr);
    rc = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  } else {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &a.sin_addr);
    rc = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  if (rc != 0 || ::listen(fd, 4) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST(LocalHubPort, AHeldConfiguredPortFallsBackToTheFirstFreeOne) {
  HubTestEnv env;
  const PortRange range = supervisor_settings().ports;
  const std::uint16_t configured = range.first + 50;
  EXPECT_EQ(*pick_local_hub_port(configured), configured);
  EXPECT_EQ(*pick_local_hub_port(std::nullopt), range.first);
  EXPECT_EQ(*pick_local_hub_port(static_cast<std::uint16_t>(range.last + 1)), range.first)
      << "a port outside the range is ignored";
  struct Holder {
    const char* address;
    bool v6_only;
    bool blocks;
  };
  for (const Holder h : {Holder{"127.0.0.1", false, true}, Holder{"0.0.0.0", false, true},
                         Holder{"::", false, true}, Holder{"::", true, false}}) {
    SCOPED_TRACE(fmt::format("{} v6only={}", h.address, h.v6_only));
    const int fd = listen_on(h.address, configured, h.v6_only);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(*pick_local_hub_port(configured), h.blocks ? range.first : configured);
    ::close(fd);
  }
}

// Listeners on `count` consecutive loopback ports, and their range. The
// kernel picks the first port, which no other process then holds; a run
// whose next ports are taken is given up for another.
std::vector<int> hold_port_run(unsigned count, PortRange& range) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::vector<int> held{listen_on("127.0.0.1", 0)};
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    if (held[0] < 0 || ::getsockname(held[0], reinterpret_cast<sockaddr*>(&bound), &size) != 0) {
      ADD_FAILURE() << "no listener on an ephemeral loopback port";
      return held;
    }
    const unsigned first = ntohs(bound.sin_port);
    for (unsigned p = first + 1; p < first + count && p <= 65535; ++p) {
      const int fd = listen_on("127.0.0.1", static_cast<std::uint16_t>(p));
      if (fd < 0) break;
      held.push_back(fd);
    }
    if (held.size() == count) {
      range = PortRange{static_cast<std::uint16_t>(first),
                        static_cast<std::uint16_t>(first + count - 1)};
      return held;
    }
    for (int fd : held) ::close(fd);
  }
  ADD_FAILURE() << "no run of " << count << " free loopback ports";
  return {};
}

TEST(LocalHubPort, AllPortsHeldFailsAfterCreatingOnlyTheTwoDirectories) {
  HubTestEnv env;
  // Ports this test holds itself, not ones any process of the machine may.
  PortRange range;
  std::vector<int> held = hold_port_run(20, range);
  ASSERT_EQ(held.size(), 20u);
  env.adjust_settings([&](SupervisorSettings& s) { s.ports = range; });
  auto started = ensure_local_hub_running(env.secrets());
  for (int fd : held) ::close(fd);
  ASSERT_TRUE(started.is_error());
  EXPECT_EQ(started.error(),
            fmt::format("no free loopback port in {}..={}", range.first, range.last));
  std::vector<std::string> entries;
  for (const auto& e : fs::recursive_directory_iterator(env.paths().hub_dir)) {
    entries.push_back(fs::relative(e.path(), env.paths().hub_dir).string());
  }
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"data", "logs"}));
}

}  // namespace
}  // namespace ravo::local_hub
