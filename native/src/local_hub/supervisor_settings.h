// The supervisor's timing constants, port range and the directory in which
// `tessiva` is looked up. Production always runs with the defaults below;
// only the test fixture library (local_hub/testing) can change them, so that
// tests neither wait the full 10-60 s bounds nor collide on 9200-9299 with a
// parallel test run. No environment variable reaches these values.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ravo::local_hub {

using std::chrono::milliseconds;

struct SupervisorTiming {
  // Readiness wait: attempts and the sleep after each unsuccessful one.
  int readiness_attempts = 40;
  milliseconds readiness_sleep{250};
  // Takeover of a stale owner: liveness polls after SIGTERM, then polls for
  // the port to come free.
  int takeover_term_polls = 40;
  milliseconds takeover_term_poll_sleep{50};
  int port_release_polls = 50;
  milliseconds port_release_sleep{100};
  // terminate_hub_child: polls after SIGTERM before SIGKILL.
  int terminate_polls = 40;
  milliseconds terminate_poll_sleep{50};
  // Watchdog: the sleep before each look at the slot, and the delays before
  // each restart attempt.
  milliseconds watchdog_tick{1000};
  std::vector<milliseconds> restart_delays{milliseconds{1000},  milliseconds{2000},
                                           milliseconds{4000},  milliseconds{8000},
                                           milliseconds{16000}, milliseconds{30000}};
};

struct PortRange {
  std::uint16_t first = 9200;
  std::uint16_t last = 9299;
};

struct SupervisorSettings {
  SupervisorTiming timing;
  PortRange ports;
  // Where `tessiva` is looked up instead of beside the running executable.
  std::optional<std::string> hub_executable_dir;
};

// The settings in force (the defaults unless a test changed them before it
// started any supervisor thread).
const SupervisorSettings& supervisor_settings();

}  // namespace ravo::local_hub
