/*
 * Models windows as pairs of label and state, kept in creation order. Most operations go through
 * begin(), which logs the call, applies an injected failure and finds the window, in that order,
 * so failed calls are logged too. create() has its own sequence because there the label must be
 * absent, and deliver_event() records to a separate list. exists(), labels() and window() only
 * read, and are neither logged nor made to fail.
 */
#include "platform/headless/recording_window_manager.h"

#include <cmath>

namespace ravo::platform::headless {

HeadlessWindow* RecordingWindowManager::find(std::string_view label) {
  // Labels are unique because create() refuses duplicates, so the first match is the only one. The
  // pointer refers into the vector and holds only until a window is added or erased.
  for (auto& [l, w] : windows_)
    if (l == label) return &w;
  return nullptr;
}

const HeadlessWindow* RecordingWindowManager::window(std::string_view label) const {
  return const_cast<RecordingWindowManager*>(this)->find(label);
}

Result<HeadlessWindow*> RecordingWindowManager::begin(std::string_view operation,
                                                      std::string_view label) {
  calls_.push_back(std::string(operation) + " " + std::string(label));
  if (auto error = failures_.check(operation)) return std::move(*error);
  HeadlessWindow* w = find(label);
  if (w == nullptr) return Error::format("window not found: {}", label);
  return w;
}

bool RecordingWindowManager::exists(std::string_view label) const {
  return window(label) != nullptr;
}

std::vector<std::string> RecordingWindowManager::labels() const {
  std::vector<std::string> out;
  for (const auto& [l, w] : windows_) out.push_back(l);
  return out;
}

Result<void> RecordingWindowManager::create(std::string_view label, const WindowOptions& options) {
  calls_.push_back("create " + std::string(label));
  if (auto error = failures_.check("create")) return std::move(*error);
  if (find(label) != nullptr)
    return Error::format("a window with the label `{}` already exists", label);
  HeadlessWindow w;
  w.options = options;
  w.visible = options.visible;
  // Later resizes change logical_size alone; options.size keeps the size asked for at creation.
  w.logical_size = options.size;
  windows_.emplace_back(std::string(label), std::move(w));
  return ok();
}

Result<void> RecordingWindowManager::show(std::string_view label) {
  HeadlessWindow* w = TRY(begin("show", label));
  w->visible = true;
  return ok();
}

Result<void> RecordingWindowManager::hide(std::string_view label) {
  HeadlessWindow* w = TRY(begin("hide", label));
  w->visible = false;
  // A hidden window does not keep the focus. Its focus-lost handler is not run here; lose_focus()
  // does that.
  w->focused = false;
  return ok();
}

Result<void> RecordingWindowManager::focus(std::string_view label) {
  HeadlessWindow* w = TRY(begin("focus", label));
  // Keeps at most one window focused. The windows that lose the focus this way do not get their
  // handlers run.
  for (auto& [l, other] : windows_) other.focused = false;
  w->focused = true;
  return ok();
}

Result<void> RecordingWindowManager::set_startup_id(std::string_view label,
                                                    std::string_view startup_id) {
  HeadlessWindow* w = TRY(begin("set_startup_id", label));
  w->startup_id = std::string(startup_id);
  return ok();
}

Result<void> RecordingWindowManager::unminimize(std::string_view label) {
  HeadlessWindow* w = TRY(begin("unminimize", label));
  w->minimized = false;
  return ok();
}

Result<void> RecordingWindowManager::close(std::string_view label) {
  // Called for the log entry and the checks; the pointer is dropped, since erase() below needs an
  // iterator.
  TRY(begin("close", label));
  for (auto it = windows_.begin(); it != windows_.end(); ++it) {
    if (it->first == label) {
      windows_.erase(it);
      // The iterator is invalid after erase(), so the loop must not advance it.
      break;
    }
  }
  return ok();
}

Result<bool> RecordingWindowManager::is_visible(std::string_view label) {
  HeadlessWindow* w = TRY(begin("is_visible", label));
  return w->visible;
}

Result<void> RecordingWindowManager::set_logical_size(std::string_view label, LogicalSize size) {
  HeadlessWindow* w = TRY(begin("set_logical_size", label));
  w->logical_size = size;
  // An outer size set earlier by a test would otherwise keep hiding the new size from
  // outer_physical_size().
  w->outer_size_override.reset();
  return ok();
}

Result<PhysicalSize> RecordingWindowManager::outer_physical_size(std::string_view label) {
  HeadlessWindow* w = TRY(begin("outer_physical_size", label));
  if (w->outer_size_override) return *w->outer_size_override;
  // Each side is scaled and rounded to the nearest integer, halves away from zero: 801 by 601 at a
  // factor of 1.5 gives 1201.5 by 901.5, hence 1202 by 902.
  return PhysicalSize{static_cast<uint32_t>(std::lround(w->logical_size.width * scale_factor_)),
                      static_cast<uint32_t>(std::lround(w->logical_size.height * scale_factor_))};
}

Result<void> RecordingWindowManager::set_physical_position(std::string_view label,
                                                           PhysicalPosition position) {
  HeadlessWindow* w = TRY(begin("set_physical_position", label));
  w->position = position;
  return ok();
}

Result<std::optional<Monitor>> RecordingWindowManager::monitor_of(std::string_view label) {
  TRY(begin("monitor_of", label));
  // The label only has to name an existing window. set_scale_factor() does not alter the monitor
  // returned here.
  return monitor_;
}

Result<void> RecordingWindowManager::on_focus_lost(std::string_view label,
                                                   std::function<void()> on_lost) {
  HeadlessWindow* w = TRY(begin("on_focus_lost", label));
  w->on_focus_lost = std::move(on_lost);
  return ok();
}

Result<void> RecordingWindowManager::deliver_event(std::string_view label, std::string_view name,
                                                   std::string_view payload_json) {
  // Deliveries are kept in events(), not in calls().
  if (auto error = failures_.check("deliver_event")) return std::move(*error);
  if (find(label) == nullptr) return Error::format("window not found: {}", label);
  events_.push_back(
      DeliveredEvent{std::string(label), std::string(name), std::string(payload_json)});
  return ok();
}

std::vector<DeliveredEvent> RecordingWindowManager::events_for(std::string_view label) const {
  std::vector<DeliveredEvent> out;
  for (const auto& e : events_)
    if (e.label == label) out.push_back(e);
  return out;
}

void RecordingWindowManager::add_window(std::string_view label, bool visible) {
  WindowOptions options;
  options.visible = visible;
  (void)create(label, options);
  // create() logs its call before anything can fail, so the last entry is its own, and removing it
  // leaves earlier entries untouched. If the label is taken or a failure is injected for "create",
  // no window is added and no error is reported.
  calls_.pop_back();
}

void RecordingWindowManager::set_minimized(std::string_view label, bool minimized) {
  if (HeadlessWindow* w = find(label)) w->minimized = minimized;
}

void RecordingWindowManager::set_outer_physical_size(std::string_view label, PhysicalSize size) {
  if (HeadlessWindow* w = find(label)) w->outer_size_override = size;
}

void RecordingWindowManager::lose_focus(std::string_view label) {
  HeadlessWindow* w = find(label);
  if (w == nullptr) return;
  // Cleared before the handler runs, so the handler already sees the window as unfocused.
  w->focused = false;
  // Copied: the handler may replace itself or close the window.
  auto handler = w->on_focus_lost;
  // The pointer w must not be used after this call, as the handler may have closed the window.
  if (handler) handler();
}

}  // namespace ravo::platform::headless
