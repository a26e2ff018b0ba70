// Starts that fail after the lock, and the migrations and recoveries that
// must leave the user's data exactly as it was when they fail.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "local_hub/hub_child.h"
#include "local_hub/hub_contract.h"
#include "local_hub/local_admin_bootstrap.h"
#include "local_hub/local_hub_config.h"
#include "local_hub/local_hub_result.h"
#include "local_hub/local_hub_supervisor.h"
#include "local_hub/supervisor_settings.h"
#include "local_hub/testing/hub_fixtures.h"
#include "local_hub/testing/hub_test_env.h"
#include "storage/file_helpers.h"

namespace ravo::local_hub {
namespace {

using ravo::testing::read_file;
using ravo::testing::write_file;
using testing::HubTestEnv;
using testing::kPreviousHubVersion;

std::uint16_t first_port() { return supervisor_settings().ports.first; }

int count_backups(const HubTestEnv& env, std::string_view prefix) {
  int n = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(env.paths().backups, ec)) {
    if (e.path().filename().string().starts_with(prefix)) ++n;
  }
  return n;
}

std::string query_text(const std::string& db_path, const char* sql) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK) {
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        if (!out.empty()) out += "|";
        const auto* t = sqlite3_column_text(stmt, 0);
        out += t ? reinterpret_cast<const char*>(t) : "NULL";
      }
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return out;
}

TEST(LocalHubStartFailure, BadHubsAreKilledAndTheLockRemoved) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> env;
    std::string error;  // ending in ": " only its beginning is compared
    int readiness_attempts = 80;
  };
  const Case cases[] = {
      {{{"TESSIVA_STANDIN_REPORT_VERSION", std::string(kPreviousHubVersion)}},
       fmt::format("local Hub bootstrap failed: local Hub version mismatch: expected {}, got {}",
                   kPinnedHubVersion, kPreviousHubVersion)},
      {{{"TESSIVA_STANDIN_HEALTH", "notok"}},
       "local Hub bootstrap failed: local Hub did not become ready: health response was not ok",
       10},
      {{{"TESSIVA_STANDIN_HEALTH", "hang"}},
       "local Hub bootstrap failed: local Hub did not become ready: ",
       4},
      // The bootstrap's own text, without a prefix.
      {{{"TESSIVA_STANDIN_REGISTER", "409"}}, "username already exists"},
      {{{"TESSIVA_STANDIN_REGISTER", "notoken"}}, "bootstrap response omitted token"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env.front().first + "=" + c.env.front().second);
    HubTestEnv env(c.env);
    env.adjust_settings(
        [&](SupervisorSettings& s) { s.timing.readiness_attempts = c.readiness_attempts; });
    auto text = ensure_local_hub_running(env.secrets());
    ASSERT_FALSE(text.ok());
    if (c.error.ends_with(": ")) {
      EXPECT_TRUE(text.error().starts_with(c.error)) << text.error();
    } else {
      EXPECT_EQ(text.error(), c.error);
    }
    if (c.error == "username already exists") {
      // No password kept for an account that was never made.
      EXPECT_FALSE(env.secrets().peek(kBootstrapPasswordAccount).has_value());
    }
    const pid_t child = static_cast<pid_t>(testing::last_spawned_hub_pid(env));
    EXPECT_GT(child, 0);
    EXPECT_FALSE(process_alive(child)) << "the child is killed";
    EXPECT_FALSE(std::filesystem::exists(env.paths().lock));
    EXPECT_NE(read_local_hub_result(*local_hub_status())->state, "running");
  }
}

// A Hub that refuses its data exits within milliseconds; the answer must not
// wait out the readiness bound, and must say what the Hub logged.
TEST(LocalHubStartFailure, AHubThatExitsAtOnceIsReportedWithItsStatusAndReason) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> env;
    const char* seed_version;  // nullptr: a corrupt database file
    std::string reason;        // after "the Hub exited with status "; {db}: the database
  };
  const Case cases[] = {
      {"corrupt data",
       {},
       nullptr,
       "3: fatal: database {db} is not a usable SQLite database (file is not a database); "
       "refusing to start without touching it"},
      {"newer data",
       {},
       "0.9.0-preview.129",
       "4: fatal: database was written by tessiva 0.9.0-preview.129; refusing to downgrade"},
      {"failed migration",
       {{"TESSIVA_STANDIN_FAIL_MIGRATION", "1"}},
       kPreviousHubVersion.data(),
       "5: fatal: migration from 0.9.0-preview.127 failed: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HubTestEnv env(c.env);
    // The wait a user sits through, not the quick one of the tests.
    env.adjust_settings([](SupervisorSettings& s) {
      s.timing.readiness_attempts = SupervisorTiming{}.readiness_attempts;
      s.timing.readiness_sleep = SupervisorTiming{}.readiness_sleep;
    });
    if (c.seed_version) {
      ASSERT_TRUE(testing::seed_local_hub_data(env, c.seed_version).ok());
      ASSERT_TRUE(write_local_hub_config(make_local_hub_config(first_port(), c.seed_version)).ok());
    } else {
      ASSERT_TRUE(storage::create_directories(env.paths().data_dir).ok());
      write_file(env.paths().database, testing::corrupt_database_bytes());
      ASSERT_TRUE(env.secrets().set(kBootstrapPasswordAccount, "stored-password").ok());
    }
    // An earlier run's error in the same log is not this Hub's reason.
    ASSERT_TRUE(storage::create_directories(env.paths().logs_dir).ok());
    write_file(env.paths().log,
               "2020-01-01T00:00:00.000Z tessiva[1] error fatal: an earlier run's failure\n");

    const auto started = std::chrono::steady_clock::now();
    auto text = ensure_local_hub_running(env.secrets());
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(text.ok());
    const std::string prefix =
        "local Hub bootstrap failed: local Hub did not become ready: the Hub exited with status ";
    std::string reason = c.reason;
    if (const auto at = reason.find("{db}"); at != std::string::npos) {
      reason.replace(at, 4, env.paths().database);
    }
    EXPECT_TRUE(text.error().starts_with(prefix + reason)) << text.error();
    EXPECT_EQ(text.error().find("earlier run"), std::string::npos) << text.error();
    EXPECT_LT(took, std::chrono::seconds(5)) << "the wait ends with the child";
    EXPECT_FALSE(std::filesystem::exists(env.paths().lock));
  }
}

TEST(LocalHubStartFailure, MissingOrUnrunnableExecutableLeavesNoLock) {
  {
    ravo::testing::TempDir empty;
    HubTestEnv env({}, empty.str());
    auto text = ensure_local_hub_running(env.secrets());
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error(), "bundled local Hub is missing: " + empty.str() + "/tessiva");
    EXPECT_FALSE(std::filesystem::exists(env.paths().lock));
  }
  {
    ravo::testing::TempDir dir;
    write_file(dir / "tessiva", "#!/bin/sh\nexit 0\n");
    ::chmod((dir / "tessiva").c_str(), 0644);
    HubTestEnv env({}, dir.str());
    auto text = ensure_local_hub_running(env.secrets());
    ASSERT_FALSE(text.ok());
    EXPECT_TRUE(text.error().starts_with("cannot start bundled local Hub: Permission denied"))
        << text.error();
    EXPECT_FALSE(std::filesystem::exists(env.paths().lock));
  }
}

TEST(LocalHubMigration, OldDataIsSnapshottedAndMigrated) {
  HubTestEnv env;
  auto password = testing::seed_local_hub_data(
      env, kPreviousHubVersion, {"--node", "old-node", "--task", "old-node=keep this task"});
  ASSERT_TRUE(password.ok()) << password.error();
  ASSERT_TRUE(
      write_local_hub_config(make_local_hub_config(first_port(), std::string(kPreviousHubVersion)))
          .ok());
  auto status = *read_local_hub_result(*local_hub_status());
  EXPECT_EQ(status.state, "stopped");
  EXPECT_TRUE(status.requires_migration);

  auto text = ensure_local_hub_running(env.secrets());
  ASSERT_TRUE(text.ok()) << text.error();
  auto result = *read_local_hub_result(*text);
  EXPECT_EQ(result.hub_version, kPinnedHubVersion);
  EXPECT_FALSE(result.requires_migration);
  EXPECT_EQ((*read_local_hub_config())->hub_version, kPinnedHubVersion);
  EXPECT_EQ(count_backups(env, "local-hub-migration-0.9.0-preview.127-to-0.9.0-preview.128-"), 1);
  ASSERT_TRUE(result.session.has_value());
  EXPECT_EQ(testing::auth_me_status(result.endpoint, result.session->token), 200);
  ASSERT_TRUE(stop_local_hub().ok());
  EXPECT_EQ(query_text(env.paths().database, "SELECT alias FROM nodes"), "old-node");
  EXPECT_EQ(query_text(env.paths().database, "SELECT to_name || ':' || content FROM tasks"),
            "old-node:keep this task");
}

TEST(LocalHubMigration, AFailedMigrationPutsTheOldBytesBack) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> env;
    bool wrong_password;
    bool corrupt;
  };
  const Case cases[] = {
      {"migration refused", {{"TESSIVA_STANDIN_FAIL_MIGRATION", "1"}}, false, false},
      {"login refused", {}, true, false},
      {"database corrupt", {}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HubTestEnv env(c.env);
    if (!c.wrong_password) {
      // That Hub exits at once; nothing would answer the remaining attempts.
      env.adjust_settings([](SupervisorSettings& s) { s.timing.readiness_attempts = 10; });
    }
    if (c.corrupt) {
      ASSERT_TRUE(storage::create_directories(env.paths().data_dir).ok());
      write_file(env.paths().database, testing::corrupt_database_bytes());
      ASSERT_TRUE(env.secrets().set(kBootstrapPasswordAccount, "stored-password").ok());
    } else {
      ASSERT_TRUE(testing::seed_local_hub_data(env, kPreviousHubVersion).ok());
    }
    if (c.wrong_password) {
      ASSERT_TRUE(env.secrets().set(kBootstrapPasswordAccount, "not-the-password").ok());
    }
    ASSERT_TRUE(write_local_hub_config(
                    make_local_hub_config(first_port(), std::string(kPreviousHubVersion)))
                    .ok());
    const std::string db_bytes = read_file(env.paths().database);
    const std::string config_bytes = read_file(env.paths().config);

    auto text = ensure_local_hub_running(env.secrets());
    ASSERT_FALSE(text.ok());
    if (c.corrupt) {
      EXPECT_NE(text.error().find("local Hub"), std::string::npos) << text.error();
    }
    EXPECT_EQ(read_file(env.paths().database), db_bytes);
    EXPECT_EQ(read_file(env.paths().config), config_bytes);
    EXPECT_FALSE(std::filesystem::exists(env.paths().lock));
    EXPECT_EQ(count_backups(env, "local-hub-migration-"), 1) << "the snapshot is kept";
  }
}

TEST(LocalHubCredentialRecovery, ALostPasswordIsRecoveredAndTheOldTokenRevoked) {
  HubTestEnv env;
  auto text = ensure_local_hub_running(env.secrets());
  ASSERT_TRUE(text.ok()) << text.error();
  const auto first = *read_local_hub_result(*text);
  ASSERT_TRUE(stop_local_hub().ok());
  ASSERT_TRUE(env.secrets().remove(kBootstrapPasswordAccount).ok());
  const int backups_before = count_backups(env, "local-hub-");

  text = ensure_local_hub_running(env.secrets());
  ASSERT_TRUE(text.ok()) << text.error();
  const auto second = *read_local_hub_result(*text);
  ASSERT_TRUE(second.session.has_value());
  EXPECT_NE(second.session->token, first.session->token);
  EXPECT_EQ(testing::auth_me_status(second.endpoint, second.session->token), 200);
  EXPECT_EQ(testing::auth_me_status(second.endpoint, first.session->token), 401);
  EXPECT_EQ(count_backups(env, "local-hub-"), backups_before + 1);
  auto password = env.secrets().peek(kBootstrapPasswordAccount);
  ASSERT_TRUE(password.has_value());
  EXPECT_EQ(password->size(), 77u);
  ASSERT_TRUE(stop_local_hub().ok());
  EXPECT_EQ(query_text(env.paths().database,
                       "SELECT count(*) FROM audit_log WHERE action='password_reset_by_desktop'"),
            "1");
  const std::string hash = query_text(
      env.paths().database, "SELECT password_hash FROM users WHERE username='local-admin'");
  EXPECT_EQ(hash.size(), 123u);
  EXPECT_TRUE(hash.starts_with("scrypt$14$")) << hash;
}

TEST(LocalHubCredentialRecovery, AFailedRecoveryStopsTheStartBeforeTheSpawn) {
  HubTestEnv env;
  ASSERT_TRUE(storage::create_directories(env.paths().data_dir).ok());
  write_file(env.paths().database, testing::corrupt_database_bytes());
  auto text = ensure_local_hub_running(env.secrets());
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error(),
            "local Hub credential recovery failed: cannot read local Hub users: file is not a "
            "database");
  EXPECT_EQ(read_file(env.paths().database), testing::corrupt_database_bytes());
  EXPECT_FALSE(std::filesystem::exists(env.paths().lock));
  EXPECT_FALSE(env.secrets().peek(kBootstrapPasswordAccount).has_value());
  EXPECT_EQ(count_backups(env, "local-hub-"), 1);
}

}  // namespace
}  // namespace ravo::local_hub
