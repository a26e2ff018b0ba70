#include "local_daemon/daemon_pid.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>

#include "common/os_error.h"
#include "common/text.h"
#include "local_daemon/daemon_paths.h"
#include "local_daemon/json_text.h"
#include "storage/file_helpers.h"

namespace ravo::local_daemon {

std::optional<pid_t> parse_pid_text(std::string_view text) {
  std::string_view s = trim_white_space(text);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() == '-' || s.front() == '+') return std::nullopt;
  std::int32_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size() || value < 2) return std::nullopt;
  return static_cast<pid_t>(value);
}

Result<std::optional<pid_t>> read_daemon_pid() {
  std::string config = TRY(daemon_node_config_path());
  std::string pid_file = join_path(storage::parent_of(config).value_or(""), ".pid");
  auto text = read_text_file(pid_file);
  if (!text.ok()) {
    // read_text_file gives the text only; tell absence apart by probing.
    if (::access(pid_file.c_str(), F_OK) != 0 && errno == ENOENT) {
      return std::optional<pid_t>();
    }
    return Error("cannot read daemon PID: " + text.error());
  }
  auto pid = parse_pid_text(*text);
  if (!pid) return Error(kInvalidPidText);
  return std::optional<pid_t>(*pid);
}

Result<PidState> probe_daemon_pid(pid_t pid) {
  if (::kill(pid, 0) == 0) return PidState::kAlive;
  if (errno == ESRCH) return PidState::kGone;
  return Error::format("cannot verify daemon PID {}: {}", pid, os_error_text(errno));
}

bool daemon_pid_alive(pid_t pid) {
  auto probe = probe_daemon_pid(pid);
  return probe.ok() && *probe == PidState::kAlive;
}

}  // namespace ravo::local_daemon
