// The pooled fetch relay against plain libcurl on the same loopback server,
// over plain HTTP/1.1 (h1) and over TLS (tls, a self-signed certificate that
// every client trusts through its CA file):
//   BM_Relay/{h1,tls}       execute_pooled_fetch with a prebuilt frame,
//                           waiting for its completion
//   BM_ReusedEasy/{h1,tls}  one easy handle reused for every request, with
//                           the relay's options and CA file
//   BM_FreshEasy/{h1,tls}   a new easy handle, and so a new connection (and
//                           TLS handshake), per request
//   BM_HandOff              a round trip of two thread wakes (a
//                           curl_multi_wakeup and a completion wake); a
//                           relayed request pays one of them, the wake of
//                           its waiter, for reading the budget
// Pairs in bench/pairs.txt give the ratios. Counters: `connects` (the
// client's connection count) and `server_conns` (the distinct connections
// the server saw, from its x-conn reply header); the program also prints the
// connections the relay opened for its sequential requests.
#include "hub_http/hub_http_client.h"
#include "hub_http/pooled_fetch_frame.h"

#include <benchmark/benchmark.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

namespace {

using namespace ravo::hub_http;

enum class Proto { h1, tls };

// A self-signed certificate for 127.0.0.1 in a temporary directory.
struct Certificate {
  std::string dir;
  std::string cert;
  std::string key;
  bool ok = false;
};

const Certificate& certificate() {
  static Certificate& c = *[] {
    auto* c = new Certificate();
    char pattern[] = "/tmp/ravo-bench-tls.XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return c;
    c->dir = pattern;
    c->cert = c->dir + "/cert.pem";
    c->key = c->dir + "/key.pem";
    std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
        "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout " +
        c->key + " -out " + c->cert + " >/dev/null 2>&1";
    c->ok = std::system(command.c_str()) == 0;
    return c;
  }();
  return c;
}

// A minimal keep-alive HTTP/1.1 server (plain or TLS): every request gets the
// same 1000-byte reply with the connection's number in `x-conn`.
class BenchServer {
 public:
  explicit BenchServer(Proto proto) {
    if (proto == Proto::tls) {
      const Certificate& c = certificate();
      if (!c.ok) return;
      ctx_ = SSL_CTX_new(TLS_server_method());
      if (SSL_CTX_use_certificate_file(ctx_, c.cert.c_str(), SSL_FILETYPE_PEM) != 1 ||
          SSL_CTX_use_PrivateKey_file(ctx_, c.key.c_str(), SSL_FILETYPE_PEM) != 1) {
        return;
      }
    }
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
    scheme_ = proto == Proto::tls ? "https" : "http";
    // Workers wait in accept, like a web server's: a new connection costs
    // an accept, not a thread start, which the fresh-handle case would
    // otherwise pay on every request. The last idle worker to take a
    // connection starts another, so held connections never starve new ones.
    start_worker();
    start_worker();
  }
  bool ok() const { return port_ != 0; }
  std::string url() const { return scheme_ + "://127.0.0.1:" + std::to_string(port_) + "/blob"; }

 private:
  void serve(int fd, long n) {
    SSL* ssl = nullptr;
    if (ctx_ != nullptr) {
      ssl = SSL_new(ctx_);
      SSL_set_fd(ssl, fd);
      if (SSL_accept(ssl) != 1) return finish(fd, ssl);
    }
    std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                        "x-conn: " +
                        std::to_string(n) + "\r\nContent-Length: 1000\r\n\r\n" +
                        std::string(1000, 'b');
    std::string buffer;
    char chunk[4096];
    while (true) {
      size_t end;
      while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
        ssize_t got = ssl != nullptr ? SSL_read(ssl, chunk, sizeof chunk)
                                     : ::read(fd, chunk, sizeof chunk);
        if (got <= 0) return finish(fd, ssl);
        buffer.append(chunk, static_cast<size_t>(got));
      }
      buffer.erase(0, end + 4);
      ssize_t put = ssl != nullptr ? SSL_write(ssl, reply.data(), static_cast<int>(reply.size()))
                                   : ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
      if (put != static_cast<ssize_t>(reply.size())) return finish(fd, ssl);
    }
  }
  static void finish(int fd, SSL* ssl) {
    if (ssl != nullptr) SSL_free(ssl);
    ::close(fd);
  }

  void start_worker() {
    idle_workers_.fetch_add(1);
    std::thread([this] {
      while (true) {
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        if (idle_workers_.fetch_sub(1) == 1) start_worker();
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        serve(fd, ++connections_);
        idle_workers_.fetch_add(1);
      }
    }).detach();
  }

  SSL_CTX* ctx_ = nullptr;
  int listen_fd_ = -1;
  int port_ = 0;
  std::string scheme_;
  std::atomic<long> connections_{0};
  std::atomic<int> idle_workers_{0};
};

BenchServer& server(Proto proto) {
  static BenchServer& h1 = *new BenchServer(Proto::h1);
  static BenchServer& tls = *new BenchServer(Proto::tls);
  return proto == Proto::tls ? tls : h1;
}

// The x-conn values of the replies: how many connections the server served.
struct ServerConnections {
  std::set<std::string> seen;
  void note_frame(std::string_view frame) {
    size_t at = frame.find(R"(["x-conn",")");
    if (at == std::string_view::npos) return;
    at += 11;
    seen.emplace(frame.substr(at, frame.find('"', at) - at));
  }
};

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }
size_t note_header(char* data, size_t size, size_t count, void* seen) {
  std::string_view line(data, size * count);
  if (line.substr(0, 8) == "x-conn: ") {
    static_cast<ServerConnections*>(seen)->seen.emplace(line.substr(8, line.find('\r') - 8));
  }
  return size * count;
}

// What the relay sets on each request, so that only the relay differs.
struct PlainRequest {
  explicit PlainRequest(const std::string& url) {
    headers = curl_slist_append(headers, "Content-Type:");
    headers = curl_slist_append(headers, "Expect:");
    headers = curl_slist_append(headers, "accept-encoding: gzip");
    this->url = url;
    no_proxy = no_proxy_list(process_proxy_environment());
  }
  ~PlainRequest() { curl_slist_free_all(headers); }
  void apply(CURL* easy, ServerConnections* seen) const {
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 300000L);
    curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, 60L);
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPIDLE, 30L);
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPINTVL, 15L);
    curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_NOPROXY, no_proxy.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, kHubUserAgent);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_CAINFO, certificate().cert.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &note_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, seen);
  }
  std::string url;
  std::string no_proxy;
  curl_slist* headers = nullptr;
  mutable char error_buffer[CURL_ERROR_SIZE] = {};
};

bool ready(benchmark::State& state, Proto proto) {
  if (server(proto).ok()) return true;
  state.SkipWithError("no loopback server (TLS needs the openssl program)");
  return false;
}

void BM_FreshEasy(benchmark::State& state, Proto proto) {
  if (!ready(state, proto)) return;
  PlainRequest request(server(proto).url());
  ServerConnections seen;
  for (auto _ : state) {
    CURL* easy = curl_easy_init();
    request.apply(easy, &seen);
    if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("request failed");
    curl_easy_cleanup(easy);
  }
  state.counters["server_conns"] = static_cast<double>(seen.seen.size());
}

void BM_ReusedEasy(benchmark::State& state, Proto proto) {
  if (!ready(state, proto)) return;
  PlainRequest request(server(proto).url());
  ServerConnections seen;
  CURL* easy = curl_easy_init();
  request.apply(easy, &seen);
  long connects = 0;
  for (auto _ : state) {
    if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("request failed");
    long n = 0;
    curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &n);
    connects += n;
  }
  curl_easy_cleanup(easy);
  state.counters["connects"] = static_cast<double>(connects);
  state.counters["server_conns"] = static_cast<double>(seen.seen.size());
}

std::shared_ptr<HubHttpClient>& relay_client() {
  static auto& client = *new std::shared_ptr<HubHttpClient>([] {
    HubHttpClientConfig config = default_hub_http_client_config();
    config.ca_file = certificate().cert;
    return HubHttpClient::build(std::move(config)).value();
  }());
  return client;
}

void BM_Relay(benchmark::State& state, Proto proto) {
  if (!ready(state, proto)) return;
  auto& client = relay_client();
  std::string frame = encode_pooled_fetch_frame(
      R"({"url":")" + server(proto).url() + R"(","method":"GET","headers":[]})", {});
  std::mutex mutex;
  std::condition_variable cv;
  ServerConnections seen;
  long before = client->connections_opened();
  for (auto _ : state) {
    auto request = decode_request_frame(frame);
    bool done = false;
    ravo::Result<std::string> answer = ravo::Error("no answer");
    client->execute_pooled_fetch(std::move(request).value(), [&](ravo::Result<std::string> r) {
      {
        std::lock_guard lock(mutex);
        answer = std::move(r);
        done = true;
      }
      // Outside the lock, so the woken caller does not block on it at once.
      cv.notify_one();
    });
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return done; });
    if (!answer.ok()) {
      state.SkipWithError("relay request failed");
      break;
    }
    seen.note_frame(*answer);
  }
  long connects = client->connections_opened() - before;
  state.counters["connects"] = static_cast<double>(connects);
  state.counters["server_conns"] = static_cast<double>(seen.seen.size());
  // The first run opens the pool's connection; later repetitions reuse it.
  static std::atomic<bool> printed[2];
  if (!printed[static_cast<int>(proto)].exchange(true)) {
    std::printf("bench pooled_fetch: connections %ld (BM_Relay/%s, %lld sequential requests)\n",
                connects, proto == Proto::tls ? "tls" : "h1",
                static_cast<long long>(state.iterations()));
  }
}

// A thread sleeping in curl_multi_poll, woken by curl_multi_wakeup, wakes
// the waiting caller back: the relay's two hand-offs without a request.
void BM_HandOff(benchmark::State& state) {
  CURLM* multi = curl_multi_init();
  std::mutex mutex;
  std::condition_variable cv;
  std::atomic<bool> pending{false};
  std::atomic<bool> stop{false};
  bool answered = false;
  std::thread loop([&] {
    while (!stop) {
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
      if (pending.exchange(false)) {
        {
          std::lock_guard lock(mutex);
          answered = true;
        }
        cv.notify_one();
      }
    }
  });
  for (auto _ : state) {
    pending = true;
    curl_multi_wakeup(multi);
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return answered; });
    answered = false;
  }
  stop = true;
  curl_multi_wakeup(multi);
  loop.join();
  curl_multi_cleanup(multi);
}

BENCHMARK_CAPTURE(BM_FreshEasy, h1, Proto::h1)->Iterations(2000);
BENCHMARK_CAPTURE(BM_ReusedEasy, h1, Proto::h1)->Iterations(2000);
BENCHMARK_CAPTURE(BM_Relay, h1, Proto::h1)->Iterations(2000);
BENCHMARK_CAPTURE(BM_FreshEasy, tls, Proto::tls)->Iterations(200);
// A fresh TLS connection costs milliseconds: fewer rounds, the same for all
// three so that the pairs line up.
BENCHMARK_CAPTURE(BM_ReusedEasy, tls, Proto::tls)->Iterations(200);
BENCHMARK_CAPTURE(BM_Relay, tls, Proto::tls)->Iterations(200);
BENCHMARK(BM_HandOff)->Iterations(2000);

}  // namespace

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  signal(SIGPIPE, SIG_IGN);
  // Interleaved repetitions unless the caller chose otherwise: the pairs
  // compare the medians, so a burst of noise hits ours and the peer alike.
  std::vector<char*> args(argv, argv + argc);
  bool chosen = false;
  for (int i = 1; i < argc; ++i) {
    chosen = chosen || std::string_view(argv[i]).starts_with("--benchmark_repetitions");
  }
  char repetitions[] = "--benchmark_repetitions=5";
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  char aggregates[] = "--benchmark_report_aggregates_only=true";
  if (!chosen) {
    args.push_back(repetitions);
    args.push_back(interleave);
    args.push_back(aggregates);
  }
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  relay_client()->shutdown();
  shutdown_hub_http();
  if (!certificate().dir.empty()) std::filesystem::remove_all(certificate().dir);
  return 0;
}
