#include "local_ipc/local_ipc_connection.h"

#include <sys/socket.h>
#include <unistd.h>

namespace ravo::local_ipc {

LocalIpcConnection::LocalIpcConnection(int socket_fd, LocalIpcConnectionIdentity identity)
    : socket_fd_(socket_fd), identity_(std::move(identity)),
      secrets_(identity_.ipc_token, identity_.request_token) {}

LocalIpcConnection::~LocalIpcConnection() {
  if (socket_fd_ >= 0) ::close(socket_fd_);
}

void close_local_ipc_connection(LocalIpcConnection& connection) {
  if (connection.mark_closed()) return;
  {
    // Even poisoned: a close must close.
    auto [guard, poisoned] = connection.writer_mutex.lock();
    // shutdown, not close: it wakes the reader blocked in recv on its
    // duplicate, and the descriptor stays ours until the last holder goes.
    ::shutdown(connection.socket_fd(), SHUT_RDWR);
  }
  std::unordered_map<std::string, std::promise<nlohmann::json>> dropped;
  {
    auto [guard, poisoned] = connection.pending_mutex.lock();
    if (!poisoned) dropped.swap(connection.pending);
  }
  // Destroying the promises outside the lock wakes the waiters with a
  // broken promise: "disconnected".
}

std::uint64_t next_local_ipc_frame_id() {
  static std::atomic<std::uint64_t> counter{1};
  return counter.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace ravo::local_ipc
