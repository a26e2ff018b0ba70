/*
 * Finds the Hub executable, prepares its log and starts it as a child process. The caller opens
 * the log first, duplicates the descriptor for the second stream and passes both as numbers in
 * HubLaunch, so they must stay open until the spawn returns. The child gets a filtered copy of the
 * environment, a session of its own and the log as stdout and stderr. What comes back is a
 * ChildHandle without a status, which the caller has to poll, wait for or release.
 */
#include "local_hub/hub_child_launch.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <vector>

#include "common/child_signals.h"
#include "common/os_error.h"
#include "local_hub/supervisor_settings.h"
#include "storage/file_helpers.h"

extern char** environ;

namespace ravo::local_hub {

namespace {

constexpr off_t kLogRotationBytes = 2'097'152;
constexpr std::string_view kHubExecutableName = "tessiva";

Result<std::string> running_executable_path() {
  std::vector<char> buffer(256);
  while (true) {
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return Error(os_error_text(errno));
    // readlink cuts a long path silently and reports a full buffer, so a count equal to the size
    // may mean truncation and the buffer is doubled: 256, 512 and so on.
    if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

bool overridden_variable(std::string_view entry) {
  static constexpr std::string_view kNames[] = {"HOST",
                                                "PORT",
                                                "TESSIVA_DB",
                                                "TESSIVA_UPLOADS_DIR",
                                                "TESSIVA_DEV_OPEN",
                                                "TESSIVA_AUTH_TOKEN"};
  const auto eq = entry.find('=');
  // Whole names are compared, so PORTAL=1 is kept while PORT=1 is dropped. An entry without "="
  // counts as a name in full, as substr(0, npos) takes all of it.
  const std::string_view name = entry.substr(0, eq);
  for (auto n : kNames) {
    if (name == n) return true;
  }
  return false;
}

class SpawnAttributes {
 public:
  SpawnAttributes() {
    ::posix_spawnattr_init(&attr_);
    ::posix_spawn_file_actions_init(&actions_);
  }
  ~SpawnAttributes() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attr_);
  }
  posix_spawnattr_t* attr() { return &attr_; }
  posix_spawn_file_actions_t* actions() { return &actions_; }

 private:
  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
};

}  // namespace

Result<std::string> bundled_hub_executable_path() {
  if (const auto& dir = supervisor_settings().hub_executable_dir) {
    return *dir + "/" + std::string(kHubExecutableName);
  }
  std::string exe = TRY(running_executable_path());
  // A binary replaced while it runs reads "<path> (deleted)"; its directory
  // is still the right one.
  auto dir = storage::parent_of(exe);
  if (!dir || dir->empty()) return Error("desktop executable directory unavailable");
  return *dir + (dir->back() == '/' ? "" : "/") + std::string(kHubExecutableName);
}

Result<UniqueFd> open_local_hub_log(const std::string& log_path) {
  struct stat st {};
  if (::stat(log_path.c_str(), &st) == 0 && st.st_size >= kLogRotationBytes) {
    const auto dot = log_path.rfind('.');
    const auto slash = log_path.rfind('/');
    // "logs/tessiva.log" becomes "logs/tessiva.previous.log". A dot before the last slash belongs
    // to a directory, so "a.b/log" becomes "a.b/log.previous.log".
    std::string rotated = (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                              ? log_path.substr(0, dot + 1) + "previous.log"
                              : log_path + ".previous.log";
    struct stat old {};
    if (::stat(rotated.c_str(), &old) == 0 && ::unlink(rotated.c_str()) != 0) {
      return Error(os_error_text(errno));
    }
    if (::rename(log_path.c_str(), rotated.c_str()) != 0) return Error(os_error_text(errno));
  }
  // O_APPEND puts each write at the current end, so writers that opened the log separately do not
  // overwrite one another.
  UniqueFd fd(::open(log_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (!fd.valid()) return Error(os_error_text(errno));
  return fd;
}

Result<UniqueFd> duplicate_log_fd(int log_fd) {
  // Takes the lowest free number from 3 up, so the copy cannot land on 1 or 2, which the child's
  // dup2 steps overwrite.
  UniqueFd copy(::fcntl(log_fd, F_DUPFD_CLOEXEC, 3));
  if (!copy.valid()) return Error(os_error_text(errno));
  return copy;
}

Result<ChildHandle> spawn_hub_child(const HubLaunch& launch) {
  // Built per spawn from the environment as it is now; nothing here calls
  // setenv, which would race other threads' getenv.
  std::vector<std::string> owned = {
      "HOST=127.0.0.1",
      fmt::format("PORT={}", launch.port),
      "TESSIVA_DB=" + launch.database,
      "TESSIVA_UPLOADS_DIR=" + launch.uploads,
  };
  std::vector<char*> envp;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    if (!overridden_variable(*e)) envp.push_back(*e);
  }
  // These pointers lead into owned, so it must not grow from here on and must outlive the spawn.
  for (auto& s : owned) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::string exe = launch.executable;
  char* argv[] = {exe.data(), nullptr};

  SpawnAttributes spawn;
  int rc = reset_child_signals(spawn.attr(), POSIX_SPAWN_SETSID);
  if (rc == 0)
    rc = ::posix_spawn_file_actions_addchdir_np(spawn.actions(), launch.working_dir.c_str());
  if (rc == 0) rc = ::posix_spawn_file_actions_adddup2(spawn.actions(), launch.stdout_fd, 1);
  if (rc == 0) rc = ::posix_spawn_file_actions_adddup2(spawn.actions(), launch.stderr_fd, 2);
  // Comes last: log descriptors numbered 3 or higher would otherwise be closed before dup2 could
  // use them. The copies at 1 and 2 do not carry close-on-exec and so survive exec.
  if (rc == 0) rc = ::posix_spawn_file_actions_addclosefrom_np(spawn.actions(), 3);
  if (rc != 0) return Error(os_error_text(rc));

  pid_t pid = -1;
  rc = ::posix_spawn(&pid, exe.c_str(), spawn.actions(), spawn.attr(), argv, envp.data());
  if (rc != 0) return Error(os_error_text(rc));
  return ChildHandle{pid, std::nullopt};
}

}  // namespace ravo::local_hub
