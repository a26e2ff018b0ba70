/*
 * Reduces an address to its http or https origin and compares two addresses by that alone,
 * ignoring path and query.
 */
#include "local_node/url_origin.h"

#include "common/text.h"
#include "common/url.h"

namespace ravo::local_node {

std::optional<std::string> url_origin(std::string_view text) {
  auto parsed = url::parse(trim_white_space(text));
  if (!parsed || !parsed->is_http_or_https()) return std::nullopt;
  if (trim_white_space(parsed->host()).empty()) return std::nullopt;
  return parsed->origin();
}

bool same_url_origin(std::string_view a, std::string_view b) {
  const auto left = url_origin(a);
  // Without this, two texts that have no origin would compare as equal.
  if (!left) return false;
  const auto right = url_origin(b);
  return right && *left == *right;
}

}  // namespace ravo::local_node
