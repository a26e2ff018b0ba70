#include "local_daemon/http_body.h"

#include "hub_http/http_request_once.h"

namespace ravo::local_daemon {

Result<std::string> request_body(const hub_http::HttpRequest& request) {
  auto response = TRY(hub_http::http_request_once(request));
  if (response.status >= 400 && response.status <= 599) {
    return Error(hub_http::unexpected_status_text(request.url, response.status));
  }
  return std::move(response.body);
}

}  // namespace ravo::local_daemon
