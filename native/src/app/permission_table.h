// Which windows may call which framework commands ("plugin:{module}|{command}").
// The program's own commands are not listed: every window may call them.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace ravo {

// The framework's built-in modules and plugins, granted or not.
bool is_framework_module(std::string_view module);

// Every granted key without its "plugin:" prefix ("window|set_focus"), in
// module order.
std::span<const std::string_view> granted_framework_keys();

// The window-label patterns every grant carries.
std::span<const std::string_view> granted_window_patterns();

// "*" matches any run of characters, the empty one included; every other
// character only itself ("/" and a leading "." are nothing special).
bool label_glob_matches(std::string_view pattern, std::string_view label);

// ok() when `key` ("window|set_focus") is granted to a window labelled
// `label`; else "Command {key} not allowed by ACL".
Result<void> check_framework_grant(std::string_view key, std::string_view label);

// The scope of the five http commands: an http or https URL with a host;
// else "url not allowed on the configured scope: {url}".
Result<void> check_http_scope(std::string_view url);

}  // namespace ravo
