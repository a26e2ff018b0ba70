// "--smoke-local-hub-migration" and "--smoke-local-hub-failed-migration":
// the pinned Hub over data an older build wrote, once with the previous
// admin password (identity, nodes and tasks survive, a snapshot is kept) and
// once with a wrong one (the start fails and everything is rolled back).
#include <errno.h>
#include <unistd.h>

#include "common/os_error.h"
#include "common/text.h"
#include "local_hub/hub_contract.h"
#include "local_hub/local_hub_config.h"
#include "local_hub/local_hub_paths.h"
#include "local_hub/local_hub_result.h"
#include "local_hub/local_hub_supervisor.h"
#include "selftest/self_test_check_client.h"
#include "selftest/self_test_cleanup.h"
#include "selftest/self_test_fixture_inputs.h"
#include "selftest/self_test_keychain.h"
#include "selftest/self_test_matchers.h"
#include "selftest/self_test_snapshots.h"
#include "selftest/self_test_suites.h"
#include "storage/file_helpers.h"
#include "storage/file_read.h"

namespace ravo::selftest {

namespace {

void write_stderr_line(const std::string& line) {
  (void)storage::write_all(STDERR_FILENO, line + "\n");
}

Result<void> migration_smoke_checks() {
  const std::string text = TRY(local_hub::ensure_local_hub_running(self_test_secrets()));
  const local_hub::LocalHubResult result = TRY(local_hub::read_local_hub_result(text));
  if (result.hub_version != local_hub::kPinnedHubVersion || !result.session ||
      result.session->username != "local-admin") {
    return Error("previous Hub identity/version did not survive migration");
  }
  const profiles::ProfileSessionOutput& session = *result.session;

  auto status =
      TRY(read_json_body(TRY(check_get(session.server_url + "/api/status", session.token))));
  if (!find_previous_version_node(array_member(status, "sessions"))) {
    return Error("previous-version node is missing after migration");
  }
  const std::string network_id = session.network_id.value_or("");
  auto tasks = TRY(read_json_body(
      TRY(check_get(session.server_url + "/api/tasks?network_id=" + check_query_value(network_id),
                    session.token))));
  if (!find_previous_version_task(array_member(tasks, "tasks"))) {
    return Error("previous-version task is missing after migration");
  }

  auto config = TRY(local_hub::read_local_hub_config());
  if (!config) return Error("migration omitted config");
  if (config->hub_version != local_hub::kPinnedHubVersion) {
    return Error("migration did not persist the current Hub version");
  }

  const std::string previous = TRY(required_previous_hub_version());
  if (previous == local_hub::kPinnedHubVersion) {
    write_stderr_line(fmt::format(
        "packaged migration smoke: previous Hub {} == current pin {}; verified same-version "
        "in-place start with data retained (no backup snapshot expected)",
        previous, local_hub::kPinnedHubVersion));
    return ok();
  }
  const std::string backups = TRY(smoke_backups_dir());
  if (!TRY(find_migration_snapshot(backups, migration_snapshot_prefix(previous)))) {
    return Error("migration backup snapshot is missing");
  }
  return ok();
}

struct FailedMigrationFixture {
  std::string database_path;
  std::string database_bytes;
  local_hub::LocalHubConfig config;
  std::string previous_version;
};

Result<void> prepare_failed_migration(FailedMigrationFixture& fixture) {
  const std::string password_file = TRY(previous_hub_password_file());
  // Deleted unread: the right password must never reach the keychain here.
  if (::unlink(password_file.c_str()) != 0) {
    return Error::format("cannot remove previous Hub credential file: {}", os_error_text(errno));
  }
  local_hub::LocalHubPaths paths = TRY(local_hub::local_hub_paths());
  fixture.database_path = paths.database;
  fixture.database_bytes = TRY(storage::read_file_bytes(paths.database));
  auto config = TRY(local_hub::read_local_hub_config());
  if (!config) return Error("previous Hub config is missing");
  fixture.config = *config;
  fixture.previous_version = TRY(required_previous_hub_version());
  if (config->hub_version != fixture.previous_version) {
    return Error::format(
        "failed-migration fixture is not the pinned previous Hub: recorded {}, expected {}",
        config->hub_version, fixture.previous_version);
  }
  const std::string wrong_password = TRY(generate_hub_password());
  return store_bootstrap_password(self_test_secrets(), wrong_password);
}

Result<void> failed_migration_smoke_checks(const FailedMigrationFixture& fixture) {
  auto started = local_hub::ensure_local_hub_running(self_test_secrets());
  if (started.ok()) return Error("wrong migration credential unexpectedly started the local Hub");
  if (is_blank(started.error())) return Error("failed migration returned an empty diagnostic");

  auto config = TRY(local_hub::read_local_hub_config());
  if (!config) return Error("failed migration lost config");
  if (config->hub_version != fixture.previous_version ||
      config->endpoint != fixture.config.endpoint || config->port != fixture.config.port) {
    return Error("failed migration did not restore previous compatibility metadata");
  }
  const std::string hub_dir = TRY(local_hub::local_hub_dir());
  if (storage::path_metadata_readable(hub_dir + "/supervisor.lock")) {
    return Error("failed migration left a stale supervisor lock");
  }

  const std::string previous = TRY(required_previous_hub_version());
  if (previous == local_hub::kPinnedHubVersion) {
    write_stderr_line(fmt::format(
        "packaged failed-migration smoke: previous Hub {} == current pin {}; verified "
        "wrong-credential start fails cleanly in place (no migration snapshot or byte-exact "
        "restore expected)",
        previous, local_hub::kPinnedHubVersion));
    return ok();
  }
  const std::string bytes = TRY(storage::read_file_bytes(fixture.database_path));
  if (bytes != fixture.database_bytes) {
    return Error("failed migration did not restore the exact previous database");
  }
  const std::string backups = TRY(smoke_backups_dir());
  if (!TRY(find_migration_snapshot(backups, migration_snapshot_prefix(previous)))) {
    return Error("failed migration did not retain its recovery snapshot");
  }
  return ok();
}

Result<void> delete_admin_password() { return delete_bootstrap_password(self_test_secrets()); }

}  // namespace

Result<void> run_migration_smoke() {
  TRY(smoke_preflight(1));
  return run_self_test_plan(
      {.prepare = [] { return import_previous_hub_password(self_test_secrets()); },
       .checks = migration_smoke_checks,
       .stop = local_hub::stop_local_hub,
       .delete_credential = delete_admin_password});
}

Result<void> run_failed_migration_smoke() {
  TRY(smoke_preflight(2));
  FailedMigrationFixture fixture;
  return run_self_test_plan({.prepare = [&] { return prepare_failed_migration(fixture); },
                             .checks = [&] { return failed_migration_smoke_checks(fixture); },
                             .stop = local_hub::stop_local_hub,
                             .delete_credential = delete_admin_password});
}

}  // namespace ravo::selftest
