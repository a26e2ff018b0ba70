/*
 * Builds the two kinds of stream message as JSON text by joining strings. Ids, states and errors
 * are quoted and escaped first, while the event is inserted as it stands, so the caller must pass
 * one complete JSON value.
 */
#include "hub_events/event_stream_payload.h"

#include <nlohmann/json.hpp>

namespace ravo::hub_events {
namespace {

std::string json_string(std::string_view text) {
  // Invalid UTF-8 becomes U+FFFD here; the default handler would throw instead.
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string event_stream_state_payload(std::string_view stream_id, std::string_view state,
                                       const std::optional<std::string>& error) {
  return "{\"kind\":\"state\",\"stream_id\":" + json_string(stream_id) +
         ",\"state\":" + json_string(state) +
         ",\"error\":" + (error ? json_string(*error) : std::string("null")) + "}";
}

std::string event_stream_event_payload(std::string_view stream_id, std::string_view event_json) {
  return "{\"kind\":\"event\",\"stream_id\":" + json_string(stream_id) +
         ",\"event\":" + std::string(event_json) + "}";
}

}  // namespace ravo::hub_events
