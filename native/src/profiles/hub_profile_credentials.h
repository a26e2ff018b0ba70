// The Hub credentials of one usable profile, for the parts of the native
// core that call a Hub on the user's behalf (the node-log reader).
//
// The lookup takes the registry lock and may wait on it and on the keychain
// (an unlock prompt): call it from the blocking pool, never the main thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/api/secret_store.h"

namespace ravo::profiles {

struct HubProfileCredentials {
  std::string profile_id;                 // as stored
  std::string server_url;                 // trimmed, no trailing "/", http(s)
  std::string token;                      // trimmed, never empty
  std::optional<std::string> network_id;  // the caller's, else the profile's
  friend bool operator==(const HubProfileCredentials&, const HubProfileCredentials&) = default;
};

// The named profile when `profile_id` is not blank (no fallback to the active
// one), else the active profile. Nothing, silently, for a poisoned lock, an
// unreadable index, no such profile, a profile that needs a new sign-in, a
// server URL that is not http(s), or a missing, failing or blank token.
std::optional<HubProfileCredentials> resolve_profile_hub_credentials(
    platform::SecretStore& secrets, std::optional<std::string_view> profile_id,
    std::optional<std::string_view> network_id);

}  // namespace ravo::profiles
