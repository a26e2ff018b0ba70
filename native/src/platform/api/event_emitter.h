// EventEmitter: events from the native side to the pages of the windows
// ("tray-model", "local-ipc-event", ...).
//
// emit() may be called from any thread. Events are delivered on the main
// thread in the order they were emitted (one FIFO for all emitters of the
// process), each to the windows that exist at delivery time: an event for a
// window that has been closed meanwhile is dropped. The payload is JSON text
// that the caller has serialised; it reaches the page as data, never spliced
// into script.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace ravo::platform {

class MainLoop;
class WindowManager;

// Which windows receive an event.
class EventTarget {
 public:
  // Every window open at delivery time.
  static EventTarget all() { return EventTarget(std::string(), true); }
  // Only the window with this label, if it is still open.
  static EventTarget window(std::string label) { return EventTarget(std::move(label), false); }

  bool is_all() const { return all_; }
  // Only when !is_all().
  const std::string& label() const { return label_; }

 private:
  EventTarget(std::string label, bool all) : label_(std::move(label)), all_(all) {}
  std::string label_;
  bool all_;
};

class EventEmitter {
 public:
  virtual ~EventEmitter() = default;

  // Queues the event for delivery. The result reports only whether it could
  // be queued; delivery itself happens later and is not reported.
  virtual Result<void> emit(std::string name, std::string payload_json, EventTarget target) = 0;
};

// The emitter of the running program: posts each event to `loop` and
// delivers it there through `windows.deliver_event`. In discard mode (the
// packaged self-tests, which run no pages) every event is accepted and
// dropped. Both references must outlive the emitter and every task it posted.
class MainLoopEventEmitter final : public EventEmitter {
 public:
  enum class Mode { kDeliver, kDiscard };

  MainLoopEventEmitter(MainLoop& loop, WindowManager& windows, Mode mode = Mode::kDeliver);

  Result<void> emit(std::string name, std::string payload_json, EventTarget target) override;

 private:
  MainLoop& loop_;
  WindowManager& windows_;
  Mode mode_;
};

}  // namespace ravo::platform
