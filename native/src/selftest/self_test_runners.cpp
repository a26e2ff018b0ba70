#include "selftest/self_test_runners.h"

#include "selftest/self_test_suites.h"

namespace ravo::selftest {

SelfTestRunnerTable packaged_self_test_runners() {
  SelfTestRunnerTable table{
      run_local_hub_smoke,
      run_migration_smoke,
      run_failed_migration_smoke,
      run_crash_recovery_smoke,
      run_lost_credential_smoke,
      run_stale_takeover_smoke,
      // The daemon-install runner lives above this module; the program's
      // main puts it in this slot.
      []() -> Result<void> {
        TRY(smoke_preflight(6));
        return Error("not built yet");
      },
      run_corrupt_data_smoke,
      run_multihub_smoke,
      run_multihub_verify_child,
  };
  return table;
}

}  // namespace ravo::selftest
