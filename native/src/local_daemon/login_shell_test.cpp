/*
 * Exercises shell choice, command runs, time-outs, descriptor inheritance and quoting with real
 * child processes. Most run tests go through the LoginShellRun fixture, whose scripted shell and
 * fixed PATH keep the user's own profiles out of the results. The last test uses /bin/bash with a
 * temporary HOME instead, to see a real login profile take effect. Timing checks use wide margins
 * around the limits in run_in_login_shell_ms.
 */
#include "local_daemon/login_shell.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "local_daemon/testing/fake_tools.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace ravo::local_daemon {
namespace {

using ravo::testing::ScopedEnv;
using ravo::testing::TempDir;
using std::chrono::steady_clock;

// Each row gives SHELL, the passwd answer and the expected choice. The rows move from a usable
// SHELL through unset, empty, blank, badly encoded, directory and missing values, so each reason
// for falling back is met at least once.
TEST(LoginShellChoice, ShellVariableThenPasswdThenBinSh) {
  TempDir dir;
  auto file = dir / "myshell";
  testing::write_script(file, "#!/bin/sh\n");
  std::filesystem::create_directories(dir / "adir");
  const std::string padded = (dir / " padded ").string();
  testing::write_script(padded, "#!/bin/sh\n");
  // The byte 0xff can never occur in UTF-8, so this value has to be refused for its encoding.
  const std::string invalid = std::string("/bin/\xff") + "sh";
  struct Case {
    std::optional<std::string> shell_env;
    std::optional<std::string> passwd;
    std::string want;
  };
  const Case cases[] = {
      {file.string(), "/bin/bash", file.string()},
      {std::nullopt, "/bin/bash", "/bin/bash"},
      {"", "/bin/bash", "/bin/bash"},
      {"   ", std::nullopt, "/bin/sh"},
      {invalid, std::nullopt, "/bin/sh"},
      {(dir / "adir").string(), std::nullopt, "/bin/sh"},
      {(dir / "missing").string(), (dir / "missing-too").string(), "/bin/sh"},
      {(dir / "adir").string(), (dir / "adir").string(), "/bin/sh"},
      // Blanks around a name that exists as written: used untrimmed.
      {padded, std::nullopt, padded},
  };
  for (const auto& c : cases) {
    // Stands in for the passwd lookup, so the result does not depend on the account running the
    // test.
    auto lookup = [&] { return c.passwd; };
    EXPECT_EQ(choose_login_shell(c.shell_env ? c.shell_env->c_str() : nullptr, lookup), c.want)
        << c.shell_env.value_or("(unset)");
  }
}

// Points SHELL at a script in the temporary directory before each test; user_login_shell reads it
// at every run, so no other hook is needed.
class LoginShellRun : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("SHELL", testing::write_fake_login_shell(dir_.path()).string());
    env_.set("FAKE_LOGIN_PATH", "/usr/bin:/bin");
  }
  Result<ShellCommandOutput> run(const std::string& cmd, std::uint64_t timeout_ms = 10000,
                                 const EnvPairs& env = {}) {
    return run_in_login_shell_ms(cmd, std::nullopt, env, timeout_ms);
  }
  TempDir dir_;
  ScopedEnv env_;
};

TEST_F(LoginShellRun, ReportsOutputAndHowTheShellEnded) {
  struct Case {
    std::string command;
    std::string output;
    bool exited;
    int code;
  };
  // The shell killing itself counts as exited with code -1, not as a time-out. In the printf row,
  // \377 is an invalid byte and \342\202 the start of a three-byte character cut short by c; each
  // becomes one U+FFFD.
  const Case cases[] = {
      {"sh -c 'echo only-err >&2'", "only-err\n", true, 0},
      {"echo out; exit 3", "out\n", true, 3},
      {"kill -9 $$", "", true, -1},
      {"printf 'a\\377b\\342\\202c'", "a\uFFFDb\uFFFDc", true, 0},
      {"printf '%s' \"$TERM\"", "dumb", true, 0},
  };
  for (const auto& c : cases) {
    auto out = run(c.command);
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->output, c.output) << c.command;
    EXPECT_EQ(out->exited, c.exited) << c.command;
    // In these rows a run either exits or times out, so one expected flag covers both fields.
    EXPECT_EQ(out->timed_out, !c.exited) << c.command;
    EXPECT_EQ(out->code, c.code) << c.command;
  }
}

TEST_F(LoginShellRun, PassesPairsInOrderAndTheWorkingDirectory) {
  // A is given twice; the expected 2 shows that the later pair wins.
  auto out = run_in_login_shell_ms("printf '%s|%s|' \"$A\" \"$B\"; pwd", dir_.str(),
                                   {{"A", "1"}, {"B", "x"}, {"A", "2"}}, 10000);
  ASSERT_TRUE(out.ok());
  // The canonical path is compared because the temporary directory may be reached through a
  // symbolic link, which pwd would show resolved.
  EXPECT_EQ(out->output, "2|x|" + std::filesystem::canonical(dir_.path()).string() + "\n");
}

TEST_F(LoginShellRun, TimeOutKillsTheWholeGroupAndKeepsEarlierOutput) {
  const auto pid_file = dir_ / "grandchild.pid";
  auto start = steady_clock::now();
  // The inner sleep runs in the background, and $! writes its pid to the file so the test can look
  // for it later. Both sleeps far outlast the 1000 ms limit, and "before" is printed early enough
  // to be pumped before the kill.
  auto out = run("sleep 30 & echo $! > '" + pid_file.string() + "'; echo before; sleep 30", 1000);
  auto took = steady_clock::now() - start;
  ASSERT_TRUE(out.ok());
  EXPECT_FALSE(out->exited);
  EXPECT_TRUE(out->timed_out);
  EXPECT_EQ(out->code, -1);
  EXPECT_EQ(out->output, "before\n");
  EXPECT_LT(took, std::chrono::seconds(10)) << "not the 30 s of the commands";
  pid_t grandchild = std::stoi(ravo::testing::read_file(pid_file));
  // Killed means gone or a zombie waiting for whoever reaps orphans here.
  auto dead = [&] {
    std::string stat = ravo::testing::read_file("/proc/" + std::to_string(grandchild) + "/stat");
    // The process name sits in parentheses and may itself contain one, so the search goes for the
    // last. The state letter is two characters further: "123 (sleep) Z 1" gives "Z".
    auto close = stat.rfind(')');
    return stat.empty() || (close != std::string::npos && stat.substr(close + 2, 1) == "Z");
  };
  bool gone = false;
  // The kill of the grandchild is not awaited by anyone here, so its end is polled for up to 50
  // times 20 ms, about a second.
  for (int i = 0; i < 50 && !gone; ++i) {
    gone = dead();
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(gone) << "the background child of the shell survived the time-out";
}

TEST_F(LoginShellRun, BackgroundHolderOfThePipeDelaysByTwoSecondsOnly) {
  // setsid moves the sleep into another session while it keeps the output pipe open. The shell
  // ends at once, but the pump sees no end of file until the sleep is over.
  auto start = steady_clock::now();
  // Far longer than the two seconds, so that a busy machine cannot blur them.
  auto out = run("setsid sleep 12 & echo hi");
  auto took = steady_clock::now() - start;
  ASSERT_TRUE(out.ok());
  EXPECT_TRUE(out->exited);
  EXPECT_EQ(out->output, "hi\n");
  // The lower bound shows that the grace period was really spent, with 100 ms of slack. The upper
  // one lies well under the 12 s of the sleep, so waiting for end of file would fail the test.
  EXPECT_GE(took, std::chrono::milliseconds(1900));
  EXPECT_LT(took, std::chrono::milliseconds(8000));
}

TEST_F(LoginShellRun, ChildInheritsOnlyTheStandardDescriptors) {
  // Deliberately without O_CLOEXEC, at a number the shell itself never uses.
  int opened = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(opened, 0);
  // dup2 leaves close-on-exec off on the new descriptor, so 57 would reach the child unless the
  // spawner keeps it out.
  ASSERT_EQ(::dup2(opened, 57), 57);
  ::close(opened);
  auto out = run("ls /proc/$$/fd");
  ::close(57);
  ASSERT_TRUE(out.ok());
  // The shell may open descriptors of its own (dash keeps 10); nothing of
  // ours may arrive, neither the leaked one nor anything in 3-9.
  std::istringstream lines(out->output);
  std::vector<std::string> fds;
  for (std::string line; std::getline(lines, line);) fds.push_back(line);
  // Standard input, output and error must be listed; fewer lines would mean that ls failed and the
  // loop below proved nothing.
  ASSERT_GE(fds.size(), 3u) << out->output;
  for (const auto& fd : fds) {
    int n = std::stoi(fd);
    EXPECT_TRUE(n <= 2 || n >= 10) << out->output;
    EXPECT_NE(n, 57) << out->output;
  }
}

TEST_F(LoginShellRun, MissingShellIsAStartError) {
  // SHELL naming nothing falls back, so make the fallback unreachable by
  // asking the spawner directly.
  auto r = spawn_child(ChildSpec{
      .argv = {"/nonexistent/shell"}, .cwd = std::nullopt, .env = {}, .new_session = true});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "cannot start /nonexistent/shell: No such file or directory (os error 2)");
}

TEST(ShellQuote, AwkwardValuesComeBackByteEqual) {
  const std::string values[] = {"it's", "$(touch /tmp/x)",   "`id`", "a\nb",        "'",
                                "''",   "bad \xff\xfe utf8", "",     "sp ace\t*?[]"};
  for (const auto& v : values) {
    // A plain /bin/sh prints the value back with no login shell between, so any difference comes
    // from the quoting.
    auto out = run_direct({"/bin/sh", "-c", "printf %s " + shell_single_quote(v)});
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out->out, v);
  }
  EXPECT_EQ(shell_single_quote("it's"), "'it'\\''s'");
  EXPECT_EQ(prefix_shell_path("/a b/bin:/n/bin", "npm -v"),
            "export PATH='/a b/bin:/n/bin':\"$PATH\"; npm -v");
}

TEST(LoginShellBash, LoginProfileAndPrivateCliPathReachTheCommand) {
  TempDir dir;
  ScopedEnv env;
  // The quote and the space in the directory name test both the quoted tool path and the quoted
  // PATH prefix.
  auto tools = dir / "it's tools";
  testing::write_script(tools / "hello-tool", "#!/bin/sh\necho \"hello $*\"\n");
  {
    // The inner scope closes the stream, so the profile is completely written before bash reads
    // it.
    std::ofstream profile(dir / ".bash_profile");
    profile << "PATH=\"" << (dir / "profile-bin").string() << ":$PATH\"\n";
  }
  testing::write_script(dir / "profile-bin" / "from-profile", "#!/bin/sh\necho profiled\n");
  env.set("HOME", dir.str()).set("SHELL", "/bin/bash");
  auto out = run_private_cli((tools / "hello-tool").string(), {"daemon", "init"}, std::nullopt, {},
                             tools.string(), 20);
  ASSERT_TRUE(out.ok());
  EXPECT_TRUE(out->succeeded()) << out->output;
  // Searched for rather than compared, since an interactive bash may print lines of its own around
  // the output.
  EXPECT_NE(out->output.find("hello daemon init\n"), std::string::npos) << out->output;
  // The command is given by bare name and its directory is added by the profile alone, so finding
  // it proves that the profile was read.
  auto profiled = run_in_login_shell("from-profile", std::nullopt, {}, 20);
  ASSERT_TRUE(profiled.ok());
  EXPECT_NE(profiled->output.find("profiled"), std::string::npos) << profiled->output;
}

}  // namespace
}  // namespace ravo::local_daemon
