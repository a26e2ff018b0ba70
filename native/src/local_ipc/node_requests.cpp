#include "local_ipc/node_requests.h"

#include "common/text.h"
#include "local_ipc/frame_codec.h"
#include "local_ipc/node_frame_values.h"

#include <future>
#include <thread>

namespace ravo::local_ipc {

namespace {

LocalIpcError disconnected() { return {"disconnected", "本机 IPC 连接已断开，已回退 Hub 通道"}; }

void drop_pending(LocalIpcConnection& connection, const std::string& id) {
  std::optional<std::promise<nlohmann::json>> dropped;
  auto [guard, poisoned] = connection.pending_mutex.lock();  // even poisoned: entries move whole
  if (auto it = connection.pending.find(id); it != connection.pending.end()) {
    dropped.emplace(std::move(it->second));
    connection.pending.erase(it);
  }
}

// A reply takes tens of microseconds: spin briefly before sleeping so that
// the requester is not put to sleep and woken for every round trip.
std::future_status wait_for_reply(std::future<nlohmann::json>& reply,
                                  std::chrono::steady_clock::time_point deadline) {
  const auto spin_until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
  while (std::chrono::steady_clock::now() < spin_until) {
    if (reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
      return std::future_status::ready;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  return reply.wait_until(deadline);
}

LocalIpcCommandResult connection_result(const LocalIpcConnection& connection) {
  LocalIpcCommandResult result;
  result.ok = true;
  result.matched = true;
  result.conn_id = connection.conn_id();
  result.scope = connection.scope();
  result.node_id = connection.node_id();
  return result;
}

std::optional<std::string> redacted_member(const nlohmann::json& reply, std::string_view key,
                                           const ConnectionSecrets& secrets) {
  const std::string* text = string_member(reply, key);
  if (text == nullptr) return std::nullopt;
  return secrets.redact(*text);
}

LocalIpcError refusal(const nlohmann::json& reply, std::string_view fallback_code,
                      std::string_view fallback_message, const ConnectionSecrets& secrets) {
  const std::string* error = string_member(reply, "error");
  return {node_code_or(string_member(reply, "code"), fallback_code),
          error != nullptr ? secrets.redact(*error) : std::string(fallback_message)};
}

}  // namespace

std::string node_code_or(const std::string* code, std::string_view fallback) {
  if (code == nullptr || code->empty() || code->size() > 64) return std::string(fallback);
  for (const char c : *code) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
      return std::string(fallback);
  }
  return *code;
}

IpcResult<nlohmann::json> send_local_ipc_request(LocalIpcConnection& connection,
                                                 nlohmann::json request) {
  if (connection.is_closed()) return disconnected();
  const std::string id = "req-" + std::to_string(next_local_ipc_frame_id());
  request["id"] = id;
  std::promise<nlohmann::json> channel;
  std::future<nlohmann::json> reply = channel.get_future();
  {
    auto [guard, poisoned] = connection.pending_mutex.lock();  // even poisoned: entries move whole
    if (connection.is_closed()) return disconnected();
    connection.pending.insert_or_assign(id, std::move(channel));
  }
  Result<void> written = ok();
  {
    // Poisoned or not: a frame is made whole before its first byte goes out, so an unwound
    // write sent nothing.
    auto [guard, poisoned] = connection.writer_mutex.lock();
    written = write_local_ipc_frame(connection.socket_fd(), request);
  }
  if (written.is_error()) {
    drop_pending(connection, id);
    close_local_ipc_connection(connection);
    return LocalIpcError{written.error(), "写入本机 IPC 失败，已回退 Hub 通道"};
  }
  if (wait_for_reply(reply, std::chrono::steady_clock::now() + kLocalIpcReplyTimeout) !=
      std::future_status::ready) {
    drop_pending(connection, id);
    // A reply handed over between the deadline and the removal still counts;
    // the removal itself breaks the promise, which is the timeout.
    try {
      if (reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready) return reply.get();
    } catch (const std::future_error&) {
    }
    return LocalIpcError{"timeout", "本机 IPC 响应超时，已回退 Hub 通道"};
  }
  try {
    return reply.get();
  } catch (const std::future_error&) {
    return disconnected();  // the pending map was cleared: closed or ended
  }
}

LocalIpcCommandResult local_ipc_connect_and_subscribe_task(LocalIpcOpenRequest open,
                                                           std::uint64_t after_seq) {
  const std::shared_ptr<LocalIpcRegistry> registry = open.registry;
  const SharedEventSink sink = open.sink;
  auto opened = open_local_ipc_connection(std::move(open));
  if (const LocalIpcError* error = ipc_error(opened)) return local_ipc_matched_failure(*error);
  const std::shared_ptr<LocalIpcConnection> connection = std::get<0>(std::move(opened));

  auto give_up = [&](LocalIpcError error) {
    close_local_ipc_connection(*connection);
    remove_local_ipc_connection_unless_poisoned(*registry, connection->node_id(),
                                                connection->conn_id());
    return local_ipc_matched_failure(std::move(error));
  };

  auto replied =
      send_local_ipc_request(*connection, {{"cmd", "subscribe"}, {"after_seq", after_seq}});
  if (const LocalIpcError* error = ipc_error(replied)) return give_up(*error);
  const nlohmann::json& reply = std::get<0>(replied);
  if (bool_member(reply, "ok") != std::optional<bool>(true)) {
    return give_up(
        refusal(reply, "subscribe_failed", "订阅本机 IPC 过程流失败", connection->secrets()));
  }
  LocalIpcCommandResult result = connection_result(*connection);
  result.runtime = connection->runtime();
  result.capabilities = connection->capabilities();
  result.subscribed = bool_member(reply, "subscribed").value_or(true);
  result.replay_from_seq = u64_member(reply, "replay_from_seq");
  result.latest_seq = u64_member(reply, "latest_seq");
  sink->emit(LocalIpcEventPayload{connection->scope(), connection->node_id(), connection->conn_id(),
                                  LocalIpcStateChange{"connected", std::nullopt, std::nullopt}});
  return result;
}

nlohmann::json node_command_frame(const NodeCommand& command) {
  switch (command.kind) {
    case NodeCommand::Kind::status: return {{"cmd", "status"}};
    case NodeCommand::Kind::interrupt:
    case NodeCommand::Kind::stop: {
      nlohmann::json frame = {
          {"cmd", command.kind == NodeCommand::Kind::stop ? "stop" : "interrupt"}};
      if (command.task_id) {
        const std::string_view task_id = trim_white_space(*command.task_id);
        if (!task_id.empty()) frame["task_id"] = std::string(task_id);
      }
      return frame;
    }
  }
  return {};
}

LocalIpcCommandResult local_ipc_node_command_task(LocalIpcConnection& connection,
                                                  const NodeCommand& command) {
  auto replied = send_local_ipc_request(connection, node_command_frame(command));
  if (const LocalIpcError* error = ipc_error(replied)) return local_ipc_matched_failure(*error);
  const nlohmann::json& reply = std::get<0>(replied);
  const ConnectionSecrets& secrets = connection.secrets();
  LocalIpcCommandResult result = connection_result(connection);
  if (command.kind == NodeCommand::Kind::status) {
    if (bool_member(reply, "ok") != std::optional<bool>(true)) {
      return local_ipc_matched_failure(
          refusal(reply, "status_failed", "查询本机 IPC 状态失败", secrets));
    }
    result.state = redacted_member(reply, "state", secrets);
    result.phase = redacted_member(reply, "phase", secrets);
    result.active_task_id = redacted_member(reply, "active_task_id", secrets);
    result.last_seq = u64_member(reply, "last_seq");
    return result;
  }
  result.ok = bool_member(reply, "ok").value_or(false);
  result.interrupted = bool_member(reply, "interrupted").value_or(false);
  result.code = redacted_member(reply, "code", secrets);
  result.reason = redacted_member(reply, "reason", secrets);
  result.error = redacted_member(reply, "error", secrets);
  return result;
}

}  // namespace ravo::local_ipc
