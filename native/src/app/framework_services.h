// The framework services the application registers, in registration order.
#pragma once

#include <array>
#include <string_view>

namespace ravo {

inline constexpr std::array<std::string_view, 7> kFrameworkServices{
    "http", "opener", "dialog", "process", "updater", "notification", "clipboard-manager"};

}  // namespace ravo
