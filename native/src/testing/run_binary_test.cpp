/*
 * Checks the child-process helpers against real programs such as sh, cat and grep, so it needs a
 * system with /proc. The cases look at things the parent can see from outside: captured text, the
 * exit status, the argument list, the signal dispositions, or the bytes left in a file. An ASSERT
 * on the Result comes before its value is used, because a failed one has no run to look into.
 */
#include "testing/run_binary.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>

#include "testing/temp_dir.h"

namespace ravo::testing {
namespace {

TEST(RunBinary, CapturesBothStreamsAndTheStatus) {
  Result<BinaryRun> run = run_binary({"sh", "-c", "printf out; printf err >&2; exit 3"});
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->out, "out");
  EXPECT_EQ(run->err, "err");
  EXPECT_TRUE(run->exited());
  EXPECT_EQ(run->exit_code(), 3);

  Result<BinaryRun> killed = run_binary({"sh", "-c", "kill -9 $$"});
  ASSERT_TRUE(killed.ok()) << killed.error();
  EXPECT_FALSE(killed->exited());
  EXPECT_EQ(killed->exit_code(), -1);

  Result<BinaryRun> missing = run_binary({"/nonexistent/program"});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

TEST(RunBinary, ChosenArgv0AndEnvironment) {
  Result<BinaryRun> cmdline = run_binary({"cat", "/proc/self/cmdline"}, std::nullopt, "--smoke-x");
  ASSERT_TRUE(cmdline.ok()) << cmdline.error();
  // 9 characters and a null, then 18 and a null, make 29; the explicit length keeps the string
  // from ending at the first null.
  EXPECT_EQ(cmdline->out, std::string("--smoke-x\0/proc/self/cmdline\0", 29));

  Result<BinaryRun> env = run_binary({"/usr/bin/env"}, std::vector<std::string>{"ONLY=this"});
  ASSERT_TRUE(env.ok()) << env.error();
  EXPECT_EQ(env->out, "ONLY=this\n");
}

TEST(RunBinary, ChildGetsTheDefaultSigpipe) {
  // The program ignores SIGPIPE, and an ignored disposition survives exec.
  auto old = ::signal(SIGPIPE, SIG_IGN);
  Result<BinaryRun> run = run_binary({"grep", "^SigIgn:", "/proc/self/status"});
  ::signal(SIGPIPE, old);
  // SIGPIPE is put back before this check, since a failed ASSERT leaves the test at once.
  ASSERT_TRUE(run.ok()) << run.error();
  std::istringstream line(run->out.substr(run->out.find(':') + 1));
  unsigned long long ignored = 0;
  line >> std::hex >> ignored;
  // Signal n is bit n - 1 of the mask: SIGPIPE is 13 on Linux, so bit 12, 0x1000, must be clear.
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << run->out;
}

// A process the child leaves behind with its output (as a bus leaves an
// activated service) must not hold the run open: it ends with the child, with
// all the child wrote, the last of it a moment before its end.
TEST(RunBinary, EndsWithTheChildThoughALeftoverHoldsItsOutput) {
  Result<BinaryRun> run =
      run_binary({"sh", "-c", "sleep 600 & echo $!; printf err >&2; head -c 100000 /dev/zero"});
  ASSERT_TRUE(run.ok()) << run.error();
  const pid_t leftover = static_cast<pid_t>(std::stol(run->out));
  ASSERT_GT(leftover, 0);
  ::kill(leftover, SIGKILL);
  // With a first line of "4321" the newline is at 4, so 100005 bytes are expected.
  EXPECT_EQ(run->out.size(), run->out.find('\n') + 1 + 100000);
  EXPECT_EQ(run->err, "err");
  EXPECT_EQ(run->exit_code(), 0);
}

TEST(WithFsizeLimit, WritesStopAtTheLimitWithoutKillingTheChild) {
  TempDir tmp;
  const std::string path = (tmp / "big").string();
  Result<std::string> answer = with_fsize_limit(10, [&] {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    // Of 16 bytes the 10 that fit are written and counted; the next write has no room and fails.
    ssize_t first = ::write(fd, "0123456789abcdef", 16);
    ssize_t second = ::write(fd, "x", 1);
    int err = errno;
    ::close(fd);
    return std::to_string(first) + " " + std::to_string(second) + " " + std::to_string(err);
  });
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, "10 -1 " + std::to_string(EFBIG));
  EXPECT_EQ(read_file(path), "0123456789");

  Result<std::string> dead = with_fsize_limit(10, []() -> std::string { ::_exit(5); });
  ASSERT_FALSE(dead.ok());
  EXPECT_EQ(dead.error(), "child under the file-size limit ended with exit status: 5");
}

}  // namespace
}  // namespace ravo::testing
