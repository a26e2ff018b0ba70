/*
 * Prepares the surroundings of a daemon installation run and checks what the run left behind.
 * start_daemon_servers writes a login PATH for the chosen fixture, starts the loopback servers,
 * waits for the addresses they publish in a ready file and turns those into environment entries.
 * After the run, one of two checks looks at files and processes under the data root and returns
 * the first problem as text, or an empty string. The checks share a set of reaped pids with their
 * caller, so a process that has already been collected is not taken for a running one.
 */
#include "daemon_fixture.h"

#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "descendants.h"

namespace ravo::selftest {

namespace {

namespace fs = std::filesystem;

// A missing or unreadable file reads as an empty string, not an error. Callers rely on that: empty
// text parses to no JSON object, and as a pid it becomes 0.
std::string read_text(const fs::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Replaces the contents first and sets the exact mode afterwards, so the result does not depend on
// the umask.
Result<void> write_text(const fs::path& path, const std::string& text, fs::perms mode) {
  std::ofstream file(path, std::ios::trunc);
  file << text;
  file.close();
  // close() flushes the buffer, so testing the stream here catches a failed open, write or flush
  // at once.
  if (!file) return Error::format("cannot write {}", path.string());
  std::error_code ec;
  fs::permissions(path, mode, ec);
  if (ec) return Error::format("cannot set the mode of {}: {}", path.string(), ec.message());
  return ok();
}

// The assembled distribution of the node-dist set-up step: the newest
// complete one in the cache (the directory name carries the npm version).
Result<std::string> find_node_dist(const std::string& cache) {
  // With an error code instead of exceptions, a missing cache directory simply ends the loop and
  // leads to the message that names the set-up script.
  std::error_code ec;
  fs::path best;
  fs::file_time_type newest{};
  for (auto it = fs::directory_iterator(cache, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // A starts-with test. The Node.js version here must match the directory name in
    // preseed_private_node.
    if (name.rfind("node-dist-22.13.1-npm-", 0) != 0) continue;
    if (!fs::is_regular_file(it->path() / "SHASUMS256.txt", ec)) continue;
    const auto time = fs::last_write_time(it->path(), ec);
    // The first candidate is taken whatever its time, because the epoch of the file clock is
    // unspecified and `newest{}` may lie after real file times. On equal times the earlier find
    // stays.
    if (best.empty() || time > newest) {
      best = it->path();
      newest = time;
    }
  }
  if (best.empty()) {
    return Error::format(
        "no assembled Node.js distribution in {0}: make it with scripts/make-test-node-dist.sh {0} "
        "(the CTest fixture ravo_local_daemon.node_dist_setup runs it)",
        cache);
  }
  return best.string();
}

// Polls every 50 ms for up to 10 s. A file that is absent, empty or half written does not parse to
// an object and is tried again, while a complete object lacking one of the four addresses fails
// immediately.
Result<nlohmann::json> read_ready_addresses(const std::string& path, pid_t servers) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    auto ready = nlohmann::json::parse(read_text(path), nullptr, false);
    if (ready.is_object()) {
      // Checking presence and type here lets start_daemon_servers read the four values from a
      // const object without further tests.
      for (const char* key : {"registry", "mirror", "node_dist_base", "node_dist_mirror"}) {
        if (!ready.contains(key) || !ready[key].is_string()) {
          return Error::format("the fixture servers' ready file has no {}", key);
        }
      }
      return ready;
    }
    int status = 0;
    // WNOHANG returns 0 while the servers run, so an early death is reported without waiting out
    // the deadline. The number shown is the raw wait status: an exit code of 1 appears as 256.
    if (::waitpid(servers, &status, WNOHANG) == servers) {
      return Error::format("the fixture servers ended before they were ready: {}", status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return Error("the fixture servers wrote no ready file within 10 s");
}

// The system node, found now by absolute path: the login shell's PATH is
// rebuilt by /etc/profile.
std::string system_node(const std::vector<std::string>& environment) {
  // Used only when the environment has no PATH entry; if it has several, the last one wins.
  std::string path = "/usr/local/bin:/usr/bin:/bin";
  for (const std::string& entry : environment) {
    if (entry.rfind("PATH=", 0) == 0) path = entry.substr(5);
  }
  std::stringstream dirs(path);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::error_code ec;
    const fs::path candidate = fs::path(dir) / "node";
    // Empty PATH elements are skipped, and a directory called `node` does not count although it
    // may carry the execute bit.
    if (!dir.empty() && fs::is_regular_file(candidate, ec) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate.string();
    }
  }
  return "";
}

// Makes one shell word of any text. Only the single quote needs care: it closes the string, adds
// an escaped quote and opens it again, so it's becomes 'it'\''s'.
std::string single_quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

fs::path login_bin(const CaseDirs& dirs) { return fs::path(dirs.case_dir) / "login-bin"; }

// The script from write_user_ravo_only creates this file and check_refused_daemon_run looks for
// it, so both must take the path from here.
fs::path stop_marker(const CaseDirs& dirs) {
  return fs::path(dirs.case_dir) / "user-ravo-stop-called";
}

Result<fs::path> make_login_bin(const CaseDirs& dirs) {
  const fs::path bin = login_bin(dirs);
  std::error_code ec;
  fs::create_directories(bin, ec);
  if (ec) return Error::format("cannot create {}: {}", bin.string(), ec.message());
  return bin;
}

// bash reads ~/.bash_profile after /etc/profile has rebuilt PATH.
Result<void> write_login_path(const CaseDirs& dirs, const std::string& path_value) {
  // `path_value` goes in as shell source, not as data: callers quote the directories themselves
  // and may leave "$PATH" for bash to expand at login.
  return write_text(fs::path(dirs.home) / ".bash_profile", "PATH=" + path_value + "\nexport PATH\n",
                    fs::perms::owner_read | fs::perms::owner_write);
}

// A `node` reporting v20.0.0 first on the login PATH; it runs the real one
// for everything else, so the stand-ins still work behind it.
Result<void> write_old_node(const CaseDirs& dirs, const std::vector<std::string>& environment) {
  const std::string node = system_node(environment);
  if (node.empty()) return Error("no node on PATH for the login-shell fixture");
  const fs::path bin = TRY(make_login_bin(dirs));
  // The real node is written in by absolute path, since a bare `node` would find this script
  // again, first on PATH, and loop. Only a lone -v or --version is answered with v20.0.0. Anything
  // else is exec'd, so the real node keeps the same pid and its exit status reaches the caller.
  TRY(write_text(bin / "node",
                 "#!/bin/sh\n"
                 "if [ \"$#\" -eq 1 ] && { [ \"$1\" = -v ] || [ \"$1\" = --version ]; }; then\n"
                 "  echo v20.0.0\n  exit 0\nfi\n"
                 "exec " +
                     single_quoted(node) + " \"$@\"\n",
                 fs::perms::owner_all));
  return write_login_path(dirs, single_quoted(bin.string()) + ":\"$PATH\"");
}

// The login PATH is only a directory with a user `ravo` in it: no node. The
// `ravo` answers the scan's version probe and leaves a marker when it is
// asked to stop a daemon, which only the installation's own tool may do.
Result<void> write_user_ravo_only(const CaseDirs& dirs) {
  const fs::path bin = TRY(make_login_bin(dirs));
  // Every call prints the version, including a stop request, which first creates the empty marker
  // and so leaves evidence without failing.
  TRY(write_text(bin / "ravo",
                 "#!/bin/sh\n"
                 "if [ \"$1\" = node ] && [ \"$2\" = stop ]; then : > " +
                     single_quoted(stop_marker(dirs).string()) +
                     "; fi\n"
                     "echo 2.3.0-preview.242\n",
                 fs::perms::owner_all));
  // Unlike write_old_node this does not append "$PATH", which is what hides the system's node from
  // the login shell.
  return write_login_path(dirs, single_quoted(bin.string()));
}

// The assembled runtime linked into place, as an earlier installation
// would have left it.
Result<void> preseed_private_node(const CaseDirs& dirs, const std::string& node_dist) {
  const fs::path daemon = fs::path(dirs.root) / "local-daemon";
  std::error_code ec;
  fs::create_directories(daemon, ec);
  if (!ec) fs::permissions(daemon, fs::perms::owner_all, ec);
  if (!ec) {
    // Files are hard-linked, which avoids copying the whole runtime but needs the cache and the
    // data root on one file system. The linked files share their contents with the cache, so
    // writing to one in place would change the cached distribution too.
    fs::copy(fs::path(node_dist) / "node-v22.13.1-linux-x64", daemon / "node",
             fs::copy_options::recursive | fs::copy_options::create_hard_links, ec);
  }
  if (ec) return Error::format("cannot pre-seed the private Node.js: {}", ec.message());
  return ok();
}

// Every process of ours whose command line or working directory lies under
// `dir`, as "pid (name)".
std::vector<std::string> processes_under(const std::string& dir) {
  std::vector<std::string> found;
  for (pid_t pid : list_descendants()) {
    std::error_code ec;
    const std::string cwd = fs::read_symlink("/proc/" + std::to_string(pid) + "/cwd", ec).string();
    std::string command = read_text("/proc/" + std::to_string(pid) + "/cmdline");
    for (char& c : command) {
      if (c == '\0') c = ' ';
    }
    // The command line may mention `dir` anywhere, the working directory must begin with it. A
    // process that vanishes during the scan has no readable cwd and an empty command line, so it
    // is not listed.
    if (command.find(dir) != std::string::npos || (!ec && cwd.rfind(dir, 0) == 0)) {
      found.push_back(std::to_string(pid) + " (" + process_name(pid) + ")");
    }
  }
  return found;
}

// Waits up to 5 s for the processes under `dir` to end, reaping them.
std::string wait_until_nothing_runs_under(const std::string& dir, std::set<pid_t>& reaped) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    // Ended children are collected before each scan, and the deadline is tested only after one, so
    // there is at least one full look. On timeout only the first process found is returned.
    reap_ended_children(reaped);
    std::vector<std::string> running = processes_under(dir);
    if (running.empty()) return "";
    if (std::chrono::steady_clock::now() > deadline) return running.front();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Text that is empty, malformed or not an object counts as lacking the key; a key whose value is
// null counts as present.
bool json_has_key(const std::string& text, const char* key) {
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  return parsed.is_object() && parsed.contains(key);
}

}  // namespace

Result<std::vector<std::string>> start_daemon_servers(Fixture fixture, const CaseDirs& dirs,
                                                      const Programs& programs,
                                                      const std::vector<std::string>& environment,
                                                      pid_t& servers) {
  std::error_code ec;
  // Both build products and the cached distribution are checked before any file is written or
  // process started.
  if (::access(programs.fixture_servers.c_str(), X_OK) != 0) {
    return Error::format("no fixture servers program {} (the build's ravo-fixture-servers)",
                         programs.fixture_servers);
  }
  if (!fs::is_directory(programs.packs, ec)) {
    return Error::format("no packed stand-ins in {} (the build's ravo_standin_packs)",
                         programs.packs);
  }
  const std::string node_dist = TRY(find_node_dist(programs.node_dist_cache));
  if (fixture == Fixture::daemon_no_node) {
    TRY(write_user_ravo_only(dirs));
  } else {
    TRY(write_old_node(dirs, environment));
  }
  if (fixture == Fixture::daemon_preseeded) TRY(preseed_private_node(dirs, node_dist));
  const std::string ready_file = dirs.case_dir + "/fixture-servers.ready";
  // `servers` is set before the wait for the ready file, so the caller has the pid even when that
  // wait fails.
  servers =
      TRY(spawn_process({programs.fixture_servers, "--packs", programs.packs, "--node-dist",
                         node_dist, "--ready", ready_file},
                        environment, dirs.case_dir, dirs.case_dir + "/fixture-servers.log", false));
  const nlohmann::json ready = TRY(read_ready_addresses(ready_file, servers));
  // A pre-seeded runtime must need no download at all, so its distribution
  // addresses are on port 9 (discard), closed here. npm's own settings point
  // it at the loopback registry; the dead proxy stops any request that would
  // still leave the machine.
  const bool preseeded = fixture == Fixture::daemon_preseeded;
  // SHELL has to be bash because the login PATH is written to ~/.bash_profile. The noproxy entry
  // keeps requests to the loopback registry away from the dead proxy, and with no retries a
  // blocked request fails without repeated attempts.
  return std::vector<std::string>{
      "RAVO_SMOKE_NODE_DIST_BASE=" + (preseeded ? std::string("http://127.0.0.1:9/dist")
                                                : ready["node_dist_base"].get<std::string>()),
      "RAVO_SMOKE_NODE_DIST_MIRROR=" + (preseeded ? std::string("http://127.0.0.1:9/mirror")
                                                  : ready["node_dist_mirror"].get<std::string>()),
      "RAVO_SMOKE_NPM_MIRROR=" + ready["mirror"].get<std::string>(),
      "npm_config_registry=" + ready["registry"].get<std::string>(),
      "npm_config_cache=" + dirs.case_dir + "/npm-cache",
      "npm_config_fetch_retries=0",
      "npm_config_audit=false",
      "npm_config_fund=false",
      "npm_config_update_notifier=false",
      "npm_config_proxy=http://127.0.0.1:9/",
      "npm_config_https_proxy=http://127.0.0.1:9/",
      "npm_config_noproxy=127.0.0.1,localhost,::1",
      "SHELL=/bin/bash",
  };
}

void stop_daemon_servers(pid_t servers) {
  // A child that has ended but was not yet reaped still accepts the signal, so it goes on to
  // waitpid; if the signal cannot be sent there is nothing to wait for.
  if (::kill(servers, SIGTERM) != 0) return;
  int status = 0;
  // Blocks until the servers end. Only an interrupted wait is repeated; another error, such as a
  // child already reaped elsewhere, ends the loop.
  while (::waitpid(servers, &status, 0) < 0 && errno == EINTR) {
  }
}

std::string check_daemon_leftovers(const CaseDirs& dirs, std::set<pid_t>& reaped) {
  const fs::path daemon = fs::path(dirs.root) / "local-daemon";
  const fs::path node = daemon / ".ravo/nodes/local-daemon";
  std::error_code ec;
  const fs::path credentials = daemon / "home/.ravo/config.json";
  // A credentials file that is gone passes as well as one without a token.
  if (fs::exists(credentials, ec) && json_has_key(read_text(credentials), "token")) {
    return "the temporary Hub credentials still hold a token";
  }
  struct stat info {};
  if (::stat((node / "secrets.env").c_str(), &info) != 0) return "the daemon left no secrets.env";
  // The mask drops the file type bits: a regular file's 0100600 becomes 0600 and passes, while
  // 0640 fails.
  if ((info.st_mode & 07777) != 0600) return "secrets.env is not mode 0600";
  // A missing or unparsable config.json ends up here too, since it reads as having no key.
  if (!json_has_key(read_text(node / "config.json"), "daemonExtraPath")) {
    return "the node config has no daemonExtraPath";
  }
  // The daemon may take a moment to go after its stop; a zombie counts as
  // gone once reaped.
  if (std::string running = wait_until_nothing_runs_under(daemon.string(), reaped);
      !running.empty()) {
    return "the daemon is still running: pid " + running;
  }
  const std::string pid_text = read_text(node / ".pid");
  const pid_t pid = static_cast<pid_t>(std::atoi(pid_text.c_str()));
  // Signal 0 only tests whether the pid exists. The pid file covers a daemon that the scan of
  // descendants did not list. A missing or garbled file gives 0, and the `pid > 1` test matters
  // because kill with 0 or -1 addresses whole groups of processes and could succeed. A pid in
  // `reaped` has already ended.
  if (pid > 1 && ::kill(pid, 0) == 0 && reaped.count(pid) == 0) {
    return "the daemon of the pid file is still running: pid " + std::to_string(pid);
  }
  return "";
}

// Scans the whole data root, where check_daemon_leftovers looks only under local-daemon, and tests
// the marker first because that needs no waiting.
std::string check_refused_daemon_run(const CaseDirs& dirs, std::set<pid_t>& reaped) {
  std::error_code ec;
  if (fs::exists(stop_marker(dirs), ec)) return "the user's own ravo was asked to stop a daemon";
  if (std::string running = wait_until_nothing_runs_under(dirs.root, reaped); !running.empty()) {
    return "still running from the data root: pid " + running;
  }
  return "";
}

}  // namespace ravo::selftest
