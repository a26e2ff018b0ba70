#include "profiles/profile_legacy_import.h"

#include "profiles/keychain_entry.h"
#include "profiles/profile_index_store.h"
#include "profiles/profile_session.h"
#include "profiles/profile_session_store.h"

namespace ravo::profiles {

Result<std::optional<std::string>> import_legacy_session(const ProfileRegistryGuard& guard,
                                                         platform::SecretStore& secrets) {
  const std::optional<std::string> legacy = TRY(legacy_session_entry(secrets).get_password());
  if (!legacy) return std::optional<std::string>();

  ProfileSessionInput input = TRY(read_profile_session_input(*legacy));
  // The legacy id may clash with a profile made since; the import always
  // makes a new one.
  input.profile_id.reset();
  std::string session =
      TRY(upsert_desktop_profile(guard, secrets, serialize_profile_session_input(input)));

  const ProfileIndex index = TRY(load_profile_index(guard));
  if (index.active_profile_id) {
    // The profile is saved; a stale legacy item would only be imported again
    // after the user leaves every profile, so a failed deletion is ignored.
    (void)legacy_session_entry(secrets).delete_item();
  }
  return std::optional<std::string>(std::move(session));
}

}  // namespace ravo::profiles
