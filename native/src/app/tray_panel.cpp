/*
 * Puts the icon in the system tray and opens a small panel window next to it. setup_app creates
 * the icon and wires two callbacks: icon events go to on_tray_icon_event, menu choices to the
 * desktop module. A left click creates the panel on first use, then shows or hides it, with
 * place_tray_panel working out the position from the icon and the monitor. Most window calls are
 * best effort, so a refusing desktop costs the panel but not the application.
 */
#include "app/tray_panel.h"

#include <stdio.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/app_config.h"
#include "app/app_handle.h"
#include "app/tray_bindings.h"
#include "desktop/tray_commands.h"
#include "desktop/tray_menu.h"
#include "platform/api/notifier.h"
#include "platform/api/window_manager.h"

namespace ravo {

namespace {

using platform::PhysicalPosition;
using platform::PhysicalSize;

// 48 by 44: a black ring, partly transparent towards its edge.
platform::RgbaImage tray_icon_image() {
  // All bytes start at zero, so the colour stays black and transparent, and the loop sets only the
  // alpha.
  platform::RgbaImage image{48, 44, std::vector<uint8_t>(48 * 44 * 4, 0)};
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      // Distance from the pixel's centre to the image's centre at (24, 22).
      double d = std::hypot(x + 0.5 - 24.0, y + 0.5 - 22.0);
      // Opaque at distance 14, fading to nothing at 9 and 19. Pixel (38, 22) lies about 14.51
      // away, which gives 0.898 and an alpha of 229.
      double alpha = std::clamp(1.0 - std::abs(d - 14.0) / 5.0, 0.0, 1.0);
      image.pixels[(y * image.width + x) * 4 + 3] = static_cast<uint8_t>(std::lround(alpha * 255));
    }
  }
  return image;
}

void write_stderr_line(const std::string& text) {
  std::string line = text + "\n";
  (void)fwrite(line.data(), 1, line.size(), stderr);
  fflush(stderr);
}

}  // namespace

// Centres the panel on the icon, below it on the upper half of the monitor and above it otherwise,
// and keeps it 8 pixels from the edges. A 300 by 420 panel for a 24 by 24 icon at (1800, 0) on a
// 1920 by 1080 monitor: x is 1662, cut to 1612, and y is 32.
PhysicalPosition place_tray_panel(const PanelPlacementInput& in) {
  // Widened to 64 bits before any arithmetic: sizes are unsigned and positions signed, and a
  // subtraction in the narrow types could wrap round.
  const int64_t pw = in.panel.width, ph = in.panel.height;
  const int64_t ix = in.icon_position.x, iy = in.icon_position.y;
  const int64_t iw = in.icon_size.width, ih = in.icon_size.height;
  const int64_t mx = in.monitor_position.x, my = in.monitor_position.y;
  const int64_t mw = in.monitor_size.width, mh = in.monitor_size.height;
  // C++ division truncates toward zero, as the halvings must.
  int64_t x = ix + iw / 2 - pw / 2;
  int64_t y = (my + mh / 2 > iy + ih / 2) ? iy + ih + 8 : iy - ph - 8;
  // Not std::clamp: its bounds cross when the panel is larger than the
  // monitor, and the lower bound must win then.
  x = std::max(std::min(x, mx + mw - pw - 8), mx + 8);
  y = std::max(std::min(y, my + mh - ph - 8), my + 8);
  return PhysicalPosition{static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

PhysicalPosition icon_position_of(const platform::TrayIconEvent& event) {
  if (const auto* p = std::get_if<PhysicalPosition>(&event.icon_position)) return *p;
  const auto& l = std::get<platform::LogicalPosition>(event.icon_position);
  // The fraction is cut off towards zero: 10.9 becomes 10 and -10.9 becomes -10.
  return PhysicalPosition{static_cast<int32_t>(std::trunc(l.x)),
                          static_cast<int32_t>(std::trunc(l.y))};
}

PhysicalSize icon_size_of(const platform::TrayIconEvent& event) {
  if (const auto* s = std::get_if<PhysicalSize>(&event.icon_size)) return *s;
  const auto& l = std::get<platform::LogicalSize>(event.icon_size);
  // Negative sizes are raised to 0 first, since converting a negative double to an unsigned type
  // is undefined.
  return PhysicalSize{static_cast<uint32_t>(std::max(0.0, std::round(l.width))),
                      static_cast<uint32_t>(std::max(0.0, std::round(l.height)))};
}

void on_tray_icon_event(AppHandle& app, const platform::TrayIconEvent& event) {
  using Event = platform::TrayIconEvent;
  // Acts on the release of the left button alone; reacting to the press as well would show the
  // panel and hide it again in one click.
  if (event.kind != Event::Kind::kClick || event.button != Event::Button::kLeft ||
      event.state != Event::ButtonState::kUp)
    return;
  platform::WindowManager& windows = app.windows;
  if (!windows.exists(kTrayPanelLabel)) {
    platform::WindowOptions options;
    options.url = kTrayPanelUrl;
    options.title = std::string(kAppConfig.product_name);
    options.size = platform::LogicalSize{300, 420};
    options.resizable = false;
    options.decorations = false;
    options.always_on_top = true;
    // Created hidden, so it does not appear before it has been sized and placed below.
    options.visible = false;
    auto created = windows.create(kTrayPanelLabel, options);
    if (!created.ok()) {
      write_stderr_line("[tray] panel create failed: " + created.error());
      // The window still does not exist, so the next click tries again.
      return;
    }
    (void)windows.on_focus_lost(kTrayPanelLabel,
                                [&windows] { (void)windows.hide(kTrayPanelLabel); });
  }
  auto visible = windows.is_visible(kTrayPanelLabel);
  // If the visibility cannot be read, the click counts as a wish to show the panel.
  if (visible.ok() && *visible) {
    (void)windows.hide(kTrayPanelLabel);
    return;
  }
  (void)windows.set_logical_size(kTrayPanelLabel, platform::LogicalSize{300, 420});
  PanelPlacementInput input;
  // Measured after the size was set, because the real outer size may differ; the fallback is the
  // size asked for.
  input.panel = windows.outer_physical_size(kTrayPanelLabel).value_or(PhysicalSize{300, 420});
  input.icon_position = icon_position_of(event);
  input.icon_size = icon_size_of(event);
  // Stand until the monitor is known, so the placement has usable bounds when the query fails or
  // finds none.
  input.monitor_position = PhysicalPosition{0, 0};
  input.monitor_size = PhysicalSize{1920, 1080};
  auto monitor = windows.monitor_of(kTrayPanelLabel);
  if (monitor.ok() && monitor->has_value()) {
    input.monitor_position = (*monitor)->position;
    input.monitor_size = (*monitor)->size;
  }
  (void)windows.set_physical_position(kTrayPanelLabel, place_tray_panel(input));
  // Set before show and focus, so the window already carries the click's token when it asks to
  // come forward.
  if (!event.activation_token.empty())
    (void)windows.set_startup_id(kTrayPanelLabel, event.activation_token);
  (void)windows.show(kTrayPanelLabel);
  (void)windows.focus(kTrayPanelLabel);
}

// The callbacks keep a reference to the application, so it has to outlive the tray.
void setup_app(AppHandle& app) {
  (void)app.notifier.set_identity(kAppConfig.identifier);
  platform::TrayIconOptions options;
  options.id = desktop::kMainTrayId;
  options.image = tray_icon_image();
  options.tooltip = std::string(kAppConfig.product_name);
  options.menu = desktop::build_tray_menu({});
  // Leaves the left click to the icon handler, which opens the panel instead of the menu.
  options.menu_on_left_click = false;
  options.on_icon_event = [&app](const platform::TrayIconEvent& event) {
    on_tray_icon_event(app, event);
  };
  options.on_menu_event = [&app](const std::string& id) {
    desktop::TrayServices services = tray_services(app);
    desktop::on_tray_menu_event(services, id);
  };
  auto created = app.tray.create(std::move(options));
  // The application goes on without an icon; a later tray_update then answers with an error.
  if (!created.ok()) write_stderr_line("[tray] init failed: " + created.error());
}

}  // namespace ravo
