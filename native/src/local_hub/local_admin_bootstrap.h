// Signing the local workspace in to the local Hub: the stored sign-in of the
// profile "local-workspace", the register/login exchange as "local-admin",
// and the keychain item holding the admin's password. Lock order: the
// supervisor lock (held by the caller), then the profile registry lock, taken
// here only around profile reads and the save.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/json/read.h"
#include "common/result.h"
#include "hub_http/http_types.h"
#include "platform/api/secret_store.h"
#include "profiles/profile_session.h"

namespace ravo::local_hub {

inline constexpr std::string_view kLocalWorkspaceProfileId = "local-workspace";
inline constexpr std::string_view kLocalAdminUsername = "local-admin";
inline constexpr std::string_view kLocalWorkspaceDisplayName = "Local workspace";
inline constexpr std::string_view kBootstrapPasswordAccount = "local-hub-bootstrap-password";
inline constexpr std::string_view kNativeCredentialMissingText =
    "local Hub data exists but its native credential is missing; restart the local Hub to "
    "recover it automatically";

struct BootstrapPayload {
  bool ok = false;
  std::optional<std::string> token;
  std::optional<std::string> network_id;
  std::optional<std::string> error;
};

const json::RecordSpec<BootstrapPayload>& json_spec(json::Tag<BootstrapPayload>);

// The reply body as a BootstrapPayload, whatever its status.
Result<BootstrapPayload> parse_bootstrap_response(const hub_http::HttpResponse& response);

// The first "local-workspace" profile with its token; none when there is no
// such profile or its token item is missing.
Result<std::optional<profiles::ProfileSessionOutput>> load_local_workspace_session(
    platform::SecretStore& secrets);

struct BootstrapInputs {
  std::string endpoint;
  // Whether tessiva.db existed before this start: login, else register.
  bool existing_data = false;
  // The credential recovery ran in this start: the stored sign-in carries a
  // revoked token, so a login is made whatever is stored.
  bool recovered_credential = false;
};

Result<profiles::ProfileSessionOutput> bootstrap_local_hub_session(platform::SecretStore& secrets,
                                                                   const BootstrapInputs& inputs);

// Whether the keychain holds the admin's password (the value is dropped).
Result<bool> has_bootstrap_password(platform::SecretStore& secrets);

}  // namespace ravo::local_hub
