// The tray panel: a small borderless window beside the tray icon, shown and
// hidden by left clicks on the icon, hidden when it loses the focus.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/api/geometry.h"
#include "platform/api/tray.h"

namespace ravo {

struct AppHandle;

inline constexpr char kTrayPanelLabel[] = "tray-panel";
inline constexpr char kTrayPanelUrl[] = "index.html?tray=1";

struct PanelPlacementInput {
  platform::PhysicalSize panel;  // outer size
  platform::PhysicalPosition icon_position;
  platform::PhysicalSize icon_size;
  platform::PhysicalPosition monitor_position;
  platform::PhysicalSize monitor_size;
};

// Centred under the icon (or above it when the icon is in the monitor's
// lower half), 8 pixels off, kept 8 pixels inside the monitor; a panel
// larger than the monitor sits 8 pixels from its left or top edge.
platform::PhysicalPosition place_tray_panel(const PanelPlacementInput& input);

// The icon rectangle in whichever unit the event carries, as integers:
// logical positions truncated toward zero, logical sizes rounded (halves away
// from zero); no unit conversion.
platform::PhysicalPosition icon_position_of(const platform::TrayIconEvent& event);
platform::PhysicalSize icon_size_of(const platform::TrayIconEvent& event);

// A left release shows the panel (creating it on first use) or hides it when
// it is visible. Every other event does nothing.
void on_tray_icon_event(AppHandle& app, const platform::TrayIconEvent& event);

// The setup hook: notification identity, then the tray icon; never fails.
void setup_app(AppHandle& app);

}  // namespace ravo
