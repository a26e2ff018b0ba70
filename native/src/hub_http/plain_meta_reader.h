// A quick reader for the frame heads the interface actually sends: one JSON
// object with `url`, `method`, `headers` and an optional time-out, whose
// strings are printable ASCII without escapes. Such a head is read without
// building a document, which is most of a relayed request's own cost.
//
// It answers nothing for every other head (other keys, escapes, non-ASCII,
// the array form, any fault), and the strict reader decides; for a head it
// does answer, the strict reader gives the same request.
#pragma once

#include "hub_http/fetch_request.h"

#include <optional>
#include <string_view>

namespace ravo::hub_http {

std::optional<FetchRequest> read_plain_fetch_request_meta(std::string_view head);

}  // namespace ravo::hub_http
