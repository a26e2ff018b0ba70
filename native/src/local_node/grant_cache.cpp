#include "local_node/grant_cache.h"

namespace ravo::local_node {

GrantCache& GrantCache::shared() {
  // Never destroyed: blocking-pool tasks may still authorise during exit.
  static GrantCache& cache = *new GrantCache();
  return cache;
}

GrantCache::Access GrantCache::open(const std::optional<std::string>& home) {
  auto locked = mutex_.lock();  // poisoned or not, the grants are used as they are
  std::optional<std::string> path = log_grants_path(home);
  if (!grants_) grants_ = path ? read_log_grants(*path) : GrantMap{};
  return Access(this, std::move(locked.guard), std::move(path));
}

void GrantCache::Access::save() {
  if (path_) write_log_grants(*path_, *cache_->grants_);
}

}  // namespace ravo::local_node
