/*
 * Turns a dead child's wait status and its log into one sentence for the user. The end of the log
 * is read into memory and searched line by line for errors of that pid, and the message of the
 * last one is appended to the account of the exit. A log that cannot be read yields an empty text,
 * so the exit is still described, just without a reason.
 */
#include "local_hub/hub_exit_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <string_view>

#include "common/os_error.h"
#include "common/unique_fd.h"

namespace ravo::local_hub {

namespace {

constexpr off_t kLogTailBytes = 65536;

// The end of the log; empty when it cannot be read. The reason is written
// just before the exit, so it is near the end even of a long log.
std::string log_tail(const std::string& log_path) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, which S_ISREG
  // then rejects.
  UniqueFd fd(::open(log_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  // A log of 200,000 bytes is read from offset 134,464, which may fall inside a line; that first
  // piece counts only if it still holds the whole marker.
  const off_t start = st.st_size > kLogTailBytes ? st.st_size - kLogTailBytes : 0;
  std::string tail(static_cast<std::size_t>(st.st_size - start), '\0');
  std::size_t done = 0;
  while (done < tail.size()) {
    const ssize_t n =
        ::pread(fd.get(), tail.data() + done, tail.size() - done, start + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file has shrunk since fstat; the resize below drops the part that was not
    // filled.
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  tail.resize(done);
  return tail;
}

std::string last_error_message(pid_t pid, const std::string& log_path) {
  const std::string tail = log_tail(log_path);
  // The closing bracket makes the pid match as a whole: 42 does not match "tessiva[421]".
  const std::string marker = fmt::format(" tessiva[{}] error ", pid);
  std::string_view rest(tail);
  std::string_view found;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (const auto at = line.find(marker); at != std::string_view::npos) {
      found = line.substr(at + marker.size());
    }
  }
  while (!found.empty() && (found.back() == '\r' || found.back() == ' ')) found.remove_suffix(1);
  return std::string(found);
}

}  // namespace

std::string describe_hub_exit(pid_t pid, int wait_status, const std::string& log_path) {
  std::string text = WIFEXITED(wait_status)
                         ? fmt::format("the Hub exited with status {}", WEXITSTATUS(wait_status))
                         : "the Hub ended with " + exit_status_text(wait_status);
  const std::string reason = last_error_message(pid, log_path);
  if (!reason.empty()) text += ": " + reason;
  return text;
}

}  // namespace ravo::local_hub
