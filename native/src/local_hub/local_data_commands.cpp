/*
 * Carries out backup and deletion of the local workspace by putting the supervisor, the copy
 * functions, the profile registry and the keychain in a fixed order. The Hub is stopped before its
 * files are copied or removed. Backup starts it again if a child was supervised; deletion leaves
 * it stopped.
 */
#include "local_hub/local_data_commands.h"

#include <filesystem>

#include <nlohmann/json.hpp>

#include "common/json/dom.h"
#include "common/os_error.h"
#include "local_hub/local_admin_bootstrap.h"
#include "local_hub/local_data_copies.h"
#include "local_hub/local_hub_paths.h"
#include "local_hub/local_hub_result.h"
#include "local_hub/local_hub_supervisor.h"
#include "local_hub/supervisor_state.h"
#include "profiles/keychain_entry.h"
#include "profiles/profile_registry_lock.h"
#include "profiles/profile_removal.h"
#include "storage/file_helpers.h"

namespace ravo::local_hub {

namespace {

// The guard ends with the return, so the answer holds for the moment of the call.
Result<bool> child_supervised() {
  SupervisorState& state = supervisor_state();
  auto [guard, poisoned] = state.mutex.lock();
  if (poisoned) return Error(std::string(kSupervisorPoisonedText));
  return state.slot.has_value();
}

std::string backup_answer(const std::string& path, bool restarted) {
  nlohmann::ordered_json j;
  j["path"] = path_text(path);
  j["restarted"] = restarted;
  return json::dump_compact(j);
}

}  // namespace

Result<std::string> backup_local_hub_data(platform::SecretStore& secrets) {
  if (!TRY(child_supervised())) return backup_answer(TRY(create_local_hub_backup()), false);
  TRY(stop_local_hub());
  // Kept without TRY, because an early return on a failed copy would leave the Hub stopped.
  auto backup = create_local_hub_backup();
  // Started again whether or not the copy succeeded.
  auto started = ensure_local_hub_running(secrets);
  // The copy's error comes first when both failed. If only the start failed, its error is returned
  // instead of the path, although the backup exists.
  const std::string path = TRY(std::move(backup));
  TRY(std::move(started));
  return backup_answer(path, true);
}

Result<std::string> delete_local_hub_data(platform::SecretStore& secrets,
                                          std::string_view confirmation) {
  if (confirmation != kDeleteConfirmationPhrase) {
    return Error("exact local-data deletion confirmation is required");
  }
  // Each step returns on failure, so nothing is removed unless the backup was completed. The
  // backup lies beside "local-hub", out of reach of the remove_all below.
  TRY(stop_local_hub());
  const std::string backup = TRY(create_local_hub_backup());
  {
    auto guard = TRY(profiles::lock_profile_registry(profiles::kProfileRegistryPoisonedText));
    TRY(profiles::delete_profile_from_registry(guard, secrets, kLocalWorkspaceProfileId));
  }
  TRY(profiles::KeychainEntry(secrets, std::string(kBootstrapPasswordAccount)).delete_item());
  const std::string dir = TRY(local_hub_dir());
  if (storage::path_metadata_readable(dir)) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (ec) return Error(os_error_text(ec.value()));
  }
  return path_text(backup);
}

}  // namespace ravo::local_hub
