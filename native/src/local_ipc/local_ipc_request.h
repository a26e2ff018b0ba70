// The argument `req` of `local_ipc_command`: one of six operations, tagged by
// `op`, as an object or as an array [op, fields...] in declaration order.
//
//   auto request = read_local_ipc_request(req_node);
//   // "missing field `token`", "unknown variant `Connect`, expected one of ..."
//
// The reader does not trim: the operations do.
#pragma once

#include "common/json/node.h"
#include "common/json/record_table.h"
#include "common/json/tagged_table.h"
#include "common/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace ravo::local_ipc {

struct ConnectRequest {
  std::string node_id;
  std::string server_url;
  std::string token;
  std::optional<std::string> network_id;
  std::optional<std::uint64_t> after_seq;
};

struct StatusRequest {
  std::string node_id;
  std::string server_url;
  std::string token;
  std::optional<std::string> network_id;
};

// Interrupt and stop share their fields.
struct TaskControlRequest {
  std::string node_id;
  std::string server_url;
  std::string token;
  std::optional<std::string> network_id;
  std::optional<std::string> task_id;
};
struct InterruptRequest : TaskControlRequest {};
struct StopRequest : TaskControlRequest {};

struct DisconnectRequest {
  std::string node_id;
};

struct ClearScopeRequest {
  std::optional<std::string> scope;
};

using LocalIpcRequest = std::variant<ConnectRequest, StatusRequest, InterruptRequest, StopRequest,
                                     DisconnectRequest, ClearScopeRequest>;

const json::RecordSpec<ConnectRequest>& json_spec(json::Tag<ConnectRequest>);
const json::RecordSpec<StatusRequest>& json_spec(json::Tag<StatusRequest>);
const json::RecordSpec<InterruptRequest>& json_spec(json::Tag<InterruptRequest>);
const json::RecordSpec<StopRequest>& json_spec(json::Tag<StopRequest>);
const json::RecordSpec<DisconnectRequest>& json_spec(json::Tag<DisconnectRequest>);
const json::RecordSpec<ClearScopeRequest>& json_spec(json::Tag<ClearScopeRequest>);
const json::TaggedSpec<LocalIpcRequest>& json_spec(json::Tag<LocalIpcRequest>);

// The reader's error text, without position (command arguments carry none).
Result<LocalIpcRequest> read_local_ipc_request(const json::Node& req);

}  // namespace ravo::local_ipc
