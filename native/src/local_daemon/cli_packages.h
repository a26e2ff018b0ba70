// The private command-line tool and agent-node package: npm installs into
// the private prefix, the exact-release archive fallback, the mirror retry,
// and the three installation steps that use them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "local_daemon/daemon_context.h"
#include "local_daemon/install_flow.h"
#include "local_daemon/install_records.h"
#include "local_daemon/login_shell.h"

namespace ravo::local_daemon {

inline constexpr std::size_t kMaxCliArchiveBytes = 16777216;

std::string npm_install_command(std::string_view path_dirs, std::string_view npm_path,
                                std::string_view prefix, std::string_view package,
                                const std::optional<std::string>& registry);

// "ravo-cli-<version>.tgz" in the daemon directory.
std::string cli_archive_file_name();

Result<void> verify_cli_tarball(std::string_view bytes, std::string_view pinned_sha256);
Result<std::string> download_cli_tarball(const DaemonContext& ctx);
Result<ShellCommandOutput> install_cli_from_tarball(
    const DaemonContext& ctx, const std::string& daemon_dir, std::string_view path_dirs,
    std::string_view npm_path, std::string_view prefix, std::string_view bytes);

struct PackageLocations {
  std::string npm_path;
  std::string prefix;
  std::string path_dirs;
  std::string daemon_dir;
};

struct InstalledPackages {
  DaemonToolInfo cli;
  DaemonToolInfo agent_node;
};

// The tool's install (skipped when the private tool meets its pin), its
// version confirmation and the agent-node step.
Result<StepFlow> install_cli_packages(const DaemonContext& ctx, const PackageLocations& where,
                                      DaemonInstallOutcome& outcome, InstalledPackages& installed);

}  // namespace ravo::local_daemon
