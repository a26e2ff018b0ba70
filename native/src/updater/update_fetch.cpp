/*
 * Runs one GET through curl and turns its outcome into a status or a single error text.
 * fetch_for_update checks the address, prepares the exchange and adds its own options to the same
 * handle; during the transfer curl calls on_body, which hands 2xx bytes to the caller's callbacks.
 * BodyState links the two: on_body can only tell curl to stop, so the actual error waits in
 * state.failure until the transfer has returned.
 */
#include "updater/update_fetch.h"

#include "common/url.h"
#include "hub_http/http_exchange.h"
#include "hub_http/http_request_once.h"
#include "hub_http/hub_http_client.h"
#include "hub_http/proxy_policy.h"
#include "hub_http/redact_http_error_text.h"

#include <curl/curl.h>

#include <memory>

namespace ravo::updater {
namespace {

struct BodyState {
  const UpdateFetch* fetch = nullptr;
  hub_http::HttpExchange* exchange = nullptr;
  bool head_seen = false;
  std::uint64_t received = 0;
  std::optional<Error> failure;
};

// Runs once per successful answer, before the first 2xx byte is passed on or after an empty body.
// curl gives -1 for an unknown length, which becomes nullopt here; a known length over the cap
// fails before on_head is called.
Result<void> enter_body(BodyState& state) {
  state.head_seen = true;
  curl_off_t length = -1;
  curl_easy_getinfo(state.exchange->easy(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  std::optional<std::uint64_t> announced;
  if (length >= 0) announced = static_cast<std::uint64_t>(length);
  if (announced && state.fetch->max_body_bytes > 0 && *announced > state.fetch->max_body_bytes) {
    return Error(state.fetch->too_large_text);
  }
  if (state.fetch->on_head) return state.fetch->on_head(announced);
  return {};
}

// Returning anything but n makes curl abort the transfer, so each 0 below goes with an error kept
// in state.failure.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& state = *static_cast<BodyState*>(user);
  size_t n = size * count;
  int status = state.exchange->outcome().status;
  // Bodies of followed redirects (no final head yet) and of failures are
  // not ours to keep.
  if (status < 200 || status >= 300) return n;
  if (!state.head_seen) {
    if (auto r = enter_body(state); !r.ok()) {
      state.failure = r.release_error();
      return 0;
    }
  }
  // The count is needed when no length was announced. It is checked before the callback, so the
  // piece that crosses the cap never reaches the caller.
  state.received += n;
  if (state.fetch->max_body_bytes > 0 && state.received > state.fetch->max_body_bytes) {
    state.failure = Error(state.fetch->too_large_text);
    return 0;
  }
  if (state.fetch->on_body) {
    if (auto r = state.fetch->on_body(std::string_view(data, n)); !r.ok()) {
      state.failure = r.release_error();
      return 0;
    }
  }
  return n;
}

}  // namespace

Result<int> fetch_for_update(const UpdateFetch& fetch, const UpdaterSettings& settings,
                             bool* timed_out) {
  if (timed_out) *timed_out = false;
  auto target = url::parse(fetch.url);
  if (!target || !target->is_http_or_https()) {
    return Error::format("request to {} could not be built: invalid URL",
                         hub_http::redacted_excerpt(fetch.url));
  }
  // Declared before the exchange, so the handle is freed after it.
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
  if (!easy) return Error("the HTTP library could not start a request");

  hub_http::ExchangeSettings exchange_settings;
  exchange_settings.connect_timeout_ms = fetch.connect_timeout_ms;
  exchange_settings.timeout_ms = fetch.timeout_ms;
  exchange_settings.user_agent = hub_http::kHubUserAgent;
  exchange_settings.decode_gzip = false;
  exchange_settings.ca_file = settings.ca_file.empty() ? nullptr : settings.ca_file.c_str();
  exchange_settings.proxy = &hub_http::process_proxy_environment();
  hub_http::HeaderPairs headers;
  if (!fetch.accept.empty()) headers.emplace_back("Accept", fetch.accept);
  hub_http::HttpExchange exchange(easy.get(), std::move(exchange_settings));
  if (!exchange.prepare(*target, "GET", headers, std::nullopt)) {
    return Error(hub_http::describe_http_failure(exchange.outcome().failure));
  }

  BodyState state;
  state.fetch = &fetch;
  state.exchange = &exchange;
  CURLcode rc = CURLE_OK;
  // After the first failure later options are skipped, and rc keeps that first error.
  auto set = [&](CURLoption option, auto value) {
    if (rc == CURLE_OK) rc = curl_easy_setopt(easy.get(), option, value);
  };
  set(CURLOPT_PROTOCOLS_STR, settings.protocols.c_str());
  set(CURLOPT_REDIR_PROTOCOLS_STR, settings.protocols.c_str());
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, 10L);
  set(CURLOPT_WRITEFUNCTION, &on_body);
  set(CURLOPT_WRITEDATA, static_cast<void*>(&state));
  if (fetch.low_speed_guard) {
    set(CURLOPT_LOW_SPEED_LIMIT, 1024L);
    set(CURLOPT_LOW_SPEED_TIME, 60L);
  }
  if (rc != CURLE_OK) {
    return Error::format("request to {} could not be built: {}",
                         hub_http::redacted_excerpt(fetch.url), curl_easy_strerror(rc));
  }

  exchange.finish(curl_easy_perform(easy.get()));
  // Looked at before the outcome, since for a transfer stopped by on_body curl itself knows only
  // that the write failed.
  if (state.failure) return *state.failure;
  auto& outcome = exchange.outcome();
  if (!outcome.ok) {
    if (timed_out) *timed_out = outcome.failure.timed_out;
    return Error(hub_http::describe_http_failure(outcome.failure));
  }
  if (outcome.status < 200 || outcome.status >= 300) {
    return Error(hub_http::unexpected_status_text(fetch.url, outcome.status));
  }
  // A 2xx answer with an empty body never reaches on_body, so on_head gets its call here.
  if (!state.head_seen) {
    if (auto r = enter_body(state); !r.ok()) return r.release_error();
  }
  return outcome.status;
}

}  // namespace ravo::updater
