// The profile registry lock: one process-wide lock around every
// read-modify-write of "index.json", the profile directories and the
// profiles' keychain items.
//
// Functions that must run under it take `const ProfileRegistryGuard&` as
// their first parameter, so holding the lock is part of their type. The lock
// is not re-entrant: a thread that holds it must not take it again (debug
// builds abort instead of deadlocking).
//
// A holder unwound by an exception poisons the lock for the rest of the
// process; every later lock_profile_registry() then fails with the caller's
// text. Under the lock use only non-throwing forms.
//
//   auto guard = TRY(lock_profile_registry(kProfileRegistryPoisonedText));
//   auto index = TRY(load_profile_index(guard));
#pragma once

#include <string_view>

#include "common/poisonable_mutex.h"
#include "common/result.h"

namespace ravo::profiles {

inline constexpr std::string_view kProfileRegistryPoisonedText = "profile registry lock poisoned";
// The same lock as seen by the per-profile file commands.
inline constexpr std::string_view kProfileStorePoisonedText = "profile store lock poisoned";

class ProfileRegistryGuard {
 public:
  ProfileRegistryGuard(ProfileRegistryGuard&& other) noexcept = default;
  ProfileRegistryGuard& operator=(ProfileRegistryGuard&&) = delete;
  ProfileRegistryGuard(const ProfileRegistryGuard&) = delete;
  ProfileRegistryGuard& operator=(const ProfileRegistryGuard&) = delete;
  ~ProfileRegistryGuard();

 private:
  friend Result<ProfileRegistryGuard> lock_profile_registry(std::string_view poisoned_text);
  explicit ProfileRegistryGuard(PoisonableMutex::Guard guard) : guard_(std::move(guard)) {}
  PoisonableMutex::Guard guard_;
};

// Blocks until the lock is held. A poisoned lock is released again and
// `poisoned_text` is the error.
Result<ProfileRegistryGuard> lock_profile_registry(std::string_view poisoned_text);

// Whether the calling thread holds the lock (for checks and tests).
bool profile_registry_held_by_this_thread();

// Tests only: the lock is process-wide, so a test that poisoned it heals it.
void clear_profile_registry_poison_for_testing();

}  // namespace ravo::profiles
