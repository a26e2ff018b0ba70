/*
 * Runs server-sent event streams over libcurl and hands their states and events to the main
 * thread. Starting a stream checks its input, aborts the stream that holds the same id, posts
 * "connecting", submits a transfer to the curl loop and then registers its handle. The transfer's
 * callbacks follow the response heads, feed the body to the parser and post each result as a task.
 * The handle is shared by the registry, the transfer and the posted tasks, so its aborted flag
 * silences a stream wherever its output is at that moment.
 */
#include "hub_events/event_streams.h"

#include "common/text.h"
#include "common/url.h"
#include "hub_events/event_stream_payload.h"
#include "hub_http/header_rules.h"
#include "hub_http/hub_http_client.h"
#include "hub_http/proxy_policy.h"
#include "hub_http/redact_http_error_text.h"

#include <sys/socket.h>

#include <atomic>
#include <cstring>

namespace ravo::hub_events {

struct EventStreams::StreamHandle {
  // Set by stop or replacement on the main thread; checked before posting on
  // the stream loop and again at delivery, so nothing is emitted after it.
  std::atomic<bool> aborted{false};
  // Weak, so a handle left in the registry or in a queued task does not keep the loop alive.
  std::weak_ptr<hub_http::CurlLoop> loop;
  uint64_t ticket = 0;

  // The flag is set before the cancel, so output is already muted while the loop still winds the
  // transfer down. A handle whose transfer was never submitted has no loop to lock, and then the
  // flag alone does the work.
  void abort() {
    aborted.store(true, std::memory_order_release);
    if (auto l = loop.lock()) l->cancel(ticket);
  }
};

namespace {

constexpr size_t kMaxStreamIdBytes = 160;

curl_socket_t open_cloexec_socket(void*, curlsocktype, curl_sockaddr* address) {
  // SOCK_CLOEXEC applies from the moment the socket exists, so a program launched from another
  // thread cannot inherit it, which a later fcntl call would leave possible.
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// One running stream. It owns the curl handle it is given, and the callbacks get it as a raw
// pointer, so it must stay at one address until the handle is cleaned up.
class StreamTransfer final : public hub_http::CurlTransfer {
 public:
  StreamTransfer(CURL* easy, std::shared_ptr<EventStreamSinks> sinks,
                 std::shared_ptr<EventStreams::StreamHandle> handle, std::string event_name,
                 std::string stream_id, size_t pending_limit)
      : easy_(easy), sinks_(std::move(sinks)), handle_(std::move(handle)),
        event_name_(std::move(event_name)), stream_id_(std::move(stream_id)),
        parser_(pending_limit) {}

  ~StreamTransfer() override {
    // The handle goes first: libcurl does not copy the header list and may use it until cleanup.
    // The error buffer is a member and so also outlives this call.
    curl_easy_cleanup(easy_);
    if (headers_ != nullptr) curl_slist_free_all(headers_);
  }

  CURL* easy() const override { return easy_; }

  void configure(const url::Url& target, const std::string& token) {
    url_ = target.href();
    headers_ = curl_slist_append(headers_, ("Authorization: Bearer " + token).c_str());
    headers_ = curl_slist_append(headers_, "Accept: text/event-stream");
    curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str());
    // Keeps libcurl from using signals for timeouts, which is not sound in a program with several
    // threads.
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, 10L);
    // Both limits are needed: the first covers the initial URL, the second whatever a redirect
    // points to.
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Its own connection, closed at the end: a stream never shares.
    curl_easy_setopt(easy_, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy_, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy_, CURLOPT_OPENSOCKETFUNCTION, &open_cloexec_socket);
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_buffer_);
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &StreamTransfer::on_header);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &StreamTransfer::on_write);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    hub_http::apply_proxy_policy(easy_, target, hub_http::process_proxy_environment());
  }

  void post_state(std::string_view state, std::optional<std::string> error) {
    post(event_stream_state_payload(stream_id_, state, error));
  }

  // Turns the end of the transfer into one "disconnected" state. A recorded failure_ wins over rc,
  // because a callback that returns 0 makes libcurl report only a general write error: for a 404
  // the text is "HTTP 404". A clean end by the server also counts as a disconnect and gets its own
  // text.
  void complete(CURLcode rc, bool cancelled) override {
    if (cancelled) return;  // stopped or replaced: silent
    std::string error;
    if (failure_) {
      error = *failure_;
    } else if (rc == CURLE_OK) {
      error = "server closed stream";
    } else {
      error = curl_easy_strerror(rc);
      // The buffer stays empty when libcurl has no detail to add, and then the general text stands
      // alone.
      size_t n = strnlen(error_buffer_, sizeof error_buffer_);
      if (n > 0) error += ": " + std::string(error_buffer_, n);
      // The text is made valid UTF-8 and redacted only after the detail is joined on, so both
      // parts are covered.
      error = hub_http::redact_http_error_text(to_lossy_utf8(error));
    }
    post_state("disconnected", std::move(error));
  }

 private:
  void post(std::string payload) {
    if (handle_->aborted.load(std::memory_order_acquire)) return;
    // The task owns copies of all it needs, so it can still run after the transfer or the
    // EventStreams object is gone.
    sinks_->post_to_main([sinks = sinks_, handle = handle_, name = event_name_,
                          payload = std::move(payload)]() mutable {
      if (handle->aborted.load(std::memory_order_acquire)) return;
      sinks->emit(std::move(name), std::move(payload));
    });
  }

  // libcurl calls this once per header line, for each response in a redirect chain. A status line
  // begins a new head and a blank line ends it, which is where the code is judged. A 302 with a
  // Location header passes quietly; the next status line clears the flag, and a 200 then posts
  // "connected".
  static size_t on_header(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<StreamTransfer*>(self);
    std::string_view line(data, size * count);
    if (line.substr(0, 5) == "HTTP/") {
      t->head_has_location_ = false;
    } else if (line == "\r\n" || line == "\n") {
      long code = 0;
      curl_easy_getinfo(t->easy_, CURLINFO_RESPONSE_CODE, &code);
      // Interim responses such as 100 are followed by another head, so they decide nothing.
      if (code < 200 && code >= 100) return line.size();
      // A 3xx without a Location header, or a 304, leads nowhere and falls through to the failure
      // below.
      if (code >= 300 && code < 400 && code != 304 && t->head_has_location_) return line.size();
      if (code < 200 || code > 299) {
        t->failure_ = fmt::format("HTTP {}", code);
        return 0;  // the body is not read
      }
      t->connected_ = true;
      t->post_state("connected", std::nullopt);
    } else if (line.size() >= 9 && strncasecmp(line.data(), "location:", 9) == 0) {
      t->head_has_location_ = true;
    }
    return line.size();
  }

  static size_t on_write(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<StreamTransfer*>(self);
    size_t n = size * count;
    if (!t->connected_) return n;  // body of a followed redirect
    std::vector<std::string> events;
    auto fed = t->parser_.feed(std::string_view(data, n), events);
    // Events are posted before the parser's result is checked, so those it completed ahead of an
    // error in the same chunk still go out.
    for (auto& event : events) t->post(event_stream_event_payload(t->stream_id_, event));
    if (!fed) {
      t->failure_ = fed.error();
      // A count other than n makes libcurl end the transfer, and complete() then reports failure_.
      return 0;
    }
    return n;
  }

  CURL* easy_;
  std::shared_ptr<EventStreamSinks> sinks_;
  std::shared_ptr<EventStreams::StreamHandle> handle_;
  std::string event_name_;
  std::string stream_id_;
  std::string url_;
  curl_slist* headers_ = nullptr;
  char error_buffer_[CURL_ERROR_SIZE] = {};
  bool head_has_location_ = false;
  bool connected_ = false;
  std::optional<std::string> failure_;
  SseBlockParser parser_;
};

Result<void> check_identity(std::string_view stream_id, std::string_view network_id) {
  // The limit counts bytes, not characters: an id of 160 bytes passes and one of 161 is refused.
  // The network id only has to be non-empty.
  if (stream_id.empty() || stream_id.size() > kMaxStreamIdBytes || network_id.empty()) {
    return Error("invalid stream identity");
  }
  return ok();
}

Result<url::Url> parse_server_url(std::string_view server_url) {
  auto parsed = url::parse(server_url);
  if (!parsed) return Error("invalid server URL");
  if (!parsed->is_http_or_https()) return Error("server URL must use http or https");
  return parsed;
}

}  // namespace

EventStreams::EventStreams(EventStreamSinks sinks, size_t pending_limit,
                           std::shared_ptr<hub_http::CurlLoop> loop)
    : sinks_(std::make_shared<EventStreamSinks>(std::move(sinks))), pending_limit_(pending_limit),
      loop_(std::move(loop)) {}

EventStreams::~EventStreams() {
  // Poisoned or not, every stream is aborted: the map's own operations leave it whole.
  auto locked = registry_mutex_.lock();
  for (auto& [id, handle] : registry_) handle->abort();
  registry_.clear();
}

Result<void> EventStreams::start_user_event_stream(std::string_view stream_id,
                                                   std::string_view server_url,
                                                   std::string_view token,
                                                   std::string_view network_id) {
  TRY(check_identity(stream_id, network_id));
  auto base = TRY(parse_server_url(server_url));
  // Without a leading slash the path is resolved relative to the server URL, not from its root.
  auto target = url::parse("events/users/me", &base);
  if (!target) return Error("invalid user event URL");
  target->append_query_pair("network_id", network_id);
  return start(kUserEventStreamEvent, stream_id, target->href(), token);
}

Result<void> EventStreams::start_network_event_stream(std::string_view stream_id,
                                                      std::string_view server_url,
                                                      std::string_view token,
                                                      std::string_view network_id) {
  TRY(check_identity(stream_id, network_id));
  auto base = TRY(parse_server_url(server_url));
  // The id stays one path segment: every byte outside the unreserved set is
  // escaped, and "." / ".." (dot segments even when escaped) are refused.
  if (network_id == "." || network_id == "..") return Error("invalid network event URL");
  // An id of "a/b" becomes "a%2Fb" and so cannot add a path level.
  auto target = url::parse("events/network/" + url::percent_encode_segment(network_id), &base);
  if (!target) return Error("invalid network event URL");
  return start(kNetworkEventStreamEvent, stream_id, target->href(), token);
}

Result<void> EventStreams::stop_event_stream(std::string_view stream_id) {
  auto locked = registry_mutex_.lock();
  if (locked.poisoned) return Error("stream registry poisoned");
  auto it = registry_.find(std::string(stream_id));
  if (it == registry_.end()) return ok();
  // Erasing alone would not stop anything, since the transfer holds its own reference to the
  // handle.
  it->second->abort();
  registry_.erase(it);
  return ok();
}

// Shared tail of both start commands. An ok result means the stream was registered, not that it
// connected: connection failures arrive later as a "disconnected" state.
Result<void> EventStreams::start(std::string_view event_name, std::string_view stream_id,
                                 std::string url, std::string_view token) {
  {
    auto locked = registry_mutex_.lock();
    if (locked.poisoned) return Error("stream registry poisoned");
    auto it = registry_.find(std::string(stream_id));
    if (it != registry_.end()) {
      // The old stream is muted before the new one posts anything, so its late output cannot mix
      // with that of its successor under the same id.
      it->second->abort();
      registry_.erase(it);
    }
  }

  auto handle = std::make_shared<StreamHandle>();
  // For states sent before a transfer runs. The payload is built at once and the name copied, so
  // the task does not depend on the caller's string views.
  auto post_state = [&](std::string_view state, std::optional<std::string> error) {
    sinks_->post_to_main([sinks = sinks_, handle, name = std::string(event_name),
                          payload = event_stream_state_payload(stream_id, state, error)]() mutable {
      if (handle->aborted.load(std::memory_order_acquire)) return;
      sinks->emit(std::move(name), std::move(payload));
    });
  };
  // Posted before the transfer is submitted, so it is queued ahead of whatever the transfer posts.
  post_state("connecting", std::nullopt);

  std::shared_ptr<hub_http::CurlLoop> loop = loop_;
  if (!loop) {
    auto shared = hub_http::stream_curl_loop();
    if (shared) loop = *shared;
  }
  CURL* easy = loop ? curl_easy_init() : nullptr;
  if (easy != nullptr) {
    auto target = url::parse(url);
    // The transfer takes over the curl handle here, so the refused-token branch frees it too when
    // the transfer goes out of scope.
    auto transfer = std::make_unique<StreamTransfer>(easy, sinks_, handle, std::string(event_name),
                                                     std::string(stream_id), pending_limit_);
    if (!hub_http::is_valid_header_value(token)) {
      // A token with line breaks would add headers of its own.
      post_state("disconnected",
                 hub_http::redact_http_error_text(fmt::format(
                     "request to {} could not be built: invalid value for header `Authorization`",
                     hub_http::redacted_excerpt(url))));
    } else {
      transfer->configure(*target, std::string(token));
      handle->loop = loop;
      // Loop and ticket are filled in before the handle is registered, so a later stop finds the
      // transfer it has to cancel.
      handle->ticket = loop->submit(std::move(transfer));
    }
  }
  // No client could be built: the stream ends without a further event.

  auto locked = registry_mutex_.lock();
  if (locked.poisoned) {
    // The flag also drops the "connecting" task if it has not run yet.
    handle->abort();  // refused: the stream just submitted must not run unregistered
    return Error("stream registry poisoned");
  }
  // The lock was free since the first lookup, so the id is checked again: an entry added meanwhile
  // must be aborted, or overwriting it would leave a running stream that no stop can reach.
  auto it = registry_.find(std::string(stream_id));
  if (it != registry_.end()) it->second->abort();
  registry_[std::string(stream_id)] = handle;
  return ok();
}

}  // namespace ravo::hub_events
