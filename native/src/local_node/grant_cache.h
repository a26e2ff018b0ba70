// The process-wide cache of access grants, loaded from the grant file on
// first use and mirrored to it after every Hub answer.
//
//   auto access = GrantCache::shared().open(home);   // takes the lock
//   access.grants()[scope][node_id] = entry;
//   access.save();                                   // still under the lock
//
// The lock guards loading, lookup, update and the file write, never a Hub
// request. A poisoned lock is used as it is: the grants are plain data and
// the file is rewritten whole, so a half-done update cannot corrupt it.
#pragma once

#include "common/poisonable_mutex.h"
#include "local_node/log_grants.h"

#include <optional>
#include <string>

namespace ravo::local_node {

class GrantCache {
 public:
  class Access {
   public:
    GrantMap& grants() { return *cache_->grants_; }
    // Writes the whole cache to the file when a home directory is known.
    void save();
    // Releases the lock early.
    void release() { guard_.unlock(); }

   private:
    friend class GrantCache;
    Access(GrantCache* cache, PoisonableMutex::Guard guard, std::optional<std::string> path)
        : cache_(cache), guard_(std::move(guard)), path_(std::move(path)) {}
    GrantCache* cache_;
    PoisonableMutex::Guard guard_;
    std::optional<std::string> path_;
  };

  // The one the program uses.
  static GrantCache& shared();

  GrantCache() = default;
  GrantCache(const GrantCache&) = delete;
  GrantCache& operator=(const GrantCache&) = delete;

  // Takes the lock; on the first call of the process loads the file of
  // `home` (an empty map without a home). Later calls never read the file.
  Access open(const std::optional<std::string>& home);

 private:
  PoisonableMutex mutex_;
  std::optional<GrantMap> grants_;
};

}  // namespace ravo::local_node
