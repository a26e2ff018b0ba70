/*
 * Prepares what a self-test case must find before the program under test starts: a free port, the
 * data of an earlier Hub version, a Hub still running, a lock file or the daemon's servers.
 * build_fixture picks the steps by the case's fixture, and each step builds on the one before:
 * seeded data, then a Hub on that data, then a lock naming its owner. Pids and extra environment
 * entries are collected in the outcome for the caller, and spawn_process starts the programs.
 */
#include "case_fixtures.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "common/child_signals.h"
#include "common/os_error.h"
#include "daemon_fixture.h"
#include "local_hub/admin_password.h"
#include "local_hub/local_hub_config.h"
#include "local_hub/port_choice.h"
#include "storage/file_helpers.h"

namespace ravo::selftest {

namespace {

constexpr std::uint16_t kPreferredPort = 9200;

// The pointers borrow the strings' buffers, so the vector passed in must outlive the result and
// stay unchanged. Two texts give three entries, the last being the null that ends an argument or
// environment list.
std::vector<char*> c_strings(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

Result<void> write_private_file(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return Error(os_error_text(errno));
  // The result is kept so that the descriptor is closed whether or not the write worked.
  Result<void> written = storage::write_all(fd, bytes);
  ::close(fd);
  return written;
}

// Returns the raw wait status, which the caller has to take apart with WIFEXITED and WEXITSTATUS.
// A wait interrupted by a signal is started again.
Result<int> wait_for_exit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Error(os_error_text(errno));
  }
  return status;
}

// Begins one above the preferred port, so the earlier Hub never sits on 9200. The counter is wider
// than a port number and is narrowed only for the check and the result.
Result<std::uint16_t> first_free_fixture_port() {
  for (std::uint32_t port = kPreferredPort + 1; port <= 9299; ++port) {
    if (local_hub::loopback_port_can_be_bound(static_cast<std::uint16_t>(port))) {
      return static_cast<std::uint16_t>(port);
    }
  }
  return Error("no free loopback port in 9201..=9299 for the fixture Hub");
}

// Carries the port and directory from the written config to start_old_hub, so that the Hub runs on
// exactly what the config says.
struct PreviousData {
  std::uint16_t port = 0;
  std::string data_dir;
};

// Leaves a data root as an earlier version would: a seeded database and a config naming that
// version and a port. The password file's path is added to the outcome only once all of this has
// worked.
Result<PreviousData> write_previous_data(const CaseSpec& spec, const CaseDirs& dirs,
                                         const Programs& programs,
                                         const std::vector<std::string>& environment,
                                         FixtureOutcome& outcome) {
  PreviousData data;
  data.data_dir = dirs.root + "/local-hub/data";
  TRY(storage::create_private_dir(data.data_dir));
  const std::string password_file = dirs.case_dir + "/prev-password";
  // Handed to the seed program as a file, which keeps the password out of its argument list.
  TRY(write_private_file(password_file, TRY(local_hub::generate_local_admin_password())));
  const std::string version(spec.previous_version);
  pid_t seed = TRY(spawn_process(
      {programs.tessiva, "seed", "--db", data.data_dir + "/tessiva.db", "--hub-version", version,
       "--admin-password-file", password_file, "--node", "previous-version-node", "--task",
       "previous-version-node=previous-version-task"},
      environment, dirs.case_dir, dirs.case_dir + "/fixture-hub.log", false));
  // The database must be complete before a Hub opens it, so the seed run is waited for here.
  int status = TRY(wait_for_exit(seed));
  // The exit code has meaning only after a normal exit, so that is tested first; a seed killed by
  // a signal fails too.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return Error::format("tessiva seed failed: {}", exit_status_text(status));
  }
  // The supervisor's own writer resolves the data root from the
  // environment, which points at this case's root.
  data.port = TRY(first_free_fixture_port());
  TRY(local_hub::write_local_hub_config(local_hub::make_local_hub_config(data.port, version)));
  outcome.environment.push_back("RAVO_PREVIOUS_HUB_PASSWORD_FILE=" + password_file);
  return data;
}

// Polls every 50 ms for up to 10 seconds. Parsing runs without exceptions, so a file that is
// missing, half written or lacks an integer pid just means another try.
Result<pid_t> read_ready_pid(const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream file(path);
    if (file) {
      std::stringstream text;
      text << file.rdbuf();
      auto ready = nlohmann::json::parse(text.str(), nullptr, false);
      if (ready.is_object() && ready.contains("pid") && ready["pid"].is_number_integer()) {
        return ready["pid"].get<pid_t>();
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return Error("the fixture Hub wrote no ready file within 10 s");
}

Result<pid_t> start_old_hub(const CaseSpec& spec, const CaseDirs& dirs, const Programs& programs,
                            const std::vector<std::string>& environment, const PreviousData& data) {
  const std::string ready_file = dirs.case_dir + "/old-hub.ready";
  // A copy, because the caller's environment is also used for other programs that must not get
  // these entries.
  std::vector<std::string> hub_environment = environment;
  hub_environment.push_back("HOST=127.0.0.1");
  hub_environment.push_back("PORT=" + std::to_string(data.port));
  hub_environment.push_back("TESSIVA_DB=" + data.data_dir + "/tessiva.db");
  hub_environment.push_back("TESSIVA_UPLOADS_DIR=" + data.data_dir + "/uploads");
  hub_environment.push_back("TESSIVA_STANDIN_READY_FILE=" + ready_file);
  // The launcher's pid is the Hub's own (posix_spawn execs it directly); the
  // ready file confirms it from the Hub's side.
  pid_t launched =
      TRY(spawn_process({programs.tessiva, "--hub-version", std::string(spec.previous_version)},
                        hub_environment, data.data_dir, dirs.case_dir + "/fixture-hub.log", true));
  // Also the wait for start-up: the function does not return before the Hub has written its ready
  // file.
  pid_t reported = TRY(read_ready_pid(ready_file));
  if (reported != launched) {
    return Error::format("the fixture Hub reported pid {}, started as {}", reported, launched);
  }
  return reported;
}

}  // namespace

// Needs at least one argument. Input comes from /dev/null; stdout and stderr are appended to the
// output file, or inherited if its name is empty. The caller owns the returned pid and has to wait
// for it.
Result<pid_t> spawn_process(const std::vector<std::string>& argv,
                            const std::vector<std::string>& environment, const std::string& cwd,
                            const std::string& output, bool new_session) {
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The actions run in the order they are added: stderr is copied after stdout is open, and the
  // file is opened before the change of directory, so a relative name counts from the caller's
  // directory.
  if (!output.empty()) {
    ::posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                       0600);
    ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  ::posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawnattr_t attr;
  ::posix_spawnattr_init(&attr);
  // The session flag goes in through this call because setting the flags separately would replace
  // the whole set.
  reset_child_signals(&attr, new_session ? POSIX_SPAWN_SETSID : 0);
  std::vector<char*> args = c_strings(argv);
  std::vector<char*> env = c_strings(environment);
  pid_t pid = -1;
  // Looks the program up in PATH if its name has no slash, as with "sleep". The error is the
  // return value, not errno.
  int rc = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), env.data());
  ::posix_spawnattr_destroy(&attr);
  ::posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return Error::format("cannot start {}: {}", argv[0], os_error_text(rc));
  return pid;
}

Result<FixtureOutcome> build_fixture(const CaseSpec& spec, const CaseDirs& dirs,
                                     const Programs& programs,
                                     const std::vector<std::string>& environment) {
  FixtureOutcome outcome;
  // Independent of the fixture: the version is passed on only if the case names one and asks for
  // it.
  if (!spec.previous_version.empty() && spec.export_version) {
    outcome.environment.push_back("RAVO_SMOKE_PREVIOUS_HUB_VERSION=" +
                                  std::string(spec.previous_version));
  }
  switch (spec.fixture) {
    case Fixture::none: break;
    case Fixture::preferred_port_free:
      if (!local_hub::loopback_port_can_be_bound(kPreferredPort)) {
        return Error("port 9200 on 127.0.0.1 is in use; the local Hub self-test needs it free");
      }
      break;
    case Fixture::previous_data:
      TRY(write_previous_data(spec, dirs, programs, environment, outcome));
      break;
    case Fixture::stale_hub:
    case Fixture::foreign_lock_owner: {
      const PreviousData data =
          TRY(write_previous_data(spec, dirs, programs, environment, outcome));
      outcome.old_hub = TRY(start_old_hub(spec, dirs, programs, environment, data));
      // A stale Hub is the owner named in its own lock. For a foreign owner the lock names an
      // unrelated sleeping process instead, while the Hub runs on: with Hub 100 and sleeper 200,
      // the file holds "200".
      pid_t owner = *outcome.old_hub;
      if (spec.fixture == Fixture::foreign_lock_owner) {
        outcome.foreign_owner =
            TRY(spawn_process({"sleep", "300"}, environment, dirs.case_dir, "", false));
        owner = *outcome.foreign_owner;
      }
      // Written last, once the process it names has been started.
      TRY(write_private_file(dirs.root + "/local-hub/supervisor.lock",
                             std::to_string(owner) + "\n"));
      break;
    }
    case Fixture::daemon_servers:
    case Fixture::daemon_preseeded:
    case Fixture::daemon_no_node: {
      // Stays -1 until the servers are started, and may be set even if the call then fails.
      pid_t servers = -1;
      auto added = start_daemon_servers(spec.fixture, dirs, programs, environment, servers);
      if (servers > 0) outcome.daemon_servers = servers;
      if (added.is_error()) {
        // Returning an error discards the outcome and the pid in it, so the servers have to be
        // stopped here.
        if (servers > 0) stop_daemon_servers(servers);
        return Error(added.error());
      }
      for (std::string& entry : *added) outcome.environment.push_back(std::move(entry));
      break;
    }
  }
  return outcome;
}

}  // namespace ravo::selftest
