#include "app/process_entry.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace ravo {
namespace {

// Runs the entry with runners that record which one ran and answer `result`,
// and captures what the entry writes to its error stream.
struct EntryRun {
  int status = -1;
  int runner = -1;  // index of the runner that ran, -1 for none
  bool app_ran = false;
  std::string stderr_bytes;
};

// `result` is what whichever runner is chosen will answer; the application callback always returns
// 0.
EntryRun run_entry(std::vector<std::string_view> args, Result<void> result = ok()) {
  EntryRun run;
  selftest::SelfTestRunnerTable runners;
  for (std::size_t i = 0; i < runners.size(); ++i) {
    // `i` and `result` are copied because the loop variable is gone by the time a runner is
    // called; `run` outlives the table and is shared by reference.
    runners[i] = [&run, i, result]() -> Result<void> {
      EXPECT_EQ(run.runner, -1) << "a second runner ran";
      run.runner = static_cast<int>(i);
      return result;
    };
  }
  // Nothing reads the pipe until the entry has returned, so the error text has to fit in the
  // pipe's buffer or the write would block.
  int fds[2];
  EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  run.status = run_packaged_smoke_or_app(
      args, runners,
      [&] {
        run.app_ran = true;
        return 0;
      },
      fds[1]);
  ::close(fds[1]);
  // The write end is closed before this point. Were it still open, read would wait for more bytes
  // instead of returning 0 at the end.
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) run.stderr_bytes.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  return run;
}

constexpr std::string_view kProgram = "/usr/bin/quillora-desktop";

// Two flags on one command line show whose order counts: with "--smoke-multihub-verify" (9) given
// before "--smoke-multihub" (8), runner 8 is the one that runs.
TEST(ProcessEntry, SelectsByExactBytesInTableOrder) {
  struct Case {
    std::vector<std::string_view> args;
    int runner;  // -1: the application starts
  };
  const Case cases[] = {
      {{kProgram}, -1},
      {{kProgram, "--smoke-local-hub"}, 0},
      {{kProgram, "--smoke-local-hub", "--smoke-local-hub"}, 0},
      {{kProgram, "--smoke-local-hub=1"}, -1},
      {{kProgram, "--SMOKE-LOCAL-HUB"}, -1},
      {{kProgram, " --smoke-local-hub"}, -1},
      {{kProgram, "--smoke-local-hub "}, -1},
      {{kProgram, "--smoke-local"}, -1},
      // A flag that has an earlier flag as its prefix still selects itself.
      {{kProgram, "--smoke-local-hub-migration"}, 1},
      {{kProgram, "--smoke-multihub-verify"}, 9},
      // The table's order, not the command line's, decides.
      {{kProgram, "--smoke-multihub", "--smoke-local-hub"}, 0},
      {{kProgram, "--smoke-multihub-verify", "--smoke-multihub"}, 8},
      // The program path counts as an argument.
      {{"--smoke-local-hub-corrupt-data"}, 7},
      {{kProgram, "unrelated", "--smoke-local-daemon-install"}, 6},
      {{kProgram, "\xff\xfe--smoke-local-hub"}, -1},
  };
  for (const Case& c : cases) {
    EntryRun run = run_entry(c.args);
    std::string shown;
    for (auto a : c.args) shown += std::string(a) + " ";
    EXPECT_EQ(run.runner, c.runner) << shown;
    // Exactly one of the two happens: the application starts if and only if no runner was
    // selected.
    EXPECT_EQ(run.app_ran, c.runner == -1) << shown;
    EXPECT_EQ(run.status, 0) << shown;
    EXPECT_EQ(run.stderr_bytes, "") << shown;
  }
}

TEST(ProcessEntry, EveryFlagSelectsItsOwnRunner) {
  for (std::size_t i = 0; i < selftest::kSelfTestFlags.size(); ++i) {
    // Ties flag and runner together by index, so a flag inserted in only one of the tables, or
    // hidden by an earlier one, shows up here.
    EntryRun run = run_entry({kProgram, selftest::kSelfTestFlags[i].flag});
    EXPECT_EQ(run.runner, static_cast<int>(i)) << selftest::kSelfTestFlags[i].flag;
  }
}

TEST(ProcessEntry, FailureWritesPrefixTextAndOneLineFeed) {
  // The line feed inside the error passes through as it is; one more is added at the end.
  EntryRun run = run_entry({kProgram, "--smoke-local-hub"}, Error("first\nsecond"));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.stderr_bytes, "packaged local Hub smoke failed: first\nsecond\n");

  run = run_entry({kProgram, "--smoke-multihub-verify"}, Error(""));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.stderr_bytes, "packaged multi-Hub cold-start verification failed: \n");
}

TEST(ProcessEntry, FailurePrefixesEndWithColonAndBlank) {
  // The entry puts the error directly after the prefix, so the separator has to be part of the
  // prefix itself.
  for (const selftest::SelfTestFlag& flag : selftest::kSelfTestFlags) {
    EXPECT_TRUE(flag.failure_prefix.ends_with(": ")) << flag.flag;
  }
}

}  // namespace
}  // namespace ravo
