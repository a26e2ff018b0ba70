// The shared pieces of the packaged self-tests that need no Hub: the gate,
// the data-root refusal, the fixture inputs, the cleanup order, the snapshot
// lookup, the list matchers and the exact request bytes.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "common/json/dom.h"
#include "local_hub/ownership_lock.h"
#include "platform/headless/memory_secret_store.h"
#include "selftest/self_test_check_client.h"
#include "selftest/self_test_cleanup.h"
#include "selftest/self_test_fixture_inputs.h"
#include "selftest/self_test_matchers.h"
#include "selftest/self_test_multihub_files.h"
#include "selftest/self_test_ports.h"
#include "selftest/self_test_request_bodies.h"
#include "selftest/self_test_snapshots.h"
#include "selftest/self_test_suites.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace ravo::selftest {
namespace {

using platform::headless::MemorySecretStore;
using platform::headless::SecretFault;
using platform::headless::SecretOperation;
using testing::ScopedEnv;
using testing::TempDir;

constexpr std::string_view kRootText =
    "packaged smoke requires RAVO_PACKAGED_SMOKE_ROOT to be an absolute path";

TEST(SmokePreflight, RefusesAClosedGateOrARootOfNoOneBeforeAnythingElse) {
  struct Case {
    std::optional<std::string> gate;
    std::optional<std::string> root;
    std::string expected;  // empty: passes
  };
  const std::string gate_text = "packaged corrupt-data smoke requires RAVO_PACKAGED_SMOKE=1";
  const Case cases[] = {
      {std::nullopt, "/abs", gate_text},
      {"1 ", "/abs", gate_text},
      {" 1", "/abs", gate_text},
      {"01", "/abs", gate_text},
      {"true", "/abs", gate_text},
      // The gate is checked first even when the root is wrong too.
      {"true", std::nullopt, gate_text},
      {"1", std::nullopt, std::string(kRootText)},
      {"1", "", std::string(kRootText)},
      {"1", "rel/dir", std::string(kRootText)},
      {"1", "/abs", ""},
  };
  for (const Case& c : cases) {
    ScopedEnv env;
    c.gate ? env.set("RAVO_PACKAGED_SMOKE", *c.gate) : env.unset("RAVO_PACKAGED_SMOKE");
    c.root ? env.set("RAVO_PACKAGED_SMOKE_ROOT", *c.root) : env.unset("RAVO_PACKAGED_SMOKE_ROOT");
    auto result = smoke_preflight(7);
    const std::string label = c.gate.value_or("<unset>") + " / " + c.root.value_or("<unset>");
    if (c.expected.empty()) {
      EXPECT_TRUE(result.ok()) << label;
    } else {
      ASSERT_TRUE(result.is_error()) << label;
      EXPECT_EQ(result.error(), c.expected) << label;
    }
  }
}

TEST(SmokePreflight, EveryRunnerRefusesARelativeRootWithoutCreatingIt) {
  TempDir cwd;
  const auto saved = std::filesystem::current_path();
  std::filesystem::current_path(cwd.path());
  ScopedEnv env;
  env.set("RAVO_PACKAGED_SMOKE", "1").set("RAVO_PACKAGED_SMOKE_ROOT", "rel/dir");
  env.set("RAVO_SMOKE_PREVIOUS_HUB_VERSION", "0.9.0-preview.127");
  using Runner = Result<void> (*)();
  const Runner runners[] = {
      run_local_hub_smoke,      run_migration_smoke,       run_failed_migration_smoke,
      run_crash_recovery_smoke, run_lost_credential_smoke, run_stale_takeover_smoke,
      run_corrupt_data_smoke,   run_multihub_smoke,        run_multihub_verify_child};
  for (Runner runner : runners) {
    auto result = runner();
    ASSERT_TRUE(result.is_error());
    EXPECT_EQ(result.error(), kRootText);
  }
  EXPECT_TRUE(std::filesystem::is_empty(cwd.path()));
  std::filesystem::current_path(saved);
}

TEST(PreviousHubVersion, HasNoDefault) {
  struct Case {
    std::optional<std::string> value;
    std::string expected;
    bool ok;
  };
  const Case cases[] = {
      {std::nullopt,
       "RAVO_SMOKE_PREVIOUS_HUB_VERSION is required; refusing a silent default that would keep "
       "this smoke "
       "green when the seed is missing",
       false},
      {"   ", "RAVO_SMOKE_PREVIOUS_HUB_VERSION is empty; refusing a silent default", false},
      {"", "RAVO_SMOKE_PREVIOUS_HUB_VERSION is empty; refusing a silent default", false},
      {" 0.9.0-preview.127\n", "0.9.0-preview.127", true},
  };
  for (const Case& c : cases) {
    ScopedEnv env;
    c.value ? env.set("RAVO_SMOKE_PREVIOUS_HUB_VERSION", *c.value)
            : env.unset("RAVO_SMOKE_PREVIOUS_HUB_VERSION");
    auto version = required_previous_hub_version();
    ASSERT_EQ(version.ok(), c.ok) << c.value.value_or("<unset>");
    EXPECT_EQ(c.ok ? *version : version.error(), c.expected);
  }
}

class ImportPreviousPassword : public ::testing::Test {
 protected:
  std::string password_file() const { return (dir_ / "prev-password").string(); }
  TempDir dir_;
  ScopedEnv env_;
  MemorySecretStore secrets_;
};

TEST_F(ImportPreviousPassword, MovesTheTrimmedPasswordIntoTheKeychain) {
  testing::write_file(password_file(), "  previous-secret\n");
  env_.set("RAVO_PREVIOUS_HUB_PASSWORD_FILE", password_file());
  ASSERT_TRUE(import_previous_hub_password(secrets_).ok());
  EXPECT_EQ(secrets_.peek("local-hub-bootstrap-password"), "previous-secret");
  EXPECT_FALSE(std::filesystem::exists(password_file()));
}

TEST_F(ImportPreviousPassword, RemovesTheFileBeforeAKeychainFailure) {
  testing::write_file(password_file(), "previous-secret");
  env_.set("RAVO_PREVIOUS_HUB_PASSWORD_FILE", password_file());
  secrets_.inject(SecretOperation::kSet,
                  SecretFault::error("Platform secure storage failure: locked"));
  auto result = import_previous_hub_password(secrets_);
  ASSERT_TRUE(result.is_error());
  EXPECT_EQ(result.error(), "Platform secure storage failure: locked");
  EXPECT_FALSE(std::filesystem::exists(password_file()));
}

TEST_F(ImportPreviousPassword, ReportsAMissingOrUnreadableFile) {
  env_.unset("RAVO_PREVIOUS_HUB_PASSWORD_FILE");
  EXPECT_EQ(import_previous_hub_password(secrets_).error(),
            "previous Hub password file is missing");

  env_.set("RAVO_PREVIOUS_HUB_PASSWORD_FILE", password_file());
  EXPECT_EQ(import_previous_hub_password(secrets_).error(),
            "cannot read previous Hub credential: No such file or directory (os error 2)");

  std::filesystem::create_directory(password_file());
  EXPECT_EQ(import_previous_hub_password(secrets_).error(),
            "cannot read previous Hub credential: Is a directory (os error 21)");
  EXPECT_TRUE(secrets_.accounts().empty());
}

TEST(GeneratedHubPassword, HasTheLocalHubForm) {
  auto password = generate_hub_password();
  ASSERT_TRUE(password.ok());
  EXPECT_EQ(password->size(), 77u);
  EXPECT_NE(*password, *generate_hub_password());
}

TEST(SelfTestPlan, ReportsTheFirstFailureButAlwaysCleansUpOnceChecksBegan) {
  struct Case {
    const char* name;
    std::optional<std::string> prepare, checks, stop, remove;
    std::optional<std::string> expected;  // nullopt: success
    bool cleanup_runs;
  };
  const Case cases[] = {
      {"all pass", {}, {}, {}, {}, std::nullopt, true},
      {"check failure wins", {}, "check", "stop", "remove", "check", true},
      {"then the stop", {}, {}, "stop", "remove", "stop", true},
      {"then the deletion", {}, {}, {}, "remove", "remove", true},
      {"preparation failure skips everything", "prepare", {}, {}, {}, "prepare", false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> calls;
    auto step = [&](const char* name, const std::optional<std::string>& failure) {
      return [&calls, name, failure]() -> Result<void> {
        calls.emplace_back(name);
        if (failure) return Error(*failure);
        return ok();
      };
    };
    auto result = run_self_test_plan({.prepare = step("prepare", c.prepare),
                                      .checks = step("checks", c.checks),
                                      .stop = step("stop", c.stop),
                                      .delete_credential = step("remove", c.remove)});
    EXPECT_EQ(result.ok(), !c.expected) << c.name;
    if (c.expected) {
      EXPECT_EQ(result.error(), *c.expected) << c.name;
    }
    const std::vector<std::string> all{"prepare", "checks", "stop", "remove"};
    EXPECT_EQ(calls, c.cleanup_runs ? all : std::vector<std::string>{"prepare"}) << c.name;
  }
}

TEST(MigrationSnapshot, PrefixSanitisesThePreviousVersionOnly) {
  EXPECT_EQ(migration_snapshot_prefix("0.9 /x"),
            "local-hub-migration-0.9__x-to-0.9.0-preview.128-");
  EXPECT_EQ(migration_snapshot_prefix("0.9.0-preview.127"),
            "local-hub-migration-0.9.0-preview.127-to-0.9.0-preview.128-");
}

TEST(MigrationSnapshot, CountsOnlySnapshotsHoldingARegularDatabase) {
  const std::string prefix = migration_snapshot_prefix("0.9.0-preview.127");
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> build;
    bool found;
  };
  const Case cases[] = {
      {"empty backups", [](const auto&) {}, false},
      {"prefix without data/tessiva.db",
       [&](const auto& b) {
         std::filesystem::create_directories(b / (prefix + "1700000000") / "data");
       },
       false},
      {"regular file with the prefix name",
       [&](const auto& b) { testing::write_file(b / (prefix + "1"), "x"); }, false},
      {"database is a directory",
       [&](const auto& b) {
         std::filesystem::create_directories(b / (prefix + "1") / "data" / "tessiva.db");
       },
       false},
      {"wrong prefix",
       [&](const auto& b) {
         std::filesystem::create_directories(b / "local-hub-1" / "data");
         testing::write_file(b / "local-hub-1" / "data" / "tessiva.db", "db");
       },
       false},
      {"snapshot",
       [&](const auto& b) {
         std::filesystem::create_directories(b / (prefix + "1") / "data");
         testing::write_file(b / (prefix + "1") / "data" / "tessiva.db", "db");
       },
       true},
      {"symlinked snapshot",
       [&](const auto& b) {
         std::filesystem::create_directories(b / "elsewhere" / "data");
         testing::write_file(b / "elsewhere" / "data" / "tessiva.db", "db");
         std::filesystem::create_directory_symlink(b / "elsewhere", b / (prefix + "2"));
       },
       true},
  };
  for (const Case& c : cases) {
    TempDir backups;
    c.build(backups.path());
    auto found = find_migration_snapshot(backups.str(), prefix);
    ASSERT_TRUE(found.ok()) << c.name;
    EXPECT_EQ(*found, c.found) << c.name;
  }
}

TEST(MigrationSnapshot, MissingBackupsIsAnOsErrorAndEntriesExcludeDots) {
  TempDir dir;
  EXPECT_EQ(find_migration_snapshot((dir / "missing").string(), "x").error(),
            "No such file or directory (os error 2)");
  EXPECT_EQ(count_backup_entries((dir / "missing").string()).error(),
            "No such file or directory (os error 2)");
  EXPECT_EQ(*count_backup_entries(dir.str()), 0u);
  testing::write_file(dir / "a", "");
  std::filesystem::create_directory(dir / "b");
  EXPECT_EQ(*count_backup_entries(dir.str()), 2u);
}

TEST(ListMatchers, MatchOnlyObjectsWithEveryKeyAsThatString) {
  struct Case {
    const char* body;
    bool node;
    bool task;
  };
  const Case cases[] = {
      {R"([])", false, false},
      {R"({"alias":"packaged-smoke-node"})", false, false},
      {R"([1,"packaged-smoke-node",null])", false, false},
      {R"([{"alias":1}])", false, false},
      {R"([{"name":"packaged-smoke-node"}])", false, false},
      {R"([{"alias":"packaged-smoke-node-2"}])", false, false},
      {R"([{"x":1},{"alias":"packaged-smoke-node"}])", true, false},
      {R"([{"to_name":"packaged-smoke-node"}])", false, false},
      {R"([{"to_name":"packaged-smoke-node","content":"packaged local workspace task"}])", false,
       true},
      {R"([{"to_name":"packaged-smoke-node","content":["packaged local workspace task"]}])", false,
       false},
  };
  for (const Case& c : cases) {
    const auto value = nlohmann::ordered_json::parse(c.body);
    EXPECT_EQ(find_smoke_node(value), c.node) << c.body;
    EXPECT_EQ(find_smoke_task(value), c.task) << c.body;
  }
  const auto previous = nlohmann::ordered_json::parse(
      R"([{"alias":"previous-version-node"},{"to_name":"previous-version-node","content":"previous-version-task"}])");
  EXPECT_TRUE(find_previous_version_node(previous));
  EXPECT_TRUE(find_previous_version_task(previous));
  EXPECT_FALSE(find_previous_version_node(
      array_member(nlohmann::ordered_json::parse(R"({"sessions":{}})"), "sessions")));
}

TEST(CheckRequests, StatusTextAndQueryValues) {
  EXPECT_EQ(status_with_reason(401), "401 Unauthorized");
  EXPECT_EQ(status_with_reason(200), "200 OK");
  EXPECT_EQ(status_with_reason(299), "299 <unknown status code>");
  EXPECT_EQ(check_query_value("net-01_a.b~c"), "net-01_a.b~c");
  EXPECT_EQ(check_query_value(""), "");
  EXPECT_EQ(check_query_value("a&b=c #"), "a%26b%3Dc%20%23");
}

TEST(CheckRequests, BodiesGoOutWithSortedKeysAndExactBytes) {
  EXPECT_EQ(
      json::dump_compact(report_status_request("net-1")),
      R"({"id":1,"jsonrpc":"2.0","method":"tools/call","params":{"arguments":{"agent":"desktop-packaged-smoke",)"
      R"("alias":"packaged-smoke-node","network_id":"net-1","resume_id":"packaged-smoke-resume","status":"idle"},)"
      R"("name":"report_status"}})");
  EXPECT_EQ(json::dump_compact(node_token_request("net-1")),
            R"({"network_id":"net-1","node_name":"packaged-smoke-node"})");
  EXPECT_EQ(
      json::dump_compact(task_dispatch_request("net-1")),
      R"({"alias":"packaged-smoke-node","from":"local-admin","network_id":"net-1","priority":"normal",)"
      R"("task":"packaged local workspace task"})");
}

TEST(MultihubFiles, KeepTheirInsertionOrder) {
  EXPECT_EQ(
      hub_a_outbox_json(),
      R"([{"id":"offline-a","alias":"worker","content":"A only","createdAt":1,"state":"failed"}])");
  EXPECT_EQ(hub_a_outbox_json().size(), 87u);
  EXPECT_EQ(window_list_json(), R"([{"alias":"worker"}])");
}

TEST(MultihubFiles, UserLoginTokenIdMustBeAString) {
  struct Case {
    const char* body;
    std::optional<std::string> id;
  };
  const Case cases[] = {
      {R"({"tokens":[{"name":"other","token_id":"t0"},{"name":"user-login","token_id":"t1"}]})",
       "t1"},
      {R"({"tokens":[{"name":"user-login","token_id":7}]})", std::nullopt},
      {R"({"tokens":[{"name":"user-login"}]})", std::nullopt},
      {R"({"tokens":{}})", std::nullopt},
      {R"([])", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(user_login_token_id(nlohmann::ordered_json::parse(c.body)), c.id) << c.body;
  }
}

TEST(StaleLockPid, AcceptsOnlyAPlainProcessId) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> pid;
  };
  const Case cases[] = {{"+123\n", 123},       {" 77 ", 77},
                        {"abc", std::nullopt}, {"4294967296", std::nullopt},
                        {"0", std::nullopt},   {"2147483648", std::nullopt},
                        {"-5", std::nullopt},  {"", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(local_hub::parse_lock_owner(c.text), c.pid) << c.text;
}

TEST(TwoFreePorts, AreDistinct) {
  for (int i = 0; i < 20; ++i) {
    auto ports = reserve_two_free_ports();
    ASSERT_TRUE(ports.ok());
    EXPECT_NE(ports->first, ports->second);
    EXPECT_NE(ports->first, 0);
  }
}

}  // namespace
}  // namespace ravo::selftest
