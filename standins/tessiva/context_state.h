// Route state that lives in memory for as long as one Hub context does:
// records the stand-in does not need to keep across restarts (vault keys,
// skill records, pending requests). Each State type gets its own registry,
// so route families do not see each other's state.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "hub_server.h"

namespace tessiva {

// The State of `ctx`, made on first use. The registry's lock guards only
// the lookup; State guards its own fields.
template <class State>
State& context_state(const HubContext& ctx) {
  static std::mutex registry_mutex;
  static std::map<const HubContext*, std::unique_ptr<State>> registry;
  std::lock_guard lock(registry_mutex);
  auto& slot = registry[&ctx];
  if (!slot) slot = std::make_unique<State>();
  return *slot;
}

}  // namespace tessiva
