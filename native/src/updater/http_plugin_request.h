// The request the interface's HTTP fallback sends: one length-framed
// message whose JSON head is {method, url, headers: [[n, v]],
// maxRedirections?, connectTimeout?} and whose rest is the body.
#pragma once

#include "common/result.h"
#include "hub_http/fetch_request.h"

#include <optional>
#include <string>

namespace ravo::updater {

struct HttpPluginRequest {
  hub_http::FetchRequest fetch;
  std::optional<long> max_redirections;  // none: up to 10; 0: the 3xx is the answer
  long connect_timeout_ms = 10000;
};

// Errors carry the frame reader's texts ("pooled_fetch/not_sent: …").
Result<HttpPluginRequest> decode_http_plugin_request(std::string frame);

}  // namespace ravo::updater
