#include "local_ipc/local_ipc_events.h"

#include "local_ipc/local_ipc_result.h"
#include "platform/api/event_emitter.h"

#include <fmt/format.h>

namespace ravo::local_ipc {

namespace {

void text_member(std::string& out, std::string_view key, std::string_view value) {
  out += ',';
  append_json_string(out, key);
  out += ':';
  append_json_string(out, value);
}

class WindowEventSink final : public LocalIpcEventSink {
 public:
  explicit WindowEventSink(platform::EventEmitter& emitter) : emitter_(emitter) {}

  void emit(const LocalIpcEventPayload& payload) noexcept override {
    try {
      std::string text = write_local_ipc_event_payload(payload);
      // A failure to queue is dropped: the reader goes on with its stream.
      (void)emitter_.emit(std::string(kLocalIpcEventName), std::move(text),
                          platform::EventTarget::all());
    } catch (...) {
    }
  }

 private:
  platform::EventEmitter& emitter_;
};

}  // namespace

std::string write_local_ipc_event_payload(const LocalIpcEventPayload& payload) {
  std::string out;
  out.reserve(256);
  const bool is_event = std::holds_alternative<LocalIpcEvent>(payload.body);
  out += is_event ? R"({"kind":"event")" : R"({"kind":"state")";
  text_member(out, "scope", payload.scope);
  text_member(out, "node_id", payload.node_id);
  text_member(out, "conn_id", payload.conn_id);
  if (const auto* event = std::get_if<LocalIpcEvent>(&payload.body)) {
    fmt::format_to(std::back_inserter(out), R"(,"event":{{"seq":{})", event->seq);
    text_member(out, "ts", event->ts);
    if (event->task_id) {
      text_member(out, "task_id", *event->task_id);
    } else {
      out += R"(,"task_id":null)";
    }
    text_member(out, "kind", event->kind);
    out += R"(,"data":)";
    out += event->data.dump();
    out += '}';
  } else {
    const auto& change = std::get<LocalIpcStateChange>(payload.body);
    text_member(out, "state", change.state);
    if (change.code) text_member(out, "code", *change.code);
    if (change.reason) text_member(out, "reason", *change.reason);
  }
  out += '}';
  return out;
}

SharedEventSink make_window_event_sink(platform::EventEmitter& emitter) {
  return std::make_shared<WindowEventSink>(emitter);
}

}  // namespace ravo::local_ipc
