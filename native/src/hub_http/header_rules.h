// What may be written into a request line or header: curl sends names and
// values verbatim, so a value with CR LF would smuggle a second header.
#pragma once

#include <string_view>

namespace ravo::hub_http {

// One or more token characters (RFC 9110 tchar).
bool is_http_token(std::string_view text);

// No byte below 0x20 except tab, and no 0x7F; bytes 0x80 and above pass.
bool is_valid_header_value(std::string_view value);

// host, connection, keep-alive, content-length, proxy-connection and
// transfer-encoding (any case) belong to the client, never to the caller.
bool is_hop_by_hop_request_header(std::string_view name);

}  // namespace ravo::hub_http
