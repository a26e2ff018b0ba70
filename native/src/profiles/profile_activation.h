// Changing which profile is active, and flagging a profile whose token its
// Hub refused. Both take the registry lock themselves.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/api/secret_store.h"

namespace ravo::profiles {

// Makes the profile active (its session must load first: a profile without
// a token stays inactive), saves the index, closes every local IPC
// connection and answers the session text. The entry's `requiresReauth`,
// `updatedAt` and place in the list do not change.
Result<std::string> switch_active_profile(platform::SecretStore& secrets,
                                          std::string_view profile_id);

// Sets `requiresReauth` of the first entry with this id and saves the index;
// `updatedAt` stays (the mark is no edit by the user). "profile not found".
Result<void> mark_profile_requires_reauth(std::string_view profile_id, bool required);

}  // namespace ravo::profiles
