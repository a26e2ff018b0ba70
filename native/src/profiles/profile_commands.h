// The profile commands of the web interface that save, list and load
// profiles. Each takes the registry lock itself and holds it for its whole
// body; a poisoned lock answers "profile registry lock poisoned".
//
// Session texts (answers and `session_json`) carry tokens: never log them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/api/secret_store.h"

namespace ravo::profiles {

// Saves the ProfileSessionInput text as a profile; answers its session text.
Result<std::string> save_desktop_profile(platform::SecretStore& secrets,
                                         std::string_view session_json);

// The index as compact JSON (a corrupt index is moved aside on the way).
Result<std::string> list_desktop_profiles();

// The session text of the first profile with this id ("profile not found");
// the active profile is not changed.
Result<std::string> load_desktop_profile(platform::SecretStore& secrets,
                                         std::string_view profile_id);

// The active profile's session text. Without an active profile (or with an
// active id that no entry has) the legacy session is imported, or null when
// there is none. A failing active profile is the answer: no fallback.
Result<std::optional<std::string>> load_active_desktop_profile(platform::SecretStore& secrets);

}  // namespace ravo::profiles
