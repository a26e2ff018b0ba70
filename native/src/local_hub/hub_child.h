// The Hub child and the signals the supervisor sends. Every signal to a
// child goes through signal_child, which refuses once the child's status has
// been collected: its pid may already belong to another process.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "common/result.h"

namespace ravo::local_hub {

struct ChildHandle {
  pid_t pid = -1;
  std::optional<int> status;  // the wait status, once collected
};

// One waitpid(WNOHANG) on the child's own pid: true when it has ended (the
// status is then recorded), false while it runs. True at once when the status
// was collected earlier.
Result<bool> poll_child(ChildHandle& child);

// Blocks until the child has ended, retrying after EINTR.
Result<void> wait_child(ChildHandle& child);

// Refused once the status is set ("local Hub child already exited").
Result<void> signal_child(const ChildHandle& child, int signal);

// SIGTERM, up to the configured polls 50 ms apart, then SIGKILL and a
// blocking wait. Success without a signal when the child has already ended.
Result<void> terminate_hub_child(ChildHandle& child);

// For a child the start sequence will not supervise: SIGKILL (unless ended),
// a blocking wait and the removal of `lock_path`, every failure ignored.
void kill_hub_child_and_release_lock(ChildHandle& child, const std::string& lock_path);

// A child given up without a collected status: reaped later by
// reap_released_children, so that no zombie piles up.
void release_unreaped_child(const ChildHandle& child);
void reap_released_children();

// kill(pid, 0) succeeds or fails with EPERM, and the process is not a
// zombie. Values outside 1..=2147483647 are no process.
bool process_alive(std::int64_t pid);

// SIGKILL; "invalid process id {}" for a value outside 1..=2147483647 (0 or
// a negative value would signal a process group), else the OS text.
Result<void> kill_process_now(std::int64_t pid);

// Whether `pid` names a possible process (1..=2147483647).
bool valid_process_id(std::int64_t pid);

}  // namespace ravo::local_hub
