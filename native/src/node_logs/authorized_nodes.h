// Which nodes of this machine a Hub session may read, each with a display
// alias: the grants of the session's scope confirmed within seven days whose
// node is found here. A computed list is reused for 15 seconds per scope.
#pragma once

#include "common/poisonable_mutex.h"
#include "local_node/authorize_local_node.h"
#include "local_node/grant_cache.h"
#include "local_node/hub_node_verification.h"
#include "local_node/local_node_info.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ravo::node_logs {

inline constexpr std::uint64_t kAuthorizedListReuseSeconds = 16;  // an age below this is reused
inline constexpr std::size_t kAuthorizedCacheScopes = 16;

struct AuthorizedNode {
  std::string node_id;
  std::string alias;  // trimmed, never empty
  friend bool operator==(const AuthorizedNode&, const AuthorizedNode&) = default;
};

nlohmann::ordered_json authorized_node_json(const AuthorizedNode& node);

// By alias, then node id, both bytewise.
void sort_authorized_nodes(std::vector<AuthorizedNode>& nodes);

class AuthorizedNodeCache {
 public:
  // The program's one cache, created on first use and never destroyed.
  static AuthorizedNodeCache& shared();

  AuthorizedNodeCache() = default;
  AuthorizedNodeCache(const AuthorizedNodeCache&) = delete;
  AuthorizedNodeCache& operator=(const AuthorizedNodeCache&) = delete;

  // The scope's list when it was computed less than 16 seconds before `now`.
  std::optional<std::vector<AuthorizedNode>> fresh(const std::string& scope, std::uint64_t now);
  // Stores a copy; with 16 other scopes cached, the oldest one goes first.
  void store(const std::string& scope, std::uint64_t now, const std::vector<AuthorizedNode>& nodes);
  std::size_t size();

 private:
  struct Entry {
    std::uint64_t computed_at = 0;
    std::vector<AuthorizedNode> nodes;
  };
  PoisonableMutex mutex_;  // a poisoned lock is used as it is: the entries are plain copies
  std::map<std::string, Entry> entries_;
};

// The session a listing is made for.
struct ListingSession {
  std::string server_url;
  std::string token;
  std::optional<std::string> network_id;
};

// Lists all nodes of the session's network at the Hub (no node id).
using HubNodeLister = std::function<local_node::HubNodeVerification(const ListingSession&)>;

struct ListingServices {
  local_node::GrantCache* grants = nullptr;
  AuthorizedNodeCache* cache = nullptr;
  node_logs::HubNodeLister hub;
  local_node::Clock clock;
  uid_t euid = ::geteuid();
};

// The list from the grants of `scope` (the caller holds the grant lock).
std::vector<AuthorizedNode> list_authorized_nodes(const local_node::GrantMap& grants,
                                                  const std::string& scope, std::uint64_t now,
                                                  const std::optional<std::string>& home,
                                                  const ListingSession& session, uid_t euid);

// Applies a Hub listing to the grants of one scope: listed nodes replace
// them (values the Hub leaves out kept from the previous grant), a refusal
// or a listing without nodes removes the scope, an unavailable Hub changes
// nothing.
void apply_hub_listing(local_node::GrantMap& grants, const std::string& scope,
                       const local_node::HubNodeVerification& answer, std::uint64_t now);

// The operation: never fails.
std::vector<AuthorizedNode> list_authorized(const ListingServices& services,
                                            const ListingSession& session, const std::string& scope,
                                            const std::optional<std::string>& home, bool refresh);

}  // namespace ravo::node_logs
