// WindowManager: the program's top-level web view windows, found by label
// ("main", "tray-panel", "settings", "chat-…").
//
// Main thread only. Every operation that can fail returns a Result with the
// backend's error text; callers that must go on regardless (tray panel
// placement, hiding the panel) ignore it explicitly.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/api/geometry.h"

namespace ravo::platform {

// How a window is made. Fields not set keep the backend's defaults.
struct WindowOptions {
  // An application path served from the embedded assets ("index.html?tray=1").
  std::string url = "index.html";
  std::string title;
  LogicalSize size{800, 600};
  std::optional<LogicalSize> min_size;
  bool resizable = true;
  bool decorations = true;
  bool always_on_top = false;
  // A window made hidden is shown only by show().
  bool visible = true;
};

class WindowManager {
 public:
  virtual ~WindowManager() = default;

  virtual bool exists(std::string_view label) const = 0;
  // Labels of every open window, in creation order.
  virtual std::vector<std::string> labels() const = 0;

  // Fails when a window with this label exists already.
  virtual Result<void> create(std::string_view label, const WindowOptions& options) = 0;
  virtual Result<void> show(std::string_view label) = 0;
  virtual Result<void> hide(std::string_view label) = 0;
  // Gives the window the keyboard focus.
  virtual Result<void> focus(std::string_view label) = 0;
  // Hands the window the desktop's activation token of the user action it
  // answers, before show() and focus(). Managers whose desktop has no such
  // tokens ignore it.
  virtual Result<void> set_startup_id(std::string_view /*label*/, std::string_view /*startup_id*/) {
    return ok();
  }
  // Takes the window out of the minimised state.
  virtual Result<void> unminimize(std::string_view label) = 0;
  // Closes and destroys the window; events for it are dropped from then on.
  virtual Result<void> close(std::string_view label) = 0;
  virtual Result<bool> is_visible(std::string_view label) = 0;

  // Sets the inner size in logical pixels.
  virtual Result<void> set_logical_size(std::string_view label, LogicalSize size) = 0;
  // The outer size (frame included) in physical pixels.
  virtual Result<PhysicalSize> outer_physical_size(std::string_view label) = 0;
  // Moves the window's outer top-left corner, in physical pixels.
  virtual Result<void> set_physical_position(std::string_view label, PhysicalPosition position) = 0;
  // The monitor the window is on; nullopt when the desktop reports none.
  virtual Result<std::optional<Monitor>> monitor_of(std::string_view label) = 0;

  // Calls `on_lost` on the main thread whenever the window loses the
  // keyboard focus. Replaces an earlier handler of the same window.
  virtual Result<void> on_focus_lost(std::string_view label, std::function<void()> on_lost) = 0;

  // Hands an event to the page of one window: `payload_json` is passed to the
  // page's listeners as data, never as script text. Fails when there is no
  // such window.
  virtual Result<void> deliver_event(std::string_view label, std::string_view name,
                                     std::string_view payload_json) = 0;
};

}  // namespace ravo::platform
