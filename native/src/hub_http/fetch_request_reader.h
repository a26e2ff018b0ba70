// Readers of the two request forms of the pooled fetch relay, on the strict
// JSON reader: a repeated key, a wrong type or a missing field refuses the
// request instead of sending something the page did not mean.
//
//   HubFetchRequest (the `request` argument of pooled_fetch):
//     {url, method, headers: [[name, value]...], data: [bytes] | null,
//      timeoutMs (alias timeout_ms): u64 | null}
//     or [url, method, headers, data] / [url, method, headers, data, timeoutMs]
//   HubFetchRequestMeta (the head of a pooled_fetch_bin frame): the same
//     without `data`; arrays of 3 or 4 elements.
//
// Other keys are ignored; both `timeoutMs` and `timeout_ms` is "duplicate
// field `timeoutMs`".
#pragma once

#include "common/json/node.h"
#include "common/result.h"
#include "hub_http/fetch_request.h"

#include <string_view>

namespace ravo::hub_http {

// The reader's message on failure ("invalid value: integer `256`, expected
// u8"), for the command layer to frame.
Result<FetchRequest> read_hub_fetch_request(const json::Node& value);
Result<void> check_hub_fetch_request(const json::Node& value);

// A frame head; the reader's message on failure (callers that must not show
// it replace it with their own text).
Result<FetchRequest> read_hub_fetch_request_meta(std::string_view head);

// The same through the document reader alone, for every head (the quick path
// of read_plain_fetch_request_meta is checked against it).
Result<FetchRequest> read_hub_fetch_request_meta_strictly(std::string_view head);

}  // namespace ravo::hub_http
