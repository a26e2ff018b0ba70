/*
 * Accepts a link by its opening characters alone; the rest of the URL is not examined.
 */
#include "platform/api/opener.h"

#include <array>

namespace ravo::platform {
namespace {

bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

Result<void> check_openable_url(std::string_view url) {
  // The web prefixes include both slashes, so "https:/x" is refused.
  static constexpr std::array<std::string_view, 4> kAllowed = {"http://", "https://",
                                                               "mailto:", "tel:"};
  for (std::string_view prefix : kAllowed) {
    if (starts_with_ignoring_ascii_case(url, prefix)) return ok();
  }
  return Error::format("Not allowed to open url {}", url);
}

}  // namespace ravo::platform
