// The packaged self-test runners, one per flag of kSelfTestFlags.
#pragma once

#include "selftest/self_test_flags.h"

namespace ravo::selftest {

SelfTestRunnerTable packaged_self_test_runners();

}  // namespace ravo::selftest
