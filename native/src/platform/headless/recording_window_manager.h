// RecordingWindowManager: windows kept in memory, for tests.
//
// Records every call as "operation label" (see calls()), keeps each window's
// visibility and geometry, and collects delivered events. Physical sizes are
// logical sizes times the scale factor unless a test sets an outer size.
// Failures are injected per operation name ("create", "show", "hide",
// "focus", "set_startup_id", "unminimize", "close", "is_visible", "set_logical_size",
// "outer_physical_size", "set_physical_position", "monitor_of",
// "on_focus_lost", "deliver_event").
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/api/window_manager.h"
#include "platform/headless/injected_failures.h"

namespace ravo::platform::headless {

struct DeliveredEvent {
  std::string label;
  std::string name;
  std::string payload_json;
  bool operator==(const DeliveredEvent&) const = default;
};

struct HeadlessWindow {
  WindowOptions options;
  bool visible = false;
  bool focused = false;
  bool minimized = false;
  LogicalSize logical_size;
  // Set by set_outer_physical_size(); otherwise derived from logical_size.
  std::optional<PhysicalSize> outer_size_override;
  std::optional<PhysicalPosition> position;
  std::function<void()> on_focus_lost;
  std::string startup_id;  // the last one handed over
};

class RecordingWindowManager final : public WindowManager {
 public:
  bool exists(std::string_view label) const override;
  std::vector<std::string> labels() const override;
  Result<void> create(std::string_view label, const WindowOptions& options) override;
  Result<void> show(std::string_view label) override;
  Result<void> hide(std::string_view label) override;
  Result<void> focus(std::string_view label) override;
  Result<void> set_startup_id(std::string_view label, std::string_view startup_id) override;
  Result<void> unminimize(std::string_view label) override;
  Result<void> close(std::string_view label) override;
  Result<bool> is_visible(std::string_view label) override;
  Result<void> set_logical_size(std::string_view label, LogicalSize size) override;
  Result<PhysicalSize> outer_physical_size(std::string_view label) override;
  Result<void> set_physical_position(std::string_view label, PhysicalPosition position) override;
  Result<std::optional<Monitor>> monitor_of(std::string_view label) override;
  Result<void> on_focus_lost(std::string_view label, std::function<void()> on_lost) override;
  Result<void> deliver_event(std::string_view label, std::string_view name,
                             std::string_view payload_json) override;

  // --- Test controls ---------------------------------------------------
  InjectedFailures& failures() { return failures_; }
  // Every call so far, in order, as "operation label".
  const std::vector<std::string>& calls() const { return calls_; }
  void clear_calls() { calls_.clear(); }
  const std::vector<DeliveredEvent>& events() const { return events_; }
  std::vector<DeliveredEvent> events_for(std::string_view label) const;
  void clear_events() { events_.clear(); }

  // The window's state; nullptr when there is none.
  const HeadlessWindow* window(std::string_view label) const;
  // Makes a window appear as if the user or the desktop had opened it.
  void add_window(std::string_view label, bool visible = true);
  void set_minimized(std::string_view label, bool minimized);
  void set_outer_physical_size(std::string_view label, PhysicalSize size);
  // The monitor every window reports; nullopt reports none.
  void set_monitor(std::optional<Monitor> monitor) { monitor_ = std::move(monitor); }
  void set_scale_factor(double factor) { scale_factor_ = factor; }
  // Takes the focus away from the window and runs its focus-lost handler.
  void lose_focus(std::string_view label);

 private:
  HeadlessWindow* find(std::string_view label);
  Result<HeadlessWindow*> begin(std::string_view operation, std::string_view label);

  std::vector<std::pair<std::string, HeadlessWindow>> windows_;
  std::vector<std::string> calls_;
  std::vector<DeliveredEvent> events_;
  std::optional<Monitor> monitor_ = Monitor{"headless", {0, 0}, {1920, 1080}, 1.0};
  double scale_factor_ = 1.0;
  InjectedFailures failures_;
};

}  // namespace ravo::platform::headless
