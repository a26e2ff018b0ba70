/*
 * Edits one entry of the profile index as a load, change and save under a single registry lock; an
 * early return on any failed check leaves the saved index as it was.
 */
#include "profiles/profile_update.h"

#include "common/text.h"
#include "profiles/profile_clock.h"
#include "profiles/profile_index_store.h"
#include "profiles/profile_registry_lock.h"

namespace ravo::profiles {

Result<void> update_desktop_profile(std::string_view profile_id, std::string_view server_url,
                                    const std::optional<std::string>& display_name) {
  if (profile_id == kLocalWorkspaceProfileId)
    return Error("local workspace address is managed by the app");
  const ProfileRegistryGuard guard = TRY(lock_profile_registry(kProfileRegistryPoisonedText));
  ProfileIndex index = TRY(load_profile_index(guard));
  const std::uint64_t now = TRY(profile_clock_unix_seconds());

  std::string_view url = trim_white_space(server_url);
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  if (!url.starts_with("http://") && !url.starts_with("https://"))
    return Error("invalid server url");

  // Points into the loaded index, so the edits below are what gets saved.
  ProfileMetadata* profile = find_profile(index, profile_id);
  if (profile == nullptr) return Error(std::string(kProfileNotFoundText));
  profile->server_url = std::string(url);
  profile->display_name.reset();
  if (display_name) {
    const std::string_view name = trim_white_space(*display_name);
    if (!name.empty()) profile->display_name = std::string(name);
  }
  profile->updated_at = now;
  return save_profile_index(guard, index);
}

}  // namespace ravo::profiles
