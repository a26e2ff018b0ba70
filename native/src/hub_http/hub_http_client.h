// The process-wide pooled HTTP client for Hub traffic: one libcurl multi
// handle on its own thread, so connections (TLS and HTTP/2 included) are
// reused by every request of the process.
//
//   auto& slot = shared_hub_http_client();   // built on first use
//   if (auto* client = std::get_if<std::shared_ptr<HubHttpClient>>(&slot)) ...
//   else the redacted build failure text: std::get<std::string>(slot)
#pragma once

#include "common/program_version.h"
#include "common/result.h"
#include "common/unique_function.h"
#include "hub_http/curl_loop.h"
#include "hub_http/fetch_request.h"
#include "hub_http/http_exchange.h"
#include "hub_http/http_types.h"
#include "hub_http/proxy_policy.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace ravo::hub_http {

inline constexpr const char* kHubUserAgent = "quillora-desktop/" RAVO_PROGRAM_VERSION;

struct HubHttpClientConfig {
  std::string user_agent = kHubUserAgent;
  long connect_timeout_ms = 10000;
  long default_timeout_ms = 300000;
  std::string ca_file;  // tests: the loopback server's certificate
  ProxyEnvironment proxy;
};

// The settings of the product: the process's proxy variables, the system's
// trust store.
HubHttpClientConfig default_hub_http_client_config();

class HubHttpClient {
 public:
  using FrameCompletion = UniqueFunction<void(Result<std::string>)>;
  using ResponseCompletion = UniqueFunction<void(Result<HttpResponse>)>;

  static Result<std::shared_ptr<HubHttpClient>> build(HubHttpClientConfig config);
  ~HubHttpClient();

  // The pooled fetch core: answers the reply frame, or the error text with
  // its "pooled_fetch/not_sent: " / "pooled_fetch/maybe_sent: " prefix.
  // Called on the I/O thread (or at once, on the caller's, for a request
  // refused before it was submitted). Never cancelled.
  void execute_pooled_fetch(FetchRequest request, FrameCompletion done);

  // Cancels its request when cancelled or destroyed; the completion then
  // receives an error.
  class RequestHandle {
   public:
    RequestHandle() = default;
    RequestHandle(RequestHandle&& other) noexcept { *this = std::move(other); }
    RequestHandle& operator=(RequestHandle&& other) noexcept;
    ~RequestHandle() { cancel(); }
    void cancel();

   private:
    friend class HubHttpClient;
    std::weak_ptr<CurlLoop> loop_;
    uint64_t ticket_ = 0;
  };

  // A general request (the node access check): `done` runs on the I/O thread
  // with the reply, or the redacted "request to {url} failed: {cause}" text.
  RequestHandle send(HttpRequest request, ResponseCompletion done);

  // `send` for the blocking pool: waits for the reply.
  Result<HttpResponse> send_blocking(HttpRequest request);

  // TCP connections opened so far (the benchmarks' reuse witness).
  long connections_opened() const { return connects_.load(std::memory_order_relaxed); }

  // Completes every running request with a failure and joins the I/O thread.
  void shutdown();

 private:
  class PooledTransfer;
  class ResponseTransfer;

  explicit HubHttpClient(HubHttpClientConfig config);
  // What every request of this client starts from; its handles carry the
  // shared part of it (apply_shared_options).
  ExchangeSettings base_settings() const;
  CURL* acquire_easy();
  void release_easy(CURL* easy);

  HubHttpClientConfig config_;
  std::shared_ptr<CurlLoop> loop_;
  std::atomic<long> connects_{0};
  std::mutex free_mutex_;
  std::vector<CURL*> free_easy_;  // reset handles ready for reuse
};

using HubHttpClientSlotValue = std::variant<std::shared_ptr<HubHttpClient>, std::string>;

// A once-initialised holder of the client or of the redacted failure text.
// The process has one (below); tests make their own with any builder.
class HubHttpClientSlot {
 public:
  using Builder = std::function<Result<std::shared_ptr<HubHttpClient>>()>;
  explicit HubHttpClientSlot(Builder builder) : builder_(std::move(builder)) {}

  // The first call builds; every call returns the same value.
  const HubHttpClientSlotValue& get();
  // The client if it was built, without building it.
  std::shared_ptr<HubHttpClient> built_client();

 private:
  Builder builder_;
  std::once_flag once_;
  HubHttpClientSlotValue value_;
  std::atomic<bool> ready_{false};
};

// The process-wide slot (never destroyed: pool threads may run during exit).
HubHttpClientSlot& shared_hub_http_client_slot();
const HubHttpClientSlotValue& shared_hub_http_client();

// The loop that carries the Hub event streams: separate from the shared
// client so that parsing a stream never delays a pooled fetch.
Result<std::shared_ptr<CurlLoop>> stream_curl_loop();

// For `main`, before curl_global_cleanup: joins the shared client's and the
// stream loop's threads.
void shutdown_hub_http();

}  // namespace ravo::hub_http
