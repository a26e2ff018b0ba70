// "local-ipc-event": what the interface hears about a node connection, a
// change of its state or one stream event of the node, and the sink that
// every connection's reader thread keeps to send it.
//
// The payload text is written by hand in its fixed member order (the event's
// `data` is appended as the compact text of its key-sorted value), and is
// handed to the pages only as a function argument, never spliced into script.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ravo::platform {
class EventEmitter;
}

namespace ravo::local_ipc {

inline constexpr std::string_view kLocalIpcEventName = "local-ipc-event";

struct LocalIpcEvent {
  std::uint64_t seq = 0;
  std::string ts;
  std::optional<std::string> task_id;  // written as null when absent
  std::string kind;
  nlohmann::json data = nlohmann::json::object();
};

struct LocalIpcStateChange {
  std::string state;
  std::optional<std::string> code;
  std::optional<std::string> reason;
};

struct LocalIpcEventPayload {
  std::string scope;
  std::string node_id;
  std::string conn_id;
  std::variant<LocalIpcStateChange, LocalIpcEvent> body;
};

// The compact JSON text: kind, scope, node_id, conn_id, then state [code]
// [reason], or event {seq, ts, task_id, kind, data}. Throws only when the
// memory runs out or `data` holds invalid UTF-8.
std::string write_local_ipc_event_payload(const LocalIpcEventPayload& payload);

// Called from reader threads and request tasks of any connection at once.
class LocalIpcEventSink {
 public:
  virtual ~LocalIpcEventSink() = default;
  // Never throws; a payload that cannot be written or sent is dropped.
  virtual void emit(const LocalIpcEventPayload& payload) noexcept = 0;
  // The last thing a connection's reader thread does; nothing of that
  // connection is emitted afterwards.
  virtual void reader_finished(const std::string& /*conn_id*/) noexcept {}
};

using SharedEventSink = std::shared_ptr<LocalIpcEventSink>;

// A sink that sends every payload to all windows through `emitter`, which
// must outlive every connection (the program's emitter lives until exit).
SharedEventSink make_window_event_sink(platform::EventEmitter& emitter);

}  // namespace ravo::local_ipc
