// Requests to a node over an open connection and the blocking tasks built on
// them: the subscription that completes `connect`, and `status`, `interrupt`
// and `stop`.
#pragma once

#include "local_ipc/local_ipc_connection.h"
#include "local_ipc/local_ipc_error.h"
#include "local_ipc/local_ipc_result.h"
#include "local_ipc/open_local_ipc_connection.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace ravo::local_ipc {

inline constexpr auto kLocalIpcReplyTimeout = std::chrono::seconds(3);

// Sends `request` with a fresh "req-N" id and waits up to 3 s for the reply
// that the reader thread hands over by that id.
IpcResult<nlohmann::json> send_local_ipc_request(LocalIpcConnection& connection,
                                                 nlohmann::json request);

// Opens a connection and subscribes to its events from `after_seq`; on
// success emits the "connected" state.
LocalIpcCommandResult local_ipc_connect_and_subscribe_task(LocalIpcOpenRequest open,
                                                           std::uint64_t after_seq);

struct NodeCommand {
  enum class Kind { status, interrupt, stop };
  Kind kind = Kind::status;
  std::optional<std::string> task_id;  // interrupt and stop; trimmed before sending
};

LocalIpcCommandResult local_ipc_node_command_task(LocalIpcConnection& connection,
                                                  const NodeCommand& command);

// The request frame of a node command (without its id).
nlohmann::json node_command_frame(const NodeCommand& command);

// A node-given code passes only as a snake_case word of at most 64
// characters; anything else becomes `fallback`.
std::string node_code_or(const std::string* code, std::string_view fallback);

}  // namespace ravo::local_ipc
