// Starting a child with posix_spawn (never fork() in the GTK process): its
// standard output on a pipe, standard input and error on /dev/null, signals
// reset to their defaults, no inherited descriptor beyond 0-2.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace ravo::local_daemon {

using EnvPairs = std::vector<std::pair<std::string, std::string>>;

struct ChildSpec {
  std::vector<std::string> argv;  // argv[0] is the program path
  std::optional<std::string> cwd;
  EnvPairs env;              // set over the inherited environment, in order
  bool new_session = false;  // setsid(): the child leads a new process group
};

struct SpawnedChild {
  pid_t pid = -1;
  int stdout_fd = -1;  // the read end, close-on-exec
};

// The inherited environment with each pair set (replaced or appended).
std::vector<std::string> child_environment(const EnvPairs& pairs);

// Error: "cannot start {argv[0]}: {os error text}".
Result<SpawnedChild> spawn_child(const ChildSpec& spec);

// waitpid on exactly this pid, retried on EINTR; the wait status.
int wait_for_child(pid_t pid);

struct DirectRun {
  int wait_status = 0;
  std::string out;  // raw bytes
  bool timed_out = false;
};

// Runs a program directly (no shell), reading its standard output to the
// end. With a time-out the child gets its own session and the whole group is
// killed once the time-out has passed.
Result<DirectRun> run_direct(const std::vector<std::string>& argv,
                             std::optional<std::chrono::milliseconds> timeout = std::nullopt);

}  // namespace ravo::local_daemon
