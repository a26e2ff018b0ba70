/*
 * Picks the user's shell, runs one command in it and collects the output within a time limit. A
 * detached thread pumps the child's pipe into a shared PumpState while the caller polls for the
 * exit, so a chatty child cannot block on a full pipe. After the exit or the kill, the caller
 * gives the pump a short grace period and copies what has arrived. The quoting helpers build the
 * command strings that run_private_cli sends down this path.
 */
#include "local_daemon/login_shell.h"

#include <errno.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <system_error>
#include <thread>

#include "common/os_error.h"
#include "common/poisonable_mutex.h"
#include "common/text.h"

namespace ravo::local_daemon {

namespace {

bool is_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Owned jointly by the caller and the detached pump. The pump can outlive the run when a
// background process keeps the pipe open, so this must not live on the caller's stack.
struct PumpState {
  PoisonableMutex mutex;
  std::string bytes;
  std::atomic<bool> done{false};
};

void child_output_pump_thread(int fd, std::shared_ptr<PumpState> state) {
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // With a poisoned mutex the bytes are dropped but reading goes on, so the child still finds
    // room in the pipe.
    auto [guard, poisoned] = state->mutex.lock();
    if (!poisoned) state->bytes.append(buf, static_cast<std::size_t>(n));
  }
  state->done.store(true, std::memory_order_release);
  ::close(fd);
}

// The negative pid addresses the process group, which works because the child was started with
// new_session and so its group id equals its pid. Reaping afterwards leaves no zombie.
void kill_group_and_reap(pid_t pid) {
  ::kill(-pid, SIGKILL);
  wait_for_child(pid);
}

}  // namespace

std::optional<std::string> passwd_login_shell() {
  // sysconf may give -1 when there is no fixed limit; 16384 bytes then serve as the buffer.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  // A user without an entry yields return value 0 with a null result, hence both tests. pw_shell
  // points into buf, so it is copied before returning.
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr ||
      found->pw_shell == nullptr) {
    return std::nullopt;
  }
  return std::string(found->pw_shell);
}

std::string choose_login_shell(const char* shell_env, const PasswdShellLookup& passwd_shell) {
  if (shell_env != nullptr) {
    std::string value(shell_env);
    if (is_valid_utf8(value) && !is_blank(value) && is_regular_file(value)) return value;
  }
  if (passwd_shell) {
    // The lookup runs only after SHELL has been turned down.
    if (auto shell = passwd_shell(); shell && !shell->empty() && is_regular_file(*shell)) {
      return *shell;
    }
  }
  return "/bin/sh";
}

std::string user_login_shell() { return choose_login_shell(::getenv("SHELL"), passwd_login_shell); }

Result<ShellCommandOutput> run_in_login_shell(std::string_view command,
                                              const std::optional<std::string>& cwd,
                                              const EnvPairs& env, std::uint64_t timeout_s) {
  // Saturates instead of wrapping: anything above 18446744073709551 seconds becomes UINT64_MAX
  // milliseconds.
  std::uint64_t ms = timeout_s > UINT64_MAX / 1000 ? UINT64_MAX : timeout_s * 1000;
  return run_in_login_shell_ms(command, cwd, env, ms);
}

Result<ShellCommandOutput> run_in_login_shell_ms(std::string_view command,
                                                 const std::optional<std::string>& cwd,
                                                 const EnvPairs& env, std::uint64_t timeout_ms) {
  std::string shell = user_login_shell();
  EnvPairs pairs;
  // TERM goes first so that a TERM among the caller's pairs comes later and wins.
  pairs.emplace_back("TERM", "dumb");
  pairs.insert(pairs.end(), env.begin(), env.end());
  ChildSpec spec{.argv = {shell, "-l", "-i", "-c", std::string(command) + " 2>&1"},
                 .cwd = cwd,
                 .env = std::move(pairs),
                 .new_session = true};
  auto child = TRY(spawn_child(spec));

  auto state = std::make_shared<PumpState>();
  try {
    std::thread(child_output_pump_thread, child.stdout_fd, state).detach();
  } catch (const std::system_error& e) {
    ::close(child.stdout_fd);
    kill_group_and_reap(child.pid);
    return Error::format("cannot start output pump: {}", e.what());
  }

  ShellCommandOutput result;
  const auto start = std::chrono::steady_clock::now();
  const auto limit = std::chrono::milliseconds(
      static_cast<std::int64_t>(std::min<std::uint64_t>(timeout_ms, INT64_MAX / 2)));
  for (;;) {
    int status = 0;
    // The exit is checked before the clock, so a shell that has already ended counts as exited
    // even if the limit has just passed. Polling every 100 ms means a time-out can be noticed
    // about that much late.
    pid_t got = ::waitpid(child.pid, &status, WNOHANG);
    if (got == child.pid) {
      result.exited = true;
      // Death by a signal still sets exited; only the code of -1 tells it apart from a normal end.
      result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    if (got < 0) {
      if (errno == EINTR) continue;
      return Error(os_error_text(errno));
    }
    if (std::chrono::steady_clock::now() - start > limit) {
      // The shell leads its own group: npm and everything else it started go
      // with it, so nothing keeps writing the prefix after the time-out.
      kill_group_and_reap(child.pid);
      result.timed_out = true;
      result.code = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }

  const auto pump_wait = std::chrono::steady_clock::now();
  // A background process that inherited the pipe can hold off end of file long after the shell is
  // gone. Waiting stops after two seconds, and the output read so far is returned.
  while (!state->done.load(std::memory_order_acquire) &&
         std::chrono::steady_clock::now() - pump_wait < std::chrono::seconds(2)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::string bytes;
  {
    // The pump may still be appending at this point, so the copy is made under the lock.
    auto [guard, poisoned] = state->mutex.lock();
    if (!poisoned) bytes = state->bytes;
  }
  result.output = to_lossy_utf8(bytes);
  return result;
}

std::string shell_single_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += "'";
  return out;
}

std::string prefix_shell_path(std::string_view path_dirs, std::string_view command) {
  // "$PATH" stays outside the single quotes so that the shell expands it after its profiles have
  // run; the given directories therefore precede whatever the profiles set.
  return "export PATH=" + shell_single_quote(path_dirs) + ":\"$PATH\"; " + std::string(command);
}

Result<ShellCommandOutput> run_private_cli(const std::string& cli_path,
                                           const std::vector<std::string>& words,
                                           const std::optional<std::string>& cwd,
                                           const EnvPairs& env, std::string_view path_dirs,
                                           std::uint64_t timeout_s) {
  // Only the tool's path is quoted. The words are joined as they are and the shell interprets
  // them, so callers must pass plain words: {"daemon", "init"} gives '<cli_path>' daemon init.
  std::string command = shell_single_quote(cli_path) + " ";
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) command += " ";
    command += words[i];
  }
  return run_in_login_shell(prefix_shell_path(path_dirs, command), cwd, env, timeout_s);
}

}  // namespace ravo::local_daemon
