// The body of one blocking request made by the daemon manager. A 4xx or 5xx
// reply is refused here, once for every caller; other statuses are the
// caller's to judge.
#pragma once

#include <string>

#include "common/result.h"
#include "hub_http/http_types.h"

namespace ravo::local_daemon {

// hub_http::http_request_once's failure texts, and
// "{url} answered {code} {Reason}" for a 4xx or 5xx reply.
Result<std::string> request_body(const hub_http::HttpRequest& request);

}  // namespace ravo::local_daemon
