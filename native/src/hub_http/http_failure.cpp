/*
 * Reduces an HttpFailure to a short code and a redacted text. The cause list is first cut down to
 * one root cause; ordered rules over the kind, the flags and that root then pick the code, while
 * the text joins the redacted display and root. classify_pooled_fetch_error puts both behind the
 * caller's prefix.
 */
#include "hub_http/http_failure.h"

#include "common/text.h"
#include "hub_http/redact_http_error_text.h"

#include <array>
#include <optional>

namespace ravo::hub_http {
namespace {

constexpr size_t kMaxCauseDepth = 6;

std::optional<std::string> root_cause(const HttpFailure& failure) {
  std::optional<std::string> root;
  for (size_t i = 0; i < failure.causes.size() && i < kMaxCauseDepth; ++i) {
    // Later entries overwrite earlier ones, so the deepest non-blank cause wins: {"a", "b", " "}
    // gives "b".
    if (!is_blank(failure.causes[i])) root = failure.causes[i];
  }
  return root;
}

std::string_view code_for(const HttpFailure& failure, const std::optional<std::string>& root) {
  if (failure.kind == HttpFailureKind::BuildingRequest) return "invalid_request";
  if (failure.timed_out) return "timeout";
  // The markers below are lower case, so "operation Timed Out" matches only after lowering.
  std::string lowered_root = root ? ascii_lowercase(*root) : std::string();
  if (root && contains_any(lowered_root, {"timed out", "timeout"})) return "timeout";
  // Tested after both time-out rules and before the closed-connection phrases: a reset while
  // connecting stays "connect".
  if (failure.while_connecting) return "connect";
  if (failure.kind == HttpFailureKind::ReadingBody) return "body_read";
  if (root && contains_any(lowered_root, {"keep-alive", "keepalive", "connection closed",
                                          "connection reset", "broken pipe", "unexpected eof",
                                          "end of file before message length reached",
                                          "closed before message completed", "goaway",
                                          "stream closed", "channel closed"})) {
    // A connection that ends during decoding means a truncated body, hence "body_read" there.
    return failure.kind == HttpFailureKind::DecodingBody ? "body_read" : "connection_closed";
  }
  switch (failure.kind) {
    case HttpFailureKind::SendingOrReceivingHead: return "request";
    case HttpFailureKind::DecodingBody: return "decode";
    default: return "transport";
  }
}

}  // namespace

std::string_view pooled_fetch_error_code(const HttpFailure& failure) {
  return code_for(failure, root_cause(failure));
}

std::string describe_http_failure(const HttpFailure& failure) {
  auto root = root_cause(failure);
  std::string text = redact_http_error_text(failure.display);
  if (root) {
    std::string c = redact_http_error_text(*root);
    // Compared after redaction, since a raw root could differ from what the redacted text shows.
    if (!c.empty() && text.find(c) == std::string::npos) {
      text.append(": ");
      text.append(c);
    }
  }
  return text;
}

std::string classify_pooled_fetch_error(std::string_view prefix, const HttpFailure& failure) {
  std::string text(prefix);
  text.push_back('[');
  text.append(pooled_fetch_error_code(failure));
  text.append("] ");
  text.append(describe_http_failure(failure));
  return text;
}

}  // namespace ravo::hub_http
