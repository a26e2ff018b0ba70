/*
 * Runs child processes for tests and brings back what they produced. run_binary makes two pipes,
 * spawns the program with them as its output and error, and then goes through drain, which
 * collects the text, to wait_for, which reaps the child. with_fsize_limit forks instead, since it
 * runs a function of the caller's, and reads the returned string from one pipe. In both, the
 * parent closes its copies of the write ends before reading and empties the pipes before it waits
 * for the child.
 */
#include "testing/run_binary.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/os_error.h"

extern char** environ;

namespace ravo::testing {

namespace {

// The pointers borrow from `strings`, which must stay alive and unchanged while they are used. The
// closing null is the end mark exec expects, so an empty list gives {nullptr}.
std::vector<char*> c_strings(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (const std::string& s : strings) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

// Reads both pipes until both reach end of file or, once the child has
// ended (`exit_fd`, its pidfd, turns readable), until nothing more is in
// them. A process the child left behind may hold the pipes for good: one a
// bus activated for it (the accessibility registry) outlives the bus, and
// waiting for its end of file would hold the test until CTest's timeout.
void drain(int out_fd, int err_fd, int exit_fd, std::string& out, std::string& err) {
  pollfd fds[3] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {exit_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open_count = 2;
  bool ended = false;
  char buffer[8192];
  while (open_count > 0) {
    // Blocks while the child lives; after its end the zero timeout only asks what is left. With
    // 100 bytes in the pipe and a leftover holding it open, one round reads the 100 and the next
    // gets 0 and returns.
    int ready = ::poll(fds, 3, ended ? 0 : -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (ready == 0) return;  // ended, and the pipes hold nothing more
    // poll skips a negative descriptor. An ended child's pidfd stays readable, so left in the set
    // it would keep poll from ever returning 0.
    if (fds[2].fd >= 0 && fds[2].revents != 0) {
      ended = true;
      fds[2].fd = -1;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        fds[i].fd = -1;
        --open_count;
        continue;
      }
      sinks[i]->append(buffer, static_cast<std::size_t>(n));
    }
  }
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

bool BinaryRun::exited() const { return WIFEXITED(wait_status); }
int BinaryRun::exit_code() const { return exited() ? WEXITSTATUS(wait_status) : -1; }

Result<BinaryRun> run_binary(const std::vector<std::string>& argv,
                             const std::optional<std::vector<std::string>>& env,
                             const std::optional<std::string>& argv0) {
  if (argv.empty()) return Error("run_binary needs a program");
  int out_pipe[2], err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return Error(os_error_text(errno));
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    int e = errno;
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return Error(os_error_text(e));
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // dup2 clears close-on-exec on the copy, so only these two survive exec.
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  sigset_t no_mask;
  sigemptyset(&no_mask);
  posix_spawnattr_setsigmask(&attr, &no_mask);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  // Only the copy's first entry changes, as posix_spawnp below still looks up argv[0] from `argv`.
  std::vector<std::string> child_argv = argv;
  if (argv0) child_argv[0] = *argv0;
  std::vector<char*> c_argv = c_strings(child_argv);
  std::vector<char*> c_env = env ? c_strings(*env) : std::vector<char*>{};

  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, argv[0].c_str(), &actions, &attr, c_argv.data(),
                          env ? c_env.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (rc != 0) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    return Error(os_error_text(rc));
  }

  BinaryRun run;
  // Without a pidfd (a kernel before 5.3) the pipes are read to their end.
  const int exit_fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  // Reading comes before waiting: a child with more output than a pipe holds would block in write
  // and never end.
  drain(out_pipe[0], err_pipe[0], exit_fd, run.out, run.err);
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  if (exit_fd >= 0) ::close(exit_fd);
  run.wait_status = wait_for(pid);
  return run;
}

Result<std::string> with_fsize_limit(std::uint64_t max_file_bytes,
                                     const std::function<std::string()>& fn) {
  int answer_pipe[2];
  if (::pipe2(answer_pipe, O_CLOEXEC) != 0) return Error(os_error_text(errno));
  pid_t pid = ::fork();
  if (pid < 0) {
    int e = errno;
    ::close(answer_pipe[0]);
    ::close(answer_pipe[1]);
    return Error(os_error_text(e));
  }
  if (pid == 0) {
    ::close(answer_pipe[0]);
    ::signal(SIGXFSZ, SIG_IGN);
    // The current limits are read first so the hard limit stays as it is and only the soft one
    // changes.
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(max_file_bytes);
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    // `fn` works on the child's copy of memory, so what it changes in captured variables is lost
    // to the caller; only the string and effects outside the process, such as files, remain.
    std::string answer = fn();
    std::string_view rest = answer;
    while (!rest.empty()) {
      ssize_t n = ::write(answer_pipe[1], rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ::_exit(3);
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ::_exit(0);
  }

  ::close(answer_pipe[1]);
  std::string answer;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(answer_pipe[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(answer_pipe[0]);
  int status = wait_for(pid);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return Error("child under the file-size limit ended with " + exit_status_text(status));
  return answer;
}

}  // namespace ravo::testing
