/*
 * Keeps the supervisor's process-wide state and empties its slot, passing an unreaped child on
 * before its handle is destroyed.
 */
#include "local_hub/supervisor_state.h"

namespace ravo::local_hub {

SupervisorState& supervisor_state() {
  static auto* state = new SupervisorState;
  return *state;
}

void release_supervised_hub(std::optional<SupervisedHub>& slot) {
  if (slot) release_unreaped_child(slot->child);
  slot.reset();
}

int live_watchdog_count() { return supervisor_state().live_watchdogs.load(); }

}  // namespace ravo::local_hub
