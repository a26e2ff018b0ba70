/*
 * Obtains a session for the local workspace, from the stored profile where possible and otherwise
 * by an HTTP register or login with the password kept in the keychain. A fresh database leads to a
 * new password and a register; existing data leads to the stored session, or to a login when there
 * is none or a recovery has run. Both a new session and one moved to another endpoint are saved
 * through the same helper. The registry lock is taken separately for the read and for the save, so
 * it is not held during the HTTP exchange.
 */
#include "local_hub/local_admin_bootstrap.h"

#include <nlohmann/json.hpp>

#include "common/json/dom.h"
#include "hub_http/http_request_once.h"
#include "local_hub/admin_password.h"
#include "profiles/keychain_entry.h"
#include "profiles/profile_index_store.h"
#include "profiles/profile_registry_lock.h"
#include "profiles/profile_session_store.h"

namespace ravo::local_hub {

namespace {

constexpr long kBootstrapTimeoutMs = 30000;

profiles::KeychainEntry bootstrap_password_entry(platform::SecretStore& secrets) {
  return profiles::KeychainEntry(secrets, std::string(kBootstrapPasswordAccount));
}

// Saves the session as the local-workspace profile (making it active) and
// reads the stored session back.
Result<profiles::ProfileSessionOutput> save_local_workspace(
    platform::SecretStore& secrets, const profiles::ProfileSessionInput& input) {
  const std::string text = profiles::serialize_profile_session_input(input);
  // The one guard covers both the write and the read back, so the returned session is the one just
  // saved.
  auto guard = TRY(profiles::lock_profile_registry(profiles::kProfileRegistryPoisonedText));
  const std::string stored = TRY(profiles::upsert_desktop_profile(guard, secrets, text));
  return profiles::read_profile_session_output(stored);
}

// Register and login send this same body, so the display name goes out with a login as well.
std::string bootstrap_body(std::string_view password) {
  nlohmann::ordered_json body;
  body["display_name"] = kLocalWorkspaceDisplayName;
  body["password"] = password;
  body["username"] = kLocalAdminUsername;
  return json::dump_compact(body);
}

}  // namespace

const json::RecordSpec<BootstrapPayload>& json_spec(json::Tag<BootstrapPayload>) {
  using namespace json;
  static const RecordSpec<BootstrapPayload> spec{
      .expecting = "struct BootstrapPayload",
      .fields = {field<&BootstrapPayload::ok>("ok"), field<&BootstrapPayload::token>("token"),
                 field<&BootstrapPayload::network_id>("network_id"),
                 field<&BootstrapPayload::error>("error")}};
  return spec;
}

Result<BootstrapPayload> parse_bootstrap_response(const hub_http::HttpResponse& response) {
  return json::read_text<BootstrapPayload>(response.body);
}

Result<std::optional<profiles::ProfileSessionOutput>> load_local_workspace_session(
    platform::SecretStore& secrets) {
  // Held until the return, so that the index and the token read after it belong together.
  auto guard = TRY(profiles::lock_profile_registry(profiles::kProfileRegistryPoisonedText));
  const profiles::ProfileIndex index = TRY(profiles::load_profile_index(guard));
  const profiles::ProfileMetadata* profile =
      profiles::find_profile(index, kLocalWorkspaceProfileId);
  if (profile == nullptr) return std::optional<profiles::ProfileSessionOutput>();
  const profiles::KeychainEntry entry =
      TRY(profiles::profile_keychain_entry(secrets, profile->profile_id));
  const std::optional<std::string> token = TRY(entry.get_password());
  // A profile without its token is reported as no session rather than as an error, which lets the
  // caller go on to a password login.
  if (!token) return std::optional<profiles::ProfileSessionOutput>();
  profiles::ProfileSessionOutput session;
  session.profile_id = profile->profile_id;
  session.server_url = profile->server_url;
  session.token = *token;
  session.network_id = profile->network_id;
  session.username = profile->username;
  session.display_name = profile->display_name;
  return std::optional<profiles::ProfileSessionOutput>(std::move(session));
}

Result<profiles::ProfileSessionOutput> bootstrap_local_hub_session(platform::SecretStore& secrets,
                                                                   const BootstrapInputs& inputs) {
  // Without existing data a stored session would belong to a database that is gone, and after a
  // recovery its token is revoked; in both cases the stored sign-in is not even read.
  if (inputs.existing_data && !inputs.recovered_credential) {
    const std::optional<profiles::ProfileSessionOutput> stored =
        TRY(load_local_workspace_session(secrets));
    if (stored) {
      // The Hub may have come up at another address, say port 4200 after 4100. The token is kept
      // and only the URL is rewritten, with no request to the Hub.
      if (stored->server_url == inputs.endpoint) return *stored;
      profiles::ProfileSessionInput moved;
      moved.profile_id = stored->profile_id;
      moved.server_url = inputs.endpoint;
      moved.token = stored->token;
      moved.network_id = stored->network_id;
      moved.username = stored->username;
      moved.display_name = stored->display_name;
      return save_local_workspace(secrets, moved);
    }
  }

  const profiles::KeychainEntry entry = bootstrap_password_entry(secrets);
  std::string password;
  if (!inputs.existing_data) {
    // The password is stored before the register is sent. If the process ended after the Hub had
    // made the account but before a later save, nobody would know the password for the next login.
    password = TRY(generate_local_admin_password());
    TRY(entry.set_password(password));
  } else {
    // No TRY here: a keychain error and a missing item both end in the same text, which tells the
    // user how to recover.
    auto stored = entry.get_password();
    if (stored.is_error() || !stored->has_value())
      return Error(std::string(kNativeCredentialMissingText));
    password = **stored;
  }

  hub_http::HttpRequest request;
  request.method = "POST";
  // The paths begin with a slash, so the endpoint must come without one at its end.
  request.url = inputs.endpoint + (inputs.existing_data ? "/api/auth/login" : "/api/auth/register");
  request.content_type = "application/json";
  request.body = bootstrap_body(password);
  request.timeout_ms = kBootstrapTimeoutMs;
  const hub_http::HttpResponse response = TRY(hub_http::http_request_once(request));
  // A transport failure or an unreadable body returns here, before the deletion below. The new
  // password then stays, since the Hub may have created the account all the same.
  const BootstrapPayload reply = TRY(parse_bootstrap_response(response));

  // Both the status and `ok` must agree: a 200 with `ok` false is a refusal too. The Hub's own
  // error text is preferred to the bare status.
  if (response.status < 200 || response.status > 299 || !reply.ok) {
    // A refused register leaves no password behind for an account that does
    // not exist.
    if (!inputs.existing_data) (void)entry.delete_item();
    if (reply.error) return Error(*reply.error);
    return Error::format("bootstrap returned HTTP {}", response.status);
  }
  if (!reply.token) return Error("bootstrap response omitted token");

  profiles::ProfileSessionInput session;
  session.profile_id = std::string(kLocalWorkspaceProfileId);
  session.server_url = inputs.endpoint;
  session.token = *reply.token;
  session.network_id = reply.network_id;
  session.username = std::string(kLocalAdminUsername);
  session.display_name = std::string(kLocalWorkspaceDisplayName);
  return save_local_workspace(secrets, session);
}

// Tells whether the item is present, not whether it has content; a keychain failure is passed on
// as an error and not taken for false.
Result<bool> has_bootstrap_password(platform::SecretStore& secrets) {
  const std::optional<std::string> value = TRY(bootstrap_password_entry(secrets).get_password());
  return value.has_value();
}

}  // namespace ravo::local_hub
