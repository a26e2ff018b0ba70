// The checks on a node's discovery record, the run directory and the node's
// socket before the desktop connects and hands the socket its token.
//
// The checks run in a fixed order and the first that fails is the refusal:
// a snake_case code and a user-facing message. Messages ending in
// "已回退 Hub 通道" mean the node has no usable private channel; those ending
// in "拒绝直连" are refusals on safety grounds.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ravo::local_node {

struct LocalIpcEndpoint {
  std::string node_id;
  // The record's endpoint, trimmed: proven free of links and directly inside
  // the canonical run directory, but not itself canonicalised.
  std::string socket_path;
  std::string token;  // as written, untrimmed
};

struct DiscoveryRefusal {
  std::string code;
  std::string message;
};

using DiscoveryOutcome = std::variant<LocalIpcEndpoint, DiscoveryRefusal>;

inline constexpr std::size_t kMaxEndpointBytes = 103;

// `node_dir` is the located node's canonical directory, `home` the caller's
// home directory, `node_id` validated and trimmed; `euid` must own the
// record, the run directory and the socket. Reads only.
DiscoveryOutcome discover_local_ipc(const std::filesystem::path& node_dir, const std::string& home,
                                    std::string_view node_id, std::string_view server_url,
                                    const std::optional<std::string>& network_id, uid_t euid);

}  // namespace ravo::local_node
