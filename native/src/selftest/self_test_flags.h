// The ten packaged self-tests that a command-line flag selects, in the fixed
// order in which the entry tries them.
#pragma once

#include <array>
#include <functional>
#include <string_view>

#include "common/result.h"

namespace ravo::selftest {

struct SelfTestFlag {
  std::string_view flag;
  std::string_view runner;          // the runner's name, for diagnostics and tests
  std::string_view gate_text;       // answered when RAVO_PACKAGED_SMOKE is not "1"
  std::string_view failure_prefix;  // written before the failure text
};

inline constexpr std::size_t kSelfTestCount = 10;

inline constexpr std::array<SelfTestFlag, kSelfTestCount> kSelfTestFlags{{
    {"--smoke-local-hub", "run_local_hub_smoke", "packaged smoke requires RAVO_PACKAGED_SMOKE=1",
     "packaged local Hub smoke failed: "},
    {"--smoke-local-hub-migration", "run_migration_smoke",
     "packaged migration smoke requires RAVO_PACKAGED_SMOKE=1",
     "packaged local Hub migration smoke failed: "},
    {"--smoke-local-hub-failed-migration", "run_failed_migration_smoke",
     "packaged failed-migration smoke requires RAVO_PACKAGED_SMOKE=1",
     "packaged local Hub failed-migration smoke failed: "},
    {"--smoke-local-hub-crash-recovery", "run_crash_recovery_smoke",
     "packaged crash-recovery smoke requires RAVO_PACKAGED_SMOKE=1",
     "packaged local Hub crash-recovery smoke failed: "},
    {"--smoke-local-hub-lost-credential", "run_lost_credential_smoke",
     "packaged lost-credential smoke requires RAVO_PACKAGED_SMOKE=1",
     "packaged local Hub lost-credential smoke failed: "},
    {"--smoke-local-hub-stale-takeover", "run_stale_takeover_smoke",
     "packaged stale-hub takeover smoke requires RAVO_PACKAGED_SMOKE=1",
     "packaged local Hub stale-takeover smoke failed: "},
    {"--smoke-local-daemon-install", "run_local_daemon_smoke",
     "packaged local-daemon smoke requires RAVO_PACKAGED_SMOKE=1",
     "packaged local daemon install smoke failed: "},
    {"--smoke-local-hub-corrupt-data", "run_corrupt_data_smoke",
     "packaged corrupt-data smoke requires RAVO_PACKAGED_SMOKE=1",
     "packaged local Hub corrupt-data smoke failed: "},
    {"--smoke-multihub", "run_multihub_smoke",
     "packaged multi-Hub smoke requires RAVO_PACKAGED_SMOKE=1",
     "packaged multi-Hub smoke failed: "},
    {"--smoke-multihub-verify", "run_multihub_verify_child",
     "packaged multi-Hub cold-start verification requires RAVO_PACKAGED_SMOKE=1",
     "packaged multi-Hub cold-start verification failed: "},
}};

// A self-test runner: runs on the calling thread, returns success or one
// failure text. It never ends the process itself.
using SelfTestRunner = std::function<Result<void>()>;

// One runner per flag, in the order of kSelfTestFlags.
using SelfTestRunnerTable = std::array<SelfTestRunner, kSelfTestCount>;

// True when RAVO_PACKAGED_SMOKE is exactly the one byte "1". No trimming: a
// blank before or after it keeps the gate closed.
bool packaged_smoke_gate_open();

// The gate every runner checks first: success when open, else the flag's
// gate text.
Result<void> check_self_test_gate(std::size_t index);

}  // namespace ravo::selftest
