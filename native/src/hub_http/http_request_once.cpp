/*
 * Performs one request synchronously on a curl handle that lives only for the call, and words the
 * errors its callers report. Input is checked first, then the exchange is prepared, performed and
 * finished, and its outcome becomes either a response or a redacted error. An unwelcome HTTP
 * status is not judged here; unexpected_status_text gives callers the wording for it.
 */
#include "hub_http/http_request_once.h"

#include "common/url.h"
#include "hub_http/header_rules.h"
#include "hub_http/http_exchange.h"
#include "hub_http/proxy_policy.h"
#include "hub_http/redact_http_error_text.h"
#include "hub_http/status_reason.h"

namespace ravo::hub_http {

Result<HttpResponse> http_request_once(const HttpRequest& request) {
  auto target = url::parse(request.url);
  if (!target || !target->is_http_or_https()) {
    return Error::format("request to {} could not be built: invalid URL",
                         redacted_excerpt(request.url));
  }
  // From here on the URL has parsed, so the message quotes its normalized form instead of the raw
  // input.
  if (!is_http_token(request.method)) {
    return Error::format("request to {} could not be built: invalid method",
                         redacted_excerpt(target->href()));
  }
  // Declared before the exchange, which gets only the raw pointer, so the handle is destroyed
  // after it.
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
  if (!easy) return Error("the HTTP library could not start a request");
  ExchangeSettings settings;
  settings.connect_timeout_ms = 0;  // curl's own connect cap; the total bounds it
  settings.timeout_ms = request.timeout_ms;
  settings.decode_gzip = false;
  settings.keep_https = request.keep_https;
  settings.proxy = &process_proxy_environment();
  // A copy, because the request is const and the content type may have to be appended.
  HeaderPairs headers = request.headers;
  if (request.content_type) headers.emplace_back("Content-Type", *request.content_type);
  HttpExchange exchange(easy.get(), std::move(settings));
  if (!exchange.prepare(*target, request.method, headers, request.body)) {
    return Error(describe_http_failure(exchange.outcome().failure));
  }
  // finish() takes curl's result and must run before the outcome is read.
  exchange.finish(exchange.perform());
  auto& outcome = exchange.outcome();
  if (!outcome.ok) return Error(describe_http_failure(outcome.failure));
  return HttpResponse{outcome.status, std::move(outcome.final_url), std::move(outcome.headers),
                      std::move(outcome.buffer)};
}

std::string unexpected_status_text(std::string_view url, int status) {
  std::string text = fmt::format("{} answered {}", redact_http_error_text(url), status);
  auto reason = status_reason(status);
  // With no known reason the text ends at the number, without a trailing space.
  if (!reason.empty()) text += fmt::format(" {}", reason);
  return text;
}

std::string unreadable_json_body_text(std::string_view url, std::string_view reader_message) {
  return fmt::format("could not read the reply body of {} as JSON: {}", redact_http_error_text(url),
                     reader_message);
}

}  // namespace ravo::hub_http
