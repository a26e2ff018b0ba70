/*
 * Starts the program again in a detached process. The executable path and arguments are captured
 * at load time, relaunch_target turns that path into the one to start, and check_relaunch_target
 * tests it beforehand. A request is stored under a mutex until run_requested_relaunch takes it out
 * and spawns it.
 */
#include "updater/relaunch.h"

#include "common/os_error.h"
#include "updater/install_layout.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>

extern char** environ;

namespace ravo::updater {
namespace fs = std::filesystem;

namespace {

std::mutex relaunch_mutex;
std::optional<StartupImage> requested;  // guarded by relaunch_mutex

// Linux appends this to the /proc/self/exe link once the running file has been unlinked.
constexpr std::string_view kDeleted = " (deleted)";

// The command line is a run of NUL-terminated strings. "app\0-a\0\0" gives "-a" and an empty
// argument; the first string, the program name, is skipped.
StartupImage read_startup_image() {
  StartupImage image;
  std::error_code ec;
  image.executable = fs::read_symlink("/proc/self/exe", ec);
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t start = 0;
  bool first = true;
  while (start < cmdline.size()) {
    size_t end = cmdline.find('\0', start);
    if (end == std::string::npos) end = cmdline.size();
    if (!first) image.arguments.push_back(cmdline.substr(start, end - start));
    first = false;
    start = end + 1;
  }
  return image;
}

}  // namespace

// A function-local static is initialised once, even when several threads call at the same time.
const StartupImage& startup_image() {
  static const StartupImage image = read_startup_image();
  return image;
}

namespace {
// Read while the process starts, before any update can replace the files.
[[maybe_unused]] const StartupImage& image_at_load = startup_image();
}  // namespace

fs::path relaunch_target(const fs::path& executable) {
  std::string path = executable.string();
  // The suffix must go before the probe, which compares the file name exactly.
  if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  // The old version directory may already be gone: the probe takes it from the path text and does
  // not look for it on disk.
  auto layout = probe_install_layout(path);
  if (layout.ok()) return layout->root / "current" / "bin" / kLauncherName;
  return path;
}

Result<void> check_relaunch_target(const fs::path& target) {
  struct stat st {};
  // stat follows links, so a target reached through current is judged by the real file.
  if (::stat(target.c_str(), &st) != 0) {
    return Error::format("could not relaunch {}: {}", target.string(), os_error_text(errno));
  }
  if (!S_ISREG(st.st_mode)) {
    // stat succeeded and left no error to report, so a directory or other special file is given as
    // EACCES.
    return Error::format("could not relaunch {}: {}", target.string(), os_error_text(EACCES));
  }
  if (::access(target.c_str(), X_OK) != 0) {
    return Error::format("could not relaunch {}: {}", target.string(), os_error_text(errno));
  }
  return {};
}

Result<void> spawn_relaunch(const fs::path& target, const std::vector<std::string>& arguments) {
  std::string program = target.string();
  std::vector<char*> argv;
  argv.push_back(program.data());
  // posix_spawn takes pointers to mutable char, hence the copy. Neither args nor program may
  // change once argv points into them.
  std::vector<std::string> args = arguments;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_init(&actions);
  sigset_t defaults;
  sigemptyset(&defaults);
  // An ignored signal stays ignored across exec, so SIGPIPE has to be reset explicitly.
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  sigset_t none;
  sigemptyset(&none);
  // The blocked-signal mask is inherited too; the empty set unblocks everything in the child.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  // The error number is the return value, so rc is reported and not errno.
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return Error::format("could not relaunch {}: {}", program, os_error_text(rc));
  return {};
}

void request_relaunch(fs::path target, std::vector<std::string> arguments) {
  std::lock_guard lock(relaunch_mutex);
  // A later request replaces an earlier one.
  requested = StartupImage{std::move(target), std::move(arguments)};
}

bool relaunch_requested() {
  std::lock_guard lock(relaunch_mutex);
  return requested.has_value();
}

int run_requested_relaunch() {
  std::optional<StartupImage> request;
  {
    std::lock_guard lock(relaunch_mutex);
    // Taking the request out under the lock means it runs at most once, and the spawn itself
    // happens without the lock held.
    request.swap(requested);
  }
  if (!request) return 0;
  auto spawned = spawn_relaunch(request->executable, request->arguments);
  if (spawned.ok()) return 0;
  std::fprintf(stderr, "[process] relaunch failed: %s\n", spawned.error().c_str());
  return 1;
}

}  // namespace ravo::updater
