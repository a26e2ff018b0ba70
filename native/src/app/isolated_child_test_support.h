// Test-only: runs one DISABLED_ case of the running test binary in a child
// that has what a user's session has and a test must not share.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "testing/run_binary.h"

extern char** environ;

namespace ravo::testing {

// The child gets a session bus with an unlocked keyring of its own in a
// throwaway home (scripts/with-test-keyring) and a network of nothing but
// loopback (run_in_private_network), so that nothing it starts reaches past
// the machine or outlives the home. `extra` is added to this environment.
inline Result<BinaryRun> run_case_in_isolated_child(const std::string& filter,
                                                    const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env.insert(env.end(), extra.begin(), extra.end());
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  return run_binary({RAVO_BIN_DIR "/run_in_private_network", "sh", RAVO_TEST_KEYRING, self,
                     "--gtest_filter=" + filter, "--gtest_also_run_disabled_tests"},
                    env);
}

}  // namespace ravo::testing
