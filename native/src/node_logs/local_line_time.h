// The instant of a log line's wall-clock time, read in the machine's local
// time zone against the date in the log file's name.
//
// A node writes local times under a file named by its UTC-ish day, so the
// same wall time may belong to the day before or after; the rule below picks
// the instant that falls on the file's date read as a UTC day.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace ravo::node_logs {

// The earliest instant (Unix seconds) whose local wall time is `local_wall`
// (seconds since the epoch as if the wall time were UTC); none inside a
// daylight-saving gap. Uses the zone of the last tzset().
std::optional<std::int64_t> earliest_local_instant(std::int64_t local_wall);

// Milliseconds since the epoch for `day` at h:m:s local time: the candidate
// among the days before, on and after `day` that lies inside `day` as a UTC
// day, else the first candidate found, else none.
std::optional<std::int64_t> local_line_time_ms(std::chrono::sys_days day, int h, int m, int s);

}  // namespace ravo::node_logs
