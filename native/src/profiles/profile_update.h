// Editing a profile's server address and display name.
#pragma once

#include <optional>
#include <string_view>

#include "common/result.h"

namespace ravo::profiles {

// The profile whose address the local Hub supervisor owns.
inline constexpr std::string_view kLocalWorkspaceProfileId = "local-workspace";

// Sets the entry's `serverUrl` (trimmed, trailing "/" removed, must begin
// with "http://" or "https://", else "invalid server url", checked before the
// lookup) and `displayName` (trimmed; null or blank clears it), and
// `updatedAt`. The profile stays where it is in the list and does not become
// active. "local-workspace" is refused before the lock is taken.
Result<void> update_desktop_profile(std::string_view profile_id, std::string_view server_url,
                                    const std::optional<std::string>& display_name);

}  // namespace ravo::profiles
