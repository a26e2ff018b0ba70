// The whole installation of the local agent daemon, step by step.
#pragma once

#include <string>

#include "common/result.h"
#include "local_daemon/daemon_context.h"
#include "local_daemon/install_records.h"

namespace ravo::local_daemon {

// An outcome (ok or failed at a step), or the error text of a broken run.
Result<DaemonInstallOutcome> install_local_daemon(const DaemonHubTarget& target);
Result<DaemonInstallOutcome> install_local_daemon_with(const DaemonHubTarget& target,
                                                       const DaemonContext& ctx);

// The Hub's /health version against the minimum; the failure message.
std::optional<std::string> hub_version_gate(const DaemonContext& ctx,
                                            const DaemonHubTarget& target);

// Stops a daemon left by an earlier installation through the private tool.
Result<std::string> stop_previous_daemon(const DaemonContext& ctx, const std::string& cli_path,
                                         const std::string& daemon_dir,
                                         const std::string& path_dirs);

}  // namespace ravo::local_daemon
