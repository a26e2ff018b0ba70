// The watchdog of one spawn: notices its child's end, clears the lock and
// the slot, and brings the Hub back with the full start sequence.
#include <unistd.h>

#include <thread>

#include "local_hub/local_hub_supervisor.h"
#include "local_hub/supervisor_settings.h"
#include "local_hub/supervisor_state.h"

namespace ravo::local_hub {

namespace {

// True when the child of this supervision has ended and the slot was
// cleared; false when the watchdog should end without restarting.
bool watch_until_child_ends(const std::string& supervision_id) {
  SupervisorState& state = supervisor_state();
  const SupervisorTiming& timing = supervisor_settings().timing;
  while (true) {
    std::this_thread::sleep_for(timing.watchdog_tick);
    auto [guard, poisoned] = state.mutex.lock();
    if (poisoned) return false;
    if (!state.slot || state.slot->supervision_id != supervision_id) return false;
    auto ended = poll_child(state.slot->child);
    // A failed wait counts as the end.
    if (ended.ok() && !*ended) continue;
    ::unlink(state.slot->lock_path.c_str());
    release_supervised_hub(state.slot);
    return true;
  }
}

}  // namespace

void local_hub_watchdog_thread(std::string supervision_id, platform::SecretStore* secrets) {
  try {
    if (!watch_until_child_ends(supervision_id)) return;
    for (auto delay : supervisor_settings().timing.restart_delays) {
      std::this_thread::sleep_for(delay);
      try {
        // A success has its own child and watchdog; this one ends.
        if (ensure_local_hub_running(*secrets).ok()) return;
      } catch (...) {
        // Counts as a failed attempt.
      }
    }
  } catch (...) {
    // Unwinding through the supervisor guard has poisoned it; nothing more
    // can be done here, and an escaping exception would end the process.
  }
}

}  // namespace ravo::local_hub
