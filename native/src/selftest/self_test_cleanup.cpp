#include "selftest/self_test_cleanup.h"

namespace ravo::selftest {

Result<void> run_self_test_plan(const SelfTestPlan& plan) {
  if (plan.prepare) TRY(plan.prepare());
  Result<void> checks = plan.checks();
  Result<void> stopped = plan.stop ? plan.stop() : ok();
  Result<void> deleted = plan.delete_credential ? plan.delete_credential() : ok();
  if (checks.is_error()) return checks;
  if (stopped.is_error()) return stopped;
  return deleted;
}

}  // namespace ravo::selftest
