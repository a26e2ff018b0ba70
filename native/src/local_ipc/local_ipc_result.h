// The one result record of every `local_ipc_command` operation, its failure
// constructors and its JSON writer.
//
// The writer is hand-written: members in the fixed order below, absent ones
// left out (never null), `capabilities` with the camelCase key
// `localAttachments`. It runs once per status round trip, so it builds no DOM.
#pragma once

#include "local_ipc/local_ipc_error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ravo::local_ipc {

struct LocalIpcCapabilities {
  bool interrupt = false;
  bool stop = false;
  bool steer = false;
  bool local_attachments = false;
  bool operator==(const LocalIpcCapabilities&) const = default;
};

struct LocalIpcCommandResult {
  bool ok = false;
  bool matched = false;
  bool supported = true;
  std::optional<std::string> code;
  std::optional<std::string> reason;
  std::optional<std::string> error;
  std::optional<std::string> conn_id;
  std::optional<std::string> scope;
  std::optional<std::string> node_id;
  std::optional<std::string> runtime;
  std::optional<LocalIpcCapabilities> capabilities;
  std::optional<bool> subscribed;
  std::optional<std::uint64_t> replay_from_seq;
  std::optional<std::uint64_t> latest_seq;
  std::optional<std::string> state;
  std::optional<std::string> phase;
  std::optional<std::string> active_task_id;
  std::optional<std::uint64_t> last_seq;
  std::optional<bool> interrupted;
};

// The checks before a connection (node id, home, access, location):
// `matched` false.
LocalIpcCommandResult local_ipc_unmatched_failure(std::string_view code, std::string_view message);
// A refusal of the discovery checks, its message already redacted.
LocalIpcCommandResult local_ipc_discovery_failure(std::string code, std::string message);
// A blocking task that ended without a result: "internal_error", matched.
LocalIpcCommandResult local_ipc_internal_error(std::string_view message);
// A failure from the connection on: matched.
LocalIpcCommandResult local_ipc_matched_failure(LocalIpcError error);

// Compact JSON text in the record's fixed member order.
std::string write_local_ipc_result(const LocalIpcCommandResult& result);

// Appends `"key":true` / `"key":false` (no separator).
void write_optional_bool_field(std::string& out, std::string_view key, bool value);
// Appends `"capabilities":{...}`, or `"capabilities":null` for none.
void write_local_ipc_capabilities(std::string& out,
                                  const std::optional<LocalIpcCapabilities>& value);

// A JSON string literal; invalid UTF-8 becomes U+FFFD.
void append_json_string(std::string& out, std::string_view text);

}  // namespace ravo::local_ipc
