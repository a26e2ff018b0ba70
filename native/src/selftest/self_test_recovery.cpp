// "--smoke-local-hub-crash-recovery" and "--smoke-local-hub-lost-credential":
// the watchdog restarts a killed Hub on the same endpoint, and a start after
// the keychain lost the local workspace's items recovers a new credential.
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "local_hub/hub_child.h"
#include "local_hub/local_admin_bootstrap.h"
#include "local_hub/local_hub_paths.h"
#include "local_hub/local_hub_result.h"
#include "local_hub/local_hub_supervisor.h"
#include "profiles/keychain_entry.h"
#include "profiles/profile_activation.h"
#include "selftest/self_test_check_client.h"
#include "selftest/self_test_cleanup.h"
#include "selftest/self_test_keychain.h"
#include "selftest/self_test_snapshots.h"
#include "selftest/self_test_suites.h"

namespace ravo::selftest {

namespace {

// 80 rounds of 250 ms make the 20 seconds named in the failure text. Time spent in the status
// calls comes on top.
constexpr int kRecoveryAttempts = 80;
constexpr std::chrono::milliseconds kRecoveryPollSleep{250};

// A failing stat, for instance on a missing file, answers false and not an error, so the callers
// can report a lost database in their own words. Only a failure to find the Hub directory is
// passed on as an error.
Result<bool> local_database_is_regular_file() {
  const std::string hub_dir = TRY(local_hub::local_hub_dir());
  const std::string database = hub_dir + "/data/tessiva.db";
  struct stat st {};
  return ::stat(database.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Result<local_hub::LocalHubResult> start_and_read() {
  const std::string text = TRY(local_hub::ensure_local_hub_running(self_test_secrets()));
  return local_hub::read_local_hub_result(text);
}

// What the Hub looked like before it was killed. The checks compare the restarted Hub with it.
struct CrashRecord {
  std::uint32_t killed_pid = 0;
  std::string endpoint;
  std::string profile_id;
  std::string token;
};

// The record is filled before the kill, because the pid, endpoint and token of the first Hub are
// needed once it is gone. A Hub without pid or session is refused, since there would be nothing to
// kill or compare.
Result<void> prepare_crash(CrashRecord& record) {
  const local_hub::LocalHubResult first = TRY(start_and_read());
  if (!first.pid) return Error("initial Hub omitted pid");
  if (!first.session) return Error("initial Hub omitted session");
  record = {*first.pid, first.endpoint, first.session->profile_id, first.session->token};
  return local_hub::kill_process_now(*first.pid);
}

// Waits by asking for the status and not by calling start_and_read, since a start request could
// bring the Hub back by itself and hide a watchdog that did nothing. A status call that fails ends
// the test at once; only a status that is not yet the expected one is polled again.
Result<void> crash_recovery_smoke_checks(const CrashRecord& record) {
  for (int attempt = 0; attempt < kRecoveryAttempts; ++attempt) {
    std::this_thread::sleep_for(kRecoveryPollSleep);
    const std::string text = TRY(local_hub::local_hub_status());
    const local_hub::LocalHubResult status = TRY(local_hub::read_local_hub_result(text));
    // The pid must differ as well. With pid 4100 killed, a status still saying running with 4100
    // is polled again, while running with 4200 on the same endpoint counts as recovered.
    const bool recovered = status.state == local_hub::kStateRunning && status.pid &&
                           *status.pid != record.killed_pid && status.endpoint == record.endpoint;
    if (!recovered) continue;

    const local_hub::LocalHubResult restarted = TRY(start_and_read());
    if (!restarted.session) return Error("restarted Hub omitted session");
    // A crash must not cost the credential, so the token has to be the very same one. The
    // lost-credential test demands the opposite.
    if (restarted.session->profile_id != record.profile_id ||
        restarted.session->token != record.token) {
      return Error("crash recovery changed profile or native credential");
    }
    if (!TRY(local_database_is_regular_file()))
      return Error("crash recovery lost the local database");
    return ok();
  }
  return Error("local Hub supervisor did not recover the killed sidecar within 20 seconds");
}

struct LostCredentialRecord {
  std::string endpoint;
  std::string profile_id;
  std::string old_token;
  std::size_t backups_before = 0;
};

// Drops whatever delete_item answers on success, and passes on its failure.
Result<void> delete_keychain_item(const profiles::KeychainEntry& entry) {
  TRY(entry.delete_item());
  return ok();
}

Result<void> prepare_lost_credential(LostCredentialRecord& record) {
  const local_hub::LocalHubResult first = TRY(start_and_read());
  if (!first.session) return Error("initial Hub omitted session");
  record.endpoint = first.endpoint;
  record.profile_id = first.session->profile_id;
  record.old_token = first.session->token;
  // The Hub is stopped before its items are deleted, so the later start cannot simply find it
  // still running.
  TRY(local_hub::stop_local_hub());

  platform::SecretStore& secrets = self_test_secrets();
  TRY(delete_keychain_item(
      TRY(profiles::profile_keychain_entry(secrets, local_hub::kLocalWorkspaceProfileId))));
  TRY(delete_keychain_item(
      profiles::KeychainEntry(secrets, std::string(local_hub::kBootstrapPasswordAccount))));

  const std::string backups = TRY(smoke_backups_dir());
  // A directory that cannot be read counts as 0 entries, as it may not exist before the first
  // backup. One entry afterwards is then enough to pass.
  auto count = count_backup_entries(backups);
  record.backups_before = count.ok() ? *count : 0;
  return ok();
}

Result<void> lost_credential_smoke_checks(const LostCredentialRecord& record) {
  platform::SecretStore& secrets = self_test_secrets();
  // Proves that the credential is really gone. If the switch worked here, its success at the end
  // would say nothing about recovery.
  if (profiles::switch_active_profile(secrets, local_hub::kLocalWorkspaceProfileId).ok()) {
    return Error("positive control failed: profile switch succeeded with the credential deleted");
  }

  const local_hub::LocalHubResult recovered = TRY(start_and_read());
  if (!recovered.session) return Error("recovered Hub omitted session");
  const profiles::ProfileSessionOutput& session = *recovered.session;
  if (recovered.endpoint != record.endpoint || session.profile_id != record.profile_id ||
      session.username != local_hub::kLocalAdminUsername) {
    return Error("credential recovery changed the local profile identity");
  }
  if (session.token == record.old_token)
    return Error("credential recovery did not rotate the token");
  // The new token is tried before the old one, so a 401 for the old token cannot come from a Hub
  // that refuses everyone.
  TRY(check_profile_authentication(recovered.endpoint, session.token));

  auto old = TRY(check_get(recovered.endpoint + "/api/auth/me", record.old_token));
  if (old.status != 401)
    return Error::format("old token still accepted after recovery: HTTP {}", old.status);

  if (!TRY(local_database_is_regular_file()))
    return Error("credential recovery lost the local database");
  const std::string backups = TRY(smoke_backups_dir());
  // Unlike in the preparation, an unreadable directory is an error here, because a backup must
  // exist by now. With 2 entries before, at least 3 are needed.
  const std::size_t backups_after = TRY(count_backup_entries(backups));
  if (backups_after <= record.backups_before)
    return Error("credential recovery did not leave a backup");

  if (auto switched = profiles::switch_active_profile(secrets, local_hub::kLocalWorkspaceProfileId);
      switched.is_error()) {
    return Error::format("profile switch still fails after recovery: {}", switched.error());
  }
  return ok();
}

}  // namespace

// The number 3 is this test's place in kSelfTestFlags. Both lambdas refer to the one record in
// this frame: the first fills it and the second reads it, so it has to live until the plan
// returns.
Result<void> run_crash_recovery_smoke() {
  TRY(smoke_preflight(3));
  CrashRecord record;
  return run_self_test_plan({.prepare = [&] { return prepare_crash(record); },
                             .checks = [&] { return crash_recovery_smoke_checks(record); },
                             .stop = local_hub::stop_local_hub,
                             .delete_credential = nullptr});
}

Result<void> run_lost_credential_smoke() {
  TRY(smoke_preflight(4));
  LostCredentialRecord record;
  return run_self_test_plan({.prepare = [&] { return prepare_lost_credential(record); },
                             .checks = [&] { return lost_credential_smoke_checks(record); },
                             .stop = local_hub::stop_local_hub,
                             .delete_credential = nullptr});
}

}  // namespace ravo::selftest
