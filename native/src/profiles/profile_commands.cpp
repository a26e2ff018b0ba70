/*
 * Answers save, list and load requests by combining the index, the stored sessions and the legacy
 * import. Each command takes the guard first and hands it to the helpers, so the index entry and
 * the token read for it belong to one state of the registry. An error returns at once through TRY,
 * and the guard is released on the way out.
 */
#include "profiles/profile_commands.h"

#include "common/json/dom.h"
#include "profiles/profile_index_store.h"
#include "profiles/profile_legacy_import.h"
#include "profiles/profile_registry_lock.h"
#include "profiles/profile_session_store.h"

namespace ravo::profiles {

Result<std::string> save_desktop_profile(platform::SecretStore& secrets,
                                         std::string_view session_json) {
  const ProfileRegistryGuard guard = TRY(lock_profile_registry(kProfileRegistryPoisonedText));
  return upsert_desktop_profile(guard, secrets, session_json);
}

Result<std::string> list_desktop_profiles() {
  const ProfileRegistryGuard guard = TRY(lock_profile_registry(kProfileRegistryPoisonedText));
  const ProfileIndex index = TRY(load_profile_index(guard));
  return json::dump_compact(profile_index_to_json(index));
}

Result<std::string> load_desktop_profile(platform::SecretStore& secrets,
                                         std::string_view profile_id) {
  const ProfileRegistryGuard guard = TRY(lock_profile_registry(kProfileRegistryPoisonedText));
  const ProfileIndex index = TRY(load_profile_index(guard));
  const ProfileMetadata* profile = find_profile(index, profile_id);
  if (profile == nullptr) return Error(std::string(kProfileNotFoundText));
  const ProfileSessionOutput session = TRY(load_profile_session(guard, secrets, *profile));
  return serialize_profile_session(session);
}

Result<std::optional<std::string>> load_active_desktop_profile(platform::SecretStore& secrets) {
  const ProfileRegistryGuard guard = TRY(lock_profile_registry(kProfileRegistryPoisonedText));
  const ProfileIndex index = TRY(load_profile_index(guard));
  // Two cases go on to the import: no active id at all, and an id that no entry matches.
  if (index.active_profile_id) {
    if (const ProfileMetadata* active = find_profile(index, *index.active_profile_id)) {
      // A failure here returns at once. Going on to the import instead would make another profile
      // active in place of the one whose token could not be read.
      const ProfileSessionOutput session = TRY(load_profile_session(guard, secrets, *active));
      return std::optional<std::string>(serialize_profile_session(session));
    }
  }
  return import_legacy_session(guard, secrets);
}

}  // namespace ravo::profiles
