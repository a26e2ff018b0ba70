/*
 * Opens an authenticated connection to a node over a Unix socket. `open_local_ipc_connection`
 * connects, checks the peer's user id, sends the token, validates the reply, and then builds the
 * connection object, registers it and starts its reader thread. A failed step returns an error
 * with a code and a message, and nothing is registered before the handshake has passed. Text from
 * the node that goes into an error message or the identity is first redacted with both tokens.
 */
#include "local_ipc/open_local_ipc_connection.h"

#include "common/unique_fd.h"
#include "common/uuid.h"
#include "local_ipc/frame_codec.h"
#include "local_ipc/node_frame_values.h"
#include "local_ipc/reader_thread.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace ravo::local_ipc {

namespace {

// Stays on the socket after opening, so it also limits later sends on the connection.
constexpr timeval kSendTimeout{2, 0};
constexpr timeval kHandshakeReceiveTimeout{2, 500000};
// The receive timeout limits one blocking receive, while this limits the whole handshake reply, so
// a node that sends a few bytes at a time cannot stretch the wait. Both are 2.5 s.
constexpr auto kHandshakeDeadline = std::chrono::microseconds(2'500'000);

LocalIpcError failure(std::string code, std::string message) {
  return {std::move(code), std::move(message)};
}

LocalIpcError connect_failed() {
  return failure("connect_failed", "无法连接本机 IPC socket（节点可能已重启），已回退 Hub 通道");
}

bool connect_to(int fd, const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The zeroed struct supplies the terminating NUL, so the path must be at least one byte shorter
  // than `sun_path`: with Linux's 108 bytes, 107 is the longest accepted.
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  for (;;) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
      return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

std::optional<uid_t> read_peer_uid(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return std::nullopt;
  return credentials.uid;
}

LocalIpcError local_ipc_read_channel_error() {
  return failure("io_error", "无法初始化本机 IPC 读通道");
}

LocalIpcError local_ipc_invalid_handshake_reply() {
  return failure("invalid_json", "本机 IPC 握手响应无效");
}

std::string local_ipc_auth_failed_message() { return "本机 IPC 鉴权失败"; }

// A missing `stop` discards a valid `interrupt` too, while `steer` and the attachment flag are
// optional and default to false: {"interrupt":true,"stop":false} yields true, false, false, false.
std::optional<LocalIpcCapabilities> parse_local_ipc_capabilities(const nlohmann::json& value) {
  if (!value.is_object() || value.empty()) return std::nullopt;
  const auto interrupt = bool_member(value, "interrupt");
  const auto stop = bool_member(value, "stop");
  if (!interrupt || !stop) return std::nullopt;
  LocalIpcCapabilities capabilities;
  capabilities.interrupt = *interrupt;
  capabilities.stop = *stop;
  capabilities.steer = bool_member(value, "steer").value_or(false);
  // The camelCase key wins whenever it is there, whatever its value.
  capabilities.local_attachments = member(value, "localAttachments") != nullptr
                                       ? bool_member(value, "localAttachments").value_or(false)
                                       : bool_member(value, "local_attachments").value_or(false);
  return capabilities;
}

IpcResult<std::shared_ptr<LocalIpcConnection>> open_local_ipc_connection(
    LocalIpcOpenRequest request) {
  // Close-on-exec: the local Hub and daemon children must not inherit node
  // sockets.
  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (socket.get() < 0) return connect_failed();
  // The send timeout goes on before connect: a node whose listener stopped
  // accepting would otherwise block the connect (and the command) forever.
  ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &kSendTimeout, sizeof kSendTimeout);
  if (!connect_to(socket.get(), request.endpoint.socket_path)) return connect_failed();
  ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &kHandshakeReceiveTimeout,
               sizeof kHandshakeReceiveTimeout);

  // This has to come before the handshake is written, because that frame carries the token: a
  // process of another user must not receive it.
  const std::optional<uid_t> peer = request.peer_uid(socket.get());
  if (!peer) {
    ::shutdown(socket.get(), SHUT_RDWR);
    return failure("peer_uid_check_failed", "无法校验本机 IPC 对端身份，已拒绝连接并回退 Hub 通道");
  }
  if (*peer != request.expected_uid) {
    ::shutdown(socket.get(), SHUT_RDWR);
    return failure("peer_uid_mismatch",
                   "本机 IPC 服务端用户归属校验失败，已立即断连并回退 Hub 通道");
  }

  // Key-sorted on the wire: cmd, id, node_id, token, version.
  const nlohmann::json handshake = {{"id", "auth-" + std::to_string(next_local_ipc_frame_id())},
                                    {"cmd", "auth"},
                                    {"version", 1},
                                    {"node_id", request.endpoint.node_id},
                                    {"token", request.endpoint.token}};
  if (auto written = write_local_ipc_frame(socket.get(), handshake); written.is_error()) {
    ::shutdown(socket.get(), SHUT_RDWR);
    return failure(written.error(), "发送本机 IPC 握手帧失败，已回退 Hub 通道");
  }

  std::unique_ptr<LocalIpcFrameReader> reader = new_local_ipc_frame_reader(socket.get());
  if (!reader) return local_ipc_read_channel_error();

  const FrameReadResult read =
      reader->read_until(std::chrono::steady_clock::now() + kHandshakeDeadline);
  if (read.status == FrameReadResult::Status::end_of_stream) {
    ::shutdown(socket.get(), SHUT_RDWR);
    return failure("auth_closed", "本机 IPC 握手被服务端关闭");
  }
  if (read.status == FrameReadResult::Status::failed) {
    ::shutdown(socket.get(), SHUT_RDWR);
    return failure(std::string(read.code), "本机 IPC 握手超时或帧异常");
  }
  const nlohmann::json reply = nlohmann::json::parse(read.frame, nullptr, false);
  if (reply.is_discarded()) {
    ::shutdown(socket.get(), SHUT_RDWR);
    return local_ipc_invalid_handshake_reply();
  }

  const ConnectionSecrets secrets(request.endpoint.token, request.request_token);
  // A missing `ok` compares unequal to true, so it fails like an explicit false.
  if (bool_member(reply, "ok") != std::optional<bool>(true)) {
    ::shutdown(socket.get(), SHUT_RDWR);
    // Two codes are passed on as given; another one, such as "busy", is reported as "auth_failed".
    std::string code = "auth_failed";
    if (const std::string* given = string_member(reply, "code");
        given != nullptr && (*given == "too_many_clients" || *given == "auth_timeout")) {
      code = *given;
    }
    const std::string* error = string_member(reply, "error");
    return failure(std::move(code),
                   error != nullptr ? secrets.redact(*error) : local_ipc_auth_failed_message());
  }
  if (const std::string* node_id = string_member(reply, "node_id");
      node_id == nullptr || *node_id != request.endpoint.node_id) {
    ::shutdown(socket.get(), SHUT_RDWR);
    return failure("node_id_mismatch", "本机 IPC 握手返回的 node_id 不匹配，已断开连接");
  }

  LocalIpcConnectionIdentity identity;
  if (const std::string* runtime = string_member(reply, "runtime"))
    identity.runtime = secrets.redact(*runtime);
  // Unusable capabilities do not fail the opening; they are stored as none.
  if (const nlohmann::json* capabilities = member(reply, "capabilities")) {
    identity.capabilities = parse_local_ipc_capabilities(*capabilities);
  }

  // Zero means no timeout. An idle node may stay silent for longer than 2.5 s, and with the
  // handshake limit still set a blocked receive would fail then.
  constexpr timeval kNoTimeout{0, 0};
  ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &kNoTimeout, sizeof kNoTimeout);
  ::setsockopt(reader->fd(), SOL_SOCKET, SO_RCVTIMEO, &kNoTimeout, sizeof kNoTimeout);

  auto uuid = random_uuid_v4();
  if (uuid.is_error()) {
    ::shutdown(socket.get(), SHUT_RDWR);
    return local_ipc_read_channel_error();
  }
  identity.scope = std::move(request.scope);
  identity.node_id = request.endpoint.node_id;
  identity.conn_id = "ipc-" + uuid.release_value();
  identity.ipc_token = std::move(request.endpoint.token);
  identity.request_token = std::move(request.request_token);
  // `release` hands the descriptor to the connection, so from here a failure is handled through
  // `close_local_ipc_connection` and not through `socket`.
  auto connection = std::make_shared<LocalIpcConnection>(socket.release(), std::move(identity));

  {
    // Used even when poisoned: no registry step leaves the scope or the map half-changed.
    auto [guard, poisoned] = request.registry->mutex.lock();
    // Registration must precede the reader's start: a reader that ended at once would otherwise
    // try to remove an entry that is not there yet, and the closed connection would be registered
    // afterwards and stay.
    register_local_ipc_connection(*request.registry, connection);
  }
  if (!start_local_ipc_reader_thread(connection, request.registry, std::move(reader),
                                     request.sink)) {
    // A registered connection that nobody reads would time out every
    // request: close it and report the read channel as failed.
    close_local_ipc_connection(*connection);
    remove_local_ipc_connection_unless_poisoned(*request.registry, connection->node_id(),
                                                connection->conn_id());
    return local_ipc_read_channel_error();
  }
  return connection;
}

}  // namespace ravo::local_ipc
