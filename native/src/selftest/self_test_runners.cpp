/*
 * Puts the packaged self-tests in a table that is indexed by flag position.
 */
#include "selftest/self_test_runners.h"

#include "selftest/daemon_install_smoke.h"
#include "selftest/self_test_suites.h"

namespace ravo::selftest {

SelfTestRunnerTable packaged_self_test_runners() {
  // Slot and preflight number must agree: run_crash_recovery_smoke sits in slot 3 and calls
  // smoke_preflight(3).
  SelfTestRunnerTable table{
      run_local_hub_smoke,       run_migration_smoke,       run_failed_migration_smoke,
      run_crash_recovery_smoke,  run_lost_credential_smoke, run_stale_takeover_smoke,
      run_local_daemon_smoke,    run_corrupt_data_smoke,    run_multihub_smoke,
      run_multihub_verify_child,
  };
  return table;
}

}  // namespace ravo::selftest
