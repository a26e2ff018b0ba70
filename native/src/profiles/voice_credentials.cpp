/*
 * Passes one opaque text to and from its keychain entry, checking nothing but its size on the way
 * in.
 */
#include "profiles/voice_credentials.h"

#include "profiles/keychain_entry.h"

namespace ravo::profiles {

Result<void> save_voice_credentials(platform::SecretStore& secrets, std::string_view json) {
  if (json.empty() || json.size() > 8192)
    return Error("voice credentials payload size out of range");
  return voice_credentials_entry(secrets).set_password(json);
}

Result<std::optional<std::string>> load_voice_credentials(platform::SecretStore& secrets) {
  return voice_credentials_entry(secrets).get_password();
}

Result<void> clear_voice_credentials(platform::SecretStore& secrets) {
  // Whether an item was there is dropped; only a real failure is passed on.
  TRY(voice_credentials_entry(secrets).delete_item());
  return ok();
}

}  // namespace ravo::profiles
