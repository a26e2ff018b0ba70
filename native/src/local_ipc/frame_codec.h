// Newline-delimited JSON frames on a node's Unix socket.
//
// Writing: a key-sorted value, compact, shorter than 4096 bytes, plus "\n".
// Reading: `FrameAssembler` turns received bytes into lines (one CR before
// the LF dropped, strict UTF-8, at most 32767 content bytes); it owns the
// 8192-byte receive buffer and is fed by a receive function, so the codec is
// tested and fuzzed without sockets. `LocalIpcFrameReader` binds it to a
// descriptor of its own.
//
// Failure codes are static snake_case texts ("frame_too_large", ...).
#pragma once

#include "common/result.h"

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ravo::local_ipc {

inline constexpr std::size_t kMaxFrameBodyBytes = 4095;
inline constexpr std::size_t kMaxIncomingLineBytes = 32768;  // with its line feed
inline constexpr std::size_t kReceiveBufferBytes = 8192;

// Serialises `value` and sends it whole with MSG_NOSIGNAL. The error text is
// the code: "serialize_error", "frame_too_large" (nothing sent) or
// "io_error" (the caller must close: part of the frame may be out).
Result<void> write_local_ipc_frame(int fd, const nlohmann::json& value);

// The compact text that would be sent, or "serialize_error".
Result<std::string> serialize_local_ipc_frame(const nlohmann::json& value);

// One receive: bytes (> 0), end of stream (0) or an errno (< 0 as -errno).
using ReceiveFunction = std::function<ssize_t(std::span<char> into)>;

struct FrameReadResult {
  enum class Status { frame, end_of_stream, failed };
  Status status = Status::failed;
  std::string frame;           // Status::frame
  std::string_view code = {};  // Status::failed

  static FrameReadResult line(std::string text) { return {Status::frame, std::move(text), {}}; }
  static FrameReadResult end() { return {Status::end_of_stream, {}, {}}; }
  static FrameReadResult failure(std::string_view code) { return {Status::failed, {}, code}; }
};

class FrameAssembler {
 public:
  FrameAssembler();

  // Reads one frame, calling `receive` only when no unread bytes are left.
  // A negative result: -EAGAIN/-EWOULDBLOCK/-ETIMEDOUT give "timeout", any
  // other "io_error" (retrying interrupted receives is the caller's).
  FrameReadResult read(const ReceiveFunction& receive);

  std::size_t unread() const { return length_ - position_; }

 private:
  std::unique_ptr<std::array<char, kReceiveBufferBytes>> buffer_;
  std::size_t position_ = 0;
  std::size_t length_ = 0;
};

// The read side of one connection: a descriptor of its own (closed with the
// reader) and its assembler. One user at a time: the handshake, then the
// connection's reader thread.
class LocalIpcFrameReader {
 public:
  explicit LocalIpcFrameReader(int owned_fd) : fd_(owned_fd) {}
  ~LocalIpcFrameReader();
  LocalIpcFrameReader(const LocalIpcFrameReader&) = delete;
  LocalIpcFrameReader& operator=(const LocalIpcFrameReader&) = delete;

  // Interrupted receives are retried; the socket's own receive timeout holds.
  FrameReadResult read();
  // The same within `deadline`: after an interrupted receive the socket's
  // receive timeout is set to what remains; nothing left is "timeout".
  FrameReadResult read_until(std::chrono::steady_clock::time_point deadline);

  int fd() const { return fd_; }

 private:
  int fd_;
  FrameAssembler assembler_;
};

// A duplicate (close-on-exec) of `fd` for reading, or none.
std::unique_ptr<LocalIpcFrameReader> new_local_ipc_frame_reader(int fd);

}  // namespace ravo::local_ipc
