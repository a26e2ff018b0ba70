/*
 * Starts child processes with posix_spawn and collects their output. spawn_child prepares the
 * pipe, file actions, argument list and environment, and hands back the pid with the pipe's read
 * end; the caller then owns both and must close the one and reap the other. run_direct does this
 * for a whole run: it reads until end of file or the deadline, closes the pipe, then waits for the
 * child.
 */
#include "local_daemon/child_spawn.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "common/child_signals.h"
#include "common/os_error.h"

extern char** environ;

namespace ravo::local_daemon {

std::vector<std::string> child_environment(const EnvPairs& pairs) {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
  for (const auto& [name, value] : pairs) {
    std::string entry = name + "=" + value;
    bool replaced = false;
    for (auto& existing : env) {
      // The '=' must follow the name directly, so setting "PATH" leaves "PATHEXT=x" alone. The
      // size test keeps the index within the string.
      if (existing.size() > name.size() && existing.compare(0, name.size(), name) == 0 &&
          existing[name.size()] == '=') {
        existing = entry;
        replaced = true;
        break;
      }
    }
    if (!replaced) env.push_back(std::move(entry));
  }
  return env;
}

namespace {

// Ties both spawn objects to a scope, so spawn_child releases them on its error return too.
// Copying is deleted because two copies would destroy the same objects twice.
class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attr_);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

}  // namespace

Result<SpawnedChild> spawn_child(const ChildSpec& spec) {
  // An empty argv throws std::out_of_range here, before a descriptor is opened.
  const std::string& program = spec.argv.at(0);
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    return Error::format("cannot start {}: {}", program, os_error_text(errno));
  }
  SpawnSetup setup;
  // File actions run in the order added. The pipe's write end must become descriptor 1 before
  // everything from 3 up is closed; the copy made by dup2 does not inherit close-on-exec.
  reset_child_signals(&setup.attr_, spec.new_session ? POSIX_SPAWN_SETSID : 0);
  ::posix_spawn_file_actions_addopen(&setup.actions_, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&setup.actions_, pipe_fds[1], 1);
  ::posix_spawn_file_actions_addopen(&setup.actions_, 2, "/dev/null", O_WRONLY, 0);
  if (spec.cwd) ::posix_spawn_file_actions_addchdir_np(&setup.actions_, spec.cwd->c_str());
  // A background daemon started by the child must hold no copy of our pipe.
  ::posix_spawn_file_actions_addclosefrom_np(&setup.actions_, 3);

  std::vector<char*> argv;
  for (const auto& a : spec.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // envp points into these strings, so env must stay alive and unchanged until posix_spawn
  // returns.
  std::vector<std::string> env = child_environment(spec.env);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  int rc =
      ::posix_spawn(&pid, program.c_str(), &setup.actions_, &setup.attr_, argv.data(), envp.data());
  ::close(pipe_fds[1]);
  // posix_spawn returns its error number and does not report through errno. The parent's write end
  // is closed before this test, since a copy left open would keep the reader from ever seeing end
  // of file.
  if (rc != 0) {
    ::close(pipe_fds[0]);
    return Error::format("cannot start {}: {}", program, os_error_text(rc));
  }
  return SpawnedChild{pid, pipe_fds[0]};
}

int wait_for_child(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return status;
  }
  return status;
}

Result<DirectRun> run_direct(const std::vector<std::string>& argv,
                             std::optional<std::chrono::milliseconds> timeout) {
  // Only a run with a time-out gets its own session: the kill below addresses the group -pid,
  // which exists because the child leads it.
  ChildSpec spec{.argv = argv, .cwd = std::nullopt, .env = {}, .new_session = timeout.has_value()};
  auto child = TRY(spawn_child(spec));
  DirectRun run;
  auto deadline = std::chrono::steady_clock::now() + timeout.value_or(std::chrono::milliseconds(0));
  char buf[4096];
  for (;;) {
    if (timeout) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        ::kill(-child.pid, SIGKILL);
        run.timed_out = true;
        break;
      }
      pollfd p{child.stdout_fd, POLLIN, 0};
      // Waits at most 100 ms before the clock is checked again. With 250 ms allowed and a silent
      // child, the waits are about 100, 100 and 50 ms.
      int ready = ::poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 100)));
      if (ready < 0 && errno != EINTR) break;
      if (ready <= 0) continue;
    }
    ssize_t n = ::read(child.stdout_fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // Zero is end of file, reached once no process holds the write end, which includes descendants
    // that inherited it.
    if (n <= 0) break;
    run.out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(child.stdout_fd);
  // Reaps the child after a kill as well, so no zombie is left; out keeps what was read before the
  // deadline.
  run.wait_status = wait_for_child(child.pid);
  return run;
}

}  // namespace ravo::local_daemon
