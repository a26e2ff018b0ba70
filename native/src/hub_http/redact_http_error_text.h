// Strips credentials out of HTTP error texts before they reach the interface,
// a log or another host: user information, queries and fragments of URLs,
// authorization and cookie header values, bearer and basic credentials, and
// the token formats of `common/token_formats.h`.
#pragma once

#include <string>
#include <string_view>

namespace ravo::hub_http {

// Never fails; linear in the length of `text`, which should be UTF-8 (invalid
// bytes are copied through one at a time).
std::string redact_http_error_text(std::string_view text);

// A URL or other caller-given text as an error text quotes it: redacted first
// (a cut could split a credential from what marks it), then cut as
// quoted_value_excerpt does.
std::string redacted_excerpt(std::string_view text);

}  // namespace ravo::hub_http
