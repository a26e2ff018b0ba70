// RecordingTray: tray icons kept in memory, for tests. Tests press the icon
// or choose menu entries with click() and choose(). Failures are injected per
// operation ("create", "set_menu", "set_tooltip", "set_title").
#pragma once

#include <string>
#include <vector>

#include "platform/api/tray.h"
#include "platform/headless/injected_failures.h"

namespace ravo::platform::headless {

class RecordingTray final : public Tray {
 public:
  Result<void> create(TrayIconOptions options) override;
  bool exists(std::string_view id) const override;
  Result<void> set_menu(std::string_view id, const TrayMenu& menu) override;
  Result<void> set_tooltip(std::string_view id, std::string_view tooltip) override;
  Result<void> set_title(std::string_view id, std::string_view title) override;

  // --- Test controls ---------------------------------------------------
  InjectedFailures& failures() { return failures_; }
  // The icon's current state (its menu, tooltip and title as last set);
  // nullptr when there is none.
  const TrayIconOptions* icon(std::string_view id) const;
  const std::string* title(std::string_view id) const;
  // Runs the icon's event handler, as the desktop would. False: no such icon.
  bool click(std::string_view id, const TrayIconEvent& event);
  // Runs the menu handler with `entry_id`. False: no such icon.
  bool choose(std::string_view id, const std::string& entry_id);

 private:
  struct Icon {
    TrayIconOptions options;
    std::string title;
  };
  Icon* find(std::string_view id);
  std::vector<Icon> icons_;
  InjectedFailures failures_;
};

}  // namespace ravo::platform::headless
