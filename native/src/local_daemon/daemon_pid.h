// The daemon's pid file and whether its process still runs.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string_view>

#include "common/result.h"

namespace ravo::local_daemon {

inline constexpr const char* kInvalidPidText =
    "invalid local-daemon PID; refusing to overwrite its configuration";

// A trimmed decimal int32 >= 2, an optional leading "+".
std::optional<pid_t> parse_pid_text(std::string_view text);

// <node config dir>/.pid: none when absent.
Result<std::optional<pid_t>> read_daemon_pid();

enum class PidState { kAlive, kGone };
// Signal 0: ESRCH is gone; any other failure is an error. A zombie is alive.
Result<PidState> probe_daemon_pid(pid_t pid);
bool daemon_pid_alive(pid_t pid);

}  // namespace ravo::local_daemon
