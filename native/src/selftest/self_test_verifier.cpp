// "--smoke-multihub-verify": run by the multi-Hub self-test as a fresh
// process, so that everything it finds comes from the registry file, the
// keychain and the per-profile files on disk. It changes nothing.
#include <errno.h>

#include "common/os_error.h"
#include "profiles/profile_files.h"
#include "profiles/profile_index_store.h"
#include "profiles/profile_registry_lock.h"
#include "profiles/profile_session_store.h"
#include "selftest/self_test_check_client.h"
#include "selftest/self_test_keychain.h"
#include "selftest/self_test_multihub_files.h"
#include "selftest/self_test_suites.h"
#include "selftest/self_test_verifier.h"
#include "storage/file_read.h"

#include <unistd.h>

namespace ravo::selftest {

namespace {

// Runs parallel to kSmokeProfileIds: the text at an index names the Hub whose profile has that
// index, so "local-workspace" is Hub A.
constexpr std::string_view kMissingHubTexts[] = {"cold-start child omitted Hub A",
                                                 "cold-start child omitted Hub B",
                                                 "cold-start child omitted Hub C"};

// Takes the guard as proof that the caller holds the registry lock. The session is loaded and
// tried against its server first, then the window file is read.
Result<void> verify_profile(const profiles::ProfileRegistryGuard& guard,
                            platform::SecretStore& secrets,
                            const profiles::ProfileMetadata& profile) {
  const profiles::ProfileSessionOutput session =
      TRY(profiles::load_profile_session(guard, secrets, profile));
  TRY(check_profile_authentication(session.server_url, session.token));
  const std::string path = TRY(profiles::profile_data_path(profile.profile_id, "windows.json"));
  auto windows = TRY(storage::read_utf8_file(path));
  if (!windows) return Error(os_error_text(ENOENT));
  // A plain text search, not a JSON parse: the text [{"alias":"worker"}] passes, and so would any
  // other that contains the word.
  if (windows->find("worker") == std::string::npos) {
    return Error("cold-start child lost detached worker window");
  }
  return ok();
}

Result<bool> outbox_exists(std::string_view profile_id) {
  const std::string path = TRY(profiles::profile_data_path(profile_id, "outbox.json"));
  // Any failure of access counts as no file.
  return ::access(path.c_str(), F_OK) == 0;
}

}  // namespace

Result<void> verify_cold_start_profiles(platform::SecretStore& secrets) {
  auto guard = TRY(profiles::lock_profile_registry(profiles::kProfileRegistryPoisonedText));
  const profiles::ProfileIndex index = TRY(profiles::load_profile_index(guard));
  const profiles::ProfileMetadata* profiles[3] = {};
  // All three profiles are looked up before any session is loaded, so a missing Hub is reported by
  // name and not hidden behind another Hub's login failure. The index stays in a local that
  // outlives the pointers found through it.
  for (std::size_t i = 0; i < kSmokeProfileIds.size(); ++i) {
    profiles[i] = profiles::find_profile(index, kSmokeProfileIds[i]);
    if (profiles[i] == nullptr) return Error(std::string(kMissingHubTexts[i]));
  }
  for (const profiles::ProfileMetadata* profile : profiles)
    TRY(verify_profile(guard, secrets, *profile));
  // Only the first profile may have an outbox, so the expected answers are yes, no, no. A file
  // under B or C would mean that messages reached the wrong profile.
  if (!TRY(outbox_exists(kSmokeProfileIds[0])) || TRY(outbox_exists(kRemoteProfileB)) ||
      TRY(outbox_exists(kRemoteProfileC))) {
    return Error("cold-start child crossed profile outboxes");
  }
  return ok();
}

// The 9 must be this flag's index in kSelfTestFlags, so that the preflight checks the right gate.
Result<void> run_multihub_verify_child() {
  TRY(smoke_preflight(9));
  return verify_cold_start_profiles(self_test_secrets());
}

}  // namespace ravo::selftest
