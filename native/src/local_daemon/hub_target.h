// The Hub a daemon command is bound to: named by the interface, or the local
// Hub with the local workspace's sign-in.
#pragma once

#include <optional>
#include <string>

#include "common/result.h"
#include "local_daemon/install_records.h"
#include "platform/api/secret_store.h"

namespace ravo::local_daemon {

inline constexpr const char* kBadHubUrlText = "Hub 地址不合法，必须以 http:// 或 https:// 开头";
inline constexpr const char* kMissingTokenText = "缺少当前账号登录凭据，请重新登录后再试";

// None when serverUrl is absent or blank.
Result<std::optional<DaemonHubTarget>> hub_target_from_args(
    const std::optional<std::string>& server_url, const std::optional<std::string>& token,
    const std::optional<std::string>& network_id);

// The local Hub's endpoint with the local workspace's token and network; none
// when the configuration or the session is missing.
Result<std::optional<DaemonHubTarget>> local_hub_session_for_daemon(platform::SecretStore& secrets);

}  // namespace ravo::local_daemon
