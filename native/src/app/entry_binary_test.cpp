// The built program itself: the entry must choose a self-test before anything
// else starts, and a closed gate must be reported in exactly one line.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "selftest/self_test_flags.h"
#include "testing/run_binary.h"

namespace ravo {
namespace {

std::string program() { return std::string(RAVO_BIN_DIR) + "/quillora-desktop"; }

// The environment of this test without the self-test variables.
std::vector<std::string> env_without_gate() {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    // The prefix has no "=", so RAVO_PACKAGED_SMOKE_ROOT is dropped along with
    // RAVO_PACKAGED_SMOKE. A value set in the shell that runs the tests cannot open the gate in
    // the child.
    if (entry.starts_with("RAVO_PACKAGED_SMOKE")) continue;
    env.emplace_back(entry);
  }
  return env;
}

TEST(EntryBinary, EveryFlagWithoutTheGateFailsWithItsGateText) {
  for (const selftest::SelfTestFlag& flag : selftest::kSelfTestFlags) {
    auto run = testing::run_binary({program(), std::string(flag.flag)}, env_without_gate());
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_EQ(run->exit_code(), 1) << flag.flag;
    // The whole of standard error is compared, so one extra line printed before or after the gate
    // text fails the test.
    EXPECT_EQ(run->err, std::string(flag.failure_prefix) + std::string(flag.gate_text) + "\n");
    EXPECT_EQ(run->out, "") << flag.flag;
  }
}

TEST(EntryBinary, GateMustBeExactlyOne) {
  // The two padded values show that spaces are not trimmed, and the last one shows that a variable
  // that is set but empty counts as closed.
  for (const char* value : {"true", "1 ", " 1", "0", ""}) {
    auto env = env_without_gate();
    env.push_back(std::string("RAVO_PACKAGED_SMOKE=") + value);
    auto run = testing::run_binary({program(), "--smoke-local-hub"}, env);
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_EQ(run->exit_code(), 1);
    EXPECT_EQ(run->err,
              "packaged local Hub smoke failed: packaged smoke requires RAVO_PACKAGED_SMOKE=1\n")
        << "value '" << value << "'";
  }
}

TEST(EntryBinary, OpenGateStillRequiresAnAbsoluteSmokeRoot) {
  // The gate variable is a valid "1" here, so the expected text can only come from the check of
  // the root, which refuses an empty root and a relative one with the same words.
  for (const char* root : {"", "relative/root"}) {
    auto env = env_without_gate();
    env.push_back("RAVO_PACKAGED_SMOKE=1");
    env.push_back(std::string("RAVO_PACKAGED_SMOKE_ROOT=") + root);
    auto run = testing::run_binary({program(), "--smoke-multihub"}, env);
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_EQ(run->exit_code(), 1);
    EXPECT_EQ(run->err,
              "packaged multi-Hub smoke failed: packaged smoke requires RAVO_PACKAGED_SMOKE_ROOT "
              "to be an absolute path\n");
  }
}

TEST(EntryBinary, ProgramPathEqualToAFlagSelectsThatTest) {
  // The argument list holds only the program; the flag goes in separately as the third argument.
  // The local Hub gate text proves that it still selected that self-test.
  auto run = testing::run_binary({program()}, env_without_gate(), std::string("--smoke-local-hub"));
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->exit_code(), 1);
  EXPECT_EQ(run->err,
            "packaged local Hub smoke failed: packaged smoke requires RAVO_PACKAGED_SMOKE=1\n");
}

}  // namespace
}  // namespace ravo
