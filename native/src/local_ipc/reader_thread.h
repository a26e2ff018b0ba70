// The reader of one connection: turns the node's event frames into
// "local-ipc-event" payloads, hands replies to the requests waiting for
// them, and at the end unregisters the connection and, when the node went
// away by itself, reports it "disconnected".
#pragma once

#include "local_ipc/frame_codec.h"
#include "local_ipc/local_ipc_connection.h"
#include "local_ipc/local_ipc_events.h"
#include "local_ipc/local_ipc_registry.h"

#include <memory>
#include <optional>
#include <string_view>

namespace ravo::local_ipc {

// The thread body; owns what it is given until it ends.
void local_ipc_reader_thread(std::shared_ptr<LocalIpcConnection> connection,
                             std::shared_ptr<LocalIpcRegistry> registry,
                             std::unique_ptr<LocalIpcFrameReader> reader, SharedEventSink sink);

// Starts the body on a detached thread. False when no thread could be made.
bool start_local_ipc_reader_thread(const std::shared_ptr<LocalIpcConnection>& connection,
                                   const std::shared_ptr<LocalIpcRegistry>& registry,
                                   std::unique_ptr<LocalIpcFrameReader> reader,
                                   const SharedEventSink& sink);

// The event of an event frame (`type` "event" and one of the nine kinds),
// or none for any other frame.
std::optional<LocalIpcEvent> read_local_ipc_event(const nlohmann::json& frame,
                                                  const ConnectionSecrets& secrets);

// One received line as the reader sees it: the payload text it would emit
// for an event frame, or none (a reply, an unusable frame). Used by the
// fuzz target.
std::optional<std::string> event_line_to_payload_text(std::string_view line,
                                                      const ConnectionSecrets& secrets);

}  // namespace ravo::local_ipc
