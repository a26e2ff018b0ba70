/*
 * Pins the exact text install_failure_text builds, newlines and step order included.
 */
#include "selftest/daemon_install_smoke.h"

#include <gtest/gtest.h>

namespace ravo::selftest {
namespace {

TEST(DaemonInstallSmoke, FailureTextCarriesEveryStepLine) {
  local_daemon::DaemonInstallOutcome outcome;
  local_daemon::push_install_step(outcome, "扫描本机", "shell: /bin/sh", true);
  local_daemon::push_install_step(outcome, "Node.js", "none here", false);
  outcome.error = "boom";
  EXPECT_EQ(install_failure_text(outcome), "local daemon install failed: boom\n[ok] "
                                           "扫描本机\nshell: /bin/sh\n[FAIL] Node.js\nnone here");
  // With neither steps nor an error, the fixed prefix and the newline remain, and the missing
  // error reads as empty.
  local_daemon::DaemonInstallOutcome bare;
  EXPECT_EQ(install_failure_text(bare), "local daemon install failed: \n");
}

}  // namespace
}  // namespace ravo::selftest
