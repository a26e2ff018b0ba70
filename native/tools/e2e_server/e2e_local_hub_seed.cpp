/*
 * Builds a local Hub install on disk by running the bundled Hub executable's seed command, then
 * writing the configuration and storing the admin password. The steps run in that order and stop
 * at the first error, so a failed seed run leaves neither a configuration nor a stored password.
 * The same generated password goes to the seed and to the secret store, which is what makes the
 * two match.
 */
#include "tools/e2e_server/e2e_local_hub_seed.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "common/child_signals.h"
#include "common/os_error.h"
#include "local_hub/admin_password.h"
#include "local_hub/hub_child_launch.h"
#include "local_hub/local_admin_bootstrap.h"
#include "local_hub/local_hub_config.h"
#include "local_hub/local_hub_paths.h"
#include "local_hub/supervisor_settings.h"
#include "storage/file_helpers.h"

extern char** environ;

namespace ravo::e2e {

namespace {

// Runs `argv` to its end with this process's environment; its output goes to
// this server's standard error, where the harness keeps it.
Result<void> run_to_end(const std::vector<std::string>& argv) {
  // These pointers borrow the strings in argv, which must stay unchanged until the spawn returns;
  // the list ends with the null that posix_spawn requires.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawnattr_t attr;
  ::posix_spawnattr_init(&attr);
  // The child reads end-of-file on standard input, and its standard output joins standard error.
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, 2, 1);
  // The server blocks its stop signals in every thread; the child must not.
  int rc = reset_child_signals(&attr);
  pid_t pid = -1;
  // posix_spawn returns its error number instead of setting errno, so rc carries the failure of
  // either step. It searches no PATH: argv[0] must be a usable path.
  if (rc == 0) rc = ::posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attr);
  if (rc != 0) return Error::format("cannot start {}: {}", argv[0], os_error_text(rc));
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    // A signal handler can interrupt the wait; only other errors end it.
    if (errno != EINTR) return Error(os_error_text(errno));
  }
  // An exit code exists only after a normal exit, so a child killed by a signal is caught by the
  // first test.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return Error::format("tessiva seed failed: {}", exit_status_text(status));
  }
  return {};
}

}  // namespace

Result<void> seed_local_hub(std::string_view hub_version, platform::SecretStore& secrets) {
  if (hub_version.empty()) return Error("hubVersion must be a non-empty string");
  const local_hub::LocalHubPaths paths = TRY(local_hub::local_hub_paths());
  struct stat st {};
  // lstat does not follow links, so even a dangling symlink counts as existing data. A seed run
  // that failed leaves this directory behind, and a second call is then refused here.
  if (::lstat(paths.hub_dir.c_str(), &st) == 0) {
    return Error::format("{} exists already", paths.hub_dir);
  }
  TRY(storage::create_private_dir(paths.data_dir));
  const std::string password = TRY(local_hub::generate_local_admin_password());
  // The seed reads the password from a file; it lives only for the run.
  const std::string password_file = paths.hub_dir + "/seed-password";
  TRY(storage::write_file_atomically(password_file, password));
  const std::string tessiva = TRY(local_hub::bundled_hub_executable_path());
  // The result is held rather than passed to TRY, so the password file is removed before a failed
  // run returns.
  Result<void> seeded =
      run_to_end({tessiva, "seed", "--db", paths.database, "--hub-version",
                  std::string(hub_version), "--admin-password-file", password_file});
  ::unlink(password_file.c_str());
  if (seeded.is_error()) return seeded;
  // The configuration takes the first port of the supervisor's range and the same version string
  // given to the seed.
  TRY(local_hub::write_local_hub_config(local_hub::make_local_hub_config(
      local_hub::supervisor_settings().ports.first, std::string(hub_version))));
  TRY(secrets.set(local_hub::kBootstrapPasswordAccount, password));
  return {};
}

}  // namespace ravo::e2e
