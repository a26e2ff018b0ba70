/*
 * Replaces the process-wide supervisor settings as a whole, so a caller changing one value starts
 * from a complete set, such as the quick one built here.
 */
#include "local_hub/testing/settings_override.h"

#include <unistd.h>

#include "local_hub/supervisor_settings_storage.h"

namespace ravo::local_hub::testing {

void set_supervisor_settings(const SupervisorSettings& settings) {
  detail::supervisor_settings_storage() = settings;
}

void reset_supervisor_settings() { detail::supervisor_settings_storage() = SupervisorSettings{}; }

SupervisorSettings quick_test_settings(const std::string& hub_executable_dir) {
  using std::chrono::milliseconds;
  SupervisorSettings s;
  s.timing.readiness_attempts = 80;
  s.timing.readiness_sleep = milliseconds(50);
  s.timing.watchdog_tick = milliseconds(200);
  s.timing.restart_delays = {milliseconds(100), milliseconds(200), milliseconds(300),
                             milliseconds(400), milliseconds(500), milliseconds(600)};
  // The last two digits of the pid pick the block: pid 12345 gives 24500-24599, and the highest
  // possible block is 29900-29999. Pids that differ by a multiple of 100 share one.
  const auto base = static_cast<std::uint16_t>(20000 + (::getpid() % 100) * 100);
  s.ports = PortRange{base, static_cast<std::uint16_t>(base + 99)};
  s.hub_executable_dir = hub_executable_dir;
  return s;
}

}  // namespace ravo::local_hub::testing
