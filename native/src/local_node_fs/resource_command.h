// read_local_node_resource: the preamble, a short-lived result cache and the
// dispatch to rules, skills and the file browser.
#pragma once

#include "common/poisonable_mutex.h"
#include "local_node_fs/node_fs_services.h"
#include "local_node_fs/resource_request.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace ravo::local_node_fs {

inline constexpr std::uint64_t kResourceCacheFreshSeconds = 6;  // reused while younger
inline constexpr std::size_t kResourceCacheEntries = 128;

// Results by access scope, node, operation and argument. A poisoned lock is
// used as it is: an entry is replaced whole, never changed in place.
class ResourceResultCache {
 public:
  static ResourceResultCache& shared();

  std::shared_ptr<const nlohmann::ordered_json> lookup(const std::string& key, std::uint64_t now);
  void store(const std::string& key, std::uint64_t now, nlohmann::ordered_json result);
  std::size_t size();

 private:
  struct Entry {
    std::uint64_t stored = 0;
    std::shared_ptr<const nlohmann::ordered_json> result;
  };
  PoisonableMutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

// The result for a refusal before the node was found (not cached).
nlohmann::ordered_json early_refusal_result(const LocalNodeResourceRequest& req);

nlohmann::ordered_json run_node_resource_op(const LocalNodeResourceRequest& req,
                                            const NodeFsServices& services);

}  // namespace ravo::local_node_fs
