// One live connection to a local node: its identity, the socket (writes and
// the shutdown under the writer lock), the replies awaited by id (under the
// pending lock) and the closed flag. Shared by the registry, the reader
// thread and the requests in flight; the socket is closed only when the last
// holder lets go, so a descriptor number is never reused under a live user.
//
// The writer lock and the pending lock are never held together.
#pragma once

#include "common/poisonable_mutex.h"
#include "local_ipc/local_ipc_result.h"
#include "local_ipc/node_text_redaction.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <unordered_map>

namespace ravo::local_ipc {

struct LocalIpcConnectionIdentity {
  std::string scope;
  std::string node_id;
  std::string conn_id;
  std::string ipc_token;
  std::string request_token;
  std::optional<std::string> runtime;
  std::optional<LocalIpcCapabilities> capabilities;
};

class LocalIpcConnection {
 public:
  LocalIpcConnection(int socket_fd, LocalIpcConnectionIdentity identity);
  ~LocalIpcConnection();
  LocalIpcConnection(const LocalIpcConnection&) = delete;
  LocalIpcConnection& operator=(const LocalIpcConnection&) = delete;

  const std::string& scope() const { return identity_.scope; }
  const std::string& node_id() const { return identity_.node_id; }
  const std::string& conn_id() const { return identity_.conn_id; }
  const std::string& ipc_token() const { return identity_.ipc_token; }
  const std::string& request_token() const { return identity_.request_token; }
  const std::optional<std::string>& runtime() const { return identity_.runtime; }
  const std::optional<LocalIpcCapabilities>& capabilities() const { return identity_.capabilities; }
  const ConnectionSecrets& secrets() const { return secrets_; }
  // "local-ipc-" and the first 12 characters of the conn id. The OS name of
  // the reader thread is the last 12 of those (Linux allows 15 bytes).
  std::string reader_thread_name() const { return "local-ipc-" + identity_.conn_id.substr(0, 12); }

  bool is_closed() const { return closed_.load(std::memory_order_acquire); }
  // Sets the flag; true when it was already set.
  bool mark_closed() { return closed_.exchange(true); }

  PoisonableMutex writer_mutex;
  // Only under writer_mutex: frame writes and the shutdown.
  int socket_fd() const { return socket_fd_; }

  PoisonableMutex pending_mutex;
  std::unordered_map<std::string, std::promise<nlohmann::json>> pending;  // under pending_mutex

 private:
  int socket_fd_;
  LocalIpcConnectionIdentity identity_;
  ConnectionSecrets secrets_;
  std::atomic<bool> closed_{false};
};

// Closes once: sets the flag, shuts the socket down (even if the writer lock
// is poisoned), then drops every awaited reply (unless the pending lock is
// poisoned), which ends those requests with "disconnected". The reader then
// sees the end of its stream and ends without a state event.
void close_local_ipc_connection(LocalIpcConnection& connection);

// The process-wide frame id counter: 1, 2, 3, ... shared by "auth-" and
// "req-" ids.
std::uint64_t next_local_ipc_frame_id();

}  // namespace ravo::local_ipc
