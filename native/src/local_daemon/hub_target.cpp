#include "local_daemon/hub_target.h"

#include "common/text.h"
#include "local_hub/local_admin_bootstrap.h"
#include "local_hub/local_hub_config.h"

namespace ravo::local_daemon {

Result<std::optional<DaemonHubTarget>> hub_target_from_args(
    const std::optional<std::string>& server_url, const std::optional<std::string>& token,
    const std::optional<std::string>& network_id) {
  std::string_view url = server_url ? trim_white_space(*server_url) : std::string_view();
  if (url.empty()) return std::optional<DaemonHubTarget>();
  if (!url.starts_with("http://") && !url.starts_with("https://")) return Error(kBadHubUrlText);
  std::string_view tok = token ? trim_white_space(*token) : std::string_view();
  if (tok.empty()) return Error(kMissingTokenText);
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  DaemonHubTarget target{std::string(url), std::string(tok), std::nullopt};
  if (network_id) {
    std::string_view id = trim_white_space(*network_id);
    if (!id.empty()) target.network_id = std::string(id);
  }
  return std::optional<DaemonHubTarget>(std::move(target));
}

Result<std::optional<DaemonHubTarget>> local_hub_session_for_daemon(
    platform::SecretStore& secrets) {
  auto config = TRY(local_hub::read_local_hub_config());
  if (!config) return std::optional<DaemonHubTarget>();
  auto session = TRY(local_hub::load_local_workspace_session(secrets));
  if (!session) return std::optional<DaemonHubTarget>();
  return std::optional<DaemonHubTarget>(
      DaemonHubTarget{config->endpoint, session->token, session->network_id});
}

}  // namespace ravo::local_daemon
