// The pooled fetch reply head: collecting the reply headers from libcurl and
// writing the JSON head in front of the body.
//   BM_WriteResponseHead/{5,10}  write_response_head alone, with a typical
//                                Hub JSON reply's headers
//   BM_RelayReply/{5,10}         execute_pooled_fetch against a loopback
//                                HTTP/1.1 server sending those headers (the
//                                second set with interleaved set-cookie);
//                                dominated by the loopback round trip, so
//                                read it under callgrind:
//     valgrind --tool=callgrind
//       --toggle-collect='ravo::hub_http::HttpExchange::capture_final_head()'
//       bench_reply_head --benchmark_filter=BM_RelayReply
#include "hub_http/hub_http_client.h"
#include "hub_http/pooled_fetch_frame.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace ravo::hub_http;

const HeaderPairs& typical_headers(int count) {
  static const HeaderPairs five = {
      {"content-type", "application/json; charset=utf-8"},
      {"content-length", "64"},
      {"date", "Thu, 31 Dec 2026 14:00:00 GMT"},
      {"cache-control", "no-store"},
      {"x-request-id", "7f3c2a9e-4b1d-4c8e-9a6f-2d5e8b1c0a47"},
  };
  static const HeaderPairs ten = [] {
    HeaderPairs h = five;
    h.insert(h.end(), {{"server", "hub/0.9.0"},
                       {"vary", "Accept-Encoding"},
                       {"set-cookie", "session=4b1d4c8e9a6f; Path=/; HttpOnly"},
                       {"set-cookie", "theme=dark; Path=/"},
                       {"strict-transport-security", "max-age=31536000"}});
    return h;
  }();
  return count == 5 ? five : ten;
}

void BM_WriteResponseHead(benchmark::State& state) {
  const HeaderPairs& headers = typical_headers(static_cast<int>(state.range(0)));
  std::string out;
  for (auto _ : state) {
    out.clear();
    write_response_head(out, 200, "http://127.0.0.1:40000/api/v1/items?page=2", headers);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_WriteResponseHead)->Arg(5)->Arg(10);

// The same reply on every request of a keep-alive connection.
class ReplyServer {
 public:
  explicit ReplyServer(std::string reply) : reply_(std::move(reply)) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    ::listen(listen_fd_, 16);
    socklen_t len = sizeof(addr);
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    std::thread([this] {
      while (true) {
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        std::thread([this, fd] { serve(fd); }).detach();
      }
    }).detach();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/v1/items"; }

 private:
  void serve(int fd) {
    std::string buffer;
    char chunk[4096];
    while (true) {
      size_t end;
      while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got <= 0) return (void)::close(fd);
        buffer.append(chunk, static_cast<size_t>(got));
      }
      buffer.erase(0, end + 4);
      if (::send(fd, reply_.data(), reply_.size(), MSG_NOSIGNAL) !=
          static_cast<ssize_t>(reply_.size())) {
        return (void)::close(fd);
      }
    }
  }

  std::string reply_;
  int listen_fd_ = -1;
  int port_ = 0;
};

ReplyServer& reply_server(int count) {
  static std::string body(64, 'b');
  static std::string common =
      "HTTP/1.1 200 OK\r\n"
      "Content-Type: application/json; charset=utf-8\r\n"
      "Content-Length: 64\r\n"
      "Date: Thu, 31 Dec 2026 14:00:00 GMT\r\n"
      "Cache-Control: no-store\r\n"
      "X-Request-Id: 7f3c2a9e-4b1d-4c8e-9a6f-2d5e8b1c0a47\r\n";
  static ReplyServer& five = *new ReplyServer(common + "\r\n" + body);
  static ReplyServer& ten = *new ReplyServer(
      common +
      "Server: hub/0.9.0\r\n"
      "Set-Cookie: session=4b1d4c8e9a6f; Path=/; HttpOnly\r\n"
      "Vary: Accept-Encoding\r\n"
      "Set-Cookie: theme=dark; Path=/\r\n"
      "Strict-Transport-Security: max-age=31536000\r\n"
      "\r\n" +
      body);
  return count == 5 ? five : ten;
}

void BM_RelayReply(benchmark::State& state) {
  static auto& client = *new std::shared_ptr<HubHttpClient>(
      HubHttpClient::build(HubHttpClientConfig{}).value());
  std::string frame = encode_pooled_fetch_frame(
      R"({"url":")" + reply_server(static_cast<int>(state.range(0))).url() +
          R"(","method":"GET","headers":[]})",
      {});
  std::mutex mutex;
  std::condition_variable cv;
  for (auto _ : state) {
    bool done = false;
    ravo::Result<std::string> answer = ravo::Error("no answer");
    client->execute_pooled_fetch(decode_request_frame(frame).value(),
                                 [&](ravo::Result<std::string> r) {
                                   {
                                     std::lock_guard lock(mutex);
                                     answer = std::move(r);
                                     done = true;
                                   }
                                   cv.notify_one();
                                 });
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return done; });
    if (!answer.ok()) {
      state.SkipWithError("relay request failed");
      break;
    }
  }
}
BENCHMARK(BM_RelayReply)->Arg(5)->Arg(10);

}  // namespace

BENCHMARK_MAIN();
