/*
 * Turns an errno value or a wait status into English text, falling back to the bare number where
 * glibc has no name for it.
 */
#include "common/os_error.h"

#include <string.h>
#include <sys/wait.h>

#include <fmt/format.h>

namespace ravo {

std::string os_error_text(int err) {
  const char* description = ::strerrordesc_np(err);
  if (description == nullptr) return fmt::format("Unknown error {} (os error {})", err, err);
  return fmt::format("{} (os error {})", description, err);
}

std::string exit_status_text(int wait_status) {
  // The exit code and signal number are meaningful only after the matching WIF test.
  if (WIFEXITED(wait_status)) return fmt::format("exit status: {}", WEXITSTATUS(wait_status));
  if (WIFSIGNALED(wait_status)) {
    int sig = WTERMSIG(wait_status);
    // The abbreviation comes without its prefix, such as KILL for 9, so SIG is added below.
    const char* abbrev = ::sigabbrev_np(sig);
    std::string text = abbrev != nullptr ? fmt::format("signal: {} (SIG{})", sig, abbrev)
                                         : fmt::format("signal: {}", sig);
    if (WCOREDUMP(wait_status)) text += " (core dumped)";
    return text;
  }
  // Stopped or continued children are only reported to WUNTRACED waiters.
  return fmt::format("wait status: {}", wait_status);
}

}  // namespace ravo
