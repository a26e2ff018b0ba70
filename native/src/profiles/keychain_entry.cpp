/*
 * Builds the keychain entry for each kind of secret the desktop keeps; only the profile one can
 * fail, as its id is checked before joining the prefix, so "a" gives "hub-profile-a".
 */
#include "profiles/keychain_entry.h"

#include "profiles/profile_id.h"

namespace ravo::profiles {

Result<KeychainEntry> profile_keychain_entry(platform::SecretStore& store,
                                             std::string_view profile_id) {
  TRY(check_profile_id(profile_id));
  return KeychainEntry(store, "hub-profile-" + std::string(profile_id));
}

KeychainEntry legacy_session_entry(platform::SecretStore& store) {
  return KeychainEntry(store, "active-hub-session");
}

KeychainEntry voice_credentials_entry(platform::SecretStore& store) {
  return KeychainEntry(store, "voice-asr-v1");
}

}  // namespace ravo::profiles
