/*
 * Saves a session as a profile and reads it back. The token goes to the keychain and the rest to
 * the index entry, and loading joins the two again by profile id. A save writes the keychain item,
 * the directory and then the index, so a new profile is listed only once its token and directory
 * are in place.
 */
#include "profiles/profile_session_store.h"

#include <filesystem>

#include "common/uuid.h"
#include "profiles/keychain_entry.h"
#include "profiles/profile_clock.h"
#include "profiles/profile_index_store.h"
#include "storage/data_root.h"
#include "storage/file_helpers.h"

namespace ravo::profiles {

namespace {

std::string without_trailing_slashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

Result<std::string> upsert_desktop_profile(const ProfileRegistryGuard& guard,
                                           platform::SecretStore& secrets,
                                           std::string_view session_json) {
  ProfileSessionInput input = TRY(read_profile_session_input(session_json));
  const std::string id = input.profile_id ? *input.profile_id : TRY(random_uuid_v4());
  ProfileIndex index = TRY(load_profile_index(guard));
  const std::uint64_t now = TRY(profile_clock_unix_seconds());

  ProfileMetadata entry;
  entry.profile_id = id;
  entry.server_url = without_trailing_slashes(input.server_url);
  entry.username = input.username.value_or(std::string());
  entry.network_id = input.network_id;
  entry.display_name = input.display_name;
  entry.requires_reauth = false;
  // created_at must be read before the old entry is removed below. Updating at 50 a profile
  // created at 10 keeps 10 and sets updated_at to 50. An id given but not in the index counts as
  // new.
  const ProfileMetadata* existing = find_profile(index, id);
  entry.created_at = existing != nullptr ? existing->created_at : now;
  entry.updated_at = now;

  const KeychainEntry keychain = TRY(profile_keychain_entry(secrets, id));
  TRY(keychain.set_password(input.token));

  const std::string root = TRY(storage::desktop_app_root());
  TRY(storage::create_private_dir((std::filesystem::path(root) / "profiles" / id).string()));

  // Removing first prevents a duplicate id, and moves an updated profile to the end: a, b becomes
  // b, a.
  remove_profile_record(index.profiles, id);
  index.profiles.push_back(entry);
  index.active_profile_id = id;
  // An index loaded with another version, such as 7, is saved as 1.
  index.schema_version = 1;
  TRY(save_profile_index(guard, index));

  const ProfileSessionOutput session = TRY(load_profile_session(guard, secrets, entry));
  return serialize_profile_session(session);
}

Result<ProfileSessionOutput> load_profile_session(const ProfileRegistryGuard&,
                                                  platform::SecretStore& secrets,
                                                  const ProfileMetadata& profile) {
  const KeychainEntry keychain = TRY(profile_keychain_entry(secrets, profile.profile_id));
  std::optional<std::string> token = TRY(keychain.get_password());
  if (!token) return Error(std::string(platform::kSecretMissingText));
  return ProfileSessionOutput{.profile_id = profile.profile_id,
                              .server_url = profile.server_url,
                              .token = std::move(*token),
                              .network_id = profile.network_id,
                              .username = profile.username,
                              .display_name = profile.display_name};
}

}  // namespace ravo::profiles
