// The pooled fetch relay against plain libcurl on the same loopback server:
//   BM_Relay       execute_pooled_fetch with a prebuilt frame, waiting for
//                  its completion (two thread hand-offs per request)
//   BM_ReusedEasy  one easy handle reused for every request (same options)
//   BM_FreshEasy   a new easy handle, and so a new connection, per request
// Pairs in bench/pairs.txt give the ratios; the program also prints the
// connections the relay opened for its sequential requests.
#include "hub_http/hub_http_client.h"
#include "hub_http/pooled_fetch_frame.h"

#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

using namespace ravo::hub_http;

// A minimal keep-alive HTTP/1.1 server: every request gets the same 1000-byte
// reply, on as many connections as clients open.
class BenchServer {
 public:
  BenchServer() {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    ::listen(listen_fd_, 128);
    socklen_t len = sizeof(addr);
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    reply_ = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 1000\r\n\r\n" +
             std::string(1000, 'b');
    std::thread([this] {
      while (true) {
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        std::thread([this, fd] { serve(fd); }).detach();
      }
    }).detach();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/blob"; }

 private:
  void serve(int fd) {
    std::string buffer;
    char chunk[4096];
    while (true) {
      size_t end;
      while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) {
          ::close(fd);
          return;
        }
        buffer.append(chunk, static_cast<size_t>(n));
      }
      buffer.erase(0, end + 4);
      if (::write(fd, reply_.data(), reply_.size()) != static_cast<ssize_t>(reply_.size())) {
        ::close(fd);
        return;
      }
    }
  }

  int listen_fd_ = -1;
  int port_ = 0;
  std::string reply_;
};

BenchServer& server() {
  static BenchServer& s = *new BenchServer();
  return s;
}

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

void set_plain_options(CURL* easy, const std::string& url) {
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &discard);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, kHubUserAgent);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 300000L);
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
}

void BM_FreshEasy(benchmark::State& state) {
  std::string url = server().url();
  for (auto _ : state) {
    CURL* easy = curl_easy_init();
    set_plain_options(easy, url);
    if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("request failed");
    curl_easy_cleanup(easy);
  }
}

void BM_ReusedEasy(benchmark::State& state) {
  std::string url = server().url();
  CURL* easy = curl_easy_init();
  set_plain_options(easy, url);
  long connects = 0;
  for (auto _ : state) {
    if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("request failed");
    long n = 0;
    curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &n);
    connects += n;
  }
  curl_easy_cleanup(easy);
  state.counters["connects"] = static_cast<double>(connects);
}

std::shared_ptr<HubHttpClient>& relay_client() {
  static auto& client = *new std::shared_ptr<HubHttpClient>(
      HubHttpClient::build(default_hub_http_client_config()).value());
  return client;
}

void BM_Relay(benchmark::State& state) {
  auto& client = relay_client();
  std::string frame = encode_pooled_fetch_frame(
      R"({"url":")" + server().url() + R"(","method":"GET","headers":[]})", {});
  std::mutex mutex;
  std::condition_variable cv;
  long before = client->connections_opened();
  for (auto _ : state) {
    auto request = decode_request_frame(frame);
    bool done = false;
    bool failed = false;
    client->execute_pooled_fetch(std::move(request).value(), [&](ravo::Result<std::string> r) {
      std::lock_guard lock(mutex);
      failed = !r.ok();
      done = true;
      cv.notify_one();
    });
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return done; });
    if (failed) state.SkipWithError("relay request failed");
  }
  long connects = client->connections_opened() - before;
  state.counters["connects"] = static_cast<double>(connects);
  std::printf("bench pooled_fetch: connections %ld (BM_Relay, %lld sequential requests)\n",
              connects, static_cast<long long>(state.iterations()));
}

BENCHMARK(BM_FreshEasy)->Iterations(2000);
BENCHMARK(BM_ReusedEasy)->Iterations(2000);
BENCHMARK(BM_Relay)->Iterations(2000);

}  // namespace

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  shutdown_hub_http();
  relay_client()->shutdown();
  return 0;
}
