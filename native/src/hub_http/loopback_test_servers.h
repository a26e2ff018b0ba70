// Loopback servers for the HTTP tests (header-only, test binaries only): a
// cpp-httplib server on an ephemeral port and a raw TCP server that writes
// scripted bytes, for replies no well-behaved server sends.
#pragma once

#include <httplib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace ravo::hub_http::testing {

// cpp-httplib writes without MSG_NOSIGNAL, and a scripted server may write to
// a client that has gone: a client closing first must give these servers
// EPIPE, not end the test process (the program ignores SIGPIPE the same way).
inline void ignore_sigpipe() { ::signal(SIGPIPE, SIG_IGN); }

class LoopbackHttpServer {
 public:
  LoopbackHttpServer() {
    ignore_sigpipe();
    server_.set_socket_options([](socket_t fd) {
      int yes = 1;
      ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    // Reuse tests need more than cpp-httplib's 5 requests per connection.
    server_.set_keep_alive_max_count(100000);
    server_.set_keep_alive_timeout(30);
  }
  ~LoopbackHttpServer() { stop(); }

  httplib::Server& server() { return server_; }

  void start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void stop() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return port_; }
  std::string url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

inline int listen_loopback(int backlog, int* port_out) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  ::listen(fd, backlog);
  socklen_t len = sizeof(addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  *port_out = ntohs(addr.sin_port);
  return fd;
}

// A port that refuses connections for as long as this object lives: bound
// but not listening. Binding and closing at once would free the port for the
// next ephemeral bind (another test's server) and for the source port of a
// connect to it, which on loopback then connects to itself.
class ClosedLoopbackPort {
 public:
  ClosedLoopbackPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~ClosedLoopbackPort() { ::close(fd_); }
  ClosedLoopbackPort(const ClosedLoopbackPort&) = delete;
  ClosedLoopbackPort& operator=(const ClosedLoopbackPort&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Accepts connections and hands each to `script` (reads the request head,
// writes what it likes). Counts the connections accepted.
class RawTcpServer {
 public:
  using Script = std::function<void(int fd)>;
  explicit RawTcpServer(Script script, int backlog = 16) : script_(std::move(script)) {
    ignore_sigpipe();
    listen_fd_ = listen_loopback(backlog, &port_);
  }
  ~RawTcpServer() { stop(); }

  void start() {
    thread_ = std::thread([this] {
      while (!stopping_) {
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) break;
        if (stopping_) {
          ::close(fd);
          break;
        }
        ++accepted_;
        script_(fd);
        ::close(fd);
      }
    });
  }
  void stop() {
    if (listen_fd_ < 0) return;
    stopping_ = true;
    ::shutdown(listen_fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(listen_fd_);
    listen_fd_ = -1;
  }
  int port() const { return port_; }
  int accepted() const { return accepted_; }
  std::string url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }

  // Reads until the blank line that ends the request head.
  static std::string read_head(int fd) {
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && ::read(fd, &c, 1) == 1) head.push_back(c);
    return head;
  }
  static void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::write(fd, bytes.data(), bytes.size());
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }
  // Closes with RST instead of FIN.
  static void reset(int fd) {
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
  }

 private:
  Script script_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
};

}  // namespace ravo::hub_http::testing
