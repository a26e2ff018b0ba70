// Whether a Hub session may reach a node on this machine: a grant the Hub
// confirmed within 30 s is reused, otherwise the Hub is asked; while the Hub
// cannot be asked, a grant confirmed within 7 days still admits the node.
#pragma once

#include "local_node/grant_cache.h"
#include "local_node/hub_node_verification.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ravo::local_node {

inline constexpr std::uint64_t kGrantReuseSeconds = 30;
inline constexpr std::uint64_t kGrantFallbackSeconds = 604800;

struct NodeAccessDecision {
  bool allowed = false;
  std::optional<std::string> hub_config_path;  // allowed only: the location hint
};

// Whole Unix seconds; 0 before the epoch.
using Clock = std::function<std::uint64_t()>;
std::uint64_t system_clock_seconds();

// Asks the Hub about one node (server URL, token, network id, node id).
using HubNodeVerifier = std::function<HubNodeVerification(
    std::string_view, std::string_view, std::optional<std::string_view>, std::string_view)>;

// verify_node_with_hub through the shared Hub HTTP client.
HubNodeVerifier shared_hub_node_verifier();

struct AuthorizationServices {
  GrantCache* cache;
  HubNodeVerifier verifier;
  Clock clock;
};

// The program's: the shared cache, the shared Hub client, the system clock.
AuthorizationServices default_authorization_services();

// `node_id` is already validated and trimmed; `home` is the caller's
// `local_home_dir`. Blocks for up to the Hub's 8 s, so it runs on the
// blocking pool. Never fails: every problem ends in a decision.
NodeAccessDecision authorize_local_node(std::string_view server_url, std::string_view token,
                                        std::string_view node_id,
                                        const std::optional<std::string>& network_id,
                                        const std::optional<std::string>& home,
                                        const AuthorizationServices& services);
NodeAccessDecision authorize_local_node(std::string_view server_url, std::string_view token,
                                        std::string_view node_id,
                                        const std::optional<std::string>& network_id,
                                        const std::optional<std::string>& home);

}  // namespace ravo::local_node
