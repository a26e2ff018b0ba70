/*
 * Resolves a profile to the server address, token and network id needed to reach its hub. The
 * profile comes from the index, its token from the secret store. A failed lock, an unusable
 * profile and an unreadable token all give the same nullopt, so callers cannot tell them apart.
 */
#include "profiles/hub_profile_credentials.h"

#include "common/text.h"
#include "profiles/keychain_entry.h"
#include "profiles/profile_index_store.h"
#include "profiles/profile_registry_lock.h"

namespace ravo::profiles {

namespace {

std::optional<std::string> non_blank_trimmed(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  const std::string_view trimmed = trim_white_space(*text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace

std::optional<HubProfileCredentials> resolve_profile_hub_credentials(
    platform::SecretStore& secrets, std::optional<std::string_view> profile_id,
    std::optional<std::string_view> network_id) {
  // The guard lives until return, so the token is read under the same lock as the index.
  auto guard = lock_profile_registry(kProfileRegistryPoisonedText);
  if (guard.is_error()) return std::nullopt;
  auto index = load_profile_index(*guard);
  if (index.is_error()) return std::nullopt;

  // A blank id counts as not given and selects the active profile; an unknown id does not fall
  // back.
  std::optional<std::string> wanted = non_blank_trimmed(profile_id);
  if (!wanted) {
    if (!index->active_profile_id) return std::nullopt;
    wanted = non_blank_trimmed(*index->active_profile_id);
    if (!wanted) return std::nullopt;
  }
  const ProfileMetadata* profile = find_profile(*index, *wanted);
  if (profile == nullptr || profile->requires_reauth) return std::nullopt;

  std::string_view url = trim_white_space(profile->server_url);
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  if (!url.starts_with("http://") && !url.starts_with("https://")) return std::nullopt;

  auto keychain = profile_keychain_entry(secrets, profile->profile_id);
  if (keychain.is_error()) return std::nullopt;
  auto token = keychain->get_password();
  if (token.is_error() || !*token) return std::nullopt;
  const std::string_view trimmed_token = trim_white_space(**token);
  if (trimmed_token.empty()) return std::nullopt;

  // Without a network id from either source the credentials are still returned.
  std::optional<std::string> network = non_blank_trimmed(network_id);
  if (!network && profile->network_id) network = non_blank_trimmed(*profile->network_id);

  return HubProfileCredentials{.profile_id = profile->profile_id,
                               .server_url = std::string(url),
                               .token = std::string(trimmed_token),
                               .network_id = std::move(network)};
}

}  // namespace ravo::profiles
