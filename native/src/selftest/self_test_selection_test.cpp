#include "selftest/self_test_selection.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "selftest/daemon_install_smoke.h"
#include "selftest/self_test_runners.h"
#include "selftest/self_test_suites.h"
#include "testing/scoped_env.h"

namespace ravo::selftest {
namespace {

// Makes the entry's choice as the program's main does, with runners that
// record which one ran and answer `result`, and captures what is written to
// the error stream.
struct EntryRun {
  int status = -1;
  int runner = -1;  // index of the runner that ran, -1 for none
  bool app_ran = false;
  std::string stderr_bytes;
};

EntryRun run_entry(std::vector<std::string_view> args, Result<void> result = ok()) {
  EntryRun run;
  SelfTestRunnerTable runners;
  for (std::size_t i = 0; i < runners.size(); ++i) {
    runners[i] = [&run, i, result]() -> Result<void> {
      EXPECT_EQ(run.runner, -1) << "a second runner ran";
      run.runner = static_cast<int>(i);
      return result;
    };
  }
  int fds[2];
  EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  if (auto selected = select_self_test(args)) {
    run.status = run_self_test(*selected, runners, fds[1]);
  } else {
    run.app_ran = true;
    run.status = 0;
  }
  ::close(fds[1]);
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
    run.stderr_bytes.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  return run;
}

constexpr std::string_view kProgram = "/usr/bin/quillora-desktop";

TEST(SelfTestSelection, SelectsByExactBytesInTableOrder) {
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
    EXPECT_EQ(run.app_ran, c.runner == -1) << shown;
    EXPECT_EQ(run.status, 0) << shown;
    EXPECT_EQ(run.stderr_bytes, "") << shown;
  }
}

TEST(SelfTestSelection, EveryFlagSelectsItsOwnRunner) {
  for (std::size_t i = 0; i < kSelfTestFlags.size(); ++i) {
    EntryRun run = run_entry({kProgram, kSelfTestFlags[i].flag});
    EXPECT_EQ(run.runner, static_cast<int>(i)) << kSelfTestFlags[i].flag;
  }
}

TEST(SelfTestSelection, FailureWritesPrefixTextAndOneLineFeed) {
  EntryRun run = run_entry({kProgram, "--smoke-local-hub"}, Error("first\nsecond"));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.stderr_bytes, "packaged local Hub smoke failed: first\nsecond\n");

  run = run_entry({kProgram, "--smoke-multihub-verify"}, Error(""));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.stderr_bytes, "packaged multi-Hub cold-start verification failed: \n");
}

TEST(SelfTestSelection, FailurePrefixesEndWithColonAndBlank) {
  for (const SelfTestFlag& flag : kSelfTestFlags) {
    EXPECT_TRUE(flag.failure_prefix.ends_with(": ")) << flag.flag;
  }
}

// The packaged table is complete and in flag order: no slot is left for a
// later layer to fill, and each one runs its own flag's runner, which answers
// its own flag's gate text while the gate is closed.
TEST(PackagedSelfTestRunners, EverySlotHoldsItsFlagsRunner) {
  using Runner = Result<void> (*)();
  const Runner expected[kSelfTestCount] = {
      run_local_hub_smoke,       run_migration_smoke,       run_failed_migration_smoke,
      run_crash_recovery_smoke,  run_lost_credential_smoke, run_stale_takeover_smoke,
      run_local_daemon_smoke,    run_corrupt_data_smoke,    run_multihub_smoke,
      run_multihub_verify_child,
  };
  testing::ScopedEnv env;
  env.unset("RAVO_PACKAGED_SMOKE");
  const SelfTestRunnerTable runners = packaged_self_test_runners();
  for (std::size_t i = 0; i < kSelfTestCount; ++i) {
    const SelfTestFlag& flag = kSelfTestFlags[i];
    const Runner* held = runners[i].target<Runner>();
    ASSERT_NE(held, nullptr) << flag.flag << ": no plain runner in its slot";
    EXPECT_EQ(*held, expected[i]) << flag.flag << " does not run " << flag.runner;
    auto result = runners[i]();
    ASSERT_TRUE(result.is_error()) << flag.flag;
    EXPECT_EQ(result.error(), flag.gate_text) << flag.runner;
  }
}

}  // namespace
}  // namespace ravo::selftest
