// Taking over from a Hub left behind by an earlier run that does not meet
// the contract (an older version after an upgrade).
#pragma once

#include <cstdint>

#include "common/result.h"

namespace ravo::local_hub {

// Before any signal: the process is ours (same effective uid), not a zombie,
// runs an executable named `tessiva` (" (deleted)" stripped: an old Hub whose
// file an upgrade replaced is exactly the case) and listens on 127.0.0.1 or
// 0.0.0.0 at `port`. A recorded pid alone may by now name any process of the
// user; signalling it on trust could end an unrelated program.
bool is_owning_hub_process(std::int64_t pid, std::uint16_t port);

// SIGTERM, polls for its end, SIGKILL when it stays, then polls until the
// port can be bound: "stale local Hub process {} did not release port {}
// after being stopped".
Result<void> stop_stale_hub_process(std::int64_t pid, std::uint16_t port);

}  // namespace ravo::local_hub
