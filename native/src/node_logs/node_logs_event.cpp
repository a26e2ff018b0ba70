/*
 * Builds the two JSON texts a log watch sends, new lines or an error, in ordered objects that keep
 * keys in insertion order, passes a finished text to the emitter for all targets, and supplies a
 * millisecond wall clock.
 */
#include "node_logs/node_logs_event.h"

#include "platform/api/event_emitter.h"

#include <nlohmann/json.hpp>

#include <ctime>

namespace ravo::node_logs {

namespace {

// Indent -1 gives a single line, and false keeps non-ASCII text as UTF-8. The replace handler
// writes U+FFFD for invalid UTF-8, where the default strict handler would throw.
std::string compact(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

std::string node_logs_lines_payload(const std::string& watch_id,
                                    const std::vector<std::string>& files,
                                    const std::vector<NodeLogLine>& lines, std::int64_t now_ts) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["kind"] = "lines";
  out["watch_id"] = watch_id;
  out["files"] = files;
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const NodeLogLine& line : lines) array.push_back(node_log_line_json(line));
  out["lines"] = std::move(array);
  out["now_ts"] = now_ts;
  return compact(out);
}

std::string node_logs_error_payload(const std::string& watch_id, const std::string& error) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["kind"] = "error";
  out["watch_id"] = watch_id;
  out["error"] = error;
  return compact(out);
}

Result<void> emit_local_node_logs_event(platform::EventEmitter& emitter, std::string payload) {
  return emitter.emit(kNodeLogsEventName, std::move(payload), platform::EventTarget::all());
}

std::int64_t realtime_now_ms() {
  timespec ts{};
  if (::clock_gettime(CLOCK_REALTIME, &ts) != 0 || ts.tv_sec < 0) return 0;
  // Widened before multiplying; the division drops what is below a millisecond: 5 s and 250999999
  // ns give 5250.
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace ravo::node_logs
