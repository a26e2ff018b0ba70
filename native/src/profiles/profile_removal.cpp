/*
 * Deletes a profile's token, directory and index entry under the registry lock. The outer function
 * refuses the local workspace and takes the lock; the inner one edits an index held in memory,
 * which reaches the disk only in the last step. A failure before that leaves the entry on disk, so
 * the removal can be run again: an item or directory already gone is no error.
 */
#include "profiles/profile_removal.h"

#include <filesystem>
#include <system_error>

#include "common/os_error.h"
#include "profiles/keychain_entry.h"
#include "profiles/profile_index_store.h"
#include "profiles/profile_switch_observer.h"
#include "profiles/profile_update.h"
#include "storage/data_root.h"

namespace ravo::profiles {

Result<void> delete_profile_from_registry(const ProfileRegistryGuard& guard,
                                          platform::SecretStore& secrets,
                                          std::string_view profile_id) {
  ProfileIndex index = TRY(load_profile_index(guard));
  if (find_profile(index, profile_id) == nullptr) return ok();

  // The id rule keeps a hand-edited id such as ".." away from the tree removal.
  const KeychainEntry keychain = TRY(profile_keychain_entry(secrets, profile_id));
  TRY(keychain.delete_item());

  remove_profile_record(index.profiles, profile_id);
  // Runs after the entry is removed, so front() cannot be the deleted profile. With a, b, c and b
  // active, removing b makes a active, while removing c leaves b active.
  if (index.active_profile_id && *index.active_profile_id == profile_id) {
    if (index.profiles.empty()) {
      index.active_profile_id.reset();
    } else {
      index.active_profile_id = index.profiles.front().profile_id;
    }
  }

  const std::string root = TRY(storage::desktop_app_root());
  std::error_code ec;
  // Removes a symbolic link itself, never its target; a missing path is fine.
  std::filesystem::remove_all(std::filesystem::path(root) / "profiles" / std::string(profile_id),
                              ec);
  if (ec) return Error(os_error_text(ec.value()));

  // Comes before the save, so the notice goes out even if the save then fails.
  notify_profile_switch();
  return save_profile_index(guard, index);
}

Result<void> remove_desktop_profile(platform::SecretStore& secrets, std::string_view profile_id) {
  if (profile_id == kLocalWorkspaceProfileId) {
    return Error(
        "local workspace cannot be removed as a normal account; use the explicit local-data reset "
        "flow");
  }
  const ProfileRegistryGuard guard = TRY(lock_profile_registry(kProfileRegistryPoisonedText));
  return delete_profile_from_registry(guard, secrets, profile_id);
}

}  // namespace ravo::profiles
