/*
 * Derives what the tray displays from a list of unread chats and a total, without keeping any
 * state. The list should pass through the normalising step first, since the menu takes its leading
 * entries as they stand and the JSON form keeps the same order. The total is not checked against
 * the item counts.
 */
#include "desktop/tray_menu.h"

#include <algorithm>

#include <fmt/format.h>

#include "common/text.h"

namespace ravo::desktop {

std::vector<TrayItem> normalize_tray_items(std::vector<TrayItem> items) {
  std::erase_if(items,
                [](const TrayItem& item) { return item.count == 0 || is_blank(item.alias); });
  // std::string compares through char_traits<char>, i.e. as unsigned bytes:
  // UTF-8 byte order, a prefix before its extensions, "B" before "a".
  std::stable_sort(items.begin(), items.end(), [](const TrayItem& a, const TrayItem& b) {
    // Counts of 2 for "b", 5 for "c" and 2 for "a" come out as c, a, b.
    return a.count != b.count ? a.count > b.count : a.alias < b.alias;
  });
  return items;
}

platform::TrayMenu build_tray_menu(const std::vector<TrayItem>& items) {
  using platform::TrayMenuEntry;
  platform::TrayMenu menu;
  const std::size_t listed = std::min(items.size(), kTrayMenuChatLimit);
  for (std::size_t i = 0; i < listed; ++i) {
    // The alias sits in the entry id itself, so the menu handler can recover it without reading
    // the model, even if the list has changed since.
    menu.push_back(TrayMenuEntry::item(kTrayChatIdPrefix + items[i].alias,
                                       fmt::format("{}  {}", items[i].count, items[i].alias)));
  }
  // With 23 items the loop lists 20 and this entry reports the other 3.
  if (items.size() > kTrayMenuChatLimit) {
    menu.push_back(TrayMenuEntry::item(
        kTrayOpenId, fmt::format("还有 {} 个会话有未读…", items.size() - kTrayMenuChatLimit)));
  }
  if (items.empty()) menu.push_back(TrayMenuEntry::item(kTrayNoneId, "没有未读消息", false));
  menu.push_back(TrayMenuEntry::separator());
  menu.push_back(TrayMenuEntry::item(kTrayOpenId, "打开 Ravo"));
  menu.push_back(TrayMenuEntry::item(kTrayQuitId, "退出"));
  return menu;
}

std::string tray_tooltip(std::uint32_t total) {
  if (total == 0) return "Ravo";
  return fmt::format("Ravo · {} 条未读", total);
}

std::string tray_title(std::uint32_t total) {
  return total == 0 ? std::string() : fmt::format("{}", total);
}

nlohmann::ordered_json tray_items_value(const std::vector<TrayItem>& items) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const TrayItem& item : items) {
    list.push_back(nlohmann::ordered_json{{"alias", item.alias}, {"count", item.count}});
  }
  return list;
}

}  // namespace ravo::desktop
