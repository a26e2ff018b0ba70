// The event "local-node-logs-event": new lines of a watch, or why a watch
// could not start. It goes to every window as data (the payload is handed
// to the page as an argument, never spliced into script).
#pragma once

#include "common/result.h"
#include "node_logs/node_log_line.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ravo::platform {
class EventEmitter;
}

namespace ravo::node_logs {

inline constexpr const char* kNodeLogsEventName = "local-node-logs-event";

// {"kind":"lines","watch_id":..,"files":[..],"lines":[..],"now_ts":..}
std::string node_logs_lines_payload(const std::string& watch_id,
                                    const std::vector<std::string>& files,
                                    const std::vector<NodeLogLine>& lines, std::int64_t now_ts);
// {"kind":"error","watch_id":..,"error":..}
std::string node_logs_error_payload(const std::string& watch_id, const std::string& error);

Result<void> emit_local_node_logs_event(platform::EventEmitter& emitter, std::string payload);

// CLOCK_REALTIME as whole seconds times 1000 plus the milliseconds; 0 before 1970.
std::int64_t realtime_now_ms();

}  // namespace ravo::node_logs
