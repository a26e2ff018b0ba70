/*
 * Decides whether a session may reach a node by trying a fresh cached grant, then the Hub, then an
 * older grant if the Hub is unavailable. Grants sit in a map keyed first by a scope made from
 * server, token and network, then by node id. The cache is opened twice, once to look and once to
 * apply the answer; another caller may change the map in between, so nothing found in the first
 * pass is carried into the second.
 */
#include "local_node/authorize_local_node.h"

#include "common/text.h"
#include "local_node/node_identity.h"

#include <chrono>

namespace ravo::local_node {

namespace {

// A verified_at ahead of now, as after the clock is set back, counts as age 0; a plain subtraction
// would wrap to a huge unsigned number.
std::uint64_t age_of(const GrantEntry& grant, std::uint64_t now) {
  return now > grant.verified_at ? now - grant.verified_at : 0;
}

// Uses find and not operator[], so a lookup never adds an empty scope. The pointer leads into the
// map, so it must not be kept once the cache access ends.
const GrantEntry* find_grant(GrantMap& grants, const std::string& scope, std::string_view node_id) {
  const auto scope_it = grants.find(scope);
  if (scope_it == grants.end()) return nullptr;
  const auto node_it = scope_it->second.find(std::string(node_id));
  return node_it == scope_it->second.end() ? nullptr : &node_it->second;
}

NodeAccessDecision allow(const GrantEntry& grant) { return {true, grant.hub_config_path}; }

}  // namespace

std::uint64_t system_clock_seconds() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

HubNodeVerifier shared_hub_node_verifier() {
  return [transport = shared_hub_transport()](std::string_view server_url, std::string_view token,
                                              std::optional<std::string_view> network_id,
                                              std::string_view node_id) {
    return verify_node_with_hub(server_url, token, network_id, node_id, transport);
  };
}

AuthorizationServices default_authorization_services() {
  return {&GrantCache::shared(), shared_hub_node_verifier(), system_clock_seconds};
}

NodeAccessDecision authorize_local_node(std::string_view server_url, std::string_view token,
                                        std::string_view node_id,
                                        const std::optional<std::string>& network_id,
                                        const std::optional<std::string>& home,
                                        const AuthorizationServices& services) {
  // Returns before the cache is opened, so a blank token or server neither changes a grant nor
  // writes the file.
  if (is_blank(token) || is_blank(server_url)) return {};
  const std::optional<std::string_view> network =
      network_id ? std::optional<std::string_view>(*network_id) : std::nullopt;
  const std::string scope = access_scope_key(server_url, token, network);

  {
    auto access = services.cache->open(home);
    // The bound is inclusive: a grant verified at 100 is reused at 130, and at 131 the Hub is
    // asked.
    if (const GrantEntry* grant = find_grant(access.grants(), scope, node_id);
        grant != nullptr && age_of(*grant, services.clock()) <= kGrantReuseSeconds) {
      return allow(*grant);
    }
  }  // the lock is not held while the Hub is asked

  const HubNodeVerification answer = services.verifier(server_url, token, network, node_id);

  auto access = services.cache->open(home);
  // Read after the Hub has answered, so a slow request does not make the new verified_at older
  // than the answer.
  const std::uint64_t now = services.clock();
  GrantMap& grants = access.grants();
  NodeAccessDecision decision;
  switch (answer.outcome) {
    case HubNodeVerification::Outcome::listed: {
      const HubNodeEntry* entry = nullptr;
      for (const HubNodeEntry& candidate : answer.nodes) {
        if (candidate.node_id == node_id) {
          entry = &candidate;
          break;
        }
      }
      if (entry == nullptr) {
        // The node's grant goes; a scope left without grants goes with it.
        if (auto it = grants.find(scope); it != grants.end()) {
          it->second.erase(std::string(node_id));
          if (it->second.empty()) grants.erase(it);
        }
        break;
      }
      // Creates the scope and the grant if they are absent; the refusing branches only look up or
      // erase.
      GrantEntry& grant = grants[scope][std::string(node_id)];
      // Values the Hub leaves out keep what an earlier answer reported.
      grant.verified_at = now;
      if (entry->alias) grant.alias = entry->alias;
      if (entry->config_path) grant.hub_config_path = entry->config_path;
      decision = allow(grant);
      break;
    }
    // The answer concerns the whole scope, so grants of nodes that were not asked about go too.
    case HubNodeVerification::Outcome::denied: grants.erase(scope); break;
    case HubNodeVerification::Outcome::unavailable:
      // Leaves verified_at alone, so repeated failures do not extend the 604800 seconds.
      if (const GrantEntry* grant = find_grant(grants, scope, node_id);
          grant != nullptr && age_of(*grant, now) <= kGrantFallbackSeconds) {
        decision = allow(*grant);
      }
      break;
  }
  access.save();
  return decision;
}

NodeAccessDecision authorize_local_node(std::string_view server_url, std::string_view token,
                                        std::string_view node_id,
                                        const std::optional<std::string>& network_id,
                                        const std::optional<std::string>& home) {
  return authorize_local_node(server_url, token, node_id, network_id, home,
                              default_authorization_services());
}

}  // namespace ravo::local_node
