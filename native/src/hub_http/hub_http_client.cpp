/*
 * Runs requests over one shared curl loop and hands each result to a completion. The caller's
 * thread validates and prepares a request on an easy handle from a free list, then submits it as a
 * transfer object; the loop's thread drives it, after which the transfer answers and gives the
 * handle back. Pooled fetches answer a string with prefixed errors, general requests an
 * HttpResponse. Lazily filled slots hold the process's client and a separate stream loop, and
 * shutdown_hub_http stops whichever of them exist.
 */
#include "hub_http/hub_http_client.h"

#include "common/url.h"
#include "hub_http/header_rules.h"
#include "hub_http/http_exchange.h"
#include "hub_http/http_failure.h"
#include "hub_http/pooled_fetch_frame.h"
#include "hub_http/redact_http_error_text.h"

#include <condition_variable>

namespace ravo::hub_http {
namespace {

// Bounds only the idle handles kept for reuse, not the running requests: with an empty list
// acquire_easy simply creates another handle.
constexpr size_t kMaxFreeEasyHandles = 64;

void configure_pool(CURLM* multi) {
  // No per-host or total limit; the idle pool holds up to 256 connections
  // (curl's default shrinks it to 4 x the running transfers).
  curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, 0L);
  curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, 0L);
  curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 256L);
}

// For refusals made before a transfer exists: "invalid URL" becomes "pooled_fetch/not_sent:
// invalid URL", with no bracketed code unless the text brings one.
Error not_sent(std::string_view text) { return Error::format("{}{}", kNotSentPrefix, text); }

}  // namespace

HubHttpClientConfig default_hub_http_client_config() {
  HubHttpClientConfig config;
  config.proxy = process_proxy_environment();
  return config;
}

// ---- transfers ------------------------------------------------------------

class HubHttpClient::PooledTransfer : public CurlTransfer {
 public:
  PooledTransfer(HubHttpClient* client, CURL* easy, ExchangeSettings settings, FrameCompletion done)
      : client_(client), exchange_(easy, std::move(settings)), done_(std::move(done)) {}

  HttpExchange& exchange() { return exchange_; }
  CURL* easy() const override { return exchange_.easy(); }

  // Answers a request that failed to build, before it was submitted.
  void refuse() {
    auto text = classify_pooled_fetch_error(kNotSentPrefix, exchange_.outcome().failure);
    // Released before the completion runs, so a completion that starts another request can already
    // pick this handle up.
    client_->release_easy(exchange_.easy());
    done_(Error(std::move(text)));
  }

  bool next_request(CURLcode& rc) override { return exchange_.follow_redirect(rc); }
  // The answer as soon as curl is done: it needs nothing of the removal.
  void finished(CURLcode rc) override { answer(rc); }

  void complete(CURLcode rc, bool /*cancelled*/) override {
    // After finished() has answered, done_ is empty and only the handle is left to return. The
    // test keeps the completion to a single call on both paths.
    if (done_) answer(rc);  // cancelled, or refused by the multi handle
    // The client outlives its loop thread, so it is still there.
    client_->release_easy(exchange_.easy());
  }

 private:
  void answer(CURLcode rc) {
    exchange_.finish(rc);
    ExchangeOutcome& outcome = exchange_.outcome();
    // Relaxed is enough: this is a plain counter, and no other data is published through it.
    client_->connects_.fetch_add(outcome.connects, std::memory_order_relaxed);
    // The prefix tells the caller whether the request may have reached the server, which matters
    // when deciding on a repeat.
    Result<std::string> answer =
        outcome.ok ? Result<std::string>(std::move(outcome.buffer))
                   : Result<std::string>(Error(classify_pooled_fetch_error(
                         outcome.maybe_sent ? kMaybeSentPrefix : kNotSentPrefix, outcome.failure)));
    // Empties done_ before calling it, which is how complete() later sees that the answer has been
    // given.
    std::exchange(done_, nullptr)(std::move(answer));
  }

  HubHttpClient* client_;
  HttpExchange exchange_;
  FrameCompletion done_;
};

// Unlike PooledTransfer this does not override finished(), so the answer is given in complete().
// Its error texts carry neither a sent/not-sent prefix nor a bracketed code.
class HubHttpClient::ResponseTransfer : public CurlTransfer {
 public:
  ResponseTransfer(HubHttpClient* client, CURL* easy, ExchangeSettings settings,
                   ResponseCompletion done)
      : client_(client), exchange_(easy, std::move(settings)), done_(std::move(done)) {}

  HttpExchange& exchange() { return exchange_; }
  CURL* easy() const override { return exchange_.easy(); }

  void refuse() {
    auto text = describe_http_failure(exchange_.outcome().failure);
    client_->release_easy(exchange_.easy());
    done_(Error(std::move(text)));
  }

  bool next_request(CURLcode& rc) override { return exchange_.follow_redirect(rc); }

  void complete(CURLcode rc, bool /*cancelled*/) override {
    exchange_.finish(rc);
    ExchangeOutcome& outcome = exchange_.outcome();
    client_->connects_.fetch_add(outcome.connects, std::memory_order_relaxed);
    // Starts out as the failure and is replaced when the exchange succeeded, so the value is set
    // on both paths.
    Result<HttpResponse> answer = Error(describe_http_failure(outcome.failure));
    if (outcome.ok) {
      answer = HttpResponse{outcome.status, std::move(outcome.final_url),
                            std::move(outcome.headers), std::move(outcome.buffer)};
    }
    done_(std::move(answer));
    client_->release_easy(exchange_.easy());
  }

 private:
  HubHttpClient* client_;
  HttpExchange exchange_;
  ResponseCompletion done_;
};

// ---- client ---------------------------------------------------------------

Result<std::shared_ptr<HubHttpClient>> HubHttpClient::build(HubHttpClientConfig config) {
  // Checked before the loop starts, so a curl without TLS support costs no thread.
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  if (info == nullptr || (info->features & CURL_VERSION_SSL) == 0) {
    return Error("the HTTP library was built without TLS support");
  }
  // The constructor is private, which rules out std::make_shared.
  std::shared_ptr<HubHttpClient> client(new HubHttpClient(std::move(config)));
  // If the loop fails to start, TRY returns its error and the client is destroyed without a loop;
  // shutdown() therefore has to accept a null loop_.
  auto loop = TRY(CurlLoop::start("ravo-hub-http", configure_pool));
  client->loop_ = std::move(loop);
  return client;
}

HubHttpClient::HubHttpClient(HubHttpClientConfig config) : config_(std::move(config)) {}

// The order matters: shutting the loop down completes running transfers, and these push their
// handles onto free_easy_. Cleaning the list first would leak those handles and race with the I/O
// thread.
HubHttpClient::~HubHttpClient() {
  shutdown();
  for (CURL* easy : free_easy_) curl_easy_cleanup(easy);
}

void HubHttpClient::shutdown() {
  if (loop_) loop_->shutdown();
}

// The result points into config_ (user agent, CA file, proxy) instead of copying, so config_ must
// stay unchanged and alive while any request uses these settings. An empty string is passed on as
// null.
ExchangeSettings HubHttpClient::base_settings() const {
  ExchangeSettings settings;
  settings.connect_timeout_ms = config_.connect_timeout_ms;
  settings.timeout_ms = config_.default_timeout_ms;
  settings.user_agent = config_.user_agent.empty() ? nullptr : config_.user_agent.c_str();
  settings.decode_gzip = true;
  settings.ca_file = config_.ca_file.empty() ? nullptr : config_.ca_file.c_str();
  settings.proxy = &config_.proxy;
  // Handles from acquire_easy already carry the shared options.
  settings.primed = true;
  return settings;
}

// Returns a reused handle or a new one with the shared options applied, or null if curl fails;
// callers must check. The mutex guards only the list, so creating a handle does not block other
// threads.
CURL* HubHttpClient::acquire_easy() {
  {
    std::lock_guard lock(free_mutex_);
    if (!free_easy_.empty()) {
      CURL* easy = free_easy_.back();
      free_easy_.pop_back();
      return easy;
    }
  }
  CURL* easy = curl_easy_init();
  if (easy != nullptr && apply_shared_options(easy, base_settings()) != CURLE_OK) {
    curl_easy_cleanup(easy);
    return nullptr;
  }
  return easy;
}

void HubHttpClient::release_easy(CURL* easy) {
  // The shared options stay: the next request sets only its own.
  clear_request_options(easy);
  {
    std::lock_guard lock(free_mutex_);
    if (free_easy_.size() < kMaxFreeEasyHandles) {
      free_easy_.push_back(easy);
      return;
    }
  }
  curl_easy_cleanup(easy);
}

// Every early return answers through `done` on the calling thread. Once the transfer is built it
// owns `done`, which is why a failed prepare() has to answer through refuse().
void HubHttpClient::execute_pooled_fetch(FetchRequest request, FrameCompletion done) {
  auto target = url::parse(request.url);
  if (!target) return done(not_sent("invalid URL"));
  if (!target->is_http_or_https()) return done(not_sent("URL must use http or https"));
  if (!is_http_token(request.method)) return done(not_sent("invalid method"));

  CURL* easy = acquire_easy();
  if (easy == nullptr) {
    return done(not_sent("[invalid_request] the HTTP library could not start a request"));
  }
  ExchangeSettings settings = base_settings();
  settings.timeout_ms = effective_timeout_ms(request.timeout_ms, config_.default_timeout_ms);
  settings.frame = true;
  auto transfer =
      std::make_unique<PooledTransfer>(this, easy, std::move(settings), std::move(done));
  if (!transfer->exchange().prepare(*target, std::move(request.method), request.headers,
                                    std::move(request.body))) {
    transfer->refuse();  // nothing left the machine: answer without the I/O thread
    return;
  }
  // The loop takes ownership of the transfer. The ticket is dropped, so no caller can cancel a
  // pooled fetch.
  loop_->submit(std::move(transfer));
}

// Cancels the request held so far before taking over the other's. Zeroing the source's ticket
// keeps its destructor from cancelling the request that has just moved. The move constructor comes
// through here too, with ticket 0, where cancel() does nothing.
HubHttpClient::RequestHandle& HubHttpClient::RequestHandle::operator=(
    RequestHandle&& other) noexcept {
  if (this != &other) {
    cancel();
    loop_ = std::move(other.loop_);
    ticket_ = other.ticket_;
    other.ticket_ = 0;
  }
  return *this;
}

// Ticket 0 means there is nothing to cancel, so repeated calls are harmless. The weak pointer lets
// a handle outlive the loop.
void HubHttpClient::RequestHandle::cancel() {
  if (ticket_ == 0) return;
  if (auto loop = loop_.lock()) loop->cancel(ticket_);
  ticket_ = 0;
}

// When the request is refused, `done` has already run by the time this returns, and the handle is
// empty.
HubHttpClient::RequestHandle HubHttpClient::send(HttpRequest request, ResponseCompletion done) {
  RequestHandle handle;
  auto target = url::parse(request.url);
  if (!target || !target->is_http_or_https() || !is_http_token(request.method)) {
    done(Error::format("request to {} could not be built: invalid request",
                       redacted_excerpt(request.url)));
    return handle;
  }
  CURL* easy = acquire_easy();
  if (easy == nullptr) {
    done(Error("the HTTP library could not start a request"));
    return handle;
  }
  ExchangeSettings settings = base_settings();
  // Zero or a negative value keeps the client's default time-out.
  if (request.timeout_ms > 0) settings.timeout_ms = request.timeout_ms;
  if (request.content_type) request.headers.emplace_back("Content-Type", *request.content_type);
  auto transfer =
      std::make_unique<ResponseTransfer>(this, easy, std::move(settings), std::move(done));
  if (!transfer->exchange().prepare(*target, std::move(request.method), request.headers,
                                    std::move(request.body))) {
    transfer->refuse();
    return handle;
  }
  handle.loop_ = loop_;
  handle.ticket_ = loop_->submit(std::move(transfer));
  return handle;
}

// Must not be called on the I/O thread: the reply is delivered there, so waiting on it would never
// end.
Result<HttpResponse> HubHttpClient::send_blocking(HttpRequest request) {
  struct Waiter {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<Result<HttpResponse>> answer;
  };
  auto waiter = std::make_shared<Waiter>();
  // The handle has to stay in a variable until the reply is in; a discarded one would cancel the
  // request at once.
  RequestHandle handle = send(std::move(request), [waiter](Result<HttpResponse> answer) {
    std::lock_guard lock(waiter->mutex);
    waiter->answer.emplace(std::move(answer));
    waiter->cv.notify_all();
  });
  std::unique_lock lock(waiter->mutex);
  // The predicate also covers an answer that came before the wait, such as a refusal inside
  // send().
  waiter->cv.wait(lock, [&] { return waiter->answer.has_value(); });
  return std::move(*waiter->answer);
}

// ---- slot -----------------------------------------------------------------

const HubHttpClientSlotValue& HubHttpClientSlot::get() {
  // Concurrent first callers wait here until the one build is done. A failure is kept like a
  // success, so it is not retried.
  std::call_once(once_, [this] {
    auto built = builder_ ? builder_()
                          : Result<std::shared_ptr<HubHttpClient>>(Error("no HTTP client builder"));
    if (built) {
      value_ = std::move(built).value();
    } else {
      value_ = redact_http_error_text(built.error());
    }
    // Pairs with the acquire load in built_client(), which reads value_ without going through
    // once_: seeing true guarantees that value_ is fully written.
    ready_.store(true, std::memory_order_release);
  });
  return value_;
}

std::shared_ptr<HubHttpClient> HubHttpClientSlot::built_client() {
  if (!ready_.load(std::memory_order_acquire)) return nullptr;
  // After a failed build the variant holds the error text, and the result is null.
  auto* client = std::get_if<std::shared_ptr<HubHttpClient>>(&value_);
  return client != nullptr ? *client : nullptr;
}

HubHttpClientSlot& shared_hub_http_client_slot() {
  static HubHttpClientSlot& slot =
      *new HubHttpClientSlot([] { return HubHttpClient::build(default_hub_http_client_config()); });
  return slot;
}

const HubHttpClientSlotValue& shared_hub_http_client() {
  return shared_hub_http_client_slot().get();
}

namespace {
struct StreamLoopSlot {
  std::once_flag once;
  std::shared_ptr<CurlLoop> loop;
  std::string failure;
};
StreamLoopSlot& stream_loop_slot() {
  static StreamLoopSlot& slot = *new StreamLoopSlot();
  return slot;
}
}  // namespace

Result<std::shared_ptr<CurlLoop>> stream_curl_loop() {
  auto& slot = stream_loop_slot();
  // A failed start is remembered, and later calls return the same text instead of trying again.
  std::call_once(slot.once, [&] {
    auto loop = CurlLoop::start("ravo-streams");
    if (loop) {
      slot.loop = std::move(loop).value();
    } else {
      slot.failure = loop.error();
    }
  });
  if (!slot.loop) return Error(slot.failure);
  return slot.loop;
}

void shutdown_hub_http() {
  // Uses built_client() and not get(), so that shutting down does not build a client merely to
  // stop it.
  if (auto client = shared_hub_http_client_slot().built_client()) client->shutdown();
  auto& streams = stream_loop_slot();
  // If another thread is just starting the loop, this waits for it, so the read of streams.loop
  // below sees the result.
  std::call_once(streams.once, [] {});  // a loop never started stays unstarted
  if (streams.loop) streams.loop->shutdown();
}

}  // namespace ravo::hub_http
