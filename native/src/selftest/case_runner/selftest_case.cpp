// selftest_case: runs one packaged self-test of the built program the way CI
// does, on a fresh absolute data root under a private session bus with a
// throwaway keyring, and ends exactly the processes the run started.
//
//   selftest_case [--desktop PROGRAM] [--tessiva HUB] [--work-dir DIR]
//                 [--fixture-servers PROGRAM] [--packs DIR] [--node-dist-cache DIR] CASE
//   selftest_case --list
//   selftest_case --keychain-probe store|verify   (inside a case's session)
//
// Without a flag each of those is found where the build tree puts it,
// relative to this program's own directory (build_layout.h).
//
// It is a child subreaper: every orphan of the run (a Hub in a session of its
// own, the keyring daemon) becomes its child, is reaped as it ends, and is
// stopped at the end if still running.
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "build_layout.h"
#include "case_fixtures.h"
#include "case_table.h"
#include "common/uuid.h"
#include "daemon_fixture.h"
#include "descendants.h"
#include "platform/secret_service/secret_service_store.h"
#include "selftest/self_test_flags.h"

extern char** environ;

namespace ravo::selftest {

namespace {

namespace fs = std::filesystem;

// Time the whole started command may take, session setup and keychain probes included.
// wait_for_run arms the alarm with it and run_case names it in the failure text.
constexpr unsigned kCaseDeadlineSeconds = 150;
// These three statuses are written out as exit 90, 91 and 92 in kSessionScript, and judge turns
// them back into messages; a change here needs the same change there.
constexpr int kUnlockFailedStatus = 90;
constexpr int kProbeStoreFailedStatus = 91;
constexpr int kProbeVerifyFailedStatus = 92;

// Set by the signal handlers and acted on in wait_for_run. volatile sig_atomic_t is the type a
// handler may write while the main flow reads it.
volatile sig_atomic_t g_deadline_passed = 0;
volatile sig_atomic_t g_interrupted = 0;

void on_alarm(int) { g_deadline_passed = 1; }
void on_interrupt(int) { g_interrupted = 1; }

// The handlers do no more than set a flag, so the run is stopped from ordinary code. Programs
// started later do not inherit them: exec puts caught signals back to their default action.
void install_handlers() {
  struct sigaction action {};
  action.sa_handler = on_alarm;
  ::sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: waitpid must return EINTR
  ::sigaction(SIGALRM, &action, nullptr);
  action.sa_handler = on_interrupt;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

// Items of the user's own keychain service, which no self-test may touch.
constexpr std::string_view kUserService = "top.pelmor.quillora.desktop";
// The probe writes both before the self-test starts and expects both back with these exact values
// afterwards, so a deleted item is noticed as well as an overwritten one.
constexpr std::pair<std::string_view, std::string_view> kUserItems[] = {
    {"local-hub-bootstrap-password", "user-own-admin-password-must-survive"},
    {"hub-profile-local-workspace", "user-own-profile-token-must-survive"},
};

// Runs as a process of its own inside the case's session, started by kSessionScript before and
// after the self-test. An action other than "store" verifies. The result becomes the exit status,
// and the script turns a failure into 91 or 92.
int keychain_probe(std::string_view action) {
  platform::SecretServiceStore store([] { return std::string(kUserService); });
  for (const auto& [account, value] : kUserItems) {
    if (action == "store") {
      if (auto stored = store.set(account, value); stored.is_error()) {
        std::cerr << "[selftest] keychain probe cannot store " << account << ": " << stored.error()
                  << "\n";
        return 1;
      }
    } else {
      auto read = store.get(account);
      // Fails when the store cannot be read, the item is missing or its value differs. The tests
      // must stay in this order, as the value may be compared only once it is known to be there.
      if (read.is_error() || !*read || **read != value) {
        std::cerr << "[selftest] the user's keychain item " << account
                  << " did not survive the run\n";
        return 1;
      }
    }
  }
  return 0;
}

// Compares the whole variable name: "HOME=/x" matches HOME, while "HOMEPAGE=/x" does not, because
// the character after the name has to be '='.
bool name_is(std::string_view entry, std::string_view name) {
  return entry.size() > name.size() && entry.substr(0, name.size()) == name &&
         entry[name.size()] == '=';
}

// Our environment without what would let the run reach the user's session,
// data or keychain, or change the stand-in Hub's behaviour.
std::vector<std::string> base_environment() {
  static constexpr std::string_view kDropped[] = {"RAVO_PACKAGED_SMOKE",
                                                  "RAVO_PACKAGED_SMOKE_ROOT",
                                                  "RAVO_PREVIOUS_HUB_PASSWORD_FILE",
                                                  "RAVO_SMOKE_PREVIOUS_HUB_VERSION",
                                                  "HOME",
                                                  "XDG_DATA_HOME",
                                                  "XDG_CACHE_HOME",
                                                  "XDG_CONFIG_HOME",
                                                  "XDG_RUNTIME_DIR",
                                                  "DISPLAY",
                                                  "WAYLAND_DISPLAY",
                                                  "DBUS_SESSION_BUS_ADDRESS",
                                                  "GNOME_KEYRING_CONTROL",
                                                  "SSH_AUTH_SOCK"};
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    // Matched by prefix, unlike the names in kDropped: 16 is the length of "TESSIVA_STANDIN_", so
    // the number and the text change together.
    bool dropped = text.substr(0, 16) == "TESSIVA_STANDIN_";
    for (std::string_view name : kDropped) dropped = dropped || name_is(text, name);
    if (!dropped) environment.emplace_back(text);
  }
  return environment;
}

// mkdtemp replaces the trailing XXXXXX in place, hence the writable copy with its own terminating
// NUL. The directory is new each time, so two runs of one case do not share it.
Result<std::string> make_temp_dir(const std::string& pattern) {
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    return Error::format("cannot create {}: {}", pattern, std::strerror(errno));
  }
  return std::string(buffer.data());
}

Result<CaseDirs> make_case_dirs(const std::string& work_dir, std::string_view name) {
  CaseDirs dirs;
  std::error_code ec;
  // The error is not looked at here: if work_dir does not exist afterwards, mkdtemp below fails
  // and reports it.
  fs::create_directories(work_dir, ec);
  // Absolute, because the self-test starts in dirs.cwd, where a relative path would lead
  // elsewhere. A case named demo gets a directory such as demo.a1B2c3.
  dirs.case_dir =
      TRY(make_temp_dir(fs::absolute(work_dir).string() + "/" + std::string(name) + ".XXXXXX"));
  dirs.root = dirs.case_dir + "/root";
  dirs.home = dirs.case_dir + "/home";
  dirs.cwd = dirs.case_dir + "/cwd";
  for (const std::string& dir : {dirs.root, dirs.home, dirs.cwd}) {
    if (::mkdir(dir.c_str(), 0700) != 0) return Error::format("cannot create {}", dir);
  }
  // The keyring's control socket must fit the 108-byte socket path limit.
  const char* tmp = ::getenv("TMPDIR");
  // Kept apart from case_dir, whose path can be long: /tmp/rst.XXXXXX takes only 15 characters of
  // the limit. An empty TMPDIR counts as unset.
  dirs.runtime_dir = TRY(make_temp_dir(std::string(tmp && *tmp ? tmp : "/tmp") + "/rst.XXXXXX"));
  ::chmod(dirs.runtime_dir.c_str(), 0700);
  return dirs;
}

// base_environment has already dropped the names added here, so appending cannot leave a second
// entry for one of them.
std::vector<std::string> case_environment(const CaseSpec& spec, const CaseDirs& dirs) {
  std::vector<std::string> environment = base_environment();
  environment.push_back("HOME=" + dirs.home);
  environment.push_back("XDG_DATA_HOME=" + dirs.home);
  environment.push_back("XDG_CACHE_HOME=" + dirs.home + "/.cache");
  environment.push_back("XDG_CONFIG_HOME=" + dirs.home + "/.config");
  environment.push_back("XDG_RUNTIME_DIR=" + dirs.runtime_dir);
  // With a gate that is neither open nor padded the variable stays absent. The padded value ends
  // in a space and so is not equal to "1".
  if (spec.gate == Gate::open) environment.push_back("RAVO_PACKAGED_SMOKE=1");
  if (spec.gate == Gate::padded) environment.push_back("RAVO_PACKAGED_SMOKE=1 ");
  // Unset and empty are different cases: the first leaves no entry at all, the second an entry
  // without a value. The relative path would resolve against dirs.cwd.
  switch (spec.root) {
    case Root::absolute: environment.push_back("RAVO_PACKAGED_SMOKE_ROOT=" + dirs.root); break;
    case Root::unset: break;
    case Root::empty: environment.push_back("RAVO_PACKAGED_SMOKE_ROOT="); break;
    case Root::relative: environment.push_back("RAVO_PACKAGED_SMOKE_ROOT=rel/dir"); break;
  }
  return environment;
}

// The fixture builder uses the supervisor's own config writer, which finds
// the data root through our environment.
void point_own_environment_at(const CaseDirs& dirs) {
  ::setenv("RAVO_PACKAGED_SMOKE", "1", 1);
  ::setenv("RAVO_PACKAGED_SMOKE_ROOT", dirs.root.c_str(), 1);
  ::setenv("HOME", dirs.home.c_str(), 1);
}

// $1 is the keyring password and $2 the probe program, empty when no probe is wanted; after shift
// 2, "$@" is the self-test command. printf %s passes the password without a newline, which would
// otherwise become part of it. The status is saved before the verify step, since that command
// would overwrite $?, and is returned only if the verify succeeds.
constexpr const char* kSessionScript =
    "printf %s \"$1\" | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 90\n"
    "probe=$2\n"
    "shift 2\n"
    "if [ -n \"$probe\" ]; then \"$probe\" --keychain-probe store || exit 91; fi\n"
    "\"$@\"\n"
    "status=$?\n"
    "if [ -n \"$probe\" ]; then \"$probe\" --keychain-probe verify || exit 92; fi\n"
    "exit $status\n";

// readlink adds no terminating NUL, so the returned length delimits the path. On failure the
// result is empty and errno is left for main_with to print.
std::string self_path() {
  char path[4096];
  ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length < 0) return "";
  return std::string(path, static_cast<std::size_t>(length));
}

// A file that is missing or cannot be opened reads as empty text, so callers need no check of
// their own.
std::string read_file(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// A final newline does not add an empty line: "a\nb\n" gives two lines, and empty text gives none.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

void print_tail(const std::string& path, std::size_t count) {
  std::vector<std::string> lines = lines_of(read_file(path));
  std::size_t first = lines.size() > count ? lines.size() - count : 0;
  std::cout << "---- last lines of " << path << "\n";
  for (std::size_t i = first; i < lines.size(); ++i) std::cout << lines[i] << "\n";
}

// Has to run before the case directories are removed. It prints the full stderr, then the tail of
// each tessiva*.log under the data root and of the fixture Hub's log if there is one.
void print_diagnostics(const CaseDirs& dirs, const std::string& stderr_path) {
  std::cout << "---- stderr of the self-test\n" << read_file(stderr_path);
  std::error_code ec;
  // The error_code forms end the walk on a filesystem error instead of throwing, so an unreadable
  // directory does not cut short the report of a failed case.
  for (auto it = fs::recursive_directory_iterator(dirs.root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (it->is_regular_file(ec) && name.rfind("tessiva", 0) == 0 && name.size() > 4 &&
        name.substr(name.size() - 4) == ".log") {
      print_tail(it->path().string(), 40);
    }
  }
  if (fs::exists(dirs.case_dir + "/fixture-hub.log", ec))
    print_tail(dirs.case_dir + "/fixture-hub.log", 40);
}

// A directory that is missing or cannot be read counts as not empty, so a self-test that removed
// it fails the check too.
bool dir_is_empty(const std::string& path) {
  std::error_code ec;
  return fs::is_empty(path, ec) && !ec;
}

// The verdict on the run's exit status and stderr; empty when it passed.
std::string judge(const CaseSpec& spec, int status, const std::string& stderr_text) {
  // The reserved statuses come first, because they speak of the session around the self-test and
  // not of its own result. In a session the shell reports a crash as a status above 128, for
  // instance 139 for signal 11, which is judged further down as an ordinary exit.
  if (WIFEXITED(status)) {
    switch (WEXITSTATUS(status)) {
      case kUnlockFailedStatus: return "the throwaway keyring could not be started or unlocked";
      case kProbeStoreFailedStatus: return "the keychain probe could not store the user's items";
      case kProbeVerifyFailedStatus:
        return "the self-test changed or removed the user's own keychain items";
      default: break;
    }
  } else {
    return "the self-test did not exit normally: " + std::to_string(status);
  }
  // Stays empty when no table entry has the case's flag. Each stderr line then counts as a failure
  // line, as any text starts with the empty string.
  std::string_view prefix;
  for (const SelfTestFlag& flag : kSelfTestFlags) {
    if (flag.flag == spec.flag) prefix = flag.failure_prefix;
  }
  std::vector<std::string> prefixed;
  for (const std::string& line : lines_of(stderr_text)) {
    if (line.rfind(prefix, 0) == 0) prefixed.push_back(line);
  }
  const int code = WEXITSTATUS(status);
  // Passing takes both a zero status and no failure line: a program that prints its failure but
  // exits with 0 still fails the case.
  if (spec.expected_failure.empty()) {
    if (code != 0 || !prefixed.empty())
      return "the self-test failed (exit status " + std::to_string(code) + ")";
    return "";
  }
  // A case that expects a refusal accepts only status 1, so a crash or a success cannot pass for
  // one, even if the right line was printed.
  if (code != 1) return "expected exit status 1, got " + std::to_string(code);
  const std::string wanted = std::string(prefix) + std::string(spec.expected_failure);
  for (const std::string& line : prefixed) {
    // With prefix "P: " and expected text "bad root", exact accepts only the line "P: bad root";
    // otherwise "P: cannot start: bad root (x)" will do as well. Lines without the prefix were
    // left out above.
    if (spec.exact ? line == wanted : line.find(spec.expected_failure) != std::string::npos)
      return "";
  }
  return "no failure line " + std::string(spec.exact ? "equal to: " : "containing: ") +
         std::string(spec.expected_failure);
}

// status is the raw wait status, to be read with the W macros as judge does. reaped collects the
// pids that have ended, which the checks in run_case use to tell who survived.
struct RunOutcome {
  int status = 0;
  bool timed_out = false;
  std::set<pid_t> reaped;
};

// Reaps every child as it ends until `main_pid` has; past the deadline or
// on SIGINT/SIGTERM the run is sent SIGTERM.
RunOutcome wait_for_run(pid_t main_pid) {
  RunOutcome outcome;
  ::alarm(kCaseDeadlineSeconds);
  bool terminated = false;
  for (;;) {
    // Stops the run in two stages: SIGTERM at the deadline or on an interrupt, then SIGKILL if the
    // process is still there 5 seconds later. An interrupt alone leaves timed_out false, so the
    // verdict then comes from judge.
    if ((g_deadline_passed || g_interrupted) && !terminated) {
      outcome.timed_out = g_deadline_passed != 0;
      ::kill(main_pid, SIGTERM);
      terminated = true;
      ::alarm(5);
      // Cleared so that from here on it can only mean that the 5-second alarm went off; left set,
      // it would bring SIGKILL on the very next turn.
      g_deadline_passed = 0;
    } else if (g_deadline_passed && terminated) {
      ::kill(main_pid, SIGKILL);
    }
    int status = 0;
    // Waits for any child, not just main_pid, because orphans of the run and processes of the
    // fixture are ours to reap too.
    pid_t pid = ::waitpid(-1, &status, 0);
    if (pid < 0) {
      // A handler ran; go round again so that the flags are looked at.
      if (errno == EINTR) continue;
      break;
    }
    outcome.reaped.insert(pid);
    if (pid == main_pid) {
      outcome.status = status;
      break;
    }
  }
  ::alarm(0);
  return outcome;
}

// An empty failure means that the case has passed so far. Each later check runs only while it is
// empty, so the first failure is the one reported. Once the directories exist, the flow goes
// through the cleanup at the end whatever went wrong, and only then prints the verdict.
int run_case(const CaseSpec& spec, const Programs& programs, const std::string& work_dir) {
  // Comes before the fixture and the run start anything, since an orphan is handed to whoever is
  // subreaper at the moment its parent ends.
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
    std::cout << "[selftest] cannot become a child subreaper: " << std::strerror(errno) << "\n";
    return 1;
  }
  install_handlers();
  auto made = make_case_dirs(work_dir, spec.name);
  if (made.is_error()) {
    std::cout << "[selftest] " << made.error() << "\n";
    return 1;
  }
  const CaseDirs dirs = *made;
  point_own_environment_at(dirs);
  // Reads our environment after the change just made to it, but the three variables set there are
  // among those base_environment drops, so the self-test sees only what its spec asks for.
  std::vector<std::string> environment = case_environment(spec, dirs);
  const std::string stderr_path = dirs.case_dir + "/selftest-stderr.log";

  std::string failure;
  RunOutcome run;
  auto fixture = build_fixture(spec, dirs, programs, environment);
  if (fixture.is_error()) {
    failure = "fixture: " + fixture.error();
  } else {
    // A fixture's setting replaces one inherited from the caller.
    for (const std::string& entry : fixture->environment) {
      // Keeps the '=' so that only the same variable is replaced: the entry "HOME=/a" gives
      // "HOME=", which does not match "HOMEPAGE=/b".
      const std::string name = entry.substr(0, entry.find('=') + 1);
      std::erase_if(environment, [&](const std::string& old) { return old.rfind(name, 0) == 0; });
      environment.push_back(entry);
    }
    std::vector<std::string> argv;
    if (spec.session) {
      auto password = random_uuid_v4();
      if (password.is_error()) {
        failure = "no random keyring password: " + password.error();
      } else {
        // After the script, "sh" becomes $0, the password $1 and the probe $2. The probe is this
        // very program, and without guarded items an empty argument holds its place so that the
        // command still starts at $3.
        argv = {"dbus-run-session",
                "--",
                "sh",
                "-c",
                kSessionScript,
                "sh",
                *password,
                spec.guard_user_items ? self_path() : std::string(),
                programs.desktop,
                std::string(spec.flag)};
      }
    } else {
      argv = {programs.desktop, std::string(spec.flag)};
    }
    if (failure.empty()) {
      auto started = spawn_process(argv, environment, dirs.cwd, stderr_path, false);
      if (started.is_error()) {
        failure = started.error();
      } else {
        run = wait_for_run(*started);
        // Looked at before judge, which would otherwise report the signal that ended the run and
        // not the missed deadline.
        if (run.timed_out) {
          failure = "the self-test did not end within " + std::to_string(kCaseDeadlineSeconds) +
                    " s";
        } else {
          failure = judge(spec, run.status, read_file(stderr_path));
        }
        if (failure.empty() && spec.fixture == Fixture::foreign_lock_owner) {
          // Both processes must outlive the refusal. Signal 0 sends nothing and only tests that
          // the pid exists; a reaped pid has ended even if its number is in use again.
          for (pid_t pid : {*fixture->foreign_owner, *fixture->old_hub}) {
            if (run.reaped.count(pid) != 0 || ::kill(pid, 0) != 0) {
              failure = "the refused takeover still ended pid " + std::to_string(pid);
            }
          }
        }
        // A case that should succeed and one that should be refused leave different things behind,
        // so each has its own check.
        if (failure.empty() && fixture->daemon_servers) {
          failure = spec.expected_failure.empty() ? check_daemon_leftovers(dirs, run.reaped)
                                                  : check_refused_daemon_run(dirs, run.reaped);
        }
        // Looks at all three directories the self-test was given, so a stray file in its working
        // directory counts as well.
        if (failure.empty() && spec.touches_nothing &&
            !(dir_is_empty(dirs.home) && dir_is_empty(dirs.cwd) && dir_is_empty(dirs.root))) {
          failure = "the refused self-test left files behind";
        }
      }
    }
  }

  // Done whatever the verdict, also when the self-test could not be started, because the fixture's
  // servers are there before it. The leftover checks above have to see run.reaped before this pid
  // is added.
  if (fixture.ok() && fixture->daemon_servers) {
    stop_daemon_servers(*fixture->daemon_servers);
    run.reaped.insert(*fixture->daemon_servers);
  }
  // This fixture's processes are meant to be alive at the end, so they are stopped without being
  // reported as leftovers.
  const bool expected_leftover = spec.fixture == Fixture::foreign_lock_owner;
  stop_descendants(run.reaped, [&](pid_t pid, const std::string& name) {
    if (!expected_leftover)
      std::cout << "[selftest] stopped leftover pid " << pid << " (" << name << ")\n";
  });

  std::error_code ec;
  // A failed case keeps its case directory for inspection and loses only the runtime directory.
  if (!failure.empty()) {
    std::cout << "[selftest] " << spec.name << " FAILED: " << failure << "\n";
    print_diagnostics(dirs, stderr_path);
    std::cout << "[selftest] kept " << dirs.case_dir << "\n";
    fs::remove_all(dirs.runtime_dir, ec);
    return 1;
  }
  // Printed before the removal below, as the log lies inside case_dir.
  std::cout << "---- stderr of the self-test\n" << read_file(stderr_path);
  std::cout << "[selftest] " << spec.name << " passed\n";
  fs::remove_all(dirs.case_dir, ec);
  fs::remove_all(dirs.runtime_dir, ec);
  return 0;
}

int usage() {
  std::cerr << "usage: selftest_case [--desktop PROGRAM] [--tessiva HUB] [--work-dir DIR]\n"
               "                     [--fixture-servers PROGRAM] [--packs DIR]\n"
               "                     [--node-dist-cache DIR] CASE\n"
               "       selftest_case --list\n";
  return 2;
}

}  // namespace

int main_with(const std::vector<std::string>& args) {
  if (args.size() == 1 && args[0] == "--list") {
    for (const CaseSpec& spec : self_test_cases()) std::cout << spec.name << "\n";
    return 0;
  }
  // Handled before the layout and the options, because the probe needs neither programs nor a work
  // directory.
  if (args.size() == 2 && args[0] == "--keychain-probe") return keychain_probe(args[1]);
  const std::string self = self_path();
  if (self.empty()) {
    std::cerr << "selftest_case: cannot read its own path: " << std::strerror(errno) << "\n";
    return 2;
  }
  // The defaults from the build tree; programs and work_dir are references into it, so the options
  // below overwrite them in place.
  CaseRunnerLayout layout = layout_beside(fs::path(self).parent_path().string());
  Programs& programs = layout.programs;
  std::string& work_dir = layout.work_dir;
  std::string name;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // An option given last, without a value, matches none of the option branches and is taken as
    // the case name, or leads to the usage text if there is a name already.
    const bool has_value = i + 1 < args.size();
    if (args[i] == "--desktop" && has_value) {
      programs.desktop = args[++i];
    } else if (args[i] == "--tessiva" && has_value) {
      programs.tessiva = args[++i];
    } else if (args[i] == "--work-dir" && has_value) {
      work_dir = args[++i];
    } else if (args[i] == "--fixture-servers" && has_value) {
      programs.fixture_servers = fs::absolute(args[++i]).string();
    } else if (args[i] == "--packs" && has_value) {
      programs.packs = fs::absolute(args[++i]).string();
    } else if (args[i] == "--node-dist-cache" && has_value) {
      programs.node_dist_cache = fs::absolute(args[++i]).string();
    } else if (name.empty()) {
      name = args[i];
    } else {
      return usage();
    }
  }
  const CaseSpec* spec = find_case(name);
  if (spec == nullptr || programs.desktop.empty() || programs.tessiva.empty() || work_dir.empty()) {
    return usage();
  }
  // Checked before any directory is made, so a missing build product fails at once and is named as
  // the caller wrote it.
  for (const std::string& program : {programs.desktop, programs.tessiva}) {
    if (::access(program.c_str(), X_OK) != 0) {
      std::cout << "[selftest] " << spec->name << " FAILED: no program " << program << "\n";
      return 1;
    }
  }
  // The self-test runs in a directory of its own.
  programs.desktop = fs::absolute(programs.desktop).string();
  programs.tessiva = fs::absolute(programs.tessiva).string();
  return run_case(*spec, programs, work_dir);
}

}  // namespace ravo::selftest

int main(int argc, char** argv) {
  // Flushes after each output, so our lines appear as they are written and keep their place among
  // those on stderr.
  std::cout.setf(std::ios::unitbuf);
  return ravo::selftest::main_with(std::vector<std::string>(argv + 1, argv + argc));
}
