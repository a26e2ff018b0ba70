// Reading what a failed npm run said: a network problem (try the mirror) or
// a missing exact release (try the release archive).
#pragma once

#include <string_view>

namespace ravo::local_daemon {

bool is_network_error(std::string_view npm_output);
bool should_try_exact_cli_release(std::string_view npm_output);

}  // namespace ravo::local_daemon
