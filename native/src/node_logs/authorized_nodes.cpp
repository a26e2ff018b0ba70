/*
 * Works out which local nodes a scope's grants open up and remembers the result for a short time
 * per scope. A plain request is answered from the cache or computed from the grants; a refresh
 * first asks the Hub, folds its answer into the grants, then recomputes and saves. Both paths keep
 * the grant access open while they store into the list cache, so the locks are taken in one order:
 * grants, then cache.
 */
#include "node_logs/authorized_nodes.h"

#include "common/text.h"
#include "local_node/locate_local_node.h"

#include <algorithm>
#include <tuple>

namespace ravo::node_logs {

namespace {

// Stops at zero instead of wrapping: with now = 100 and then = 200 the unsigned difference would
// be huge, and a clock set back would expire everything.
std::uint64_t age(std::uint64_t now, std::uint64_t then) { return now > then ? now - then : 0; }

}  // namespace

nlohmann::ordered_json authorized_node_json(const AuthorizedNode& node) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["node_id"] = node.node_id;
  out["alias"] = node.alias;
  return out;
}

void sort_authorized_nodes(std::vector<AuthorizedNode>& nodes) {
  std::sort(nodes.begin(), nodes.end(), [](const AuthorizedNode& a, const AuthorizedNode& b) {
    return std::tie(a.alias, a.node_id) < std::tie(b.alias, b.node_id);
  });
}

AuthorizedNodeCache& AuthorizedNodeCache::shared() {
  // Held through a pointer that is never deleted, so no destructor runs at exit while another
  // thread may still use the cache.
  static auto* cache = new AuthorizedNodeCache();
  return *cache;
}

std::optional<std::vector<AuthorizedNode>> AuthorizedNodeCache::fresh(const std::string& scope,
                                                                      std::uint64_t now) {
  auto locked = mutex_.lock();  // poisoned or not: entries go in whole, a lost one is a miss
  const auto it = entries_.find(scope);
  // An age of 15 is a hit and 16 a miss. An expired entry stays in the map, and counts in size(),
  // until it is overwritten or evicted.
  if (it == entries_.end() || age(now, it->second.computed_at) >= kAuthorizedListReuseSeconds) {
    return std::nullopt;
  }
  return it->second.nodes;
}

void AuthorizedNodeCache::store(const std::string& scope, std::uint64_t now,
                                const std::vector<AuthorizedNode>& nodes) {
  auto locked = mutex_.lock();  // poisoned or not: entries go in whole, a lost one is a miss
  // A scope that is already cached replaces its own entry, so a full cache evicts nothing for it.
  // Since a new scope removes one entry before adding one, the map stays at 16 or fewer.
  if (entries_.size() >= kAuthorizedCacheScopes && entries_.count(scope) == 0) {
    // On a tie the first in map order goes, so the choice is deterministic.
    auto oldest = std::min_element(
        entries_.begin(), entries_.end(),
        [](const auto& a, const auto& b) { return a.second.computed_at < b.second.computed_at; });
    entries_.erase(oldest);
  }
  entries_[scope] = Entry{now, nodes};
}

std::size_t AuthorizedNodeCache::size() {
  auto locked = mutex_.lock();  // poisoned or not: entries go in whole, a lost one is a miss
  return entries_.size();
}

std::vector<AuthorizedNode> list_authorized_nodes(const local_node::GrantMap& grants,
                                                  const std::string& scope, std::uint64_t now,
                                                  const std::optional<std::string>& home,
                                                  const ListingSession& session, uid_t euid) {
  const auto scope_it = grants.find(scope);
  if (scope_it == grants.end()) return {};
  struct Kept {
    std::string node_id;
    std::uint64_t verified_at;
  };
  // Keyed by trimmed alias, so two nodes can't appear under one name; the loop below decides which
  // of them stays.
  std::map<std::string, Kept> by_alias;
  const local_node::NodeLookup lookup{
      local_node::HubSession{session.server_url, session.network_id}, home, euid};
  for (const auto& [node_id, grant] : scope_it->second) {
    // A grant exactly at the limit still counts; one second more drops it.
    if (age(now, grant.verified_at) > local_node::kGrantFallbackSeconds) continue;
    const auto node = local_node::locate_local_node(node_id, grant.hub_config_path, lookup);
    if (!node) continue;
    // A grant's alias, even a blank one, hides the node's own.
    const std::optional<std::string>& source = grant.alias ? grant.alias : node->alias;
    if (!source) continue;
    const std::string alias(trim_white_space(*source));
    if (alias.empty()) continue;
    // try_emplace leaves an existing entry alone, so `it` then points to the node that holds the
    // alias so far.
    auto [it, inserted] = by_alias.try_emplace(alias, Kept{node_id, grant.verified_at});
    if (inserted) continue;
    Kept& held = it->second;
    // The newer grant takes the alias, and equal times go to the smaller id. With a at 90, b at 95
    // and c at 95, b replaces a and then holds against c.
    if (grant.verified_at > held.verified_at ||
        (grant.verified_at == held.verified_at && node_id < held.node_id)) {
      held = Kept{node_id, grant.verified_at};
    }
  }
  std::vector<AuthorizedNode> nodes;
  nodes.reserve(by_alias.size());
  for (auto& [alias, kept] : by_alias) nodes.push_back({kept.node_id, alias});
  sort_authorized_nodes(nodes);
  return nodes;
}

void apply_hub_listing(local_node::GrantMap& grants, const std::string& scope,
                       const local_node::HubNodeVerification& answer, std::uint64_t now) {
  switch (answer.outcome) {
    case local_node::HubNodeVerification::Outcome::listed: {
      std::map<std::string, local_node::GrantEntry> previous;
      // Moving the old grants out is fine because this case ends by erasing or overwriting the
      // scope's map.
      if (auto it = grants.find(scope); it != grants.end()) previous = std::move(it->second);
      std::map<std::string, local_node::GrantEntry> next;
      for (const local_node::HubNodeEntry& entry : answer.nodes) {  // a later duplicate wins
        local_node::GrantEntry grant;
        grant.verified_at = now;
        const auto old = previous.find(entry.node_id);
        // The fallback reads the grants from before this listing, not `next`. If n1 is listed with
        // an alias and then again without one, the alias of the first entry is lost and the
        // previous grant's is used.
        grant.alias = entry.alias ? entry.alias
                                  : (old != previous.end() ? old->second.alias : std::nullopt);
        grant.hub_config_path =
            entry.config_path
                ? entry.config_path
                : (old != previous.end() ? old->second.hub_config_path : std::nullopt);
        next[entry.node_id] = std::move(grant);
      }
      // An empty listing leaves no empty scope behind (in the file either).
      if (next.empty()) {
        grants.erase(scope);
      } else {
        grants[scope] = std::move(next);
      }
      break;
    }
    case local_node::HubNodeVerification::Outcome::denied: grants.erase(scope); break;
    // The old confirmation times stay too, so during a long outage the grants still age out.
    case local_node::HubNodeVerification::Outcome::unavailable: break;
  }
}

std::vector<node_logs::AuthorizedNode> list_authorized(const node_logs::ListingServices& services,
                                                       const node_logs::ListingSession& session,
                                                       const std::string& scope,
                                                       const std::optional<std::string>& home,
                                                       bool refresh) {
  if (!refresh) {
    const std::uint64_t now = services.clock();
    // A hit returns before the grants are opened, so it reads no grant and no node file.
    if (auto cached = services.cache->fresh(scope, now)) return *cached;
    auto access = services.grants->open(home);
    auto nodes =
        node_logs::list_authorized_nodes(access.grants(), scope, now, home, session, services.euid);
    services.cache->store(scope, now, nodes);  // grant cache first, then this cache
    return nodes;
  }
  // Asked before the grants are opened, so a slow Hub doesn't keep other users of the grants
  // waiting.
  const local_node::HubNodeVerification answer = services.hub(session);  // no lock held
  auto access = services.grants->open(home);
  // Read after the answer has arrived, so the time spent waiting for the Hub doesn't count towards
  // the age of the grants or of the list.
  const std::uint64_t now = services.clock();
  node_logs::apply_hub_listing(access.grants(), scope, answer, now);
  auto nodes =
      node_logs::list_authorized_nodes(access.grants(), scope, now, home, session, services.euid);
  services.cache->store(scope, now, nodes);
  // Runs for all three outcomes, even when the grants did not change.
  access.save();
  return nodes;
}

}  // namespace ravo::node_logs
