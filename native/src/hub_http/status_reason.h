// Standard reason phrases of HTTP status codes (the IANA registry, in the
// wording of RFC 9110), independent of whatever phrase a server sent.
#pragma once

#include <string_view>

namespace ravo::hub_http {

// "Not Found" for 404; "" for a code without a registered phrase (306, 418,
// 599, ...).
std::string_view status_reason(int code);

}  // namespace ravo::hub_http
