/*
 * Small HTTP client for the self-tests' own checks against a server. The check_ functions for GET,
 * DELETE and POST fill in a request and pass it to send, which adds the timeout and the bearer
 * token. A status such as 404 comes back as a reply and not as an error, so callers test it with
 * is_success_status before they rely on the body.
 */
#include "selftest/self_test_check_client.h"

#include "common/json/document.h"
#include "common/json/dom.h"
#include "common/url.h"
#include "hub_http/http_request_once.h"
#include "hub_http/status_reason.h"

namespace ravo::selftest {

namespace {

constexpr long kCheckTimeoutMs = 30000;

Result<CheckReply> send(hub_http::HttpRequest request, std::string_view bearer) {
  request.timeout_ms = kCheckTimeoutMs;
  // An empty bearer sends the request without an Authorization header.
  if (!bearer.empty())
    request.headers.emplace_back("Authorization", "Bearer " + std::string(bearer));
  auto response = TRY(hub_http::http_request_once(request));
  return CheckReply{response.status, std::move(response.body)};
}

}  // namespace

// Redirects do not count: 204 is a success, 304 is not.
bool is_success_status(int status) { return status >= 200 && status <= 299; }

std::string status_with_reason(int status) {
  std::string_view reason = hub_http::status_reason(status);
  // Keeps the text readable for a code without a reason, as in "799 <unknown status code>".
  if (reason.empty()) reason = "<unknown status code>";
  return fmt::format("{} {}", status, reason);
}

std::string check_query_value(std::string_view value) { return url::percent_encode_segment(value); }

Result<CheckReply> check_get(const std::string& url, std::string_view bearer) {
  hub_http::HttpRequest request;
  request.method = "GET";
  request.url = url;
  return send(std::move(request), bearer);
}

Result<CheckReply> check_delete(const std::string& url, std::string_view bearer) {
  hub_http::HttpRequest request;
  request.method = "DELETE";
  request.url = url;
  return send(std::move(request), bearer);
}

Result<CheckReply> check_post_json(const std::string& url, std::string_view bearer,
                                   const nlohmann::json& body, const ExtraHeaders& extra) {
  hub_http::HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.body = json::dump_compact(body);
  request.content_type = "application/json";
  // Added ahead of the Authorization header, which send appends to the same list.
  for (const auto& header : extra) request.headers.push_back(header);
  return send(std::move(request), bearer);
}

// Fails when the body is not valid JSON. The ordered type keeps object members in sequence instead
// of sorting them by key.
Result<nlohmann::ordered_json> read_json_body(const CheckReply& reply) {
  auto document = TRY(json::parse(reply.body));
  return json::to_ordered_json(document.root());
}

// Only the status is judged; the body of the reply is not looked at.
Result<void> check_profile_authentication(std::string_view server_url, std::string_view token) {
  auto reply = TRY(check_get(std::string(server_url) + "/api/auth/me", token));
  if (!is_success_status(reply.status)) {
    return Error::format("profile authentication returned {}", status_with_reason(reply.status));
  }
  return ok();
}

// A value that is no object, a missing key and a member of another type, null included, all give
// nullopt. An empty string is still a value.
std::optional<std::string> string_member(const nlohmann::ordered_json& value,
                                         std::string_view key) {
  if (!value.is_object()) return std::nullopt;
  auto it = value.find(key);
  if (it == value.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace ravo::selftest
