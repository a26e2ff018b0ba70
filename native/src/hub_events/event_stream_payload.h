// The payload of the "user-event-stream" and "network-event-stream" webview
// events, written by hand in its fixed key order.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ravo::hub_events {

inline constexpr std::string_view kUserEventStreamEvent = "user-event-stream";
inline constexpr std::string_view kNetworkEventStreamEvent = "network-event-stream";

// {"kind":"state","stream_id":…,"state":…,"error":… or null}
std::string event_stream_state_payload(std::string_view stream_id, std::string_view state,
                                       const std::optional<std::string>& error);

// {"kind":"event","stream_id":…,"event":<event_json>}
std::string event_stream_event_payload(std::string_view stream_id, std::string_view event_json);

}  // namespace ravo::hub_events
