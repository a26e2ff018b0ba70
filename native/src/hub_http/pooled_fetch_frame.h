// The length-framed form of pooled fetch requests and replies: a 32-bit
// big-endian head length L, L bytes of JSON head, then the body bytes to the
// end of the frame.
#pragma once

#include "common/result.h"
#include "hub_http/fetch_request.h"

#include <string>
#include <string_view>

namespace ravo::hub_http {

std::string encode_pooled_fetch_frame(std::string_view head, std::string_view body);

// Reads a request frame; the head is a HubFetchRequestMeta (object or array
// form) and the rest the body (none when nothing follows the head). Errors
// carry the "pooled_fetch/not_sent: " prefix.
Result<FetchRequest> decode_request_frame(std::string frame);

// Reads a HubFetchRequestMeta head: url, method, headers and timeoutMs (alias
// timeout_ms). The error text is "bad meta json" for every fault.
Result<FetchRequest> parse_request_meta(std::string_view head);

// The time-out a request runs with, in milliseconds: none or 0 keeps
// `default_ms`; otherwise clamped to 1 s .. 900 s.
long effective_timeout_ms(std::optional<uint64_t> requested, long default_ms);

// Writes the compact reply head {"status","statusText","url","headers"},
// with room reserved for `room_after` more bytes (the body that follows it in
// a frame), so that head and body take one allocation.
void write_response_head(std::string& out, int status, std::string_view url,
                         const HeaderPairs& headers, size_t room_after = 0);

}  // namespace ravo::hub_http
