// Who the daemon is on this machine: its node config, the host name and the
// daemon node ids recorded here.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace ravo::local_daemon {

struct DaemonIdentity {
  bool supported = false;
  std::string daemon_name;
  bool profile_exists = false;
  std::optional<std::string> node_id;
  std::optional<std::string> hostname;
  std::vector<std::string> local_daemon_ids;
};

// "linux" and the build's architecture word ("x64", "arm64"; empty when the
// build's processor has none, and then the daemon is not supported).
std::string_view platform_word();
std::string_view arch_word();
inline constexpr const char* kUnsupportedText = "本机 daemon 不支持这个操作系统";

// The host name sources, in order; tests replace them.
struct HostnameSources {
  std::function<std::optional<std::string>(const char* name)> env;
  std::function<std::optional<std::string>()> etc_hostname;
  std::function<std::optional<std::string>()> hostname_command;
  static HostnameSources system();
};
std::optional<std::string> resolve_hostname(const HostnameSources& sources);

// Adds the trimmed, non-empty "node_id" of each <dir>/*/config.json not yet
// listed.
void collect_node_ids(const std::string& nodes_dir, std::vector<std::string>& ids);

// The "node_id" string of the daemon node config, or none.
std::optional<std::string> read_daemon_config_node_id();

Result<DaemonIdentity> local_daemon_identity();
Result<DaemonIdentity> local_daemon_identity_with(const HostnameSources& sources);

std::string write_identity_json(const DaemonIdentity& identity);

}  // namespace ravo::local_daemon
