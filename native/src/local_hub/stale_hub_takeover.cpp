/*
 * Decides from /proc whether a pid is a Hub of this user listening on the given port, and stops
 * such a process. The identity check joins two views: the process's descriptors give its socket
 * inodes, and the kernel's TCP tables give the inode behind each listener. stop_stale_hub_process
 * does not repeat that check, so callers have to run is_owning_hub_process first.
 */
#include "local_hub/stale_hub_takeover.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "local_hub/hub_child.h"
#include "local_hub/port_choice.h"
#include "local_hub/supervisor_settings.h"
#include "storage/file_read.h"

namespace ravo::local_hub {

namespace {

constexpr std::string_view kDeletedSuffix = " (deleted)";
constexpr std::string_view kListenState = "0A";

// readlink cuts a long target without reporting it. A completely filled buffer may therefore hold
// a cut path, and the read is repeated with double the size.
std::optional<std::string> read_link(const std::string& path) {
  std::vector<char> buffer(256);
  while (true) {
    ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) return std::nullopt;
    if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

bool runs_hub_executable(std::int64_t pid) {
  auto exe = read_link(fmt::format("/proc/{}/exe", pid));
  if (!exe) return false;
  std::string_view path = *exe;
  // "/opt/tessiva (deleted)" becomes "/opt/tessiva", whose last component is then compared.
  if (path.ends_with(kDeletedSuffix)) path.remove_suffix(kDeletedSuffix.size());
  auto slash = path.rfind('/');
  return path.substr(slash == std::string_view::npos ? 0 : slash + 1) == "tessiva";
}

// Returns an empty set when the descriptor directory cannot be opened. Descriptors that close
// during the scan fail in read_link and are skipped.
std::set<std::string> socket_inodes(std::int64_t pid) {
  std::set<std::string> inodes;
  const std::string dir = fmt::format("/proc/{}/fd", pid);
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return inodes;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    auto target = read_link(dir + "/" + e->d_name);
    if (target && target->starts_with("socket:[") && target->ends_with("]")) {
      // Eight characters precede the number and one follows it: "socket:[12345]" has 14, so 14 - 9
      // = 5 are taken from position 8, giving "12345".
      inodes.insert(target->substr(8, target->size() - 9));
    }
  }
  ::closedir(d);
  return inodes;
}

bool loopback_or_any_address(std::string_view hex) {
  // /proc/net/tcp writes IPv4 in host byte order; tcp6 as four such words.
  return hex == "0100007F" || hex == "00000000" || hex == "00000000000000000000000000000000" ||
         hex == "0000000000000000FFFF00000100007F" || hex == "0000000000000000FFFF000000000000";
}

bool table_lists_listener(const std::string& table_path, std::uint16_t port,
                          const std::set<std::string>& inodes) {
  auto table = storage::read_file_bytes(table_path);
  if (!table) return false;
  std::istringstream lines(*table);
  std::string line;
  std::getline(lines, line);  // header
  // The table writes ports as four uppercase hex digits, so 9200 is looked up as "23F0".
  const std::string port_hex = fmt::format("{:04X}", port);
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    // Ten fields are enough: index 1 is the local address and port, 3 the socket state and 9 the
    // inode. Shorter lines are skipped.
    for (std::string w; fields >> w && f.size() < 10;) f.push_back(w);
    if (f.size() < 10) continue;
    const std::string& local = f[1];
    auto colon = local.find(':');
    if (colon == std::string::npos) continue;
    if (local.substr(colon + 1) != port_hex || f[3] != kListenState) continue;
    if (!loopback_or_any_address(std::string_view(local).substr(0, colon))) continue;
    if (inodes.count(f[9]) != 0) return true;
  }
  return false;
}

}  // namespace

bool is_owning_hub_process(std::int64_t pid, std::uint16_t port) {
  if (!valid_process_id(pid) || !process_alive(pid)) return false;
  struct stat st {};
  if (::stat(fmt::format("/proc/{}", pid).c_str(), &st) != 0 || st.st_uid != ::geteuid()) {
    return false;
  }
  if (!runs_hub_executable(pid)) return false;
  const auto inodes = socket_inodes(pid);
  // With no sockets to match, no table row could belong to this process.
  if (inodes.empty()) return false;
  return table_lists_listener("/proc/net/tcp", port, inodes) ||
         table_lists_listener("/proc/net/tcp6", port, inodes);
}

Result<void> stop_stale_hub_process(std::int64_t pid, std::uint16_t port) {
  const SupervisorTiming& timing = supervisor_settings().timing;
  // kill reads zero and negative numbers as process groups, so the pid is checked before it is
  // used.
  if (valid_process_id(pid)) (void)::kill(static_cast<pid_t>(pid), SIGTERM);
  bool ended = false;
  for (int i = 0; i < timing.takeover_term_polls; ++i) {
    if (!process_alive(pid)) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(timing.takeover_term_poll_sleep);
  }
  // Asked once more because the process may have ended during the last sleep.
  if (!ended && process_alive(pid)) TRY(kill_process_now(pid));
  for (int i = 0; i < timing.port_release_polls; ++i) {
    // Both must hold: the process is gone and the port can be listened on again, since the new Hub
    // may need that same port.
    if (!process_alive(pid) && loopback_port_can_be_bound(port)) return ok();
    std::this_thread::sleep_for(timing.port_release_sleep);
  }
  return Error::format("stale local Hub process {} did not release port {} after being stopped",
                       pid, port);
}

}  // namespace ravo::local_hub
