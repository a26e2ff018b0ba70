// The tray commands and the tray menu's handler. Main thread only: every
// body here runs one at a time, in the order the interface sent them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/result.h"
#include "desktop/tray_model_state.h"

namespace ravo::platform {
class EventEmitter;
class MainLoop;
class Tray;
class WindowManager;
}  // namespace ravo::platform

namespace ravo::desktop {

inline constexpr char kMainTrayId[] = "main-tray";

struct TrayServices {
  platform::Tray& tray;
  platform::WindowManager& windows;
  platform::EventEmitter& events;
  platform::MainLoop& main_loop;
  TrayModelState& model;
  // Ends the process at once; used when the loop cannot take an exit request.
  std::function<void(int code)> end_process = default_end_process;

  static void default_end_process(int code);
};

// Replaces the model with the kept and sorted items, tells an open tray
// panel, then rebuilds the menu, tooltip and title. Fails with "tray not
// initialized" (nothing changed) when there is no tray icon, or with the
// tray's own error text when the menu, tooltip or title cannot be set (the
// model is replaced by then).
Result<void> tray_update(TrayServices& services, std::uint32_t total, std::vector<TrayItem> items);

// The stored model; empty when its lock is poisoned.
std::vector<TrayItem> tray_panel_model(const TrayModelState& model);

void tray_open_chat(TrayServices& services, const std::string& alias);
void tray_dismiss_all(TrayServices& services);
// Hides the tray panel when it exists; failures are ignored.
void hide_tray_panel(platform::WindowManager& windows);
// Shows, un-minimises and focuses the main window, in this order, when it
// exists; failures are ignored.
void show_main_window(platform::WindowManager& windows);

// The tray menu's handler, by entry id.
void on_tray_menu_event(TrayServices& services, const std::string& id);

}  // namespace ravo::desktop
