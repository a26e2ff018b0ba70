/*
 * Runs the program under test as a child process and follows it from spawn to exit. start builds
 * the arguments and a fresh environment, sends the output to a log file and, unless told not to,
 * polls the ready file until it names the port. running is the one place that reaps the child and
 * keeps its exit status; term, kill, wait and the destructor go through it, so a reaped pid is not
 * signalled. The state has no lock, so drive one object from one thread at a time.
 */
#include "testing/tessiva_process.h"

#include "testing/temp_dir.h"

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

extern char** environ;

namespace tessiva::testing {

std::string tessiva_exe() {
  // An empty TESSIVA_EXE counts as unset.
  if (const char* exe = std::getenv("TESSIVA_EXE"); exe && *exe) return exe;
#ifdef TESSIVA_EXE
  return TESSIVA_EXE;
#else
  return "tessiva";
#endif
}

ravo::Result<std::unique_ptr<TessivaProcess>> TessivaProcess::start(const TessivaOptions& options) {
  std::unique_ptr<TessivaProcess> child(new TessivaProcess());
  // With the pid, the counter keeps file names apart when several children share a work_dir: the
  // second child of process 4711 uses ready-4711-2.json. A ready file left by an earlier child is
  // therefore not mistaken for this one's.
  static int counter = 0;
  std::string tag = std::to_string(getpid()) + "-" + std::to_string(++counter);
  child->ready_path_ = options.work_dir + "/ready-" + tag + ".json";
  child->log_path_ = options.work_dir + "/tessiva-" + tag + ".log";

  // The child inherits nothing but PATH from the test's environment, so settings on the
  // developer's machine don't change the result.
  std::vector<std::string> env_text;
  if (const char* path = std::getenv("PATH")) env_text.push_back(std::string("PATH=") + path);
  env_text.push_back("HOST=127.0.0.1");
  env_text.push_back("PORT=" + std::to_string(options.port));
  env_text.push_back("TESSIVA_DB=" + options.db_path);
  if (!options.uploads_dir.empty())
    env_text.push_back("TESSIVA_UPLOADS_DIR=" + options.uploads_dir);
  env_text.push_back("TESSIVA_STANDIN_READY_FILE=" + child->ready_path_);
  for (const auto& [name, value] : options.env) {
    // clang 14 cannot capture a structured binding.
    const std::string prefix = name + "=";
    // An override replaces the default, as two entries of one name would leave the winner to the
    // child. The prefix ends in "=", so PORT doesn't match a longer name that starts with it.
    std::erase_if(env_text, [&prefix](const std::string& entry) {
      return entry.compare(0, prefix.size(), prefix) == 0;
    });
    env_text.push_back(name + "=" + value);
  }
  // These pointers refer to the strings in env_text, so that vector must not change until the
  // spawn is done. The same holds for argv and arg_text; both lists end with the null that exec
  // requires.
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::string exe = tessiva_exe();
  std::vector<std::string> arg_text{exe};
  arg_text.insert(arg_text.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (auto& a : arg_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  // Close-on-exec keeps this descriptor out of the child, while the copies made by dup2 on 1 and 2
  // stay open.
  int log_fd = ::open(child->log_path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (log_fd < 0) return ravo::Error("cannot create the child log");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, log_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, log_fd, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Blocked and ignored signals survive exec. Clearing the mask and restoring the defaults makes
  // SIGTERM work on the child whatever the test runner has set.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGINT);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  int rc = posix_spawn(&child->pid_, exe.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(log_fd);
  if (rc != 0) return ravo::Error("cannot spawn " + exe);
  // If this fails, TRY returns and the unique_ptr destroys the child object, which kills and reaps
  // the process.
  if (options.wait_ready) TRY(child->wait_ready(std::chrono::seconds(10)));
  return child;
}

ravo::Result<void> TessivaProcess::wait_ready(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    std::string text = ravo::testing::read_file(ready_path_);
    if (!text.empty()) {
      auto ready = nlohmann::json::parse(text, nullptr, false);
      // A file read while half written fails to parse and is simply read again on the next pass.
      if (ready.is_object() && ready.contains("port") && ready["port"].is_number_integer()) {
        port_ = ready["port"].get<int>();
        return ravo::ok();
      }
    }
    // Checked on each pass so that a child which dies at startup is reported at once with its log,
    // not after the full timeout.
    if (!running()) return ravo::Error("tessiva exited before ready:\n" + log());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return ravo::Error("tessiva not ready in time:\n" + log());
}

std::string TessivaProcess::log() const { return ravo::testing::read_file(log_path_); }

bool TessivaProcess::running() {
  // Once reaped, the pid may belong to another process, so waitpid must not be called on it again.
  if (reaped_) return false;
  int status = 0;
  pid_t got = ::waitpid(pid_, &status, WNOHANG);
  if (got == pid_) {
    reaped_ = true;
    status_ = status;
    return false;
  }
  return true;
}

void TessivaProcess::term() {
  // running() comes first so that a child that has ended is reaped instead of signalled. One that
  // ends just after the check is still unreaped, so its pid can't have been reused.
  if (running()) ::kill(pid_, SIGTERM);
}

void TessivaProcess::kill() {
  if (running()) ::kill(pid_, SIGKILL);
}

std::optional<int> TessivaProcess::wait(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (running()) {
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status_)) return WEXITSTATUS(status_);
  // A child ended by SIGTERM (15) gives 143, one ended by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status_)) return 128 + WTERMSIG(status_);
  return -1;
}

TessivaProcess::~TessivaProcess() {
  // pid_ is -1 when nothing was spawned, and kill with -1 would signal every process the user may
  // reach.
  if (pid_ > 0 && running()) {
    ::kill(pid_, SIGKILL);
    (void)wait(std::chrono::seconds(5));
  }
}

}  // namespace tessiva::testing
