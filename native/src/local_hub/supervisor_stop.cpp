// stop_local_hub: ends the supervised child and gives up the ownership lock.
#include <errno.h>
#include <unistd.h>

#include "common/os_error.h"
#include "local_hub/local_hub_supervisor.h"
#include "local_hub/supervisor_state.h"
#include "storage/file_helpers.h"

namespace ravo::local_hub {

Result<void> stop_local_hub() {
  SupervisorState& state = supervisor_state();
  auto [guard, poisoned] = state.mutex.lock();
  if (poisoned) return Error(std::string(kSupervisorPoisonedText));
  reap_released_children();

  // From here on the slot is empty, whatever happens next; the watchdog of
  // this child finds it so and ends.
  std::optional<SupervisedHub> record = std::move(state.slot);
  state.slot.reset();
  if (!record) return ok();

  if (!record->child.status) {
    auto ended = poll_child(record->child);
    Result<void> stopped = ok();
    if (ended.is_error()) {
      stopped = ended.release_error();
    } else if (!*ended) {
      stopped = terminate_hub_child(record->child);
    }
    // The lock file stays: the next start's lock rules deal with a child
    // that may still run.
    if (stopped.is_error()) {
      release_supervised_hub(record);
      return stopped;
    }
  }
  if (storage::path_metadata_readable(record->lock_path) &&
      ::unlink(record->lock_path.c_str()) != 0) {
    return Error(os_error_text(errno));
  }
  return ok();
}

}  // namespace ravo::local_hub
