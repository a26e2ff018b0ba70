// The program's wiring of the node-log command: the profile registry's
// credentials, the shared grant cache and Hub client, the shared watch
// registry and authorized-node cache, inotify and the system clock.
#pragma once

#include "node_logs/read_node_log.h"

namespace ravo::platform {
class EventEmitter;
class SecretStore;
}  // namespace ravo::platform

namespace ravo::node_logs {

// Both references must outlive every watch (the application's services do).
NodeLogContext node_log_context(platform::SecretStore& secrets, platform::EventEmitter& emitter);

}  // namespace ravo::node_logs
