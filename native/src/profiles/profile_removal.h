// Removing a profile: its token, its data directory and its index entry.
#pragma once

#include <string_view>

#include "common/result.h"
#include "platform/api/secret_store.h"
#include "profiles/profile_registry_lock.h"

namespace ravo::profiles {

// Deletes the profile's keychain item (a missing one counts as deleted), its
// entry and its directory "profiles/{id}", hands the active mark to the first
// remaining profile when it was this one, closes every local IPC connection
// and saves the index. An id that no entry has changes nothing (the index is
// not rewritten). A failure stops at its step: with the token gone but the
// directory still there, the entry stays in the index.
Result<void> delete_profile_from_registry(const ProfileRegistryGuard& guard,
                                          platform::SecretStore& secrets,
                                          std::string_view profile_id);

// The command: refuses "local-workspace" (even with a poisoned lock), then
// takes the lock and deletes the profile.
Result<void> remove_desktop_profile(platform::SecretStore& secrets, std::string_view profile_id);

}  // namespace ravo::profiles
