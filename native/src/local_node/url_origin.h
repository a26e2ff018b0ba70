// Origins of Hub addresses, compared the way a browser compares them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ravo::local_node {

// "scheme://host[:port]" (default ports left out) of the White_Space-trimmed
// text when it parses as an http or https URL with a non-empty host; none
// otherwise.
std::optional<std::string> url_origin(std::string_view text);

// True when both have an origin and the two are equal byte for byte.
bool same_url_origin(std::string_view a, std::string_view b);

}  // namespace ravo::local_node
