// "--smoke-multihub": the profile registry against three real Hubs at once
// (the local Hub and two extra `tessiva` instances), across profile
// switches, a cold start in a fresh process, a revoked token and the removal
// of one account.
#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "common/child_signals.h"
#include "common/json/document.h"
#include "common/json/dom.h"
#include "common/json/read.h"
#include "common/os_error.h"
#include "common/url.h"
#include "local_hub/admin_password.h"
#include "local_hub/local_admin_bootstrap.h"
#include "local_hub/local_hub_result.h"
#include "local_hub/local_hub_supervisor.h"
#include "profiles/keychain_entry.h"
#include "profiles/profile_activation.h"
#include "profiles/profile_files.h"
#include "profiles/profile_index_store.h"
#include "profiles/profile_registry_lock.h"
#include "profiles/profile_removal.h"
#include "profiles/profile_session.h"
#include "profiles/profile_session_store.h"
#include "selftest/self_test_check_client.h"
#include "selftest/self_test_isolated_hub.h"
#include "selftest/self_test_keychain.h"
#include "selftest/self_test_multihub_files.h"
#include "selftest/self_test_ports.h"
#include "selftest/self_test_suites.h"
#include "storage/data_root.h"
#include "storage/file_helpers.h"

extern char** environ;

namespace ravo::selftest {

namespace {

struct HubSession {
  std::string server_url;
  std::string token;
};

struct MultihubRun {
  std::string dir_b;
  std::string dir_c;
  std::uint16_t port_b = 0;
  std::uint16_t port_c = 0;
  std::optional<local_hub::ChildHandle> hub_b;
  std::optional<local_hub::ChildHandle> hub_c;
};

HubSession session_of(const profiles::ProfileSessionOutput& output) {
  return {output.server_url, output.token};
}

Result<HubSession> register_smoke_hub_user(const std::string& base_url, std::string_view profile_id,
                                           std::string_view display_name) {
  const std::string password = TRY(local_hub::generate_local_admin_password());
  auto reply = TRY(check_post_json(
      base_url + "/api/auth/register", "",
      {{"username", "operator"}, {"password", password}, {"display_name", display_name}}));
  const local_hub::BootstrapPayload payload =
      TRY(json::read_text<local_hub::BootstrapPayload>(reply.body));
  if (!is_success_status(reply.status) || !payload.ok) {
    if (payload.error) return Error(*payload.error);
    return Error::format("Hub B registration returned {}", status_with_reason(reply.status));
  }
  if (!payload.token) return Error("Hub B registration omitted token");

  profiles::ProfileSessionInput input;
  input.profile_id = std::string(profile_id);
  input.server_url = base_url;
  input.token = *payload.token;
  input.network_id = payload.network_id;
  input.username = "operator";
  input.display_name = std::string(display_name);
  auto guard = TRY(profiles::lock_profile_registry(profiles::kProfileRegistryPoisonedText));
  const std::string saved = TRY(profiles::upsert_desktop_profile(
      guard, self_test_secrets(), profiles::serialize_profile_session_input(input)));
  return session_of(TRY(profiles::read_profile_session_output(saved)));
}

Result<void> start_hub_into(std::optional<local_hub::ChildHandle>& slot, const std::string& dir,
                            std::uint16_t port) {
  local_hub::ChildHandle child = TRY(start_isolated_smoke_hub(dir, port));
  slot = child;
  return ok();
}

bool has_profile(const profiles::ProfileIndex& index, std::string_view id) {
  return profiles::find_profile(index, id) != nullptr;
}

Result<profiles::ProfileIndex> load_registry() {
  auto guard = TRY(profiles::lock_profile_registry(profiles::kProfileRegistryPoisonedText));
  return profiles::load_profile_index(guard);
}

Result<bool> profile_file_exists(std::string_view profile_id, std::string_view name) {
  const std::string path = TRY(profiles::profile_data_path(profile_id, name));
  return ::access(path.c_str(), F_OK) == 0;
}

Result<void> write_profile_file(std::string_view profile_id, std::string_view name,
                                std::string_view bytes) {
  const std::string path = TRY(profiles::profile_data_path(profile_id, name));
  return storage::write_file_atomically(path, bytes);
}

// The same executable, run with the verifier flag, the environment and the
// standard streams inherited. Only a normal exit with status 0 passes.
Result<void> run_cold_start_verifier() {
  char path[4096];
  ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length < 0) return Error(os_error_text(errno));
  path[length] = '\0';

  posix_spawnattr_t attr;
  ::posix_spawnattr_init(&attr);
  reset_child_signals(&attr);
  char flag[] = "--smoke-multihub-verify";
  char* argv[] = {path, flag, nullptr};
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, path, nullptr, &attr, argv, environ);
  ::posix_spawnattr_destroy(&attr);
  if (rc != 0) return Error::format("cannot launch cold-start verifier: {}", os_error_text(rc));

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR)
      return Error::format("cannot launch cold-start verifier: {}", os_error_text(errno));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return Error("fresh packaged process failed the three-Hub cold-start matrix");
  }
  return ok();
}

Result<void> authenticate(const HubSession& session) {
  return check_profile_authentication(session.server_url, session.token);
}

Result<void> multihub_smoke_matrix(MultihubRun& run) {
  platform::SecretStore& secrets = self_test_secrets();

  // Hub A, the local Hub.
  const local_hub::LocalHubResult local =
      TRY(local_hub::read_local_hub_result(TRY(local_hub::ensure_local_hub_running(secrets))));
  if (!local.session) return Error("Hub A omitted session");
  const HubSession session_a = session_of(*local.session);

  // Hubs B and C with an account each.
  const std::string base_b = isolated_hub_base_url(run.port_b);
  const std::string base_c = isolated_hub_base_url(run.port_c);
  TRY(start_hub_into(run.hub_b, run.dir_b, run.port_b));
  const HubSession session_b = TRY(register_smoke_hub_user(base_b, kRemoteProfileB, "Smoke Hub B"));
  TRY(start_hub_into(run.hub_c, run.dir_c, run.port_c));
  const HubSession session_c = TRY(register_smoke_hub_user(base_c, kRemoteProfileC, "Smoke Hub C"));

  // The registry on disk holds all three profiles.
  {
    const profiles::ProfileIndex index = TRY(load_registry());
    if (index.profiles.size() != 3 || !has_profile(index, local_hub::kLocalWorkspaceProfileId) ||
        !has_profile(index, kRemoteProfileB) || !has_profile(index, kRemoteProfileC)) {
      return Error("cold-start registry did not retain all three profiles");
    }
  }

  // A -> B -> C -> A: each switch hands out that profile's own credentials.
  const std::pair<std::string_view, const HubSession*> switches[] = {
      {local_hub::kLocalWorkspaceProfileId, &session_a},
      {kRemoteProfileB, &session_b},
      {kRemoteProfileC, &session_c},
      {local_hub::kLocalWorkspaceProfileId, &session_a}};
  for (const auto& [profile_id, expected] : switches) {
    const profiles::ProfileSessionOutput switched = TRY(profiles::read_profile_session_output(
        TRY(profiles::switch_active_profile(secrets, profile_id))));
    if (switched.server_url != expected->server_url || switched.token != expected->token) {
      return Error("A -> B -> C -> A switch crossed profile credentials");
    }
    TRY(authenticate(*expected));
  }

  // Profile-scoped files.
  TRY(write_profile_file(local_hub::kLocalWorkspaceProfileId, "outbox.json", hub_a_outbox_json()));
  for (std::string_view id : kSmokeProfileIds)
    TRY(write_profile_file(id, "windows.json", window_list_json()));
  if (TRY(profile_file_exists(kRemoteProfileB, "outbox.json")) ||
      TRY(profile_file_exists(kRemoteProfileC, "outbox.json")) ||
      !TRY(profile_file_exists(local_hub::kLocalWorkspaceProfileId, "outbox.json"))) {
    return Error("profile-scoped outbox/window isolation failed");
  }
  for (std::string_view id : kSmokeProfileIds) {
    if (!TRY(profile_file_exists(id, "windows.json"))) {
      return Error("profile-scoped outbox/window isolation failed");
    }
  }

  // A fresh process finds the same registry, keychain entries and profile files.
  TRY(run_cold_start_verifier());

  // Everything down, then B and C up again on their data.
  TRY(local_hub::stop_local_hub());
  if (run.hub_b) TRY(local_hub::terminate_hub_child(*run.hub_b));
  if (run.hub_c) TRY(local_hub::terminate_hub_child(*run.hub_c));
  TRY(start_hub_into(run.hub_b, run.dir_b, run.port_b));
  TRY(start_hub_into(run.hub_c, run.dir_c, run.port_c));

  // Hub A comes back with the same credential.
  {
    const std::string text = TRY(local_hub::ensure_local_hub_running(secrets));
    auto document = TRY(json::parse(text));
    const nlohmann::ordered_json restarted = json::to_ordered_json(document.root());
    const nlohmann::ordered_json* session = nullptr;
    if (restarted.is_object()) {
      auto it = restarted.find("session");
      if (it != restarted.end() && it->is_object()) session = &*it;
    }
    if (session == nullptr || string_member(*session, "token") != session_a.token) {
      return Error("Hub A credential did not survive cold start");
    }
  }

  // All three sessions still authenticate.
  TRY(authenticate(session_a));
  TRY(authenticate(session_b));
  TRY(authenticate(session_c));

  // Revoke Hub B's login token and see it refused.
  {
    auto listed = TRY(read_json_body(TRY(check_get(base_b + "/api/auth/tokens", session_b.token))));
    std::optional<std::string> token_id = user_login_token_id(listed);
    if (!token_id) return Error("Hub B user token id missing");
    auto revoked = TRY(check_delete(
        base_b + "/api/auth/tokens/" + url::percent_encode_segment(*token_id), session_b.token));
    if (!is_success_status(revoked.status)) {
      return Error::format("Hub B token revoke returned {}", status_with_reason(revoked.status));
    }
    auto me = TRY(check_get(base_b + "/api/auth/me", session_b.token));
    if (me.status != 401) return Error("revoked Hub B token was not rejected");
  }

  // B marked for a new sign-in leaves A and C signed in.
  TRY(profiles::mark_profile_requires_reauth(kRemoteProfileB, true));
  TRY(authenticate(session_a));
  TRY(authenticate(session_c));

  // Removing B leaves A and C alone.
  {
    auto guard = TRY(profiles::lock_profile_registry(profiles::kProfileRegistryPoisonedText));
    TRY(profiles::delete_profile_from_registry(guard, secrets, kRemoteProfileB));
  }
  auto guard = TRY(profiles::lock_profile_registry(profiles::kProfileRegistryPoisonedText));
  const profiles::ProfileIndex index = TRY(profiles::load_profile_index(guard));
  const profiles::KeychainEntry entry_b =
      TRY(profiles::profile_keychain_entry(secrets, kRemoteProfileB));
  auto token_b = entry_b.get_password();
  const bool token_b_gone = token_b.ok() && !*token_b;
  const profiles::ProfileMetadata* profile_a =
      profiles::find_profile(index, local_hub::kLocalWorkspaceProfileId);
  if (profile_a == nullptr) return Error("Hub A missing after Hub B removal");
  const profiles::ProfileSessionOutput stored_a =
      TRY(profiles::load_profile_session(guard, secrets, *profile_a));
  const std::string windows_b = TRY(profiles::profile_data_path(kRemoteProfileB, "windows.json"));
  if (index.profiles.size() != 2 || !has_profile(index, kRemoteProfileC) ||
      ::access(windows_b.c_str(), F_OK) == 0 || !token_b_gone ||
      stored_a.token != session_a.token) {
    return Error("removing Hub B changed or removed Hub A/C");
  }
  return ok();
}

}  // namespace

Result<void> run_multihub_smoke() {
  TRY(smoke_preflight(8));
  MultihubRun run;
  const std::string root = TRY(storage::desktop_app_root());
  run.dir_b = root + "/smoke-hub-b";
  run.dir_c = root + "/smoke-hub-c";
  std::tie(run.port_b, run.port_c) = TRY(reserve_two_free_ports());

  Result<void> result = multihub_smoke_matrix(run);
  (void)local_hub::stop_local_hub();
  if (run.hub_b) (void)local_hub::terminate_hub_child(*run.hub_b);
  if (run.hub_c) (void)local_hub::terminate_hub_child(*run.hub_c);
  return result;
}

}  // namespace ravo::selftest
