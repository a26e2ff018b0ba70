#include "local_daemon/daemon_identity.h"

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "common/json/dom.h"
#include "common/text.h"
#include "local_daemon/child_spawn.h"
#include "local_daemon/daemon_paths.h"
#include "local_daemon/json_text.h"

#ifndef RAVO_DAEMON_ARCH_WORD
#define RAVO_DAEMON_ARCH_WORD ""
#endif

namespace ravo::local_daemon {

namespace {

constexpr std::size_t kNodeConfigReadLimit = 65536;

std::optional<std::string> utf8_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace

std::string_view platform_word() { return "linux"; }
std::string_view arch_word() { return RAVO_DAEMON_ARCH_WORD; }

HostnameSources HostnameSources::system() {
  return HostnameSources{.env = utf8_env,
                         .etc_hostname = []() -> std::optional<std::string> {
                           auto text = read_text_file("/etc/hostname");
                           if (!text.ok()) return std::nullopt;
                           return to_lossy_utf8(*text);
                         },
                         .hostname_command = []() -> std::optional<std::string> {
                           // Left open by the rule; a hung resolver must not hang the scan.
                           auto run = run_direct({"/bin/hostname"}, std::chrono::seconds(5));
                           if (!run.ok() || run->timed_out || !WIFEXITED(run->wait_status) ||
                               WEXITSTATUS(run->wait_status) != 0) {
                             return std::nullopt;
                           }
                           return to_lossy_utf8(run->out);
                         }};
}

std::optional<std::string> resolve_hostname(const HostnameSources& sources) {
  auto take = [](const std::optional<std::string>& v) -> std::optional<std::string> {
    if (!v) return std::nullopt;
    std::string_view t = trim_white_space(*v);
    if (t.empty()) return std::nullopt;
    return std::string(t);
  };
  if (sources.env) {
    if (auto v = take(sources.env("COMPUTERNAME"))) return v;
    if (auto v = take(sources.env("HOSTNAME"))) return v;
  }
  if (sources.etc_hostname) {
    if (auto v = take(sources.etc_hostname())) return v;
  }
  if (sources.hostname_command) {
    if (auto v = take(sources.hostname_command())) return v;
  }
  return std::nullopt;
}

void collect_node_ids(const std::string& nodes_dir, std::vector<std::string>& ids) {
  std::error_code ec;
  std::filesystem::directory_iterator it(nodes_dir, ec);
  if (ec) return;
  for (const auto& entry : it) {
    auto id = string_member_of_file((entry.path() / "config.json").string(), "node_id",
                                    kNodeConfigReadLimit);
    if (!id) continue;
    std::string trimmed(trim_white_space(*id));
    if (trimmed.empty()) continue;
    if (std::find(ids.begin(), ids.end(), trimmed) == ids.end()) ids.push_back(trimmed);
  }
}

std::optional<std::string> read_daemon_config_node_id() {
  auto path = daemon_node_config_path();
  if (!path.ok()) return std::nullopt;
  return string_member_of_file(*path, "node_id");
}

Result<DaemonIdentity> local_daemon_identity() {
  return local_daemon_identity_with(HostnameSources::system());
}

Result<DaemonIdentity> local_daemon_identity_with(const HostnameSources& sources) {
  std::string dir = TRY(daemon_dir());
  std::string config = TRY(daemon_node_config_path());
  DaemonIdentity identity;
  identity.supported = !arch_word().empty();
  identity.daemon_name = std::string(kDaemonName);
  std::error_code ec;
  identity.profile_exists = std::filesystem::is_regular_file(config, ec);
  if (identity.profile_exists) identity.node_id = string_member_of_file(config, "node_id");
  identity.hostname = resolve_hostname(sources);
  collect_node_ids(join_path(dir, ".ravo/nodes"), identity.local_daemon_ids);
  std::optional<std::string> home = utf8_env("HOME");
  if (!home) home = utf8_env("USERPROFILE");
  if (home) {
    std::string_view trimmed = trim_white_space(*home);
    if (!trimmed.empty())
      collect_node_ids(join_path(trimmed, ".ravo/nodes"), identity.local_daemon_ids);
  }
  std::sort(identity.local_daemon_ids.begin(), identity.local_daemon_ids.end());
  return identity;
}

std::string write_identity_json(const DaemonIdentity& identity) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["supported"] = identity.supported;
  out["daemonName"] = identity.daemon_name;
  out["profileExists"] = identity.profile_exists;
  out["nodeId"] = json::optional_text_value(identity.node_id);
  out["hostname"] = json::optional_text_value(identity.hostname);
  out["localDaemonIds"] = identity.local_daemon_ids;
  return json::dump_compact(out);
}

}  // namespace ravo::local_daemon
