// A failed HTTP exchange as the pooled fetch relay classifies it, and the
// classification into the relay's error codes and texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ravo::hub_http {

enum class HttpFailureKind {
  BuildingRequest,
  SendingOrReceivingHead,
  FollowingRedirect,
  Status,
  ReadingBody,
  DecodingBody,
  Upgrading,
};

struct HttpFailure {
  HttpFailureKind kind = HttpFailureKind::SendingOrReceivingHead;
  // Names the request URL: "request to https://hub/x failed".
  std::string display;
  // Causes from the direct one downward; only the first six count.
  std::vector<std::string> causes;
  // The client's own time-out, or an ETIMEDOUT from the system.
  bool timed_out = false;
  // The failure arose while establishing a connection (resolving, TCP, TLS,
  // proxy tunnel).
  bool while_connecting = false;
};

inline constexpr std::string_view kNotSentPrefix = "pooled_fetch/not_sent: ";
inline constexpr std::string_view kMaybeSentPrefix = "pooled_fetch/maybe_sent: ";

// The code in brackets: invalid_request, timeout, connect, body_read,
// connection_closed, request, decode or transport.
std::string_view pooled_fetch_error_code(const HttpFailure& failure);

// E, then ": " + C when there is a root cause C that E does not already
// contain; both pass the HTTP error redaction.
std::string describe_http_failure(const HttpFailure& failure);

// `prefix` + "[code] " + E, then ": " + C when there is a root cause C that E
// does not already contain; E and C pass the HTTP error redaction.
std::string classify_pooled_fetch_error(std::string_view prefix, const HttpFailure& failure);

}  // namespace ravo::hub_http
