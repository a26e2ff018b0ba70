#include "local_daemon/daemon_paths.h"

#include "storage/data_root.h"

namespace ravo::local_daemon {

std::string join_path(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

Result<std::string> daemon_dir() {
  return join_path(TRY(storage::desktop_app_root()), kDaemonName);
}

Result<std::string> private_cli_prefix() { return join_path(TRY(daemon_dir()), "ravo"); }

Result<std::string> private_node_dir() { return join_path(TRY(daemon_dir()), "node"); }

Result<std::string> private_cli_path() { return join_path(TRY(private_cli_prefix()), "bin/ravo"); }

Result<std::string> private_agent_node_dir() {
  return join_path(TRY(private_cli_prefix()), "lib/node_modules/@tovrek/agent-node");
}

Result<std::string> daemon_private_home() { return join_path(TRY(daemon_dir()), "home"); }

Result<std::string> daemon_node_config_path() {
  return join_path(TRY(daemon_dir()), ".ravo/nodes/local-daemon/config.json");
}

Result<std::string> temp_credentials_path() {
  return join_path(TRY(daemon_private_home()), ".ravo/config.json");
}

}  // namespace ravo::local_daemon
