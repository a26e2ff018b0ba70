// The packaged self-test runners, one per flag of kSelfTestFlags.
#pragma once

#include "selftest/self_test_flags.h"

namespace ravo::local_hub {

SelfTestRunnerTable packaged_self_test_runners();

}  // namespace ravo::local_hub
