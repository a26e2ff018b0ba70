// "--smoke-local-hub-stale-takeover": an older Hub still runs on the data
// (its pid in the lock, its version on the health endpoint); the start must
// stop it, run the pinned Hub in its place and keep identity and data.
#include <errno.h>

#include "common/os_error.h"
#include "local_hub/health_probe.h"
#include "local_hub/hub_child.h"
#include "local_hub/hub_contract.h"
#include "local_hub/local_hub_config.h"
#include "local_hub/local_hub_paths.h"
#include "local_hub/local_hub_result.h"
#include "local_hub/local_hub_supervisor.h"
#include "local_hub/ownership_lock.h"
#include "selftest/self_test_check_client.h"
#include "selftest/self_test_cleanup.h"
#include "selftest/self_test_fixture_inputs.h"
#include "selftest/self_test_keychain.h"
#include "selftest/self_test_matchers.h"
#include "selftest/self_test_snapshots.h"
#include "selftest/self_test_suites.h"
#include "storage/file_read.h"

namespace ravo::selftest {

namespace {

// The old Hub's pid and version, kept because the config names the new version after the takeover.
struct StaleRecord {
  std::int64_t pid = 0;
  std::string hub_version;
};

// Lets the failure text tell a health answer without a version, shown as None, from one with a
// wrong version.
std::string describe_reported_version(const std::optional<std::string>& version) {
  return version ? fmt::format("Some(\"{}\")", *version) : std::string("None");
}

// Makes sure the fixture really is an older Hub at work before anything is started. Each condition
// checked here is one that the later checks expect to have changed, so without it they could pass
// although no takeover took place.
Result<void> prepare_stale_takeover(StaleRecord& record) {
  TRY(import_previous_hub_password(self_test_secrets()));
  const local_hub::LocalHubPaths paths = TRY(local_hub::local_hub_paths());
  auto lock_text = storage::read_utf8_file(paths.lock);
  if (lock_text.is_error()) {
    return Error::format("stale-hub fixture left no supervisor.lock: {}", lock_text.error());
  }
  // Reading has three outcomes: an error, no file, or a text. The missing file is given the
  // system's ENOENT text so that both failures read alike.
  if (!*lock_text) {
    return Error::format("stale-hub fixture left no supervisor.lock: {}", os_error_text(ENOENT));
  }
  // 0 and values beyond 2147483647 are refused here: kill() would read them
  // as process groups.
  auto pid = local_hub::parse_lock_owner(**lock_text);
  if (!pid) return Error("stale-hub fixture lock does not hold a pid");
  // If the process were already dead, the later check that it has gone would hold with nothing
  // stopped.
  if (!local_hub::process_alive(*pid))
    return Error::format("stale-hub fixture process {} is not running", *pid);

  auto config = TRY(local_hub::read_local_hub_config());
  if (!config) return Error("stale-hub fixture left no config");
  if (config->hub_version == local_hub::kPinnedHubVersion) {
    return Error("stale-hub fixture must report a version different from the bundled Hub");
  }
  const local_hub::HealthPayload health = TRY(local_hub::probe_local_hub_health(config->endpoint));
  // The Hub answering on the port must be the one the config describes. An answer without a
  // version differs from any string and so fails too.
  if (health.version != config->hub_version) {
    return Error::format("positive control failed: port answers with {}, fixture says {}",
                         describe_reported_version(health.version), config->hub_version);
  }
  record = {*pid, config->hub_version};
  return ok();
}

Result<void> stale_takeover_smoke_checks(const StaleRecord& record) {
  const std::string text = TRY(local_hub::ensure_local_hub_running(self_test_secrets()));
  const local_hub::LocalHubResult result = TRY(local_hub::read_local_hub_result(text));
  if (result.state != local_hub::kStateRunning ||
      result.hub_version != local_hub::kPinnedHubVersion) {
    return Error::format("takeover did not start the bundled Hub: state={} version={}",
                         result.state, result.hub_version);
  }
  // A new Hub that answers is not enough, since the old process could still be running on the same
  // data.
  if (local_hub::process_alive(record.pid)) {
    return Error::format("stale Hub process {} is still alive after takeover", record.pid);
  }
  // The result's pid is widened to the record's 64-bit type for the comparison. A result without a
  // pid skips this check.
  if (result.pid && static_cast<std::int64_t>(*result.pid) == record.pid) {
    return Error("takeover reused the stale pid");
  }
  if (!result.session) return Error("takeover omitted session");
  const profiles::ProfileSessionOutput& session = *result.session;
  if (session.username != "local-admin" || session.profile_id != "local-workspace") {
    return Error("takeover changed the local profile identity");
  }
  TRY(check_profile_authentication(session.server_url, session.token));
  // The inner TRY passes on a failed request, the outer one a body that could not be read as JSON.
  auto status =
      TRY(read_json_body(TRY(check_get(session.server_url + "/api/status", session.token))));
  // The node comes from the older Hub's data, so finding it shows that the data outlived the
  // change of version.
  if (!find_previous_version_node(array_member(status, "sessions"))) {
    return Error("previous-version node is missing after takeover");
  }
  // The config is read again because the start result alone does not show that the new version was
  // saved.
  auto config = TRY(local_hub::read_local_hub_config());
  if (!config) return Error("takeover omitted config");
  if (config->hub_version != local_hub::kPinnedHubVersion)
    return Error("takeover did not persist the bundled Hub version");
  const std::string backups = TRY(smoke_backups_dir());
  // The prefix needs the version from before the takeover, which by now only the record still
  // holds.
  if (!TRY(find_migration_snapshot(backups, migration_snapshot_prefix(record.hub_version)))) {
    return Error("takeover did not leave a migration snapshot");
  }
  return ok();
}

}  // namespace

// Unlike the recovery tests, this one hands over a step that deletes the bootstrap password,
// because its preparation imported one into the keychain.
Result<void> run_stale_takeover_smoke() {
  TRY(smoke_preflight(5));
  StaleRecord record;
  return run_self_test_plan(
      {.prepare = [&] { return prepare_stale_takeover(record); },
       .checks = [&] { return stale_takeover_smoke_checks(record); },
       .stop = local_hub::stop_local_hub,
       .delete_credential = [] { return delete_bootstrap_password(self_test_secrets()); }});
}

}  // namespace ravo::selftest
