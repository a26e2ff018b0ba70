// Test-only: changing the supervisor's timing, port range and executable
// directory. Call before any supervisor thread exists.
#pragma once

#include <string>

#include "local_hub/supervisor_settings.h"

namespace ravo::local_hub::testing {

void set_supervisor_settings(const SupervisorSettings& settings);
void reset_supervisor_settings();

// Short waits (a readiness wait of about 4 s, a watchdog tick of 200 ms and
// restart delays of 100-600 ms) and a 100-port range of this process's own
// below the ephemeral ports, so that parallel test binaries rarely meet.
SupervisorSettings quick_test_settings(const std::string& hub_executable_dir);

}  // namespace ravo::local_hub::testing
