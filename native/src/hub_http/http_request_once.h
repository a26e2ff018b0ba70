// A blocking HTTP request on a connection of its own, for the local Hub
// supervisor, the daemon manager and the self-tests: a fresh easy handle per
// call, so no connection is reused between calls.
#pragma once

#include "common/result.h"
#include "hub_http/http_types.h"

#include <string>
#include <string_view>

namespace ravo::hub_http {

// Follows up to 10 redirects; `timeout_ms` bounds the whole call (0: none).
// No user agent, no accept-encoding, no decoding. Failure texts are redacted:
// "request to {url} failed: {cause}".
Result<HttpResponse> http_request_once(const HttpRequest& request);

// "{url} answered {code} {Reason}" for a status the caller does not accept.
std::string unexpected_status_text(std::string_view url, int status);

// "could not read the reply body of {url} as JSON: {reader message}".
std::string unreadable_json_body_text(std::string_view url, std::string_view reader_message);

}  // namespace ravo::hub_http
