#include "selftest/daemon_install_smoke.h"

#include <gtest/gtest.h>

namespace ravo::local_daemon {
namespace {

TEST(DaemonInstallSmoke, FailureTextCarriesEveryStepLine) {
  DaemonInstallOutcome outcome;
  push_install_step(outcome, "扫描本机", "shell: /bin/sh", true);
  push_install_step(outcome, "Node.js", "none here", false);
  outcome.error = "boom";
  EXPECT_EQ(install_failure_text(outcome),
            "local daemon install failed: boom\n[ok] 扫描本机\nshell: /bin/sh\n[FAIL] Node.js\nnone here");
  DaemonInstallOutcome bare;
  EXPECT_EQ(install_failure_text(bare), "local daemon install failed: \n");
}

}  // namespace
}  // namespace ravo::local_daemon
