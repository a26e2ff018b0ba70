// The packaged self-tests, one function each. Every one starts with the gate
// and the data-root check (smoke_preflight) and answers success or exactly
// one failure text; none ends the process.
#pragma once

#include <cstddef>

#include "common/result.h"

namespace ravo::selftest {

// The gate of the flag at `index` of kSelfTestFlags, then the refusal of a
// data root that is unset, empty or relative. Runs before any file, keychain
// or socket operation.
Result<void> smoke_preflight(std::size_t index);

Result<void> run_local_hub_smoke();
Result<void> run_migration_smoke();
Result<void> run_failed_migration_smoke();
Result<void> run_crash_recovery_smoke();
Result<void> run_lost_credential_smoke();
Result<void> run_stale_takeover_smoke();
Result<void> run_corrupt_data_smoke();
Result<void> run_multihub_smoke();
Result<void> run_multihub_verify_child();

}  // namespace ravo::selftest
