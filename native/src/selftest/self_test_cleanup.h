// How every self-test runner ends: once its checks have begun, the local Hub
// is always stopped and, for the runners that stored the local admin's
// password, that keychain item deleted. The checks' failure is reported
// first, then the stop's, then the deletion's; a preparation failure returns
// at once and leaves what it wrote.
#pragma once

#include <functional>

#include "common/result.h"

namespace ravo::selftest {

using SelfTestStep = std::function<Result<void>()>;

struct SelfTestPlan {
  SelfTestStep prepare;  // may be empty
  SelfTestStep checks;
  SelfTestStep stop;               // stop_local_hub in the runners
  SelfTestStep delete_credential;  // empty: nothing to delete
};

Result<void> run_self_test_plan(const SelfTestPlan& plan);

}  // namespace ravo::selftest
