// Plain requests and replies of the shared client's general interface and of
// the blocking request function.
#pragma once

#include "hub_http/fetch_request.h"

#include <optional>
#include <string>

namespace ravo::hub_http {

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HeaderPairs headers;
  std::optional<std::string> body;
  std::optional<std::string> content_type;
  long timeout_ms = 0;  // 0: the client's default (the blocking function: none)
  // A download whose integrity rests on TLS: when the URL is https, no
  // redirect may lead to plain http.
  bool keep_https = false;
};

struct HttpResponse {
  int status = 0;
  std::string final_url;
  HeaderPairs headers;  // lower-case names, grouped, visible ASCII values only
  std::string body;
};

}  // namespace ravo::hub_http
