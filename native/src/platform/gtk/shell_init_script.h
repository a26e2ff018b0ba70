#pragma once

#include <string>
#include <string_view>

namespace ravo::platform::gtk {

// The committed shell_init.js, as compiled in.
std::string_view shell_init_js();

// The user script of one view: shell_init.js called with the view's label,
// token and the app version, written as JSON.
std::string shell_init_source(std::string_view label, std::string_view token,
                              std::string_view version);

}  // namespace ravo::platform::gtk
