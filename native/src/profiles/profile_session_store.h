// Saving a signed-in session as a profile (token in the keychain, entry in
// the index) and loading a profile's session back. Both run under the
// registry lock, held by the caller across every keychain call.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/api/secret_store.h"
#include "profiles/profile_index.h"
#include "profiles/profile_registry_lock.h"
#include "profiles/profile_session.h"

namespace ravo::profiles {

// Creates or updates the profile of the ProfileSessionInput text, makes it
// active, saves the index and answers the stored session as compact JSON (the
// token read back from the keychain, so a store that silently kept nothing is
// caught here). The id rule is checked before anything is written; nothing is
// undone when a later step fails.
Result<std::string> upsert_desktop_profile(const ProfileRegistryGuard& guard,
                                           platform::SecretStore& secrets,
                                           std::string_view session_json);

// The entry's session with its token from the keychain; a missing item is
// "No matching entry found in secure storage".
Result<ProfileSessionOutput> load_profile_session(const ProfileRegistryGuard& guard,
                                                  platform::SecretStore& secrets,
                                                  const ProfileMetadata& profile);

}  // namespace ravo::profiles
