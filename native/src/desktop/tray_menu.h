// The tray's view of the unread conversations: which items are kept and in
// what order, and the menu, tooltip and title made from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/tray_model_state.h"
#include "platform/api/tray.h"

namespace ravo::desktop {

// At most this many conversations are listed in the menu; the rest are
// summed up in one entry that opens the main window.
inline constexpr std::size_t kTrayMenuChatLimit = 20;
inline constexpr char kTrayChatIdPrefix[] = "tray-chat:";
inline constexpr char kTrayOpenId[] = "tray-open";
inline constexpr char kTrayQuitId[] = "tray-quit";
inline constexpr char kTrayNoneId[] = "tray-none";

// Drops items without unread messages or with a blank alias, then sorts
// stably by count (highest first) and alias (UTF-8 byte order). Aliases are
// kept exactly as given.
std::vector<TrayItem> normalize_tray_items(std::vector<TrayItem> items);

// The menu for an already normalised list.
platform::TrayMenu build_tray_menu(const std::vector<TrayItem>& items);

// "Ravo · {total} 条未读", or "Ravo" when there is nothing unread.
std::string tray_tooltip(std::uint32_t total);
// The total in decimal, or empty when there is nothing unread.
std::string tray_title(std::uint32_t total);

// The list as the pages read it: [{"alias":…,"count":…}, …].
nlohmann::ordered_json tray_items_value(const std::vector<TrayItem>& items);

}  // namespace ravo::desktop
