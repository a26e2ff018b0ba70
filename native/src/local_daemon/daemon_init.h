// Registering the daemon node with the Hub through the tool's init, with
// credentials that exist only for the length of the init, and capturing the
// daemon's tool search path before it starts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "local_daemon/daemon_context.h"
#include "local_daemon/install_flow.h"
#include "local_daemon/install_records.h"
#include "local_daemon/login_shell.h"

namespace ravo::local_daemon {

struct InitRun {
  std::string credentials_path;
  ShellCommandOutput output;
};

// Writes the credentials (0600), runs "daemon init local-daemon --force" with
// the private home, and erases the token whatever the run gave.
Result<InitRun> init_daemon_with_temp_credentials(
    const DaemonContext& ctx, const std::string& private_home, const DaemonHubTarget& target,
    const std::string& cli_path, const std::string& daemon_dir, std::string_view path_dirs);

std::optional<std::string> parse_init_node_id(std::string_view output);
std::optional<std::string> parse_daemon_path_probe(std::string_view output);
std::vector<std::string> existing_path_dirs(std::string_view path);
void set_daemon_extra_path(nlohmann::json& config, const std::vector<std::string>& dirs);

// The credentials and init steps, the node id and the PATH capture.
Result<StepFlow> initialise_daemon(const DaemonContext& ctx, const DaemonHubTarget& target,
                                   const std::string& cli_path, const std::string& daemon_dir,
                                   std::string_view path_dirs, DaemonInstallOutcome& outcome,
                                   std::string& node_id);

}  // namespace ravo::local_daemon
