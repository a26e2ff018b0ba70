// The local Hub supervisor's operations: start (or reuse, or adopt), stop
// and status. Each takes the supervisor lock itself and blocks the calling
// thread; a poisoned lock answers "local Hub supervisor lock poisoned".
//
// `secrets` is the desktop's keychain; a watchdog started by a start keeps
// using it, so it must live as long as the process.
//
// Record texts carry the local workspace's token: never log them.
#pragma once

#include <string>

#include "common/result.h"
#include "platform/api/secret_store.h"

namespace ravo::local_hub {

// The LocalHubResult text in state "running" (a supervised child, reused or
// newly spawned) or "running_external" (a healthy Hub of the pinned contract
// behind another owner's lock, adopted without a child). A failure after the
// spawn kills the child, removes the lock and restores a migration snapshot.
Result<std::string> ensure_local_hub_running(platform::SecretStore& secrets);

// Stops the supervised child (SIGTERM, then SIGKILL) and removes the lock.
// Nothing supervised (also after an adoption) is success.
Result<void> stop_local_hub();

// The LocalHubResult text of the moment, without a session; starts, creates
// and probes nothing.
Result<std::string> local_hub_status();

// The body of the watchdog thread of one spawn.
void local_hub_watchdog_thread(std::string supervision_id, platform::SecretStore* secrets);

}  // namespace ravo::local_hub
