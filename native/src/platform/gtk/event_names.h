#pragma once

#include <string_view>

namespace ravo::platform::gtk {

// Event names and window labels: ^[A-Za-z0-9\-/:_]+$.
bool is_valid_event_name(std::string_view name);

}  // namespace ravo::platform::gtk
