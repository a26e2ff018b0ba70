/*
 * Sorts npm's output by looking for fixed words in its lowercased text, so entries in both tables
 * must be lowercase.
 */
#include "local_daemon/npm_output.h"

#include "common/text.h"

#include <string>
#include <string_view>

namespace ravo::local_daemon {

namespace {

constexpr std::string_view kNetworkWords[] = {"etimedout",    "enotfound",    "econnreset",
                                              "econnrefused", "eai_again",    "network",
                                              "registry",     "fetch failed", "socket hang up"};
constexpr std::string_view kReleaseWords[] = {"etarget", "e404", "no matching version"};

}  // namespace

bool is_network_error(std::string_view npm_output) {
  return contains_any(ascii_lowercase(npm_output), kNetworkWords);
}

// Network words count here too. "npm ERR! code E404" is true here, but is_network_error stays
// false for it without a network word.
bool should_try_exact_cli_release(std::string_view npm_output) {
  std::string lower = ascii_lowercase(npm_output);
  return contains_any(lower, kNetworkWords) || contains_any(lower, kReleaseWords);
}

}  // namespace ravo::local_daemon
