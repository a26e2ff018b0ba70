/*
 * Runs one connection's receive loop on a detached thread. A frame that parses to a non-empty
 * object is first tried as an event, which goes redacted to the sink; otherwise its id is looked
 * up in the connection's `pending` map and the promise stored there receives the frame. When the
 * loop ends, the thread marks the connection closed, drops the remaining promises, unregisters it,
 * reports a disconnect if the program did not close it, and last tells the sink that the reader
 * has finished.
 */
#include "local_ipc/reader_thread.h"

#include "common/text.h"
#include "local_ipc/attachment_filter.h"
#include "local_ipc/node_frame_values.h"

#include <fmt/format.h>
#include <pthread.h>

#include <array>
#include <system_error>
#include <thread>

namespace ravo::local_ipc {

namespace {

constexpr std::array<std::string_view, 9> kEventKinds = {
    "phase",  "thinking",   "tool_start", "tool_end",      "text_delta",
    "stdout", "turn_state", "dropped",    "task_completed"};

bool is_event_kind(std::string_view kind) {
  for (std::string_view known : kEventKinds) {
    if (kind == known) return true;
  }
  return false;
}

// The promise is moved out and its entry erased under the lock, so a second reply with the same id
// finds nothing. It is fulfilled after the unlock, so the woken request does not meet a mutex held
// here.
void hand_over_reply(LocalIpcConnection& connection, const std::string& id, nlohmann::json frame) {
  std::optional<std::promise<nlohmann::json>> waiting;
  {
    auto [guard, poisoned] = connection.pending_mutex.lock();  // even poisoned: entries move whole
    auto it = connection.pending.find(id);
    if (it == connection.pending.end()) return;  // nobody waits (any more)
    waiting.emplace(std::move(it->second));
    connection.pending.erase(it);
  }
  // An exception leaving the thread would end the process, so a promise that cannot take a value
  // is skipped.
  try {
    waiting->set_value(std::move(frame));
  } catch (const std::future_error&) {
  }
}

}  // namespace

std::optional<LocalIpcEvent> read_local_ipc_event(const nlohmann::json& frame,
                                                  const ConnectionSecrets& secrets) {
  const std::string* type = string_member(frame, "type");
  const std::string* kind = string_member(frame, "kind");
  if (type == nullptr || *type != "event" || kind == nullptr || !is_event_kind(*kind))
    return std::nullopt;
  LocalIpcEvent event;
  event.seq = u64_member(frame, "seq").value_or(0);
  if (const std::string* ts = string_member(frame, "ts")) event.ts = secrets.redact(*ts);
  if (const std::string* task_id = string_member(frame, "task_id"))
    event.task_id = secrets.redact(*task_id);
  event.kind = *kind;
  const nlohmann::json* data = member(frame, "data");
  if (data != nullptr && data->is_object()) {
    event.data = *kind == "task_completed" ? filter_task_completed_payload(*data, secrets)
                                           : secrets.redact_json(*data);
  }
  return event;
}

// Follows the reader loop's steps for one line, with literal names for scope, node and connection,
// so a change to the parsing there belongs here too.
std::optional<std::string> event_line_to_payload_text(std::string_view line,
                                                      const ConnectionSecrets& secrets) {
  const std::string_view trimmed = trim_white_space(line);
  if (trimmed.empty()) return std::nullopt;
  const nlohmann::json frame = nlohmann::json::parse(trimmed, nullptr, false);
  if (frame.is_discarded() || !frame.is_object() || frame.empty()) return std::nullopt;
  auto event = read_local_ipc_event(frame, secrets);
  if (!event) return std::nullopt;
  return write_local_ipc_event_payload(
      LocalIpcEventPayload{"scope", "node", "conn", std::move(*event)});
}

void local_ipc_reader_thread(std::shared_ptr<LocalIpcConnection> connection,
                             std::shared_ptr<LocalIpcRegistry> registry,
                             std::unique_ptr<LocalIpcFrameReader> reader, SharedEventSink sink) {
  std::string end_code;
  std::optional<std::string> end_reason;
  while (!connection->is_closed()) {
    FrameReadResult read = reader->read();
    if (read.status == FrameReadResult::Status::end_of_stream) {
      end_code = "eof";
      break;
    }
    if (read.status == FrameReadResult::Status::failed) {
      end_code = std::string(read.code);
      end_reason = fmt::format("本机 IPC 读通道中断（{}）", read.code);
      break;
    }
    const std::string_view line = trim_white_space(read.frame);
    if (line.empty()) continue;
    nlohmann::json frame = nlohmann::json::parse(line, nullptr, false);
    if (frame.is_discarded() || !frame.is_object() || frame.empty()) continue;
    if (auto event = read_local_ipc_event(frame, connection->secrets())) {
      sink->emit(LocalIpcEventPayload{connection->scope(), connection->node_id(),
                                      connection->conn_id(), std::move(*event)});
      continue;
    }
    if (const std::string* id = string_member(frame, "id")) {
      // `id` points into `frame`, which is moved in the same call, so the key needs its own copy.
      const std::string key = *id;
      hand_over_reply(*connection, key, std::move(frame));
    }
  }

  const bool closed_by_program = connection->mark_closed();
  {
    // Declared outside the locked block so that the promises are destroyed after the unlock.
    // Destroying an unfulfilled promise makes its future ready with a broken_promise error, so a
    // waiting request wakes at once, not after its timeout.
    std::unordered_map<std::string, std::promise<nlohmann::json>> dropped;
    {
      auto [guard, poisoned] = connection->pending_mutex.lock();
      if (!poisoned) dropped.swap(connection->pending);
    }
  }
  remove_local_ipc_connection_unless_poisoned(*registry, connection->node_id(),
                                              connection->conn_id());
  if (!closed_by_program && !end_code.empty()) {
    sink->emit(LocalIpcEventPayload{connection->scope(), connection->node_id(),
                                    connection->conn_id(),
                                    LocalIpcStateChange{"disconnected", end_code, end_reason}});
  }
  // Copied before `connection` is released. The references go first, so when `reader_finished` is
  // called this function no longer holds the connection, the registry or the reader.
  const std::string conn_id = connection->conn_id();
  reader.reset();  // closes the read duplicate
  connection.reset();
  registry.reset();
  sink->reader_finished(conn_id);
}

// The reader is used up even on false: it was moved into the closure, which is destroyed when the
// thread cannot be made. The connection and registry are captured as copied pointers, so the
// caller can still close and unregister.
bool start_local_ipc_reader_thread(const std::shared_ptr<LocalIpcConnection>& connection,
                                   const std::shared_ptr<LocalIpcRegistry>& registry,
                                   std::unique_ptr<LocalIpcFrameReader> reader,
                                   const SharedEventSink& sink) {
  try {
    std::thread thread([connection = connection, registry = registry, sink = sink,
                        owned = std::move(reader)]() mutable {
      // Linux names are at most 15 bytes: "ipc-" and 8 hex digits.
      ::pthread_setname_np(::pthread_self(), connection->conn_id().substr(0, 12).c_str());
      local_ipc_reader_thread(std::move(connection), std::move(registry), std::move(owned),
                              std::move(sink));
    });
    thread.detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace ravo::local_ipc
