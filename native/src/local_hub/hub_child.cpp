/*
 * Watches, signals and ends child processes, and checks or kills processes known only by pid. A
 * ChildHandle moves one way, from running to collected: poll_child or wait_child stores the wait
 * status, and from then on neither waits again and signal_child refuses. Children given up before
 * that go into a process-wide list guarded by a mutex, which shrinks only when
 * reap_released_children is called.
 */
#include "local_hub/hub_child.h"

#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <thread>
#include <vector>

#include "common/os_error.h"
#include "local_hub/supervisor_settings.h"
#include "storage/file_read.h"

namespace ravo::local_hub {

namespace {

struct ReleasedChildren {
  std::mutex mutex;
  std::vector<pid_t> pids;
};

ReleasedChildren& released_children() {
  // Allocated once and never deleted, so the list stays usable while other statics are destroyed
  // at exit.
  static auto* list = new ReleasedChildren;
  return *list;
}

// The state letter of /proc/<pid>/stat, found after the last ")" because
// the command name in parentheses may itself hold one.
std::optional<char> process_state(std::int64_t pid) {
  auto stat = storage::read_file_bytes(fmt::format("/proc/{}/stat", pid));
  if (!stat) return std::nullopt;
  // For "7 (a) b) S 1" the last ")" is followed by a space and then the state, so the offset of 2
  // gives 'S'; the first ")" would give 'b'.
  auto close = stat->rfind(')');
  if (close == std::string::npos || close + 2 >= stat->size()) return std::nullopt;
  return (*stat)[close + 2];
}

}  // namespace

bool valid_process_id(std::int64_t pid) { return pid >= 1 && pid <= 2147483647; }

Result<bool> poll_child(ChildHandle& child) {
  if (child.status) return true;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(child.pid, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return Error(os_error_text(errno));
  if (r == 0) return false;
  child.status = status;
  return true;
}

Result<void> wait_child(ChildHandle& child) {
  if (child.status) return ok();
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(child.pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return Error(os_error_text(errno));
  child.status = status;
  return ok();
}

Result<void> signal_child(const ChildHandle& child, int signal) {
  if (child.status) return Error("local Hub child already exited");
  // The default pid of -1 stops here; kill(-1) would signal every process this one may signal.
  if (!valid_process_id(child.pid)) return Error::format("invalid process id {}", child.pid);
  if (::kill(child.pid, signal) != 0) return Error(os_error_text(errno));
  return ok();
}

Result<void> terminate_hub_child(ChildHandle& child) {
  if (child.status) return ok();
  if (TRY(poll_child(child))) return ok();
  const SupervisorTiming& timing = supervisor_settings().timing;
  if (signal_child(child, SIGTERM).ok()) {
    for (int i = 0; i < timing.terminate_polls; ++i) {
      if (TRY(poll_child(child))) return ok();
      std::this_thread::sleep_for(timing.terminate_poll_sleep);
    }
  }
  // A child that ended during the last sleep is still an unreaped zombie. Its pid cannot have been
  // reused, the signal succeeds and wait_child collects its own exit status.
  TRY(signal_child(child, SIGKILL));
  return wait_child(child);
}

void kill_hub_child_and_release_lock(ChildHandle& child, const std::string& lock_path) {
  if (!child.status) (void)signal_child(child, SIGKILL);
  (void)wait_child(child);
  ::unlink(lock_path.c_str());
}

void release_unreaped_child(const ChildHandle& child) {
  if (child.status || !valid_process_id(child.pid)) return;
  auto& list = released_children();
  std::lock_guard lock(list.mutex);
  list.pids.push_back(child.pid);
}

void reap_released_children() {
  auto& list = released_children();
  std::lock_guard lock(list.mutex);
  std::erase_if(list.pids, [](pid_t pid) {
    int status = 0;
    // A child still running gives 0 and stays listed for the next call.
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    // Ended and reaped, or no longer our child at all.
    return r == pid || (r < 0 && errno == ECHILD);
  });
}

bool process_alive(std::int64_t pid) {
  if (!valid_process_id(pid)) return false;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
  // A zombie still takes signal 0 but holds no port and no data.
  auto state = process_state(pid);
  // An unreadable or malformed stat also counts as not alive, since the process may have ended
  // after the kill check.
  return state && *state != 'Z' && *state != 'X';
}

Result<void> kill_process_now(std::int64_t pid) {
  if (!valid_process_id(pid)) return Error::format("invalid process id {}", pid);
  if (::kill(static_cast<pid_t>(pid), SIGKILL) != 0) return Error(os_error_text(errno));
  return ok();
}

}  // namespace ravo::local_hub
