// Tray: the application's icon in the desktop's status area, with its menu.
//
// Main thread only; the handlers are called on the main thread. An icon is
// created once and found again by its id ("main-tray").
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/result.h"
#include "platform/api/geometry.h"
#include "platform/api/rgba_image.h"

namespace ravo::platform {

struct TrayMenuEntry {
  enum class Kind { kItem, kSeparator };
  Kind kind = Kind::kItem;
  // Reported by the menu handler when the entry is chosen. Ids need not be
  // unique: two entries may lead to the same action.
  std::string id;
  std::string text;
  bool enabled = true;

  static TrayMenuEntry item(std::string id, std::string text, bool enabled = true) {
    return TrayMenuEntry{Kind::kItem, std::move(id), std::move(text), enabled};
  }
  static TrayMenuEntry separator() { return TrayMenuEntry{Kind::kSeparator, {}, {}, false}; }
  bool operator==(const TrayMenuEntry&) const = default;
};

// Top to bottom.
using TrayMenu = std::vector<TrayMenuEntry>;

// A pointer event on the icon itself.
struct TrayIconEvent {
  enum class Kind { kClick, kDoubleClick, kEnter, kMove, kLeave };
  enum class Button { kLeft, kRight, kMiddle };
  enum class ButtonState { kDown, kUp };

  Kind kind = Kind::kClick;
  Button button = Button::kLeft;
  ButtonState state = ButtonState::kUp;
  PhysicalPosition pointer;
  // The icon's rectangle on screen, in whichever unit the desktop reported.
  std::variant<PhysicalPosition, LogicalPosition> icon_position = PhysicalPosition{};
  std::variant<PhysicalSize, LogicalSize> icon_size = PhysicalSize{};
  // The desktop's activation token handed over with this click (empty when
  // none): a window shown in answer passes it on so that focus-stealing
  // prevention lets it take the focus.
  std::string activation_token;
};

struct TrayIconOptions {
  std::string id;
  RgbaImage image;
  std::string tooltip;
  TrayMenu menu;
  // false: a left click goes to the icon handler and the menu opens the
  // desktop's other way (a right click).
  bool menu_on_left_click = false;
  std::function<void(const TrayIconEvent&)> on_icon_event;
  // Called with the chosen entry's id.
  std::function<void(const std::string&)> on_menu_event;
};

class Tray {
 public:
  virtual ~Tray() = default;

  // Puts the icon into the status area. Fails when the icon or its menu
  // cannot be made, or when the id is taken.
  virtual Result<void> create(TrayIconOptions options) = 0;
  virtual bool exists(std::string_view id) const = 0;
  virtual Result<void> set_menu(std::string_view id, const TrayMenu& menu) = 0;
  virtual Result<void> set_tooltip(std::string_view id, std::string_view tooltip) = 0;
  // The text shown beside the icon; empty shows none.
  virtual Result<void> set_title(std::string_view id, std::string_view title) = 0;
};

}  // namespace ravo::platform
