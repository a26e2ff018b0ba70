/*
 * Turns JSON values into newline-ended frames on a socket and received bytes back into lines.
 * Writing serialises, checks the size and then loops over send until the whole frame is out.
 * Reading goes through FrameAssembler, which keeps unread bytes between calls, so several frames
 * from one receive come out one per read. The two reader methods differ in the receive function
 * they pass in, and that function deals with EINTR before the assembler sees a result.
 */
#include "local_ipc/frame_codec.h"

#include "common/text.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace ravo::local_ipc {

namespace {

bool is_timeout_errno(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == ETIMEDOUT; }

FrameReadResult finished_line(std::string line) {
  // Checked on the whole line, not per receive, because a multi-byte character may be split
  // between two receives.
  if (!is_valid_utf8(line)) return FrameReadResult::failure("invalid_utf8");
  return FrameReadResult::line(std::move(line));
}

}  // namespace

Result<std::string> serialize_local_ipc_frame(const nlohmann::json& value) {
  try {
    std::string text;
    text.reserve(128);
    // Throws on invalid UTF-8 inside a string: such a frame is refused,
    // never sent with replacement characters the node would misread.
    text = value.dump();
    return text;
  } catch (const nlohmann::json::exception&) {
    return Error("serialize_error");
  } catch (const std::bad_alloc&) {
    return Error("serialize_error");
  }
}

Result<void> write_local_ipc_frame(int fd, const nlohmann::json& value) {
  auto serialized = serialize_local_ipc_frame(value);
  if (!serialized) return serialized.release_error();
  std::string frame = serialized.release_value();
  // Tested before the line feed is added: a 4095-byte body passes and goes out as 4096 bytes.
  if (frame.size() > kMaxFrameBodyBytes) return Error("frame_too_large");
  frame.push_back('\n');
  std::size_t sent = 0;
  // A stream socket may take fewer bytes than offered, so the loop resumes at sent.
  while (sent < frame.size()) {
    // MSG_NOSIGNAL: a node that went away must give io_error, not SIGPIPE.
    const ssize_t n = ::send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error("io_error");
    }
    if (n == 0) return Error("io_error");
    sent += static_cast<std::size_t>(n);
  }
  return ok();
}

FrameAssembler::FrameAssembler()
    : buffer_(std::make_unique<std::array<char, kReceiveBufferBytes>>()) {}

FrameReadResult FrameAssembler::read(const ReceiveFunction& receive) {
  // Holds the part of a line gathered from earlier buffers; being a local, it is dropped when the
  // read fails.
  std::string line;
  for (;;) {
    if (position_ == length_) {
      position_ = length_ = 0;
      const ssize_t n = receive(std::span<char>(buffer_->data(), buffer_->size()));
      if (n < 0) {
        return FrameReadResult::failure(is_timeout_errno(static_cast<int>(-n)) ? "timeout"
                                                                               : "io_error");
      }
      if (n == 0) {
        if (line.empty()) return FrameReadResult::end();
        // The last, unterminated line keeps a trailing CR.
        return finished_line(std::move(line));
      }
      length_ = static_cast<std::size_t>(n);
    }
    const char* start = buffer_->data() + position_;
    const std::size_t count = length_ - position_;
    const auto* found = static_cast<const char*>(std::memchr(start, '\n', count));
    if (found != nullptr) {
      const auto n = static_cast<std::size_t>(found - start);
      // Moved past the line feed before the length test, so after an oversized line the next read
      // starts at the line behind it.
      position_ += n + 1;
      if (line.size() + n + 1 > kMaxIncomingLineBytes)
        return FrameReadResult::failure("frame_too_large");
      line.append(start, n);
      // Tested on the joined line because the CR may have come with an earlier receive.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return finished_line(std::move(line));
    }
    // Tested before copying, so the accumulator never passes the limit.
    if (line.size() + count > kMaxIncomingLineBytes)
      return FrameReadResult::failure("frame_too_large");
    line.append(start, count);
    position_ = length_;
  }
}

LocalIpcFrameReader::~LocalIpcFrameReader() {
  if (fd_ >= 0) ::close(fd_);
}

FrameReadResult LocalIpcFrameReader::read() {
  return assembler_.read([fd = fd_](std::span<char> into) -> ssize_t {
    for (;;) {
      const ssize_t n = ::recv(fd, into.data(), into.size(), 0);
      if (n >= 0) return n;
      // A signal meant for another part of the program must not end a
      // live connection.
      if (errno == EINTR) continue;
      return -errno;
    }
  });
}

FrameReadResult LocalIpcFrameReader::read_until(std::chrono::steady_clock::time_point deadline) {
  return assembler_.read([fd = fd_, deadline](std::span<char> into) -> ssize_t {
    for (;;) {
      const ssize_t n = ::recv(fd, into.data(), into.size(), 0);
      if (n >= 0) return n;
      if (errno != EINTR) return -errno;
      const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
          deadline - std::chrono::steady_clock::now());
      // Must come before the setsockopt: a zero timeval would mean no timeout at all. With 1500000
      // microseconds left, the value set is 1 s and 500000 us.
      if (left.count() <= 0) return -EAGAIN;
      timeval timeout{static_cast<time_t>(left.count() / 1000000),
                      static_cast<suseconds_t>(left.count() % 1000000)};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
  });
}

std::unique_ptr<LocalIpcFrameReader> new_local_ipc_frame_reader(int fd) {
  // Both descriptors refer to the same socket, so each can be closed on its own while a receive
  // timeout set through one also holds for the other.
  const int duplicate = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (duplicate < 0) return nullptr;
  return std::make_unique<LocalIpcFrameReader>(duplicate);
}

}  // namespace ravo::local_ipc
