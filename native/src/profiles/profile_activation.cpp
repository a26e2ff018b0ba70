/*
 * Both operations load the index, change one field and save it under a single hold of the registry
 * lock, so no other holder can change it in between. The switch puts the steps that can fail first
 * and notifies the observer only once the new active id is stored.
 */
#include "profiles/profile_activation.h"

#include "profiles/profile_index_store.h"
#include "profiles/profile_registry_lock.h"
#include "profiles/profile_session_store.h"
#include "profiles/profile_switch_observer.h"

namespace ravo::profiles {

Result<std::string> switch_active_profile(platform::SecretStore& secrets,
                                          std::string_view profile_id) {
  const ProfileRegistryGuard guard = TRY(lock_profile_registry(kProfileRegistryPoisonedText));
  ProfileIndex index = TRY(load_profile_index(guard));
  const ProfileMetadata* profile = find_profile(index, profile_id);
  if (profile == nullptr) return Error(std::string(kProfileNotFoundText));
  // Loaded before the index changes: a missing token returns here with the old active id still
  // stored.
  const ProfileSessionOutput session = TRY(load_profile_session(guard, secrets, *profile));
  index.active_profile_id = std::string(profile_id);
  TRY(save_profile_index(guard, index));
  notify_profile_switch();
  return serialize_profile_session(session);
}

Result<void> mark_profile_requires_reauth(std::string_view profile_id, bool required) {
  const ProfileRegistryGuard guard = TRY(lock_profile_registry(kProfileRegistryPoisonedText));
  ProfileIndex index = TRY(load_profile_index(guard));
  ProfileMetadata* profile = find_profile(index, profile_id);
  if (profile == nullptr) return Error(std::string(kProfileNotFoundText));
  profile->requires_reauth = required;
  return save_profile_index(guard, index);
}

}  // namespace ravo::profiles
