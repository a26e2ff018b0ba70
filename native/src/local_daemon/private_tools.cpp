#include "local_daemon/private_tools.h"

#include <sys/wait.h>

#include <filesystem>

#include "common/text.h"
#include "local_daemon/child_spawn.h"
#include "local_daemon/daemon_paths.h"
#include "local_daemon/json_text.h"
#include "local_daemon/release_version.h"

namespace ravo::local_daemon {

namespace {

bool regular_file(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

std::optional<DaemonToolInfo> read_private_cli_info() {
  auto prefix = private_cli_prefix();
  if (!prefix.ok()) return std::nullopt;
  std::string bin = join_path(*prefix, "bin/ravo");
  if (!regular_file(bin)) return std::nullopt;
  auto version = string_member_of_file(
      join_path(*prefix, "lib/node_modules/@tovrek/quillora/package.json"), "version");
  if (!version) return std::nullopt;
  return DaemonToolInfo{bin, version};
}

std::optional<DaemonToolInfo> read_private_agent_node_info() {
  auto dir = private_agent_node_dir();
  if (!dir.ok()) return std::nullopt;
  if (!regular_file(join_path(*dir, "dist/cli.js"))) return std::nullopt;
  auto version = string_member_of_file(join_path(*dir, "package.json"), "version");
  if (!version) return std::nullopt;
  return DaemonToolInfo{*dir, version};
}

std::optional<DaemonToolInfo> read_private_node_info() {
  auto dir = private_node_dir();
  if (!dir.ok()) return std::nullopt;
  std::string program = join_path(*dir, "bin/node");
  if (!regular_file(program)) return std::nullopt;
  // stdin is /dev/null, so a broken binary cannot wait on a terminal.
  auto run = run_direct({program, "-v"});
  if (!run.ok() || !WIFEXITED(run->wait_status) || WEXITSTATUS(run->wait_status) != 0) {
    return std::nullopt;
  }
  std::string text = to_lossy_utf8(run->out);
  std::string_view version = trim_white_space(text);
  while (!version.empty() && version.front() == 'v') version.remove_prefix(1);
  return DaemonToolInfo{program, std::string(version)};
}

std::optional<DaemonToolInfo> compatible_cli_info(std::optional<DaemonToolInfo> info) {
  if (!version_satisfies_pin(info, kCliPackageSpec)) return std::nullopt;
  return info;
}

std::optional<DaemonToolInfo> compatible_agent_node_info(std::optional<DaemonToolInfo> info) {
  if (!version_satisfies_pin(info, kAgentNodePackageSpec)) return std::nullopt;
  return info;
}

}  // namespace ravo::local_daemon
